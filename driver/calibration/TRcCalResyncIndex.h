#pragma once

#include "MvDelayCase.h"
#include "MvPath.h"

// The key of a cell of the trigger resynchronisation map: an acquisition
// path and a delay case.
class TRcCalResyncIndex
{
public:
    TRcCalResyncIndex(MvPath path, MvDelayCase delayCase) : m_path(path), m_delayCase(delayCase) {}

    MvPath GetPath() const { return m_path; }
    MvDelayCase GetDelayCase() const { return m_delayCase; }

private:
    MvPath m_path;
    MvDelayCase m_delayCase;
};

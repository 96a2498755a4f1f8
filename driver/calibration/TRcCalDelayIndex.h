#pragma once

#include "MvDelayCase.h"
#include "MvPath.h"

// The key of the delay calibrations: the path a channel is acquired with and
// the board configuration's delay case.
class TRcCalDelayIndex
{
public:
    TRcCalDelayIndex(const MvPath& path, const MvDelayCase& delayCase) : m_path(path), m_delayCase(delayCase)
    {}

    MvPath GetPath() const { return m_path; }
    MvDelayCase GetDelayCase() const { return m_delayCase; }

private:
    MvPath m_path;
    MvDelayCase m_delayCase;
};

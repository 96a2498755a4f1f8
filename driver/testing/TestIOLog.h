#pragma once

#include "DDrIOLogSink.h"

// Switches the transport's request log on and off in tests.
class TestIOLog : public DDrIOLogSink
{
public:
    bool enabled = true;

    bool IsIOCtrlLogEnabled() const override { return enabled; }
};

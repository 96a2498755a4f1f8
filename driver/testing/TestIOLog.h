#ifndef TEST_IO_LOG_H
#define TEST_IO_LOG_H

#include "DDrIOLogSink.h"

// Switches the transport's request log on and off in tests.
class TestIOLog : public DDrIOLogSink
{
public:
    bool enabled = true;

    bool IsIOCtrlLogEnabled() const override { return enabled; }
};

#endif

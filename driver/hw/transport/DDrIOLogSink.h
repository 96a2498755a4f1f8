#pragma once

// Tells the transport whether its request log is wanted, so that nothing is
// formatted while it is off; the lines themselves go to the I/O-control
// category of the driver log. The I/O interface that owns the log provides it.
class DDrIOLogSink
{
public:
    virtual ~DDrIOLogSink() = default;

    virtual bool IsIOCtrlLogEnabled() const = 0;
};

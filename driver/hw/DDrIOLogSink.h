#ifndef DDR_IO_LOG_SINK_H
#define DDR_IO_LOG_SINK_H

#include <cstdint>
#include <string>

// Where the transport writes its request log: the I/O-control category of
// the driver log, whose lines are filed under a device number. The I/O
// interface that owns the driver log provides it.
class DDrIOLogSink
{
public:
    virtual ~DDrIOLogSink() = default;

    virtual bool IsIOCtrlLogEnabled() const = 0;
    virtual void LogIOCtrl(int32_t deviceNumber, const std::string& line) = 0;
};

#endif

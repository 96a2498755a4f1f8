#ifndef TEST_IO_LOG_H
#define TEST_IO_LOG_H

#include "DDrIOLogSink.h"

#include <string>
#include <utility>
#include <vector>

// Keeps the request log's lines with their device numbers.
class TestIOLog : public DDrIOLogSink
{
public:
    bool enabled = true;
    std::vector<std::pair<int32_t, std::string>> lines;

    bool IsIOCtrlLogEnabled() const override { return enabled; }
    void LogIOCtrl(int32_t deviceNumber, const std::string& line) override
    {
        lines.emplace_back(deviceNumber, line);
    }
};

#endif

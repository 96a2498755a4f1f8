#include "HW_DeviceA.h"

#include <cstdarg>
#include <cstdio>

void HW_LogReg(HW_DeviceA& device, const char* format, ...)
{
    if (!device.IsRegLogEnabled()) {
        return;
    }
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    device.LogReg(line);
}

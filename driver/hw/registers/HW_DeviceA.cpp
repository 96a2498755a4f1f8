#include "HW_DeviceA.h"

#include <cstdarg>
#include <cstdio>
#include <new>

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
    // A line that finds no memory is left out: the load it tells of restores
    // the module when a failure, out of memory too, ends an operation.
    try {
        device.LogReg(line);
    } catch (const std::bad_alloc&) {
    }
}

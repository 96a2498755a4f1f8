#include "UTlDebug.h"

#include <cstdarg>
#include <cstdio>

void UTlDebug::OutputString(const char*) {}

void UTlDebug::LogCall(const char* format, ...)
{
    if constexpr (LogCalls) {
        va_list arguments;
        va_start(arguments, format);
        std::vfprintf(stderr, format, arguments);
        va_end(arguments);
        std::fflush(stderr);
    }
}

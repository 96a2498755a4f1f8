#pragma once

// The library's call trace and debug output, both silent in the delivered
// library. The call trace is independent of the driver log: it only ever
// reaches standard error, and only when LogCalls is switched on at build time.
class UTlDebug
{
public:
    static constexpr bool LogCalls = false;

    static void OutputString(const char* text);
    static void LogCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

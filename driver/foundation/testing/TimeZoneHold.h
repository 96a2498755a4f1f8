#pragma once

#include "EnvironmentVariableHold.h"

#include <time.h>

// The process runs in the given zone (a TZ text) while the object lives;
// its end brings back the zone it had before, which the C library's time
// functions read again at once.
class TimeZoneHold
{
public:
    explicit TimeZoneHold(const char* zone) : m_zone("TZ", zone) { ::tzset(); }

private:
    // Destroyed after the variable is put back.
    struct ZoneRead
    {
        ~ZoneRead() { ::tzset(); }
    } m_read;
    EnvironmentVariableHold m_zone;
};

#pragma once

#include <QString>

#include <cstdint>

// The one report of the IVI status of a scope operation: nothing for 0,
// else the server collector's IVI report (IS_Collector::ReportIviStatus),
// whose status comes back. Callers return their own status, never this one.
int32_t IS_ReportStatus(const QString& text, uint32_t session, int32_t status, const char* file, int line);

#pragma once

#include <QString>

#include <cstdint>

// Reports a driver status with a short text naming the call through the
// server collector (IS_Collector::ReportDriverStatus); 0 reports nothing.
// Gives the status. The file and line are for the caller's convenience and
// are not printed.
int32_t IS_ReportError(const QString& text, int32_t status, const char* file, int line);

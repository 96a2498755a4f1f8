#pragma once

#include <cstdint>

// The driver library's message of a status into the buffer of that size,
// asked without an instrument; gives the status of that call.
int32_t IS_DriverErrorMessage(int32_t status, char* buffer, int32_t size);

#pragma once

#include <QString>

#include <cstdint>

// The driver library's message of a status into the buffer of that size,
// asked without an instrument; gives the status of that call.
int32_t IS_DriverErrorMessage(int32_t status, char* buffer, int32_t size);

// The same message whole, however long: the message of a failed file
// operation names the file, and a deep path does not fit the room most
// messages need. The driver's own words are ASCII and the file is named in
// the file system's bytes, so the text is read as file names are. The first
// asks without an instrument, the second for the instrument of the driver
// handle.
int32_t IS_DriverErrorMessage(int32_t status, QString& message);
int32_t IS_DriverErrorMessage(uint32_t handle, int32_t status, QString& message);

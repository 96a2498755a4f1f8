#pragma once

#include <cstdint>

class Z_String;

// A plain get function reading an item of the driver's instrument
// information: the text holds the item's name on entry and is emptied; the
// value receives the item's first 32-bit word. The driver answers some
// items with a real or a text of up to 256 bytes, so it writes into a zeroed
// 256-byte buffer. The channel is not used.
int32_t IS_GetInstrumentInfoValue(uint32_t handle, int32_t channel, double* value, Z_String* text);

// The driver's instrument-information item of the name, read as above;
// value untouched when the driver fails.
int32_t IS_ReadInstrumentInfoItem(uint32_t handle, const char* name, double* value);

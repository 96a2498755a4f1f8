#pragma once

#include <cstdint>

class TRcDesc;

// Writes a named field of a digitizer descriptor's EEPROM image (the
// element-th of an array field) and decodes the image again, as a module
// carrying that value would be read.
void TestRcDescField(TRcDesc& desc, const char* name, uint32_t value, int32_t element = 0);

#pragma once

#include <cstdint>

#include "MvVisaTypes.h"

// The one copy rule of every text function: a bounded copy padded with zero
// bytes, then the last byte of the buffer forced to zero, so a text that does
// not fit comes back cut to length - 1 characters.
class MvMeasTextBuffer
{
public:
    static ViStatus Copy(const char* text, char* buffer, int32_t length);
};

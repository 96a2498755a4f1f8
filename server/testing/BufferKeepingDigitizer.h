#pragma once

#include "ScriptedInstrument.h"

// A scripted digitizer that keeps its number of buffer blocks, as the
// driver-library digitizers do (a count of 0 or less reads as none).
class BufferKeepingDigitizer : public ScriptedInstrument
{
public:
    using ScriptedInstrument::ScriptedInstrument;

    int32_t NbrBufferBlocks(int32_t channel, double* value, Z_String* text) override
    {
        return StoredBufferBlocks(channel, value, text);
    }

    int32_t SetNbrBufferBlocks(int32_t, double* value, Z_String*) override
    {
        return StoreBufferBlocks(value);
    }
};

#pragma once

#include <array>
#include <cstdint>

#include "MvVisaTypes.h"

struct MvMeasFunctionEntry;

// The constant table of the 25 measurements, indexed by function index, and
// the lookups behind the table functions of the C interface.
class MvMeasFunctionTable
{
public:
    static constexpr int32_t FunctionCount = 25;

    using TextField = const char* MvMeasFunctionEntry::*;
    using ParameterField = std::array<const char*, 10> MvMeasFunctionEntry::*;

    // Null for an index outside 0-24.
    static const MvMeasFunctionEntry* Find(int32_t index);
    // The table's parameter count; 0 for an index outside 0-24.
    static int32_t ParameterCount(int32_t index);

    static ViStatus CopyFunctionText(int32_t index, TextField field, char* buffer, int32_t length);
    static ViStatus CopyParameterText(int32_t index, int32_t parameter, ParameterField field, char* buffer,
                                      int32_t length);
    static ViStatus CopyWaveformName(int32_t index, int32_t waveform, char* buffer, int32_t length);
    static ViStatus GetParameterCount(int32_t index, int32_t* count);
    static ViStatus GetWaveformCount(int32_t index, int32_t* count);
};

#pragma once

#include <array>
#include <cstdint>

// One row of the measurement table. Slots beyond the counts hold null; every
// used text is non-null. The units "*" and "#" stand for the vertical and the
// horizontal unit of the measured waveform.
struct MvMeasFunctionEntry
{
    static constexpr int32_t MaxParameters = 10;
    static constexpr int32_t MaxWaveforms = 10;
    using Texts = std::array<const char*, MaxParameters>;

    const char* name = nullptr;
    const char* abbreviation = nullptr;
    const char* description = nullptr;
    const char* unit = nullptr;
    int32_t parameterCount = 0;
    Texts parameterNames{};
    Texts parameterUnits{};
    Texts parameterDefaults{};
    int32_t extraWaveformCount = 0;
    std::array<const char*, MaxWaveforms> extraWaveformNames{};
};

#pragma once

#include "DDrStatus.h"

#include <cstdint>

class TRcBoardConfA;
class TRcInstrSetup;

// What a board that generates offers the digitizer instrument built on it:
// starting generation with the board configuration, stopping it, and
// whether it runs. The generator family's board implements it; an
// instrument whose board does not implement it cannot generate.
class TRcBoardGenerationA
{
public:
    // Start type 1 starts with the current setup, as the forced mezzanine
    // clocks need it.
    static constexpr int32_t StartWithCurrentSetup = 1;

    TRcBoardGenerationA() = default;
    TRcBoardGenerationA(const TRcBoardGenerationA&) = delete;
    TRcBoardGenerationA& operator=(const TRcBoardGenerationA&) = delete;
    virtual ~TRcBoardGenerationA() = default;

    virtual DDrStatus GenerationStart(TRcInstrSetup& setup, TRcBoardConfA* conf, int32_t startType,
                                      bool checkFifo) = 0;
    virtual DDrStatus GenerationStop(const TRcInstrSetup& setup) = 0;
    virtual DDrStatus GenerationRunning(bool* running) = 0;
};

#pragma once

#include "DDrStatus.h"

#include <cstdint>

class TRcBoard;
class TRcCalFlags;
class TRcCalibratorMeasuresA;
class TRcInstrSetup;

// Whether an automatic calibration must run on a board: for the channel the
// request names, or else for the first digital channel that the user
// setup's combination holds valid and whose last calibration is too old or
// too far in temperature. A board without a measurement service or a user
// setup requires none.
class TRcCalAutoRule
{
public:
    static constexpr int32_t MaxAgeSeconds = 7200;

    static DDrStatus Required(TRcBoard& board, TRcCalibratorMeasuresA* measures, const TRcInstrSetup* user,
                              const TRcCalFlags& flags, int32_t nbrDigChannels, bool& required);
};

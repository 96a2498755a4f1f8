#pragma once

#include <cstdint>

#include "MvCombineFactor.h"
#include "TRcFreqScale.h"

class TRcDesc;

// The board configuration of the KX996 boards (sync bus 1, synthesized
// timebase).
class TRcBoardConfKX996
{
public:
    // The internal-clock scales of a KX996 descriptor: the table of its board
    // revision, of which the first 25 rows (26 with low-frequency interleave)
    // plus one per combine-factor step are used. Never fails; count is never
    // more than the table holds.
    static const TRcFreqScale* GetFreqScales(const TRcDesc& desc, const MvCombineFactor& combine,
                                             int32_t* count);
};

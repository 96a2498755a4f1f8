#pragma once

#include <cstdint>

#include "TRcInstrRead.h"

// The reader of a Brisa instrument in the averager (2) and peak-TDC (5)
// modes: averaged sums and pre-accumulated samples, the peak histogram and
// the last trace, all requested segments in one block of the board's
// read-out. Reals are converted in place in the caller's array, which is
// why it holds extra bytes beyond the samples. The data descriptor's first
// family word carries the data size. It keeps no state.
class TRcInstrReadBrisa : public TRcInstrRead
{
public:
    static constexpr int32_t SegDescAvgBytes = 40;
    static constexpr int32_t SegDescBytes = 16;
    // The data array's bytes beyond the samples of AvgW and Histogram reads.
    static constexpr int64_t ExtraBytesAligned = 8;
    // Per segment and byte of a sample, those of StdW reads.
    static constexpr int64_t ExtraBytesPerSegment = 32;

    DDrStatus UpdateSegAddresses(TRcReadParams& params) override;
    DDrStatus CheckMemSettings(TRcReadParams& params) override;
    DDrStatus CheckFlags(TRcReadParams& params) override;
    DDrStatus CheckBuffers(TRcReadParams& params) override;
    DDrStatus TransferData(TRcReadParams& params, TRcReadDataTimer& timer) override;

private:
    struct Block;

    static DDrStatus ReadAvgW(TRcReadParams& params, const Block& block);
    static DDrStatus ReadPreAccum(TRcReadParams& params, const Block& block);
    static DDrStatus ReadHistogram(TRcReadParams& params, const Block& block);
    static DDrStatus ReadLastTrace(TRcReadParams& params, const Block& block);
    // The block as reals from the array's start.
    static void ToReals(const TRcReadParams& params, const Block& block, int8_t*& first);
};

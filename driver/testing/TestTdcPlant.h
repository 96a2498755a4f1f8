#pragma once

#include <cstdint>
#include <functional>
#include <map>

class TRcBoardConfA;

// A time-to-digital converter whose codes a test scripts per range: the
// Sync2 and Sync3 codes and the resynchronised Sync2 codes on the normal
// and the inverted clock (outside a TDC range search, whose codes are the
// Sync2 and Sync3 ones), each with a spread. The calibration flags of the
// board configuration pick the code; successive reads alternate between
// code + spread and code - spread, so ten reads average to the code with the
// spread as deviation. The delay select cures the spreads (double peaks)
// unless told otherwise.
// The software min/max read (calibration signal on the delay line) answers
// Sync2 on even segments and Sync3 on odd ones.
class TestTdcPlant
{
public:
    struct Codes
    {
        int32_t sync2 = 0;
        int32_t sync3 = 0;
        int32_t spread2 = 0;
        int32_t spread3 = 0;
    };
    struct Resync
    {
        int32_t normal = 0;
        int32_t inverted = 0;
        int32_t spreadNormal = 0;
        int32_t spreadInverted = 0;
    };

    // range: the range the converter is set to now.
    TestTdcPlant(const TRcBoardConfA& conf, std::function<int32_t()> range);

    int32_t Read(int32_t segment);

    std::map<int32_t, Codes> codes;
    Resync resync;
    // Whether the delay select removes the spreads.
    bool delaySelectCures = true;
    int32_t reads = 0;
    // Called after each read with the number of reads so far.
    std::function<void(int32_t reads)> afterRead;

private:
    const TRcBoardConfA& m_conf;
    std::function<int32_t()> m_range;
};

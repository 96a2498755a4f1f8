#pragma once

#include "TRcCalibratorTDCFenA.h"
#include "UTlAttrCoherentDouble.h"

#include <array>
#include <cstdint>

class DDrBoardId;
class UTlAttrList;
class UTlTimer;

// The calibrator of the TDC inside the FEN863 clock and trigger chip of the
// KX858 family: each range keeps its trigger delay (tag 6), and the time per
// code last answered is published.
class TRcCalibratorTDCFenS863 : public TRcCalibratorTDCFenA
{
public:
    struct RangeRecord
    {
        int32_t config;
        // Nanoseconds.
        double delay;
        int32_t refCurrent;
        int32_t offset;
        double timePerBinPs;
    };

    static constexpr int32_t NbrRecords = 5;

    struct CalConstantsValue
    {
        int32_t nRanges;
        int32_t defaultRange;
        std::array<RangeRecord, NbrRecords> ranges;
        int32_t nbCodes;
        int32_t syncMax;
        int32_t syncMin;
        int32_t minRange;
        int32_t periods;
        // Hertz: below it, on an external reference, the TDC is off.
        double minRefFreq;
        // Nanoseconds.
        double disabledDelay;
        const char* name;
    };

    static constexpr int32_t NbrConstantSets = 3;
    static const CalConstantsValue allTDCConstants[NbrConstantSets];

    TRcCalibratorTDCFenS863(UTlTimer* timer, UTlAttrList& attrList, const DDrBoardId& board,
                            const CalConstants& constants);
    TRcCalibratorTDCFenS863(const TRcCalibratorTDCFenS863&) = delete;
    TRcCalibratorTDCFenS863& operator=(const TRcCalibratorTDCFenS863&) = delete;
    ~TRcCalibratorTDCFenS863() override;

    // Past the last set, the last one.
    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    // Seconds per code at the rate.
    double GetTimePerBin(double adcRate);
    // The range's trigger delay at the rate, seconds, sign kept.
    double GetRangeDelay(double adcRate) const;

private:
    static Settings SettingsOf(const CalConstantsValue& set);

    UTlAttrCoherentDouble m_timePerBinTDC;
};

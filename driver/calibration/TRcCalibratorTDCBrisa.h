#pragma once

#include "TRcCalibratorTDCFenA.h"

#include <array>
#include <cstdint>

class DDrBoardId;
class UTlAttrList;
class UTlTimer;

// The calibrator of the TDC inside the FEN863 clock and trigger chip of the
// Brisa family: the run puts the trigger on the channel, settles the
// converter first and reads each Sync3 code alone; each range keeps the
// code width its final measure found (tag 7).
class TRcCalibratorTDCBrisa : public TRcCalibratorTDCFenA
{
public:
    struct RangeRecord
    {
        int32_t config;
        int32_t width;
        int32_t refCurrent;
        int32_t offset;
        double timePerBinPs;
    };

    static constexpr int32_t NbrRecords = 4;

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
        const char* name;
    };

    static constexpr int32_t NbrConstantSets = 1;
    static const CalConstantsValue allTDCConstants[NbrConstantSets];

    TRcCalibratorTDCBrisa(UTlTimer* timer, UTlAttrList& attrList, const DDrBoardId& board,
                          const CalConstants& constants);

    // The one set, whatever the index.
    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    // Seconds per code at the rate.
    double GetTimePerBin(double adcRate) const;
    // The Sync3 - Sync2 code distance of the rate's range.
    int32_t GetTDCWidth(double adcRate) const;
    // No rate calibrated: the board then asks for a short calibration.
    bool IsNotCalibratedAtAll() const;
    // The measurement service's average of ten TDC codes.
    TRcCalStatus& ReadTDCAverage(TRcCalibratorMeasuresA* measures, double* mean, double* sdev,
                                 TRcCalStatus& status) const;

private:
    static Settings SettingsOf(const CalConstantsValue& set);
};

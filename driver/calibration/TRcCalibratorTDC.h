#pragma once

#include "DDrStatus.h"
#include "MvCalStyle.h"
#include "MvChannelCodes.h"
#include "TRcCalStatus.h"
#include "TRcCalibratorValueA.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlInterpolator.h"

#include <array>
#include <cstdint>
#include <string>

class DDrBoardId;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalFlags;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class UTlAttrList;
class UTlLogFile;
class UTlTimer;

// The calibrator of a board's time-to-digital converter, which places the
// trigger between two sampling clocks. Per converter rate it finds the TDC
// range that keeps the codes of the measured clock periods inside the
// converter's span, searching up or down from the lowest allowed range, and
// the time per code at that range.
class TRcCalibratorTDC : public TRcCalibratorValueA
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    struct CalConstantsValue
    {
        bool resyncOn;
        bool softwareMinMax;
        int32_t rangeMin;
        int32_t rangeMax;
        int32_t invertRange;
        int32_t defaultRange;
        double timePerBinPs;
        // Nanoseconds.
        double defaultDelay;
        int32_t highBound;
        int32_t lowBound;
        int32_t minRange;
        bool warnShortRange;
        bool inverted;
        bool doublePeakCheck;
        std::array<int32_t, 4> nbResynch;
        // Nanoseconds, per range 0 to 3.
        std::array<double, 4> rangeDelay;
        int32_t periods;
        bool invertClk0;
        const char* name;
    };

    static constexpr int32_t NbrConstantSets = 11;
    static constexpr int32_t NbrRanges = 8;
    static const CalConstantsValue allTDCConstants[NbrConstantSets];

    // The two attributes enter the board's list and leave it with the
    // calibrator.
    TRcCalibratorTDC(UTlTimer* timer, UTlAttrList& attrList, const DDrBoardId& board,
                     const CalConstants& constants);
    // A calibrator that publishes no attribute and keeps no timing.
    explicit TRcCalibratorTDC(const CalConstants& constants);
    TRcCalibratorTDC(const TRcCalibratorTDC&) = delete;
    TRcCalibratorTDC& operator=(const TRcCalibratorTDC&) = delete;
    ~TRcCalibratorTDC() override;

    // Forgets every rate.
    void Clear() override;
    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    int32_t GetTDCRangeMin() const;
    int32_t GetTDCRangeMax() const;
    // The range of the rate, within the set's allowed ranges whatever a
    // calibration file held.
    int32_t GetTDCRangeToUse_Internal(double adcRate) const;
    // The range as the hardware takes it (inverted for some sets).
    int32_t GetTDCRangeToUse(double adcRate);
    // Seconds per code at the rate, from the straight line through the
    // range's points.
    double GetTimePerBin(double adcRate) const;
    // The resynchronisation stages of the memory controller at the rate.
    int32_t GetNBResynchInTor366(double adcRate) const;
    // The TDC range delay at the rate, seconds, sign inverted.
    double GetRangeDelay(double adcRate) const;
    // The sparser count mask for n interleaved converters.
    int32_t GetSparserCountMaskTDC(int32_t n) const;

    static bool IsInNegativeBounds(double sync3, double sync2, const CalConstantsValue& set);
    static bool IsInPositiveBounds(double sync3, double sync2, const CalConstantsValue& set);
    static bool IsInBounds(double sync3, double sync2, const CalConstantsValue& set);
    static bool IsRangeEnough(double sync3, double sync2, const CalConstantsValue& set);

    // The Sync2 and Sync3 codes, measured again with the delay select when
    // either reading is noisy.
    TRcCalStatus& ReadTDCMinMax(double& sync2, double& sync3, TRcCalibratorMeasuresA* measures,
                                const CalConstantsValue& set, TRcCalStatus& status);
    // Finds the range and time per code at the present rate. An interrupted
    // run leaves the rate's points as they were.
    TRcCalStatus& Calibrate(TRcCalibratorMeasuresA* measures, UTlLogFile& log, const TRcCalFlags& flags,
                            const TRcChanDesc& chanDesc, bool invertResync, TRcCalStatus& status);

    // Calibration at 1 V only; style 0 once per run, style 1 at 500 MHz or
    // when asked, any other style always.
    virtual bool CalibrateMe(double adcRate, const MvFixedFS& fullScale, const MvCalStyle& style, bool done,
                             bool extra) const;
    virtual bool CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const;

    // A zero byte and the range table, then per range the byte 1 and its
    // time-per-code table.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);
    std::string& GetCSVInfo(const std::string& prefix, std::string& out) const;

    // The ranges and times per code as kept before a run cleared them.
    struct KeptTables
    {
        UTlInterpolator ranges;
        std::array<UTlInterpolator, NbrRanges> times;
    };
    KeptTables KeepTables() const { return {rangeToUse, timePerBin}; }
    void PutBackTables(const KeptTables& kept)
    {
        rangeToUse = kept.ranges;
        timePerBin = kept.times;
    }

    const UTlInterpolator& GetRangeTable() const { return rangeToUse; }
    const UTlInterpolator& GetTimePerBinTable(int32_t range) const;

private:
    TRcCalibratorTDC(UTlTimer* timer, UTlAttrList* attrList, uint32_t board, const CalConstants& constants);
    void PutRange(double adcRate, int32_t range, int32_t channel, int32_t recordRange);

    CalConstants constants;
    std::array<bool, NbrRanges> m_rangeAvailable{};
    UTlAttrCoherentEnum m_tdcRange;
    // The last answer of GetTimePerBin, published for reading.
    mutable UTlAttrCoherentDouble m_timePerBinTDC;
    UTlInterpolator rangeToUse;
    std::array<UTlInterpolator, NbrRanges> timePerBin;
    UTlTimer* timer;
    UTlAttrList* attrList;
};

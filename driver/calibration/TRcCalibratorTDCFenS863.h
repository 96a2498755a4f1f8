#pragma once

#include "DDrStatus.h"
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

// The calibrator of the TDC inside the FEN863 clock and trigger chip. Per
// converter rate it picks one of the chip's ranges (a record of range code,
// reference current and offset), searching down from the highest until the
// Sync3 code falls inside a window, then measures the time per code at that
// range; each range keeps its trigger delay.
class TRcCalibratorTDCFenS863 : public TRcCalibratorValueA
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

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

    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    // Forgets every rate: each range answers its record again.
    void Clear() override;
    int32_t GetTDCRangeMin() const { return 0; }
    int32_t GetTDCRangeMax() const { return 2; }
    double GetTDCPeriodsMeasured() const;
    // The range of the rate, within the set's ranges whatever a calibration
    // file held.
    int32_t GetRangeIndex(double adcRate) const;
    int32_t GetTDCOffset(double adcRate) const;
    int32_t GetTDCRefCurrent(double adcRate) const;
    int32_t GetTDCConfig(double adcRate) const;
    int32_t GetTDCRangeToUse(double adcRate);
    // Seconds per code at the rate.
    double GetTimePerBin(double adcRate);
    // The range's trigger delay at the rate, seconds, sign kept.
    double GetRangeDelay(double adcRate) const;

    TRcCalStatus& ReadTDCMinMax(double& sync2, double& sync3, TRcCalibratorMeasuresA* measures,
                                const CalConstantsValue& set, UTlLogFile& log, TRcCalStatus& status);
    // Finds the range and time per code at the present rate. An interrupted
    // run leaves the rate's points as they were.
    TRcCalStatus& Calibrate(TRcCalibratorMeasuresA* measures, UTlLogFile& log, const TRcCalFlags& flags,
                            const TRcChanDesc& chanDesc, TRcCalStatus& status);

    // A zero byte and the range table, then per range the tags 1, 2, 3 and 6
    // each before the range's time-per-code, offset, reference-current and
    // delay tables.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);
    std::string& GetCSVInfo(const std::string& prefix, std::string& out) const;

    const UTlInterpolator& GetRangeTable() const { return rangeToUse; }
    const UTlInterpolator& GetTimePerBinTable(int32_t range) const;

private:
    struct RangeTables
    {
        UTlInterpolator timePerBin;
        UTlInterpolator offset;
        UTlInterpolator refCurrent;
        UTlInterpolator delay;
    };

    static std::array<RangeTables, NbrRecords> DefaultTables(const CalConstantsValue& set);
    void Put(UTlInterpolator& table, double x, double y, const TRcCalInfo& record);

    CalConstants constants;
    std::array<bool, 3> m_rangeAvailable{true, true, true};
    UTlAttrCoherentEnum m_tdcRange;
    UTlAttrCoherentDouble m_timePerBinTDC;
    UTlInterpolator rangeToUse;
    std::array<RangeTables, NbrRecords> ranges;
    UTlTimer* timer;
    UTlAttrList& attrList;
};

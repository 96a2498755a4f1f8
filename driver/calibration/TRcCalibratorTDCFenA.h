#pragma once

#include "DDrStatus.h"
#include "TRcCalStatus.h"
#include "TRcCalibratorValueA.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlInterpolator.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class DDrBoardId;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalFlags;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class UTlAttrList;
class UTlLogFile;
class UTlTimer;

// The calibration of the TDC inside the FEN863 clock and trigger chip, which
// its variants share. Per converter rate it picks one of the chip's ranges
// (a record of range code, reference current and offset), searching down
// from the highest until the Sync3 code falls inside a window, then
// measures the time per code at that range. Each range keeps, beside its
// time-per-code, offset and reference-current tables, a fourth table of the
// variant's kind. A slow external reference turns the TDC off.
class TRcCalibratorTDCFenA : public TRcCalibratorValueA
{
public:
    // The index of a constant set.
    using CalConstants = int32_t;

    // A range record as the search reads it; `extra` is the default of the
    // range's fourth table.
    struct Record
    {
        int32_t config;
        double extra;
        int32_t refCurrent;
        int32_t offset;
        double timePerBinPs;
    };

    // The constant set as the search reads it.
    struct Settings
    {
        int32_t nRanges;
        int32_t defaultRange;
        int32_t nbCodes;
        int32_t syncMax;
        int32_t syncMin;
        int32_t minRange;
        int32_t periods;
        // Hertz: below it, on an external reference, the TDC is off.
        double minRefFreq;
        // The fourth table's value of a TDC that is off.
        double disabledExtra;
        const char* name;
        // One per range with tables, the first nRanges of them searched.
        std::vector<Record> records;
    };

    // What sets the variants apart.
    struct Variant
    {
        // The deviation of a Sync2 or Sync3 read above which it warns.
        double noiseLimit;
        // The iteration count past which the search stops.
        int32_t maxIterations;
        // The variant puts the trigger on the channel for the run, settles
        // the converter with three acquisitions, and reads each Sync3 code
        // with the Sync flags of its own.
        bool ownTrigger;
        // The final measure stores the code width in the fourth table, not
        // the range record's value.
        bool storesWidth;
        signed char extraTag;
        const char* extraTitle;
    };

    TRcCalibratorTDCFenA(const TRcCalibratorTDCFenA&) = delete;
    TRcCalibratorTDCFenA& operator=(const TRcCalibratorTDCFenA&) = delete;
    ~TRcCalibratorTDCFenA() override;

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

    // The Sync2 and Sync3 codes of the final measure; a noisy read warns, a
    // range narrower than needed fails.
    TRcCalStatus& ReadTDCMinMax(double& sync2, double& sync3, TRcCalibratorMeasuresA* measures,
                                UTlLogFile& log, TRcCalStatus& status);
    // Finds the range and time per code at the present rate. An interrupted
    // run leaves the rate's points as they were.
    TRcCalStatus& Calibrate(TRcCalibratorMeasuresA* measures, UTlLogFile& log, const TRcCalFlags& flags,
                            const TRcChanDesc& chanDesc, TRcCalStatus& status);

    // A zero byte and the range table, then per searched range the tags 1,
    // 2, 3 and the variant's each before the range's time-per-code, offset,
    // reference-current and fourth tables.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);
    std::string& GetCSVInfo(const std::string& prefix, std::string& out) const;

    const UTlInterpolator& GetRangeTable() const { return rangeToUse; }
    const UTlInterpolator& GetTimePerBinTable(int32_t range) const;

protected:
    // The attribute of the range code enters the board's list and leaves it
    // with the calibrator.
    TRcCalibratorTDCFenA(UTlTimer* timer, UTlAttrList& attrList, const DDrBoardId& board,
                         const Settings& settings, const Variant& variant);

    // Seconds per code at the rate, from the straight line through the
    // range's points, within 0 .. 10000.
    double TimePerBinAt(double adcRate) const;
    // The fourth table of the rate's range.
    const UTlInterpolator& ExtraTableAt(double adcRate) const;
    const Settings& GetSettings() const { return m_settings; }
    UTlAttrList& GetAttrList() const { return attrList; }

private:
    struct RangeTables
    {
        UTlInterpolator timePerBin;
        UTlInterpolator offset;
        UTlInterpolator refCurrent;
        UTlInterpolator extra;
    };

    std::vector<RangeTables> DefaultTables() const;
    void Put(UTlInterpolator& table, double x, double y, const TRcCalInfo& record);
    void DisableAt(double rate, double period, int32_t channel, double refFreq, TRcCalStatus& status,
                   UTlLogFile& log);
    // The search and the final measure; the rate's points as they were when
    // interrupted or ended by an exception.
    void Search(TRcCalibratorMeasuresA* measures, UTlLogFile& log, bool verbose, bool internal, double rate,
                int32_t channel, TRcCalStatus& status);
    void SearchRanges(TRcCalibratorMeasuresA* measures, UTlLogFile& log, bool verbose, bool internal,
                      double rate, int32_t channel, TRcCalStatus& status, const UTlInterpolator& keptRanges,
                      const std::vector<RangeTables>& keptTables);

    Settings m_settings;
    Variant m_variant;
    std::array<bool, 3> m_rangeAvailable{true, true, true};
    UTlAttrCoherentEnum m_tdcRange;
    UTlInterpolator rangeToUse;
    std::vector<RangeTables> ranges;
    UTlTimer* timer;
    UTlAttrList& attrList;
};

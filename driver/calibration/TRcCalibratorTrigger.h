#pragma once

#include "MvCalParam.h"
#include "MvCalStyle.h"
#include "MvChannelCodes.h"
#include "MvTrigComparators.h"
#include "TRcCalibratorValueA.h"
#include "TRcDescTrigA.h"

#include <cstdint>
#include <string>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalFlags;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class TRcTriggerSetup;
class TRcTriggerSource;
class UTlLogFile;
class UTlTimer;

// The calibration of one trigger source, the comparator of an input channel
// or the external trigger input: the raw 8-bit level codes at which the
// positive and the negative slope toggle for 0 V, the codes per unit of
// input, and the correction of AC coupling. The trigger controls turn a
// user's level into a raw code with them.
class TRcCalibratorTrigger : public TRcCalibratorValueA
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    struct CalConstantsValue
    {
        int32_t maxLevel;
        int32_t originPos;
        int32_t originNeg;
        double gain;
        int32_t flag;
        // The full scale (volts) the gain holds at; negative when none.
        double gainFullScale;
    };

    // What a level search measures; the hysteresis search never touches
    // the verdict.
    enum MeasType : int32_t
    {
        MeasOffset = 0,
        MeasGainUpper = 1,
        MeasGainLower = 2,
        MeasHysteresis = 3,
        MeasAC = 4,
    };

    struct MeasureValue
    {
        const char* name;
        bool reports;
    };

    static constexpr int32_t NbrMeasures = 5;
    static const MeasureValue s_measures[NbrMeasures];

    static constexpr int32_t NbrConstantSets = 3;
    static const CalConstantsValue s_allConstants[NbrConstantSets];

    // An input channel's comparator: its gain holds at any full scale.
    TRcCalibratorTrigger(UTlTimer* timer, const CalConstants& constants);
    // The external input at one of its full scales, whose gain the constant
    // set gives at its own full scale.
    TRcCalibratorTrigger(UTlTimer* timer, const CalConstants& constants, double fullScaleVolts);
    // The last constant set, without a timer.
    TRcCalibratorTrigger();

    // Back to the constant set's origins and gain, without AC correction.
    void Clear() override;

    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    int32_t GetOriginPos() const { return m_originPos; }
    int32_t GetOriginNeg() const { return m_originNeg; }
    double GetGain() const { return m_gain; }
    // A gain measured at the constant set's full scale, carried to this
    // calibrator's.
    void SetGain(double gain);
    // The AC correction rounded to whole codes.
    int32_t GetOffsetAC() const;
    // The origin of the slope (the comparator picks it for the window
    // slopes), plus the AC correction for the AC couplings 1 and 4.
    int32_t GetOffset(const TRcDescTrigA::TrgSlope& slope, const TRcDescTrigA::TrgCouplAndImp& coupling,
                      int32_t comparator) const;
    // Parameters 6 (the gain, into outDouble) to 9 (codes, into outLong);
    // any other is not supported.
    DDrStatus TestCalParam(const MvCalParam& param, const MvTrigComparators& comparator,
                           const TRcDescTrigA::TrgCouplAndImp& coupling, int32_t* outLong,
                           double* outDouble) const;

    // Whether a calibration sequence calibrates at a setting: style 0 at
    // 1 V only, style 1 at 0.5 V only, any other style at every full scale.
    virtual bool CalibrateMe(double adcRate, const MvFixedFS& fullScale, const MvCalStyle& style, bool fast,
                             bool last) const;
    virtual bool CalibrateMe(double adcRate, bool other, const MvFixedFS& fullScale, const MvCalStyle& style,
                             bool fast, bool last) const;
    virtual bool CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const;

    // The standard method: an armed acquisition stops at the first raw
    // level that triggers, stepped one code at a time, at 0 V and at -30 %
    // and +30 % of the full scale.
    TRcCalStatus& CalibrateTrigger(const TRcChanDesc& chanDesc, MvFixedFS fullScale,
                                   TRcCalibratorMeasuresA* measures, UTlLogFile& log,
                                   const TRcCalFlags& flags, TRcCalStatus& status);
    // The JIB368 method: a batch of level writes, each followed by a read of
    // the comparator state; origins, gain, hysteresis and AC correction,
    // checked against fixed bounds. A search's retry that warned or failed
    // stays in the verdict.
    TRcCalStatus& CalibrateTriggerJIB368(const TRcChanDesc& chanDesc, int32_t comparator,
                                         const TRcDescTrigA::TrgCouplAndImp& coupling,
                                         const MvFixedFS& fullScale, TRcCalibratorMeasuresA* measures,
                                         UTlLogFile& log, const TRcCalFlags& flags, TRcCalStatus& status);

    // The level at which an armed acquisition stopped, scanning from first
    // by step (+1 up to the highest level, -1 down to 1); a stop at the
    // first level fails the search.
    int32_t FindTrigLevelStd(const char* what, const char* slopeName, const TRcChanDesc& chanDesc,
                             int32_t first, int32_t step, int32_t unused, int32_t comparator,
                             TRcCalibratorMeasuresA* measures, UTlLogFile& log, bool verbose,
                             TRcCalStatus& status);
    // The positive slope's level searched down from centre + 64, the
    // negative slope's up from centre - 64; the source's slope and level
    // are put back.
    void FindDualLevelsStd(const char* what, TRcTriggerSource* source, TRcTriggerSetup* trigSetup,
                           const TRcChanDesc& chanDesc, int32_t comparator, int32_t centre, int32_t* pos,
                           int32_t* neg, TRcCalibratorMeasuresA* measures, UTlLogFile& log, bool verbose,
                           TRcCalStatus& status);
    // Whether the comparator state flipped within count steps from first;
    // the level found, or the middle of the levels scanned. A first try that
    // finds nothing tries once more.
    bool FindTrigLevelJIB368(const MeasType& kind, const char* slopeName, const char* chanInfo,
                             const char* trigInfo, const TRcChanDesc& chanDesc, int32_t first, int32_t step,
                             int32_t count, int32_t comparator, TRcCalibratorMeasuresA* measures,
                             UTlLogFile& log, bool verbose, TRcCalStatus& status, bool firstTry,
                             int32_t* level);
    bool FindDualLevelsJIB368(const MeasType& kind, const char* chanInfo, const char* trigInfo,
                              const TRcChanDesc& chanDesc, int32_t comparator, int32_t centre, int32_t* pos,
                              int32_t* neg, TRcCalibratorMeasuresA* measures, UTlLogFile& log, bool verbose,
                              TRcCalStatus& status);

    // Stores the origins, the gain (per volt of the external input, whose
    // measure is per percent of its full scale) and half the shift the AC
    // coupling gives both slopes, in whole codes.
    void CorrectTrigLevel(const TRcChanDesc& chanDesc, const MvFixedFS& fullScale, int32_t pos, int32_t neg,
                          int32_t acPos, int32_t acNeg, double gain);

    // The record: iterations and verdict, both origins as 32-bit values,
    // the gain and the AC correction as reals (26 bytes). Loading goes on
    // past a failed item and answers the worst status met.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);
    // Four lines behind the prefix, none before a first verdict.
    std::string& GetCSVInfo(const std::string& prefix, int32_t channel, int32_t comparator,
                            std::string& out) const;

private:
    // The levels of one batch of writes and comparator reads.
    bool ScanLevelsJIB368(const TRcChanDesc& chanDesc, int32_t start, int32_t last, int32_t step,
                          int32_t count, int32_t comparator, TRcCalibratorMeasuresA* measures,
                          int32_t* level);

    int32_t m_originPos = -1;
    int32_t m_originNeg = -1;
    double m_gain = -1.0;
    double m_offsetAC = -1.0;
    double m_fullScaleVolts;
    double m_constantsFullScale;
    CalConstants m_constants;
    UTlTimer* m_timer;
};

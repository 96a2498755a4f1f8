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
class TRcChanDesc;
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
    int32_t m_originPos = -1;
    int32_t m_originNeg = -1;
    double m_gain = -1.0;
    double m_offsetAC = -1.0;
    double m_fullScaleVolts;
    double m_constantsFullScale;
    CalConstants m_constants;
    UTlTimer* m_timer;
};

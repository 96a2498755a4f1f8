#pragma once

#include "MvCalParam.h"
#include "MvTrigComparators.h"
#include "TRcCalibratorValueA.h"
#include "TRcDescTrigA.h"

#include <cstdint>

class DDrStatus;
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

#include "TRcCalibratorTrigger.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

namespace {

constexpr MvCalParam TriggerParamGain = 6;
constexpr MvCalParam TriggerParamOffsetPos = 7;
constexpr MvCalParam TriggerParamOffsetNeg = 8;
constexpr MvCalParam TriggerParamOffsetAC = 9;
constexpr TRcDescTrigA::TrgCouplAndImp TriggerCouplingAC = 1;
constexpr TRcDescTrigA::TrgCouplAndImp TriggerCouplingAC50 = 4;

} // namespace

const TRcCalibratorTrigger::CalConstantsValue TRcCalibratorTrigger::s_allConstants[NbrConstantSets] = {
    {255, 112, 128, 2.5, 0, -1.0},
    {255, 128, 128, 1.75, 0, -1.0},
    {255, 128, 128, 38.0, 1, 5.0},
};

TRcCalibratorTrigger::TRcCalibratorTrigger(UTlTimer* timer, const CalConstants& constants)
    : TRcCalibratorValueA(TypeTrigTdc), m_fullScaleVolts(1.0), m_constantsFullScale(1.0),
      m_constants(constants), m_timer(timer)
{
    Clear();
}

TRcCalibratorTrigger::TRcCalibratorTrigger(UTlTimer* timer, const CalConstants& constants,
                                           double fullScaleVolts)
    : TRcCalibratorValueA(TypeTrigTdc), m_fullScaleVolts(fullScaleVolts),
      m_constantsFullScale(GetCalConstantsValue(constants).gainFullScale), m_constants(constants),
      m_timer(timer)
{
    Clear();
}

TRcCalibratorTrigger::TRcCalibratorTrigger() : TRcCalibratorTrigger(nullptr, NbrConstantSets - 1) {}

// A negative index is as far out of the table as one past its end.
const TRcCalibratorTrigger::CalConstantsValue&
TRcCalibratorTrigger::GetCalConstantsValue(const CalConstants& constants)
{
    const auto index = static_cast<uint32_t>(constants);
    return s_allConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

void TRcCalibratorTrigger::Clear()
{
    const CalConstantsValue& values = GetCalConstantsValue(m_constants);
    m_originPos = values.originPos;
    m_originNeg = values.originNeg;
    SetGain(values.gain);
    m_offsetAC = 0.0;
}

void TRcCalibratorTrigger::SetGain(double gain)
{
    m_gain = gain * m_constantsFullScale / m_fullScaleVolts;
}

int32_t TRcCalibratorTrigger::GetOffsetAC() const
{
    return UTlFunc::RoundClip_f64Tos32(m_offsetAC);
}

int32_t TRcCalibratorTrigger::GetOffset(const TRcDescTrigA::TrgSlope& slope,
                                        const TRcDescTrigA::TrgCouplAndImp& coupling,
                                        int32_t comparator) const
{
    int32_t origin = 0;
    switch (slope) {
    case 0:
    case 4:
    case 5:
        origin = m_originPos;
        break;
    case 1:
        origin = m_originNeg;
        break;
    case 2:
        origin = comparator != 0 ? m_originNeg : m_originPos;
        break;
    case 3:
        origin = comparator != 0 ? m_originPos : m_originNeg;
        break;
    default:
        break;
    }
    if (coupling == TriggerCouplingAC || coupling == TriggerCouplingAC50) {
        origin += GetOffsetAC();
    }
    return origin;
}

DDrStatus TRcCalibratorTrigger::TestCalParam(const MvCalParam& param, const MvTrigComparators& comparator,
                                             const TRcDescTrigA::TrgCouplAndImp& coupling, int32_t* outLong,
                                             double* outDouble) const
{
    switch (param) {
    case TriggerParamGain:
        if (outDouble == nullptr) {
            return VI_ERROR_PARAMETER5;
        }
        *outDouble = GetGain();
        return DDrStatus();
    case TriggerParamOffsetPos:
    case TriggerParamOffsetNeg:
    case TriggerParamOffsetAC:
        break;
    default:
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (outLong == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    if (param == TriggerParamOffsetPos) {
        *outLong = GetOffset(0, coupling, comparator);
    } else if (param == TriggerParamOffsetNeg) {
        *outLong = GetOffset(1, coupling, comparator);
    } else {
        *outLong = GetOffset(0, TriggerCouplingAC, comparator) - GetOffset(0, coupling, comparator);
    }
    return DDrStatus();
}

#include "TRcCalibratorTrigger.h"

#include "DDrChanSetupA.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcChanDesc.h"
#include "UTlCrt.h"
#include "UTlFunc.h"
#include "Z_Exception.h"

namespace {

constexpr MvCalParam TriggerParamGain = 6;
constexpr MvCalParam TriggerParamOffsetPos = 7;
constexpr MvCalParam TriggerParamOffsetNeg = 8;
constexpr MvCalParam TriggerParamOffsetAC = 9;
constexpr TRcDescTrigA::TrgCouplAndImp TriggerCouplingAC = 1;
constexpr TRcDescTrigA::TrgCouplAndImp TriggerCouplingAC50 = 4;
constexpr MvFixedFS TriggerCalOneVolt = 22;
constexpr MvFixedFS TriggerCalHalfVolt = 20;
constexpr std::size_t TriggerCsvLineSize = 256;
constexpr double TriggerPercent = 100.0;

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

bool TRcCalibratorTrigger::CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const
{
    if (style == 0) {
        return fullScale == TriggerCalOneVolt;
    }
    if (style == 1) {
        return fullScale == TriggerCalHalfVolt;
    }
    return true;
}

bool TRcCalibratorTrigger::CalibrateMe(double, const MvFixedFS& fullScale, const MvCalStyle& style, bool,
                                       bool last) const
{
    return CalibrateMe(fullScale, style) && last;
}

bool TRcCalibratorTrigger::CalibrateMe(double adcRate, bool other, const MvFixedFS& fullScale,
                                       const MvCalStyle& style, bool fast, bool last) const
{
    if (CalibrateMe(adcRate, fullScale, style, fast, last)) {
        return true;
    }
    return CalibrateMe(fullScale, style) && other;
}

void TRcCalibratorTrigger::CorrectTrigLevel(const TRcChanDesc& chanDesc, const MvFixedFS& fullScale,
                                            int32_t pos, int32_t neg, int32_t acPos, int32_t acNeg,
                                            double gain)
{
    m_originPos = pos;
    m_originNeg = neg;
    m_gain = chanDesc.GetUserChanNbr() < 0
                 ? gain * TriggerPercent / DDrChanSetupA::ConvertFullScaleToVolts(fullScale)
                 : gain;
    // Integer halving, toward zero, as the codes are whole.
    m_offsetAC = static_cast<double>((acPos + acNeg - neg - pos) / 2);
}

DDrStatus TRcCalibratorTrigger::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    DDrStatus result = CalSaveInfoToFile(buffer);
    try {
        buffer.PutLong(m_originPos);
        buffer.PutLong(m_originNeg);
        buffer.PutDouble(m_gain);
        buffer.PutDouble(m_offsetAC);
    } catch (const Z_Exception& exception) {
        result.KeepWorse(DDrStatus(static_cast<int32_t>(exception.ErrorCode())));
    }
    return result;
}

DDrStatus TRcCalibratorTrigger::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus result = CalLoadInfoFromFile(buffer);
    result.KeepWorse(buffer.Get_s32(&m_originPos));
    result.KeepWorse(buffer.Get_s32(&m_originNeg));
    result.KeepWorse(buffer.Get_f64(&m_gain));
    result.KeepWorse(buffer.Get_f64(&m_offsetAC));
    return result;
}

std::string& TRcCalibratorTrigger::GetCSVInfo(const std::string& prefix, int32_t channel, int32_t comparator,
                                              std::string& out) const
{
    if (GetStatus().Get() == TRcCalStatus::CalInvalid) {
        return out;
    }
    const std::string verdict = GetStatusString();
    char line[TriggerCsvLineSize] = "";
    UTlCrt::snprintf(line, sizeof line, "%d,Comp %d,Trigger,Offset PosSlope,,,,%s,,%d\n", channel, comparator,
                     verdict.c_str(), m_originPos);
    out += prefix + line;
    UTlCrt::snprintf(line, sizeof line, "%d,Comp %d,Trigger,Offset NegSlope,,,,%s,,%d\n", channel, comparator,
                     verdict.c_str(), m_originNeg);
    out += prefix + line;
    UTlCrt::snprintf(line, sizeof line, "%d,Comp %d,Trigger,Gain,,,,%s,,%g\n", channel, comparator,
                     verdict.c_str(), m_gain);
    out += prefix + line;
    UTlCrt::snprintf(line, sizeof line, "%d,Comp %d,Trigger,Offset AC,,,,%s,,%g\n", channel, comparator,
                     verdict.c_str(), m_offsetAC);
    out += prefix + line;
    return out;
}

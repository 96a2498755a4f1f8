#include "TRcAveragerChannelSetupBrisa.h"

#include "DDrChanSetupA.h"
#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcChanDesc.h"
#include "UTlAttrList.h"
#include "UTlNearestRounding.h"

#include <algorithm>
#include <cmath>

namespace {

using BrisaChanConsistency = UTlAttrA::Consistency;

// The data bits make the code count; a descriptor's count outside this
// stays a usable power of two.
constexpr int32_t BrisaChanMinBits = 1;
constexpr int32_t BrisaChanMaxBits = 16;
constexpr int32_t BrisaChanPeakDefaultCodes = 5;
constexpr int32_t BrisaChanIncByVal = 2;

// The step of a code and the ends of the scales of codes, worked out as to
// nearest: in a caller's rounding mode each sum moved an end by a unit of
// the last place, and with it every threshold, noise base and peak level
// counted from that end.
struct BrisaChanCodeScales
{
    double step;
    double lowest;      // a half full scale below the offset
    double highest;     // a step below a half full scale above the offset
    double belowOffset; // a step below the offset
    double peakHighest; // a step short of the full scale
};

BrisaChanCodeScales CodeScales(double fullScale, double offset, int32_t codes)
{
    const UTlNearestRounding rounding;
    const double range = rounding.Pass(fullScale);
    const double middle = rounding.Pass(offset);
    const double step = range / codes;
    return {rounding.Pass(step), rounding.Pass(middle - range / 2), rounding.Pass(middle + range / 2 - step),
            rounding.Pass(middle - step), rounding.Pass(range - step)};
}

const char* const BrisaChanIncrNames[3] = {"", "IncByOne", "IncByVal"};
const char* const BrisaChanOffOn[2] = {"Off", "On"};

} // namespace

TRcAveragerChannelSetupBrisa::TRcAveragerChannelSetupBrisa(UTlAttrList& attrList, const TRcChanDesc& chanDesc,
                                                           const Visibility& visibility)
    : TRcChannelSetup(attrList, chanDesc, visibility), m_list(attrList),
      m_codes(1 << std::clamp(chanDesc.GetNbrOfDataBits(), BrisaChanMinBits, BrisaChanMaxBits)),
      m_TDCHistogramIncr("m_TDCHistogramIncr", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                         MvAttrVisibilityPublic, chanDesc.GetUserChanNbr(), "chAxTDCHistoIncr"),
      m_invertData("m_invertData", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                   chanDesc.GetUserChanNbr(), "chAxInvertData"),
      m_noiseBaseEnabled("m_noiseBaseEnabled", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                         MvAttrVisibilityPublic, chanDesc.GetUserChanNbr(), "chAxNoiseBaseEnable"),
      m_noiseBase("m_noiseBase", MvAttrAccessReadWrite, MvAttrCategoryChannel, chanDesc.GetUserChanNbr(),
                  "chAxNoiseBase"),
      m_thresholdEnabled("m_thresholdEnabled", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                         MvAttrVisibilityPublic, chanDesc.GetUserChanNbr(), "chAxThresholdEnable"),
      m_threshold("m_threshold", MvAttrAccessReadWrite, MvAttrCategoryChannel, chanDesc.GetUserChanNbr(),
                  "chAxThreshold"),
      m_peakHystStartDelta("m_peakHystStartDelta", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                           chanDesc.GetUserChanNbr(), "axStartDeltaPosPeakV"),
      m_peakHystValidDelta("m_peakHystValidDelta", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                           chanDesc.GetUserChanNbr(), "axValidDeltaPosPeakV")
{
    m_TDCHistogramIncr.Init(BrisaChanIncByVal, 3, false, BrisaChanIncrNames, m_incrAvailable.data(), nullptr);
    m_invertData.Init(0, 2, false, BrisaChanOffOn, m_offOnAvailable.data(), nullptr);
    m_noiseBaseEnabled.Init(0, 2, false, BrisaChanOffOn, m_noiseBaseAvailable.data(), nullptr);
    m_thresholdEnabled.Init(0, 2, false, BrisaChanOffOn, m_offOnAvailable.data(), nullptr);
    m_noiseBase.Init(0.0, 1, &m_noiseBaseScale);
    m_threshold.Init(0.0, 1, &m_thresholdScale);
    const BrisaChanCodeScales scales = CodeScales(FullScaleVolts(), GetOffset(), m_codes);
    m_peakScale.Init(scales.step, scales.peakHighest, m_codes - 1);
    m_peakHystStartDelta.Init(BrisaChanPeakDefaultCodes * scales.step, 1, &m_peakScale);
    m_peakHystValidDelta.Init(BrisaChanPeakDefaultCodes * scales.step, 1, &m_peakScale);
    if (visibility.GetLevel() == Visibility::Publish) {
        // All or nothing: no destructor runs for a setup whose construction threw.
        m_list.AddAttributes(Attributes());
    }
}

TRcAveragerChannelSetupBrisa::~TRcAveragerChannelSetupBrisa()
{
    for (UTlAttrA* attribute : Attributes()) {
        m_list.RemoveAttribute(attribute);
    }
}

std::array<UTlAttrA*, TRcAveragerChannelSetupBrisa::NbrAttributes> TRcAveragerChannelSetupBrisa::Attributes()
{
    return {&m_TDCHistogramIncr, &m_invertData, &m_noiseBaseEnabled,   &m_noiseBase,
            &m_thresholdEnabled, &m_threshold,  &m_peakHystStartDelta, &m_peakHystValidDelta};
}

template <typename Action> void TRcAveragerChannelSetupBrisa::ForEachCoherent(Action action)
{
    action(m_TDCHistogramIncr);
    action(m_invertData);
    action(m_noiseBaseEnabled);
    action(m_noiseBase);
    action(m_thresholdEnabled);
    action(m_threshold);
    action(m_peakHystStartDelta);
    action(m_peakHystValidDelta);
}

double TRcAveragerChannelSetupBrisa::FullScaleVolts() const
{
    return DDrChanSetupA::ConvertFullScaleToVolts(GetFullScale(UTlVar::Status::Coherent));
}

bool TRcAveragerChannelSetupBrisa::IsAveragerMode() const
{
    return m_acqSetup != nullptr &&
           m_acqSetup->GetAcqMode(UTlVar::Status::Coherent) == TRcDescBoardA::AcqAverager;
}

int32_t TRcAveragerChannelSetupBrisa::IndexOnScale(const UTlAttrCoherentScale& attribute)
{
    int32_t scale = 0;
    int32_t fromTop = 0;
    int32_t fromBottom = 0;
    attribute.GetIndices(attribute.Get(), scale, fromTop, fromBottom);
    return fromBottom;
}

void TRcAveragerChannelSetupBrisa::AssignSetupDependencies(const TRcAcqSetup& acqSetup)
{
    m_acqSetup = &acqSetup;
    Update();
}

DDrStatus TRcAveragerChannelSetupBrisa::Update()
{
    DDrStatus status = TRcChannelSetup::Update();
    status.KeepWorse(m_thresholdEnabled.Update());
    const bool averager = IsAveragerMode();
    m_noiseBaseAvailable[1] = !averager || m_thresholdEnabled.Get() != 0;
    m_noiseBaseEnabled.SetAvailable(m_noiseBaseAvailable.data(), nullptr, true);
    status.KeepWorse(m_TDCHistogramIncr.Update());
    status.KeepWorse(m_invertData.Update());
    status.KeepWorse(m_noiseBaseEnabled.Update());

    const double offset = GetOffset();
    const BrisaChanCodeScales scales = CodeScales(FullScaleVolts(), offset, m_codes);
    m_thresholdScale.Init(scales.lowest, scales.highest, m_codes);
    m_threshold.SetScales(1, &m_thresholdScale);
    const DDrStatus threshold = m_threshold.Update();
    const double level = m_threshold.Get();
    const int32_t index = GetThresholdIndex();
    // The offset is the threshold's middle code. The threshold is compared
    // with it by code: computed from the full scale and the offset, the
    // threshold on that code may come out a unit in the last place below the
    // offset, and an inverted noise base then reached one code past it.
    const int32_t offsetCode = m_codes / 2;
    if (GetInvertData(UTlVar::Status::Coherent) == 0) {
        if (averager && index < offsetCode) {
            m_noiseBaseScale.Init(scales.lowest, level, index + 1);
        } else {
            m_noiseBaseScale.Init(scales.lowest, offset, m_codes / 2 + 1);
        }
    } else if (averager && index >= offsetCode) {
        m_noiseBaseScale.Init(level, scales.highest, m_codes - index);
    } else {
        m_noiseBaseScale.Init(scales.belowOffset, scales.highest, m_codes / 2 + 1);
    }
    m_noiseBase.SetScales(1, &m_noiseBaseScale);
    const DDrStatus noiseBase = m_noiseBase.Update();
    m_peakScale.Init(scales.step, scales.peakHighest, m_codes - 1);
    m_peakHystStartDelta.SetScales(1, &m_peakScale);
    m_peakHystValidDelta.SetScales(1, &m_peakScale);
    const DDrStatus start = m_peakHystStartDelta.Update();
    const DDrStatus valid = m_peakHystValidDelta.Update();
    if (GetThresholdEnabled(UTlVar::Status::Coherent) != 0) {
        status.KeepWorse(threshold);
    }
    if (GetNoiseBaseEnabled(UTlVar::Status::Coherent) != 0) {
        status.KeepWorse(noiseBase);
    }
    if (m_acqSetup != nullptr &&
        m_acqSetup->GetAcqMode(UTlVar::Status::Coherent) == TRcDescBoardA::AcqPeakTDC) {
        status.KeepWorse(start);
        status.KeepWorse(valid);
    }
    return status;
}

void TRcAveragerChannelSetupBrisa::BackAnnotate()
{
    TRcChannelSetup::BackAnnotate();
    ForEachCoherent([](UTlAttrCoherentA& attribute) { attribute.BackAnnotate(); });
}

void TRcAveragerChannelSetupBrisa::SaveSetup()
{
    TRcChannelSetup::SaveSetup();
    ForEachCoherent([](UTlAttrCoherentA& attribute) { attribute.SaveParam(); });
}

// The copied values would go on reading the other setup's scales and
// flags, which may go first: they take copies of them as their own.
TRcChannelSetup& TRcAveragerChannelSetupBrisa::Copy(const TRcChannelSetup& other)
{
    TRcChannelSetup::Copy(other);
    const auto* brisa = dynamic_cast<const TRcAveragerChannelSetupBrisa*>(&other);
    if (brisa == nullptr) {
        return *this;
    }
    m_noiseBaseScale = brisa->m_noiseBaseScale;
    m_thresholdScale = brisa->m_thresholdScale;
    m_peakScale = brisa->m_peakScale;
    m_noiseBaseAvailable = brisa->m_noiseBaseAvailable;
    m_TDCHistogramIncr.CopyCoherent(brisa->m_TDCHistogramIncr);
    m_invertData.CopyCoherent(brisa->m_invertData);
    m_noiseBaseEnabled.CopyCoherent(brisa->m_noiseBaseEnabled);
    m_noiseBase.CopyCoherent(brisa->m_noiseBase);
    m_thresholdEnabled.CopyCoherent(brisa->m_thresholdEnabled);
    m_threshold.CopyCoherent(brisa->m_threshold);
    m_peakHystStartDelta.CopyCoherent(brisa->m_peakHystStartDelta);
    m_peakHystValidDelta.CopyCoherent(brisa->m_peakHystValidDelta);
    m_TDCHistogramIncr.SetAvailable(m_incrAvailable.data());
    m_invertData.SetAvailable(m_offOnAvailable.data());
    m_noiseBaseEnabled.SetAvailable(m_noiseBaseAvailable.data());
    m_thresholdEnabled.SetAvailable(m_offOnAvailable.data());
    m_noiseBase.SetScales(1, &m_noiseBaseScale);
    m_threshold.SetScales(1, &m_thresholdScale);
    m_peakHystStartDelta.SetScales(1, &m_peakScale);
    m_peakHystValidDelta.SetScales(1, &m_peakScale);
    return *this;
}

int32_t TRcAveragerChannelSetupBrisa::GetThresholdIndex() const
{
    return IndexOnScale(m_threshold);
}

int32_t TRcAveragerChannelSetupBrisa::GetNoiseBaseIndex() const
{
    return IndexOnScale(m_noiseBase);
}

int32_t TRcAveragerChannelSetupBrisa::GetValidPeakAdcCodes() const
{
    return 1 + IndexOnScale(m_peakHystValidDelta);
}

int32_t TRcAveragerChannelSetupBrisa::GetStartPeakAdcCodes() const
{
    return 1 + IndexOnScale(m_peakHystStartDelta);
}

DDrStatus TRcAveragerChannelSetupBrisa::SetIncrement(Increment value)
{
    return m_TDCHistogramIncr.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerChannelSetupBrisa::SetInvertData(InvertData value)
{
    return m_invertData.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerChannelSetupBrisa::SetNoiseBaseEnabled(NoiseBaseEnabled value)
{
    return m_noiseBaseEnabled.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerChannelSetupBrisa::SetNoiseBase(double value)
{
    return m_noiseBase.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerChannelSetupBrisa::SetThresholdEnabled(ThresholdEnabled value)
{
    return m_thresholdEnabled.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerChannelSetupBrisa::SetThreshold(double value)
{
    return m_threshold.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerChannelSetupBrisa::SetStartPeak(double value)
{
    return m_peakHystStartDelta.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerChannelSetupBrisa::SetValidPeak(double value)
{
    return m_peakHystValidDelta.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

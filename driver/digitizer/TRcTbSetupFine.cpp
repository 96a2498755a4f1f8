#include "TRcTbSetupFine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcDescTbFineA.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"
#include "UTlNearestRounding.h"

namespace {

using FineView = UTlVar::Status;

// The finest request taken, and the coarsest: 1e15 Hz and 1e-15 Hz.
constexpr double FineShortestInterval = 1e-15;
constexpr double FineLongestInterval = 1e15;
// Frequencies within this distance are the same grid point.
constexpr double FineSameFrequency = 1e-15;
constexpr int32_t FineLargestMove = 1000;
// A last scale ending less than this fraction below the highest frequency
// is extended up to it.
constexpr double FineExtension = 0.1;

// The grid steps of a scale's span, rounded half up; a span without steps
// has none.
int32_t FineSteps(double span, double step)
{
    const double steps = std::floor(span / step + 0.5);
    if (!(steps > 0.0)) {
        return 0;
    }
    return steps >= std::numeric_limits<int32_t>::max() - 1 ? std::numeric_limits<int32_t>::max() - 1
                                                            : static_cast<int32_t>(steps);
}

double FineStepMultiplier(TRcDescTbFineA::StepsReduction reduction)
{
    switch (reduction) {
    case 1:
        return 100.0;
    case 2:
        return 40.0;
    case 3:
        return 200.0;
    default:
        return 1.0;
    }
}

// The inverse as to nearest: a caller's rounding mode would make an interval
// one unit of the last place shorter or longer, and so the count of samples
// in a window one more or less, and would move a request halfway between two
// grid points to the other one.
double FineInverse(double value)
{
    return value != 0.0 ? UTlFunc::QuotientToNearest(1.0, value) : 0.0;
}

double FineRequestedFrequency(double seconds)
{
    if (seconds < FineShortestInterval) {
        return 1.0 / FineShortestInterval;
    }
    if (seconds > FineLongestInterval) {
        return 1.0 / FineLongestInterval;
    }
    return FineInverse(seconds);
}

// The sampling frequency of a synthesizer setting, worked out as to nearest:
// in a caller's rounding mode the powers of the sparsers and each quotient
// would move it by units of the last place.
double FineSettingFrequency(const TRcVcoSetting& setting)
{
    const UTlNearestRounding rounding;
    const TRcFreqScale& scale = setting.scale;
    const double frequency =
        (rounding.Pass(scale.pllFreq) - rounding.Pass(setting.vcoSteps) * rounding.Pass(setting.vcoStep)) *
        rounding.Pass(scale.interleave) / std::pow(10.0, rounding.Pass(scale.sparserDec)) /
        std::pow(5.0, rounding.Pass(scale.sparserFive)) /
        std::ldexp(1.0, rounding.Pass(scale.sparserBin + scale.vcoDivider + scale.adcClockMode - 1));
    return rounding.Pass(frequency);
}

} // namespace

TRcTbSetupFine::TRcTbSetupFine(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                               const TRcDescTrigA& trigDesc, const TRcDescTbExtA& extDesc,
                               const TRcDescTbFineA& fineDesc, const TRcLUVSetup& luvSetup,
                               const TRcBoardConfA* boardConf, const TRcZkbusSetup& zkbusSetup,
                               TRcAcqSetup& acqSetup, const UTlSetupBase::Visibility& visibility, bool hasSar)
    : TRcTbSetup(attrList, boardDesc, trigDesc, extDesc, luvSetup, boardConf, zkbusSetup, acqSetup,
                 visibility, hasSar),
      m_fineDesc(fineDesc), m_stepMultiplier(FineStepMultiplier(fineDesc.GetStepsReduction())),
      m_sFreq("m_sFreq", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "samplingFreq")
{
    for (ScaleList& scales : m_scales) {
        scales.fill(UTlScale(0.0, 1.0, 2));
    }
    const double lowest = fineDesc.GetIntCkMinFreq();
    const double highest = fineDesc.GetIntCkMaxFreq();
    for (MvCombineFactor factor = 0; factor < NbrCombineFactors; ++factor) {
        const auto slot = static_cast<std::size_t>(factor);
        const std::vector<TRcFreqScale>& records = fineDesc.GetIntCkScale(factor, IsCalibration());
        const auto count = static_cast<int32_t>(std::min<std::size_t>(records.size(), MaxScales));
        m_firstScale[slot] = -1;
        for (int32_t index = 0; index < count; ++index) {
            const TRcFreqScale& record = records[static_cast<std::size_t>(index)];
            if (record.maxFreq > highest || record.minFreq < lowest) {
                continue;
            }
            const int32_t steps =
                FineSteps(record.maxFreq - record.minFreq, record.stepFreq * m_stepMultiplier);
            m_scales[slot][static_cast<std::size_t>(index)].Init(record.minFreq, record.maxFreq, steps + 1);
            if (m_firstScale[slot] < 0) {
                m_firstScale[slot] = index;
            }
            ++m_nbrScales[slot];
        }
        if (count == 0) {
            continue;
        }
        const TRcFreqScale& last = records[static_cast<std::size_t>(count - 1)];
        if (last.maxFreq < highest && (highest - last.maxFreq) / last.maxFreq < FineExtension) {
            const double step = last.stepFreq * m_stepMultiplier;
            m_scales[slot][static_cast<std::size_t>(count - 1)].Init(
                last.minFreq, highest, FineSteps(highest - last.minFreq, step) + 1);
            m_extraSteps[slot] = FineSteps(highest - last.maxFreq, step);
        }
    }
    const MvCombineFactor factor = GetCombineFactor(FineView::Coherent);
    if (HasUsableScales(factor)) {
        const auto slot = static_cast<std::size_t>(factor);
        m_sFreq.Init(DefaultSamplingFreq, m_nbrScales[slot],
                     &m_scales[slot][static_cast<std::size_t>(m_firstScale[slot])]);
    } else {
        m_sFreq.Init(DefaultSamplingFreq, 1, &m_defaultScale);
    }
    GetPLLFreqAndSparsers(m_vcoSetting);
    Init();
    if (IsPublished()) {
        GetAttrList().AddAttribute(&m_sFreq);
    }
}

TRcTbSetupFine::~TRcTbSetupFine()
{
    GetAttrList().RemoveAttribute(&m_sFreq);
}

bool TRcTbSetupFine::HasUsableScales(const MvCombineFactor& factor) const
{
    return factor >= 0 && factor < NbrCombineFactors && m_firstScale[static_cast<std::size_t>(factor)] >= 0;
}

void TRcTbSetupFine::InstallScales()
{
    const MvCombineFactor factor = GetCombineFactor(FineView::Coherent);
    if (!HasUsableScales(factor)) {
        m_sFreq.SetScales(1, &m_defaultScale);
        return;
    }
    const auto slot = static_cast<std::size_t>(factor);
    m_sFreq.SetScales(m_nbrScales[slot], &m_scales[slot][static_cast<std::size_t>(m_firstScale[slot])]);
}

void TRcTbSetupFine::GetPLLFreqAndSparsers(TRcVcoSetting& setting) const
{
    setting = TRcVcoSetting{};
    const MvCombineFactor factor = GetCombineFactor(FineView::Coherent);
    if (!HasUsableScales(factor)) {
        return;
    }
    const auto slot = static_cast<std::size_t>(factor);
    int32_t scale = 0;
    int32_t fromTop = 0;
    int32_t fromBottom = 0;
    m_sFreq.GetIndices(m_sFreq.Get(), scale, fromTop, fromBottom);
    const std::vector<TRcFreqScale>& records = m_fineDesc.GetIntCkScale(factor, IsCalibration());
    const auto record = static_cast<std::size_t>(scale + m_firstScale[slot]);
    if (record >= std::min<std::size_t>(records.size(), MaxScales)) {
        return;
    }
    setting.scale = records[record];
    setting.vcoSteps = fromTop;
    setting.vcoStep = setting.scale.maxFreq != 0.0 ? setting.scale.stepFreq * m_stepMultiplier *
                                                         setting.scale.pllFreq / setting.scale.maxFreq
                                                   : 0.0;
    if (scale == m_nbrScales[slot] - 1) {
        setting.vcoSteps -= m_extraSteps[slot];
    }
}

double TRcTbSetupFine::SynthesizerFrequency() const
{
    return m_vcoSetting.scale.pllFreq - m_vcoSetting.vcoSteps * m_vcoSetting.vcoStep;
}

double TRcTbSetupFine::GetIntCkSampInterval(const UTlVar::Status& status) const
{
    if (status.GetLevel() != UTlVar::Status::Coherent ||
        (!HasUsableScales(GetCombineFactor(FineView::Coherent)) && !UsesOwnVcoSettings())) {
        return FineInverse(m_sFreq.Get(status));
    }
    return FineInverse(FineSettingFrequency(m_vcoSetting));
}

double TRcTbSetupFine::GetIntCkADCSampleRate() const
{
    const double rate = std::ldexp(SynthesizerFrequency(), -m_vcoSetting.scale.vcoDivider);
    switch (m_vcoSetting.scale.adcClockMode) {
    case 0:
        return rate * 2.0;
    case 2:
        return rate / 2.0;
    default:
        return rate;
    }
}

void TRcTbSetupFine::SetPLLFreqAndSparsers(const TRcVcoSetting& setting)
{
    SetSetupChanged();
    m_vcoSetting = setting;
}

DDrStatus TRcTbSetupFine::Update(bool acquisitionRunning)
{
    if (!UsesOwnVcoSettings()) {
        InstallScales();
        m_sFreq.Update();
        GetPLLFreqAndSparsers(m_vcoSetting);
    }
    return TRcTbSetup::Update(acquisitionRunning);
}

DDrStatus TRcTbSetupFine::SetIntCkSampInterval(double seconds)
{
    if (std::isnan(seconds)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    SetSetupChanged();
    return m_sFreq.Set(FineRequestedFrequency(seconds), UTlAttrA::Consistency::SetOnly);
}

bool TRcTbSetupFine::GetIsHighResSampleRate() const
{
    return m_fineDesc.GetStepsReduction() == 0;
}

double TRcTbSetupFine::NextSampIval(int32_t steps, bool* atLimit) const
{
    UTlAttrCoherentScale moved(m_sFreq);
    moved.Mod(-std::clamp(steps, -FineLargestMove, FineLargestMove));
    moved.Update();
    if (atLimit != nullptr) {
        *atLimit = std::fabs(moved.Get() - m_sFreq.Get()) <= FineSameFrequency;
    }
    return FineInverse(moved.Get());
}

DDrStatus TRcTbSetupFine::BackAnnotate()
{
    m_sFreq.BackAnnotate();
    return TRcTbSetup::BackAnnotate();
}

DDrStatus TRcTbSetupFine::SaveSetup()
{
    m_sFreq.SaveParam();
    return TRcTbSetup::SaveSetup();
}

// The copied frequency would go on using the other setup's scales, which
// may go first: it takes this setup's own again.
TRcTbSetup& TRcTbSetupFine::Copy(const TRcTbSetup& other)
{
    if (const auto* fine = dynamic_cast<const TRcTbSetupFine*>(&other)) {
        m_sFreq.CopyCoherent(fine->m_sFreq);
        m_vcoSetting = fine->m_vcoSetting;
        TRcTbSetup::Copy(other);
        InstallScales();
        return *this;
    }
    return TRcTbSetup::Copy(other);
}

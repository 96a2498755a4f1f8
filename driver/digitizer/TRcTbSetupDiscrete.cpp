#include "TRcTbSetupDiscrete.h"
#include "UTlKeptTable.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcDescBoardA.h"
#include "TRcDescTbDiscreteA.h"
#include "TRcLUVSetup.h"
#include "TRcVcoSetting.h"
#include "UTlAttrList.h"

namespace {

using DiscreteView = UTlVar::Status;

// Rate i samples every m × 10^(6 - i / 7) s, m running through the steps of
// a decade; in thousandths so that each interval is the double nearest to
// its decimal value.
constexpr int32_t DiscreteRatesPerDecade = 7;
constexpr double DiscreteSteps[DiscreteRatesPerDecade] = {1000, 800, 500, 400, 250, 200, 125};
constexpr int32_t DiscreteFirstExponent = 3;

constexpr double DiscretePowerOfTen(int32_t exponent)
{
    double power = 1.0;
    for (int32_t i = 0; i < exponent; ++i) {
        power *= 10.0;
    }
    return power;
}

constexpr std::array<double, TRcTbSetupDiscrete::NbrSampRates> DiscreteIntervals()
{
    std::array<double, TRcTbSetupDiscrete::NbrSampRates> intervals{};
    for (int32_t rate = 0; rate < TRcTbSetupDiscrete::NbrSampRates; ++rate) {
        const int32_t exponent = DiscreteFirstExponent - rate / DiscreteRatesPerDecade;
        const double step = DiscreteSteps[rate % DiscreteRatesPerDecade];
        intervals[static_cast<std::size_t>(rate)] =
            exponent >= 0 ? step * DiscretePowerOfTen(exponent) : step / DiscretePowerOfTen(-exponent);
    }
    return intervals;
}

constexpr MvSampRate DiscreteInitialRate = 91;
// The rates allowed when the descriptor names no limits: 1 kHz to 10 MHz.
constexpr MvSampRate DiscreteDefaultLowest = 63;
constexpr MvSampRate DiscreteDefaultHighest = 91;
constexpr MvSampRate DiscreteRate500MHz = 103;
constexpr MvSampRate DiscreteRate1GHz = 105;
constexpr MvSampRate DiscreteRate2_5GHz = 108;
constexpr MvSampRate DiscreteRate5GHz = 110;
// The FPGA links of the boards that offer the DDR2 rates.
constexpr int32_t DiscreteDDr2Links = 3;
constexpr int32_t DiscreteLargestMove = 1000;
constexpr double DiscreteShortestInterval = 1e-15;
constexpr double DiscreteLongestInterval = 1e15;

std::once_flag DiscreteStaticsOnce;

bool DiscreteIsRate(MvSampRate rate)
{
    return rate >= 1 && rate < TRcTbSetupDiscrete::NbrSampRates;
}

// The rates of a clock sequence, by their place within the decade.
bool DiscreteInSequence(TRcDescTbDiscreteA::ClockSeq sequence, MvSampRate rate)
{
    const int32_t step = rate % DiscreteRatesPerDecade;
    switch (sequence) {
    case 0:
        return true;
    case 2:
        return rate >= 99 && rate <= 111 && rate % 2 == 1;
    case 3:
        return step != 1 && step != 6;
    case 5:
        return (step == 0 || step == 2 || step == 3 || step == 5) && rate != DiscreteRate2_5GHz &&
               rate != DiscreteRate5GHz;
    default:
        return false;
    }
}

// The interval a request stands for once the frequency is kept within
// 1e-15 Hz to 1e15 Hz.
double DiscreteRequestedInterval(double seconds)
{
    return std::clamp(seconds, DiscreteShortestInterval, DiscreteLongestInterval);
}

} // namespace

const std::array<double, TRcTbSetupDiscrete::NbrSampRates> TRcTbSetupDiscrete::s_sampIntervals =
    DiscreteIntervals();
UTlCoherentEnum& TRcTbSetupDiscrete::s_rateForConversions = UTlKeptTable::Make<UTlCoherentEnum>();

void TRcTbSetupDiscrete::InitStatics()
{
    std::call_once(DiscreteStaticsOnce, [] {
        s_rateForConversions.Init(DiscreteInitialRate, NbrSampRates, false, nullptr, nullptr,
                                  s_sampIntervals.data());
    });
}

// Searched over the enumeration's table rather than by the enumeration,
// whose ties go to the lower index, which on these falling intervals is the
// longer one.
MvSampRate TRcTbSetupDiscrete::ConvertTimetoSRate(double seconds)
{
    InitStatics();
    MvSampRate nearest = 0;
    for (MvSampRate rate = 1; rate < NbrSampRates; ++rate) {
        if (std::fabs(seconds - s_sampIntervals[static_cast<std::size_t>(rate)]) <=
            std::fabs(seconds - s_sampIntervals[static_cast<std::size_t>(nearest)])) {
            nearest = rate;
        }
    }
    return nearest;
}

double TRcTbSetupDiscrete::ConvertSRateToTime(MvSampRate rate)
{
    InitStatics();
    return s_rateForConversions.ConvertToDouble(rate);
}

TRcTbSetupDiscrete::TRcTbSetupDiscrete(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                                       const TRcDescTrigA& trigDesc, const TRcDescTbExtA& extDesc,
                                       const TRcDescTbDiscreteA& discreteDesc, const TRcLUVSetup& luvSetup,
                                       const TRcBoardConfA* boardConf, const TRcZkbusSetup& zkbusSetup,
                                       TRcAcqSetup& acqSetup, const UTlSetupBase::Visibility& visibility,
                                       bool hasSar)
    : TRcTbSetup(attrList, boardDesc, trigDesc, extDesc, luvSetup, boardConf, zkbusSetup, acqSetup,
                 visibility, hasSar),
      m_discreteDesc(discreteDesc),
      m_sRate("m_sRate", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, true, "samplingFreq")
{
    InitStatics();
    const bool limited = discreteDesc.GetMinSRate() != 0 && discreteDesc.GetMaxSRate() != 0;
    const MvSampRate lowest = limited ? discreteDesc.GetMinSRate() : DiscreteDefaultLowest;
    const MvSampRate highest = limited ? discreteDesc.GetMaxSRate() : DiscreteDefaultHighest;
    const TRcDescTbDiscreteA::ClockSeq sequence = discreteDesc.GetClockSeq();
    for (RateTable& table : m_available) {
        for (MvSampRate rate = 0; rate < NbrSampRates; ++rate) {
            table[static_cast<std::size_t>(rate)] =
                rate >= lowest && rate <= highest && DiscreteInSequence(sequence, rate);
        }
    }
    // The rates of the modes are offered beyond the limits too; codes
    // outside the list stand for none.
    auto offer = [](RateTable& table, MvSampRate rate) {
        if (DiscreteIsRate(rate)) {
            table[static_cast<std::size_t>(rate)] = true;
        }
    };
    constexpr int32_t commonRates = 5;
    constexpr int32_t modeRates = 4;
    for (int32_t index = 0; index < commonRates; ++index) {
        for (RateTable& table : m_available) {
            offer(table, discreteDesc.GetCommonSRate(index));
        }
    }
    for (int32_t index = 0; index < modeRates; ++index) {
        offer(m_available[0], discreteDesc.GetMode1xSRate(index));
    }
    if (discreteDesc.GetNeed1GSForCalibrations() && IsCalibration()) {
        offer(m_available[0], DiscreteRate1GHz);
    }
    for (int32_t index = 0; index < modeRates; ++index) {
        offer(m_available[1], discreteDesc.GetMode2xSRate(index));
        offer(m_available[2], discreteDesc.GetMode4xSRate(index));
    }
    m_availableSar = m_available;
    if (boardDesc.GetFPGALinks() == DiscreteDDr2Links) {
        m_availableFpgaDDr2[DiscreteRate500MHz] = true;
        m_availableFpgaDDr2[DiscreteRate1GHz] = true;
    }
    m_ratesInForce = m_available[0].data();
    m_sRate.Init(DiscreteInitialRate, NbrSampRates, false, nullptr, m_ratesInForce, s_sampIntervals.data());
    Init();
    if (IsPublished()) {
        GetAttrList().AddAttribute(&m_sRate);
    }
}

TRcTbSetupDiscrete::~TRcTbSetupDiscrete()
{
    GetAttrList().RemoveAttribute(&m_sRate);
}

bool* TRcTbSetupDiscrete::AvailableRates()
{
    const TRcAcqSetup& acqSetup = GetAcqSetup();
    if (acqSetup.GetAcqMode(DiscreteView::Coherent) == TRcDescBoardA::AcqFpgaDDr2) {
        return m_availableFpgaDDr2.data();
    }
    const auto factor = static_cast<std::size_t>(
        std::clamp(GetLUVSetup().GetCombineFactorIndex(DiscreteView::Coherent), 0, NbrCombineFactors - 1));
    const bool sar = acqSetup.GetAcqModeFlags(DiscreteView::Coherent) == TRcDescBoardA::FlagSAR;
    return sar ? m_availableSar[factor].data() : m_available[factor].data();
}

DDrStatus TRcTbSetupDiscrete::Update(bool acquisitionRunning)
{
    m_ratesInForce = AvailableRates();
    m_sRate.SetAvailable(m_ratesInForce);
    m_sRate.Update();
    return TRcTbSetup::Update(acquisitionRunning);
}

DDrStatus TRcTbSetupDiscrete::SetIntCkSampInterval(double seconds)
{
    if (std::isnan(seconds)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    SetSetupChanged();
    return m_sRate.SetEnum(ConvertTimetoSRate(DiscreteRequestedInterval(seconds)));
}

MvSampRate TRcTbSetupDiscrete::GetSampRate(const UTlVar::Status& status) const
{
    return m_sRate.GetEnum(status);
}

double TRcTbSetupDiscrete::GetIntCkSampInterval(const UTlVar::Status& status) const
{
    const MvSampRate rate = m_sRate.GetEnum(status);
    if (rate != m_cachedRate) {
        m_cachedRate = rate;
        m_cachedInterval = ConvertSRateToTime(rate);
    }
    return m_cachedInterval;
}

void TRcTbSetupDiscrete::SetPLLFreqAndSparsers(const TRcVcoSetting& setting)
{
    SetSetupChanged();
    const double lowest = setting.scale.minFreq;
    SetIntCkSampInterval(lowest != 0.0 ? 1.0 / lowest : DiscreteLongestInterval);
}

// The rate in force moved over the rates offered and made coherent, as a
// copy of "samplingFreq" would be, on a bare enumeration of the same
// availability.
double TRcTbSetupDiscrete::NextSampIval(int32_t steps, bool* atLimit) const
{
    const MvSampRate current = m_sRate.GetEnum(DiscreteView::Coherent);
    UTlCoherentEnum moved(current, NbrSampRates, false, nullptr, m_ratesInForce, nullptr);
    moved.Adapt(moved.Move(current, -std::clamp(steps, -DiscreteLargestMove, DiscreteLargestMove)));
    if (atLimit != nullptr) {
        *atLimit = moved.Get() == current;
    }
    return ConvertSRateToTime(moved.Get());
}

DDrStatus TRcTbSetupDiscrete::BackAnnotate()
{
    m_sRate.BackAnnotate();
    return TRcTbSetup::BackAnnotate();
}

DDrStatus TRcTbSetupDiscrete::SaveSetup()
{
    m_sRate.SaveParam();
    return TRcTbSetup::SaveSetup();
}

// The copied rate would go on using the other setup's availability tables,
// which may go first: it takes this setup's own again.
TRcTbSetup& TRcTbSetupDiscrete::Copy(const TRcTbSetup& other)
{
    if (const auto* discrete = dynamic_cast<const TRcTbSetupDiscrete*>(&other)) {
        m_sRate.CopyCoherent(discrete->m_sRate);
        TRcTbSetup::Copy(other);
        m_ratesInForce = AvailableRates();
        m_sRate.SetAvailable(m_ratesInForce);
        return *this;
    }
    return TRcTbSetup::Copy(other);
}

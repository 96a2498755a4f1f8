#include "TRcCalDescKX996.h"

#include <algorithm>
#include <array>

namespace {

// Full-scale codes above this one (0.5 V) use the large-scale constants.
constexpr MvFixedFS CalDescKx996HalfVolt = 20;
// Full-scale codes up to this one (0.2 V) take their points once per
// converter on the 1 MOhm input.
constexpr MvFixedFS CalDescKx996PointsPerAdcUpTo = 17;
constexpr MvCalImpIndex CalDescKx996OneMegOhm = 1;
constexpr double CalDescKx996TdcFrequency = 500e6;

} // namespace

const std::set<double> TRcCalDescKX996::s_emptyBuffer;
const TRcCalibratorIBias::CalConstants TRcCalDescKX996::s_ibias = 0;

TRcCalDescKX996::TRcCalDescKX996(CalType calType) : TRcCalDescKX996(GetCalDesc(calType)) {}

TRcCalDescKX996::TRcCalDescKX996(
    TRcCalibratorOffset::CalConstants offsetAbove, TRcCalibratorOffset::CalConstants offsetUpTo,
    TRcCalibratorOffsetRelative::CalConstants relative, TdcConstants tdc,
    TRcCalibratorGain::CalConstants gainMasterAbove, TRcCalibratorGain::CalConstants gainOtherAbove,
    TRcCalibratorGain::CalConstants gainMasterUpTo, TRcCalibratorGain::CalConstants gainOtherUpTo,
    TRcCalibratorDelay::CalConstants delay, TRcCalibratorDelay::CalConstants delaySingle,
    TRcCalibratorTrigger::CalConstants trigger)
    : m_offsetAbove(offsetAbove), m_offsetUpTo(offsetUpTo), m_relative(relative), m_tdc(tdc),
      m_gainMasterAbove(gainMasterAbove), m_gainOtherAbove(gainOtherAbove), m_gainMasterUpTo(gainMasterUpTo),
      m_gainOtherUpTo(gainOtherUpTo), m_delay(delay), m_delaySingle(delaySingle), m_trigger(trigger)
{}

TRcCalDescKX996::TRcCalDescKX996(const TRcCalDescKX996& other) : TRcCalDescA()
{
    *this = other;
}

TRcCalDescKX996& TRcCalDescKX996::operator=(const TRcCalDescKX996& other)
{
    m_offsetAbove = other.m_offsetAbove;
    m_offsetUpTo = other.m_offsetUpTo;
    m_relative = other.m_relative;
    m_tdc = other.m_tdc;
    m_gainMasterAbove = other.m_gainMasterAbove;
    m_gainOtherAbove = other.m_gainOtherAbove;
    m_gainMasterUpTo = other.m_gainMasterUpTo;
    m_gainOtherUpTo = other.m_gainOtherUpTo;
    m_delay = other.m_delay;
    m_delaySingle = other.m_delaySingle;
    m_trigger = other.m_trigger;
    return *this;
}

const TRcCalDescKX996& TRcCalDescKX996::GetCalDesc(CalType calType)
{
    static const std::array<TRcCalDescKX996, NbrCalTypes> descs = {
        TRcCalDescKX996(0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0), TRcCalDescKX996(0, 1, 1, 0, 1, 2, 3, 4, 0, 4, 0),
        TRcCalDescKX996(0, 1, 1, 0, 1, 2, 3, 4, 1, 4, 0), TRcCalDescKX996(0, 1, 1, 1, 1, 2, 3, 4, 1, 4, 0),
        TRcCalDescKX996(0, 1, 1, 2, 1, 2, 3, 4, 1, 4, 0), TRcCalDescKX996(0, 1, 1, 3, 1, 2, 3, 4, 3, 4, 0),
        TRcCalDescKX996(0, 1, 1, 4, 1, 2, 3, 4, 3, 4, 0),
    };
    return descs[static_cast<std::size_t>(std::clamp(calType, 0, NbrCalTypes - 1))];
}

TRcCalibratorOffset::CalConstants TRcCalDescKX996::GetAbsoluteOffset(const MvFixedFS& fullScale,
                                                                     const MvCalImpIndex&) const
{
    return fullScale > CalDescKx996HalfVolt ? m_offsetAbove : m_offsetUpTo;
}

double TRcCalDescKX996::GetCalTimeEstimateFactor() const
{
    return 1.0;
}

TRcCalibratorOffsetRelative::CalConstants TRcCalDescKX996::GetRelativeOffset(const MvFixedFS&,
                                                                             const MvCalImpIndex&) const
{
    return m_relative;
}

TRcCalibratorGain::CalConstants TRcCalDescKX996::GetGainMaster(const MvFixedFS& fullScale,
                                                               const MvCalImpIndex&) const
{
    return fullScale > CalDescKx996HalfVolt ? m_gainMasterAbove : m_gainMasterUpTo;
}

TRcCalibratorGain::CalConstants TRcCalDescKX996::GetGainSlave(const MvFixedFS& fullScale,
                                                              const MvCalImpIndex&) const
{
    return fullScale > CalDescKx996HalfVolt ? m_gainOtherAbove : m_gainOtherUpTo;
}

TRcCalibratorIBias::CalConstants TRcCalDescKX996::GetIbias() const
{
    return s_ibias;
}

void TRcCalDescKX996::GetTDCFrequencies(std::set<double>& frequencies) const
{
    frequencies.insert(CalDescKx996TdcFrequency);
}

const std::set<double>& TRcCalDescKX996::GetCalibrationFrequencies(const MvPath&, Freq) const
{
    return s_emptyBuffer;
}

TRcCalibratorDelay::CalConstants TRcCalDescKX996::GetDelay() const
{
    return m_delay;
}

TRcCalibratorTrigger::CalConstants TRcCalDescKX996::GetInternalTrigger() const
{
    return m_trigger;
}

TRcCalibratorTrigger::CalConstants TRcCalDescKX996::GetExternalTrigger() const
{
    return m_trigger;
}

int32_t TRcCalDescKX996::GetNbrPoints(const MvCalImpIndex&) const
{
    return 40000;
}

bool TRcCalDescKX996::GetIsPointsXNbrADCS(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const
{
    return impIndex == CalDescKx996OneMegOhm && fullScale <= CalDescKx996PointsPerAdcUpTo;
}

int32_t TRcCalDescKX996::GetDefaultSettlingTime() const
{
    return 601;
}

bool TRcCalDescKX996::GetSkipDelay() const
{
    return false;
}

bool TRcCalDescKX996::GetSkipSampEffCal() const
{
    return true;
}

bool TRcCalDescKX996::GetHasOldTriggers() const
{
    return true;
}

double TRcCalDescKX996::GetAdcFreqForSampEffCal() const
{
    return 0.0;
}

TRcCalibratorDelay::CalConstants TRcCalDescKX996::GetDelaySingle() const
{
    return m_delaySingle;
}

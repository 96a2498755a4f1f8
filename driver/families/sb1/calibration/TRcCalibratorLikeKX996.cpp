#include "TRcCalibratorLikeKX996.h"

#include "TRcCalDescKX996.h"
#include "TRcCalTimers.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"

namespace {

constexpr MvFixedFS CalKx996HalfVolt = 20;
constexpr MvFixedFS CalKx996QuarterVolt = 18;
constexpr MvFixedFS CalKx996OneVolt = 22;

} // namespace

TRcCalibratorLikeKX996::TRcCalibratorLikeKX996(const TRcDesc& desc, const TRcCalDescKX996& calDesc,
                                               const TRcCalTimers& timers)
    : m_adcsPerChannel(desc.GetNbrOfADCsPerChannel()), m_tdc(calDesc.GetTDC())
{
    UTlTimer* const timer = timers.Get(TRcCalTimers::TimerTrigger);
    for (int32_t channel = 0; channel < MaxChannels; ++channel) {
        m_triggers[static_cast<std::size_t>(channel)] =
            TRcCalibratorTrigger(timer, calDesc.GetInternalTrigger());
        for (TRcCalibratorTrigger& trigger : m_extTriggers[static_cast<std::size_t>(channel)]) {
            trigger = TRcCalibratorTrigger(timer, calDesc.GetExternalTrigger());
        }
    }
}

int32_t TRcCalibratorLikeKX996::GetRefADCNbr(int32_t channel) const
{
    return channel * m_adcsPerChannel;
}

MvFixedFS TRcCalibratorLikeKX996::GetCorrespondingFullScale(MvFixedFS fullScale)
{
    return fullScale == CalKx996QuarterVolt || fullScale == CalKx996HalfVolt ? CalKx996HalfVolt
                                                                             : CalKx996OneVolt;
}

char* TRcCalibratorLikeKX996::GetInfo(char* buffer, uint32_t) const
{
    return buffer;
}

const TRcCalibratorTrigger& TRcCalibratorLikeKX996::TriggerOf(const TRcChanDesc& chanDesc,
                                                              MvFixedFS fullScale) const
{
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (channel >= 0) {
        return channel < MaxChannels ? m_triggers[static_cast<std::size_t>(channel)] : m_uncalibrated;
    }
    const int32_t input = -channel - 1;
    if (input >= MaxChannels || fullScale < 0 || fullScale >= NbrFullScales) {
        return m_uncalibrated;
    }
    return m_extTriggers[static_cast<std::size_t>(input)][static_cast<std::size_t>(fullScale)];
}

double TRcCalibratorLikeKX996::GetCorrTrigGain(const TRcChanDesc& chanDesc, MvFixedFS fullScale) const
{
    return TriggerOf(chanDesc, fullScale).GetGain();
}

int32_t TRcCalibratorLikeKX996::GetCorrTrigOffset(const TRcChanDesc& chanDesc, MvFixedFS fullScale,
                                                  int32_t first, int32_t slope) const
{
    switch (slope) {
    case 0:
    case 4:
        return TriggerOf(chanDesc, fullScale).GetOriginPos();
    case 1:
        return TriggerOf(chanDesc, fullScale).GetOriginNeg();
    case 2:
        return first == 0 ? TriggerOf(chanDesc, fullScale).GetOriginPos()
                          : TriggerOf(chanDesc, fullScale).GetOriginNeg();
    case 3:
        return first == 0 ? TriggerOf(chanDesc, fullScale).GetOriginNeg()
                          : TriggerOf(chanDesc, fullScale).GetOriginPos();
    default:
        return 0;
    }
}

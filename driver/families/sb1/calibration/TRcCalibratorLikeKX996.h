#pragma once

#include <array>
#include <cstdint>

#include "MvChannelCodes.h"
#include "TRcCalibratorTDC.h"
#include "TRcCalibratorTrigger.h"

class TRcCalDescKX996;
class TRcCalTimers;
class TRcChanDesc;
class TRcDesc;

// The calibrator of the KX996 boards: per board its TDC calibrator, per
// digitizer channel a trigger calibrator and per external trigger input and
// full scale one more, and the corrections the parts and the board
// configuration look up in them. So far it holds the TDC and trigger
// calibrators; the converters' gain, offset and delay calibrators, the
// calibration runs and the correction table join it with the elementary
// calibrators they build on.
class TRcCalibratorLikeKX996
{
public:
    static constexpr int32_t MaxChannels = 8;
    static constexpr int32_t NbrFullScales = 42;

    TRcCalibratorLikeKX996(const TRcDesc& desc, const TRcCalDescKX996& calDesc, const TRcCalTimers& timers);

    // The number of the channel's first converter, its reference.
    int32_t GetRefADCNbr(int32_t channel) const;
    // The calibrated full scale whose corrections a full scale uses: 0.5 V
    // for 0.25 and 0.5 V, 1 V for any other.
    static MvFixedFS GetCorrespondingFullScale(MvFixedFS fullScale);
    // Nothing to add: the buffer as it is.
    char* GetInfo(char* buffer, uint32_t size) const;

    // The gain and the origin by slope of the trigger calibrator of a
    // channel (0 and up) or an external trigger input (-1 and down) at a
    // full scale; a channel or full scale outside the calibrator's tables
    // answers as an uncalibrated trigger calibrator.
    double GetCorrTrigGain(const TRcChanDesc& chanDesc, MvFixedFS fullScale) const;
    int32_t GetCorrTrigOffset(const TRcChanDesc& chanDesc, MvFixedFS fullScale, int32_t first,
                              int32_t slope) const;

    double GetTDCRangeDelay(double adcRate) const { return m_tdc.GetRangeDelay(adcRate); }
    int32_t GetNBResynchInTor366(double adcRate) const { return m_tdc.GetNBResynchInTor366(adcRate); }
    int32_t GetSparserCountMaskTDC(int32_t interleave) const
    {
        return m_tdc.GetSparserCountMaskTDC(interleave);
    }

private:
    const TRcCalibratorTrigger& TriggerOf(const TRcChanDesc& chanDesc, MvFixedFS fullScale) const;

    int32_t m_adcsPerChannel;
    TRcCalibratorTDC m_tdc;
    std::array<TRcCalibratorTrigger, MaxChannels> m_triggers;
    std::array<std::array<TRcCalibratorTrigger, NbrFullScales>, MaxChannels> m_extTriggers;
    TRcCalibratorTrigger m_uncalibrated;
};

#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "MvChannelCodes.h"

// The analog front ends of a board's channels and of its external trigger
// inputs: full scales with their offset ranges, couplings, bandwidth limits.
class TRcDescChanA
{
public:
    using CustomBW = int32_t;
    // Full scales by code, each with its offset range.
    using FullScaleMap = std::map<MvFixedFS, MvOffRange>;
    using BandwidthLimits = std::vector<MvBandWidthLimit>;

    virtual bool GetUseFEAutoDetect() const = 0;
    virtual bool GetHasCalSignalInFe() const = 0;
    virtual CustomBW GetCustomBW() const = 0;
    // The full-scale getters empty the map first.
    virtual void GetFullScales50(FullScaleMap& fullScales) const = 0;
    virtual void GetFullScales1M(FullScaleMap& fullScales) const = 0;
    virtual void GetFullScalesExtTrig(FullScaleMap& fullScales) const = 0;
    virtual int32_t GetCoupling() const = 0;
    virtual bool GetDualInput() const = 0;
    virtual bool GetDualChannelFE() const = 0;
    virtual MvBandWidthLimit GetReducedTo() const = 0;
    virtual bool GetSingle1_75VFSatAC50() const = 0;
    // Appends the limits offered, without emptying the list.
    virtual void GetBandwidthLimits(BandwidthLimits& limits) const = 0;
    virtual int16_t GetTrigChannelDelay(int32_t channel) const = 0;
    virtual int32_t GetExtCoupling() const = 0;

protected:
    ~TRcDescChanA() = default;
};

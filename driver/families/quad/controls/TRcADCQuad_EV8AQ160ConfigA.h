#pragma once

#include "MvPath.h"

#include <cstdint>

class TRcChannelSetup;
class TRcInstrSetup;

// What is specific to the mezzanine around an EV8AQ160 quad ADC: the chip's
// Control Register word for a channel-combination path, and which channel's
// setup drives each of the four ADC cores.
class TRcADCQuad_EV8AQ160ConfigA
{
public:
    virtual ~TRcADCQuad_EV8AQ160ConfigA() = default;

    virtual uint32_t CodeCtrlReg(MvPath path, int32_t interleave) const = 0;
    // Null when the instrument setup holds no setup of that channel.
    virtual const TRcChannelSetup* GetChanSetupForAdc(int32_t adc, MvPath path, int32_t interleave,
                                                      const TRcInstrSetup& setup) const = 0;
};

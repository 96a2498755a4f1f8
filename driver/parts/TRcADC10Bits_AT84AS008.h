#pragma once

#include "DDrSettlingTime.h"

#include <cstdint>
#include <memory>

class HW_Control;
class HW_Reg32Bit;
class HW_Reg32BitWO;
class TRcBoardConfA;
class TRcCalAdcMap;
class TRcCalibratorA;
class TRcChanDesc;
class TRcChannelSetup;
class TRcDescBoardA;
class TRcLUVSetup;
class UTlIniFile;

// The AT84AS008 10-bit converter of a channel: gain DAC and, except behind
// the "HighFreq QW8066" front end, offset DAC, coded from the channel's ADC
// calibration; that front end has setting and temperature registers
// instead.
class TRcADC10Bits_AT84AS008
{
public:
    TRcADC10Bits_AT84AS008(const UTlIniFile& ini, const TRcDescBoardA& boardDesc, const TRcChanDesc& chanDesc,
                           const TRcCalAdcMap& adcMap, HW_Control* control);
    virtual ~TRcADC10Bits_AT84AS008();

    void AddToLoadLists(HW_Control* control);
    DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator);

private:
    const TRcCalAdcMap* m_adcMap;
    std::unique_ptr<HW_Reg32BitWO> m_gainDac;
    std::unique_ptr<HW_Reg32BitWO> m_offsetDac;
    std::unique_ptr<HW_Reg32Bit> m_setting;
    std::unique_ptr<HW_Reg32Bit> m_temperature;
    int32_t m_channel;
};

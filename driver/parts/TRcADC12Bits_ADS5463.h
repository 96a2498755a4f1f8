#pragma once

#include "DDrPart.h"
#include "DDrSettlingTime.h"

#include <cstdint>
#include <memory>

class HW_Control;
class HW_Reg32Bit;
class HW_Reg32BitWO;
class TRcBoardConfA;
class TRcCalibratorA;
class TRcChanDesc;
class TRcChannelSetup;
class TRcDescBoardA;
class TRcLUVSetup;
class TRcQW1066ADCDelays;
class UTlIniFile;

// The ADS5463 12-bit converter of a channel: its clock delay, loaded at once
// from the mezzanine's delay values, and its control register.
class TRcADC12Bits_ADS5463 : public DDrPart
{
public:
    TRcADC12Bits_ADS5463(DDrPartList& list, const UTlIniFile& ini, const TRcDescBoardA& boardDesc,
                         const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcADC12Bits_ADS5463() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;

    void AddToLoadLists(HW_Control* control);
    DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator);
    // Writes the channel's delay value at once; answers the execution's
    // status. The mezzanine holds the delays of channels 0 to 3 only.
    DDrStatus LoadADCDelays(const TRcQW1066ADCDelays& delays, uint16_t unused);

private:
    HW_Control* m_control;
    std::unique_ptr<HW_Reg32BitWO> m_clockDelay;
    std::unique_ptr<HW_Reg32Bit> m_adcControl;
    int32_t m_channel;
};

#pragma once

#include "DDrSettlingTime.h"

#include <array>
#include <cstdint>
#include <memory>

class HW_Control;
class HW_Reg32BitWO;
class TRcBoardConfA;
class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcCalibratorA;
class TRcChanDesc;
class TRcChannelSetup;
class TRcDescBoardA;
class TRcLUVSetup;
class UTlIniFile;

// The PN59653 dual converter of a channel pair (converters n and n + 1):
// control, gain and offset DACs, data-ready delay and fixed test words,
// coded from the ADC and delay calibrations of the pair's setups.
class TRcADCDual_PN59653
{
public:
    TRcADCDual_PN59653(const UTlIniFile& ini, const TRcDescBoardA& boardDesc, const TRcChanDesc& chanDesc,
                       TRcCalAdcMap& adcMap, TRcCalDelayMap& delayMap, HW_Control* control);
    ~TRcADCDual_PN59653();

    void AddToLoadLists(HW_Control* control);
    DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup& setupA, const TRcChannelSetup& setupB,
                                         const TRcLUVSetup& luv, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator);

    // The sign-magnitude byte of a relative offset centred on 128.
    static uint32_t OffsetByte(int32_t offset);
    // The 5-bit code of a data-ready delay, the delay clamped to 0..31.
    static uint32_t DelayCode(int64_t delay);

private:
    enum Index : int32_t
    {
        Control,
        GainDac,
        OffsetDac,
        DataReadyDelayDac,
        GainCompensation,
        Testability,
        BuiltInTest,
        SettlingAdjust,
        NbrRegisters
    };

    std::array<std::unique_ptr<HW_Reg32BitWO>, NbrRegisters> m_registers;
    TRcCalAdcMap* m_adcMap;
    TRcCalDelayMap* m_delayMap;
    const TRcDescBoardA* m_descBoard;
    int32_t m_channel;
};

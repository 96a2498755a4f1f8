#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class HW_Control;
class HW_Reg32Bit;

// The registers of one generator channel: its front end, its calibration
// offset DAC and calibration ADC, and per DAC the gain DAC and, from the
// second DAC on, the offset and delay DACs.
class AWgChannelRegistersStd
{
public:
    AWgChannelRegistersStd(HW_Control& control, int32_t channel, int32_t nbrDACs);
    ~AWgChannelRegistersStd();
    AWgChannelRegistersStd(const AWgChannelRegistersStd&) = delete;
    AWgChannelRegistersStd& operator=(const AWgChannelRegistersStd&) = delete;

protected:
    std::unique_ptr<HW_Reg32Bit> m_frontendSetting;
    std::unique_ptr<HW_Reg32Bit> m_calOffsetDAC;
    std::unique_ptr<HW_Reg32Bit> m_calibrationADC;
    // Index i for DAC i; the offset and delay DACs of DAC 0 stay empty.
    std::vector<std::unique_ptr<HW_Reg32Bit>> m_gainDACs;
    std::vector<std::unique_ptr<HW_Reg32Bit>> m_offsetDACs;
    std::vector<std::unique_ptr<HW_Reg32Bit>> m_delayDACs;
};

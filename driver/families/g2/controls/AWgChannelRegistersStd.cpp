#include "AWgChannelRegistersStd.h"

#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"

#include <cstdio>
#include <string>

namespace {

constexpr int32_t ChannelRegisterBase = 0x880;
constexpr int32_t DacRegisterBase = 0x980;
constexpr int32_t ChannelRegisterStride = 32;

std::string RegisterName(const char* format, int32_t channel, int32_t dac = 0)
{
    char text[100];
    std::snprintf(text, sizeof text, format, channel, dac);
    return text;
}

} // namespace

AWgChannelRegistersStd::AWgChannelRegistersStd(HW_Control& control, int32_t channel, int32_t nbrDACs)
    : m_frontendSetting(std::make_unique<HW_Reg32BitWO>(
          &control, RegisterName("Ch%1d Gen Frontend Setting", channel).c_str(),
          ChannelRegisterBase + ChannelRegisterStride * channel)),
      m_calOffsetDAC(
          std::make_unique<HW_Reg32BitWO>(&control, RegisterName("Ch%1d Gen Cal/Offset DAC", channel).c_str(),
                                          ChannelRegisterBase + 4 + ChannelRegisterStride * channel)),
      m_calibrationADC(std::make_unique<HW_Reg32BitRO>(
          &control, RegisterName("Ch%1d Gen Calibration ADC", channel).c_str(),
          ChannelRegisterBase + 8 + ChannelRegisterStride * channel))
{
    for (int32_t dac = 0; dac < nbrDACs; ++dac) {
        const int32_t base = DacRegisterBase + ChannelRegisterStride * (channel * nbrDACs + dac);
        m_gainDACs.push_back(std::make_unique<HW_Reg32BitWO>(
            &control, RegisterName("Ch%1d Generator%1d Gain DAC", channel, dac).c_str(), base));
        if (dac == 0) {
            m_offsetDACs.emplace_back();
            m_delayDACs.emplace_back();
            continue;
        }
        m_offsetDACs.push_back(std::make_unique<HW_Reg32BitWO>(
            &control, RegisterName("Ch%1d Generator%1d Offset DAC", channel, dac).c_str(), base + 4));
        m_delayDACs.push_back(std::make_unique<HW_Reg32BitWO>(
            &control, RegisterName("Ch%1d Generator%1d Delay DAC", channel, dac).c_str(), base + 8));
    }
}

AWgChannelRegistersStd::~AWgChannelRegistersStd() = default;

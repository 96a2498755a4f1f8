#pragma once

#include <array>
#include <memory>

#include "DTmChannelCntrlA.h"

class HW_Reg32Bit;

// The channel control of the three models: two converters share each
// converter address, told apart by the strobe bit of the write (bit 15 for
// the low half, bit 31 for the high half).
class DTmChannelCntrlStd : public DTmChannelCntrlA
{
public:
    static constexpr int32_t NbrTimings = 13;
    static constexpr int32_t NbrChannelPairs = 6;

    DTmChannelCntrlStd(const DTmDesc& desc, HW_Control& control);
    ~DTmChannelCntrlStd() override;

    void AddToLoadLists(HW_Control* control) override;
    int32_t MakeSetup(const DTmParametersTDC& parameters) override;
    int32_t MakeCaliber(const DTmCaliberTDC& caliber) override;

private:
    using Register = std::unique_ptr<HW_Reg32Bit>;

    HW_Control& m_control;
    Register m_edgeSel12To6;
    Register m_edgeSel5To0;
    Register m_thresholdAux;
    // Indexed by timing channel, 0 the common input.
    std::array<Register, NbrTimings> m_thresholds;
    std::array<Register, NbrTimings> m_rampGains;
    std::array<Register, NbrTimings> m_rampOffsets;
    Register m_channelCommon;
    std::array<Register, NbrChannelPairs> m_channelPairs;
};

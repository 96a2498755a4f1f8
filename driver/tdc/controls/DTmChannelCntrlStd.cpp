#include "DTmChannelCntrlStd.h"

#include "DTmCaliberTDC.h"
#include "DTmParametersTDC.h"
#include "HW_Control.h"
#include "HW_Reg32BitWO.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint32_t LowStrobe = 0x8000;
constexpr uint32_t HighStrobe = 0x80000000u;
constexpr uint32_t CodeMask = 0xFFF;

// Converter addresses by timing channel: thresholds, then ramp converters.
constexpr int32_t ThresholdAddress[DTmChannelCntrlStd::NbrTimings] = {
    0x464, 0x458, 0x458, 0x44C, 0x44C, 0x428, 0x428, 0x41C, 0x41C, 0x410, 0x410, 0x404, 0x404};
constexpr int32_t RampAddress[DTmChannelCntrlStd::NbrTimings] = {
    0x468, 0x460, 0x45C, 0x454, 0x450, 0x448, 0x444, 0x424, 0x420, 0x418, 0x414, 0x40C, 0x408};
constexpr int32_t ChannelPairAddress[DTmChannelCntrlStd::NbrChannelPairs] = {0x2124, 0x2128, 0x212C,
                                                                             0x2130, 0x2134, 0x2138};

std::string TimingName(const char* prefix, int32_t t, const char* suffix)
{
    return std::string(prefix) + (t == 0 ? "Com" : std::to_string(t)) + suffix;
}

// A threshold converter's strobe word: even timing channels load the low
// half, odd ones the high half.
uint32_t ThresholdWord(int32_t t, int32_t code)
{
    const uint32_t value = static_cast<uint32_t>(code) & CodeMask;
    return t % 2 == 0 ? LowStrobe | value : HighStrobe | value << 16;
}

uint32_t Bit0(int32_t value)
{
    return static_cast<uint32_t>(value) & 1u;
}

uint32_t LowByte(int32_t value)
{
    return static_cast<uint32_t>(value) & 0xFFu;
}

} // namespace

DTmChannelCntrlStd::DTmChannelCntrlStd(const DTmDesc& desc, HW_Control& control)
    : DTmChannelCntrlA(desc), m_control(control)
{
    m_edgeSel12To6 = std::make_unique<HW_Reg32BitWO>(&control, "EdgeSel_12_6", 0x400);
    for (int32_t t = NbrTimings - 1; t > 0; --t) {
        const std::string name = TimingName("Threshold_", t, "");
        m_thresholds[t] = std::make_unique<HW_Reg32BitWO>(&control, name.c_str(), ThresholdAddress[t]);
    }
    for (int32_t t = NbrTimings - 1; t >= 0; --t) {
        const std::string gain = TimingName("Ramp", t, "_Gain");
        const std::string offset = TimingName("Ramp", t, "_Offset");
        m_rampGains[t] = std::make_unique<HW_Reg32BitWO>(&control, gain.c_str(), RampAddress[t]);
        m_rampOffsets[t] = std::make_unique<HW_Reg32BitWO>(&control, offset.c_str(), RampAddress[t]);
    }
    m_edgeSel5To0 = std::make_unique<HW_Reg32BitWO>(&control, "EdgeSel_5_0", 0x440);
    m_thresholds[0] = std::make_unique<HW_Reg32BitWO>(&control, "Threshold_Com", ThresholdAddress[0]);
    m_thresholdAux = std::make_unique<HW_Reg32BitWO>(&control, "Threshold_Aux", ThresholdAddress[0]);
    m_channelCommon = std::make_unique<HW_Reg32Bit>(&control, "ChannelCommon", 0x2120);
    for (int32_t k = 0; k < NbrChannelPairs; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "Channels_%02d_%02d", 2 * k + 1, 2 * k + 2);
        m_channelPairs[k] = std::make_unique<HW_Reg32Bit>(&control, name, ChannelPairAddress[k]);
    }
}

DTmChannelCntrlStd::~DTmChannelCntrlStd() = default;

void DTmChannelCntrlStd::AddToLoadLists(HW_Control*)
{
    m_control.AddToList(m_edgeSel12To6.get(), "Setup");
    m_control.AddToList(m_edgeSel5To0.get(), "Setup");
    m_control.AddToList(m_thresholdAux.get(), "Setup");
    for (const Register& threshold : m_thresholds) {
        m_control.AddToList(threshold.get(), "Setup");
    }
    m_control.AddToList(m_channelCommon.get(), "Setup");
    for (const Register& pair : m_channelPairs) {
        m_control.AddToList(pair.get(), "Setup");
    }
    for (const Register& gain : m_rampGains) {
        m_control.AddToList(gain.get(), "Caliber");
    }
    for (const Register& offset : m_rampOffsets) {
        m_control.AddToList(offset.get(), "Caliber");
    }
}

int32_t DTmChannelCntrlStd::MakeSetup(const DTmParametersTDC& p)
{
    for (int32_t t = 0; t < NbrTimings; ++t) {
        m_thresholds[t]->SetVal(ThresholdWord(t, p.timings[t].threshold));
    }
    m_thresholdAux->SetVal(HighStrobe | (static_cast<uint32_t>(p.vetoThreshold) & CodeMask) << 16);
    uint32_t low = 0;
    for (int32_t t = 0; t <= 5; ++t) {
        low |= Bit0(p.timings[t].edge) << (t + 1);
    }
    m_edgeSel5To0->SetVal(low);
    uint32_t high = 0;
    for (int32_t t = 6; t < NbrTimings; ++t) {
        high |= Bit0(p.timings[t].edge) << (t - 6);
    }
    m_edgeSel12To6->SetVal(high);
    const auto enable = static_cast<uint32_t>(p.timingEnable);
    m_channelCommon->SetVal((enable & 1u) | LowByte(p.corrections[0]) << 8);
    for (int32_t k = 1; k <= NbrChannelPairs; ++k) {
        const int32_t first = 2 * k - 1;
        const int32_t second = 2 * k;
        m_channelPairs[k - 1]->SetVal((enable >> first & 1u) | LowByte(p.corrections[first]) << 8 |
                                      (enable >> second & 1u) << 16 | LowByte(p.corrections[second]) << 24);
    }
    return 0;
}

int32_t DTmChannelCntrlStd::MakeCaliber(const DTmCaliberTDC& caliber)
{
    for (int32_t t = 0; t < NbrTimings; ++t) {
        const auto& pair = caliber.pairs[t];
        m_rampGains[t]->SetVal(LowStrobe | (static_cast<uint32_t>(pair.gain) & CodeMask));
        m_rampOffsets[t]->SetVal(HighStrobe | (static_cast<uint32_t>(pair.offset) & CodeMask) << 16);
    }
    return 0;
}

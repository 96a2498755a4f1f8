#include "TRcADCDual_PN59653.h"

#include "HW_Control.h"
#include "HW_Reg32BitWO.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcLUVSetup.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cstdio>

namespace {

struct Pn59653Register
{
    const char* name;
    int32_t offset;
};

constexpr Pn59653Register Pn59653Registers[] = {
    {"Control", 0xC0},           {"Gain DAC", 0xC4},
    {"Offset DAC", 0xC8},        {"Data Ready and Delay DAC", 0xDC},
    {"Gain Compensation", 0xCC}, {"Testability", 0xD4},
    {"Build-In Test", 0xD8},     {"Internal settling adjustment", 0xD0},
};

constexpr int32_t Pn59653UncalibratedDelay = 10;
constexpr int32_t Pn59653RevADelay = 9;
constexpr int32_t Pn59653UncalibratedGain = 128;

TRcCalibratorOffsetRelAndGain* Pn59653AdcCal(const TRcCalAdcMap& map, const TRcChannelSetup& setup,
                                             const TRcLUVSetup& luv, const TRcBoardConfA& conf)
{
    return map.Get(TRcCalAdcIndex(setup.GetMultiInput(), setup.GetCalImpIndex(), luv.GetPath(),
                                  setup.GetBandWidthLimit(), setup.GetFullScale(UTlVar::Status::Coherent),
                                  conf.GetDelayCase()));
}

} // namespace

TRcADCDual_PN59653::TRcADCDual_PN59653(const UTlIniFile&, const TRcDescBoardA& boardDesc,
                                       const TRcChanDesc& chanDesc, TRcCalAdcMap& adcMap,
                                       TRcCalDelayMap& delayMap, HW_Control* control)
    : m_adcMap(&adcMap), m_delayMap(&delayMap), m_descBoard(&boardDesc), m_channel(chanDesc.GetIntChanNbr())
{
    for (int32_t i = 0; i < NbrRegisters; ++i) {
        char name[100];
        std::snprintf(name, sizeof name, "ADC%1d+%1d %s", m_channel, m_channel + 1, Pn59653Registers[i].name);
        m_registers[i] = std::make_unique<HW_Reg32BitWO>(
            control, name, chanDesc.GetADCAddress() + Pn59653Registers[i].offset);
    }
}

TRcADCDual_PN59653::~TRcADCDual_PN59653() = default;

void TRcADCDual_PN59653::AddToLoadLists(HW_Control* control)
{
    for (const std::unique_ptr<HW_Reg32BitWO>& reg : m_registers) {
        control->AddToList(reg.get(), "FullSetup");
    }
}

uint32_t TRcADCDual_PN59653::OffsetByte(int32_t offset)
{
    if (offset > 128) {
        return static_cast<uint32_t>(std::min<int64_t>(static_cast<int64_t>(offset) - 128, 127));
    }
    return 0x80 | static_cast<uint32_t>(std::min<int64_t>(128 - static_cast<int64_t>(offset), 127));
}

uint32_t TRcADCDual_PN59653::DelayCode(int64_t delay)
{
    const int64_t d = std::clamp<int64_t>(delay, 0, 31);
    return static_cast<uint32_t>(d <= 15 ? 31 - d : d - 16);
}

DDrSettlingTime TRcADCDual_PN59653::ConfigureForNewSetup(const TRcChannelSetup& setupA,
                                                         const TRcChannelSetup& setupB,
                                                         const TRcLUVSetup& luv, const TRcBoardConfA& conf,
                                                         const TRcCalibratorA*)
{
    const MvPath path = luv.GetPath();
    const double rate = conf.GetADCSampleRate();
    const TRcChannelSetup& s1 = path == 2 ? setupB : setupA;
    const TRcChannelSetup& s2 = path == 1 ? setupA : setupB;
    const int32_t n = m_channel;

    uint32_t control = path == 0 ? 0x00B00000 : path == 2 ? 0x00200000 : 0;
    m_registers[Control]->SetVal(control | 0x00040000);
    m_registers[Testability]->SetVal(0);
    m_registers[BuiltInTest]->SetVal(0);
    m_registers[SettlingAdjust]->SetVal(0x84240000);

    const TRcCalibratorDelay* delayCal = m_delayMap->Get(TRcCalDelayIndex(path, conf.GetDelayCase()));
    // A calibration file may hold any delay: the revision-A offset is added
    // where the highest one does not wrap round.
    int64_t delay = delayCal != nullptr ? delayCal->GetCorrDelay(n + 1, rate) : Pn59653UncalibratedDelay;
    const bool notRevA = m_descBoard->GetIsNotRevA();
    if (!notRevA) {
        delay += Pn59653RevADelay;
    }
    m_registers[DataReadyDelayDac]->SetVal((notRevA ? 0x00120000u : 0x00260000u) | (DelayCode(delay) << 22));

    const TRcCalibratorOffsetRelAndGain* cal1 = Pn59653AdcCal(*m_adcMap, s1, luv, conf);
    const TRcCalibratorOffsetRelAndGain* cal2 = Pn59653AdcCal(*m_adcMap, s2, luv, conf);
    uint32_t offset = 0x80800000;
    if (cal2 != nullptr) {
        offset = 0x80000000 | (OffsetByte(cal2->GetADCRelativeOffset(n, rate)) << 16);
    }
    if (cal1 != nullptr) {
        offset = (offset & 0x00FFFFFF) | (OffsetByte(cal1->GetADCRelativeOffset(n + 1, rate)) << 24);
    }
    m_registers[OffsetDac]->SetVal(offset);

    const uint32_t g1 =
        UTlFunc::Clip_s32Tou8(cal1 != nullptr ? cal1->GetADCGain(n + 1, rate) : Pn59653UncalibratedGain);
    const uint32_t g2 =
        UTlFunc::Clip_s32Tou8(cal2 != nullptr ? cal2->GetADCGain(n, rate) : Pn59653UncalibratedGain);
    m_registers[GainDac]->SetVal(path == 1 || path == 2 ? (g1 << 16) | (g2 << 24) : (g2 << 16) | (g1 << 24));
    m_registers[GainCompensation]->SetVal(0x00400000);
    return DDrSettlingTime();
}

#include "GEnDAC_AD973x.h"

#include "DDrBoardId.h"
#include "GEnChannelSetup.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "TRcInstrSetup.h"

#include <cstdio>

namespace {

struct RegisterRow
{
    int32_t dacAddress;
    const char* name;
};

constexpr RegisterRow DacRegisters[GEnDAC_AD973xRegisters::NbrRegisters] = {
    {0, "Mode"},
    {1, "Irq"},
    {2, "FullScale current1"},
    {3, "FullScale current2"},
    {4, "Lvds Control1"},
    {5, "Lvds Control2"},
    {6, "Lvds Control3"},
    {7, "Synch Control1"},
    {8, "Synch Control2"},
    {10, "Cross Control1"},
    {11, "Cross Control2"},
    {14, "Analog Control1"},
    {15, "Analog Control2"},
    {17, "BuilIn SelfTest Control"},
    {18, "BuilIn SelfTest0_7"},
    {19, "BuilIn SelfTest8_15"},
    {20, "BuilIn SelfTest16_23"},
    {21, "BuilIn SelfTest24_31"},
    {22, "Control Clock Prediv"},
};

constexpr uint32_t DacModeReset = 0x200000;
constexpr uint32_t DacModeInterpolated = 0x80000;
constexpr uint32_t DacModePlain = 0x40000;
constexpr uint32_t DacPrediv = 0x30000;
constexpr uint32_t DacOutputOn = 0xFF020000;
constexpr uint32_t DacOutputOff = 0xFF800000;
constexpr uint32_t DacSampleDelayShift = 20;

} // namespace

GEnDAC_AD973x::GEnDAC_AD973x(HW_Control* control, int32_t base, int32_t channel, int32_t position)
    : m_control(control), m_channel(channel)
{
    const int32_t block = base + static_cast<int32_t>(BlockStride) * position;
    for (size_t index = 0; index < m_registers.size(); ++index) {
        char name[64];
        std::snprintf(name, sizeof name, "Ch%ld DAC %s", static_cast<long>(channel),
                      DacRegisters[index].name);
        m_registers[index] =
            std::make_unique<HW_Reg32Bit>(control, name, block + 4 * DacRegisters[index].dacAddress);
    }
    Reg(Mode).SetVal(DacModeInterpolated);
}

GEnDAC_AD973x::~GEnDAC_AD973x() = default;

void GEnDAC_AD973x::PulseMode(HW_ListExec& list)
{
    WriteFE(list, Reg(Mode), DacModeReset);
    WriteFE(list, Reg(Mode), 0);
}

DDrSettlingTime GEnDAC_AD973x::ConfigureForInit(HW_ListExec* list)
{
    if (list != nullptr) {
        PulseMode(*list);
        WriteFE(*list, Reg(Mode), DacModePlain);
        WriteFE(*list, Reg(ControlClockPrediv), DacPrediv);
        WriteFE(*list, Reg(LvdsControl2), 0);
        WriteFE(*list, Reg(SynchControl1), 0);
        WriteFE(*list, Reg(SynchControl2), 0);
    }
    return DDrSettlingTime();
}

DDrSettlingTime GEnDAC_AD973x::ConfigureForGenSetup(HW_ListExec*, const TRcInstrSetup& setup,
                                                    const GEnCommonCntrl&, const GEnCaliber&)
{
    const DDrBoardId board(static_cast<uint32_t>(m_control->GetBoardId()));
    const GEnChannelSetup* channel = setup.GetSetupOfGEnChannel_IntNb(board, m_channel);
    m_interpolated = channel != nullptr && channel->GetInterpolated();
    m_outputEnabled = channel != nullptr && channel->GetOutputEnabled();
    m_sampleDelay = 0;
    return DDrSettlingTime();
}

int32_t GEnDAC_AD973x::ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup&)
{
    if (list != nullptr) {
        PulseMode(*list);
        WriteFE(*list, Reg(Mode), m_interpolated ? DacModeInterpolated : DacModePlain);
        WriteFE(*list, Reg(ControlClockPrediv), DacPrediv);
        WriteFE(*list, Reg(LvdsControl2), static_cast<uint32_t>(m_sampleDelay & 0xFu) << DacSampleDelayShift);
        WriteFE(*list, Reg(FullScaleCurrent1), m_outputEnabled ? DacOutputOn : DacOutputOff);
    }
    return 0;
}

int32_t GEnDAC_AD973x::ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup&)
{
    if (list != nullptr) {
        for (const Register reg : {Mode, ControlClockPrediv, FullScaleCurrent1, FullScaleCurrent2,
                                   LvdsControl1, LvdsControl2, LvdsControl3}) {
            ReadFE(*list, Reg(reg), nullptr);
        }
    }
    return 0;
}

int32_t GEnDAC_AD973x::ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup&)
{
    if (list != nullptr) {
        PulseMode(*list);
        WriteFE(*list, Reg(FullScaleCurrent1), DacOutputOff);
    }
    return 0;
}

void GEnDAC_AD973x::AddToLoadLists(HW_Control*) {}

#include "GEnTOR866Cntrl.h"

#include "DDrBoardId.h"
#include "GEnCaliber.h"
#include "GEnChannelSetup.h"
#include "GEnCommonCntrl.h"
#include "GEnTimebaseSetup.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "TRcInstrSetup.h"
#include "TRcTOR866.h"
#include "TRcTOR866ConfigA.h"

#include <array>

namespace {

constexpr uint32_t GenFlatAddress = 0x3FF00;
constexpr uint32_t GenDescAddress = 0x3FF80;
constexpr uint32_t GenWriteFormatData = 0x42000005;
constexpr uint32_t GenWriteFormatDesc = 0x42000000;
constexpr uint32_t GenFlatWords = 16;
constexpr uint32_t GenTimingBase = 0x08000800;

uint32_t Nibble(const TRcTor866CaliberDMY* dmy, int32_t index)
{
    return dmy != nullptr ? static_cast<uint32_t>(dmy->GetValue(index)) & 0xF : 0;
}

} // namespace

GEnTOR866Cntrl::GEnTOR866Cntrl(const TRcDesc&, HW_Control* control, TRcTOR866* tor, int32_t channel, bool)
    : m_control(control), m_tor(tor), m_channel(channel)
{}

GEnTOR866Cntrl::~GEnTOR866Cntrl() = default;

DDrSettlingTime GEnTOR866Cntrl::ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                     const GEnCommonCntrl& common, const GEnCaliber& caliber,
                                                     DDrStatus& status)
{
    const DDrBoardId board(static_cast<uint32_t>(m_control->GetBoardId()));
    const GEnTimebaseSetup* timebase = setup.GetGEnTimebaseSetup();
    const GEnChannelSetup* channel = setup.GetSetupOfGEnChannel_IntNb(board, m_channel);
    m_outputMode = timebase != nullptr ? timebase->GetOutputMode() : 0;
    const bool fpga = m_outputMode == OutputFpga;
    const bool interpolated = channel != nullptr && channel->GetInterpolated();
    const int32_t opMode = channel != nullptr ? channel->GetOperationMode() : 0;
    const uint32_t count = m_outputMode == OutputArbitrary && channel != nullptr
                               ? static_cast<uint32_t>(channel->GetArbWaveformHandle())
                               : 1;

    TRcTOR866ConfigGEn config(TRcTOR866ConfigA::Generator,
                              fpga ? (interpolated ? 6 : 2) : (interpolated ? 4 : 0));
    config.GetInfo();
    m_tor->SetCurrentConfig(config);
    const uint32_t ySet = config.GetWord(TRcTOR866ConfigA::YPortSetting) & 0x0FFFFFFF;

    HW_ListExec flat("GenWfmFlat");
    Write(flat, m_tor->Reg(TRcTOR866::MemWriteCurrentAddr), GenFlatAddress);
    Write(flat, m_tor->Reg(TRcTOR866::CPortWriteFormat), GenWriteFormatData);
    for (uint32_t word = 0; word < GenFlatWords; ++word) {
        Write(flat, m_tor->Reg(TRcTOR866::CPortDataAccess), 0);
    }
    status = flat.Execute(m_control->GetDevice());

    TOR866GEnDescriptor first;
    first.LDepth = 4;
    first.LdDep = first.LdAdd = true;
    first.LNSeg = count;
    first.LMAddr = 0x3FF0;
    first.LYSet = ySet;
    first.LSegm = 2;
    TOR866GEnDescriptor second;
    second.LDepth = static_cast<uint32_t>(common.GetRecord(m_channel).length) & 0x0FFFFFFF;
    second.LdDep = second.LdAdd = true;
    second.LYSet = ySet;
    second.LSegm = 2;
    second.LNTime = opMode != 0 ? 1 : 0;
    HW_ListExec descs("GenDescs");
    Write(descs, m_tor->Reg(TRcTOR866::DescCurrentAddr), GenDescAddress);
    Write(descs, m_tor->Reg(TRcTOR866::CPortWriteFormat), GenWriteFormatDesc);
    for (const TOR866GEnDescriptor& descriptor : {first, second}) {
        for (const uint32_t word : descriptor.Words()) {
            Write(descs, m_tor->Reg(TRcTOR866::CPortDescriptorAccess), word);
        }
    }
    if (fpga) {
        Write(descs, m_tor->Reg(TRcTOR866::DPortSetting), 0x02400000);
    }
    status.KeepWorse(descs.Execute(m_control->GetDevice()));

    if (list == nullptr) {
        return DDrSettlingTime();
    }
    const TRcTor866CaliberDMY* dmy = caliber.GetDMY(static_cast<uint32_t>(m_channel));
    uint32_t y1Plus = 0;
    for (int32_t index = 10; index <= 17; ++index) {
        y1Plus |= Nibble(dmy, index) << (4 * (index - 10));
    }
    const std::array<std::pair<int32_t, uint32_t>, 6> timings{{
        {0x30, (Nibble(dmy, 7) << 28) | (Nibble(dmy, 6) << 24)},
        {0x34, 0},
        {0x38, GenTimingBase | (Nibble(dmy, 9) << 4) | Nibble(dmy, 8)},
        {0x3C, y1Plus},
        {0x40, 0},
        {0x44, GenTimingBase | (Nibble(dmy, 19) << 4) | Nibble(dmy, 18)},
    }};
    const auto reg = [this](int32_t offset) -> HW_RegisterA& {
        return m_tor->Reg(static_cast<TRcTOR866::Register>(offset));
    };
    for (const auto& [offset, value] : timings) {
        Write(*list, reg(offset), value);
    }
    const TRcTOR866ConfigA& words = config;
    Write(*list, reg(TRcTOR866::ABPortPowerEnable), words.GetWord(TRcTOR866ConfigA::AbPortPowerEnable));
    Write(*list, reg(TRcTOR866::YPortPowerEnable), words.GetWord(TRcTOR866ConfigA::YPortPowerEnable));
    Write(*list, reg(TRcTOR866::YPortSetting), words.GetWord(TRcTOR866ConfigA::YPortSetting));
    Write(*list, reg(TRcTOR866::YPortIdleValue), m_tor->GetGEnIdleValue());
    Write(*list, reg(TRcTOR866::CPortReadFormat), 0x42FF0004);
    Write(*list, reg(TRcTOR866::CPortWriteFormat), 0x42000004);
    Write(*list, reg(TRcTOR866::MainControlA), fpga ? 0xCC : 0);
    Write(*list, reg(TRcTOR866::MainControlB), fpga ? 0x400000 : 0);
    Write(*list, reg(TRcTOR866::SegmentNumber), 0);
    Write(*list, reg(TRcTOR866::SegmentDepth), fpga ? 16 : 0);
    Write(*list, reg(TRcTOR866::SegReadCurNumber), opMode == 0 ? count : 0);
    Write(*list, reg(TRcTOR866::SegReadCurDepth), fpga ? 16 : 0);
    Write(*list, reg(TRcTOR866::MainControlA), fpga ? 0xC4 : 0);
    Write(*list, reg(TRcTOR866::MemReadStartAddr), 0);
    Write(*list, reg(TRcTOR866::MemReadCurrentAddr), 0);
    Write(*list, reg(TRcTOR866::DescFirstAddrGen), GenDescAddress);
    Write(*list, reg(TRcTOR866::DescCurrentAddr), GenDescAddress);
    Write(*list, reg(TRcTOR866::DPortClockTiming), fpga ? 0x161010 : 0x020F0F);
    Write(*list, reg(TRcTOR866::DPortSetting), fpga ? 0x09400000 : 0);
    Write(*list, reg(TRcTOR866::DPortSetting), fpga ? 0x02400000 : 0);
    Write(*list, reg(TRcTOR866::DPortSetting), fpga ? 0x0042024E : 0);
    Write(*list, reg(TRcTOR866::ABPortSetting), words.GetWord(TRcTOR866ConfigA::AbPortSetting));
    Write(*list, reg(TRcTOR866::ABPortProcessing), words.GetWord(TRcTOR866ConfigA::AbPortProcessing));
    return DDrSettlingTime();
}

DDrStatus GEnTOR866Cntrl::ConfigureForGenTrigger(HW_ListExec* list)
{
    if (m_outputMode != OutputFpga && list != nullptr) {
        Write(*list, m_tor->Reg(TRcTOR866::MainCommand), 0x800);
    }
    return DDrStatus();
}

DDrSettlingTime GEnTOR866Cntrl::ConfigureForGenReload(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

DDrStatus GEnTOR866Cntrl::ConfigureForGenStart(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrStatus();
}

DDrStatus GEnTOR866Cntrl::ConfigureForGenStop(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrStatus();
}

DDrStatus GEnTOR866Cntrl::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrStatus();
}

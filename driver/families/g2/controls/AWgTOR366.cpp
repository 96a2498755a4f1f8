#include "AWgTOR366.h"

#include "AWgCommonCntrlStd.h"
#include "AWgDesc.h"
#include "AWgTimebaseSetupA.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"

#include <cstdio>

namespace {

enum class TorAccess
{
    WriteOnly,
    ReadWrite,
    ReadOnly
};

struct TorRegisterRow
{
    uint32_t offset;
    const char* name;
    TorAccess access;
};

constexpr TorRegisterRow TorRows[AWgTOR366::NbrRegisters] = {
    {0, "Reset", TorAccess::WriteOnly},
    {0, "Control1", TorAccess::ReadWrite},
    {4, "Control2", TorAccess::ReadWrite},
    {8, "Control3", TorAccess::ReadWrite},
    {12, "Segment Number", TorAccess::ReadWrite},
    {16, "Segment Depth", TorAccess::ReadWrite},
    {20, "Depth Counter", TorAccess::ReadWrite},
    {24, "Main Memory Start Address", TorAccess::ReadWrite},
    {28, "Main Memory Current Address", TorAccess::ReadWrite},
    {32, "Main Memory Raw Data", TorAccess::ReadWrite},
    {36, "Main Memory Formatted Data", TorAccess::ReadWrite},
    {40, "Segment Memory Data", TorAccess::ReadWrite},
    {44, "PreTrigger Value", TorAccess::ReadWrite},
    {48, "PostTrigger Value", TorAccess::ReadWrite},
    {52, "TDC Value", TorAccess::ReadOnly},
    {56, "Direct Demux Port Access", TorAccess::ReadWrite},
    {60, "Direct Fast IO Write", TorAccess::WriteOnly},
    {60, "Version Number", TorAccess::ReadOnly},
};

constexpr uint32_t MultiSegmentBit = 0x10;
constexpr uint32_t LargeMemoryBits = 0x300020;
constexpr uint32_t DoubleRateBits = 0x300410;
constexpr uint32_t ClearedForDoubleRate = 0x20;
constexpr uint32_t ClockFieldMask = 0x7000;
constexpr uint32_t ClockFieldBits = 0xC6000;
constexpr uint32_t Control2Value = 0x1111;
constexpr uint32_t Control3OwnVco = 0x100007;
constexpr uint32_t Control3Std = 0x100004;
constexpr uint32_t Control3DataWrite = 0x100040;
constexpr uint32_t ChipUnitBytes = 16;

std::unique_ptr<HW_Reg32Bit> MakeTorRegister(HW_Control& control, const char* prefix,
                                             const TorRegisterRow& row, uint32_t base)
{
    const auto address = static_cast<int32_t>(base + row.offset);
    switch (row.access) {
    case TorAccess::WriteOnly:
        return std::make_unique<HW_Reg32BitWO>(&control, prefix, row.name, address);
    case TorAccess::ReadOnly:
        return std::make_unique<HW_Reg32BitRO>(&control, prefix, row.name, address);
    case TorAccess::ReadWrite:
        break;
    }
    return std::make_unique<HW_Reg32Bit>(&control, prefix, row.name, address);
}

} // namespace

AWgTOR366::AWgTOR366(const AWgDesc& desc, HW_Control& control, int32_t channel, int32_t dac, int32_t index)
    : m_control(control), m_channel(channel), m_index(index),
      m_largeMemory(AWgCommonCntrlStd::HasLargeMemory(desc)), m_ownVco(desc.Get(AWgDesc::OwnVCO) != 0)
{
    char prefix[50];
    std::snprintf(prefix, sizeof prefix, "Ch%1d Gen%1d TOR366", channel, dac);
    const uint32_t base = BaseAddress + Stride * static_cast<uint32_t>(index);
    for (size_t reg = 0; reg < m_registers.size(); ++reg) {
        m_registers[reg] = MakeTorRegister(control, prefix, TorRows[reg], base);
    }
    Reg(Reset).SetVal(1);
}

AWgTOR366::~AWgTOR366() = default;

uint32_t AWgTOR366::GetAddress(Register reg) const
{
    return BaseAddress + Stride * static_cast<uint32_t>(m_index) + TorRows[static_cast<size_t>(reg)].offset;
}

void AWgTOR366::AddToLoadLists(HW_Control& control)
{
    for (Register reg : {Reset, Control2, Control3, SegmentNumber, SegmentDepth, PreTriggerValue,
                         PostTriggerValue, Control1}) {
        control.AddToList(&Reg(reg), "GenFullSetup", "GenReloadSetup");
    }
    control.AddToList(&Reg(Control1), "GenForcedTrigger");
    control.AddToList(&Reg(Reset), "GenReset");
    control.AddToList(&Reg(VersionNumber), "GenVersion");
}

void AWgTOR366::ConfigureForNewSetup(const AWgChannelSetupA&, const AWgTimebaseSetupA& timebase,
                                     const AWgCommonCntrlA& common)
{
    const auto& conf = dynamic_cast<const AWgCommonCntrlStd&>(common);
    m_largeMemory = conf.GetLargeMemory();
    uint32_t value = conf.GetSegmentCode() > 0 && timebase.GetSeqState() == 1 ? MultiSegmentBit : 0;
    if (m_largeMemory) {
        value |= LargeMemoryBits;
    }
    switch (conf.GetGenMode()) {
    case 2:
        value |= MultiSegmentBit;
        break;
    case 0:
        value |= timebase.GetGenModeFlags() == 1 ? MultiSegmentBit : 0;
        break;
    case 3:
    case 4:
        value = (value & ~ClearedForDoubleRate) | DoubleRateBits;
        break;
    default:
        break;
    }
    m_control1 = (value & ~ClockFieldMask) | ClockFieldBits;
    Reg(Control1).SetVal(m_control1);
    Reg(Control2).SetVal(Control2Value);
    m_control3 = m_ownVco ? Control3OwnVco : Control3Std;
    Reg(Control3).SetVal(m_control3);
    m_segmentNumber = static_cast<uint32_t>(conf.GetSegmentCode()) << 16;
    Reg(SegmentNumber).SetVal(m_segmentNumber);
    m_segmentDepth = static_cast<uint32_t>(conf.GetWaveformGroups());
    Reg(SegmentDepth).SetVal(m_segmentDepth);
    // The record keeps the waveform groups twice and a constant 1 where the
    // chip takes its pre- and post-trigger values.
    Reg(PreTriggerValue).SetVal(static_cast<uint32_t>(conf.GetWaveformGroups2()));
    Reg(PostTriggerValue).SetVal(static_cast<uint32_t>(conf.GetConstant()));
}

// A data write leaves the segment depth at 0 as well as its own Control1
// and Control3: the reload that follows it writes the setup's depth back,
// or the generation would run on segments of no length.
void AWgTOR366::ConfigureForSetupReload()
{
    Reg(Control1).SetVal(m_control1);
    Reg(Control3).SetVal(m_control3);
    Reg(SegmentNumber).SetVal(m_segmentNumber);
    Reg(SegmentDepth).SetVal(m_segmentDepth);
}

void AWgTOR366::ForcedTriggerSet()
{
    Reg(Control1).SetVal(m_control1 | ForcedTriggerBit);
}

uint32_t AWgTOR366::PrepareForDataWrite(int32_t, int64_t address)
{
    const auto byteAddress = static_cast<uint32_t>(address * ChipUnitBytes);
    m_control.XListAdd(Reg(Reset), HW_Control::WriteDev, 1);
    m_control.XListAdd(Reg(Control1), HW_Control::WriteDev, m_largeMemory ? LargeMemoryBits : 0);
    m_control.XListAdd(Reg(Control3), HW_Control::WriteDev, Control3DataWrite);
    m_control.XListAdd(Reg(SegmentDepth), HW_Control::WriteDev, 0);
    m_control.XListAdd(Reg(MainMemoryStartAddress), HW_Control::WriteDev, byteAddress);
    m_control.XListAdd(Reg(MainMemoryCurrentAddress), HW_Control::WriteDev, byteAddress);
    m_control.XListExe(nullptr, true);
    return GetAddress(MainMemoryRawData);
}

int32_t AWgTOR366::ReadNbrGeneratedSegments(bool, bool) const
{
    return 0;
}

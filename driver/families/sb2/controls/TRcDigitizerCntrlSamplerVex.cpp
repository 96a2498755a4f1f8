#include "TRcDigitizerCntrlSamplerVex.h"

#include "DDrLogicDevId.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcCalibratorSampEffFir.h"
#include "TRcFEN863KX858.h"
#include "TRcLUVSetup.h"
#include "TRcTOR866.h"
#include "UTlFunc.h"

#include <cstdio>
#include <string>

namespace {

enum class Access
{
    Read,
    Write,
    ReadWrite
};

// The ADC letters of each digitizer, ADC 0 to 3, and its two ADC pairs.
constexpr const char* SamplerAdcLetters[2][4] = {{"A", "B", "E", "F"}, {"C", "D", "G", "H"}};
constexpr const char* SamplerPairs[2][2] = {{"AB", "EF"}, {"CD", "GH"}};
constexpr uint32_t SamplerAdcGainOffsets[4] = {0x40, 0x60, 0x80, 0xA0};
constexpr uint32_t SamplerClkDivBases[2] = {0x100, 0x180};
constexpr uint32_t SamplerTrackHoldOffsets[2] = {0x140, 0x1C0};
constexpr int32_t SamplerDelayNaming = 1;

struct BlockRow
{
    const char* name;
    uint32_t offset;
    Access access;
};

// The registers after the clock dividers, in the order they are made
// ("%s" the ADC letter of the row's ADC).
constexpr BlockRow SamplerFpgaRows[] = {
    {"FPGA Main Cntrl", 0x230, Access::Write}, {"FPGA Main Status", 0x230, Access::Read},
    {"FPGA Acq Cntrl", 0x234, Access::Write},  {"FPGA Acq Status", 0x234, Access::Read},
    {"FPGA DCM Cntrl", 0x238, Access::Write},  {"FPGA DCM Status", 0x238, Access::Read},
    {"FPGA FIFO Cntrl", 0x23C, Access::Write}, {"FPGA FIFO Status", 0x23C, Access::Read},
    {"Input Settings", 0x0, Access::Write},    {"CPLD Version", 0x1C, Access::Read},
};

constexpr BlockRow SamplerTailRows[] = {
    {"FPGA Temperature", 0x260, Access::Read},
    {"VME_GA", 0x264, Access::Read},
    {"FPGA Version", 0x268, Access::Read},
    {"W_Designer Reg", 0x26C, Access::ReadWrite},
    {"TimeBase Cntrl", 0x2C0, Access::Write},
    {"OY7166 FPGA Main Cntrl", 0x380, Access::Write},
    {"OY7166 FPGA Main Status", 0x380, Access::Read},
    {"OY7166 FPGA Acq Cntrl", 0x384, Access::Write},
    {"OY7166 FPGA Acq Status", 0x384, Access::Read},
    {"OY7166 FPGA FIFO Cntrl", 0x388, Access::Write},
    {"OY7166 FPGA FIFO Status", 0x388, Access::Read},
    {"OY7166 FPGA COMP Cntrl", 0x38C, Access::Write},
    {"OY7166 FPGA TEST Cntrl", 0x390, Access::Write},
    {"OY7166 FPGA Version", 0x394, Access::Read},
};

std::unique_ptr<HW_RegisterA> MakeRegister(HW_Control* control, const std::string& group,
                                           const std::string& name, uint32_t address, Access access)
{
    const auto at = static_cast<int32_t>(address);
    switch (access) {
    case Access::Read:
        return std::make_unique<HW_Reg32BitRO>(control, group.c_str(), name.c_str(), at);
    case Access::Write:
        return std::make_unique<HW_Reg32BitWO>(control, group.c_str(), name.c_str(), at);
    case Access::ReadWrite:
        break;
    }
    return std::make_unique<HW_Reg32Bit>(control, group.c_str(), name.c_str(), at);
}

std::string Formatted(const char* format, const char* text, long number = 0)
{
    char name[64];
    std::snprintf(name, sizeof name, format, text, number);
    return name;
}

std::string GroupOf(int32_t index)
{
    char group[16];
    std::snprintf(group, sizeof group, "Ch%1ld", static_cast<long>(index));
    return group;
}

uint32_t BlockOf(int32_t index)
{
    return TRcDigitizerCntrlSamplerVex::BlockBase +
           TRcDigitizerCntrlSamplerVex::BlockStride * static_cast<uint32_t>(index);
}

int32_t Digitizer(int32_t index)
{
    return index == 1 ? 1 : 0;
}

} // namespace

TRcDigitizerCntrlSamplerVex::TRcDigitizerCntrlSamplerVex(
    DDrPartList& parts, const TRcCalTimers& timers, const TRcCalDescKX858& calDesc, UTlAttrList& attrList,
    const UTlIniFile& ini, const TRcDesc& desc, const TRcChanDesc& chanDesc,
    const TRcCalibratorSampEffFir& sampEff, TRcBaseCntrl* baseCntrl, HW_Control* control, int32_t index)
    : TRcDigitizerCntrlA(desc, chanDesc, index), m_sampEff(sampEff)
{
    const uint32_t base = BlockOf(index);
    MakeAdcRegisters(control, base);
    char fenName[32];
    std::snprintf(fenName, sizeof fenName, "Ch%1ld FEN863", static_cast<long>(index));
    m_fen863 =
        std::make_unique<TRcFEN863KX858>(attrList, parts, timers, calDesc, control, SamplerDelayNaming,
                                         fenName, base + Fen863Offset, NbrAdcs, false, false, Fen863PartId);
    m_tor = std::make_unique<TRcTOR866>(attrList, ini, desc, control, baseCntrl, index, index, false);
    MakeBlockRegisters(control, base);
}

TRcDigitizerCntrlSamplerVex::~TRcDigitizerCntrlSamplerVex() = default;

void TRcDigitizerCntrlSamplerVex::AddRegister(std::unique_ptr<HW_RegisterA> reg)
{
    m_registers.push_back(std::move(reg));
}

void TRcDigitizerCntrlSamplerVex::MakeAdcRegisters(HW_Control* control, uint32_t base)
{
    const std::string group = GroupOf(GetIndex());
    for (int32_t adc = 0; adc < NbrAdcs; ++adc) {
        const char* letter = SamplerAdcLetters[Digitizer(GetIndex())][adc];
        AddRegister(MakeRegister(control, group, Formatted("ADC_%s Gain", letter),
                                 base + SamplerAdcGainOffsets[adc], Access::Write));
        AddRegister(MakeRegister(control, group, Formatted("ADC_%s Offset", letter),
                                 base + SamplerAdcGainOffsets[adc] + 4, Access::Write));
    }
}

void TRcDigitizerCntrlSamplerVex::MakeBlockRegisters(HW_Control* control, uint32_t base)
{
    const std::string group = GroupOf(GetIndex());
    const int32_t digitizer = Digitizer(GetIndex());
    for (int32_t pair = 0; pair < 2; ++pair) {
        const char* name = SamplerPairs[digitizer][pair];
        for (int32_t n = 0; n < NbrClkDivRegs; ++n) {
            AddRegister(MakeRegister(control, group, Formatted("ClkDiv_%s Reg%ld", name, n),
                                     base + SamplerClkDivBases[pair] + 4 * static_cast<uint32_t>(n),
                                     Access::ReadWrite));
        }
        AddRegister(MakeRegister(control, group, Formatted("T&H_%s Common Mode", name),
                                 base + SamplerTrackHoldOffsets[pair], Access::Write));
    }
    for (const BlockRow& row : SamplerFpgaRows) {
        AddRegister(MakeRegister(control, group, row.name, base + row.offset, row.access));
    }
    for (int32_t adc = 0; adc < NbrAdcs; ++adc) {
        AddRegister(MakeRegister(control, group,
                                 Formatted("Delay Off CH_%s", SamplerAdcLetters[digitizer][adc]),
                                 base + 0x240 + 4 * static_cast<uint32_t>(adc), Access::ReadWrite));
    }
    for (int32_t adc = 0; adc < NbrAdcs; ++adc) {
        AddRegister(MakeRegister(control, group,
                                 Formatted("Data FIFO CH_%s", SamplerAdcLetters[digitizer][adc]),
                                 base + 0x250 + 4 * static_cast<uint32_t>(adc), Access::Read));
    }
    for (const BlockRow& row : SamplerTailRows) {
        AddRegister(MakeRegister(control, group, row.name, base + row.offset, row.access));
    }
}

void TRcDigitizerCntrlSamplerVex::AddToLoadLists(HW_Control* control)
{
    for (int32_t reg = 0; reg < 2 * NbrAdcs; ++reg) {
        control->AddToList(m_registers[static_cast<size_t>(reg)].get(), "FullSetup");
    }
    m_tor->AddToDigLoadLists(control);
    m_fen863->AddToLoadLists(control);
}

DDrStatus TRcDigitizerCntrlSamplerVex::AcqLock()
{
    return m_tor->AcqLock();
}

DDrStatus TRcDigitizerCntrlSamplerVex::AcqUnlock()
{
    return m_tor->AcqUnlock();
}

bool TRcDigitizerCntrlSamplerVex::AcqIsLocked()
{
    return m_tor->AcqIsLocked();
}

DDrSettlingTime TRcDigitizerCntrlSamplerVex::ConfigureForNewSetup(
    const TRcChannelSetup& channel, const TRcLUVSetup& luv, const TRcTbSetup& tb, const TRcBoardConfA& conf,
    const TRcCalibratorA*, const TRcZkbusSetup& zkbus, const TRcTriggerSetup& trigger, const TRcAcqSetup& acq,
    const TRcBoardDelay& delay)
{
    m_tor->SetFirCoef(m_sampEff.GetCorrADCSampEff(luv.GetPath(), GetIndex(), conf.GetADCSampleRate()));
    m_tor->ConfigureForNewSetup(channel, luv, zkbus, tb, conf, trigger, acq, delay);
    const int32_t delays[NbrAdcs] = {AdcDelay, AdcDelay, AdcDelay, AdcDelay};
    return m_fen863->CodeAdcDelay(nullptr, delays, NbrAdcs);
}

int32_t TRcDigitizerCntrlSamplerVex::ConfigureForReset(const TRcBaseCntrl::ResetType& type)
{
    m_tor->ConfigureForReset(type);
    return 0;
}

DDrSettlingTime TRcDigitizerCntrlSamplerVex::ConfigureForInit(HW_ListExec& list)
{
    return m_tor->ConfigureForInit(list);
}

int32_t TRcDigitizerCntrlSamplerVex::ConfigureForSetupReload()
{
    m_tor->ConfigureForSetupReload();
    return 0;
}

void TRcDigitizerCntrlSamplerVex::ForcedTriggerSet()
{
    m_tor->ForcedTriggerSet();
}

DDrStatus TRcDigitizerCntrlSamplerVex::ReadDescStd(int32_t segment, bool absolute,
                                                   const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                   int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                   int32_t* timeStampHi)
{
    return m_tor->ReadDescStd(segment, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                              timeStampHi);
}

int32_t TRcDigitizerCntrlSamplerVex::GetDataSourcePattern()
{
    return 1 << GetIndex();
}

int32_t TRcDigitizerCntrlSamplerVex::GetFormattedPortAddress()
{
    return static_cast<int32_t>(m_tor->GetFormattedPortAddress());
}

int32_t TRcDigitizerCntrlSamplerVex::GetTORCtrl(int32_t)
{
    return 0;
}

DDrStatus TRcDigitizerCntrlSamplerVex::ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                                   const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                   int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                   int32_t* timeStampHi)
{
    return m_tor->ReadDescSeq(device, count, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                              timeStampHi);
}

DDrStatus TRcDigitizerCntrlSamplerVex::GoToNextBank()
{
    return m_tor->GoToNextBank();
}

DDrStatus TRcDigitizerCntrlSamplerVex::InternalDeviceIO(const DDrLogicDevId& device, int32_t registerId,
                                                        uint32_t count, int32_t* data, int32_t readWrite,
                                                        int32_t modifier)
{
    if (device.m_device != GetIndex()) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    return m_tor->InternalDeviceIO(registerId, count, reinterpret_cast<uint32_t*>(data), readWrite, modifier);
}

int32_t TRcDigitizerCntrlSamplerVex::NbrBytesInSegmentImage(int32_t segments) const
{
    return UTlFunc::Clip_u64Tos32(m_tor->NbrBytesInSegmentImage(segments));
}

int32_t TRcDigitizerCntrlSamplerVex::PrepareForDataReadout(const TRcBoardReadOptions& options,
                                                           uint32_t firstSegment, int64_t firstSample,
                                                           MvReadType readType, MvReadDataMode readMode)
{
    return m_tor->PrepareForDataReadout(options, firstSegment, firstSample, readType, readMode, 0);
}

DDrStatus TRcDigitizerCntrlSamplerVex::GetReadoutStatus() const
{
    return m_tor->GetReadoutStatus();
}

int32_t TRcDigitizerCntrlSamplerVex::EndDataReadout()
{
    return m_tor->EndDataReadout();
}

int32_t TRcDigitizerCntrlSamplerVex::ReadNbrAcquiredSegments(bool force, bool adjustDown)
{
    return static_cast<int32_t>(m_tor->ReadNbrAcquiredSegments(force, adjustDown));
}

int32_t TRcDigitizerCntrlSamplerVex::ReadTDCValue(int32_t segment)
{
    return static_cast<int32_t>(m_tor->ReadTDCValue(segment));
}

DDrStatus TRcDigitizerCntrlSamplerVex::ResetMemory(DDrDevice* device, int32_t depth)
{
    return m_tor->ResetMemory(device, depth > 0 ? static_cast<uint64_t>(depth) : 0);
}

DDrStatus TRcDigitizerCntrlSamplerVex::ResetTimeStamps()
{
    return m_tor->ResetTimeStamps();
}

void TRcDigitizerCntrlSamplerVex::SetDMA64Bits(bool enable, bool first, bool second)
{
    m_tor->SetDMA64Bits(enable, first, second);
}

void TRcDigitizerCntrlSamplerVex::SetAcqStopBit()
{
    m_tor->SetAcqStopBit();
}

DDrStatus TRcDigitizerCntrlSamplerVex::WriteLookUpTableInTOR(const TRcTOR866LookUpTable& table, int32_t)
{
    return m_tor->WriteLookUpTable(table);
}

TRcCalStatus TRcDigitizerCntrlSamplerVex::Calibrate(const TRcCalFlags&, const TRcCalSeqSetup&,
                                                    TRcCalibratorMeasuresA&, UTlLogFile&, int32_t, double,
                                                    DDrCalProgress&)
{
    return TRcCalStatus(TRcCalStatus::CalSkipped);
}

#include "TRcTOR166.h"

#include "DDrDesc.h"
#include "DDrDevice.h"
#include "DDrLog.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvDrvD1Service.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcBoardReadOptions.h"
#include "TRcChanDesc.h"
#include "TRcFpgaFirmwareBrisa.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcLUVSetup.h"
#include "TRcTOR166AdcPort.h"
#include "TRcTOR166ConfigStd.h"
#include "TRcTimebaseCntrlBrisa.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

constexpr UTlVar::Status Tor166Coherent = UTlVar::Status::Coherent;
constexpr int32_t Tor166Base = 0x1000;
constexpr int32_t Tor166Stride = 0x200;
constexpr int32_t Tor166PortBlock = 0x004;
constexpr int32_t Tor166PortStride = 0x14;
constexpr uint32_t Tor166ModelFullDigitizer = 91;
constexpr double Tor166FractionUnit = 1.0 / 4294967296.0;
// One unit above 60 ns: the samples the controller takes before a trigger
// is seen.
constexpr double Tor166ExtraTime = 6.000000000000001e-8;
constexpr uint64_t Tor166MinExtra = 32;
constexpr uint32_t Tor166ReadInternal = 0x42FF0000;
constexpr uint32_t Tor166ReadExternal = 0x43FF0000;
constexpr uint32_t Tor166WriteInternal = 0x42000000;
constexpr uint32_t Tor166WriteExternal = 0x43000000;
constexpr uint32_t Tor166FillPatterns[] = {0xAAAAAAAA, 0x55555555, 0x00000000, 0xFFFFFFFF};
constexpr uint32_t Tor166FillBlock = 1024;
constexpr int32_t Tor166HistogramPolls = 4999;
constexpr uint32_t Tor166HistogramPollWait = 100;
constexpr uint32_t Tor166HistogramComplete = 0x2;
constexpr int32_t Tor166ResyncPolls = 100;
constexpr uint32_t Tor166ResyncPollWait = 10;
constexpr uint32_t Tor166ResyncDone = 0x4;
constexpr uint32_t Tor166ResyncBit = 0x20;
constexpr int32_t Tor166ClockStartStop = 4;

// A status word with all bits set is what a module gone off the bus
// answers: it sets none of the done, found or full bits it would hold.
constexpr uint32_t Tor166Answered(uint32_t status)
{
    return status == 0xFFFFFFFFu ? 0u : status;
}

struct Tor166RegisterRow
{
    TRcTOR166::Register reg;
    const char* name;
    int32_t offset;
    char kind;
};

// In the order the controller's table gives them; 'R' read-write, 'O' read
// only, 'W' write only.
constexpr Tor166RegisterRow Tor166Registers[] = {
    {TRcTOR166::AdcPortControl, "ADC Port Control", 0x000, 'W'},
    {TRcTOR166::AdcPortStatus, "ADC Port Status", 0x000, 'O'},
    {TRcTOR166::StreamSparsing, "Stream Sparsing", 0x0A4, 'R'},
    {TRcTOR166::StreamMode, "Stream Mode", 0x0A8, 'R'},
    {TRcTOR166::SegmentBase, "Segment Base", 0x0AC, 'R'},
    {TRcTOR166::MemoryReadCurrentAddr, "Memory Read Current Addr", 0x0B4, 'R'},
    {TRcTOR166::MemoryWriteCurrentAddr, "Memory Write Current Addr", 0x0B8, 'R'},
    {TRcTOR166::DescriptorFirstAddrAcq, "Descriptor 1st Addr (Acq)", 0x0BC, 'R'},
    {TRcTOR166::DescriptorCurrentAddr, "Descriptor Current Addr", 0x0C4, 'R'},
    {TRcTOR166::SegmentDepth, "Segment Depth", 0x0C8, 'R'},
    {TRcTOR166::SegmentReadCurrentDepth, "Segment Read Current Depth", 0x0CC, 'R'},
    {TRcTOR166::SegmentWriteCurrentDepth, "Segment Write Current Depth", 0x0D0, 'R'},
    {TRcTOR166::SegmentNumber, "Segment Number", 0x0D4, 'R'},
    {TRcTOR166::PreTriggerCounter, "Pre-trigger Counter", 0x0E0, 'R'},
    {TRcTOR166::PostTriggerCounter, "Post-trigger Counter", 0x0E4, 'R'},
    {TRcTOR166::TemporaryDescriptor1, "Temporary Descriptor 1", 0x0E8, 'R'},
    {TRcTOR166::TemporaryDescriptor2, "Temporary Descriptor 2", 0x0EC, 'R'},
    {TRcTOR166::TemporaryDescriptor3, "Temporary Descriptor 3", 0x0F0, 'R'},
    {TRcTOR166::TemporaryDescriptor4, "Temporary Descriptor 4", 0x0F4, 'R'},
    {TRcTOR166::TemporaryDescriptor5, "Temporary Descriptor 5", 0x0F8, 'R'},
    {TRcTOR166::Version, "Version", 0x0FC, 'R'},
    {TRcTOR166::CPortDataAccess, "C-Port Data Access", 0x100, 'R'},
    {TRcTOR166::CPortWriteFormat, "C-Port Write Format", 0x108, 'R'},
    {TRcTOR166::TrigControl1, "TrigControl1", 0x110, 'W'},
    {TRcTOR166::TrigStatus1, "TrigStatus1", 0x114, 'O'},
    {TRcTOR166::TrigControl2, "TrigControl2", 0x118, 'W'},
    {TRcTOR166::TrigStatus2, "TrigStatus2", 0x11C, 'O'},
    {static_cast<TRcTOR166::Register>(TRcTOR166::TriggerAlign0 + 0), "Trigger Align 0", 0x120, 'R'},
    {static_cast<TRcTOR166::Register>(TRcTOR166::TriggerAlign0 + 1), "Trigger Align 1", 0x124, 'R'},
    {static_cast<TRcTOR166::Register>(TRcTOR166::TriggerAlign0 + 2), "Trigger Align 2", 0x128, 'R'},
    {static_cast<TRcTOR166::Register>(TRcTOR166::TriggerAlign0 + 3), "Trigger Align 3", 0x12C, 'R'},
    {static_cast<TRcTOR166::Register>(TRcTOR166::TriggerAlign0 + 4), "Trigger Align 4", 0x130, 'R'},
    {static_cast<TRcTOR166::Register>(TRcTOR166::TriggerAlign0 + 5), "Trigger Align 5", 0x134, 'R'},
    {static_cast<TRcTOR166::Register>(TRcTOR166::TriggerAlign0 + 6), "Trigger Align 6", 0x138, 'R'},
    {TRcTOR166::TriggerAlign7, "Trigger Align 7", 0x13C, 'R'},
    {TRcTOR166::ReadDataSetting, "Read Data Setting", 0x140, 'R'},
    {TRcTOR166::AcqControl, "Acq Control", 0x144, 'R'},
    {TRcTOR166::MainCommand, "Main Command", 0x148, 'R'},
};

std::unique_ptr<HW_RegisterA> new_HW_Register(HW_Control* control, const char* prefix,
                                              const Tor166RegisterRow& row, int32_t base)
{
    const int32_t address = base + row.offset;
    switch (row.kind) {
    case 'O':
        return std::make_unique<HW_Reg32BitRO>(control, prefix, row.name, address);
    case 'W':
        return std::make_unique<HW_Reg32BitWO>(control, prefix, row.name, address);
    default:
        return std::make_unique<HW_Reg32Bit>(control, prefix, row.name, address);
    }
}

int32_t Tor166AttrNumber(const HW_Control* control, int32_t index)
{
    const uint32_t board = control != nullptr ? static_cast<uint32_t>(control->GetBoardId()) : 0;
    return static_cast<int32_t>((board << 24) + static_cast<uint32_t>(index));
}

std::string Tor166Text(const char* pattern, int32_t index)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, static_cast<int>(index));
    return text;
}

bool Tor166IsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

} // namespace

TRcTOR166::TRcTOR166(DDrPartList& parts, UTlAttrList& attributes, const UTlIniFile&,
                     const TRcDescBoardA& boardDesc, const DDrDesc& moduleDesc, HW_Control* control,
                     TRcTimebaseCntrlBrisa* timebase, TRcFpgaFirmwareBrisa* firmware, int32_t index,
                     int32_t nbrAdcPorts)
    : TRcPart(parts, "TRcTor166", 0, 0, 0, 0, 0, IdGeneric), m_control(control), m_boardDesc(boardDesc),
      m_moduleDesc(moduleDesc), m_timebase(timebase), m_firmware(firmware), m_attrList(attributes),
      m_index(std::clamp(index, 0, MaxIndex)), m_name(Tor166Text("#%1d TOR166", m_index)),
      m_torStatusFunc(this, &TRcTOR166::GetStatusString, nullptr, "m_torStatusFunc", MvAttrAccessReadOnly,
                      MvAttrCategoryInternal, MvAttrVisibilityPrivate, Tor166AttrNumber(control, m_index),
                      Tor166Text("tor166 Status #%d", m_index).c_str()),
      m_torConfigFunc(this, &TRcTOR166::GetConfigString, nullptr, "m_torConfigFunc", MvAttrAccessReadOnly,
                      MvAttrCategoryInternal, MvAttrVisibilityPrivate, Tor166AttrNumber(control, m_index),
                      Tor166Text("tor166 Config #%d", m_index).c_str()),
      m_nbrAdcPorts(std::clamp(nbrAdcPorts, 1, MaxAdcPorts), "m_nbrAdcPorts", MvAttrAccessReadOnly,
                    MvAttrCategoryInternal, MvAttrVisibilityPrivate, Tor166AttrNumber(control, m_index),
                    Tor166Text("TOR166nbrAdcPorts_#%d", m_index).c_str()),
      m_simpleDigitizer(static_cast<uint32_t>(moduleDesc.GetModelId()) != Tor166ModelFullDigitizer)
{
    const int32_t base = Tor166Base + Tor166Stride * m_index;
    for (const Tor166RegisterRow& row : Tor166Registers) {
        m_registers[static_cast<size_t>(row.reg)] = new_HW_Register(control, m_name.c_str(), row, base);
    }
    if (m_index == 0) {
        m_multiTorFormatted = std::make_unique<HW_Reg32Bit>(control, "Multi-TOR Formatted R/W", 0x1850);
        m_multiTorMainCommand =
            std::make_unique<HW_Reg32Bit>(control, "Multi-TOR Main Command Register", 0x18F8);
    }
    for (int32_t port = 0; port < m_nbrAdcPorts.Get(); ++port) {
        m_ports.push_back(std::make_unique<TRcTOR166AdcPort>(*this, attributes, port, control, m_name.c_str(),
                                                             base + Tor166PortBlock + Tor166PortStride * port,
                                                             m_name.c_str()));
    }
    // All or nothing: no destructor runs for a part whose construction
    // threw.
    m_attrList.AddAttributes(std::array<UTlAttrA*, 3>{&m_torStatusFunc, &m_torConfigFunc, &m_nbrAdcPorts});
}

TRcTOR166::~TRcTOR166()
{
    m_attrList.RemoveAttribute(&m_nbrAdcPorts);
    m_attrList.RemoveAttribute(&m_torConfigFunc);
    m_attrList.RemoveAttribute(&m_torStatusFunc);
}

const char* TRcTOR166::GetStatusString() const
{
    return "TOR166::GetStatusString() not implemented";
}

const char* TRcTOR166::GetConfigString() const
{
    return m_config.GetInfo().c_str();
}

bool TRcTOR166::IsSimulated() const
{
    const auto* device =
        m_control != nullptr ? dynamic_cast<const DDrDevice*>(&m_control->GetDevice()) : nullptr;
    return device != nullptr && device->IsSimulated();
}

DDrStatus TRcTOR166::Execute(HW_ListExec& list) const
{
    const DDrStatus status = list.Execute(m_control->GetDevice());
    list.Clear();
    return status;
}

DDrStatus TRcTOR166::Power(HW_ListExec&, const PowerState&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcTOR166::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcTOR166::Reset(HW_ListExec&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcTOR166::DeviceIO(DDrPartIO&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcTOR166::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

uint64_t TRcTOR166::NbrIntSamplesPerChan(const TRcDescBoardA& desc)
{
    return static_cast<uint64_t>(IntMemLines) * static_cast<uint64_t>(desc.GetDigMuxFactor()) *
           static_cast<uint64_t>(desc.GetNbrOfADCsPerChannel());
}

TRcTOR166ConfigA::Type TRcTOR166::ConfigKind(int32_t totPerSignal, int32_t perAdc) const
{
    if (perAdc == 1) {
        return totPerSignal == 2   ? TRcTOR866ConfigA::Interlaced_x2
               : totPerSignal == 4 ? TRcTOR866ConfigA::Interlaced_x4
                                   : TRcTOR866ConfigA::Single_x1;
    }
    const int32_t position = totPerSignal > 0 && perAdc > 0 ? (m_index % totPerSignal) % perAdc : 0;
    return TRcTOR866ConfigA::CascadeType(position, perAdc, m_index);
}

DDrStatus TRcTOR166::ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf)
{
    const TRcTbSetup& tb = *setup.GetTbSetup();
    const TRcAcqSetup& acq = setup.GetAcqSetup();
    const TRcLUVSetup& luv = setup.GetLUVSetup();
    m_deltaDelayLong = conf.GetDeltaDelayHardwareLong();
    m_deltaDelayShort = conf.GetDeltaDelayHardwareShort();
    m_deltaDelayTotal = m_deltaDelayLong + m_deltaDelayShort + conf.GetDeltaDelaySoftware();
    m_acqGroup = tb.GetAcqGroup(Tor166Coherent);
    m_delay = tb.GetDelay(Tor166Coherent);
    m_sampInterval = tb.GetSampInterval(Tor166Coherent);
    m_extMemDescriptors = tb.GetMemUsage(Tor166Coherent) == TRcTbSetup::MemoryExternal;
    m_currentBank = 0;
    m_nbrBanks = tb.GetMemBanks(Tor166Coherent);
    m_nbrSignalsPerTor = conf.GetNbrSignalsPerTOR();
    m_extMemDepth = 0;
    if (m_moduleDesc.HasMemoryOption()) {
        // A descriptor may carry no converter count; it counts as one.
        const auto adcs = static_cast<uint64_t>(std::max(m_boardDesc.GetNbrOfADCsPerChannel(), 1));
        m_extMemDepth = m_boardDesc.GetMemDepthPerChanInSamples(
                            TRcDescBoardA::AcqDigitizer, acq.GetAcqModeFlags(Tor166Coherent), false, false) /
                        adcs;
        if (m_extMemDepth == 0x1FFFFFFF) {
            m_extMemDepth = 0x20000000;
        }
    }
    m_config = TRcTOR166ConfigStd(ConfigKind(luv.GetTotNbrTORsPerSignal(), conf.GetNbrTORsPerADC()), conf);
    Write(list, GetRegister(MainCommand), 0);
    Write(list, GetRegister(StreamSparsing), static_cast<uint32_t>(conf.GetTorSparserBin() & 0xF) << 4);
    uint32_t mode = (static_cast<uint32_t>(m_nbrSignalsPerTor - 1) & 0xF) |
                    ((static_cast<uint32_t>(conf.GetInterleaveFactor() - 1) & 0x7) << 4) | 0x300;
    if (acq.GetAcqMode(Tor166Coherent) == 0) {
        mode += 0x800;
    }
    Write(list, GetRegister(StreamMode), mode);
    const double adcRate = conf.GetADCSampleRate();
    const int32_t width = m_timebase != nullptr ? m_timebase->GetTDCWidth(adcRate) : 0;
    Write(list, GetRegister(TrigControl1), static_cast<uint32_t>(width) << 16);
    const uint32_t scale = width > 0 ? static_cast<uint32_t>(0x3FFFFFF / width) : 0;
    Write(list, GetRegister(TrigControl2), (scale << 16) | 0xFF58);
    Write(list, GetRegister(ReadDataSetting), m_nbrSignalsPerTor == 2 ? 2 : 0);
    ConfigureDelayCorrection(list, adcRate);
    Write(list, GetRegister(SegmentBase), 0);
    m_nbrSegments = tb.GetMemSegments(Tor166Coherent);
    m_lastSegmentNbr = m_nbrSegments * m_nbrBanks - 1;
    Write(list, GetRegister(SegmentNumber), static_cast<uint32_t>(m_lastSegmentNbr));
    m_segmentDepth = static_cast<uint32_t>(UTlFunc::Clip_u64Tos32(conf.GetTorSegmentDepthPerTOR()));
    Write(list, GetRegister(SegmentDepth), m_segmentDepth);
    GetRegister(SegmentWriteCurrentDepth).SetVal(m_segmentDepth);
    m_descFirstAddr = m_extMemDescriptors
                          ? UTlFunc::Clip_s64Tos32(static_cast<int64_t>(m_extMemDepth) -
                                                   2 * (static_cast<int64_t>(m_lastSegmentNbr) + 1))
                          : m_intMemLines - m_lastSegmentNbr - 1;
    Write(list, GetRegister(DescriptorFirstAddrAcq), static_cast<uint32_t>(m_descFirstAddr) * 16);
    GetRegister(DescriptorCurrentAddr).SetVal(static_cast<uint32_t>(m_descFirstAddr) * 16);
    Write(list, GetRegister(PreTriggerCounter), static_cast<uint32_t>(conf.GetTorPreTrigPerTOR()));
    Write(list, GetRegister(PostTriggerCounter), static_cast<uint32_t>(conf.GetTorPostTrigPerTOR()));
    // Worked out in the caller's rounding mode: a period a rounding below a
    // whole picosecond is that picosecond, not the one before.
    m_tStampPeriodPs = UTlFunc::TruncOrZero_f64Tos64(UTlFunc::WholeSteps(conf.GetTStampPeriod() * 1e12));
    StartRunOfSegments();
    return DDrStatus();
}

void TRcTOR166::ConfigureDelayCorrection(HW_ListExec& list, double adcSampleRate)
{
    const int32_t adcSampleAlign = UTlFunc::RoundClip_f64Tos32(m_deltaDelayLong * adcSampleRate);
    const int32_t signals = m_nbrSignalsPerTor != 0 ? m_nbrSignalsPerTor : 1;
    const int32_t interlSampAlign =
        UTlFunc::RoundClip_f64Tos32(m_deltaDelayShort * adcSampleRate * m_nbrAdcPorts.Get() / signals);
    const int32_t subSampleAlign = UTlFunc::RoundClip_f64Tos32(
        (m_deltaDelayTotal - m_deltaDelayLong - m_deltaDelayShort) * adcSampleRate * 4096.0);
    if (m_deltaDelayTotal != 0.0) {
        DDrLogTOR(
            dynamic_cast<const DDrDevice*>(&m_control->GetDevice()),
            "TRcTOR166::ConfigureForNewSetup delay correction: adcSampleAlign = 0x%X, interlSampAlign = "
            "0x%X, subSampleAlign = 0x%X\n",
            static_cast<unsigned>(adcSampleAlign), static_cast<unsigned>(interlSampAlign),
            static_cast<unsigned>(subSampleAlign));
    }
    const uint32_t word =
        (static_cast<uint32_t>(static_cast<uint16_t>(UTlFunc::Clip_s32Tos16(adcSampleAlign))) << 16) |
        ((static_cast<uint32_t>(UTlFunc::Clip_s32Tou8(interlSampAlign)) & 0xF) << 12) |
        (static_cast<uint32_t>(static_cast<uint16_t>(UTlFunc::Clip_s32Tos16(subSampleAlign))) & 0xFFF);
    for (int32_t align = TriggerAlign0; align <= TriggerAlign7; ++align) {
        Write(list, GetRegister(static_cast<Register>(align)), word);
    }
}

DDrStatus TRcTOR166::ConfReload(HW_ListExec& list)
{
    Write(list, GetRegister(SegmentDepth), m_segmentDepth);
    Write(list, GetRegister(MainCommand), 0);
    StartRunOfSegments();
    return DDrStatus();
}

void TRcTOR166::RealNbrSamples(uint64_t nomSamples, double sampTime, int32_t acqGroup, int32_t nbrBanks,
                               int32_t nbSegments, double maxInterChannelDelay, const TRcDescBoardA&,
                               const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroup,
                               uint64_t* realNbrSamples, uint64_t* nbrStopGrp, uint64_t* nbrReservedGrp,
                               uint64_t* maxNomSamples)
{
    uint64_t extra = Tor166MinExtra;
    if (sampTime > 0.0) {
        const double samples = std::ceil((maxInterChannelDelay + Tor166ExtraTime) / sampTime);
        if (samples > static_cast<double>(Tor166MinExtra) && samples < 9.0e18) {
            extra = static_cast<uint64_t>(samples);
        }
    }
    const auto group = static_cast<uint64_t>(std::max(acqGroup, 1));
    const uint64_t q = (nomSamples + extra + group - 1) / group;
    const int64_t segmentsAndBanks = static_cast<int64_t>(nbrBanks) * nbSegments;
    const uint64_t groups = q + 1;
    const uint64_t samples = groups * group;
    const uint64_t reserved =
        memoryUsage == TRcTbSetup::MemoryInternal   ? static_cast<uint64_t>(segmentsAndBanks)
        : memoryUsage == TRcTbSetup::MemoryExternal ? static_cast<uint64_t>(2 * segmentsAndBanks)
                                                    : 0;
    const uint64_t maximum = q * group - extra;
    for (auto [out, value] :
         {std::pair{nbrGroup, groups}, std::pair{realNbrSamples, samples}, std::pair{nbrStopGrp, uint64_t{0}},
          std::pair{nbrReservedGrp, reserved}, std::pair{maxNomSamples, maximum}}) {
        if (out != nullptr) {
            *out = value;
        }
    }
    DDrLogTOR(nullptr,
              "TRcTOR166::RealNbrSamples->\n       nomSamples: %" PRId64
              ", sampTime: %f[ns], acqGroup: %d, nbSegments: %d, nbrBanks: %d, maxInterChannelDelay: %f\n",
              static_cast<int64_t>(nomSamples), sampTime * 1e9, static_cast<int>(acqGroup),
              static_cast<int>(nbSegments), static_cast<int>(nbrBanks), maxInterChannelDelay);
    DDrLogTOR(nullptr,
              "   Returned:\n       Groups to be acquired (*nbrGroupP): %" PRId64
              " , Samples to be acquired (*realNbrSamplesP): %" PRId64
              " \n       Groups acquired in extra (*nbrStopGrpP): %" PRId64
              " , Groups than can't be used for acq (desc and lock) (*nbrReservedGrpP): %" PRId64
              " \n       Max possibles samples for this config (*maxNomSamplesP): %" PRId64 " \n",
              static_cast<int64_t>(groups), static_cast<int64_t>(samples), int64_t{0},
              static_cast<int64_t>(reserved), static_cast<int64_t>(maximum));
}

void TRcTOR166::CalcPrePostTrigger(const TRcTbSetup& tbSetup, const TRcLUVSetup& luvSetup,
                                   const TRcAcqSetup& acqSetup, const TRcDescBoardA& desc,
                                   const UTlAttrCoherentDouble& softDeltaDelay, int64_t& preTrig,
                                   int64_t& postTrig, uint64_t& nbrGroup)
{
    const int64_t g = std::max(tbSetup.GetAcqGroup(Tor166Coherent), 1);
    const int64_t m = tbSetup.GetMemSamples(Tor166Coherent);
    const double interval = tbSetup.GetSampInterval(Tor166Coherent);
    RealNbrSamples(static_cast<uint64_t>(std::max<int64_t>(m, 0)), interval, static_cast<int32_t>(g),
                   tbSetup.GetMemBanks(Tor166Coherent), tbSetup.GetMemSegments(Tor166Coherent),
                   tbSetup.GetMaxInterChannelDelay(Tor166Coherent), desc, tbSetup.GetMemUsage(Tor166Coherent),
                   &nbrGroup, nullptr, nullptr, nullptr, nullptr);
    const bool startOnTrig = acqSetup.GetStartOnTrig(Tor166Coherent);
    const bool startStop = tbSetup.GetClockState(Tor166Coherent) == Tor166ClockStartStop;
    if (startOnTrig) {
        const int64_t v = 2 * ((m + 2 * g - 1) / (2 * g));
        preTrig = v;
        postTrig = v;
        nbrGroup = static_cast<uint64_t>(v);
        return;
    }
    if (startStop) {
        preTrig = (m + g - 1) / g + (320 * static_cast<int64_t>(luvSetup.GetTotNbrTORsPerSignal())) / g;
        postTrig = static_cast<int64_t>(nbrGroup);
        return;
    }
    const double samples = UTlFunc::WholeSteps(
        (tbSetup.GetDelay(Tor166Coherent) - softDeltaDelay.Get(Tor166Coherent)) / interval);
    const int64_t d =
        std::isfinite(samples) && std::fabs(samples) < 9.0e18 ? static_cast<int64_t>(samples) : 0;
    const int64_t s = d + m;
    // A trigger before the record leaves no post-trigger group and all the
    // groups before it, never more than the record holds.
    postTrig = std::max<int64_t>(s > 0 ? (s + g - 2) / g : (s - 1) / g, 0);
    preTrig = std::max<int64_t>(static_cast<int64_t>(nbrGroup) - postTrig, 0);
}

int64_t TRcTOR166::NbrBytesInSegmentImage(int32_t withDataBits) const
{
    const int64_t bytes = SegmentSamples();
    return withDataBits != 0 && m_boardDesc.GetNbrOfDataBits() > 8 ? 2 * bytes : bytes;
}

DDrStatus TRcTOR166::DataReadout(HW_ListExec& list, const TRcBoardReadOptions& options, uint32_t segment,
                                 int64_t startSample, MvReadType, MvReadDataMode mode,
                                 const TRcChanDesc& chan, uint64_t* lineSampleAddr, int32_t* offsetInBlock)
{
    HW_RegisterA& setting = GetRegister(ReadDataSetting);
    uint32_t value = setting.RequestedVal();
    if (m_nbrSignalsPerTor == 1) {
        value &= ~0x1FEu;
    } else if (m_nbrSignalsPerTor == 2) {
        value = (value & ~0x1FEu) | 0x2u | ((static_cast<uint32_t>(chan.GetIntChanNbr()) & 0xF) << 5);
    }
    Write(list, setting, value);
    const int64_t segSamples = SegmentSamples();
    const int64_t offset = segSamples != 0 ? startSample % segSamples : 0;
    const int64_t line =
        (static_cast<int64_t>(m_currentBank) * m_nbrSegments + static_cast<int64_t>(segment)) *
        static_cast<int64_t>(m_segmentDepth);
    const int64_t sampleAddr = line * m_acqGroup + offset;
    const int64_t aligned = sampleAddr & ~int64_t{7};
    const uint32_t depth =
        mode != 0 ? static_cast<uint32_t>(m_lastSegmentNbr + 1) * m_segmentDepth : m_segmentDepth;
    Write(list, GetRegister(SegmentDepth), depth);
    Write(list, GetRegister(SegmentBase), static_cast<uint32_t>(UTlFunc::Clip_s64Tos32(line)));
    if (lineSampleAddr != nullptr) {
        *lineSampleAddr = static_cast<uint64_t>(aligned);
    }
    if (offsetInBlock != nullptr) {
        *offsetInBlock = options.noFirstPointCompensation ? 0 : static_cast<int32_t>(sampleAddr - aligned);
    }
    return DDrStatus();
}

DDrStatus TRcTOR166::GetDescriptorFullDigitizer(int32_t segment, TOR166Descriptor* descriptor)
{
    HW_ListExec list("ReadDescriptor");
    Write(list, GetRegister(SegmentBase), 0);
    Write(list, GetRegister(SegmentDepth), static_cast<uint32_t>(IntMemLines));
    Write(list, GetRegister(ReadDataSetting), 0);
    const auto address = static_cast<uint32_t>((static_cast<int64_t>(segment) + m_descFirstAddr) * 32);
    return m_firmware->ReadIndirectBuffer(DescriptorBuffer, address, TOR166Descriptor::NbrWords,
                                          descriptor->words.data(), &list, nullptr);
}

DDrStatus TRcTOR166::GetDescriptorSimpleDigitizer(int32_t, TOR166Descriptor* descriptor)
{
    HW_ListExec list("Read Descriptor");
    for (int32_t word = 0; word < 5; ++word) {
        Read(list, GetRegister(static_cast<Register>(TemporaryDescriptor1 + word)),
             &descriptor->words[static_cast<size_t>(word)]);
    }
    const DDrStatus status = Execute(list);
    std::fill(descriptor->words.begin() + 5, descriptor->words.end(), 0u);
    return status;
}

DDrStatus TRcTOR166::ReadDescStd(int32_t segment, bool, const TRcInstrStateMachine& stateMachine,
                                 int32_t readFlags, int64_t* trigPoint, double* horPos, int32_t* tsLow,
                                 int32_t* tsHigh)
{
    TOR166Descriptor descriptor;
    DDrStatus status;
    status.KeepWorse(m_simpleDigitizer ? GetDescriptorSimpleDigitizer(segment, &descriptor)
                                       : GetDescriptorFullDigitizer(segment, &descriptor));
    // A descriptor the module did not answer holds no time stamp: followed,
    // its zero upper bits would count a wrap that every later segment of
    // the run carried.
    if (status.GetSeverity() > 1) {
        return status;
    }
    ExtractTriggerPnt(&descriptor, stateMachine, readFlags, segment, trigPoint, horPos, tsLow, tsHigh);
    return status;
}

DDrStatus TRcTOR166::ReadDescSeq(DDrDevice*, int32_t, bool startOnTrig,
                                 const TRcInstrStateMachine& stateMachine, int32_t readFlags,
                                 int64_t* trigPoint, double* horPos, int32_t* tsLow, int32_t* tsHigh)
{
    return ReadDescStd(0, startOnTrig, stateMachine, readFlags, trigPoint, horPos, tsLow, tsHigh);
}

void TRcTOR166::ExtractTriggerPnt(const TOR166Descriptor* descriptor,
                                  const TRcInstrStateMachine& stateMachine, int32_t readFlags,
                                  int32_t segment, int64_t* trigPoint, double* horPos, int32_t* tsLow,
                                  int32_t* tsHigh)
{
    const int64_t segSamples = SegmentSamples();
    const bool configured = segSamples != 0 && m_sampInterval != 0.0 && std::isfinite(m_sampInterval);
    int64_t point = 0;
    double position = 0.0;
    double x = 0.0;
    if (configured) {
        const double tdc = (readFlags & 1) != 0 || !descriptor->TdcValid()
                               ? 0.0
                               : descriptor->TdcInteger() + descriptor->TdcFraction() * Tor166FractionUnit;
        x = tdc + (m_delay - (m_deltaDelayTotal - m_deltaDelayLong - m_deltaDelayShort)) / m_sampInterval;
        // A delay of whole samples counts them all, also where its quotient
        // falls one last bit below the number; it then leaves no fraction.
        const double floored = std::isfinite(x) ? UTlFunc::WholeStepsDown(x) : 0.0;
        const auto k = static_cast<int64_t>(std::clamp(floored, -9.0e18, 9.0e18));
        point = static_cast<int64_t>(m_acqGroup) * descriptor->TriggerLine() + k;
        position = std::min(static_cast<double>(k) - x, 0.0);
        point %= segSamples;
        if (point < 0) {
            point += segSamples;
        }
        if (IsSimulated()) {
            point = 0;
        }
    }
    const int64_t high = descriptor->TimeStampHigh();
    int64_t wraps = m_tsWrapCount;
    const bool acquired = stateMachine.GetDataValid() == TRcInstrStateMachine::DataAcquired;
    if (!acquired || static_cast<uint32_t>(segment) >= m_lastTsSegment) {
        if (acquired && m_lastTsHigh > high) {
            ++m_tsWrapCount;
        }
        m_lastTsHigh = high;
        m_lastTsSegment = static_cast<uint32_t>(segment);
        wraps = m_tsWrapCount;
        m_followedStamps.Record(static_cast<uint32_t>(segment), high, wraps);
    } else if (!m_followedStamps.WrapsFollowed(static_cast<uint32_t>(segment), high, &wraps) &&
               m_lastTsHigh >= 0 && high > m_lastTsHigh && wraps > 0) {
        // A segment read again takes the wraps it was followed with; one
        // not followed whose upper bits stand above those of the last
        // followed lies before the last wrap.
        --wraps;
    }
    const uint64_t ticks = descriptor->TimeStampLow() |
                           (static_cast<uint64_t>(static_cast<uint32_t>(wraps * 65536 + high)) << 32);
    uint64_t stamp = ticks * static_cast<uint64_t>(m_tStampPeriodPs);
    if (configured && (readFlags & 1) == 0) {
        stamp -= static_cast<uint64_t>(std::llround(x * m_sampInterval * 1e12));
    }
    if (trigPoint != nullptr) {
        *trigPoint = point;
    }
    if (horPos != nullptr) {
        *horPos = position;
    }
    if (tsLow != nullptr) {
        *tsLow = static_cast<int32_t>(static_cast<uint32_t>(stamp));
    }
    if (tsHigh != nullptr) {
        *tsHigh = static_cast<int32_t>(static_cast<uint32_t>(stamp >> 32));
    }
}

void TRcTOR166::StartRunOfSegments()
{
    m_lastTsSegment = 0;
    m_followedStamps.Clear();
}

DDrStatus TRcTOR166::ReadTimestamp(int32_t segment, double* horPos, int32_t* tsLow, int32_t* tsHigh)
{
    TOR166Descriptor descriptor;
    const DDrStatus status = m_simpleDigitizer ? GetDescriptorSimpleDigitizer(segment, &descriptor)
                                               : GetDescriptorFullDigitizer(segment, &descriptor);
    if (horPos != nullptr) {
        *horPos = -(descriptor.TdcFraction() * Tor166FractionUnit);
    }
    if (tsLow != nullptr) {
        *tsLow = static_cast<int32_t>(descriptor.TimeStampLow());
    }
    if (tsHigh != nullptr) {
        *tsHigh = static_cast<int32_t>(descriptor.TimeStampHigh());
    }
    return status;
}

DDrStatus TRcTOR166::ResetTimeStamps(HW_ListExec& list)
{
    Write(list, GetRegister(MainCommand), GetRegister(MainCommand).RequestedVal() | 2u);
    m_lastTsHigh = -1;
    m_tsWrapCount = 0;
    StartRunOfSegments();
    return DDrStatus();
}

void TRcTOR166::ForcedTriggerSet(HW_ListExec& list)
{
    Write(list, GetRegister(MainCommand), 4, " -> Set Trigger ACK");
}

int32_t TRcTOR166::ReadTDCValue(int32_t) const
{
    const auto status = static_cast<uint32_t>(GetRegister(TrigStatus1).Get());
    return (status & 0x80000000u) != 0 ? static_cast<int32_t>((status >> 16) & 0x3FFF) : -1;
}

DDrStatus TRcTOR166::ReadTDCHistogramHardware(int8_t* buffer, uint32_t nbrBytes)
{
    if (buffer == nullptr && nbrBytes >= 4) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    HW_ListExec list("TRcTOR166::ReadTDCHistogramHardware");
    HW_RegisterA& control2 = GetRegister(TrigControl2);
    const uint32_t previous = control2.RequestedVal();
    const auto putBack = [&] {
        list.Clear();
        Write(list, control2, previous, "Restore previous settings");
        return Execute(list);
    };
    // A read that throws (out of memory) puts TrigControl2 back all the
    // same: left acquiring TDC values, the controller would go on
    // histogramming under the acquisitions that follow.
    DDrStatus result;
    try {
        result = ReadTDCHistogram(list, previous, buffer, nbrBytes);
        result.KeepWorse(putBack());
    } catch (...) {
        putBack();
        throw;
    }
    return result;
}

DDrStatus TRcTOR166::ReadTDCHistogram(HW_ListExec& list, uint32_t previous, int8_t* buffer, uint32_t nbrBytes)
{
    HW_RegisterA& control2 = GetRegister(TrigControl2);
    uint32_t status = 0;
    Read(list, GetRegister(TrigStatus2), &status, " -> Status before any operation");
    Write(list, control2, (previous & ~0xFF00u) | 0x0200u | 0x2u, " -> Start Acquiring TDC values");
    Read(list, GetRegister(TrigStatus2), &status, " -> Status right after start");
    DDrStatus result = Execute(list);
    int32_t timeout = Tor166HistogramPolls;
    if (!IsSimulated()) {
        HW_ListExec poll("TRcTOR166::ReadTDCHistogramHardware");
        Wait1us(poll, Tor166HistogramPollWait);
        Read(poll, GetRegister(TrigStatus2), &status, " -> Pool over status");
        while ((Tor166Answered(status) & Tor166HistogramComplete) == 0 && timeout >= 0 &&
               !Tor166IsError(result)) {
            result.KeepWorse(poll.Execute(m_control->GetDevice()));
            --timeout;
        }
    }
    // A histogram complete at one of the last polls came in time: only a bit
    // still clear after every poll is a time-out.
    if (IsSimulated() || (Tor166Answered(status) & Tor166HistogramComplete) != 0) {
        std::vector<uint32_t> words(nbrBytes / 4);
        result.KeepWorse(m_firmware->ReadIndirectBuffer(
            HistogramBuffer, 0, static_cast<uint32_t>(words.size()), words.data(), nullptr, nullptr));
        for (size_t word = 0; word < words.size(); ++word) {
            for (size_t byte = 0; byte < 4; ++byte) {
                buffer[4 * word + byte] =
                    static_cast<int8_t>(static_cast<uint8_t>(words[word] >> (8 * byte)));
            }
        }
    } else {
        bool reported = false;
        UTlFunc::_assert_HW(
            "timeout > 0", "TRcTOR166", __LINE__,
            "This error indicates that the 'histoComplete' bit of the 'trigStatus2' register did "
            "not came to '1', despite a 500ms delay.\nThis might be caused by missing triggers (no "
            "cal signal?), or an unexpected problem with the TOR166.",
            reported);
        HW_KeepLargerCode(result, DDrStatus(MORVANE_ERROR_ACQ_TIMEOUT));
    }
    return result;
}

DDrStatus TRcTOR166::ResyncTrigger()
{
    HW_ListExec list("Resync TOR166 Trigger");
    HW_RegisterA& control2 = GetRegister(TrigControl2);
    const uint32_t value = control2.RequestedVal() | Tor166ResyncBit;
    Write(list, control2, value, " -> Start Trigger Resync");
    DDrStatus result = Execute(list);
    uint32_t status = 0;
    HW_ListExec poll("Resync TOR166 Trigger");
    Wait1us(poll, Tor166ResyncPollWait);
    Read(poll, GetRegister(TrigStatus2), &status);
    int32_t counter = Tor166ResyncPolls;
    while ((Tor166Answered(status) & Tor166ResyncDone) == 0 && counter > 0 && result.GetSeverity() <= 1) {
        result.KeepWorse(poll.Execute(m_control->GetDevice()));
        --counter;
    }
    // A resynchronisation done at the last poll is acknowledged.
    if (counter == 0 && (Tor166Answered(status) & Tor166ResyncDone) == 0 && !IsSimulated()) {
        HW_KeepLargerCode(result, DDrStatus(MORVANE_ERROR_TOR_RESYNC_ADJUSTMENT));
    }
    Write(list, control2, value & ~Tor166ResyncBit, " -> Clear Trigger Resync");
    result.KeepWorse(Execute(list));
    return result;
}

void TRcTOR166::ConfigureForAdcPortReset(HW_ListExec& list)
{
    Write(list, GetRegister(AdcPortControl), 8, " -> Reset ADC Ports");
}

DDrStatus TRcTOR166::InternalDeviceIO(int32_t offset, uint32_t nbrWords, int32_t* buffer, int32_t direction,
                                      int32_t zone)
{
    if (buffer == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    if (direction < 0 || direction > 1) {
        return VI_ERROR_PARAMETER6;
    }
    if (zone > 32) {
        return VI_ERROR_PARAMETER7;
    }
    const bool write = direction == 1;
    DDrStatus status;
    uint32_t count = nbrWords;
    if (zone == 0) {
        const int64_t words = static_cast<int64_t>(m_intMemLines) * WordsPerLine;
        if (offset > words || offset < 0 || offset % WordsPerLine != 0) {
            return VI_ERROR_PARAMETER3;
        }
        if (count == 0 || (write && count % WordsPerLine != 0)) {
            return VI_ERROR_PARAMETER4;
        }
        if (offset + static_cast<int64_t>(count) > words) {
            count = static_cast<uint32_t>(words - offset);
            HW_KeepLargerCode(status, DDrStatus(MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED));
        }
    } else if (zone == 1) {
        if (!m_moduleDesc.HasMemoryOption()) {
            return MORVANE_ERROR_NO_DATA;
        }
        if (offset > ExtMemWords || offset < 0 || offset % WordsPerLine != 0) {
            return VI_ERROR_PARAMETER3;
        }
        if (offset + static_cast<int64_t>(count) > ExtMemWords || count == 0 || (write && count < 8)) {
            return VI_ERROR_PARAMETER4;
        }
    } else if (zone == 2) {
        return MORVANE_ERROR_NO_DATA;
    } else if ((zone >= 16 && zone <= 19) || zone == 31) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    } else if (zone == 32) {
        return DDrStatus();
    } else {
        return VI_ERROR_PARAMETER7;
    }
    if (count == 0) {
        return status;
    }
    status.KeepWorse(write ? MemoryWrite(offset / WordsPerLine, count, zone == 1, buffer)
                           : MemoryRead(false, offset / WordsPerLine, count, zone == 1, true, buffer));
    return status;
}

DDrStatus TRcTOR166::MemoryRead(bool, int32_t line, uint32_t nbrWords, bool external, bool restore,
                                int32_t* buffer)
{
    HW_ListExec list("TRcTOR166::MemoryRead");
    const Register kept[] = {ReadDataSetting, SegmentDepth, SegmentReadCurrentDepth, MemoryReadCurrentAddr};
    uint32_t values[4];
    for (size_t index = 0; index < 4; ++index) {
        values[index] = static_cast<uint32_t>(GetRegister(kept[index]).Get());
        // A value the module refused to give is not known and cannot be put
        // back: the word the read left would become the register's content.
        // Nothing has changed yet, so the read stops here.
        const HW_Control* control = GetRegister(kept[index]).GetControl();
        if (control != nullptr && control->XListStatus().GetSeverity() > 1) {
            return control->XListStatus();
        }
    }
    const auto putBack = [&] {
        list.Clear();
        for (size_t index = 0; index < 4; ++index) {
            Write(list, GetRegister(kept[index]), values[index]);
        }
        return Execute(list);
    };
    // A read that throws (out of memory) puts the kept registers back all
    // the same: left routing the data port to the memory, they would have
    // the data reads that follow read the wrong place.
    DDrStatus status;
    try {
        status = ReadMemory(list, line, nbrWords, external, buffer);
        if (restore) {
            status.KeepWorse(putBack());
        }
    } catch (...) {
        if (restore) {
            putBack();
        }
        throw;
    }
    return status;
}

DDrStatus TRcTOR166::ReadMemory(HW_ListExec& list, int32_t line, uint32_t nbrWords, bool external,
                                int32_t* buffer)
{
    Write(list, GetRegister(ReadDataSetting), external ? Tor166ReadExternal : Tor166ReadInternal);
    if (m_nbrBanks == 1 && m_currentBank <= 0) {
        Write(list, GetRegister(SegmentDepth), 0);
    }
    Write(list, GetRegister(SegmentReadCurrentDepth), 0);
    Write(list, GetRegister(MemoryReadCurrentAddr), static_cast<uint32_t>(line) * 16);
    if (m_dma64Bits && m_timebase != nullptr) {
        m_timebase->SetBigEndianDMA(false);
    }
    DDrStatus status = Execute(list);
    // A selection the module refused leaves the data port on whatever memory
    // and address it served before: those words are none of the ones asked
    // for, and the caller's stay.
    if (status.GetSeverity() <= 1) {
        status.KeepWorse(m_firmware->ReadIndirectBuffer(
            DescriptorBuffer, 0, nbrWords, reinterpret_cast<uint32_t*>(buffer), nullptr, nullptr));
    }
    if (m_timebase != nullptr) {
        m_timebase->SetFPGAReadMode(0);
    }
    return status;
}

DDrStatus TRcTOR166::MemoryWrite(int32_t, uint32_t, bool, const int32_t*) const
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcTOR166::ResetMemory(DDrDevice* device, int32_t extWords)
{
    if (device == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus result;
    const auto port = static_cast<uint32_t>(GetRegister(CPortDataAccess).GetAddress());
    HW_ListExec list("TRcTOR166::ResetMemory");
    Write(list, GetRegister(CPortWriteFormat), Tor166WriteInternal);
    Write(list, GetRegister(SegmentDepth), 0);
    Write(list, GetRegister(SegmentWriteCurrentDepth), 0);
    Write(list, GetRegister(SegmentBase), 0);
    Write(list, GetRegister(MemoryWriteCurrentAddr), 0);
    const auto internalWords = static_cast<uint32_t>(m_intMemLines * WordsPerLine);
    for (const uint32_t pattern : Tor166FillPatterns) {
        result.KeepWorse(list.Execute(*device));
        result.KeepWorse(WriteBlockToMemory(device, port, pattern, internalWords));
    }
    if (m_moduleDesc.HasMemoryOption()) {
        list.Clear();
        Write(list, GetRegister(CPortWriteFormat), Tor166WriteExternal);
        Write(list, GetRegister(SegmentDepth), 0);
        Write(list, GetRegister(SegmentWriteCurrentDepth), 0);
        Write(list, GetRegister(MemoryWriteCurrentAddr), 0);
        const auto externalWords = static_cast<uint32_t>(std::max(extWords / 2, 0));
        for (const uint32_t pattern : Tor166FillPatterns) {
            result.KeepWorse(list.Execute(*device));
            result.KeepWorse(WriteBlockToMemory(device, port, pattern, externalWords));
        }
    }
    return result;
}

DDrStatus TRcTOR166::WriteBlockToMemory(DDrDevice* device, uint32_t address, uint32_t value,
                                        uint32_t nbrWords)
{
    DDrStatus status;
    const std::vector<uint32_t> block(Tor166FillBlock, value);
    for (uint32_t remaining = nbrWords; remaining > 0;) {
        const uint32_t count = std::min(remaining, Tor166FillBlock);
        HW_KeepLargerCode(status,
                          DDrStatus(device->Write(block.data(), address, static_cast<int32_t>(count), 0)));
        remaining -= count;
    }
    return status;
}

int32_t TRcTOR166::GetDescAddress(int32_t segment) const
{
    if (m_extMemDescriptors) {
        return m_descFirstAddr + 2 * (segment + m_currentBank * m_nbrSegments);
    }
    return m_descFirstAddr + m_currentBank * m_nbrSegments + segment;
}

DDrStatus TRcTOR166::GoToNextBank()
{
    m_currentBank = m_nbrBanks > 0 ? (m_currentBank + 1) % m_nbrBanks : 0;
    StartRunOfSegments();
    return DDrStatus();
}

void TRcTOR166::GetStartOnTrigDataAddress(int32_t segment, bool startOnTrig, bool, int32_t, int64_t* addr,
                                          double* horPos, int32_t* tsLow, int32_t* tsHigh) const
{
    if (addr != nullptr) {
        *addr = startOnTrig ? SegmentSamples() * segment : 3;
    }
    if (horPos != nullptr) {
        *horPos = 0.0;
    }
    if (tsLow != nullptr) {
        *tsLow = 0;
    }
    if (tsHigh != nullptr) {
        *tsHigh = 0;
    }
}

void TRcTOR166::GetBytesEnabled(int32_t nbrChannels, int32_t channel, bool swap, bool alt, int32_t& shift,
                                int32_t& mask, int32_t, int32_t)
{
    static constexpr int32_t two[2][2][4] = {{{0x33, 0xCC, -1, -1}, {0x55, 0xAA, -1, -1}},
                                             {{0xCC, 0x33, -1, -1}, {0xAA, 0x55, -1, -1}}};
    static constexpr int32_t four[2][2][4] = {{{0x03, 0x0C, 0x30, 0xC0}, {0x11, 0x22, 0x44, 0x88}},
                                              {{0x03, 0x30, 0x0C, 0xC0}, {0x11, 0x44, 0x22, 0x88}}};
    static constexpr int32_t one[4] = {0xFF, -1, -1, -1};
    const int32_t* masks = nullptr;
    switch (nbrChannels) {
    case 1:
        masks = one;
        shift = 0;
        break;
    case 2:
        masks = two[swap ? 1 : 0][alt ? 1 : 0];
        shift = 1;
        break;
    case 4:
        masks = four[swap ? 1 : 0][alt ? 1 : 0];
        shift = 2;
        break;
    default:
        break;
    }
    mask = masks != nullptr && channel >= 0 && channel < 4 ? masks[channel] : -1;
}

namespace {

constexpr uint32_t Tor166EnableClkDiv = 0x00000010;
constexpr uint32_t Tor166StartWindowCal = 0xFF005F11;
constexpr uint32_t Tor166StartWordCal = 0xFF005F12;
constexpr uint32_t Tor166StartChannelCal = 0xFF005F14;
constexpr uint32_t Tor166WindowFound = 0x1;
constexpr uint32_t Tor166WordsAligned = 0x2;
constexpr uint32_t Tor166ChannelsAligned = 0x4;
constexpr uint32_t Tor166CalComplete = 0x8;
constexpr uint32_t Tor166FifoFull = 0x80000000;
constexpr uint32_t Tor166FifoReset = 0x80;
constexpr uint32_t Tor166FifoStore = 0x40;
constexpr int32_t Tor166CalPolls = 1000;
constexpr int32_t Tor166WindowCalWait = 50;
constexpr uint32_t Tor166MoveDown = 0x1FF1;
constexpr uint32_t Tor166MoveUp = 0x1FF2;
constexpr int32_t Tor166FifoChecks = 9;
constexpr uint32_t Tor166FifoCheckWait = 1000;
constexpr uint32_t Tor166FifoStepWait = 10;
constexpr uint32_t Tor166FifoWords = 0x4000;
constexpr int32_t Tor166FifoEntries = 4088;
constexpr int32_t Tor166EntryHalfWords = 8;
constexpr int32_t Tor166MaxTaps = 64;
constexpr int32_t Tor166MaxBufferBytes = 8192;
constexpr int32_t Tor166CalPoints = 9;
constexpr int32_t Tor166NegMargin = 9;
constexpr int32_t Tor166PosMargin = 10;

// Six bits per line: bits 0-4 in the first idelay word, bits 5-7 and the
// overflow bit in the second.
int32_t Tor166CalPoint(uint32_t idelay0, uint32_t idelay1, int32_t line)
{
    const uint32_t word = line < 5 ? idelay0 : idelay1;
    const int32_t field = line < 5 ? line : line - 5;
    return static_cast<int32_t>((word >> (6 * field)) & 0x3F);
}

// The 16-bit value of a port in a FIFO entry, sign-extended: each entry
// holds one value per port, in port order, the lower half of a word first.
int32_t Tor166FifoValue(const std::vector<uint32_t>& fifo, int32_t entry, int32_t port)
{
    const size_t half = static_cast<size_t>(entry) * Tor166EntryHalfWords + static_cast<size_t>(port);
    const uint32_t word = fifo[half / 2];
    return static_cast<int16_t>(static_cast<uint16_t>((half % 2) != 0 ? word >> 16 : word));
}

// Follows the port's ramp (a 9-bit count) from entry 0 and records the
// first entry that breaks it, with the port's captured values when the
// caller gave a buffer.
void Tor166RecordCaptureError(const std::vector<uint32_t>& fifo, int32_t port, int32_t steps,
                              MvTOR166CaptureMarginInfo& margin)
{
    int32_t expected = Tor166FifoValue(fifo, 0, port);
    for (int32_t entry = 1; entry < Tor166FifoEntries; ++entry) {
        expected = (expected + 1) & 0x1FF;
        const int32_t value = Tor166FifoValue(fifo, entry, port);
        if (value == expected) {
            continue;
        }
        margin.nbrSteps = steps;
        margin.failIndex = entry;
        margin.failValue = value;
        margin.expectedValue = expected;
        if (margin.buffer != nullptr) {
            for (int32_t index = 0; index < margin.bufferSize / 2; ++index) {
                margin.buffer[index] = static_cast<ViInt16>(Tor166FifoValue(fifo, index, port));
            }
        }
        return;
    }
}

void Tor166RaiseAdjustment(DDrStatus& result)
{
    HW_KeepLargerCode(result, DDrStatus(MORVANE_ERROR_TOR_ADC_ADJUSTMENT));
}

} // namespace

DDrStatus TRcTOR166::WaitForAdcPortCalEnd(HW_ListExec& list, uint32_t& status, int32_t waitUs)
{
    list.Clear();
    status = 0;
    if (waitUs > 0) {
        Wait1us(list, static_cast<uint32_t>(waitUs));
    }
    Read(list, GetRegister(AdcPortStatus), &status, " -> Check for Cal Complete");
    DDrStatus result;
    const bool simulated = IsSimulated();
    int32_t executions = 0;
    while (executions < Tor166CalPolls && (Tor166Answered(status) & Tor166CalComplete) == 0 &&
           !Tor166IsError(result)) {
        result.KeepWorse(list.Execute(m_control->GetDevice()));
        ++executions;
        if (simulated) {
            status |= Tor166CalComplete;
        }
    }
    list.Clear();
    for (const auto& port : m_ports) {
        Read(list, port->GetRegister(TRcTOR166AdcPort::AlignmentStatus), nullptr);
        Read(list, port->GetRegister(TRcTOR166AdcPort::Idelay0Status), nullptr);
        Read(list, port->GetRegister(TRcTOR166AdcPort::Idelay1Status), nullptr);
    }
    result.KeepWorse(Execute(list));
    if (executions == Tor166CalPolls && (Tor166Answered(status) & Tor166CalComplete) == 0) {
        Tor166RaiseAdjustment(result);
    }
    return result;
}

void TRcTOR166::LogAdcPortFailure(uint32_t status) const
{
    uint32_t values[4][3] = {};
    for (size_t port = 0; port < 4 && port < m_ports.size(); ++port) {
        values[port][0] = m_ports[port]->GetRegister(TRcTOR166AdcPort::AlignmentStatus).GetReadVal();
        values[port][1] = m_ports[port]->GetRegister(TRcTOR166AdcPort::Idelay0Status).GetReadVal();
        values[port][2] = m_ports[port]->GetRegister(TRcTOR166AdcPort::Idelay1Status).GetReadVal();
    }
    DDrLogTOR(nullptr,
              "TOR166 Window Capture Calibration failed!\n    ADC Port Status     = 0x%08x\n"
              "    Port 0 Align Status = 0x%08x, idelay0 = 0x%08x, idelay1 = 0x%08x\n"
              "    Port 1 Align Status = 0x%08x, idelay0 = 0x%08x, idelay1 = 0x%08x\n"
              "    Port 2 Align Status = 0x%08x, idelay0 = 0x%08x, idelay1 = 0x%08x\n"
              "    Port 3 Align Status = 0x%08x, idelay0 = 0x%08x, idelay1 = 0x%08x\n",
              status, values[0][0], values[0][1], values[0][2], values[1][0], values[1][1], values[1][2],
              values[2][0], values[2][1], values[2][2], values[3][0], values[3][1], values[3][2]);
}

DDrStatus TRcTOR166::CalibrateWindowCapture()
{
    HW_ListExec list(Tor166Text("TOR166 #%i Cal. Window Capture", m_index).c_str());
    Write(list, GetRegister(AdcPortControl), Tor166EnableClkDiv, " -> Enable CLKDIV");
    Write(list, GetRegister(AdcPortControl), Tor166StartWindowCal, " -> Start Cal");
    DDrStatus result = Execute(list);
    if (Tor166IsError(result)) {
        return result;
    }
    uint32_t status = 0;
    result.KeepWorse(WaitForAdcPortCalEnd(list, status, Tor166WindowCalWait));
    if ((Tor166Answered(status) & Tor166WindowFound) == 0 && !IsSimulated()) {
        Tor166RaiseAdjustment(result);
    }
    if (Tor166IsError(result)) {
        LogAdcPortFailure(status);
    }
    return result;
}

bool TRcTOR166::StartAdcPortCal(const std::string& name, const char* check, uint32_t prerequisites,
                                uint32_t command, uint32_t resultBit, uint32_t& status, DDrStatus& result)
{
    HW_ListExec list(name.c_str());
    Read(list, GetRegister(AdcPortStatus), &status, check);
    result = Execute(list);
    const bool simulated = IsSimulated();
    if (!simulated && (Tor166Answered(status) & prerequisites) != prerequisites) {
        result = MORVANE_ERROR_TOR_ADC_ADJUSTMENT;
        return false;
    }
    Write(list, GetRegister(AdcPortControl), command, " -> Start Cal");
    result.KeepWorse(Execute(list));
    if (Tor166IsError(result)) {
        return false;
    }
    result.KeepWorse(WaitForAdcPortCalEnd(list, status, 1));
    if ((Tor166Answered(status) & resultBit) == 0 && !simulated) {
        Tor166RaiseAdjustment(result);
    }
    return true;
}

DDrStatus TRcTOR166::CalibrateWordAlignment()
{
    uint32_t status = 0;
    DDrStatus result;
    if (StartAdcPortCal(Tor166Text("TOR166 #%i Cal. Word Align", m_index), " -> Check Window Captured",
                        Tor166WindowFound, Tor166StartWordCal, Tor166WordsAligned, status, result) &&
        Tor166IsError(result)) {
        LogAdcPortFailure(status);
    }
    return result;
}

DDrStatus TRcTOR166::CalibrateChannelAlignment()
{
    uint32_t status = 0;
    DDrStatus result;
    if (!StartAdcPortCal(Tor166Text("TOR166 #%i Cal. Channel Align", m_index), " -> Check Word Aligned",
                         Tor166WindowFound | Tor166WordsAligned, Tor166StartChannelCal, Tor166ChannelsAligned,
                         status, result)) {
        return result;
    }
    HW_ListExec list(Tor166Text("TOR166 #%i Cal. Channel Align", m_index).c_str());
    for (const auto& port : m_ports) {
        Read(list, port->GetRegister(TRcTOR166AdcPort::Idelay0Status), nullptr);
        Read(list, port->GetRegister(TRcTOR166AdcPort::Idelay1Status), nullptr);
    }
    result.KeepWorse(Execute(list));
    // The points of the last alignment that succeeded stay until the next
    // one: a failed one's delays were never settled, and kept they would
    // show in calibration dumps and the window test as calibrated.
    const bool aligned = !Tor166IsError(result);
    for (const auto& port : m_ports) {
        const uint32_t idelay0 = port->GetRegister(TRcTOR166AdcPort::Idelay0Status).GetReadVal();
        const uint32_t idelay1 = port->GetRegister(TRcTOR166AdcPort::Idelay1Status).GetReadVal();
        for (int32_t line = 0; aligned && line < Tor166CalPoints; ++line) {
            port->GetAttribute(line).Set(Tor166CalPoint(idelay0, idelay1, line),
                                         UTlAttrA::Consistency::UpdateAttribute);
        }
        port->GetAttribute(Tor166NegMargin).Set(-1, UTlAttrA::Consistency::UpdateAttribute);
        port->GetAttribute(Tor166PosMargin).Set(-1, UTlAttrA::Consistency::UpdateAttribute);
    }
    if (Tor166IsError(result)) {
        LogAdcPortFailure(status);
    }
    return result;
}

DDrStatus TRcTOR166::TestAdcCaptureWindow(int32_t (*calPoints)[9], MvTOR166CaptureMarginInfo (*margins)[2])
{
    if (margins == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    if (calPoints != nullptr) {
        for (int32_t port = 0; port < MaxAdcPorts; ++port) {
            std::fill_n(calPoints[port], Tor166CalPoints, -1);
        }
        for (const auto& port : m_ports) {
            for (int32_t line = 0; line < Tor166CalPoints; ++line) {
                calPoints[port->GetPort()][line] = port->GetAttribute(line).Get();
            }
        }
    }
    for (int32_t port = 0; port < MaxAdcPorts; ++port) {
        for (int32_t direction = 0; direction < 2; ++direction) {
            MvTOR166CaptureMarginInfo& margin = margins[port][direction];
            margin.nbrSteps = -1;
            margin.failIndex = -1;
            margin.failValue = -1;
            margin.expectedValue = -1;
            margin.bufferSize = std::clamp(margin.bufferSize, 0, Tor166MaxBufferBytes);
        }
    }
    std::vector<uint32_t> fifo(Tor166FifoWords);
    DDrStatus result;
    for (int32_t direction = 0; direction < 2 && !Tor166IsError(result); ++direction) {
        if (!TestCaptureDirection(direction, margins, fifo, result)) {
            Tor166RaiseAdjustment(result);
        }
    }
    return result;
}

bool TRcTOR166::TestCaptureDirection(int32_t direction, MvTOR166CaptureMarginInfo (*margins)[2],
                                     std::vector<uint32_t>& fifo, DDrStatus& result)
{
    uint32_t status = 0;
    HW_ListExec check("Check FIFO Full");
    Wait1us(check, Tor166FifoCheckWait);
    Read(check, GetRegister(AdcPortStatus), &status, " -> Check FIFO Full");
    HW_RegisterA& control = GetRegister(AdcPortControl);
    const uint32_t held = control.RequestedVal() & ~(Tor166FifoReset | Tor166FifoStore);
    HW_ListExec step("Test ADC Capture Window");
    for (const auto& port : m_ports) {
        Write(step, port->GetRegister(TRcTOR166AdcPort::AlignmentSet),
              direction == 0 ? Tor166MoveDown : Tor166MoveUp, " -> Move Idelay");
    }
    Wait1us(step, Tor166FifoStepWait);
    Write(step, control, held | Tor166FifoReset, " -> Reset FIFO");
    Wait1us(step, Tor166FifoStepWait);
    Write(step, control, held | Tor166FifoStore, " -> Start storing to FIFO");
    Write(step, control, held, " -> Clear FIFO store bit");
    int32_t steps = 0;
    // Every step moved every port's delays by a tap: they are moved back as
    // many taps, once, however the test ends. Left moved by a test that
    // threw (out of memory), the ports would capture off their calibrated
    // points from then on.
    const auto restore = [&] {
        step.Clear();
        for (int32_t restored = 0; restored < steps; ++restored) {
            for (const auto& port : m_ports) {
                Write(step, port->GetRegister(TRcTOR166AdcPort::AlignmentSet),
                      direction == 0 ? Tor166MoveUp : Tor166MoveDown, " -> Restore Idelay");
            }
        }
        const DDrStatus restoredStatus = Execute(step);
        steps = 0;
        return restoredStatus;
    };
    bool complete = false;
    try {
        complete = StepCaptureDirection(direction, margins, fifo, step, check, status, steps, result);
        result.KeepWorse(restore());
    } catch (...) {
        restore();
        throw;
    }
    return complete;
}

bool TRcTOR166::StepCaptureDirection(int32_t direction, MvTOR166CaptureMarginInfo (*margins)[2],
                                     std::vector<uint32_t>& fifo, HW_ListExec& step, HW_ListExec& check,
                                     uint32_t& status, int32_t& steps, DDrStatus& result)
{
    const bool simulated = IsSimulated();
    bool complete = false;
    bool ended = false;
    while (!ended) {
        result.KeepWorse(step.Execute(m_control->GetDevice()));
        ++steps;
        status = 0;
        for (int32_t checks = 0; checks < Tor166FifoChecks && (Tor166Answered(status) & Tor166FifoFull) == 0;
             ++checks) {
            result.KeepWorse(check.Execute(m_control->GetDevice()));
        }
        if ((Tor166Answered(status) & Tor166FifoFull) == 0 && !simulated) {
            HW_KeepLargerCode(result, DDrStatus(MORVANE_ERROR_ACQ_TIMEOUT));
            return true;
        }
        result.KeepWorse(m_firmware->ReadIndirectBuffer(CaptureFifoBuffer, 0, Tor166FifoWords, fifo.data(),
                                                        nullptr, nullptr));
        if (Tor166IsError(result)) {
            return false;
        }
        bool allFailed = true;
        for (const auto& port : m_ports) {
            MvTOR166CaptureMarginInfo& margin = margins[port->GetPort()][direction];
            if (margin.nbrSteps < 0) {
                Tor166RecordCaptureError(fifo, port->GetPort(), steps, margin);
            }
            allFailed = allFailed && margin.nbrSteps >= 0;
        }
        complete = allFailed;
        ended = allFailed || steps >= Tor166MaxTaps || Tor166IsError(result);
    }
    return complete;
}

#include "TRcTOR366.h"

#include "DDrDevice.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcBoardDelay.h"
#include "TRcDesc.h"
#include "TRcInstrStateMachine.h"
#include "TRcLUVSetup.h"
#include "UTlFunc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr UTlVar::Status Coherent = UTlVar::Status::Coherent;
constexpr uint32_t SegmentNumberMask = 0x1FFF;
constexpr uint32_t NoDepth = 0xFFFFF;
constexpr int32_t UnwrittenDepth = 1067008;
constexpr int32_t BlockWords = 1024;
constexpr uint32_t MemoryPatterns[] = {0xAAAAAAAA, 0x55555555, 0x00000000, 0xFFFFFFFF};
constexpr int32_t InternalDepthLimit = 0x20000;

struct RegisterEntry
{
    const char* name;
    int32_t offset;
    int32_t kind; // 0 read/write, 1 write only, 2 read only
};

constexpr RegisterEntry RegisterMap[TRcTOR366::NbrChipRegisters] = {
    {"Reset", 0, 1},
    {"Control1", 0, 0},
    {"Control2", 4, 0},
    {"Control3", 8, 0},
    {"Segment Number", 12, 0},
    {"Segment Depth", 16, 0},
    {"Depth Counter", 20, 0},
    {"Main Memory Start Address", 24, 0},
    {"Main Memory Current Address", 28, 0},
    {"Main Memory Raw Data", 32, 0},
    {"Main Memory Formatted Data", 36, 0},
    {"Segment Memory Data", 40, 0},
    {"PreTrigger Value", 44, 0},
    {"PostTrigger Value", 48, 0},
    {"TDC Value", 52, 2},
    {"Direct Demux Port Access", 56, 0},
    {"Direct Fast IO Write", 60, 1},
    {"Version Number", 60, 2},
};

std::unique_ptr<HW_RegisterA> MakeRegister(HW_Control* control, const char* prefix,
                                           const RegisterEntry& entry, int32_t base)
{
    const int32_t address = base + entry.offset;
    if (entry.kind == 1) {
        return std::make_unique<HW_Reg32BitWO>(control, prefix, entry.name, address);
    }
    if (entry.kind == 2) {
        return std::make_unique<HW_Reg32BitRO>(control, prefix, entry.name, address);
    }
    return std::make_unique<HW_Reg32Bit>(control, prefix, entry.name, address);
}

int64_t Modulo(int64_t value, int64_t divisor)
{
    if (divisor <= 0) {
        return 0;
    }
    const int64_t rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

} // namespace

TRcTOR366::TRcTOR366(const TRcDesc& desc, HW_Control* control, int32_t chanNbr, int32_t digitizer,
                     int32_t chipIndex)
    : m_control(control), m_desc(&desc), m_bytesPerSample(desc.GetNbrOfDataBits() > 8 ? 2 : 1),
      m_readBytesPerSample(m_bytesPerSample), m_chanNbr(chanNbr), m_chipIndex(chipIndex),
      m_typeFour(desc.GetDigitizerType() == 4)
{
    char prefix[64];
    if (desc.GetHasLUV361()) {
        std::snprintf(prefix, sizeof prefix, "ADC%1d TOR366", chipIndex);
    } else {
        std::snprintf(prefix, sizeof prefix, "Ch%1d Dig%1d TOR366", chanNbr, digitizer);
    }
    const int32_t base = BaseAddress + ChipStride * chipIndex;
    for (size_t index = 0; index < m_registers.size(); ++index) {
        m_registers[index] = MakeRegister(control, prefix, RegisterMap[index], base);
    }
    if (chipIndex == 0) {
        m_formattedPort =
            std::make_unique<HW_Reg32Bit>(control, "Multi-TOR Formatted R/W", FormattedPortAddress);
    }
    GetRegister(RegReset).SetVal(1);
}

TRcTOR366::~TRcTOR366() = default;

void TRcTOR366::AddToLoadLists(HW_Control* control)
{
    if (control == nullptr) {
        return;
    }
    for (Register reg : {RegReset, RegControl2, RegControl3, RegSegmentNumber, RegSegmentDepth, RegPreTrigger,
                         RegPostTrigger, RegControl1}) {
        control->AddToList(&GetRegister(reg), "FullSetup", "ReloadSetup");
    }
    if (m_chipIndex == 0) {
        control->AddToList(&GetRegister(RegControl1), "ForcedTrigger");
    }
    control->AddToList(&GetRegister(RegReset), "Reset");
    control->AddToList(&GetRegister(RegVersionNumber), "Version");
}

uint32_t TRcTOR366::CodeControl1(const TRcTbSetup& tb, const TRcBoardConfA& conf, const TRcAcqSetup& acq,
                                 int32_t position) const
{
    const int32_t mode = acq.GetAcqMode(Coherent);
    // The mode's option is its flags (sequence wrap, auto restart), not the
    // modifier stored beside them.
    const TRcDescBoardA::AcqModeFlag option = acq.GetAcqModeFlags(Coherent);
    const int32_t torsPerAdc = conf.GetNbrTORsPerADC();
    const int32_t combination = m_desc->GetChanCombination();
    uint32_t value = 0;
    if ((tb.GetMemSegments(Coherent) >= 2 && mode == 0 && option == TRcDescBoardA::FlagSequenceWrap) ||
        (mode == 1 && option == TRcDescBoardA::FlagAutoRestart)) {
        value |= 0x10;
    }
    if (m_externalMemory || mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 5 || mode == 7) {
        value |= ExternalMemoryControl1;
    }
    if (m_desc->GetExternalTDC()) {
        value |= 0x40;
    }
    value |= (static_cast<uint32_t>(conf.GetTorTDCSynchro()) & 3) << 8;
    value |= 0x800;
    if (combination == 12 || combination == 14) {
        value |= (m_chipIndex % 2) != 0 ? 0x25000 : 0x14000;
    } else if (conf.GetTorInputMode() == 7) {
        value |= 0x34000;
    } else {
        value |= position != 0 ? 0x25000 : 0x14000;
    }
    if (tb.GetConnectionTest()) {
        value = (value & ~0x47000u) | 0x46000;
    }
    if (torsPerAdc >= 2 && position < torsPerAdc - 1) {
        value |= 0x40000;
    }
    const int32_t binary = conf.GetTorSparserBin() & 3;
    const bool otherSparser = conf.GetTorSparserDec() != 0 || conf.GetTorSparserFive() != 0;
    value |= static_cast<uint32_t>(binary) << 22;
    value |= (static_cast<uint32_t>(conf.GetTorSparserDec()) & 7) << 24;
    value |= (static_cast<uint32_t>(conf.GetTorSparserFive()) & 1) << 27;
    int32_t phase = 0;
    if (binary == 1) {
        const int32_t p = 2 * m_posInSignal / m_torsPerSignal;
        phase = otherSparser ? 3 * p : p;
    } else if (binary == 2) {
        const int32_t p = 4 * m_posInSignal / m_torsPerSignal;
        phase = otherSparser && (p % 2) != 0 ? p + 2 : p;
    } else if (binary == 3) {
        phase = 8 * m_posInSignal / m_torsPerSignal;
    }
    value |= (static_cast<uint32_t>(phase) & 7) << 28;
    return value;
}

uint32_t TRcTOR366::CodeControl2(const TRcBoardConfA& conf, const TRcAcqSetup& acq, int32_t position,
                                 bool busTest) const
{
    const int32_t inputMode = conf.GetTorInputMode();
    const int32_t combination = m_desc->GetChanCombination();
    uint32_t value = m_desc->GetIsNotRevA() ? 0xEEEE : 0xCACA;
    if (inputMode != 7 && !conf.GetDoNotSwapInputB()) {
        value |= 0x20000;
    }
    if (combination != 12 && combination != 14) {
        if (!busTest) {
            const int32_t mode = position != 0 ? conf.GetTorSlaveMode() : inputMode;
            value |= (static_cast<uint32_t>(mode) & 7) << 28;
        }
    } else {
        const bool odd = (m_chipIndex % 2) != 0;
        uint32_t field = 0;
        if (inputMode == 7) {
            field = odd ? 2 : 5;
        } else if (inputMode == 8) {
            field = odd ? 1 : 4;
        } else if (inputMode == 6) {
            field = odd ? 3 : 5;
        }
        value |= field << 28;
    }
    if (acq.GetAcqMode(Coherent) == 1 && !m_desc->GetUseGrayCodeForSlave() && !m_desc->GetHasProcUnit()) {
        value |= 0x100000;
    }
    if (m_typeFour) {
        value |= 0x3000000;
    }
    return value;
}

uint32_t TRcTOR366::CodeControl3(const TRcBoardConfA& conf, int32_t position, bool busTest) const
{
    const int32_t torsPerAdc = conf.GetNbrTORsPerADC();
    uint32_t value = (conf.GetTorInputMode() == 7 || m_typeFour) && !m_desc->GetIsNotRevA() ? 0 : 0xC00;
    value &= ~0x300000u;
    value &= ~0x40u;
    value |= 0x100040;
    if (torsPerAdc >= 2 && position < torsPerAdc - 1) {
        value = (value & ~7u) | 6;
    }
    if (busTest) {
        value = (value & ~7u) | 4;
    }
    return value;
}

DDrSettlingTime TRcTOR366::ConfigureForNewSetup(const TRcChannelSetup& /*channel*/, const TRcLUVSetup& luv,
                                                const TRcTbSetup& tb, const TRcBoardConfA& conf,
                                                const TRcAcqSetup& acq, const TRcBoardDelay& delay)
{
    m_boardDelay = delay.GetDelay();
    m_externalMemory = tb.GetMemUsage(Coherent) != TRcTbSetup::MemoryInternal;
    m_acqGroup = tb.GetAcqGroup(Coherent);
    m_tdcBinTime = delay.GetTDCTimePerBin();
    m_sparserMask = conf.GetSparserCountMaskTDC();
    m_adcPipeline = conf.GetADCPipelineSize();
    m_trigDelay = tb.GetDelay(Coherent);
    m_sampInterval = tb.GetSampInterval(Coherent);
    m_nbrAcqSegments = -1;
    m_readBytesPerSample = luv.GetPath() == 0 && m_desc->GetChanCombination() == 11 ? 2 : m_bytesPerSample;
    if (tb.GetClockState(Coherent) == MvCkExtContinuous) {
        const double frequency = tb.GetExtCkSampFreq(Coherent);
        m_sampInterval = frequency > 0.0 ? 1.0 / frequency : 0.0;
    }
    m_useTDC = conf.GetUseTDC();
    m_noTriggerPos = tb.GetClockState(Coherent) == MvCkExtStartStop || acq.GetStartOnTrig(Coherent);
    // A setup that gives no chip per signal counts as one.
    m_torsPerSignal = std::max(luv.GetTotNbrTORsPerSignal(), 1);
    m_posInSignal = m_chipIndex % m_torsPerSignal;
    const int32_t torsPerAdc = std::max(conf.GetNbrTORsPerADC(), 1);
    const int32_t position = m_posInSignal % torsPerAdc;
    const bool busTest = tb.GetConnectionTest();

    m_control1 = CodeControl1(tb, conf, acq, position);
    m_control2 = CodeControl2(conf, acq, position, busTest);
    m_control3 = CodeControl3(conf, position, busTest);
    GetRegister(RegControl1).SetVal(m_control1);
    GetRegister(RegControl2).SetVal(m_control2);
    GetRegister(RegControl3).SetVal(m_control3);
    m_segNumberWord = (static_cast<uint32_t>(tb.GetMemSegments(Coherent) - 1) & SegmentNumberMask) << 16;
    GetRegister(RegSegmentNumber).SetVal(m_segNumberWord);
    m_segDepth = UTlFunc::Clip_u64Tos32(conf.GetTorSegmentDepthPerTOR());
    GetRegister(RegSegmentDepth).SetVal(SegmentDepthWord());
    if (acq.GetAcqMode(Coherent) == 1 && !m_desc->GetHasProcUnit()) {
        const int64_t groups =
            m_sampInterval > 0.0 && m_acqGroup > 0
                ? static_cast<int64_t>(UTlFunc::WholeSteps(m_trigDelay / m_sampInterval)) / m_acqGroup
                : 0;
        GetRegister(RegPreTrigger).SetVal(static_cast<uint32_t>(std::max<int64_t>(4, groups)));
        GetRegister(RegPostTrigger).SetVal(3);
    } else {
        GetRegister(RegPreTrigger).SetVal(static_cast<uint32_t>(conf.GetTorPreTrigPerTOR()));
        GetRegister(RegPostTrigger).SetVal(static_cast<uint32_t>(conf.GetTorPostTrigPerTOR()));
    }
    m_invertDataOrder = conf.GetInvertDataOrder();
    const int32_t inputMode = conf.GetTorInputMode();
    m_fineDemux = inputMode == 2 || inputMode == 3 || inputMode == 5 || inputMode == 6 || inputMode == 7;
    m_sparsing = ExtractSparsingFactor();
    if (m_useTDC) {
        // Worked out in the caller's rounding mode: a period or a fine step a
        // rounding below a whole picosecond is that picosecond, not the one
        // before.
        m_tsPeriodPs = UTlFunc::TruncOrZero_f64Tos64(UTlFunc::WholeSteps(conf.GetTStampPeriod() * 1e12));
        m_tsFinePs = UTlFunc::TruncOrZero_f64Tos64(
            UTlFunc::WholeSteps(m_sampInterval * 1e12 * m_torsPerSignal / m_sparsing));
    } else {
        m_tsPeriodPs = 0;
        m_tsFinePs = 0;
    }
    StartRunOfSegments();
    m_configured = true;
    return DDrSettlingTime();
}

void TRcTOR366::ConfigureForSetupReload()
{
    GetRegister(RegControl1).SetVal(m_control1);
    GetRegister(RegControl3).SetVal(m_control3);
    GetRegister(RegSegmentNumber).SetVal(m_segNumberWord);
    StartRunOfSegments();
    m_nbrAcqSegments = -1;
}

void TRcTOR366::StartRunOfSegments()
{
    m_lastCoarse = 0;
    m_coarseWraps = 0;
    m_lastCoarseSegment = 0;
    m_followedStamps.Clear();
}

void TRcTOR366::ForcedTriggerSet()
{
    GetRegister(RegControl1).SetVal(m_control1 | 8);
}

uint32_t TRcTOR366::GetTORCtrl(int32_t index) const
{
    switch (index) {
    case 1:
        return m_control1;
    case 2:
        return m_control2;
    case 3:
        return m_control3;
    default:
        return 0;
    }
}

int32_t TRcTOR366::NbrBytesInSegmentImage(int32_t /*segments*/) const
{
    return m_acqGroup * m_segDepth * m_bytesPerSample;
}

uint32_t TRcTOR366::SegmentDepthWord() const
{
    return m_segDepth == UnwrittenDepth ? 0 : static_cast<uint32_t>(m_segDepth);
}

int32_t TRcTOR366::TranslateCounterToAddress(int64_t counter) const
{
    const int64_t position = counter < m_segDepth ? m_segDepth - counter - 1 : 0;
    return static_cast<int32_t>(std::clamp<int64_t>(position, 0, std::max(m_segDepth - 1, 0)));
}

void TRcTOR366::Queue(Register reg, uint32_t value)
{
    m_control->XListAdd(GetRegister(reg), HW_Control::WriteDev, value);
}

void TRcTOR366::QueueRead(Register reg, uint32_t count)
{
    m_control->XListAdd(GetRegister(reg), HW_Control::ReadDev, count);
}

int32_t TRcTOR366::ReadNbrAcquiredSegments(bool force, bool adjustDown)
{
    if (m_nbrAcqSegments != -1 && !force) {
        return m_nbrAcqSegments;
    }
    uint32_t word = 0;
    QueueRead(RegSegmentNumber, 1);
    const int32_t returned = m_control->XListExe(&word, true);
    // A read that got no word learnt nothing of the acquisition: its 0 would
    // answer no segment while it runs, and -1, the count of no controller,
    // once adjusted down after a stop. The segments the module was loaded
    // with stand for it, and it is asked again next time.
    if (returned < 1 || m_control->XListStatus().GetSeverity() > 1) {
        return static_cast<int32_t>((m_segNumberWord >> 16) & SegmentNumberMask) + 1;
    }
    const auto read = static_cast<int32_t>(word & SegmentNumberMask);
    if (force) {
        return read;
    }
    m_nbrAcqSegments = read + (adjustDown ? -1 : 1);
    return m_nbrAcqSegments;
}

void TRcTOR366::PrepareForStopAddress(int32_t segment)
{
    Queue(RegControl1, m_control1 & ~0x7020u);
    Queue(RegControl3, (m_control3 & ~0x300000u) | 0x100000);
    Queue(RegSegmentNumber, static_cast<uint32_t>(segment) + m_segNumberWord);
    QueueRead(RegSegmentMemoryData, 1);
}

DDrStatus TRcTOR366::GetDescriptor(int32_t segment, int32_t* counter, uint32_t* words)
{
    uint32_t stop = 0;
    PrepareForStopAddress(segment);
    m_control->XListExe(&stop, true);
    DDrStatus status = m_control->XListStatus();
    if (counter != nullptr) {
        *counter = static_cast<int32_t>(stop);
    }
    const int64_t record = m_externalMemory ? segment
                                            : TranslateCounterToAddress(static_cast<int32_t>(stop)) +
                                                  static_cast<int64_t>(segment) * m_segDepth;
    uint32_t descriptor[4] = {};
    Queue(RegMainMemoryCurrent, static_cast<uint32_t>(record * 16));
    QueueRead(RegMainMemoryRawData, 4);
    m_control->XListExe(descriptor, true);
    status.KeepWorse(m_control->XListStatus());
    if (words != nullptr) {
        std::copy(std::begin(descriptor), std::end(descriptor), words);
    }
    return status;
}

int32_t TRcTOR366::ExtractSparsingFactor() const
{
    const uint32_t binary = (m_control1 >> 22) & 3;
    int32_t factor = 1 << binary;
    if ((m_control1 & (1u << 27)) != 0) {
        factor *= 5;
    }
    for (uint32_t decimal = (m_control1 >> 24) & 7; decimal > 0; --decimal) {
        factor *= 10;
    }
    return factor;
}

int32_t TRcTOR366::ExtractTDC(uint32_t word3) const
{
    if (m_desc->GetExternalTDC()) {
        return static_cast<int32_t>(((word3 + 0x8000000u) >> 16) & 0xFFF);
    }
    return static_cast<int32_t>((word3 >> 16) & 0x7F);
}

void TRcTOR366::ExtractTriggerPntB(int32_t flags, const uint32_t* words, int32_t counter, int64_t* horPos,
                                   double* fraction) const
{
    int64_t position = 0;
    double fractionValue = 0.0;
    if ((words[3] & NoValidTrigger) != 0) {
        int64_t record = TranslateCounterToAddress(counter) + 2;
        if (record >= m_segDepth) {
            record -= m_segDepth;
        }
        position = record * m_acqGroup;
    } else {
        const int64_t address = TranslateCounterToAddress(static_cast<int32_t>(words[0] >> 12));
        const int64_t sv = ExtractSparSv(words[2]);
        const int64_t s = std::max(m_sparsing, 1);
        int64_t phase = 0;
        double offset = 0.0;
        if (s == 1) {
            if (m_acqGroup == 8) {
                phase = sv & m_sparserMask;
            } else if (m_fineDemux) {
                phase = sv & 0xF;
            } else {
                phase = (sv & 7) * 2;
            }
        } else {
            phase = (words[3] >> 12) & 7;
            if (m_acqGroup != 8) {
                phase = 2 * phase - (sv % (2 * s)) / s;
            }
            offset = -static_cast<double>(sv % s) / static_cast<double>(s) * m_torsPerSignal * m_sampInterval;
        }
        double t = 0.0;
        if (m_useTDC) {
            t = m_boardDelay + ((flags & 1) != 0 ? 0.0 : ExtractTDC(words[3]) * m_tdcBinTime);
        }
        int64_t u = 0;
        int64_t w = 0;
        double v = 0.0;
        // Before any setup there is no interval to count samples in. The
        // time per bin comes with a restore of the registers from what a
        // client saved: a time beyond every sample count counts none.
        if (m_sampInterval > 0.0) {
            u = UTlFunc::TruncOrZero_f64Tos64(std::floor(t / m_sampInterval));
            v = (m_trigDelay - (t - static_cast<double>(u) * m_sampInterval + offset)) / m_sampInterval;
            // A delay of whole samples counts them all, also where its
            // quotient falls one last bit below the number.
            w = UTlFunc::TruncOrZero_f64Tos64(UTlFunc::WholeStepsDown(v));
        }
        position = address * m_acqGroup - u + w + m_torsPerSignal * phase;
        // A quotient taken as its whole number puts the trigger on that
        // sample, never a last bit after it.
        fractionValue = m_useTDC ? std::min(-(v - static_cast<double>(w)), 0.0) : 0.0;
        position = Modulo(position, SegmentSamples());
    }
    if (horPos != nullptr) {
        *horPos = position;
    }
    if (fraction != nullptr) {
        *fraction = fractionValue;
    }
}

void TRcTOR366::ExtractTimeStamp(int32_t segment, const uint32_t* words, int32_t* low, int32_t* high)
{
    uint64_t stamp = 0;
    if (m_tsPeriodPs != 0 || m_tsFinePs != 0) {
        const auto coarse = static_cast<int32_t>(words[0] & 0xFFF);
        // The descriptors of every channel come from one chip, so segments
        // are read again and out of order: only a later segment whose upper
        // bits fell wrapped the counter. An earlier one read again takes the
        // wraps it was followed with; one not followed lies before the last
        // wrap when its upper bits stand above the last.
        int64_t wraps = m_coarseWraps;
        if (segment >= m_lastCoarseSegment) {
            if (coarse < m_lastCoarse) {
                ++m_coarseWraps;
            }
            m_lastCoarse = coarse;
            m_lastCoarseSegment = segment;
            wraps = m_coarseWraps;
            m_followedStamps.Record(segment, coarse, wraps);
        } else if (!m_followedStamps.WrapsFollowed(segment, coarse, &wraps) && coarse > m_lastCoarse &&
                   wraps > 0) {
            --wraps;
        }
        const uint64_t counter =
            ((static_cast<uint64_t>(wraps) << 12) + static_cast<uint64_t>(coarse)) * 0x100000000ULL +
            words[1];
        const int64_t e = (words[3] >> 8) & 0xF;
        const int64_t sv = ExtractSparSv(words[2]);
        int64_t k = 0;
        if (m_acqGroup == 8 || m_tsPeriodPs == 4 * m_tsFinePs) {
            k = (sv & 0xF) - e;
        } else {
            k = 2 * (sv & 7) - 2 * (e & 7);
        }
        if (k <= 0) {
            k += 16;
        }
        const int64_t tdc = UTlFunc::TruncOrZero_f64Tos64(ExtractTDC(words[3]) * m_tdcBinTime * 1e12);
        stamp = counter * static_cast<uint64_t>(m_tsPeriodPs) - static_cast<uint64_t>(tdc) +
                static_cast<uint64_t>(k * m_tsFinePs);
    }
    if (low != nullptr) {
        *low = static_cast<int32_t>(stamp & 0xFFFFFFFF);
    }
    if (high != nullptr) {
        *high = static_cast<int32_t>(stamp >> 32);
    }
}

DDrStatus TRcTOR366::ReadDescStd(int32_t segment, bool absolute, const TRcInstrStateMachine& stateMachine,
                                 int32_t flags, int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                 int32_t* timeStampHi)
{
    if (stateMachine.IsStoppedByUser()) {
        ReadNbrAcquiredSegments(false, true);
    }
    if (m_noTriggerPos) {
        if (horPos != nullptr) {
            *horPos = absolute ? segment * SegmentSamples() : m_adcPipeline;
        }
        if (fraction != nullptr) {
            *fraction = 0.0;
        }
        if (timeStampLo != nullptr) {
            *timeStampLo = 0;
        }
        if (timeStampHi != nullptr) {
            *timeStampHi = 0;
        }
        return DDrStatus();
    }
    int32_t counter = 0;
    uint32_t words[4] = {};
    const DDrStatus status = GetDescriptor(segment, &counter, words);
    // Words not read back are no descriptor: their time counter of 0 would
    // count a wrap for every segment read after them.
    if (status.GetSeverity() >= 2) {
        return status;
    }
    ExtractTriggerPntB(flags, words, counter, horPos, fraction);
    ExtractTimeStamp(segment, words, timeStampLo, timeStampHi);
    return status;
}

void TRcTOR366::ReadSeqWords(DDrDevice* device, uint32_t count, uint32_t* words, DDrStatus& status)
{
    if (count == 0) {
        return;
    }
    uint64_t returned = 0;
    const int32_t code =
        device->Read(words, static_cast<uint32_t>(GetRegister(RegMainMemoryRawData).GetAddress()),
                     static_cast<int32_t>(count), &returned, 0);
    status.KeepWorse(DDrStatus(code));
}

DDrStatus TRcTOR366::ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                 const TRcInstrStateMachine& stateMachine, int32_t flags, int64_t* horPos,
                                 double* fraction, int32_t* timeStampLo, int32_t* timeStampHi)
{
    if (device == nullptr || count < 0 || horPos == nullptr || fraction == nullptr ||
        timeStampLo == nullptr || timeStampHi == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    if (stateMachine.IsStoppedByUser()) {
        ReadNbrAcquiredSegments(false, true);
    }
    PrepareForStopAddress(0);
    Queue(RegDepthCounter, NoDepth);
    Queue(RegMainMemoryCurrent, 0);
    uint32_t stop = 0;
    m_control->XListExe(&stop, true);
    DDrStatus status = m_control->XListStatus();
    const auto segments = static_cast<size_t>(count);
    std::vector<uint32_t> records(4 * segments);
    std::vector<int32_t> counters(segments, 0);
    if (m_externalMemory) {
        ReadSeqWords(device, static_cast<uint32_t>(records.size()), records.data(), status);
    } else {
        const uint64_t imageWords = static_cast<uint64_t>(m_readBytesPerSample / m_bytesPerSample) *
                                    static_cast<uint64_t>(std::max(NbrBytesInSegmentImage(count) / 4, 0)) *
                                    segments;
        std::vector<uint32_t> images(static_cast<size_t>(std::min<uint64_t>(imageWords, UINT32_MAX)));
        ReadSeqWords(device, static_cast<uint32_t>(images.size()), images.data(), status);
        // Room for the stops before their reads are queued.
        std::vector<uint32_t> stops(segments, 0);
        Queue(RegSegmentNumber, m_segNumberWord);
        if (segments > 0) {
            QueueRead(RegSegmentMemoryData, static_cast<uint32_t>(segments));
        }
        m_control->XListExe(stops.empty() ? nullptr : stops.data(), true);
        status.KeepWorse(m_control->XListStatus());
        for (size_t g = 0; g < segments; ++g) {
            counters[g] = static_cast<int32_t>(stops[g]);
            const uint64_t record = static_cast<uint64_t>(TranslateCounterToAddress(counters[g])) +
                                    g * static_cast<uint64_t>(m_segDepth);
            if (4 * record + 4 <= images.size()) {
                std::copy_n(images.begin() + static_cast<std::ptrdiff_t>(4 * record), 4,
                            records.begin() + 4 * g);
            }
        }
    }
    // Records not read back would count wraps of the time counter, as a
    // single descriptor would.
    if (status.GetSeverity() >= 2) {
        return status;
    }
    for (size_t g = 0; g < segments; ++g) {
        const uint32_t* words = records.data() + 4 * g;
        if (m_noTriggerPos) {
            horPos[g] = absolute ? static_cast<int64_t>(g) * SegmentSamples() : m_adcPipeline;
            fraction[g] = 0.0;
            timeStampLo[g] = 0;
            timeStampHi[g] = 0;
            continue;
        }
        ExtractTriggerPntB(flags, words, 0, &horPos[g], &fraction[g]);
        ExtractTimeStamp(static_cast<int32_t>(g), words, &timeStampLo[g], &timeStampHi[g]);
    }
    return status;
}

int32_t TRcTOR366::ReadSparSvValue(int32_t segment)
{
    uint32_t words[4] = {};
    GetDescriptor(segment, nullptr, words);
    return ExtractSparSv(words[2]);
}

int32_t TRcTOR366::ReadTDCValue(int32_t segment)
{
    uint32_t words[4] = {};
    GetDescriptor(segment, nullptr, words);
    return ExtractTDC(words[3]);
}

int32_t TRcTOR366::PrepareForDataReadout(const TRcBoardReadOptions& /*options*/, int32_t segment,
                                         int64_t firstSample, MemoryReadFormat format)
{
    int64_t first = std::clamp<int64_t>(firstSample, INT32_MIN, INT32_MAX);
    const uint32_t c1 = m_control1 & ~0x7000u;
    uint32_t c3 = m_control3;
    if (m_torsPerSignal == 2) {
        const bool second = (m_posInSignal == 1) != m_invertDataOrder;
        c3 = (c3 & ~0x30u) | 0x20;
        c3 = (c3 & ~0xF000u) | ((second ? 0x5u : 0xAu) << 12);
    } else if (m_torsPerSignal == 4) {
        constexpr uint32_t Straight[] = {0xE, 0xD, 0xB, 0x7};
        constexpr uint32_t Inverted[] = {0xE, 0xB, 0xD, 0x7};
        const auto position = static_cast<size_t>(m_posInSignal & 3);
        c3 = (c3 & ~0x30u) | 0x30;
        c3 = (c3 & ~0xF000u) | ((m_invertDataOrder ? Inverted[position] : Straight[position]) << 12);
    } else if (m_torsPerSignal == 1) {
        if (format == 0) {
            c3 &= ~0x300u;
        } else if (format == 1) {
            c3 = (c3 & ~0x300u) | 0x200;
        } else if (format == 2) {
            c3 = (c3 & ~0x300u) | 0x300;
        }
    }
    first = Modulo(first, SegmentSamples());
    int64_t mask = 3;
    if (format != 0 || m_torsPerSignal == 2) {
        mask = 7;
    } else if (m_torsPerSignal == 4) {
        mask = 15;
    }
    const int64_t group = std::max(m_acqGroup, 1);
    const int64_t start = static_cast<int64_t>(segment) * m_segDepth * 16;
    const std::array<HW_Control::DirectWrite, 5> writes = {{
        {&GetRegister(RegControl1), c1},
        {&GetRegister(RegControl3), c3},
        {&GetRegister(RegDepthCounter),
         first == 0 ? NoDepth : static_cast<uint32_t>(m_segDepth - first / group - 1)},
        {&GetRegister(RegMainMemoryStart), static_cast<uint32_t>(start)},
        {&GetRegister(RegMainMemoryCurrent),
         static_cast<uint32_t>(start + m_readBytesPerSample * ((first - (first & mask)) / m_torsPerSignal))},
    }};
    m_control->XListAddWrites(writes);
    return static_cast<int32_t>((first & mask) * m_bytesPerSample);
}

DDrStatus TRcTOR366::InternalDeviceIO(int32_t address, uint32_t count, int32_t* values, int32_t write,
                                      int32_t space)
{
    if (values == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    if (write != 0 && write != 1) {
        return VI_ERROR_PARAMETER6;
    }
    DDrStatus result;
    const int64_t end = static_cast<int64_t>(address) + count;
    if (space == 0 || space == 1) {
        const int64_t limit = space == 0 ? InternalMemoryWords : ExternalMemoryWords;
        if (space == 1 && !m_externalMemory) {
            return MORVANE_ERROR_NO_DATA;
        }
        if (address < 0 || address > limit) {
            return VI_ERROR_PARAMETER3;
        }
        if (count == 0 || address % 4 != 0 || (space == 1 && end > limit)) {
            return VI_ERROR_PARAMETER4;
        }
        if (end > limit) {
            // At the memory's end no word is left to adapt the count to: cut
            // to none, the access would move nothing and answer the warning.
            if (address == limit) {
                return VI_ERROR_PARAMETER3;
            }
            count = static_cast<uint32_t>(limit - address);
            result = MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED;
        }
    } else if (space == 2) {
        if (address < 0 || address > SegmentMemoryWords) {
            return VI_ERROR_PARAMETER3;
        }
        if (count == 0 || end > SegmentMemoryWords) {
            return VI_ERROR_PARAMETER4;
        }
    } else {
        return VI_ERROR_PARAMETER7;
    }
    // Room for the words before the first command is queued: an access that
    // found no memory for them would leave its commands for the next list
    // of the board, its reads landing in that caller's words.
    std::vector<uint32_t> read(3 + (space == 2 ? 0 : 1) + (write == 1 ? 0 : count), 0);
    bool readBack = false;
    // An access that throws (out of memory) points the chip back all the
    // same: left on the access's control words and depth, the acquisitions
    // that follow would run on them. A put-back that throws is tried once
    // more.
    DDrStatus status;
    try {
        status = AccessMemory(read, address, count, values, write, space, readBack);
        status.KeepWorse(PointBack(read, space, readBack));
    } catch (...) {
        PointBack(read, space, readBack);
        throw;
    }
    if (status.GetSeverity() > 1) {
        return status;
    }
    return result;
}

DDrStatus TRcTOR366::AccessMemory(std::vector<uint32_t>& read, int32_t address, uint32_t count,
                                  int32_t* values, int32_t write, int32_t space, bool& readBack)
{
    if (space == 0 || space == 1) {
        Queue(RegControl1, space == 0 ? 0 : ExternalMemoryControl1);
        Queue(RegControl3, 0x100000);
        QueueRead(RegSegmentDepth, 1);
        Queue(RegSegmentDepth, 0);
        QueueRead(RegDepthCounter, 1);
        Queue(RegDepthCounter, 0);
        QueueRead(RegMainMemoryStart, 1);
        QueueRead(RegMainMemoryCurrent, 1);
        const auto byteAddress = static_cast<uint32_t>((address / 4) * 16);
        Queue(RegMainMemoryStart, byteAddress);
        Queue(RegMainMemoryCurrent, byteAddress);
    } else {
        Queue(RegControl1, 0);
        Queue(RegControl3, 0x100000);
        QueueRead(RegSegmentDepth, 1);
        Queue(RegSegmentDepth, 0);
        QueueRead(RegDepthCounter, 1);
        Queue(RegDepthCounter, 0);
        QueueRead(RegSegmentNumber, 1);
        Queue(RegSegmentNumber, static_cast<uint32_t>(address));
    }
    const Register port = space == 2 ? RegSegmentMemoryData : RegMainMemoryRawData;
    if (write == 1) {
        for (uint32_t index = 0; index < count; ++index) {
            Queue(port, static_cast<uint32_t>(values[index]));
        }
    } else {
        QueueRead(port, count);
    }
    m_control->XListExe(read.data(), true);
    const DDrStatus status = m_control->XListStatus();
    readBack = status.GetSeverity() < 2;
    const size_t saved = space == 2 ? 3 : 4;
    // A read the module refused brought no words: the caller's stay.
    if (write == 0 && readBack) {
        std::copy_n(read.begin() + static_cast<std::ptrdiff_t>(saved), count,
                    reinterpret_cast<uint32_t*>(values));
    }
    return status;
}

DDrStatus TRcTOR366::PointBack(const std::vector<uint32_t>& read, int32_t space, bool readBack)
{
    // A read-back the module refused learnt nothing of the registers: the
    // zeros it left, written back, would also be what the next start of the
    // same setup loads, so the depth and number go back as the setup gave
    // them. The number's low bits are the module's count of the segments it
    // acquired, which no setup gives: without a read-back it is not written,
    // the module keeps its count, and only the next load sends the setup's
    // number.
    Queue(RegControl1, m_control1);
    Queue(RegControl3, m_control3);
    Queue(RegSegmentDepth, readBack ? read[0] : SegmentDepthWord());
    Queue(RegDepthCounter, read[1]);
    if (space == 2) {
        if (readBack) {
            Queue(RegSegmentNumber, read[2]);
        } else {
            GetRegister(RegSegmentNumber).SetVal(m_segNumberWord);
        }
    } else {
        Queue(RegMainMemoryStart, read[2] * 16);
        Queue(RegMainMemoryCurrent, read[3] * 16);
    }
    m_control->XListExe(nullptr, true);
    return m_control->XListStatus();
}

DDrStatus TRcTOR366::AcqLock()
{
    int32_t words[4] = {LockWord, LockWord, LockWord, LockWord};
    InternalDeviceIO(LockAddress, 4, words, 1, 2);
    return AcqIsLocked() ? DDrStatus() : DDrStatus(MORVANE_ERROR_INSTRUMENT_ACQ_NOT_LOCKED);
}

DDrStatus TRcTOR366::AcqUnlock()
{
    int32_t words[4] = {};
    InternalDeviceIO(LockAddress, 4, words, 1, 2);
    // A lock not read back may still be there: a failed read counts as no
    // lock.
    bool locked = false;
    if (const DDrStatus read = ReadLock(&locked); read.GetSeverity() > 1) {
        return read;
    }
    return locked ? DDrStatus(MORVANE_ERROR_IO_WRITE) : DDrStatus();
}

bool TRcTOR366::AcqIsLocked()
{
    bool locked = false;
    ReadLock(&locked);
    return locked;
}

DDrStatus TRcTOR366::ReadLock(bool* locked)
{
    // A read the module refused leaves these zeros, no lock; one that came
    // back tells the lock even when the registers' restore after it was
    // refused, which is no read of the segment memory.
    int32_t words[4] = {};
    const DDrStatus status = InternalDeviceIO(LockAddress, 4, words, 0, 2);
    *locked = std::all_of(std::begin(words), std::end(words), [](int32_t word) { return word == LockWord; });
    return status;
}

DDrStatus TRcTOR366::WriteBlockToMemory(DDrDevice* device, uint32_t address, uint32_t value, uint32_t count)
{
    const std::vector<uint32_t> block(BlockWords, value);
    DDrStatus status;
    for (uint32_t done = 0; done < count;) {
        const uint32_t words = std::min<uint32_t>(count - done, BlockWords);
        const int32_t code = device->Write(block.data(), address, static_cast<int32_t>(words), 0);
        if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
            status = DDrStatus(code);
        }
        done += words;
    }
    return status;
}

DDrStatus TRcTOR366::ResetMemory(DDrDevice* device, int32_t depth)
{
    if (device == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    Queue(RegReset, 1);
    Queue(RegControl1, 0);
    Queue(RegControl3, 0x100000);
    for (Register reg : {RegSegmentDepth, RegDepthCounter, RegMainMemoryStart, RegMainMemoryCurrent}) {
        Queue(reg, 0);
    }
    m_control->XListExe(nullptr, true);
    DDrStatus status = m_control->XListStatus();
    const auto port = static_cast<uint32_t>(GetRegister(RegMainMemoryRawData).GetAddress());
    for (uint32_t pattern : MemoryPatterns) {
        status.KeepWorse(WriteBlockToMemory(device, port, pattern, 0x8000));
    }
    if (depth > InternalDepthLimit) {
        Queue(RegControl1, ExternalMemoryControl1);
        Queue(RegDepthCounter, 0);
        Queue(RegMainMemoryCurrent, 0);
        m_control->XListExe(nullptr, true);
        status.KeepWorse(m_control->XListStatus());
        for (uint32_t pattern : MemoryPatterns) {
            status.KeepWorse(WriteBlockToMemory(device, port, pattern, static_cast<uint32_t>(depth / 4)));
        }
    }
    return status;
}

bool TRcTOR366::HasExternalMemory(const TRcDescBoardA::AcqMode& mode, const TRcDescBoardA::AcqModeFlag& flag,
                                  const TRcDesc& desc)
{
    // An EEPROM that gives no converter per channel counts as one.
    const uint64_t depth = desc.GetMemDepthPerChanInSamples(mode, flag, false, false) /
                           static_cast<uint64_t>(std::max(desc.GetNbrOfADCsPerChannel(), 1));
    return depth > (desc.GetNbrOfDataBits() > 8 ? 65536u : 131072u);
}

void TRcTOR366::RealNbrSamples(uint64_t nomSamples, double sampInterval, int32_t acqGroup, int32_t /*unused*/,
                               double delay, const TRcTbSetup::MemoryUsage& /*usage*/, uint64_t* nbrGroup,
                               uint64_t* realNbrSamples, uint64_t* nbrStopGroups, uint64_t* nbrReservedGroups,
                               uint64_t* maxNomSamples)
{
    // The pipeline is the quotient as divided to nearest, so that a caller's
    // rounding mode does not move the memory layout of the same settings.
    const int64_t pipe =
        sampInterval > 0.0 ? static_cast<int64_t>(std::trunc(UTlFunc::QuotientToNearest(3e-7, sampInterval)))
                           : 0;
    const int64_t g =
        pipe + (sampInterval > 0.0 ? static_cast<int64_t>(UTlFunc::WholeSteps(delay / sampInterval)) : 0) + 2;
    const auto group = static_cast<uint64_t>(std::max(acqGroup, 1));
    const uint64_t h = (nomSamples + group - 1 + static_cast<uint64_t>(g)) / group;
    if (nbrGroup != nullptr) {
        *nbrGroup = h + 6;
    }
    if (realNbrSamples != nullptr) {
        *realNbrSamples = group * (h + 6);
    }
    if (nbrStopGroups != nullptr) {
        *nbrStopGroups = (group - 1 + static_cast<uint64_t>(pipe)) / group + 4;
    }
    if (nbrReservedGroups != nullptr) {
        *nbrReservedGroups = 0;
    }
    if (maxNomSamples != nullptr) {
        *maxNomSamples = group * h - static_cast<uint64_t>(g);
    }
}

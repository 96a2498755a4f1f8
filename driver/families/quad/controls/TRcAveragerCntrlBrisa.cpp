#include "TRcAveragerCntrlBrisa.h"

#include "DDrBoardId.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerChannelSetupBrisa.h"
#include "TRcAveragerSetupBrisa.h"
#include "TRcBoardConfA.h"
#include "TRcChanDesc.h"
#include "TRcFpgaFirmwareBrisa.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Fw = TRcFpgaFirmwareBrisa;
constexpr UTlVar::Status AvgCurrent = UTlVar::Status::Coherent;
constexpr uint32_t AvgCountMask = 0xFFFFFF;
constexpr uint32_t AvgDelayMask = 0x3FFFFF;
constexpr int32_t AvgSegment = 0;
constexpr int32_t AvgCycle = 1;
constexpr int32_t AvgAcq = 2;
constexpr MvReadDataMode AvgReadStandard = 0;
constexpr MvReadDataMode AvgReadAveraged = 2;
constexpr MvReadDataMode AvgReadHistogram = 9;
constexpr MvReadType AvgRead16Bits = 1;

// The threshold and noise codes of a register set: inverted data count
// from the top of the converter range, the noise base below the threshold
// (averager) or below mid-range.
uint32_t AvgNsaThresh(const TRcAveragerChannelSetupBrisa& channel, bool averager)
{
    const int32_t threshold = channel.GetThresholdIndex();
    const int32_t noise = channel.GetNoiseBaseIndex();
    int32_t thresholdCode = threshold;
    int32_t noiseCode = -noise;
    if (channel.GetInvertData(AvgCurrent) != 0) {
        thresholdCode = 255 - threshold;
        const int32_t middle = averager && thresholdCode <= 127 ? thresholdCode : 128;
        noiseCode = noise - middle;
    }
    return (static_cast<uint32_t>(thresholdCode) & 0xFFFF) |
           ((static_cast<uint32_t>(noiseCode) & 0xFFFF) << 16);
}

uint32_t AvgRtpMain(const TRcAveragerChannelSetupBrisa& channel)
{
    return (channel.GetInvertData(AvgCurrent) != 0 ? 1u : 0u) |
           (channel.GetThresholdEnabled(AvgCurrent) != 0 ? 2u : 0u) |
           (channel.GetNoiseBaseEnabled(AvgCurrent) != 0 ? 4u : 0u);
}

} // namespace

TRcAveragerCntrlBrisa::TRcAveragerCntrlBrisa(HW_Control* control, TRcFpgaFirmwareBrisa* firmware)
    : m_control(control), m_firmware(firmware)
{}

TRcAveragerCntrlBrisa::~TRcAveragerCntrlBrisa() = default;

void TRcAveragerCntrlBrisa::InvalidateStopPos()
{
    m_stopPos.fill(NotKnown);
}

void TRcAveragerCntrlBrisa::UpdateStopPos(HW_ListExec& list)
{
    if (std::none_of(m_stopPos.begin(), m_stopPos.end(), [](uint32_t value) { return value == NotKnown; })) {
        return;
    }
    Read(list, *m_firmware->GetRegP(Fw::AnCurSeg), &m_stopPos[AvgSegment], " -> Read current segment number");
    Read(list, *m_firmware->GetRegP(Fw::AnCurCycle), &m_stopPos[AvgCycle], " -> Read current cycle number");
    Read(list, *m_firmware->GetRegP(Fw::AnCurAcq), &m_stopPos[AvgAcq], " -> Read current acq number");
}

void TRcAveragerCntrlBrisa::GetChannelSetupsToUse(const TRcInstrSetup& setup,
                                                  TRcAveragerChannelSetupBrisa* pair[2]) const
{
    const DDrBoardId board(static_cast<uint32_t>(m_control != nullptr ? m_control->GetBoardId() : 0));
    const auto channel = [&](int32_t intChan) {
        return dynamic_cast<TRcAveragerChannelSetupBrisa*>(setup.GetSetupOfChannel_IntNb(board, intChan));
    };
    switch (setup.GetLUVSetup().GetPath()) {
    case 1:
        pair[0] = channel(1);
        pair[1] = channel(1);
        break;
    case 2:
        pair[0] = channel(0);
        pair[1] = channel(0);
        break;
    default:
        pair[0] = channel(1);
        pair[1] = channel(0);
        break;
    }
}

DDrSettlingTime TRcAveragerCntrlBrisa::ConfigureForNewSetup(HW_ListExec& list, const TRcInstrSetup& setup,
                                                            const TRcBoardConfA& conf, const TRcCalibratorA*)
{
    m_acqMode = setup.GetAcqSetup().GetAcqMode(AvgCurrent);
    m_path = setup.GetLUVSetup().GetPath();
    TRcAveragerChannelSetupBrisa* pair[2] = {nullptr, nullptr};
    GetChannelSetupsToUse(setup, pair);
    InvalidateStopPos();
    if (m_acqMode == ModeAverager) {
        ConfigureAnalyzer(list, setup, conf);
        ConfigureAverager(list, pair);
    } else if (m_acqMode == ModePeakTDC) {
        ConfigureAnalyzer(list, setup, conf);
        ConfigurePeakTDC(list, setup, pair);
    } else {
        m_firmware->ReleaseDdrAccess(list);
        Write(list, *m_firmware->GetRegP(Fw::AnMainCntrl), 0, " -> Disable Analyzer");
    }
    return DDrSettlingTime();
}

void TRcAveragerCntrlBrisa::ConfigureAnalyzer(HW_ListExec& list, const TRcInstrSetup& setup,
                                              const TRcBoardConfA& conf)
{
    const TRcAveragerSetupBrisa* averager = setup.GetSetupOfAveragerBrisa();
    if (averager == nullptr) {
        return;
    }
    m_nbrSegments = averager->GetMemSegments(AvgCurrent);
    m_nbrSamples = averager->GetMemSamples(AvgCurrent);
    m_nbrWaveforms = averager->GetNbrWaveforms(AvgCurrent);
    m_nbrRoundRobins = averager->GetNbrRoundRobins();
    m_signalsPerTor = conf.GetNbrSignalsPerTOR();
    m_tStampPeriod = conf.GetTStampPeriod();
    m_continuous = setup.GetAcqSetup().GetIsContinuous(AvgCurrent);
    const TRcTbSetup* timebase = setup.GetTbSetup();
    // A descriptor without converters per channel answers 0: count it as
    // one, as the TOR166 does.
    const int32_t group = std::max(timebase != nullptr ? timebase->GetAcqGroup(AvgCurrent) : 1, 1);
    uint32_t main = averager->GetSyncOnTrigOutSync(AvgCurrent) != 0 ? 1u : 3u;
    main |= averager->GetTrigAlways(AvgCurrent) != 0 ? 1u << 5 : 0u;
    main |= static_cast<uint32_t>(std::clamp(averager->GetDitherRange(AvgCurrent), 0, 31)) << 8;
    main |= averager->GetDitherForce(AvgCurrent) != 0 ? 1u << 14 : 0u;
    main |= averager->GetDitherEnable(AvgCurrent) != 0 ? 1u << 15 : 0u;
    Write(list, *m_firmware->GetRegP(Fw::AnMainCntrl), main, " -> Enable Analyzer");
    Write(list, *m_firmware->GetRegP(Fw::AnAcqNbr), static_cast<uint32_t>(m_nbrWaveforms - 1) & AvgCountMask);
    Write(list, *m_firmware->GetRegP(Fw::AnSegNbr), static_cast<uint32_t>(m_nbrSegments - 1));
    Write(list, *m_firmware->GetRegP(Fw::AnSegLength),
          static_cast<uint32_t>(m_nbrSamples / group - 1) & AvgCountMask);
    // The setup's delays run to 2^22 groups, one more than the 22-bit
    // counts hold: the largest is held at the largest count instead of
    // being cut to its low bits, which made it no delay at all.
    const auto delayCount = [group](int32_t delay) {
        return static_cast<uint32_t>(std::clamp<int64_t>(delay / group, 0, AvgDelayMask));
    };
    Write(list, *m_firmware->GetRegP(Fw::AnStartDelay), delayCount(averager->GetStartDelay(AvgCurrent)));
    Write(list, *m_firmware->GetRegP(Fw::AnEndDelay), delayCount(averager->GetStopDelay(AvgCurrent)));
}

void TRcAveragerCntrlBrisa::ConfigureAverager(HW_ListExec& list, TRcAveragerChannelSetupBrisa* const pair[2])
{
    m_firmware->RequestDdrAccess(list);
    const Fw::Register main[2] = {Fw::RtpMainCntrlCh1, Fw::RtpMainCntrlCh2};
    const Fw::Register thresh[2] = {Fw::RtpNsaThreshCh1, Fw::RtpNsaThreshCh2};
    for (size_t set = 0; set < 2; ++set) {
        if (pair[set] == nullptr) {
            continue;
        }
        Write(list, *m_firmware->GetRegP(main[set]), AvgRtpMain(*pair[set]));
        Write(list, *m_firmware->GetRegP(thresh[set]), AvgNsaThresh(*pair[set], true));
    }
}

void TRcAveragerCntrlBrisa::ConfigurePeakTDC(HW_ListExec& list, const TRcInstrSetup& setup,
                                             TRcAveragerChannelSetupBrisa* const pair[2])
{
    m_firmware->ReleaseDdrAccess(list);
    m_firmware->ReleaseSRAM(list);
    const TRcAveragerSetupBrisa* averager = setup.GetSetupOfAveragerBrisa();
    const int32_t horizontal = averager != nullptr ? averager->GetHistoResoHorz(AvgCurrent) : 0;
    const int32_t vertical = averager != nullptr ? averager->GetHistoResoVert(AvgCurrent) : 0;
    m_histogramLength = m_nbrSamples << std::clamp(horizontal, 0, 4);
    m_firmware->ConfigureForClearSRAM(list, m_histogramLength);
    const bool interpolate = averager != nullptr && averager->GetInterpEnable(AvgCurrent) != 0;
    Write(list, *m_firmware->GetRegP(Fw::PTdcInterpCntrl),
          interpolate ? 1u + (static_cast<uint32_t>(horizontal) & 0xF) * 16 +
                            (static_cast<uint32_t>(vertical) & 0xF) * 256
                      : 0u);
    const Fw::Register tdcMain[2] = {Fw::PTdcMainCntrlCh1, Fw::PTdcMainCntrlCh2};
    const Fw::Register slew[2] = {Fw::PTdcDetectSlewCh1, Fw::PTdcDetectSlewCh2};
    const Fw::Register main[2] = {Fw::RtpMainCntrlCh1, Fw::RtpMainCntrlCh2};
    const Fw::Register thresh[2] = {Fw::RtpNsaThreshCh1, Fw::RtpNsaThreshCh2};
    for (size_t set = 0; set < 2; ++set) {
        const TRcAveragerChannelSetupBrisa* channel = pair[set];
        if (channel == nullptr) {
            continue;
        }
        Write(list, *m_firmware->GetRegP(tdcMain[set]),
              channel->GetIncrement(AvgCurrent) == TRcAveragerChannelSetupBrisa::IncrementByOne ? 3u : 1u);
        Write(list, *m_firmware->GetRegP(slew[set]),
              static_cast<uint32_t>(channel->GetStartPeakAdcCodes()) * 65536u +
                  (static_cast<uint32_t>(channel->GetValidPeakAdcCodes()) & 0xFFFF));
        Write(list, *m_firmware->GetRegP(main[set]), AvgRtpMain(*channel));
        Write(list, *m_firmware->GetRegP(thresh[set]), AvgNsaThresh(*channel, false));
    }
}

void TRcAveragerCntrlBrisa::ConfigureForSetupReload(HW_ListExec& list)
{
    InvalidateStopPos();
    if (m_acqMode == ModeAverager) {
        return;
    }
    m_firmware->ReleaseSRAM(list);
    if (m_acqMode == ModePeakTDC) {
        m_firmware->ConfigureForClearSRAM(list, m_histogramLength);
    }
}

DDrStatus TRcAveragerCntrlBrisa::ReadStopPos(bool stopped)
{
    if (!stopped) {
        return DDrStatus();
    }
    HW_ListExec list("Read Nbr Acquired Segments");
    UpdateStopPos(list);
    return list.Execute(m_control->GetDevice());
}

DDrStatus TRcAveragerCntrlBrisa::GetNbrTriggersInSeg(int32_t segment, bool, bool stopped, int32_t* count)
{
    const DDrStatus status = ReadStopPos(stopped);
    if (count == nullptr) {
        return status;
    }
    if (!stopped) {
        *count = m_nbrRoundRobins * m_nbrWaveforms;
        return status;
    }
    const auto seg = static_cast<int32_t>(m_stopPos[AvgSegment] & AvgCountMask);
    const int64_t cyc = m_stopPos[AvgCycle] & AvgCountMask;
    const int64_t acq = m_stopPos[AvgAcq] & AvgCountMask;
    const int64_t current = segment < seg ? m_nbrWaveforms : segment == seg ? acq : 0;
    // Cycles of 24 bits times waveforms of 24 bits pass 32 bits; the count
    // stops at its largest value.
    *count = UTlFunc::Clip_s64Tos32(current + cyc * m_nbrWaveforms);
    return status;
}

DDrStatus TRcAveragerCntrlBrisa::GetTotalNbrTriggers(bool, bool stopped, int64_t* count)
{
    const DDrStatus status = ReadStopPos(stopped);
    if (count == nullptr) {
        return status;
    }
    const int64_t waveforms = m_nbrWaveforms;
    if (!stopped) {
        *count = int64_t{m_nbrSegments} * m_nbrRoundRobins * waveforms;
        return status;
    }
    // With the most segments and waveforms, a high cycle register passes
    // 64 bits; the total stops at its largest value.
    int64_t total = 0;
    if (__builtin_mul_overflow(waveforms * m_nbrSegments, int64_t{m_stopPos[AvgCycle] & AvgCountMask},
                               &total) ||
        __builtin_add_overflow(
            total, waveforms * (m_stopPos[AvgSegment] & AvgCountMask) + (m_stopPos[AvgAcq] & AvgCountMask),
            &total)) {
        total = std::numeric_limits<int64_t>::max();
    }
    *count = total;
    return status;
}

DDrStatus TRcAveragerCntrlBrisa::ReadNbrAcquiredSegments(bool, bool stopped, int32_t* count)
{
    const DDrStatus status = ReadStopPos(stopped);
    if (count == nullptr) {
        return status;
    }
    *count = m_nbrSegments;
    if (stopped && (m_stopPos[AvgCycle] & AvgCountMask) == 0) {
        *count = static_cast<int32_t>(m_stopPos[AvgSegment] & AvgCountMask) +
                 ((m_stopPos[AvgAcq] & AvgCountMask) != 0 ? 1 : 0);
    }
    return status;
}

DDrStatus TRcAveragerCntrlBrisa::PrepareForDataReadout(const TRcBoardReadOptions&, int32_t segment,
                                                       int64_t firstSample, MvReadType readType,
                                                       MvReadDataMode readMode, const TRcChanDesc& chanDesc,
                                                       uint64_t* address, int32_t* offset, HW_ListExec& list)
{
    // Both register sets process the one channel that a path of both
    // converters on one channel acquires: the other channel's read would
    // hand back that channel's data as its own.
    const int32_t internal = chanDesc.GetIntChanNbr();
    if ((m_path == 1 && internal != 1) || (m_path == 2 && internal != 0)) {
        return MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL;
    }
    UpdateStopPos(list);
    uint32_t readWord =
        m_signalsPerTor == 1 ? 0u : (static_cast<uint32_t>(chanDesc.GetIntChanNbr()) & 0xF) * 256 + 16;
    if (m_acqMode == ModeAverager && readMode == AvgReadStandard) {
        readWord |= 0x80000000u;
    }
    Write(list, *m_firmware->GetRegP(Fw::AnReadMode), readWord);
    const auto index = static_cast<uint32_t>(int64_t{segment} * m_nbrSamples + firstSample);
    uint64_t bytes = 0;
    switch (readMode) {
    case AvgReadAveraged:
        bytes = uint64_t{index} * 4;
        break;
    case AvgReadHistogram:
        m_firmware->ConfigureForReadSRAM(list);
        bytes = uint64_t{index} * 4;
        break;
    case AvgReadStandard:
        bytes = readType == AvgRead16Bits ? uint64_t{index} * 2 : index;
        break;
    default:
        return MORVANE_ERROR_READMODE;
    }
    if (address != nullptr) {
        *address = bytes & ~uint64_t{7};
    }
    if (offset != nullptr) {
        *offset = static_cast<int32_t>(bytes & 7);
    }
    return DDrStatus();
}

TRcAveragerSegDescBrisa TRcAveragerCntrlBrisa::Descriptor(uint32_t w0, uint32_t w1) const
{
    const uint64_t counter = (uint64_t{w1 & 0xFFFF} << 32) | w0;
    TRcAveragerSegDescBrisa descriptor;
    // The period is worked out in the caller's rounding mode: one a rounding
    // below a whole picosecond is that picosecond, not the one before.
    descriptor.timeStampPs =
        counter *
        static_cast<uint64_t>(UTlFunc::TruncOrZero_f64Tos64(UTlFunc::WholeSteps(m_tStampPeriod * 1e12)));
    descriptor.status = static_cast<uint8_t>((w1 >> 16) & 0xFF);
    return descriptor;
}

DDrStatus TRcAveragerCntrlBrisa::ReadSegDescAvg(int32_t firstSegment, int32_t nbrSegments,
                                                TRcAveragerSegDescBrisa* out)
{
    if (m_acqMode != ModeAverager) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (firstSegment < 0 || nbrSegments < 1 || int64_t{firstSegment} + nbrSegments > m_nbrSegments) {
        return MORVANE_ERROR_NBR_SEG;
    }
    if (out == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    HW_ListExec list("ReadDescAvg");
    DDrStatus status = m_firmware->ConfigureForReadSRAM(list);
    std::vector<uint32_t> words(2 * static_cast<size_t>(nbrSegments), 0);
    status.KeepWorse(m_firmware->ReadIndirectBuffer(
        m_continuous ? AvgDescBufferContinuous : AvgDescBuffer, static_cast<uint32_t>(firstSegment) * 8,
        static_cast<uint32_t>(words.size()), words.data(), &list, nullptr));
    for (int32_t segment = 0; segment < nbrSegments; ++segment) {
        out[segment] =
            Descriptor(words[2 * static_cast<size_t>(segment)], words[2 * static_cast<size_t>(segment) + 1]);
    }
    return status;
}

DDrStatus TRcAveragerCntrlBrisa::ReadSegDescPeakTDC(int32_t firstSegment, int32_t nbrSegments,
                                                    TRcAveragerSegDescBrisa* out)
{
    if (m_acqMode != ModePeakTDC) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (firstSegment != 0 || nbrSegments != 1) {
        return MORVANE_ERROR_NBR_SEG;
    }
    if (out == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    HW_ListExec list("ReadDescAvg");
    uint32_t w0 = 0;
    uint32_t w1 = 0;
    Read(list, *m_firmware->GetRegP(Fw::PTdcDescriptor1), &w0, " -> Read Descriptor 1st Word");
    Read(list, *m_firmware->GetRegP(Fw::PTdcDescriptor2), &w1, " -> Read Descriptor 2nd Word");
    const DDrStatus status = list.Execute(m_control->GetDevice());
    out[0] = Descriptor(w0, w1);
    return status;
}

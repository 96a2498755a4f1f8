#include "TRcAveragerCntrlLikeHQ896.h"

#include "HW_Reg32Bit.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcChanDesc.h"
#include "TRcTbSetupDiscrete.h"
#include "UTlFunc.h"

#include <new>
#include <stdexcept>

namespace {

constexpr uint32_t hqAveragerModeBit = 1;
constexpr uint32_t hqContinuousBit = 1u << 3;
constexpr uint32_t hqTimeStampClockBit = 1u << 26;
constexpr uint32_t hqMarkerLatchBit = 1u << 30;
constexpr uint32_t hqCommandBit = 1u << 17;
constexpr uint32_t hqBothChannelsBit = 1u << 14;
constexpr uint32_t hqCombinedBit = 1u << 20;
constexpr int32_t hqFpgaShift = 22;
constexpr uint32_t hqInvertBit = 1;
constexpr uint32_t hqThresholdBit = 1u << 1;
constexpr uint32_t hqSumsMode = 0x100;
constexpr uint32_t hqHighHalvesMode = 0x300;
constexpr uint32_t hqLowHalvesMode = 0x200;
constexpr uint32_t hqDescriptorAccess = 0x4000000;
constexpr int64_t hqSlowStampPeriod = 100000;
constexpr int32_t hqMarkerFromOwnFpga = 6;

void SetByte(uint32_t& word, int32_t shift, uint32_t code)
{
    word = (word & ~(0xFFu << shift)) | code << shift;
}

// Words 1 (low) and 2 (high) of a descriptor block.
uint64_t BlockCount(const uint32_t* block)
{
    return static_cast<uint64_t>(block[2]) << 32 | block[1];
}

void StoreStamp(MvSegmentDescriptorAvg& record, uint64_t stamp)
{
    record.timeStampLo = static_cast<uint32_t>(stamp);
    record.timeStampHi = static_cast<uint32_t>(stamp >> 32);
}

} // namespace

TRcAveragerCntrlLikeHQ896::TRcAveragerCntrlLikeHQ896(TRcBoardZkbus1* board, const TRcDesc& desc,
                                                     HW_Control* control)
    : TRcAveragerCntrlLikeHQ896Base(board, desc, control)
{}

void TRcAveragerCntrlLikeHQ896::CodeMarker(int32_t value, int32_t shift,
                                           std::array<uint32_t, MaxFpgas>& words) const
{
    if (nbrFpga < 2) {
        if (value != 0) {
            const uint32_t code = value == 1 || value == 3 ? 1
                                  : value == 4             ? 2
                                  : value == 5             ? 3
                                  : value == 6             ? 0x22
                                                           : 0;
            SetByte(words[0], shift, code);
        }
        return;
    }
    switch (value) {
    case 1:
        SetByte(words[1], shift, 1);
        break;
    case 2:
        SetByte(words[0], shift, 1);
        break;
    case 3:
    case 4:
    case 5:
        SetByte(words[0], shift, static_cast<uint32_t>(value - 2));
        SetByte(words[1], shift, static_cast<uint32_t>(value - 2));
        break;
    case 6:
        SetByte(words[0], shift, 0x22);
        break;
    default:
        SetByte(words[0], shift, 0);
        break;
    }
}

DDrStatus TRcAveragerCntrlLikeHQ896::LoadNewSetup(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup& luv,
                                                  const TRcTbSetupDiscrete& tb, const TRcAcqSetup& acq)
{
    ReadGeometry(avg, luv);
    const bool averaging = acq.GetAcqMode(UTlVar::Status::Coherent) == TRcDescBoardA::AcqAverager;
    const auto flag = [&](const char* name, uint32_t bit) { return Value(avg, 0, name) > 0 ? bit : 0u; };
    const uint32_t modeWord = (averaging ? hqAveragerModeBit : 0) | flag("ContinuousAccu", hqContinuousBit);

    uint32_t word = flag("TrigResync", TrigResyncBit) | flag("TrigAlways", TrigAlwaysBit) | hqCommandBit;
    const int32_t dither = Value(avg, 0, "DitherRange");
    if (dither > 0) {
        word |= DitherBit | (static_cast<uint32_t>(dither) & 0xF) << DitherShift;
    }
    timeStampPeriod = TimeStampUnits;
    if (averaging) {
        if (Value(avg, 0, "TimeStampClock") != 0) {
            word |= hqTimeStampClockBit;
            timeStampPeriod = hqSlowStampPeriod;
        }
        if (Value(avg, 0, "MarkerLatchMode") != 0) {
            word |= hqMarkerLatchBit;
        }
    }
    if (usedChannelMask == 3) {
        word |= hqBothChannelsBit;
    }
    if (convertersPerChannel == 2) {
        word |= hqCombinedBit;
        if (tb.GetSampRate(UTlVar::Status::Coherent) > FastSampRate) {
            word |= FastClockBit;
        }
    }

    std::array<uint32_t, MaxFpgas> dataCtrl{};
    std::array<uint32_t, MaxFpgas> threshold{};
    std::array<uint32_t, MaxFpgas> noiseBase{};
    std::array<uint32_t, MaxFpgas> markers{};
    for (int32_t channel = 1; channel <= nbrFpga; ++channel) {
        const auto f = static_cast<size_t>(nbrFpga - channel);
        if (Value(avg, channel, "InvertData") > 0) {
            dataCtrl[f] |= hqInvertBit;
        }
        if (Value(avg, channel, "ThresholdEnable") != 0) {
            threshold[f] = static_cast<uint32_t>(HardwareValue(avg, channel, "Threshold"));
            dataCtrl[f] |= hqThresholdBit;
            if (Value(avg, channel, "NoiseBaseEnable") != 0) {
                noiseBase[f] = static_cast<uint32_t>(HardwareValue(avg, channel, "NoiseBase"));
            }
        }
        if (Value(avg, channel, "HistoTDCEnable") != 0) {
            const auto increment = static_cast<uint32_t>(Value(avg, channel, "TDCHistogramIncrement")) & 3;
            dataCtrl[f] |= (static_cast<uint32_t>(Value(avg, channel, "TDCMinTOT") - 1) & 3) << 5 | increment
                                                                                                        << 13;
            if (increment != 0) {
                dataCtrl[f] |= hqThresholdBit;
            }
        }
    }
    const int32_t p1 = Value(avg, 0, "P1Control");
    const int32_t p2 = Value(avg, 0, "P2Control");
    CodeMarker(p1, 0, markers);
    CodeMarker(p2, 8, markers);
    if (convertersPerChannel == 2) {
        const auto data = dataCtrl;
        const auto levels = threshold;
        const auto noise = noiseBase;
        const auto output = markers;
        for (size_t f = 0; f < 2; ++f) {
            if ((usedChannelMask >> f & 1) == 0) {
                continue;
            }
            dataCtrl[f] = data[1 - f];
            threshold[f] = levels[1 - f];
            noiseBase[f] = noise[1 - f];
            if (p1 != hqMarkerFromOwnFpga) {
                SetByte(markers[f], 0, output[1 - f] & 0xFF);
            }
            if (p2 != hqMarkerFromOwnFpga) {
                SetByte(markers[f], 8, output[1 - f] >> 8 & 0xFF);
            }
        }
    }
    for (int32_t f = 0; f < MaxFpgas; ++f) {
        ctrlWord[static_cast<size_t>(f)] = word | static_cast<uint32_t>(f & 3) << hqFpgaShift;
    }

    const int32_t roundRobins = Value(avg, 0, "NbrRoundRobins");
    nbrSegments = Value(avg, 0, "NbrSegments");
    nbrWaveforms = Value(avg, 0, "NbrWaveforms");
    nbrSamples = Value(avg, 0, "NbrSamples");
    accumulatedTriggers = static_cast<int64_t>(roundRobins) * nbrWaveforms;
    const std::array<uint32_t, 3> clock = ClockWords(convertersPerChannel == 2 ? 1 : 0);
    if (!Ready()) {
        return DDrStatus();
    }
    for (int32_t f = 0; f < nbrFpga; ++f) {
        const auto i = static_cast<size_t>(f);
        Write(f, RegDataCtrl, dataCtrl[i]);
        Write(f, RegMode, modeWord);
        Write(f, RegLevels, (noiseBase[i] << 8 & 0xFF00) | (threshold[i] & 0xFF));
        Write(f, RegCtrl, ctrlWord[i]);
        Write(f, RegOutput, markers[i]);
        Write(f, RegRoundRobins, static_cast<uint32_t>(roundRobins - 1));
        Write(f, RegSegments, static_cast<uint32_t>(nbrSegments - 1));
        Write(f, RegClock, clock[0]);
        Write(f, RegMemory1, clock[1]);
        Write(f, RegMemory2, clock[2]);
        Write(f, RegWaveforms, static_cast<uint32_t>(nbrWaveforms - 1));
        Write(f, RegStartDelay, static_cast<uint32_t>(Value(avg, 0, "StartDelay") / adcsPerSignal));
        Write(f, RegSamples, static_cast<uint32_t>(nbrSamples / adcsPerSignal - 1));
        Write(f, RegStopDelay, static_cast<uint32_t>(Value(avg, 0, "StopDelay") / adcsPerSignal));
    }
    return Execute();
}

DDrStatus TRcAveragerCntrlLikeHQ896::SetProcessType(const TRcAveragerSetupHQxxx&, int32_t, int32_t)
{
    return DDrStatus();
}

int32_t TRcAveragerCntrlLikeHQ896::Triggers() const
{
    return UTlFunc::Clip_s64Tos32(accumulatedTriggers);
}

int32_t TRcAveragerCntrlLikeHQ896::ReadAvgWform(const TRcAcqSetup&, const TRcChanDesc& chanDesc,
                                                int32_t segment, int32_t firstSample, int32_t count,
                                                void* data, TRcReadDataTimer& timer, signed char kind)
{
    const int32_t fpga = ChannelFpga(chanDesc);
    if (!Ready() || fpga < 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const bool halves = kind == 5 || kind == 6;
    const int64_t offset = firstSample + static_cast<int64_t>(segment) * nbrSamples;
    const uint32_t mode = kind == 5 ? hqHighHalvesMode : kind == 6 ? hqLowHalvesMode : hqSumsMode;
    // Two 16-bit halves come in each word: an odd count ends inside a word,
    // whose second half lies beyond the caller's samples.
    const int64_t bytes = static_cast<int64_t>(count) * (halves ? 2 : 4);
    WriteAll(RegPortMode, mode);
    WriteAll(RegPortAddress, static_cast<uint32_t>(offset * (halves ? 2 : 4)));
    SelectMemory(convertersPerChannel == 2 ? MultiAccessBoth : MultiAccessOne);
    DDrStatus status;
    const int32_t read = ReadSelected(
        [&] {
            const DDrStatus selected = Execute();
            return selected.GetSeverity() >= 2 ? selected.GetCode()
                                               : ReadPortBytes(Reg(fpga, RegPort), data, bytes, &timer);
        },
        status);
    if (read < 0) {
        return read;
    }
    return status.GetSeverity() >= 2 ? status.GetCode() : Triggers();
}

int32_t TRcAveragerCntrlLikeHQ896::ReadDescriptorBlocks(HW_Reg32Bit& port, int64_t words,
                                                        std::vector<uint32_t>& blocks)
{
    if (words > MaxReadWords) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    try {
        blocks.assign(static_cast<size_t>(std::max<int64_t>(words, 0)), 0);
    } catch (const std::bad_alloc&) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    const int32_t read = ReadPort(port, blocks.data(), words, nullptr);
    return read < 0 ? read : 0;
}

int32_t TRcAveragerCntrlLikeHQ896::ReadSegDesc(const TRcChanDesc&, int32_t firstSegment, int32_t nbrSegments,
                                               MvSegmentDescriptorAvg* records)
{
    if (!Ready()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const bool combined = convertersPerChannel == 2;
    const int64_t stride = combined ? 32 : 16;
    WriteAll(RegPortMode, 1);
    WriteAll(RegPortAddress, static_cast<uint32_t>(static_cast<int64_t>(firstSegment) << (combined ? 7 : 6)));
    SelectMemory(combined ? MultiAccessBoth : MultiAccessOne);
    std::vector<uint32_t> blocks;
    DDrStatus status;
    const int32_t read = ReadSelected(
        [&] {
            const DDrStatus selected = Execute();
            return selected.GetSeverity() >= 2
                       ? selected.GetCode()
                       : ReadDescriptorBlocks(Reg(0, RegPort), std::max(nbrSegments, 0) * stride, blocks);
        },
        status);
    if (read < 0) {
        return read;
    }
    if (status.GetSeverity() >= 2) {
        return status.GetCode();
    }
    for (int32_t s = 0; records != nullptr && s < nbrSegments; ++s) {
        const uint32_t* block = &blocks[static_cast<size_t>(s * stride)];
        StoreStamp(records[s], BlockCount(block) * static_cast<uint64_t>(timeStampPeriod));
        records[s].avgSegmentInfo = block[3];
    }
    return 0;
}

int32_t TRcAveragerCntrlLikeHQ896::ReadAvgWform(const MvReadParameters* params,
                                                MvSegmentDescriptorAvg* records, void* data)
{
    if (!Ready()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (params == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    const bool two = nbrFpga == 2;
    const int64_t stride = two ? 16 : 32;
    const int64_t first = params->firstSegment;
    const int64_t segments = std::max(params->nbrSegments, 0);
    WriteAll(RegDescAddress, static_cast<uint32_t>((first << (two ? 6 : 7)) + hqDescriptorAccess));
    DDrStatus status = Execute();
    if (status.GetSeverity() >= 2) {
        return status.GetCode();
    }
    std::vector<uint32_t> blocks;
    const int32_t read = ReadDescriptorBlocks(Reg(0, RegDescPort), segments * stride, blocks);
    if (read < 0) {
        return read;
    }
    for (int64_t s = 0; records != nullptr && s < segments; ++s) {
        StoreStamp(records[s], BlockCount(&blocks[static_cast<size_t>(s * stride)]) * TimeStampUnits);
    }
    const int64_t samples = params->nbrSamplesPerSeg;
    for (int32_t f = 0; f < nbrFpga; ++f) {
        Write(f, RegPort, ctrlWord[static_cast<size_t>(f)]);
        Write(f, RegDescAddress, static_cast<uint32_t>(first * samples * 4));
    }
    status = Execute();
    if (status.GetSeverity() >= 2) {
        return status.GetCode();
    }
    const int32_t words = ReadPort(Reg(two ? 1 : 0, RegDataPort), data, segments * samples, nullptr);
    return words < 0 ? words : Triggers();
}

int32_t TRcAveragerCntrlLikeHQ896::ReadAvgTriggers(const TRcAveragerSetupHQxxx&, const TRcChanDesc& chanDesc,
                                                   int64_t* triggers, CurAvgPos* position)
{
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (!Ready() || channel < 0 || channel >= nbrFpga) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    Write(channel, RegPosWaveform, 0);
    const DDrStatus status = Execute();
    if (status.GetSeverity() >= 2) {
        return status.GetCode();
    }
    std::array<uint32_t, 3> words{};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t read = ReadRegister(channel, RegPosWaveform + i, &words[static_cast<size_t>(i)]);
        if (read < 0) {
            return read;
        }
    }
    CurAvgPos current{static_cast<int32_t>(words[0]), static_cast<int32_t>(words[1]),
                      static_cast<int32_t>(words[2])};
    if (position != nullptr) {
        *position = current;
    }
    // The position counts through the segments and waveforms the FPGAs were
    // loaded with: counts written since belong to the next acquisition.
    if (triggers != nullptr) {
        *triggers =
            current.waveform +
            (static_cast<int64_t>(nbrSegments) * current.roundRobin + current.segment) * nbrWaveforms + 1;
    }
    return 1;
}

int32_t TRcAveragerCntrlLikeHQ896::ReadProcessData(int32_t, void*, bool)
{
    return 0;
}

#include "TRcAveragerCntrlStd.h"

#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcReadDataTimer.h"

#include <new>
#include <stdexcept>

namespace {

constexpr uint32_t stdAddressReset = 0x0C000000;
constexpr uint32_t stdDescriptorAccess = 0x04000000;
constexpr uint32_t stdFullScale = 0xFFFF0000;
constexpr uint32_t stdStartCommand = 4;

// The 64-bit time stamp of descriptor words 1 and 2.
uint64_t StdTimeStamp(const uint32_t* descriptor)
{
    return (static_cast<uint64_t>(descriptor[2]) << 32 | descriptor[1]) *
           TRcAveragerCntrlCommon::TimeStampUnits;
}

} // namespace

TRcAveragerCntrlStd::TRcAveragerCntrlStd(TRcBoardZkbus1* board, const TRcDesc& desc, HW_Control* control)
    : TRcAveragerCntrlCommon(board, desc, control)
{}

DDrStatus TRcAveragerCntrlStd::LoadNewSetup(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup&,
                                            const TRcTbSetupDiscrete& tb, const TRcAcqSetup& acq)
{
    uint32_t word = acq.GetAcqMode(UTlVar::Status::Coherent) == TRcDescBoardA::AcqAverager ? 1 : 0;
    const auto flag = [&](const char* name, uint32_t bit) { return GetValue(avg, name) > 0 ? bit : 0u; };
    word |= flag("TrigResync", TrigResyncBit) | flag("TrigAlways", TrigAlwaysBit) |
            flag("InvertData", InvertBit) | flag("ContinuousAccu", ContinuousBit) |
            flag("StartVetoEnable", StartVetoBit);
    const int32_t dither = GetValue(avg, "DitherRange");
    if (dither > 0) {
        word |= DitherBit | (static_cast<uint32_t>(dither) & 0xF) << DitherShift;
    }
    uint32_t threshold = 0;
    uint32_t noiseBase = 0;
    if (GetValue(avg, "ThresholdEnable") != 0) {
        word |= ThresholdBit;
        threshold = static_cast<uint32_t>(GetHardwareValue(avg, "Threshold"));
        if (GetValue(avg, "NoiseBaseEnable") != 0) {
            noiseBase = static_cast<uint32_t>(GetHardwareValue(avg, "NoiseBase"));
        }
    }
    uint32_t histogram = 0;
    if (GetValue(avg, "HistoTDCEnable") != 0) {
        histogram = static_cast<uint32_t>(GetValue(avg, "TDCMinTOT") - 1) << 5 |
                    static_cast<uint32_t>(GetValue(avg, "TDCHistogramIncrement")) << 13;
    }
    SpreadControlWord(word, tb);
    fastClock = (ctrlWord[0] & FastClockBit) != 0;
    const std::array<uint32_t, 3> boardWords = BoardWords();
    const int32_t segments = GetValue(avg, "NbrSegments");
    nbrWaveforms = GetValue(avg, "NbrWaveforms");
    const int32_t startDelay = GetValue(avg, "StartDelay") / samplesPerWord;
    nbrSampleWords = GetValue(avg, "NbrSamples") / samplesPerWord;
    const int32_t stopDelay = GetValue(avg, "StopDelay") / samplesPerWord;
    if (!HasFpgas()) {
        return DDrStatus();
    }
    for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
        Write(fpga, RegHistoOrType, histogram);
        Write(fpga, RegThreshold, (noiseBase & 0xFF) << 8 | (threshold & 0xFF));
        Write(fpga, RegControl, ctrlWord[static_cast<size_t>(fpga)]);
        Write(fpga, RegAddress, stdAddressReset);
        Write(fpga, RegSegments, static_cast<uint32_t>(segments - 1));
        for (const uint32_t parameter :
             {boardWords[0], boardWords[1], boardWords[2], static_cast<uint32_t>(nbrWaveforms - 1),
              static_cast<uint32_t>(startDelay), static_cast<uint32_t>(nbrSampleWords - 1),
              static_cast<uint32_t>(stopDelay)}) {
            Write(fpga, RegParameters, parameter);
        }
        Write(fpga, RegFullScale, stdFullScale);
    }
    return Execute();
}

DDrStatus TRcAveragerCntrlStd::SetProcessType(const TRcAveragerSetupHQxxx&, int32_t, int32_t)
{
    if (!HasFpgas()) {
        return DDrStatus();
    }
    const auto word = [this](int32_t fpga) {
        return (ctrlWord[static_cast<size_t>(fpga)] & ~CommandMask) | stdStartCommand << CommandShift;
    };
    try {
        for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
            Write(fpga, RegControl, word(fpga) | StrobeBit);
            Write(fpga, RegControl, word(fpga) & ~StrobeBit);
        }
        return Execute();
    } catch (...) {
        // A start that runs out of memory part way ends its strobes all the
        // same: left high, the next start rose from high and no FPGA took it.
        for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
            Write(fpga, RegControl, word(fpga) & ~StrobeBit);
        }
        Execute();
        throw;
    }
}

int32_t TRcAveragerCntrlStd::ReadAvgWform(const TRcAcqSetup&, const TRcChanDesc&, int32_t segment,
                                          int32_t firstSample, int32_t count, void* data,
                                          TRcReadDataTimer& timer, signed char)
{
    if (!HasFpgas()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int64_t address =
        (static_cast<int64_t>(samplesPerWord) * nbrSampleWords * segment + firstSample) * 4;
    for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
        Write(fpga, RegControl, ctrlWord[static_cast<size_t>(fpga)]);
        Write(fpga, RegAddress, static_cast<uint32_t>(address));
    }
    const DDrStatus status = Execute();
    if (status.GetSeverity() >= 2) {
        return status.GetCode();
    }
    const int32_t read = ReadPort(DataPort(), data, count, &timer);
    return read < 0 ? read : nbrWaveforms;
}

int32_t TRcAveragerCntrlStd::ReadDescriptors(int32_t firstSegment, int32_t nbrSegments,
                                             std::vector<uint32_t>& words)
{
    const int64_t stride = DescriptorStride();
    WriteAll(RegAddress, static_cast<uint32_t>(firstSegment * 4 * stride) + stdDescriptorAccess);
    const DDrStatus status = Execute();
    if (status.GetSeverity() >= 2) {
        return status.GetCode();
    }
    const int64_t total = static_cast<int64_t>(std::max(nbrSegments, 0)) * 8 * stride;
    if (total > MaxReadWords) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    try {
        words.assign(static_cast<size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    const int32_t read = ReadPort(Reg(0, RegParameters), words.data(), total, nullptr);
    return read < 0 ? read : 0;
}

int32_t TRcAveragerCntrlStd::ReadAvgWform(const MvReadParameters* params, MvSegmentDescriptorAvg* records,
                                          void* data)
{
    if (!HasFpgas()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (params == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    std::vector<uint32_t> descriptors;
    const int32_t read = ReadDescriptors(params->firstSegment, params->nbrSegments, descriptors);
    if (read < 0) {
        return read;
    }
    // Descriptor s is the block at word s times the stride.
    for (int32_t s = 0; records != nullptr && s < params->nbrSegments; ++s) {
        const uint64_t stamp = StdTimeStamp(&descriptors[static_cast<size_t>(s * DescriptorStride())]);
        records[s].timeStampLo = static_cast<uint32_t>(stamp);
        records[s].timeStampHi = static_cast<uint32_t>(stamp >> 32);
    }
    const int64_t samples = params->nbrSamplesPerSeg;
    for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
        Write(fpga, RegControl, ctrlWord[static_cast<size_t>(fpga)]);
        Write(fpga, RegAddress, static_cast<uint32_t>(params->firstSegment * samples * 4));
    }
    const DDrStatus status = Execute();
    if (status.GetSeverity() >= 2) {
        return status.GetCode();
    }
    const int32_t words = ReadPort(DataPort(), data, samples * params->nbrSegments, nullptr);
    return words < 0 ? words : nbrWaveforms;
}

int32_t TRcAveragerCntrlStd::ReadProcessData(int32_t, void*, bool)
{
    return 0;
}

int32_t TRcAveragerCntrlStd::ReadSegDesc(const TRcChanDesc&, int32_t firstSegment, int32_t nbrSegments,
                                         MvSegmentDescriptorAvg* records)
{
    if (!HasFpgas()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    std::vector<uint32_t> descriptors;
    const int32_t read = ReadDescriptors(firstSegment, nbrSegments, descriptors);
    if (read < 0) {
        return read;
    }
    for (int32_t s = 0; records != nullptr && s < nbrSegments; ++s) {
        const uint32_t* descriptor = &descriptors[static_cast<size_t>(s * DescriptorStride())];
        const uint64_t stamp = StdTimeStamp(descriptor);
        records[s].timeStampLo = static_cast<uint32_t>(stamp);
        records[s].timeStampHi = static_cast<uint32_t>(stamp >> 32);
        records[s].avgSegmentInfo = descriptor[3];
    }
    return 0;
}

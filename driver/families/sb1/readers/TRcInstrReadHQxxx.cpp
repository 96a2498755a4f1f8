#include "TRcInstrReadHQxxx.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "DDrChanSetupA.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcBoard.h"
#include "TRcBoardReadHQxxx.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcInstrSetup.h"
#include "TRcReadDataTimer.h"
#include "TRcReadParams.h"
#include "UTlFunc.h"

namespace {

constexpr UTlVar::Status InstrHqLoaded = UTlVar::Status::Saved;
constexpr UTlVar::Status InstrHqCurrent = UTlVar::Status::Coherent;

int32_t InstrHqValue(const TRcAveragerSetupHQxxx& avg, int32_t channel, const char* name,
                     const UTlVar::Status& view)
{
    int32_t value = 0;
    avg.GetAttribute(channel, name, &value, view);
    return value;
}

int32_t InstrHqClip(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void InstrHqSetTriggers(MvDataDescriptor& descriptor, int64_t triggers)
{
    const auto word = static_cast<uint64_t>(triggers);
    descriptor.nbrActualTriggersLo = static_cast<int32_t>(static_cast<uint32_t>(word));
    descriptor.nbrActualTriggersHi = static_cast<int32_t>(static_cast<uint32_t>(word >> 32));
}

// The returned data size of the gated and TDC reads.
void InstrHqSetDataSize(MvDataDescriptor& descriptor, int64_t size)
{
    descriptor.familyWords[0] = static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX));
}

// The reads of gated data, sized by the gates or by the board.
bool InstrHqIsGated(MvReadDataMode readMode)
{
    return readMode == ReadModeGateW || readMode == ReadModeSSRW;
}

template <typename T> void InstrHqPut(void* array, int64_t index, size_t offset, const T& value)
{
    std::memcpy(static_cast<int8_t*>(array) + index * TRcInstrReadHQxxx::SegDescAvgBytes + offset, &value,
                sizeof value);
}

} // namespace

// One read as it goes: the request's parts and what the checks settled.
struct TRcInstrReadHQxxx::Request
{
    TRcReadParams& params;
    TRcReadDataTimer& timer;
    MvReadParameters& request;
    TRcBoardReadHQxxx* reader;
    const TRcAveragerSetupHQxxx& avg;
    int32_t mode;
    int64_t bytesPerSample;
    int32_t segments;
    int64_t samples;
    int32_t gateType;
};

DDrStatus TRcInstrReadHQxxx::UpdateSegAddresses(TRcReadParams&)
{
    return DDrStatus();
}

DDrStatus TRcInstrReadHQxxx::CheckMemSettings(TRcReadParams&)
{
    return DDrStatus();
}

DDrStatus TRcInstrReadHQxxx::CheckFlags(TRcReadParams&)
{
    return DDrStatus();
}

DDrStatus TRcInstrReadHQxxx::CheckBuffers(TRcReadParams&)
{
    return DDrStatus();
}

DDrStatus TRcInstrReadHQxxx::TransferData(TRcReadParams&, TRcReadDataTimer&)
{
    return DDrStatus();
}

int64_t TRcInstrReadHQxxx::AccumulationsIn(int32_t segment, int32_t waveforms, int32_t roundRobin,
                                           int32_t current, int32_t waveform)
{
    if (segment == current) {
        return int64_t{waveform} + int64_t{roundRobin} * waveforms + 1;
    }
    return (segment < current ? int64_t{roundRobin} + 1 : int64_t{roundRobin}) * waveforms;
}

DDrStatus TRcInstrReadHQxxx::ReadData(TRcReadParams& params, TRcReadDataTimer& timer)
{
    InitMvDataDescriptor(params.dataDesc);
    timer.StopReadStatus_StartReadDescriptors();
    timer.StopReadDescriptors_StartChecks();
    DDrStatus warning;
    const DDrStatus status = Run(params, timer, warning);
    if (status.GetCode() == VI_SUCCESS) {
        return ExitReadData(params, timer, warning);
    }
    return ExitReadData(params, timer, status);
}

DDrStatus TRcInstrReadHQxxx::Run(TRcReadParams& params, TRcReadDataTimer& timer, DDrStatus& warning)
{
    MvReadParameters& request = params.request;
    const TRcDescBoardA::AcqMode mode = params.setup->GetAcqSetup().GetAcqMode(InstrHqLoaded);
    DDrStatus status =
        CheckSupported(*params.chanDesc, *params.boardDesc, mode, request.readMode, request.dataType);
    if (status.GetSeverity() >= 2) {
        return status;
    }
    const TRcAveragerSetupHQxxx* const avg = params.setup->GetSetupOfAveragerHQxxx();
    if (avg == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    Request read{params,
                 timer,
                 request,
                 dynamic_cast<TRcBoardReadHQxxx*>(params.channelReader),
                 *avg,
                 mode,
                 TRcBoardRead::GetBytesPerSample(request.dataType),
                 avg->GetMemSegments(InstrHqLoaded),
                 avg->GetMemSamples(InstrHqLoaded),
                 0};
    // A plain averager moves a whole 32-bit sum a sample whatever the read
    // mode asks: halves read into an array of 16-bit samples would run
    // past its end.
    const bool halves = request.readMode == ReadModeShAvgW || request.readMode == ReadModeSShAvgW;
    if (halves && (mode == TRcDescBoardA::AcqAverager || mode == TRcDescBoardA::AcqSimpleTDC) &&
        read.reader != nullptr && !read.reader->MovesHalfSums(*params.setup)) {
        return MORVANE_ERROR_READMODE;
    }
    const bool singleOnly = request.readMode == ReadModeSSRW || request.readMode == ReadModeSeqRawW;
    if (request.firstSegment < 0 || request.firstSegment >= read.segments ||
        (request.firstSegment != 0 && singleOnly)) {
        return MORVANE_ERROR_FIRST_SEG;
    }
    if (request.nbrSegments < 1 || request.nbrSegments > read.segments) {
        return MORVANE_ERROR_NBR_SEG;
    }
    if (int64_t{request.firstSegment} + request.nbrSegments > read.segments) {
        request.nbrSegments = read.segments - request.firstSegment;
        warning = MORVANE_WARN_READPARA_NBRSEG_ADAPTED;
    }
    const bool gated = InstrHqIsGated(request.readMode);
    if (gated) {
        status.KeepWorse(avg->GetGateType(InstrHqLoaded, *params.chanDesc, &read.gateType));
    }
    // A histogram's first sample and count are bins, and the board sizes the
    // read from the bins asked, in bytes: the bins are cut to those left from
    // the first one before the board counts them, as the byte count it gives
    // back cannot be set against a first bin.
    const bool histogram = mode == TRcDescBoardA::AcqPeakTDC && request.readMode == ReadModeHistogram;
    const bool startOnTrig = params.setup->GetAcqSetup().GetStartOnTrig(InstrHqCurrent);
    const int64_t sampleLimit =
        histogram ? read.samples << (InstrHqValue(*avg, 0, "TdcHistogramHorzRes", InstrHqLoaded) & 0xF)
                  : read.samples;
    if (histogram && !startOnTrig && request.firstSample >= 0 && request.firstSample <= sampleLimit &&
        int64_t{request.firstSample} + request.nbrSamplesPerSeg > sampleLimit) {
        request.nbrSamplesPerSeg = InstrHqClip(sampleLimit - request.firstSample);
        warning = MORVANE_WARN_READPARA_NBRSAMP_ADAPTED;
    }
    // The peak-TDC results are as large as the board reports, and gated data
    // as their gates or the board make them, whether or not an array takes
    // them: a read of their descriptor alone sizes them as the read does.
    const bool boardSized = mode == TRcDescBoardA::AcqPeakTDC &&
                            (request.readMode == ReadModePeak || request.readMode == ReadModeHistogram ||
                             request.readMode == ReadModePeakPic);
    if (params.dataArray != nullptr || boardSized || gated) {
        const DDrStatus array = CheckArray(read, status, warning);
        if (array.GetCode() != VI_SUCCESS) {
            return array;
        }
    }
    if (request.nbrSamplesPerSeg < 0) {
        return MORVANE_ERROR_NBR_SAMPLE;
    }
    if (request.firstSample < 0 || request.firstSample > (histogram ? sampleLimit : read.samples) ||
        (request.firstSample != 0 && request.readMode == ReadModeSeqRawW)) {
        return MORVANE_ERROR_FIRST_SAMPLE;
    }
    if (!histogram && !startOnTrig &&
        int64_t{request.firstSample} + request.nbrSamplesPerSeg > read.samples) {
        request.nbrSamplesPerSeg = InstrHqClip(read.samples - request.firstSample);
        warning = MORVANE_WARN_READPARA_NBRSAMP_ADAPTED;
    }
    if (request.readMode == ReadModePeak) {
        status.KeepWorse(read.mode == TRcDescBoardA::AcqPeakTDC ? ReadMode5(read, warning)
                                                                : ReadProcessed(read));
        return status;
    }
    const auto clearFlags = [&](uint32_t kept) {
        if ((request.flags & ~kept) != 0) {
            request.flags &= kept;
            warning = MORVANE_WARN_READPARA_FLAGS_ADAPTED;
        }
    };
    const auto segDescFits = [&](int64_t bytes) {
        return params.segDescArray == nullptr ||
               int64_t{request.segDescArraySize} >= request.nbrSegments * bytes;
    };
    switch (read.mode) {
    case TRcDescBoardA::AcqAverager:
    case TRcDescBoardA::AcqSimpleTDC:
        if (int64_t{request.segDescArraySize} < request.nbrSegments * int64_t{SegDescAvgBytes}) {
            return MORVANE_ERROR_SEG_DESC_ARRAY;
        }
        clearFlags(0);
        status.KeepWorse(ReadAvgWform(read));
        return status;
    case TRcDescBoardA::AcqPingPong:
    case TRcDescBoardA::AcqSSR:
        if (!segDescFits(SegDescBytes)) {
            return MORVANE_ERROR_SEG_DESC_ARRAY;
        }
        clearFlags(0);
        status.KeepWorse(read.mode == TRcDescBoardA::AcqPingPong ? ReadPiPoWform(read) : ReadSSRWform(read));
        return status;
    case TRcDescBoardA::AcqPeakTDC:
        status.KeepWorse(ReadMode5(read, warning));
        return status;
    default:
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
}

// What the caller's array must hold, by read mode; the processed reads
// take the size the board reports, cut to the array with a warning.
DDrStatus TRcInstrReadHQxxx::CheckArray(Request& read, DDrStatus& status, DDrStatus& warning)
{
    MvReadParameters& request = read.request;
    const int64_t arrayBytes = request.dataArraySize;
    const bool hasArray = read.params.dataArray != nullptr;
    if (hasArray && arrayBytes < 0) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    const auto reported = [&](int64_t& samples) {
        if (read.reader == nullptr) {
            return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
        }
        int32_t size = 0;
        status.KeepWorse(read.reader->GetDataSize(*read.params.setup, *read.params.chanDesc, request, &size));
        samples = size;
        return status;
    };
    // A read of the descriptor alone takes the whole size.
    const auto fitToArray = [&](int64_t& samples, int64_t bytesPerSample) {
        if (hasArray && arrayBytes < samples * bytesPerSample) {
            samples = arrayBytes / bytesPerSample;
            warning = MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED;
        }
    };
    const bool peakTdc = read.mode == TRcDescBoardA::AcqPeakTDC;
    int64_t samples = 0;
    if (InstrHqIsGated(request.readMode)) {
        if (read.gateType == 0 || read.gateType == 1) {
            int32_t total = 0;
            status.KeepWorse(read.avg.GetGatesSize(InstrHqLoaded, *read.params.chanDesc, &total));
            samples = total + (read.gateType == 1 ? 8 : 0);
            if (hasArray && arrayBytes < samples * request.nbrSegments * read.bytesPerSample) {
                return MORVANE_ERROR_DATA_ARRAY;
            }
        } else if (read.gateType == 2) {
            if (reported(samples).GetSeverity() >= 2) {
                return status;
            }
            fitToArray(samples, read.bytesPerSample);
            if (request.nbrSegments != read.segments) {
                return MORVANE_ERROR_NBR_SEG;
            }
        } else {
            return MORVANE_ERROR_READMODE;
        }
    } else if (peakTdc && request.readMode == ReadModePeak) {
        if (request.dataType != ReadInt32) {
            return MORVANE_ERROR_DATATYPE;
        }
        if (reported(samples).GetSeverity() >= 2) {
            return status;
        }
        if (samples > MaxPeakDataSize) {
            samples = DefaultPeakDataSize;
        }
        fitToArray(samples, read.bytesPerSample);
    } else if (peakTdc && request.readMode == ReadModeHistogram) {
        if (reported(samples).GetSeverity() >= 2) {
            return status;
        }
        fitToArray(samples, 1);
    } else if (peakTdc && request.readMode == ReadModePeakPic) {
        if (reported(samples).GetSeverity() >= 2) {
            return status;
        }
        fitToArray(samples, read.bytesPerSample);
    } else {
        if (arrayBytes < int64_t{request.nbrSamplesPerSeg} * request.nbrSegments * read.bytesPerSample) {
            return MORVANE_ERROR_DATA_ARRAY;
        }
        return status;
    }
    read.samples = samples;
    request.nbrSamplesPerSeg = InstrHqClip(samples);
    return status;
}

DDrStatus TRcInstrReadHQxxx::ReadMode5(Request& read, DDrStatus& warning)
{
    MvReadParameters& request = read.request;
    const uint32_t kept = request.readMode == ReadModeHistogram ? HistogramFlags : 0;
    if ((request.flags & ~kept) != 0) {
        request.flags &= kept;
        warning = MORVANE_WARN_READPARA_FLAGS_ADAPTED;
    }
    if (read.params.segDescArray != nullptr &&
        int64_t{request.segDescArraySize} < request.nbrSegments * int64_t{SegDescBytes}) {
        return MORVANE_ERROR_SEG_DESC_ARRAY;
    }
    switch (request.readMode) {
    case ReadModePeak:
        return ReadTDCSSRWform(read);
    case ReadModeSSRW:
        return ReadSSRWform(read);
    case ReadModeHistogram:
        return ReadTDCHisto(read);
    case ReadModePeakPic:
        return ReadTDCPeakPic(read);
    default:
        // Peak TDC moves no gated data: a success here would leave the
        // caller's array as it was, taken for data.
        return MORVANE_ERROR_READMODE;
    }
}

// Peak records of the averaging modes, taken in one block.
DDrStatus TRcInstrReadHQxxx::ReadProcessed(Request& read)
{
    TRcReadParams& params = read.params;
    const MvReadParameters& request = read.request;
    if (params.segDescArray != nullptr &&
        int64_t{request.segDescArraySize} < request.nbrSegments * int64_t{SegDescBytes}) {
        return MORVANE_ERROR_SEG_DESC_ARRAY;
    }
    const int64_t count = int64_t{request.nbrSegments} * request.nbrSamplesPerSeg;
    DDrStatus status;
    read.timer.StopChecks_StartPrepareRead();
    read.timer.StopPrepareRead_StartRead(static_cast<double>(count * read.bytesPerSample));
    if (params.dataArray != nullptr) {
        if (read.reader == nullptr) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        status = read.reader->ReadProcessData(*params.setup, count, params.dataArray, request.dataType);
    }
    read.timer.StopRead_StartAfterReading();
    if (status.GetSeverity() >= 2) {
        return status;
    }
    status.KeepWorse(SetDefaultDataDescriptor(params, params.dataArray));
    // Peak records carry no time stamps: the caller's records must not keep
    // what its memory held.
    ClearSegDescs(read);
    return status;
}

int8_t* TRcInstrReadHQxxx::SegmentStart(const Request& read, int64_t n, int64_t bytes)
{
    return static_cast<int8_t*>(read.params.dataArray) + n * read.request.nbrSamplesPerSeg * bytes;
}

DDrStatus TRcInstrReadHQxxx::Transfer(Request& read, int32_t segment, int64_t count, bool tdc,
                                      int8_t* destination)
{
    TRcReadParams& params = read.params;
    if (params.dataArray == nullptr) {
        return DDrStatus();
    }
    if (read.reader == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const MvReadParameters& request = read.request;
    int8_t* dataStart = nullptr;
    const auto road = tdc ? &TRcBoardReadHQxxx::ReadTDCHisto : &TRcBoardReadHQxxx::ReadHqWform;
    MvReadType type = request.dataType;
    if (!tdc && type == ReadReal64) {
        type = read.reader->GetNativeSampleType(*params.setup, *params.chanDesc, request.readMode);
    }
    const int64_t arrayLeft = request.dataArraySize - (destination - static_cast<int8_t*>(params.dataArray));
    return (read.reader->*road)(*params.setup, *params.stateMachine, *params.chanDesc, params.chanConf,
                                request.readMode, type, static_cast<int32_t>(request.flags), segment,
                                request.firstSample, count, destination, arrayLeft, &dataStart, read.timer);
}

DDrStatus TRcInstrReadHQxxx::ReadAvgWform(Request& read)
{
    TRcReadParams& params = read.params;
    const MvReadParameters& request = read.request;
    if (read.reader == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const TRcInstrSetup& setup = *params.setup;
    const TRcChanDesc& chanDesc = *params.chanDesc;
    const int64_t samples = request.nbrSamplesPerSeg;
    const int64_t values = samples * request.nbrSegments;
    // Read modes 5 and 6 move 16-bit halves of the sums, the others the
    // 32-bit sums.
    const bool shortSums = request.readMode == ReadModeShAvgW || request.readMode == ReadModeSShAvgW;
    const int32_t nativeBits = shortSums ? 16 : 32;
    const int64_t nativeBytes = nativeBits / 8;
    DDrStatus status;
    for (int32_t n = 0; params.dataArray != nullptr && n < request.nbrSegments; ++n) {
        status.KeepWorse(
            Transfer(read, request.firstSegment + n, samples, false, SegmentStart(read, n, nativeBytes)));
        if (status.GetSeverity() > 1) {
            return status;
        }
    }
    if (params.segDescArray != nullptr) {
        // The caller's records need not lie on 8 bytes (a LabVIEW block
        // holds them 4 bytes in): the controller fills aligned copies.
        std::vector<MvSegmentDescriptorAvg> records(static_cast<size_t>(request.nbrSegments));
        const size_t recordBytes = records.size() * sizeof(MvSegmentDescriptorAvg);
        std::memcpy(records.data(), params.segDescArray, recordBytes);
        status.KeepWorse(read.reader->ReadAvgSegDesc(setup, *params.stateMachine, chanDesc,
                                                     request.firstSegment, request.nbrSegments,
                                                     static_cast<int32_t>(request.flags), records.data()));
        std::memcpy(params.segDescArray, records.data(), recordBytes);
    }
    int64_t triggers = 0;
    int32_t roundRobin = 0;
    int32_t current = 0;
    int32_t waveform = 0;
    const DDrStatus position =
        read.reader->ReadAvgCurrentPos(setup, chanDesc, &triggers, &roundRobin, &current, &waveform);
    // A design without position registers leaves the position unknown; one
    // whose registers read what the setup cannot give leaves nothing to
    // scale or count by.
    if (position.GetCode() == MORVANE_ERROR_IO_READ) {
        return position;
    }
    const bool positionKnown = position.GetSeverity() <= 1;

    const TRcAveragerSetupHQxxx& avg = read.avg;
    const int32_t channel = chanDesc.GetUserChanNbr();
    const int32_t internal = chanDesc.GetIntChanNbr();
    // The lines add and subtract on the input they name ("Ch1", "Ch2"), as
    // the averager codes them: on a single-input module input 1 is served
    // by the only FPGA, whose internal number is 0.
    bool marker = false;
    for (const char* output : {"P1Control", "P2Control"}) {
        const int32_t code = InstrHqValue(avg, 0, output, InstrHqLoaded);
        marker = marker || code == 3 || (code == 1 && channel == 1) || (code == 2 && channel == 2);
    }
    const TRcChannelSetup* channelSetup =
        chanDesc.GetBoardP() != nullptr
            ? setup.GetSetupOfChannel_IntNb(chanDesc.GetBoardP()->GetBoardId(), internal)
            : chanDesc.GetDigSetupUserP();
    double fullScale = channelSetup != nullptr
                           ? DDrChanSetupA::ConvertFullScaleToVolts(channelSetup->GetFullScale(InstrHqLoaded))
                           : 0.0;
    // The user's vertical offset, which volts = raw x vGain - vOffset
    // subtracts; the setup keeps it negated.
    const double offset = ChannelOffsetVolts(setup, chanDesc);
    // The sums were inverted, or not, as the acquisition was loaded.
    const bool inverted = InstrHqValue(avg, channel, "InvertData", InstrHqLoaded) > 0;
    if (inverted) {
        fullScale = -fullScale;
    }
    const int32_t waveforms = InstrHqValue(avg, channel, "NbrWaveforms", InstrHqLoaded);
    const int64_t accumulations =
        int64_t{waveforms} * InstrHqValue(avg, channel, "NbrRoundRobins", InstrHqLoaded);
    // A setup never averages fewer than one waveform; a scale must not
    // divide by none.
    const double perSum = static_cast<double>(std::max<int64_t>(accumulations, 1));
    const auto inSegment = [&](int32_t segment) {
        return positionKnown ? AccumulationsIn(segment, waveforms, roundRobin, current, waveform) : 0;
    };

    if (request.dataType == ReadReal64 && params.dataArray != nullptr) {
        const double offsetTerm = marker ? 0.0 : fullScale / 2 + offset;
        const double step = request.readMode == ReadModeSShAvgW ? fullScale : fullScale / 256;
        // The sums of a marker channel add and subtract; the others only
        // add codes, in 16 bits as in 32.
        const bool flag = marker;
        const bool complete = triggers == accumulations * avg.GetMemSegments(InstrHqLoaded);
        if (positionKnown && !complete) {
            for (int64_t n = request.nbrSegments - 1; n >= 0; --n) {
                const int64_t done = inSegment(request.firstSegment + static_cast<int32_t>(n));
                const double scale = step / (done > 0 ? static_cast<double>(done) : perSum);
                ExpandToReal64(SegmentStart(read, n, nativeBytes), SegmentStart(read, n, sizeof(double)),
                               scale, offsetTerm, static_cast<uint32_t>(samples), nativeBits, flag);
            }
        } else {
            ExpandToReal64(params.dataArray, params.dataArray, step / perSum, offsetTerm,
                           static_cast<uint32_t>(values), nativeBits, flag);
        }
    }

    if (MvDataDescriptor* descriptor = params.dataDesc; descriptor != nullptr) {
        descriptor->nbrReturnedSamples = request.nbrSamplesPerSeg;
        descriptor->indexFirstPoint = 0;
        descriptor->sampInterval = LoadedSampInterval(setup);
        const double gain = chanDesc.GetVGain(ReadInt8);
        descriptor->vGain = inverted ? -gain : gain;
        descriptor->vOffset = marker ? 0.0 : offset;
        int32_t acquired = 0;
        status.KeepWorse(
            read.reader->GetNbrAcquiredSegments(setup, *params.stateMachine, chanDesc, &acquired));
        descriptor->nbrReturnedSegments = std::max(
            0, InstrHqClip(std::min<int64_t>(int64_t{acquired} - request.firstSegment, request.nbrSegments)));
        descriptor->nbrAveragedWaveforms = InstrHqClip(accumulations);
        InstrHqSetTriggers(*descriptor, triggers);
    }
    if (params.segDescArray != nullptr) {
        for (int32_t n = 0; n < request.nbrSegments; ++n) {
            InstrHqPut(params.segDescArray, n, offsetof(MvSegmentDescriptorAvg, horPos), 0.0);
            InstrHqPut(params.segDescArray, n, offsetof(MvSegmentDescriptorAvg, nbrAveragedInSeg),
                       InstrHqClip(inSegment(request.firstSegment + n)));
        }
    }
    return status;
}

DDrStatus TRcInstrReadHQxxx::DescribeProcessed(Request& read, const UTlVar::Status& invertView)
{
    TRcReadParams& params = read.params;
    const MvReadParameters& request = read.request;
    MvDataDescriptor* descriptor = params.dataDesc;
    DDrStatus status;
    if (descriptor == nullptr || read.reader == nullptr) {
        return status;
    }
    const TRcChanDesc& chanDesc = *params.chanDesc;
    descriptor->indexFirstPoint = 0;
    descriptor->sampInterval = LoadedSampInterval(*params.setup);
    const double gain = chanDesc.GetVGain(request.dataType);
    const bool inverted = InstrHqValue(read.avg, chanDesc.GetUserChanNbr(), "InvertData", invertView) > 0;
    descriptor->vGain = inverted ? -gain : gain;
    descriptor->vOffset = ChannelOffsetVolts(*params.setup, chanDesc);
    int32_t acquired = 0;
    status.KeepWorse(
        read.reader->GetNbrAcquiredSegments(*params.setup, *params.stateMachine, chanDesc, &acquired));
    descriptor->nbrReturnedSegments = std::max(
        0, InstrHqClip(std::min<int64_t>(int64_t{acquired} - request.firstSegment, request.nbrSegments)));
    return status;
}

void TRcInstrReadHQxxx::ClearSegDescs(const Request& read)
{
    if (read.params.segDescArray != nullptr) {
        std::memset(read.params.segDescArray, 0,
                    static_cast<size_t>(read.request.nbrSegments) * static_cast<size_t>(SegDescBytes));
    }
}

DDrStatus TRcInstrReadHQxxx::ReadShaped(Request& read, const Shape& shape, const Fill& fill)
{
    DDrStatus status = Transfer(read, read.request.firstSegment, shape.count, shape.tdc,
                                static_cast<int8_t*>(read.params.dataArray));
    if (status.GetSeverity() > 1) {
        return status;
    }
    status.KeepWorse(DescribeProcessed(read, shape.invertView));
    if (MvDataDescriptor* descriptor = read.params.dataDesc;
        descriptor != nullptr && read.reader != nullptr) {
        status.KeepWorse(fill(*descriptor));
    }
    ClearSegDescs(read);
    return shape.keepStatus ? status : DDrStatus();
}

DDrStatus TRcInstrReadHQxxx::ActualTriggers(const Request& read, MvDataDescriptor& descriptor)
{
    int64_t triggers = 0;
    const DDrStatus status = read.reader->GetActualNbrTriggers(*read.params.setup, *read.params.stateMachine,
                                                               *read.params.chanDesc, &triggers);
    InstrHqSetTriggers(descriptor, triggers);
    return status;
}

DDrStatus TRcInstrReadHQxxx::ReadPiPoWform(Request& read)
{
    const MvReadParameters& request = read.request;
    const int64_t samples = request.nbrSamplesPerSeg;
    // A threshold gate's size is the board's count for the whole
    // acquisition, already cut to the caller's array: it is moved once.
    const int64_t count =
        request.readMode == ReadModeGateW && read.gateType != 2 ? samples * request.nbrSegments : samples;
    return ReadShaped(read, {count, false, InstrHqLoaded, false}, [&](MvDataDescriptor& descriptor) {
        descriptor.nbrReturnedSamples = InstrHqClip(count);
        return ActualTriggers(read, descriptor);
    });
}

DDrStatus TRcInstrReadHQxxx::ReadSSRWform(Request& read)
{
    const MvReadParameters& request = read.request;
    const int64_t samples = request.nbrSamplesPerSeg;
    const int64_t count = read.gateType == 2 ? samples : samples * request.nbrSegments;
    return ReadShaped(read, {count, false, InstrHqLoaded, true}, [&](MvDataDescriptor& descriptor) {
        descriptor.nbrReturnedSamples = read.gateType == 0 ? InstrHqClip(count) : 0;
        InstrHqSetDataSize(descriptor, count);
        return ActualTriggers(read, descriptor);
    });
}

DDrStatus TRcInstrReadHQxxx::ReadTDCSSRWform(Request& read)
{
    const int64_t samples = read.request.nbrSamplesPerSeg;
    // The board counts the peaks, the transfer moves bytes: each peak is a
    // 32-bit word.
    const int64_t bytes = samples * read.bytesPerSample;
    return ReadShaped(read, {bytes, true, InstrHqLoaded, false}, [&](MvDataDescriptor& descriptor) {
        descriptor.nbrReturnedSamples = InstrHqClip(samples);
        InstrHqSetDataSize(descriptor, samples);
        return DDrStatus();
    });
}

DDrStatus TRcInstrReadHQxxx::ReadTDCHisto(Request& read)
{
    const MvReadParameters& request = read.request;
    const int64_t samples = request.nbrSamplesPerSeg;
    return ReadShaped(read, {samples, true, InstrHqLoaded, true}, [&](MvDataDescriptor& descriptor) {
        InstrHqSetDataSize(descriptor, samples);
        descriptor.nbrReturnedSamples = InstrHqClip(samples / request.nbrSegments / read.bytesPerSample);
        // The histogram's round robins are those it was acquired with.
        int32_t roundRobins = 0;
        const DDrStatus status = read.avg.GetAttribute(read.params.chanDesc->GetUserChanNbr(),
                                                       "NbrRoundRobins", &roundRobins, InstrHqLoaded);
        descriptor.nbrAveragedWaveforms = roundRobins;
        return status;
    });
}

DDrStatus TRcInstrReadHQxxx::ReadTDCPeakPic(Request& read)
{
    const int64_t samples = read.request.nbrSamplesPerSeg;
    return ReadShaped(read, {samples, true, InstrHqLoaded, true}, [&](MvDataDescriptor& descriptor) {
        descriptor.nbrReturnedSamples = 0;
        InstrHqSetDataSize(descriptor, samples);
        return DDrStatus();
    });
}

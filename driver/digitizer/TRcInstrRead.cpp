#include "TRcInstrRead.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoard.h"
#include "TRcBoardRead.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcInstrSetup.h"
#include "TRcReadDataTimer.h"
#include "TRcReadParams.h"
#include "TRcSqnceAddress.h"
#include "TRcTbSetup.h"
#include "TRcWformAddress.h"
#include "UTlCpuClones.h"

namespace {

constexpr UTlVar::Status ReadLoaded = UTlVar::Status::Saved;
// The raw samples that ExpandToReal64 copies aside before it converts in
// place.
constexpr uint32_t ReadExpandLeadSamples = 16;

// Raw samples convert in blocks through local buffers, so the conversion
// loop vectorises and neither the lead before the samples nor the caller's
// array needs any alignment. It is built for AVX2 as well, where the
// processor has it: the same multiplies and subtractions (never fused), on
// more samples at once.
constexpr uint32_t ReadExpandBlockSamples = 512;

template <typename Raw>
[[gnu::always_inline]] inline void ReadConvertLoop(const void* source, int8_t* volts, double gain,
                                                   double offset, uint32_t count)
{
    const auto* raw = static_cast<const int8_t*>(source);
    for (uint32_t k = 0; k < count; ++k) {
        Raw sample;
        std::memcpy(&sample, raw + size_t{k} * sizeof(Raw), sizeof sample);
        const double value = gain * static_cast<double>(sample) - offset;
        std::memcpy(volts + size_t{k} * sizeof(double), &value, sizeof value);
    }
}

// One clone set for every raw type, chosen per block: clang builds no
// clones of a function template.
enum class ReadRawKind
{
    Int8,
    Int16,
    UInt16,
    Int32,
    UInt32
};

UTL_CPU_CLONES void ReadConvertRaw(ReadRawKind kind, const void* source, int8_t* volts, double gain,
                                   double offset, uint32_t count)
{
    switch (kind) {
    case ReadRawKind::Int8:
        ReadConvertLoop<int8_t>(source, volts, gain, offset, count);
        break;
    case ReadRawKind::Int16:
        ReadConvertLoop<int16_t>(source, volts, gain, offset, count);
        break;
    case ReadRawKind::UInt16:
        ReadConvertLoop<uint16_t>(source, volts, gain, offset, count);
        break;
    case ReadRawKind::Int32:
        ReadConvertLoop<int32_t>(source, volts, gain, offset, count);
        break;
    case ReadRawKind::UInt32:
        ReadConvertLoop<uint32_t>(source, volts, gain, offset, count);
        break;
    }
}

template <typename Raw>
void ReadConvertBlock(const void* source, int8_t* volts, double gain, double offset, uint32_t count)
{
    static_assert(std::is_same_v<Raw, int8_t> || std::is_same_v<Raw, int16_t> ||
                  std::is_same_v<Raw, uint16_t> || std::is_same_v<Raw, int32_t> ||
                  std::is_same_v<Raw, uint32_t>);
    constexpr ReadRawKind kind = std::is_same_v<Raw, int8_t>     ? ReadRawKind::Int8
                                 : std::is_same_v<Raw, int16_t>  ? ReadRawKind::Int16
                                 : std::is_same_v<Raw, uint16_t> ? ReadRawKind::UInt16
                                 : std::is_same_v<Raw, int32_t>  ? ReadRawKind::Int32
                                                                 : ReadRawKind::UInt32;
    ReadConvertRaw(kind, source, volts, gain, offset, count);
}

// Doubles written from the top down overwrite no raw element still to be
// read once their index i satisfies i x (8 - width) >= the distance by which
// the doubles start before the raw samples: the elements below are read
// from a copy.
template <typename Raw>
void ReadExpandInPlace(const void* source, void* destination, double gain, double offset, uint32_t count)
{
    const auto* raw = static_cast<const int8_t*>(source);
    auto* volts = static_cast<int8_t*>(destination);
    const auto sourceAddress = reinterpret_cast<uintptr_t>(source);
    const auto destinationAddress = reinterpret_cast<uintptr_t>(destination);
    if (destinationAddress >= sourceAddress + uint64_t{count} * sizeof(Raw) ||
        sourceAddress >= destinationAddress + uint64_t{count} * sizeof(double)) {
        // Apart: one pass up.
        ReadConvertBlock<Raw>(source, volts, gain, offset, count);
        return;
    }
    uint64_t unsafe = 0;
    if (destinationAddress < sourceAddress) {
        const uint64_t lead = sourceAddress - destinationAddress;
        constexpr uint64_t gainPerElement = sizeof(double) - sizeof(Raw);
        unsafe = (lead + gainPerElement - 1) / gainPerElement;
    }
    const auto asideCount =
        static_cast<uint32_t>(std::min<uint64_t>(count, std::max<uint64_t>(ReadExpandLeadSamples, unsafe)));
    std::array<Raw, ReadExpandLeadSamples> small{};
    std::vector<Raw> large;
    Raw* aside = small.data();
    if (asideCount > ReadExpandLeadSamples) {
        large.resize(asideCount);
        aside = large.data();
    }
    std::memcpy(aside, raw, asideCount * sizeof(Raw));
    // From the top down: a block's doubles reach no raw sample below it. A
    // block whose doubles lie wholly above its own raw samples converts
    // straight from them; one whose doubles overlap them, from a copy.
    std::array<Raw, ReadExpandBlockSamples> block;
    for (uint32_t end = count; end > asideCount;) {
        const uint32_t begin = end - std::min(end - asideCount, ReadExpandBlockSamples);
        const int8_t* from = raw + size_t{begin} * sizeof(Raw);
        if (destinationAddress + uint64_t{begin} * sizeof(double) <
            sourceAddress + uint64_t{end} * sizeof(Raw)) {
            std::memcpy(block.data(), from, size_t{end - begin} * sizeof(Raw));
            from = reinterpret_cast<const int8_t*>(block.data());
        }
        ReadConvertBlock<Raw>(from, volts + size_t{begin} * sizeof(double), gain, offset, end - begin);
        end = begin;
    }
    for (uint32_t begin = 0; begin < asideCount; begin += ReadExpandBlockSamples) {
        const uint32_t length = std::min(asideCount - begin, ReadExpandBlockSamples);
        ReadConvertBlock<Raw>(aside + begin, volts + size_t{begin} * sizeof(double), gain, offset, length);
    }
}

int32_t ReadLimitedTriggerWord(uint32_t word)
{
    return static_cast<int32_t>(std::min<uint32_t>(word, INT32_MAX));
}

} // namespace

TRcInstrRead::~TRcInstrRead() = default;

bool TRcInstrRead::GoesOn(const DDrStatus& status)
{
    return status.GetSeverity() <= 1;
}

double TRcInstrRead::LoadedSampInterval(const TRcInstrSetup& setup)
{
    const TRcTbSetup* tb = setup.GetTbSetup();
    return tb != nullptr ? tb->GetSampInterval(ReadLoaded) : 0.0;
}

double TRcInstrRead::ChannelOffsetVolts(const TRcInstrSetup& setup, const TRcChanDesc& channel)
{
    // A channel outside any board (a bare descriptor) has its user setup.
    const TRcChannelSetup* channelSetup =
        channel.GetBoardP() != nullptr
            ? setup.GetSetupOfChannel_IntNb(channel.GetBoardP()->GetBoardId(), channel.GetIntChanNbr())
            : channel.GetDigSetupUserP();
    return channelSetup != nullptr ? -channelSetup->GetOffset(ReadLoaded) : 0.0;
}

DDrStatus TRcInstrRead::ReadData(TRcReadParams& params, TRcReadDataTimer& timer)
{
    InitMvDataDescriptor(params.dataDesc);
    timer.StopReadStatus_StartReadDescriptors();
    DDrStatus status = UpdateSegAddresses(params);
    if (GoesOn(status)) {
        timer.StopReadDescriptors_StartChecks();
        const TRcDescBoardA::AcqMode mode = params.setup->GetAcqSetup().GetAcqMode(ReadLoaded);
        status.KeepWorse(CheckSupported(*params.chanDesc, *params.boardDesc, mode, params.request.readMode,
                                        params.request.dataType));
    }
    using Step = DDrStatus (TRcInstrRead::*)(TRcReadParams&);
    for (const Step step :
         {&TRcInstrRead::CheckMemSettings, &TRcInstrRead::CheckFlags, &TRcInstrRead::CheckBuffers}) {
        if (GoesOn(status)) {
            status.KeepWorse((this->*step)(params));
        }
    }
    if (GoesOn(status)) {
        status.KeepWorse(TransferData(params, timer));
    } else {
        params.refusedBeforeTransfer = true;
    }
    return ExitReadData(params, timer, status);
}

DDrStatus TRcInstrRead::CheckSupported(const TRcChanDesc&, const TRcDescBoardA& boardDesc,
                                       const TRcDescBoardA::AcqMode& mode, const MvReadDataMode& readMode,
                                       const MvReadType& readType) const
{
    if (!boardDesc.GetReadModeSupported(mode, readMode)) {
        return MORVANE_ERROR_READMODE;
    }
    if (!boardDesc.GetReadTypeSupported(mode, readMode, readType)) {
        return MORVANE_ERROR_DATATYPE;
    }
    return DDrStatus();
}

DDrStatus TRcInstrRead::ExitReadData(const TRcReadParams&, TRcReadDataTimer& timer, const DDrStatus& status)
{
    return timer.ExitReadData(status);
}

void TRcInstrRead::InitMvDataDescriptor(MvDataDescriptor* descriptor)
{
    if (descriptor != nullptr) {
        std::memset(descriptor, 0, sizeof(MvDataDescriptor));
    }
}

DDrStatus TRcInstrRead::SetDefaultDataDescriptor(const TRcReadParams& params, const void* dataPointer)
{
    MvDataDescriptor* descriptor = params.dataDesc;
    if (descriptor == nullptr) {
        return DDrStatus();
    }
    const MvReadParameters& request = params.request;
    const int32_t bytesPerSample = TRcBoardRead::GetBytesPerSample(request.dataType);
    descriptor->nbrReturnedSamples = request.nbrSamplesPerSeg;
    descriptor->indexFirstPoint = params.dataArray != nullptr && dataPointer != nullptr
                                      ? static_cast<int32_t>((static_cast<const int8_t*>(dataPointer) -
                                                              static_cast<const int8_t*>(params.dataArray)) /
                                                             bytesPerSample)
                                      : 0;
    descriptor->sampInterval = LoadedSampInterval(*params.setup);
    descriptor->vGain = params.chanDesc->GetVGain(request.dataType);
    descriptor->vOffset = ChannelOffsetVolts(*params.setup, *params.chanDesc);

    DDrStatus status;
    int32_t acquired = 0;
    status.KeepWorse(params.channelReader->GetNbrAcquiredSegments(*params.setup, *params.stateMachine,
                                                                  *params.chanDesc, &acquired));
    // An acquisition that ended early leaves fewer segments than the memory
    // holds: a read from behind the last of them returns none.
    descriptor->nbrReturnedSegments =
        request.nbrSegments < 0 ? 0
                                : static_cast<int32_t>(std::clamp<int64_t>(
                                      int64_t{acquired} - request.firstSegment, 0, request.nbrSegments));
    int64_t triggers = 0;
    status.KeepWorse(params.channelReader->GetActualNbrTriggers(*params.setup, *params.stateMachine,
                                                                *params.chanDesc, &triggers));
    const auto unsignedTriggers = static_cast<uint64_t>(triggers);
    descriptor->nbrActualTriggersLo = ReadLimitedTriggerWord(static_cast<uint32_t>(unsignedTriggers));
    descriptor->nbrActualTriggersHi = ReadLimitedTriggerWord(static_cast<uint32_t>(unsignedTriggers >> 32));
    return status;
}

DDrStatus TRcInstrRead::DefaultCheckMemSettings(TRcReadParams& params, int64_t memSamples,
                                                int32_t memSegments)
{
    MvReadParameters& request = params.request;
    if (request.firstSegment < 0 || request.firstSegment >= memSegments) {
        return MORVANE_ERROR_FIRST_SEG;
    }
    if (request.nbrSegments <= 0 || request.nbrSegments > memSegments) {
        return MORVANE_ERROR_NBR_SEG;
    }
    DDrStatus status;
    if (int64_t{request.firstSegment} + request.nbrSegments > memSegments) {
        request.nbrSegments = memSegments - request.firstSegment;
        status.KeepWorse(MORVANE_WARN_READPARA_NBRSEG_ADAPTED);
    }
    if (request.nbrSamplesPerSeg < 0) {
        return MORVANE_ERROR_NBR_SAMPLE;
    }
    if (request.firstSample < 0 || request.firstSample > memSamples) {
        return MORVANE_ERROR_FIRST_SAMPLE;
    }
    const bool startOnTrigger = params.setup->GetAcqSetup().GetStartOnTrig(ReadLoaded);
    if (!startOnTrigger && int64_t{request.firstSample} + request.nbrSamplesPerSeg > memSamples) {
        request.nbrSamplesPerSeg = static_cast<int32_t>(memSamples - request.firstSample);
        status.KeepWorse(MORVANE_WARN_READPARA_NBRSAMP_ADAPTED);
    }
    return status;
}

void TRcInstrRead::ExpandToReal64(const void* source, void* destination, double gain, double offset,
                                  uint32_t count, int32_t dataBits, bool signedRaw)
{
    if (dataBits <= 8) {
        ReadExpandInPlace<int8_t>(source, destination, gain, offset, count);
    } else if (dataBits <= 16) {
        if (signedRaw) {
            ReadExpandInPlace<int16_t>(source, destination, gain, offset, count);
        } else {
            ReadExpandInPlace<uint16_t>(source, destination, gain, offset, count);
        }
    } else if (signedRaw) {
        ReadExpandInPlace<int32_t>(source, destination, gain, offset, count);
    } else {
        // Sums of codes that only add up fill the whole word.
        ReadExpandInPlace<uint32_t>(source, destination, gain, offset, count);
    }
}

DDrStatus TRcInstrRead::Circular2Linear(void* destination, const void* source, uint32_t bytesPerSample,
                                        uint32_t segments, uint32_t imageBytes, int32_t stride,
                                        int32_t samples, const int64_t* startIndices)
{
    auto* const target = static_cast<int8_t*>(destination);
    const auto* const images = static_cast<const int8_t*>(source);
    const int64_t wanted = int64_t{bytesPerSample} * samples;
    const int64_t step = int64_t{bytesPerSample} * stride;
    // Waveforms that advance faster than the images go from the last one
    // down, so that no waveform lands on an image still to be unwrapped.
    const bool downwards = step > int64_t{imageBytes};
    std::vector<int8_t> head;
    for (uint32_t k = 0; k < segments; ++k) {
        const uint32_t segment = downwards ? segments - 1 - k : k;
        const int8_t* const image = images + int64_t{segment} * imageBytes;
        int8_t* const waveform = target + int64_t{segment} * step;
        const int64_t startByte = int64_t{bytesPerSample} * startIndices[segment];
        const int64_t first = std::min<int64_t>(imageBytes - startByte, wanted);
        // The waveform may cover its own image's head, which the second
        // piece comes from: the head goes aside before the first piece moves.
        try {
            head.assign(image, image + (wanted - first));
        } catch (const std::bad_alloc&) {
            return MORVANE_ERROR_OUT_OF_MEMORY;
        }
        std::memmove(waveform, image + startByte, static_cast<size_t>(first));
        if (!head.empty()) {
            std::memcpy(waveform + first, head.data(), head.size());
        }
    }
    return DDrStatus();
}

DDrStatus TRcInstrRead::ReadSequence(const TRcInstrSetup& setup, TRcBoardRead* reader,
                                     const TRcChanDesc& channel, const TRcChanConf& conf,
                                     uint32_t firstSegment, uint32_t nbrSegments, int32_t firstSample,
                                     int32_t samplesPerSegment, int32_t segmentStride, MvReadType readType,
                                     int32_t arraySize, void* data, double* horPos, double* sampInterval,
                                     double* gain, double* offset, int32_t* timeStampsLo,
                                     int32_t* timeStampsHi, TRcSqnceAddress& address, TRcReadDataTimer& timer,
                                     const TRcInstrStateMachine& stateMachine)
{
    const int32_t nativeBytes = channel.GetNbrOfDataBits() > 8 && readType != ReadInt8 ? 2 : 1;
    const int64_t imageBytes = reader->GetNbrBytesInSegmentImage(setup, channel, ReadModeSeqW, readType);
    int64_t arrayBytes = 0;
    switch (readType) {
    case ReadInt16:
        return MORVANE_ERROR_NOT_SUPPORTED;
    case ReadInt32:
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    case ReadInt8:
        arrayBytes = arraySize;
        break;
    default:
        arrayBytes = int64_t{arraySize} * 8;
        break;
    }
    const int64_t needed = (int64_t{nbrSegments} + 1) * imageBytes * (readType == ReadInt8 ? 1 : 8);
    const int64_t unwrappedBytes = int64_t{nativeBytes} * segmentStride * nbrSegments;
    if (imageBytes <= 0) {
        return MORVANE_ERROR_NO_DATA;
    }
    // The unwrapped waveforms must not reach past the array either.
    if (arraySize < 0 || arrayBytes < needed || unwrappedBytes > arrayBytes) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    auto* array = static_cast<int8_t*>(data);
    int8_t* dataPointer = array;
    DDrStatus status = reader->ReadMultiSegment(setup, stateMachine, channel, conf, ReadModeSeqW, readType, 0,
                                                firstSegment, nbrSegments, address, array,
                                                static_cast<uint32_t>(arrayBytes), &dataPointer, timer);

    std::vector<int64_t> starts(nbrSegments);
    const int64_t imageSamples = imageBytes / nativeBytes;
    for (uint32_t j = 0; j < nbrSegments; ++j) {
        starts[j] =
            imageSamples > 0
                ? (firstSample + address.GetStartIndex(static_cast<int32_t>(firstSegment + j))) % imageSamples
                : 0;
    }
    status.KeepWorse(Circular2Linear(array, array, nativeBytes, nbrSegments,
                                     static_cast<uint32_t>(imageBytes), segmentStride, samplesPerSegment,
                                     starts.data()));

    const double interval = LoadedSampInterval(setup);
    const double volts = ChannelOffsetVolts(setup, channel);
    *sampInterval = interval;
    *gain = channel.GetVGain(readType);
    *offset = volts;
    for (uint32_t j = 0; j < nbrSegments; ++j) {
        const auto segment = static_cast<int32_t>(firstSegment + j);
        if (horPos != nullptr) {
            horPos[j] = interval * address.GetHorPos(segment);
        }
        if (timeStampsLo != nullptr) {
            timeStampsLo[j] = static_cast<int32_t>(address.GetTimeStampLo(segment));
        }
        if (timeStampsHi != nullptr) {
            timeStampsHi[j] = static_cast<int32_t>(address.GetTimeStampHi(segment));
        }
    }
    if (readType == ReadReal64) {
        ExpandToReal64(array, array, *gain, volts,
                       static_cast<uint32_t>(int64_t{segmentStride} * nbrSegments),
                       channel.GetNbrOfDataBits(), true);
    }
    return status;
}

DDrStatus TRcInstrRead::ReadWform(const TRcInstrSetup& setup, TRcBoardRead* reader,
                                  const TRcChanDesc& channel, const TRcChanConf& conf, int32_t segment,
                                  int32_t firstSample, int32_t nbrSamples, MvReadType readType, void* data,
                                  int32_t* returnedSamples, int32_t* indexFirstPoint, double* horPos,
                                  double* sampInterval, double* gain, double* offset, int32_t* timeStampLo,
                                  int32_t* timeStampHi, TRcWformAddress& address, TRcReadDataTimer& timer,
                                  const TRcInstrStateMachine& stateMachine)
{
    const int32_t bytesPerSample = TRcBoardRead::GetBytesPerSample(readType);
    int8_t* dataPointer = static_cast<int8_t*>(data);
    const DDrStatus status = reader->ReadSingleSegment(
        setup, stateMachine, channel, conf, ReadModeStdW, readType, 0, segment, firstSample, nbrSamples,
        address, data, static_cast<uint32_t>(int64_t{bytesPerSample} * (int64_t{nbrSamples} + 32)),
        &dataPointer, timer);
    const double interval = LoadedSampInterval(setup);
    *horPos = interval * address.m_horPos;
    *timeStampLo = static_cast<int32_t>(address.m_timeStampLo);
    *timeStampHi = static_cast<int32_t>(address.m_timeStampHi);
    *returnedSamples = nbrSamples;
    *sampInterval = interval;
    *gain = channel.GetVGain(readType);
    *offset = ChannelOffsetVolts(setup, channel);
    const int64_t leadBytes = dataPointer - static_cast<int8_t*>(data);
    *indexFirstPoint = static_cast<int32_t>(channel.GetNbrOfDataBits() > 8 ? leadBytes / 2 : leadBytes);
    if (readType == ReadReal64) {
        ExpandToReal64(dataPointer, data, *gain, *offset, static_cast<uint32_t>(std::max(nbrSamples, 0)),
                       channel.GetNbrOfDataBits(), true);
        *indexFirstPoint = 0;
    }
    return status;
}

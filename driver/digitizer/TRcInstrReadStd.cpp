#include "TRcInstrReadStd.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoard.h"
#include "TRcBoardRead.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcInstrSetup.h"
#include "TRcReadParams.h"
#include "TRcSqnceAddress.h"
#include "TRcTbSetup.h"
#include "TRcWformAddress.h"

namespace {

constexpr UTlVar::Status StdLoaded = UTlVar::Status::Saved;
constexpr uint32_t StdAcceptedFlags = MvIgnoreTDC | MvIgnoreLookUp | MvSkipCircular2Linear | 0x10;
// What a board's standard transfer may add to the samples besides the
// reserved lead: the alignment of the buffer start and the rounding to
// whole 64-bit words.
constexpr int64_t StdTransferSpareBytes = 16;

// Records of 28 bytes leave the double unaligned: every field is copied in.
void StdWriteSegmentDescriptor(void* array, int32_t index, int32_t recordBytes, double horPos,
                               uint32_t timeStampLo, uint32_t timeStampHi)
{
    auto* record = static_cast<int8_t*>(array) + int64_t{index} * recordBytes;
    std::memcpy(record + offsetof(MvSegmentDescriptor, horPos), &horPos, sizeof horPos);
    std::memcpy(record + offsetof(MvSegmentDescriptor, timeStampLo), &timeStampLo, sizeof timeStampLo);
    std::memcpy(record + offsetof(MvSegmentDescriptor, timeStampHi), &timeStampHi, sizeof timeStampHi);
}

void StdWriteRawIndices(void* array, int32_t index, int32_t firstPoint, int32_t segmentSize)
{
    auto* record = static_cast<int8_t*>(array) + int64_t{index} * TRcInstrReadStd::SegDescRawBytes;
    std::memcpy(record + offsetof(MvSegmentDescriptorRaw, indexFirstPoint), &firstPoint, sizeof firstPoint);
    std::memcpy(record + offsetof(MvSegmentDescriptorRaw, actualSegmentSize), &segmentSize,
                sizeof segmentSize);
}

// What each read mode of the standard reader asks of the request's shape
// before the memory checks: a standard read serves one segment, sequence
// reads their own layouts. Averager readers serve several standard segments
// and skip these.
DDrStatus CheckModeRules(const MvReadParameters& request)
{
    switch (request.readMode) {
    case ReadModeSeqW:
        if (request.segmentOffset < request.nbrSamplesPerSeg) {
            return MORVANE_ERROR_SEG_OFF;
        }
        break;
    case ReadModeSeqRawW:
        if (request.firstSegment != 0) {
            return MORVANE_ERROR_FIRST_SEG;
        }
        if (request.firstSample != 0) {
            return MORVANE_ERROR_FIRST_SAMPLE;
        }
        break;
    case ReadModeStdW:
        if (request.nbrSegments != 1) {
            return MORVANE_ERROR_NBR_SEG;
        }
        break;
    default:
        break;
    }
    return DDrStatus();
}

} // namespace

MvReadType TRcInstrReadStd::TransferType(const TRcReadParams& params)
{
    const MvReadParameters& request = params.request;
    return request.dataType == ReadReal64
               ? params.channelReader->GetNativeSampleType(*params.setup, *params.chanDesc, request.readMode)
               : request.dataType;
}

DDrStatus TRcInstrReadStd::UpdateSegAddresses(TRcReadParams& params)
{
    const MvReadParameters& request = params.request;
    switch (request.readMode) {
    case ReadModeStdW:
        return params.masterReader->ReadDescStd(*params.setup, *params.stateMachine,
                                                static_cast<int32_t>(request.flags), request.firstSegment,
                                                *params.wformAddress);
    case ReadModeSeqW:
    case ReadModeSeqRawW:
        return params.masterReader->ReadDescSeq(*params.setup, *params.stateMachine,
                                                static_cast<int32_t>(request.flags), *params.sqnceAddress);
    default:
        return DDrStatus();
    }
}

DDrStatus TRcInstrReadStd::CheckMemSettings(TRcReadParams& params)
{
    const TRcTbSetup* tb = params.setup->GetTbSetup();
    const int64_t samples = tb != nullptr ? tb->GetMemSamples(StdLoaded) : 0;
    const int32_t segments = tb != nullptr ? tb->GetMemSegments(StdLoaded) : 0;
    DDrStatus status = CheckModeRules(params.request);
    if (!GoesOn(status)) {
        return status;
    }
    status = DefaultCheckMemSettings(params, samples, segments);
    MvReadParameters& request = params.request;
    if (!GoesOn(status) || request.readMode != ReadModeSeqW) {
        return status;
    }
    // A start-on-trigger read keeps its count above the memory's; unwrapped,
    // a segment never holds more than its image.
    const MvReadType type = TransferType(params);
    const int64_t imageSamples = params.channelReader->GetNbrBytesInSegmentImage(
                                     *params.setup, *params.chanDesc, request.readMode, type) /
                                 TRcBoardRead::GetBytesPerSample(type);
    if (imageSamples <= 0) {
        return MORVANE_ERROR_NO_DATA;
    }
    if (request.nbrSamplesPerSeg > imageSamples) {
        request.nbrSamplesPerSeg = static_cast<int32_t>(imageSamples);
        status.KeepWorse(MORVANE_WARN_READPARA_NBRSAMP_ADAPTED);
    }
    return status;
}

DDrStatus TRcInstrReadStd::CheckFlags(TRcReadParams& params)
{
    MvReadParameters& request = params.request;
    DDrStatus status;
    if (params.boardDesc->GetLimit8Bits() && (request.flags & MvIgnoreLookUp) != 0) {
        request.flags &= ~static_cast<uint32_t>(MvIgnoreLookUp);
        status = MORVANE_WARN_READPARA_FLAGS_ADAPTED;
    }
    if ((request.flags & ~StdAcceptedFlags) != 0) {
        request.flags = 0;
        status = MORVANE_WARN_READPARA_FLAGS_ADAPTED;
    }
    return status;
}

DDrStatus TRcInstrReadStd::CheckBuffers(TRcReadParams& params)
{
    const MvReadParameters& request = params.request;
    const int64_t bytesPerSample = TRcBoardRead::GetBytesPerSample(request.dataType);
    const int64_t segments = request.nbrSegments;
    int64_t descriptorBytes = 0;
    int64_t reserve = 0;
    switch (request.readMode) {
    case ReadModeStdW:
        descriptorBytes = SegDescBytes;
        reserve = request.dataType == ReadReal64 ? 0 : segments * StdReserveSamples * bytesPerSample;
        break;
    case ReadModeSeqW:
        descriptorBytes = SegDescBytes;
        break;
    case ReadModeSeqRawW:
        descriptorBytes = SegDescRawBytes;
        break;
    default:
        return MORVANE_ERROR_READMODE;
    }
    if (params.segDescArray != nullptr) {
        if (request.segDescArraySize < 0 || request.segDescArraySize < segments * descriptorBytes) {
            return MORVANE_ERROR_SEG_DESC_ARRAY;
        }
    } else if (request.readMode == ReadModeSeqRawW && params.dataArray != nullptr) {
        return MORVANE_ERROR_SEG_DESC_ARRAY;
    }
    if (params.dataArray == nullptr) {
        return DDrStatus();
    }
    if (request.readMode == ReadModeStdW) {
        if (request.dataArraySize < 0 ||
            request.dataArraySize < reserve + int64_t{request.nbrSamplesPerSeg} * segments * bytesPerSample) {
            return MORVANE_ERROR_DATA_ARRAY;
        }
        return DDrStatus();
    }
    const int64_t imageBytes = params.channelReader->GetNbrBytesInSegmentImage(
        *params.setup, *params.chanDesc, request.readMode, request.dataType);
    if (imageBytes <= 0) {
        return MORVANE_ERROR_NO_DATA;
    }
    const int64_t needed =
        request.readMode == ReadModeSeqRawW
            ? imageBytes * segments
            : std::max(imageBytes * (segments + 1), bytesPerSample * segments * request.segmentOffset);
    // An image past 32 bits comes as the largest size, which is no whole
    // number of words: it is larger than any array a caller can give.
    if (request.dataArraySize < 0 || request.dataArraySize < needed || imageBytes >= INT32_MAX) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    return DDrStatus();
}

DDrStatus TRcInstrReadStd::TransferData(TRcReadParams& params, TRcReadDataTimer& timer)
{
    return params.request.readMode == ReadModeStdW ? ReadStdWform(params, timer)
                                                   : ReadSeqWform(params, timer);
}

DDrStatus TRcInstrReadStd::ReadStdWform(TRcReadParams& params, TRcReadDataTimer& timer)
{
    const MvReadParameters& request = params.request;
    DDrStatus status;
    int8_t* dataPointer = static_cast<int8_t*>(params.dataArray);
    if (params.dataArray != nullptr) {
        const MvReadType type = TransferType(params);
        void* target = params.dataArray;
        int64_t targetBytes = request.dataArraySize;
        std::vector<int8_t> scratch;
        if (request.dataType == ReadReal64) {
            // Nothing is reserved in the caller's array for volts: when it
            // cannot hold the native transfer with its lead and rounding, the
            // board writes into a scratch buffer and the volts come from
            // there.
            const int64_t nativeBytes = (int64_t{request.nbrSamplesPerSeg} + StdReserveSamples) *
                                            TRcBoardRead::GetBytesPerSample(type) +
                                        StdTransferSpareBytes;
            if (targetBytes < nativeBytes) {
                try {
                    scratch.resize(static_cast<size_t>(nativeBytes));
                } catch (const std::bad_alloc&) {
                    return MORVANE_ERROR_OUT_OF_MEMORY;
                }
                target = scratch.data();
                targetBytes = nativeBytes;
            }
        }
        status.KeepWorse(params.channelReader->ReadSingleSegment(
            *params.setup, *params.stateMachine, *params.chanDesc, params.chanConf, request.readMode, type,
            static_cast<int32_t>(request.flags), request.firstSegment, request.firstSample,
            request.nbrSamplesPerSeg, *params.wformAddress, target, static_cast<uint32_t>(targetBytes),
            &dataPointer, timer));
        if (!GoesOn(status)) {
            return status;
        }
        if (request.dataType == ReadReal64) {
            ExpandToReal64(dataPointer, params.dataArray, params.chanDesc->GetVGain(type),
                           ChannelOffsetVolts(*params.setup, *params.chanDesc),
                           static_cast<uint32_t>(request.nbrSamplesPerSeg),
                           params.chanDesc->GetNbrOfDataBits(), true);
            dataPointer = static_cast<int8_t*>(params.dataArray);
        }
    }
    status.KeepWorse(SetDefaultDataDescriptor(params, dataPointer));
    if (params.segDescArray != nullptr) {
        const TRcWformAddress& address = *params.wformAddress;
        StdWriteSegmentDescriptor(params.segDescArray, 0, SegDescBytes,
                                  LoadedSampInterval(*params.setup) * address.m_horPos, address.m_timeStampLo,
                                  address.m_timeStampHi);
    }
    return status;
}

DDrStatus TRcInstrReadStd::ReadSeqWform(TRcReadParams& params, TRcReadDataTimer& timer)
{
    const MvReadParameters& request = params.request;
    const bool raw = request.readMode == ReadModeSeqRawW;
    const bool unwrap = (request.flags & MvSkipCircular2Linear) == 0;
    const uint32_t first = static_cast<uint32_t>(request.firstSegment);
    const uint32_t segments = static_cast<uint32_t>(request.nbrSegments);
    const MvReadType type = TransferType(params);
    const int64_t bytesPerSample = TRcBoardRead::GetBytesPerSample(type);
    const int64_t imageBytes = params.channelReader->GetNbrBytesInSegmentImage(
        *params.setup, *params.chanDesc, request.readMode, type);
    const int64_t imageSamples = imageBytes / bytesPerSample;
    auto* array = static_cast<int8_t*>(params.dataArray);
    DDrStatus status;
    int8_t* dataPointer = array;
    // The starts come from the descriptors alone: a raw read without an
    // array still reports them.
    std::vector<int64_t> starts;
    if (unwrap && (array != nullptr || (raw && params.segDescArray != nullptr))) {
        starts.resize(segments);
        for (uint32_t j = 0; j < segments; ++j) {
            const int64_t index =
                request.firstSample + params.sqnceAddress->GetStartIndex(static_cast<int32_t>(first + j));
            starts[j] = imageSamples > 0 ? index % imageSamples : 0;
        }
    }
    if (array != nullptr) {
        const int64_t imagesBytes = int64_t{segments} * imageBytes;
        if (imagesBytes > request.dataArraySize) {
            return MORVANE_ERROR_BUFFER_OVERFLOW;
        }
        // At the array start in every mode: the unwrapping then never
        // overtakes an image it has still to read.
        status.KeepWorse(params.channelReader->ReadMultiSegment(
            *params.setup, *params.stateMachine, *params.chanDesc, params.chanConf, request.readMode, type,
            static_cast<int32_t>(request.flags), first, segments, *params.sqnceAddress, array,
            static_cast<uint32_t>(request.dataArraySize), &dataPointer, timer));
        if (!GoesOn(status)) {
            return status;
        }
        if (unwrap && !raw) {
            status.KeepWorse(Circular2Linear(array, array, static_cast<uint32_t>(bytesPerSample), segments,
                                             static_cast<uint32_t>(imageBytes), request.segmentOffset,
                                             request.nbrSamplesPerSeg, starts.data()));
            if (!GoesOn(status)) {
                return status;
            }
            dataPointer = array;
        }
    }
    status.KeepWorse(SetDefaultDataDescriptor(params, dataPointer));
    if (params.segDescArray != nullptr) {
        const double interval = LoadedSampInterval(*params.setup);
        const int32_t recordBytes = raw ? SegDescRawBytes : SegDescBytes;
        const TRcSqnceAddress& address = *params.sqnceAddress;
        for (uint32_t j = 0; j < segments; ++j) {
            const auto segment = static_cast<int32_t>(first + j);
            StdWriteSegmentDescriptor(params.segDescArray, static_cast<int32_t>(j), recordBytes,
                                      interval * address.GetHorPos(segment), address.GetTimeStampLo(segment),
                                      address.GetTimeStampHi(segment));
            if (raw && !starts.empty()) {
                StdWriteRawIndices(params.segDescArray, static_cast<int32_t>(j),
                                   static_cast<int32_t>(starts[j]), static_cast<int32_t>(imageSamples));
            }
        }
        if (raw && params.dataDesc != nullptr) {
            params.dataDesc->indexFirstPoint = -1;
        }
    }
    if (request.dataType == ReadReal64 && array != nullptr) {
        // Images left in memory order are converted whole, as they lie,
        // whatever the stride; never past the caller's array.
        const int64_t strided = int64_t{request.segmentOffset} * segments;
        const int64_t laid = unwrap && !raw ? strided : std::max(strided, imageSamples * segments);
        const int64_t count = std::min<int64_t>(laid, request.dataArraySize / 8);
        ExpandToReal64(array, array, params.chanDesc->GetVGain(type),
                       ChannelOffsetVolts(*params.setup, *params.chanDesc),
                       static_cast<uint32_t>(std::max<int64_t>(count, 0)),
                       params.chanDesc->GetNbrOfDataBits(), true);
    }
    return status;
}

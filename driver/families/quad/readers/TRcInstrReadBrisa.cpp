#include "TRcInstrReadBrisa.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerCntrlBrisa.h"
#include "TRcAveragerSetupBrisa.h"
#include "TRcBoardReadBrisa.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcReadDataTimer.h"
#include "TRcReadParams.h"
#include "TRcTbSetup.h"
#include "TRcWformAddress.h"

namespace {

constexpr UTlVar::Status BrisaReadLoaded = UTlVar::Status::Saved;

int32_t BrisaReadMode(const TRcReadParams& params)
{
    return params.setup->GetAcqSetup().GetAcqMode(BrisaReadLoaded);
}

void BrisaSetDataSize(MvDataDescriptor& descriptor, int64_t size)
{
    descriptor.familyWords[0] = static_cast<uint32_t>(std::clamp<int64_t>(size, 0, INT32_MAX));
}

template <typename T>
void BrisaPut(void* array, int64_t index, int32_t recordBytes, size_t offset, const T& value)
{
    std::memcpy(static_cast<int8_t*>(array) + index * recordBytes + offset, &value, sizeof value);
}

// A plain segment descriptor.
void BrisaPutPlain(void* array, int64_t index, double horPos, uint32_t low, uint32_t high)
{
    constexpr int32_t bytes = TRcInstrReadBrisa::SegDescBytes;
    BrisaPut(array, index, bytes, offsetof(MvSegmentDescriptor, horPos), horPos);
    BrisaPut(array, index, bytes, offsetof(MvSegmentDescriptor, timeStampLo), low);
    BrisaPut(array, index, bytes, offsetof(MvSegmentDescriptor, timeStampHi), high);
}

} // namespace

// What every transfer of one request shares.
struct TRcInstrReadBrisa::Block
{
    TRcBoardReadBrisa* board;
    TRcReadDataTimer* timer;
    MvReadType readType;
    int64_t count;
    int64_t dataSize;
};

namespace {

using BrisaBoardRead = decltype(&TRcBoardReadBrisa::ReadAverage);

// The block's samples through one of the board's reads, into the caller's
// array.
template <typename Block>
DDrStatus BrisaReadBlock(const TRcReadParams& params, const Block& block, BrisaBoardRead read, int8_t** first)
{
    const MvReadParameters& request = params.request;
    return (block.board->*read)(*params.setup, *params.stateMachine, *params.chanDesc, params.chanConf,
                                request.readMode, block.readType, static_cast<int32_t>(request.flags),
                                request.firstSegment, request.firstSample, block.count, params.dataArray,
                                request.dataArraySize, first, block.timer);
}

} // namespace

DDrStatus TRcInstrReadBrisa::UpdateSegAddresses(TRcReadParams& params)
{
    const MvReadParameters& request = params.request;
    auto* board = dynamic_cast<TRcBoardReadBrisa*>(params.channelReader);
    if (BrisaReadMode(params) != TRcDescBoardA::AcqPeakTDC || request.readMode != ReadModeStdW ||
        board == nullptr || params.wformAddress == nullptr) {
        return DDrStatus();
    }
    return board->ReadDescPtdcLastTrace(*params.setup, *params.stateMachine,
                                        static_cast<int32_t>(request.flags), request.firstSegment,
                                        *params.wformAddress);
}

DDrStatus TRcInstrReadBrisa::CheckMemSettings(TRcReadParams& params)
{
    const TRcAveragerSetupBrisa* avg = params.setup->GetSetupOfAveragerBrisa();
    if (avg == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    // The horizontal resolution lengthens the peak-TDC histogram only: the
    // averager's segments hold their samples whatever the histogram setting
    // kept from that mode, and the last trace beside the histogram is one
    // record, past which the memory holds no trace.
    const bool histogram =
        BrisaReadMode(params) == TRcDescBoardA::AcqPeakTDC && params.request.readMode == ReadModeHistogram;
    const int32_t resolution = histogram ? avg->GetHistoResoHorz(BrisaReadLoaded) : 0;
    const int64_t samples = int64_t{avg->GetMemSamples(BrisaReadLoaded)} << std::clamp(resolution, 0, 31);
    const int32_t segments = avg->GetMemSegments(BrisaReadLoaded);
    const MvReadParameters& request = params.request;
    if (request.nbrSegments > 1 && (request.firstSample != 0 || request.nbrSamplesPerSeg != samples)) {
        return MORVANE_ERROR_NBR_SEG;
    }
    return DefaultCheckMemSettings(params, samples, segments);
}

DDrStatus TRcInstrReadBrisa::CheckFlags(TRcReadParams& params)
{
    if (params.request.flags != 0) {
        params.request.flags = 0;
        return MORVANE_WARN_READPARA_FLAGS_ADAPTED;
    }
    return DDrStatus();
}

DDrStatus TRcInstrReadBrisa::CheckBuffers(TRcReadParams& params)
{
    const MvReadParameters& request = params.request;
    const int64_t bytes = TRcBoardRead::GetBytesPerSample(request.dataType);
    const int64_t segments = request.nbrSegments;
    int64_t descBytes = 0;
    int64_t extra = 0;
    switch (request.readMode) {
    case ReadModeAvgW:
        descBytes = SegDescAvgBytes;
        extra = ExtraBytesAligned;
        break;
    case ReadModeHistogram:
        descBytes = SegDescBytes;
        extra = ExtraBytesAligned;
        break;
    case ReadModeStdW:
        descBytes = SegDescBytes;
        extra = bytes * segments * ExtraBytesPerSegment;
        break;
    default:
        return MORVANE_ERROR_READMODE;
    }
    if (params.segDescArray != nullptr &&
        (request.segDescArraySize < 0 || request.segDescArraySize < segments * descBytes)) {
        return MORVANE_ERROR_SEG_DESC_ARRAY;
    }
    if (params.dataArray != nullptr &&
        (request.dataArraySize < 0 ||
         request.dataArraySize < extra + int64_t{request.nbrSamplesPerSeg} * segments * bytes)) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    return DDrStatus();
}

DDrStatus TRcInstrReadBrisa::TransferData(TRcReadParams& params, TRcReadDataTimer& timer)
{
    auto* board = dynamic_cast<TRcBoardReadBrisa*>(params.channelReader);
    if (board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const MvReadParameters& request = params.request;
    Block block{board, &timer, request.dataType, int64_t{request.nbrSegments} * request.nbrSamplesPerSeg, 0};
    if (request.dataType == ReadReal64) {
        block.readType = board->GetNativeSampleType(*params.setup, *params.chanDesc, request.readMode);
    }
    block.dataSize = block.count * TRcBoardRead::GetBytesPerSample(request.dataType);
    const int32_t mode = BrisaReadMode(params);
    if (mode == TRcDescBoardA::AcqAverager) {
        if (request.readMode == ReadModeAvgW) {
            return ReadAvgW(params, block);
        }
        if (request.readMode == ReadModeStdW) {
            return ReadPreAccum(params, block);
        }
        return MORVANE_ERROR_READMODE;
    }
    if (mode == TRcDescBoardA::AcqPeakTDC) {
        if (request.readMode == ReadModeHistogram) {
            return ReadHistogram(params, block);
        }
        if (request.readMode == ReadModeStdW) {
            return ReadLastTrace(params, block);
        }
        return MORVANE_ERROR_READMODE;
    }
    return MORVANE_ERROR_NOT_SUPPORTED;
}

void TRcInstrReadBrisa::ToReals(const TRcReadParams& params, const Block& block, int8_t*& first)
{
    const TRcChanDesc& channel = *params.chanDesc;
    // Pre-accumulated sums fill their 16-bit words whatever the ADC's bits.
    const int32_t bits = block.readType == ReadInt8 ? channel.GetNbrOfDataBits()
                                                    : 8 * TRcBoardRead::GetBytesPerSample(block.readType);
    ExpandToReal64(first, params.dataArray, channel.GetVGain(block.readType),
                   ChannelOffsetVolts(*params.setup, channel), static_cast<uint32_t>(block.count), bits,
                   true);
    first = static_cast<int8_t*>(params.dataArray);
}

DDrStatus TRcInstrReadBrisa::ReadAvgW(TRcReadParams& params, const Block& block)
{
    const MvReadParameters& request = params.request;
    const TRcInstrSetup& setup = *params.setup;
    const auto segments = static_cast<size_t>(std::max(request.nbrSegments, 0));
    std::vector<TRcAveragerSegDescBrisa> records(segments);
    DDrStatus status;
    if (params.segDescArray != nullptr) {
        status.KeepWorse(block.board->ReadDescAvg(setup, *params.stateMachine,
                                                  static_cast<int32_t>(request.flags), request.firstSegment,
                                                  request.nbrSegments, records.data()));
    }
    int8_t* first = nullptr;
    if (params.dataArray != nullptr) {
        status.KeepWorse(BrisaReadBlock(params, block, &TRcBoardReadBrisa::ReadAverage, &first));
    }
    if (!GoesOn(status)) {
        return status;
    }
    status.KeepWorse(SetDefaultDataDescriptor(params, first));
    const TRcAveragerSetupBrisa* avg = setup.GetSetupOfAveragerBrisa();
    if (MvDataDescriptor* descriptor = params.dataDesc; descriptor != nullptr) {
        descriptor->vGain = params.chanDesc->GetVGain(ReadInt8);
        descriptor->nbrAveragedWaveforms = avg->GetNbrWaveforms(BrisaReadLoaded);
        BrisaSetDataSize(*descriptor, block.dataSize);
    }
    if (params.segDescArray != nullptr) {
        for (size_t i = 0; i < segments; ++i) {
            int32_t count = 0;
            status.KeepWorse(block.board->GetNbrTriggersInSeg(request.firstSegment + static_cast<int32_t>(i),
                                                              setup, *params.stateMachine, *params.chanDesc,
                                                              &count));
            const auto index = static_cast<int64_t>(i);
            const uint64_t stamp = records[i].timeStampPs;
            BrisaPut(params.segDescArray, index, SegDescAvgBytes, offsetof(MvSegmentDescriptorAvg, horPos),
                     0.0);
            BrisaPut(params.segDescArray, index, SegDescAvgBytes,
                     offsetof(MvSegmentDescriptorAvg, timeStampLo), static_cast<uint32_t>(stamp));
            BrisaPut(params.segDescArray, index, SegDescAvgBytes,
                     offsetof(MvSegmentDescriptorAvg, timeStampHi), static_cast<uint32_t>(stamp >> 32));
            BrisaPut(params.segDescArray, index, SegDescAvgBytes,
                     offsetof(MvSegmentDescriptorAvg, nbrAveragedInSeg), count);
            BrisaPut(params.segDescArray, index, SegDescAvgBytes,
                     offsetof(MvSegmentDescriptorAvg, avgSegmentInfo),
                     static_cast<uint32_t>(records[i].status));
        }
    }
    return status;
}

DDrStatus TRcInstrReadBrisa::ReadPreAccum(TRcReadParams& params, const Block& block)
{
    const MvReadParameters& request = params.request;
    const TRcInstrSetup& setup = *params.setup;
    DDrStatus status;
    int8_t* first = nullptr;
    if (params.dataArray != nullptr) {
        status.KeepWorse(BrisaReadBlock(params, block, &TRcBoardReadBrisa::ReadAvgPreAccum, &first));
        if (!GoesOn(status)) {
            return status;
        }
        if (request.dataType == ReadReal64) {
            ToReals(params, block, first);
        }
    }
    status.KeepWorse(SetDefaultDataDescriptor(params, first));
    if (MvDataDescriptor* descriptor = params.dataDesc; descriptor != nullptr) {
        descriptor->nbrAveragedWaveforms = setup.GetSetupOfAveragerBrisa()->GetNbrWaveforms(BrisaReadLoaded);
        BrisaSetDataSize(*descriptor, block.dataSize);
    }
    if (params.segDescArray != nullptr) {
        for (int64_t i = 0; i < request.nbrSegments; ++i) {
            BrisaPutPlain(params.segDescArray, i, 0.0, 0, 0);
        }
    }
    return status;
}

DDrStatus TRcInstrReadBrisa::ReadHistogram(TRcReadParams& params, const Block& block)
{
    const MvReadParameters& request = params.request;
    const TRcInstrSetup& setup = *params.setup;
    TRcAveragerSegDescBrisa record;
    DDrStatus status;
    if (params.segDescArray != nullptr) {
        status.KeepWorse(block.board->ReadDescPtdc(setup, *params.stateMachine,
                                                   static_cast<int32_t>(request.flags), request.firstSegment,
                                                   request.nbrSegments, &record));
    }
    int8_t* first = nullptr;
    if (params.dataArray != nullptr) {
        status.KeepWorse(BrisaReadBlock(params, block, &TRcBoardReadBrisa::ReadPtdcHistogram, &first));
    }
    if (!GoesOn(status)) {
        return status;
    }
    status.KeepWorse(SetDefaultDataDescriptor(params, first));
    const TRcAveragerSetupBrisa* avg = setup.GetSetupOfAveragerBrisa();
    if (MvDataDescriptor* descriptor = params.dataDesc; descriptor != nullptr) {
        descriptor->vGain = params.chanDesc->GetVGain(ReadInt8);
        if (avg->GetInterpEnable(BrisaReadLoaded) == TRcAveragerSetupBrisa::InterpEnableOn) {
            descriptor->sampInterval /=
                static_cast<double>(int64_t{1} << std::clamp(avg->GetHistoResoHorz(BrisaReadLoaded), 0, 62));
            descriptor->vGain /=
                static_cast<double>(int64_t{1} << std::clamp(avg->GetHistoResoVert(BrisaReadLoaded), 0, 62));
        }
        descriptor->nbrAveragedWaveforms = avg->GetNbrWaveforms(BrisaReadLoaded);
        BrisaSetDataSize(*descriptor, block.dataSize);
    }
    if (params.segDescArray != nullptr) {
        BrisaPutPlain(params.segDescArray, 0, 0.0, static_cast<uint32_t>(record.timeStampPs),
                      static_cast<uint32_t>(record.timeStampPs >> 32));
    }
    return status;
}

DDrStatus TRcInstrReadBrisa::ReadLastTrace(TRcReadParams& params, const Block& block)
{
    const MvReadParameters& request = params.request;
    const TRcInstrSetup& setup = *params.setup;
    DDrStatus status;
    int8_t* first = nullptr;
    if (params.dataArray != nullptr) {
        status.KeepWorse(BrisaReadBlock(params, block, &TRcBoardReadBrisa::ReadPtdcLastTrace, &first));
        if (!GoesOn(status)) {
            return status;
        }
        if (request.dataType == ReadReal64) {
            ToReals(params, block, first);
        }
    }
    status.KeepWorse(SetDefaultDataDescriptor(params, first));
    if (MvDataDescriptor* descriptor = params.dataDesc; descriptor != nullptr) {
        descriptor->nbrAveragedWaveforms = 1;
        BrisaSetDataSize(*descriptor, block.dataSize);
    }
    if (params.segDescArray != nullptr && params.wformAddress != nullptr) {
        const double interval = LoadedSampInterval(setup);
        const TRcWformAddress& address = *params.wformAddress;
        for (int64_t i = 0; i < request.nbrSegments; ++i) {
            BrisaPutPlain(params.segDescArray, i, interval * address.m_horPos, address.m_timeStampLo,
                          address.m_timeStampHi);
        }
    }
    return status;
}

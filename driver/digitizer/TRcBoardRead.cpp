#include "TRcBoardRead.h"

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoard.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcSqnceAddress.h"
#include "TRcTbSetup.h"
#include "TRcWformAddress.h"
#include "UTlFunc.h"

#include <algorithm>

namespace {

constexpr UTlVar::Status ReadLoaded = UTlVar::Status::Saved;

int32_t LoadedSegments(const TRcInstrSetup& setup)
{
    const TRcTbSetup* tb = setup.GetTbSetup();
    return tb != nullptr ? tb->GetMemSegments(ReadLoaded) : 0;
}

} // namespace

TRcBoardRead::TRcBoardRead(UTlAttrList&, const UTlIniFile&) {}

TRcBoardRead::~TRcBoardRead() = default;

DDrStatus TRcBoardRead::GetActualNbrTriggers(const TRcInstrSetup& setup,
                                             const TRcInstrStateMachine& stateMachine,
                                             const TRcChanDesc& channel, int64_t* count)
{
    int32_t segments = 0;
    GetNbrAcquiredSegments(setup, stateMachine, channel, &segments);
    if (count != nullptr) {
        *count = segments;
    }
    return DDrStatus();
}

MvReadType TRcBoardRead::GetNativeSampleType(const TRcInstrSetup&, const TRcChanDesc& channel,
                                             const MvReadDataMode&) const
{
    const int32_t bits = channel.GetNbrOfDataBits();
    if (bits <= 8) {
        return ReadInt8;
    }
    return bits <= 16 ? ReadInt16 : ReadInt32;
}

int32_t TRcBoardRead::GetBytesPerSample(const MvReadType& readType)
{
    switch (readType) {
    case ReadInt8:
        return 1;
    case ReadInt16:
        return 2;
    case ReadInt32:
        return 4;
    default:
        return 8;
    }
}

DDrStatus TRcBoardRead::CachedDescStd(const TRcInstrSetup& setup, int32_t segment, TRcWformAddress& address,
                                      bool simulated, const DescStdReader& read, int32_t flags)
{
    const bool ignoreTdc = (flags & MvIgnoreTDC) != 0;
    if (address.Holds(segment, ignoreTdc)) {
        return DDrStatus();
    }
    // The read writes into the cache whatever it answers: until it succeeds
    // the cache holds no segment, so a failure is asked again.
    address.Invalidate();
    const bool startOnTrigger = setup.GetAcqSetup().GetStartOnTrig(ReadLoaded);
    DDrStatus status = read(startOnTrigger, &address.m_startIndex, &address.m_horPos, &address.m_timeStampLo,
                            &address.m_timeStampHi);
    if (simulated) {
        address.m_startIndex = 0;
        address.m_horPos = 0.0;
        address.m_timeStampLo = 0;
        address.m_timeStampHi = 0;
        status = DDrStatus();
    }
    if (status.GetSeverity() <= 1) {
        address.m_valid = true;
        address.m_segment = segment;
        address.m_ignoreTdc = ignoreTdc;
    }
    return status;
}

DDrStatus TRcBoardRead::CachedDescSeq(const TRcInstrSetup& setup, TRcSqnceAddress& address, bool simulated,
                                      const DescSeqReader& read, int32_t flags)
{
    const bool ignoreTdc = (flags & MvIgnoreTDC) != 0;
    if (address.IsValid(ignoreTdc)) {
        return DDrStatus();
    }
    // The read writes into the arrays whatever it answers: until it
    // succeeds they hold no descriptors, those of the other flags neither.
    address.Invalidate();
    const int32_t segments = LoadedSegments(setup);
    DDrStatus status = address.Reserve(segments);
    if (status.GetSeverity() > 1) {
        return status;
    }
    status.KeepWorse(read(segments, setup.GetAcqSetup().GetStartOnTrig(ReadLoaded), address));
    if (simulated) {
        address.Clear(segments);
        status = DDrStatus();
    }
    if (status.GetSeverity() <= 1) {
        address.SetValid(ignoreTdc);
    }
    return status;
}

int32_t TRcBoardRead::CountAcquiredSegments(const TRcInstrSetup& setup,
                                            const TRcInstrStateMachine& stateMachine,
                                            const SegmentCounter& ask)
{
    const TRcTbSetup* tb = setup.GetTbSetup();
    const bool oneBank = tb == nullptr || tb->GetMemBanks(ReadLoaded) <= 1;
    const bool stopped = stateMachine.IsStoppedByUser();
    const bool running = stateMachine.IsRunning();
    if ((stopped || running) && (!stateMachine.IsDataReady() || oneBank)) {
        return ask(running, stopped);
    }
    return LoadedSegments(setup);
}

DDrStatus TRcBoardRead::ReadSegmentThrough(TRcBoard& board, const TRcChanDesc& channel,
                                           const TRcChanConf& conf, MvReadType readType, int32_t flags,
                                           int32_t segment, int64_t firstSample, int64_t nbrSamples,
                                           const TRcWformAddress& address, void* data, int8_t** dataPointer,
                                           TRcReadDataTimer& timer)
{
    return board.ReadArray(readType, flags, channel, conf, segment,
                           static_cast<uint32_t>(UTlFunc::Clip_s64Tos32(firstSample)),
                           UTlFunc::Clip_s64Tos32(nbrSamples), channel.GetNbrOfDataBits(), data,
                           address.m_startIndex, dataPointer, &timer);
}

DDrStatus TRcBoardRead::ReadSegmentsThrough(TRcBoard& board, int64_t imageBytes, const TRcChanDesc& channel,
                                            MvReadType readType, int32_t flags, uint32_t firstSegment,
                                            uint32_t nbrSegments, void* data, int8_t** dataPointer,
                                            TRcReadDataTimer& timer)
{
    if (dataPointer != nullptr) {
        *dataPointer = static_cast<int8_t*>(data);
    }
    if (imageBytes <= 0) {
        return MORVANE_ERROR_NO_DATA;
    }
    const int64_t words = int64_t{nbrSegments} * imageBytes / 4;
    return board.ReadSequence(readType, flags, channel, firstSegment,
                              static_cast<uint32_t>(std::clamp<int64_t>(words, 0, UINT32_MAX)), data, timer);
}

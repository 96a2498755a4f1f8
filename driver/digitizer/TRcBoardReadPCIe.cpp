#include "TRcBoardReadPCIe.h"

#include "TRcBoardZkbus3.h"
#include "TRcSqnceAddress.h"

TRcBoardReadPCIe::TRcBoardReadPCIe(TRcBoardZkbus3* board, const TRcDescBoardA* desc, UTlAttrList& list,
                                   const UTlIniFile& iniFile)
    : TRcBoardRead(list, iniFile), m_desc(desc), m_board(board)
{}

DDrStatus TRcBoardReadPCIe::GetNbrAcquiredSegments(const TRcInstrSetup& setup,
                                                   const TRcInstrStateMachine& stateMachine,
                                                   const TRcChanDesc&, int32_t* count)
{
    const int32_t segments = CountAcquiredSegments(setup, stateMachine, [&](bool running, bool stopped) {
        int32_t asked = 0;
        m_board->ReadNbrAcquiredSegments(running, stopped, &asked);
        return asked;
    });
    if (count != nullptr) {
        *count = segments;
    }
    return DDrStatus();
}

int32_t TRcBoardReadPCIe::GetNbrBytesInSegmentImage(const TRcInstrSetup&, const TRcChanDesc&,
                                                    const MvReadDataMode&, const MvReadType& readType)
{
    return m_board->NbrBytesInSegmentImage(readType);
}

DDrStatus TRcBoardReadPCIe::ReadDescStd(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                        int32_t flags, int32_t segment, TRcWformAddress& address)
{
    return CachedDescStd(
        setup, segment, address, m_board->GetIsSimulated(),
        [&](bool startOnTrigger, int64_t* startIndex, double* horPos, uint32_t* timeStampLo,
            uint32_t* timeStampHi) {
            return m_board->ReadDescStd(segment, startOnTrigger, stateMachine, flags, startIndex, horPos,
                                        timeStampLo, timeStampHi);
        },
        flags);
}

DDrStatus TRcBoardReadPCIe::ReadDescSeq(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                        int32_t flags, TRcSqnceAddress& address)
{
    return CachedDescSeq(
        setup, address, m_board->GetIsSimulated(),
        [&](int32_t segments, bool startOnTrigger, TRcSqnceAddress& cache) {
            return m_board->ReadDescSeq(segments, startOnTrigger, stateMachine, flags,
                                        cache.GetStartIndices(), cache.GetHorPos(), cache.GetTimeStampsLo(),
                                        cache.GetTimeStampsHi());
        },
        flags);
}

DDrStatus TRcBoardReadPCIe::ReadSingleSegment(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                              const TRcChanDesc& channel, const TRcChanConf& conf,
                                              MvReadDataMode, MvReadType readType, int32_t flags,
                                              int32_t segment, int64_t firstSample, int64_t nbrSamples,
                                              TRcWformAddress& address, void* data, uint32_t,
                                              int8_t** dataPointer, TRcReadDataTimer& timer)
{
    return ReadSegmentThrough(*m_board, channel, conf, readType, flags, segment, firstSample, nbrSamples,
                              address, data, dataPointer, timer);
}

DDrStatus TRcBoardReadPCIe::ReadMultiSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                                             const TRcChanDesc& channel, const TRcChanConf&,
                                             MvReadDataMode readMode, MvReadType readType, int32_t flags,
                                             uint32_t firstSegment, uint32_t nbrSegments, TRcSqnceAddress&,
                                             void* data, uint32_t, int8_t** dataPointer,
                                             TRcReadDataTimer& timer)
{
    return ReadSegmentsThrough(*m_board, GetNbrBytesInSegmentImage(setup, channel, readMode, readType),
                               channel, readType, flags, firstSegment, nbrSegments, data, dataPointer, timer);
}

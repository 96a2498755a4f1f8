#include "TRcBoardReadPCI.h"

#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcSqnceAddress.h"
#include "TRcWformAddress.h"

TRcBoardReadPCI::TRcBoardReadPCI(DDrDevice* device, TRcBoard* board, const TRcDesc* desc,
                                 TRcDigitizerCntrlA* digitizer, UTlAttrList& list, const UTlIniFile& iniFile)
    : TRcBoardRead(list, iniFile), m_digitizer(digitizer), m_device(device), m_desc(desc), m_board(board)
{}

DDrStatus TRcBoardReadPCI::GetNbrAcquiredSegments(const TRcInstrSetup& setup,
                                                  const TRcInstrStateMachine& stateMachine,
                                                  const TRcChanDesc&, int32_t* count)
{
    const int32_t segments = CountAcquiredSegments(setup, stateMachine, [this](bool running, bool stopped) {
        return m_desc->GetNbrOfDigitizers() >= 1 && m_digitizer != nullptr
                   ? m_digitizer->ReadNbrAcquiredSegments(running, stopped)
                   : 0;
    });
    if (count != nullptr) {
        *count = segments;
    }
    return DDrStatus();
}

int32_t TRcBoardReadPCI::GetNbrBytesInSegmentImage(const TRcInstrSetup&, const TRcChanDesc&,
                                                   const MvReadDataMode&, const MvReadType& readType)
{
    return m_digitizer != nullptr ? m_digitizer->NbrBytesInSegmentImage(readType) : 0;
}

DDrStatus TRcBoardReadPCI::ReadDescStd(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                       int32_t flags, int32_t segment, TRcWformAddress& address)
{
    return CachedDescStd(
        setup, segment, address, m_board->GetIsSimulated(),
        [&](bool startOnTrigger, int64_t* startIndex, double* horPos, uint32_t* timeStampLo,
            uint32_t* timeStampHi) {
            if (m_digitizer == nullptr) {
                return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
            }
            int32_t lo = 0;
            int32_t hi = 0;
            const DDrStatus status = m_digitizer->ReadDescStd(segment, startOnTrigger, stateMachine, flags,
                                                              startIndex, horPos, &lo, &hi);
            *timeStampLo = static_cast<uint32_t>(lo);
            *timeStampHi = static_cast<uint32_t>(hi);
            return status;
        },
        flags);
}

DDrStatus TRcBoardReadPCI::ReadDescSeq(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                       int32_t flags, TRcSqnceAddress& address)
{
    return CachedDescSeq(
        setup, address, m_board->GetIsSimulated(),
        [&](int32_t segments, bool startOnTrigger, TRcSqnceAddress& cache) {
            if (m_digitizer == nullptr) {
                return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
            }
            // The controller writes the time stamps as signed words
            // into the cache's unsigned ones.
            return m_digitizer->ReadDescSeq(m_device, segments, startOnTrigger, stateMachine, flags,
                                            cache.GetStartIndices(), cache.GetHorPos(),
                                            reinterpret_cast<int32_t*>(cache.GetTimeStampsLo()),
                                            reinterpret_cast<int32_t*>(cache.GetTimeStampsHi()));
        },
        flags);
}

DDrStatus TRcBoardReadPCI::ReadSingleSegment(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                             const TRcChanDesc& channel, const TRcChanConf& conf,
                                             MvReadDataMode, MvReadType readType, int32_t flags,
                                             int32_t segment, int64_t firstSample, int64_t nbrSamples,
                                             TRcWformAddress& address, void* data, uint32_t,
                                             int8_t** dataPointer, TRcReadDataTimer& timer)
{
    return ReadSegmentThrough(*m_board, channel, conf, readType, flags, segment, firstSample, nbrSamples,
                              address, data, dataPointer, timer);
}

DDrStatus TRcBoardReadPCI::ReadMultiSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                                            const TRcChanDesc& channel, const TRcChanConf&,
                                            MvReadDataMode readMode, MvReadType readType, int32_t flags,
                                            uint32_t firstSegment, uint32_t nbrSegments, TRcSqnceAddress&,
                                            void* data, uint32_t, int8_t** dataPointer,
                                            TRcReadDataTimer& timer)
{
    return ReadSegmentsThrough(*m_board, GetNbrBytesInSegmentImage(setup, channel, readMode, readType),
                               channel, readType, flags, firstSegment, nbrSegments, data, dataPointer, timer);
}

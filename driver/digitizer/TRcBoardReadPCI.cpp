#include "TRcBoardReadPCI.h"

#include <algorithm>

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoard.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcSqnceAddress.h"
#include "TRcTbSetup.h"
#include "TRcWformAddress.h"
#include "UTlFunc.h"

namespace {

constexpr UTlVar::Status PciLoaded = UTlVar::Status::Saved;

int32_t PciLoadedSegments(const TRcInstrSetup& setup)
{
    const TRcTbSetup* tb = setup.GetTbSetup();
    return tb != nullptr ? tb->GetMemSegments(PciLoaded) : 0;
}

} // namespace

TRcBoardReadPCI::TRcBoardReadPCI(DDrDevice* device, TRcBoard* board, const TRcDesc* desc,
                                 TRcDigitizerCntrlA* digitizer, UTlAttrList& list, const UTlIniFile& iniFile)
    : TRcBoardRead(list, iniFile), m_digitizer(digitizer), m_device(device), m_desc(desc), m_board(board)
{}

DDrStatus TRcBoardReadPCI::GetNbrAcquiredSegments(const TRcInstrSetup& setup,
                                                  const TRcInstrStateMachine& stateMachine,
                                                  const TRcChanDesc&, int32_t* count)
{
    int32_t segments = PciLoadedSegments(setup);
    const TRcTbSetup* tb = setup.GetTbSetup();
    const bool oneBank = tb == nullptr || tb->GetMemBanks(PciLoaded) <= 1;
    const bool stopped = stateMachine.IsStoppedByUser();
    const bool running = stateMachine.IsRunning();
    if ((stopped || running) && (!stateMachine.IsDataReady() || oneBank)) {
        segments = m_desc->GetNbrOfDigitizers() >= 1 && m_digitizer != nullptr
                       ? m_digitizer->ReadNbrAcquiredSegments(running, stopped)
                       : 0;
    }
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
    if (address.Holds(segment)) {
        return DDrStatus();
    }
    const bool startOnTrigger = setup.GetAcqSetup().GetStartOnTrig(PciLoaded);
    DDrStatus status;
    int32_t timeStampLo = 0;
    int32_t timeStampHi = 0;
    if (m_digitizer != nullptr) {
        status.KeepWorse(m_digitizer->ReadDescStd(segment, startOnTrigger, stateMachine, flags,
                                                  &address.m_startIndex, &address.m_horPos, &timeStampLo,
                                                  &timeStampHi));
    } else {
        status = MORVANE_ERROR_NOT_SUPPORTED;
    }
    address.m_timeStampLo = static_cast<uint32_t>(timeStampLo);
    address.m_timeStampHi = static_cast<uint32_t>(timeStampHi);
    if (m_board->GetIsSimulated()) {
        address.m_startIndex = 0;
        address.m_horPos = 0.0;
        address.m_timeStampLo = 0;
        address.m_timeStampHi = 0;
        status = DDrStatus();
    }
    if (status.GetSeverity() <= 1) {
        address.m_valid = true;
        address.m_segment = segment;
    }
    return status;
}

DDrStatus TRcBoardReadPCI::ReadDescSeq(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                       int32_t flags, TRcSqnceAddress& address)
{
    if (address.IsValid()) {
        return DDrStatus();
    }
    const int32_t segments = PciLoadedSegments(setup);
    DDrStatus status = address.Reserve(segments);
    if (status.GetSeverity() > 1) {
        return status;
    }
    const bool startOnTrigger = setup.GetAcqSetup().GetStartOnTrig(PciLoaded);
    if (m_digitizer != nullptr) {
        // The controller writes the time stamps as signed words into the
        // cache's unsigned ones.
        status.KeepWorse(m_digitizer->ReadDescSeq(m_device, segments, startOnTrigger, stateMachine, flags,
                                                  address.GetStartIndices(), address.GetHorPos(),
                                                  reinterpret_cast<int32_t*>(address.GetTimeStampsLo()),
                                                  reinterpret_cast<int32_t*>(address.GetTimeStampsHi())));
    } else {
        status = MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (m_board->GetIsSimulated()) {
        address.Clear(segments);
        status = DDrStatus();
    }
    if (status.GetSeverity() <= 1) {
        address.SetValid();
    }
    return status;
}

DDrStatus TRcBoardReadPCI::ReadSingleSegment(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                             const TRcChanDesc& channel, const TRcChanConf& conf,
                                             MvReadDataMode, MvReadType readType, int32_t flags,
                                             int32_t segment, int64_t firstSample, int64_t nbrSamples,
                                             TRcWformAddress& address, void* data, uint32_t,
                                             int8_t** dataPointer, TRcReadDataTimer& timer)
{
    return m_board->ReadArray(readType, flags, channel, conf, segment,
                              static_cast<uint32_t>(UTlFunc::Clip_s64Tos32(firstSample)),
                              UTlFunc::Clip_s64Tos32(nbrSamples), channel.GetNbrOfDataBits(), data,
                              address.m_startIndex, dataPointer, &timer);
}

DDrStatus TRcBoardReadPCI::ReadMultiSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                                            const TRcChanDesc& channel, const TRcChanConf&,
                                            MvReadDataMode readMode, MvReadType readType, int32_t flags,
                                            uint32_t firstSegment, uint32_t nbrSegments, TRcSqnceAddress&,
                                            void* data, uint32_t, int8_t** dataPointer,
                                            TRcReadDataTimer& timer)
{
    const int64_t imageBytes = GetNbrBytesInSegmentImage(setup, channel, readMode, readType);
    if (dataPointer != nullptr) {
        *dataPointer = static_cast<int8_t*>(data);
    }
    // A controller without a segment image has nothing to move.
    if (imageBytes <= 0) {
        return MORVANE_ERROR_NO_DATA;
    }
    const int64_t words = int64_t{nbrSegments} * imageBytes / 4;
    return m_board->ReadSequence(readType, flags, channel, firstSegment,
                                 static_cast<uint32_t>(std::clamp<int64_t>(words, 0, UINT32_MAX)), data,
                                 timer);
}

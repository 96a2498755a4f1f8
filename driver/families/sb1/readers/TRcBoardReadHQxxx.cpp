#include "TRcBoardReadHQxxx.h"

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerCntrlA.h"
#include "TRcAveragerCntrlLikeHQ896.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "UTlFunc.h"

#include <algorithm>

namespace {

constexpr UTlVar::Status HqLoaded = UTlVar::Status::Saved;
// Flag bit 2 of a histogram read leaves the histogram running.
constexpr int32_t HqHistogramLiveFlag = 0x4;

int32_t HqLoadedSegments(const TRcInstrSetup& setup)
{
    const TRcAveragerSetupHQxxx* avg = setup.GetSetupOfAveragerHQxxx();
    return avg != nullptr ? avg->GetMemSegments(HqLoaded) : 0;
}

// A control answers a count or, negative, the failed transfer's status.
DDrStatus HqTransferStatus(int32_t result)
{
    return result < 0 ? DDrStatus(result) : DDrStatus();
}

} // namespace

TRcBoardReadHQxxx::TRcBoardReadHQxxx(DDrDevice* device, TRcBoard* board, const TRcDesc* desc,
                                     TRcDigitizerCntrlA* digitizer, TRcAveragerCntrlA* averager,
                                     TRcAveragerCntrlA* processing, UTlAttrList& list,
                                     const UTlIniFile& iniFile)
    : TRcBoardReadPCI(device, board, desc, digitizer, list, iniFile), m_averager(averager),
      m_processing(processing), m_hqDesc(desc)
{}

bool TRcBoardReadHQxxx::UsesProcessingControl(TRcDescBoardA::AcqMode mode)
{
    return mode == TRcDescBoardA::AcqPingPong || mode == TRcDescBoardA::AcqSSR ||
           mode == TRcDescBoardA::AcqPeakTDC;
}

TRcAveragerCntrlA* TRcBoardReadHQxxx::GetAvgCntrlP(const TRcAcqSetup& acq) const
{
    if (m_processing == nullptr) {
        return m_averager;
    }
    // The data lie in the control the acquisition was loaded for, whatever
    // mode was written since.
    return UsesProcessingControl(acq.GetAcqMode(HqLoaded)) ? m_processing : m_averager;
}

TRcAveragerCntrlA* TRcBoardReadHQxxx::Control(const TRcInstrSetup& setup) const
{
    return GetAvgCntrlP(setup.GetAcqSetup());
}

TRcAveragerCntrlA* TRcBoardReadHQxxx::TransferControl(const TRcInstrSetup& setup, void* buffer,
                                                      int8_t** dataStart) const
{
    if (dataStart != nullptr) {
        *dataStart = static_cast<int8_t*>(buffer);
    }
    return Control(setup);
}

bool TRcBoardReadHQxxx::MovesHalfSums(const TRcInstrSetup& setup) const
{
    return dynamic_cast<const TRcAveragerCntrlLikeHQ896*>(Control(setup)) != nullptr;
}

DDrStatus TRcBoardReadHQxxx::ReadProcessData(const TRcInstrSetup& setup, int64_t count, void* buffer,
                                             MvReadType readType)
{
    TRcAveragerCntrlA* control = Control(setup);
    if (control == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return HqTransferStatus(control->ReadProcessData(UTlFunc::Clip_s64Tos32(count), buffer, readType == 2));
}

DDrStatus TRcBoardReadHQxxx::ReadTDCHisto(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                                          const TRcChanDesc& channel, const TRcChanConf&,
                                          MvReadDataMode readMode, MvReadType, int32_t flags, int32_t segment,
                                          int64_t first, int64_t count, void* buffer, int64_t,
                                          int8_t** dataStart, TRcReadDataTimer& timer)
{
    TRcAveragerCntrlA* control = TransferControl(setup, buffer, dataStart);
    if (control == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return HqTransferStatus(control->ReadTDCHisto(
        channel, segment, UTlFunc::Clip_s64Tos32(first), UTlFunc::Clip_s64Tos32(count), buffer, timer,
        UTlFunc::Clip_s32Tos8(readMode), (flags & HqHistogramLiveFlag) == 0));
}

DDrStatus TRcBoardReadHQxxx::ReadHqWform(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                                         const TRcChanDesc& channel, const TRcChanConf&,
                                         MvReadDataMode readMode, MvReadType, int32_t, int32_t segment,
                                         int64_t first, int64_t count, void* buffer, int64_t,
                                         int8_t** dataStart, TRcReadDataTimer& timer)
{
    TRcAveragerCntrlA* control = TransferControl(setup, buffer, dataStart);
    if (control == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return HqTransferStatus(
        control->ReadAvgWform(setup.GetAcqSetup(), channel, segment, UTlFunc::Clip_s64Tos32(first),
                              UTlFunc::Clip_s64Tos32(count), buffer, timer, UTlFunc::Clip_s32Tos8(readMode)));
}

DDrStatus TRcBoardReadHQxxx::ReadPosition(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                          int64_t* triggers, TRcAveragerCntrlA::CurAvgPos* position) const
{
    TRcAveragerCntrlA* control = Control(setup);
    const TRcAveragerSetupHQxxx* avg = setup.GetSetupOfAveragerHQxxx();
    if (control == nullptr || avg == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t result = control->ReadAvgTriggers(*avg, channel, triggers, position);
    if (result < 0) {
        return DDrStatus(result);
    }
    if (result == 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    int32_t waveforms = 0;
    avg->GetAttribute(channel.GetUserChanNbr(), "NbrWaveforms", &waveforms, HqLoaded);
    // The registers' words are unsigned: one read as a negative number is
    // as impossible as one past its count.
    if (position->waveform < 0 || position->waveform >= waveforms || position->segment < 0 ||
        position->segment >= HqLoadedSegments(setup) || position->roundRobin < 0) {
        return MORVANE_ERROR_IO_READ;
    }
    return DDrStatus();
}

DDrStatus TRcBoardReadHQxxx::ReadAvgCurrentPos(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                               int64_t* triggers, int32_t* roundRobin, int32_t* segment,
                                               int32_t* waveform)
{
    int64_t count = 0;
    TRcAveragerCntrlA::CurAvgPos position;
    const DDrStatus status = ReadPosition(setup, channel, &count, &position);
    if (status.GetSeverity() >= 2) {
        return status;
    }
    if (triggers != nullptr) {
        *triggers = count;
    }
    if (roundRobin != nullptr) {
        *roundRobin = position.roundRobin;
    }
    if (segment != nullptr) {
        *segment = position.segment;
    }
    if (waveform != nullptr) {
        *waveform = position.waveform;
    }
    return DDrStatus();
}

DDrStatus TRcBoardReadHQxxx::ReadAvgSegDesc(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                                            const TRcChanDesc& channel, int32_t firstSegment,
                                            int32_t nbrSegments, int32_t, MvSegmentDescriptorAvg* records)
{
    TRcAveragerCntrlA* control = Control(setup);
    if (control == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return HqTransferStatus(control->ReadSegDesc(channel, firstSegment, nbrSegments, records));
}

DDrStatus TRcBoardReadHQxxx::GetDataSize(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                         const MvReadParameters& params, int32_t* size)
{
    TRcAveragerCntrlA* control = Control(setup);
    if (control == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return DDrStatus(control->GetDataSize(channel, params, size));
}

DDrStatus TRcBoardReadHQxxx::GetActualNbrTriggers(const TRcInstrSetup& setup,
                                                  const TRcInstrStateMachine& stateMachine,
                                                  const TRcChanDesc& channel, int64_t* count)
{
    const TRcDescBoardA::AcqMode mode = setup.GetAcqSetup().GetAcqMode(HqLoaded);
    if (mode == TRcDescBoardA::AcqDigitizer) {
        return TRcBoardRead::GetActualNbrTriggers(setup, stateMachine, channel, count);
    }
    const bool done = stateMachine.GetState() == MvAcqDone;
    const bool active = stateMachine.IsStoppedByUser() || stateMachine.IsRunning();
    int64_t triggers = HqLoadedSegments(setup);
    DDrStatus status;
    if (active && !done && m_hqDesc->GetAvgrVariant() == 2 && mode == TRcDescBoardA::AcqAverager) {
        TRcAveragerCntrlA::CurAvgPos position;
        const DDrStatus read = ReadPosition(setup, channel, &triggers, &position);
        if (read.GetSeverity() >= 2 && read.GetCode() != MORVANE_ERROR_NOT_SUPPORTED) {
            return read;
        }
    }
    if (count != nullptr) {
        *count = triggers;
    }
    return status;
}

DDrStatus TRcBoardReadHQxxx::GetNbrAcquiredSegments(const TRcInstrSetup& setup,
                                                    const TRcInstrStateMachine& stateMachine,
                                                    const TRcChanDesc& channel, int32_t* count)
{
    if (setup.GetAcqSetup().GetAcqMode(HqLoaded) == TRcDescBoardA::AcqDigitizer) {
        return TRcBoardReadPCI::GetNbrAcquiredSegments(setup, stateMachine, channel, count);
    }
    int32_t segments = HqLoadedSegments(setup);
    DDrStatus status;
    if (stateMachine.IsStoppedByUser()) {
        int64_t triggers = 0;
        status.KeepWorse(GetActualNbrTriggers(setup, stateMachine, channel, &triggers));
        const int32_t counted = UTlFunc::Clip_s64Tos32(triggers);
        segments = counted < 0 ? 0 : std::min(segments, counted);
    }
    if (count != nullptr) {
        *count = segments;
    }
    return status;
}

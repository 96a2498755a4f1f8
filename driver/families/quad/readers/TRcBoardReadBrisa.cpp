#include "TRcBoardReadBrisa.h"

#include "DDrLog.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerCntrlBrisa.h"
#include "TRcAveragerSetupBrisa.h"
#include "TRcBoardReadOptions.h"
#include "TRcBoardZkbus3.h"
#include "TRcFpgaFirmwareBrisa.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcReadDataTimer.h"
#include "TRcTOR166.h"
#include "TRcWformAddress.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr UTlVar::Status BrisaLoaded = UTlVar::Status::Saved;
constexpr int32_t BrisaModeDigitizer = 0;
constexpr MvReadDataMode BrisaReadStandard = 0;
constexpr MvReadDataMode BrisaReadAveraged = 2;
constexpr MvReadDataMode BrisaReadHistogram = 9;
constexpr uint64_t BrisaTransferUnit = 8;

} // namespace

TRcBoardReadBrisa::TRcBoardReadBrisa(TRcBoardZkbus3* board, TRcFpgaFirmwareBrisa* firmware,
                                     TRcAveragerCntrlBrisa* averager, TRcTOR166* tor,
                                     const TRcDescBoardA* desc, UTlAttrList& list, const UTlIniFile& iniFile)
    : TRcBoardReadPCIe(board, desc, list, iniFile), m_firmware(firmware), m_averager(averager), m_tor(tor)
{}

int32_t TRcBoardReadBrisa::SavedMode(const TRcInstrSetup& setup) const
{
    return static_cast<int32_t>(setup.GetAcqSetup().GetAcqMode(BrisaLoaded));
}

TRcBoardReadOptions TRcBoardReadBrisa::MakeReadOptions(int32_t option) const
{
    TRcBoardReadOptions options;
    options.readFlags = option;
    GetBoard().GetDevice().GetDMAPermission(&options.dmaLimit, &options.dmaTransferSize);
    if (const HW_Reg32Bit* indData = m_firmware->GetRegP(TRcFpgaFirmwareBrisa::IndData); indData != nullptr) {
        options.portAddress = static_cast<uint32_t>(indData->GetAddress());
    }
    return options;
}

DDrStatus TRcBoardReadBrisa::GetActualNbrTriggers(const TRcInstrSetup& setup,
                                                  const TRcInstrStateMachine& stateMachine,
                                                  const TRcChanDesc& channel, int64_t* count)
{
    if (SavedMode(setup) == BrisaModeDigitizer) {
        return TRcBoardRead::GetActualNbrTriggers(setup, stateMachine, channel, count);
    }
    int64_t triggers = 0;
    const DDrStatus status =
        m_averager->GetTotalNbrTriggers(stateMachine.IsRunning(), stateMachine.IsStoppedByUser(), &triggers);
    if (status.GetSeverity() <= 1 && count != nullptr) {
        *count = triggers;
    }
    return status;
}

DDrStatus TRcBoardReadBrisa::GetNbrAcquiredSegments(const TRcInstrSetup& setup,
                                                    const TRcInstrStateMachine& stateMachine,
                                                    const TRcChanDesc& channel, int32_t* count)
{
    if (SavedMode(setup) == BrisaModeDigitizer) {
        return TRcBoardReadPCIe::GetNbrAcquiredSegments(setup, stateMachine, channel, count);
    }
    // A stop position the module did not answer gives no count: one worked
    // out from it would pass for what the averager acquired.
    int32_t segments = 0;
    const DDrStatus status = m_averager->ReadNbrAcquiredSegments(stateMachine.IsRunning(),
                                                                 stateMachine.IsStoppedByUser(), &segments);
    if (status.GetSeverity() <= 1 && count != nullptr) {
        *count = segments;
    }
    return status;
}

DDrStatus TRcBoardReadBrisa::GetNbrTriggersInSeg(int32_t segment, const TRcInstrSetup& setup,
                                                 const TRcInstrStateMachine& stateMachine, const TRcChanDesc&,
                                                 int32_t* count)
{
    int32_t triggers = 1;
    DDrStatus status;
    if (SavedMode(setup) != BrisaModeDigitizer) {
        status = m_averager->GetNbrTriggersInSeg(segment, stateMachine.IsRunning(),
                                                 stateMachine.IsStoppedByUser(), &triggers);
    }
    if (status.GetSeverity() <= 1 && count != nullptr) {
        *count = triggers;
    }
    return status;
}

MvReadType TRcBoardReadBrisa::GetNativeSampleType(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                                  const MvReadDataMode& readMode) const
{
    const int32_t mode = SavedMode(setup);
    if (mode == TRcAveragerCntrlBrisa::ModeAverager) {
        if (readMode == BrisaReadStandard) {
            return ReadInt16;
        }
        if (readMode == BrisaReadAveraged) {
            return ReadInt32;
        }
    }
    if (mode == TRcAveragerCntrlBrisa::ModePeakTDC) {
        if (readMode == BrisaReadStandard) {
            return ReadInt8;
        }
        if (readMode == BrisaReadHistogram) {
            return ReadInt32;
        }
    }
    return TRcBoardRead::GetNativeSampleType(setup, channel, readMode);
}

int32_t TRcBoardReadBrisa::GetNbrBytesInSegmentImage(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                                     const MvReadDataMode& readMode,
                                                     const MvReadType& readType)
{
    if (SavedMode(setup) == BrisaModeDigitizer) {
        return TRcBoardReadPCIe::GetNbrBytesInSegmentImage(setup, channel, readMode, readType);
    }
    const TRcAveragerSetupBrisa* averager = setup.GetSetupOfAveragerBrisa();
    return averager != nullptr ? averager->GetMemSamples(BrisaLoaded) * GetBytesPerSample(readType) : 0;
}

DDrStatus TRcBoardReadBrisa::ReadDescAvg(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t,
                                         int32_t firstSegment, int32_t nbrSegments,
                                         TRcAveragerSegDescBrisa* descriptors)
{
    return m_averager->ReadSegDescAvg(firstSegment, nbrSegments, descriptors);
}

DDrStatus TRcBoardReadBrisa::ReadDescPtdc(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t,
                                          int32_t firstSegment, int32_t nbrSegments,
                                          TRcAveragerSegDescBrisa* descriptors)
{
    return m_averager->ReadSegDescPeakTDC(firstSegment, nbrSegments, descriptors);
}

DDrStatus TRcBoardReadBrisa::ReadDescPtdcLastTrace(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                                                   int32_t, int32_t segment, TRcWformAddress& address)
{
    return CachedDescStd(
        setup, segment, address, GetBoard().GetIsSimulated(),
        [&](bool, int64_t* startIndex, double* horPos, uint32_t* timeStampLo, uint32_t* timeStampHi) {
            *startIndex = 0;
            if (m_tor == nullptr) {
                return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
            }
            int32_t low = 0;
            int32_t high = 0;
            const DDrStatus status = m_tor->ReadTimestamp(segment, horPos, &low, &high);
            *timeStampLo = static_cast<uint32_t>(low);
            *timeStampHi = static_cast<uint32_t>(high);
            return status;
        });
}

DDrStatus TRcBoardReadBrisa::ReadAverage(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                                         const TRcChanDesc& channel, const TRcChanConf&,
                                         MvReadDataMode readMode, MvReadType readType, int32_t option,
                                         int32_t segment, int64_t firstSample, int64_t nbrSamples, void* data,
                                         int64_t dataBytes, int8_t** first, TRcReadDataTimer* timer)
{
    if (readType != ReadInt32) {
        return MORVANE_ERROR_DATATYPE;
    }
    const uint32_t buffer =
        setup.GetAcqSetup().GetIsContinuous(BrisaLoaded) ? BufferAverageContinuous : BufferAverage;
    return ReadBlock(channel, readMode, readType, option, segment, firstSample, nbrSamples,
                     Block{buffer, "Avg"}, data, dataBytes, first, timer);
}

DDrStatus TRcBoardReadBrisa::ReadPtdcHistogram(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                               const TRcChanDesc& channel, const TRcChanConf&,
                                               MvReadDataMode readMode, MvReadType readType, int32_t option,
                                               int32_t segment, int64_t firstSample, int64_t nbrSamples,
                                               void* data, int64_t dataBytes, int8_t** first,
                                               TRcReadDataTimer* timer)
{
    if (readType != ReadInt32) {
        return MORVANE_ERROR_DATATYPE;
    }
    return ReadBlock(channel, readMode, readType, option, segment, firstSample, nbrSamples,
                     Block{BufferHistogram, "Histo"}, data, dataBytes, first, timer);
}

DDrStatus TRcBoardReadBrisa::ReadAvgPreAccum(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                             const TRcChanDesc& channel, const TRcChanConf&,
                                             MvReadDataMode readMode, MvReadType readType, int32_t option,
                                             int32_t segment, int64_t firstSample, int64_t nbrSamples,
                                             void* data, int64_t dataBytes, int8_t** first,
                                             TRcReadDataTimer* timer)
{
    if (readType != ReadInt16) {
        return MORVANE_ERROR_DATATYPE;
    }
    return ReadBlock(channel, readMode, readType, option, segment, firstSample, nbrSamples,
                     Block{BufferStandard, "Std"}, data, dataBytes, first, timer);
}

DDrStatus TRcBoardReadBrisa::ReadPtdcLastTrace(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                               const TRcChanDesc& channel, const TRcChanConf&,
                                               MvReadDataMode readMode, MvReadType readType, int32_t option,
                                               int32_t segment, int64_t firstSample, int64_t nbrSamples,
                                               void* data, int64_t dataBytes, int8_t** first,
                                               TRcReadDataTimer* timer)
{
    if (readType != ReadInt8) {
        return MORVANE_ERROR_DATATYPE;
    }
    return ReadBlock(channel, readMode, readType, option, segment, firstSample, nbrSamples,
                     Block{BufferStandard, "Std"}, data, dataBytes, first, timer);
}

DDrStatus TRcBoardReadBrisa::ReadBlock(const TRcChanDesc& channel, MvReadDataMode readMode,
                                       MvReadType readType, int32_t option, int32_t segment,
                                       int64_t firstSample, int64_t nbrSamples, const Block& block,
                                       void* data, int64_t dataBytes, int8_t** first, TRcReadDataTimer* timer)
{
    if (timer != nullptr) {
        timer->StopChecks_StartPrepareRead();
    }
    const TRcBoardReadOptions options = MakeReadOptions(option);
    const int64_t bytesPerSample = GetBytesPerSample(readType);
    const auto address = reinterpret_cast<uintptr_t>(data);
    if (data == nullptr || dataBytes < 0 || nbrSamples < 0) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    if (address % 4 != 0) {
        return MORVANE_ERROR_BUFFER_NOT_32BITS_ALIGNED;
    }
    HW_ListExec list("Data Readout");
    uint64_t start = 0;
    int32_t skip = -1;
    const DDrStatus prepared = m_averager->PrepareForDataReadout(
        options, segment, static_cast<int64_t>(UTlFunc::Clip_s64Tos32(firstSample)), readType, readMode,
        channel, &start, &skip, list);
    // Without its start the transfer has no place to go.
    if (prepared.GetSeverity() > 1 || skip < 0) {
        return prepared.GetSeverity() > 1 ? prepared : DDrStatus(MORVANE_ERROR_READMODE);
    }
    const uint64_t bytes = static_cast<uint64_t>(skip) + static_cast<uint64_t>(bytesPerSample * nbrSamples);
    const uint64_t words = 2 * ((bytes + BrisaTransferUnit - 1) / BrisaTransferUnit);
    const uint64_t lead = (BrisaTransferUnit - address % BrisaTransferUnit) % BrisaTransferUnit;
    // The requested samples must fit; the rounding up to whole 8-byte words
    // may not, and then goes through a scratch buffer.
    if (lead + bytes > static_cast<uint64_t>(dataBytes) || words > UINT32_MAX) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    auto* destination = static_cast<int8_t*>(data) + lead;
    if (first != nullptr) {
        *first = destination + skip;
    }
    DDrLogReg(&GetBoard().GetDevice(), "--- ReadData: %s at addr: 0x%x, size: %d ---\n", block.label,
              static_cast<uint32_t>(start), static_cast<int32_t>(words));
    const uint64_t room = static_cast<uint64_t>(dataBytes) - lead;
    if (words * 4 <= room) {
        return m_firmware->ReadIndirectBuffer(block.buffer, static_cast<uint32_t>(start),
                                              static_cast<uint32_t>(words),
                                              reinterpret_cast<uint32_t*>(destination), &list, timer);
    }
    std::vector<uint64_t> scratch;
    try {
        scratch.resize(words / 2);
    } catch (const std::bad_alloc&) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    const DDrStatus status = m_firmware->ReadIndirectBuffer(
        block.buffer, static_cast<uint32_t>(start), static_cast<uint32_t>(words),
        reinterpret_cast<uint32_t*>(scratch.data()), &list, timer);
    // A refused transfer left the scratch words empty: the caller's stay,
    // as they do when the words would have come straight into the array.
    if (status.GetSeverity() <= 1) {
        std::memcpy(destination, scratch.data(), static_cast<size_t>(room));
    }
    return status;
}

#include "TRcBoardReadGLT9006.h"

#include "MvStatusCodes.h"
#include "TRcBoardGLT9006.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcDescGLT9006.h"
#include "TRcInstrStateMachine.h"
#include "TRcReadDataTimer.h"
#include "TRcSqnceAddress.h"
#include "TRcWformAddress.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t ReadGlt9006EightChannels = 8;
// The circular image a fill reduces its word indices by, ample for a
// whole FIFO.
constexpr uint32_t ReadGlt9006ImageFactor = 100;

} // namespace

TRcBoardReadGLT9006::TRcBoardReadGLT9006(DDrDevice*, TRcBoard* board, UTlAttrList& attributes,
                                         const UTlIniFile& iniFile)
    : TRcBoardRead(attributes, iniFile), m_board(dynamic_cast<TRcBoardGLT9006*>(board)), m_buffer(BufferWords)
{}

TRcBoardReadGLT9006::~TRcBoardReadGLT9006() = default;

DDrStatus TRcBoardReadGLT9006::GetNbrAcquiredSegments(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                                      const TRcChanDesc&, int32_t* count)
{
    if (count != nullptr) {
        *count = 1;
    }
    return DDrStatus();
}

MvReadType TRcBoardReadGLT9006::GetNativeSampleType(const TRcInstrSetup&, const TRcChanDesc&,
                                                    const MvReadDataMode&) const
{
    return ReadInt16;
}

int32_t TRcBoardReadGLT9006::GetNbrBytesInSegmentImage(const TRcInstrSetup&, const TRcChanDesc&,
                                                       const MvReadDataMode&, const MvReadType&)
{
    return 0;
}

DDrStatus TRcBoardReadGLT9006::ReadDescStd(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t,
                                           int32_t, TRcWformAddress& address)
{
    address = TRcWformAddress();
    address.m_valid = true;
    return DDrStatus();
}

DDrStatus TRcBoardReadGLT9006::ReadDescSeq(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t,
                                           TRcSqnceAddress& address)
{
    address.SetValid();
    return DDrStatus();
}

DDrStatus TRcBoardReadGLT9006::ReadFifo(const Fifo& fifo, const TRcChanDesc&)
{
    if (m_board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const auto buffer = fifo == Fifo0 ? TRcBoardReadQW1066Buffer::Buffer0 : TRcBoardReadQW1066Buffer::Buffer1;
    return m_board->ReadFifo(static_cast<uint32_t>(BufferWords),
                             TRcBoardGLT9006::FifoAddress + static_cast<uint32_t>(fifo),
                             m_buffer.GetDataP(buffer));
}

DDrStatus TRcBoardReadGLT9006::ReadSingleSegment(const TRcInstrSetup&,
                                                 const TRcInstrStateMachine& stateMachine,
                                                 const TRcChanDesc& channel, const TRcChanConf& conf,
                                                 MvReadDataMode, MvReadType, int32_t, int32_t,
                                                 int64_t firstSample, int64_t nbrSamples, TRcWformAddress&,
                                                 void* data, uint32_t dataBytes, int8_t** dataPointer,
                                                 TRcReadDataTimer& timer)
{
    timer.StopChecks_StartPrepareRead();
    if (dataPointer != nullptr) {
        *dataPointer = static_cast<int8_t*>(data);
    }
    DDrStatus status;
    // The read mark is the instrument's: on a module that has not emptied
    // its FIFOs since it was cleared, a read of another module set it.
    const uint64_t mark = stateMachine.GetReadMarkNumber();
    if (stateMachine.IsDataRead() && m_transferredAt == mark) {
        timer.StopPrepareRead_StartRead(0.0);
    } else {
        timer.StopPrepareRead_StartRead(static_cast<double>(TRcBoardReadQW1066Buffer::GetElementSize()) *
                                        BufferWords * 2);
        status.KeepWorse(ReadFifo(Fifo0, channel));
        status.KeepWorse(ReadFifo(Fifo1, channel));
        // The acquisition counts as read after a failed transfer too: the
        // buffers it did not fill must not serve the next read as its data.
        if (status.GetSeverity() < 2) {
            m_transferredAt = mark;
        } else {
            m_transferredAt.reset();
        }
    }
    timer.StopRead_StartAfterReading();
    // Never more samples than the caller's buffer holds.
    const int64_t room = dataBytes / sizeof(int16_t);
    const auto count = static_cast<int32_t>(
        std::clamp<int64_t>(nbrSamples, 0, std::min<int64_t>(room, std::numeric_limits<int32_t>::max())));
    // The record is read from the first sample asked for; the image is long
    // enough that no word up to its last sample wraps.
    const int64_t start = std::clamp<int64_t>(firstSample, 0, std::numeric_limits<int32_t>::max());
    const auto length = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{ReadGlt9006ImageFactor} * static_cast<uint64_t>(start + count),
                           std::numeric_limits<uint32_t>::max()));
    const int32_t intChan = channel.GetIntChanNbr();
    if (m_board != nullptr && m_board->GetGLT9006Desc().GetNbrOfDigChannels() == ReadGlt9006EightChannels) {
        status.KeepWorse(m_buffer.Combine1_FRT9566Fill(intChan, start, count, length, data));
    } else if (conf.path == 0) {
        status.KeepWorse(m_buffer.Combine1_FRT1066Fill(intChan, start, count, length, data));
    } else if (conf.path >= 1 && conf.path <= 6) {
        status.KeepWorse(m_buffer.Combine2_FRT1066Fill(intChan, conf.path, start, count, length, data));
    } else if (conf.path >= 7 && conf.path <= LastPath) {
        status.KeepWorse(m_buffer.FillFourAdcsFrom(start, count, length, data));
    } else {
        status.KeepWorse(MORVANE_ERROR_NOT_SUPPORTED);
    }
    return status;
}

DDrStatus TRcBoardReadGLT9006::ReadMultiSegment(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                                const TRcChanDesc&, const TRcChanConf&, MvReadDataMode,
                                                MvReadType, int32_t, uint32_t, uint32_t, TRcSqnceAddress&,
                                                void*, uint32_t, int8_t**, TRcReadDataTimer&)
{
    return MORVANE_ERROR_READMODE;
}

#include "TRcBoardReadQW1066Fifo.h"

#include "DDrDevice.h"
#include "DDrFpgaFirmwareGltProc.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcBoardGLT9066.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcInstrStateMachine.h"
#include "TRcReadDataTimer.h"
#include "UTlFunc.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t QW1066FifoUserRegister = 0;

} // namespace

TRcBoardReadQW1066Fifo::TRcBoardReadQW1066Fifo(DDrDevice* device, TRcBoard* board, const TRcDesc* desc,
                                               TRcDigitizerCntrlA* digitizer, UTlAttrList& list,
                                               const UTlIniFile& iniFile)
    : TRcBoardReadPCI(device, board, desc, digitizer, list, iniFile),
      m_board(dynamic_cast<TRcBoardGLT9066*>(board))
{}

TRcBoardReadQW1066Fifo::~TRcBoardReadQW1066Fifo() = default;

DDrStatus TRcBoardReadQW1066Fifo::ReadFifo(const Fifo& fifo, const TRcChanDesc&, const TRcWformAddress&,
                                           TRcReadDataTimer&)
{
    DDrFpgaFirmwareGltProc* firmware = m_board != nullptr ? m_board->GetFirmwareProcP() : nullptr;
    HW_RegisterA* bufferId =
        firmware != nullptr ? firmware->GetRegP(DDrFpgaFirmwareGltProc::IndBufId) : nullptr;
    if (bufferId == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const auto k = static_cast<TRcBoardReadQW1066Buffer::Buffer>(fifo == Fifo1 ? 1 : 0);
    HW_ListExec list("FPGA Prepare Read Internal");
    Write(list, *bufferId, static_cast<uint32_t>(k) + FirstFifoBufferId, " -> Buffer Id");
    DDrStatus status = list.Execute(m_board->GetDevice());
    status.KeepWorse(firmware->LogicDeviceIO(QW1066FifoUserRegister, BufferWords,
                                             reinterpret_cast<int32_t*>(m_buffer.GetDataP(k)), 0, 0, false));
    return status;
}

DDrStatus TRcBoardReadQW1066Fifo::ReadSingleSegment(const TRcInstrSetup&,
                                                    const TRcInstrStateMachine& stateMachine,
                                                    const TRcChanDesc& channel, const TRcChanConf& conf,
                                                    MvReadDataMode, MvReadType, int32_t, int32_t,
                                                    int64_t firstSample, int64_t nbrSamples,
                                                    TRcWformAddress& address, void* data, uint32_t,
                                                    int8_t** dataPointer, TRcReadDataTimer& timer)
{
    timer.StopChecks_StartPrepareRead();
    if (dataPointer != nullptr) {
        *dataPointer = static_cast<int8_t*>(data);
    }
    if (m_board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (!TRcBoardReadQW1066Buffer::Acquires(conf)) {
        return MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL;
    }
    const int32_t count = UTlFunc::Clip_s64Tos32(nbrSamples);
    // The FIFOs hold the record from its first sample on: a read takes the
    // samples from the first one asked for, and one that reaches past the
    // FIFOs' words is refused rather than answered with other samples.
    const int64_t first = std::clamp<int64_t>(firstSample, 0, std::numeric_limits<int32_t>::max());
    const bool eight =
        m_board->GetTRcDesc().GetNbrOfDigChannels() == TRcBoardReadQW1066Buffer::EightChannelBoard;
    if (TRcBoardReadQW1066Buffer::WordsOfLinearFill(eight, conf.path, first + count) > BufferWords) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    DDrStatus status;
    // The read mark is the instrument's: on a module that has not emptied
    // its FIFOs since it was cleared, a read of another module set it.
    const uint64_t mark = stateMachine.GetReadMarkNumber();
    if (stateMachine.IsDataRead() && m_transferredAt == mark) {
        timer.StopPrepareRead_StartRead(0);
    } else {
        timer.StopPrepareRead_StartRead(4.0 * BufferWords * 2);
        status.KeepWorse(ReadFifo(Fifo0, channel, address, timer));
        status.KeepWorse(ReadFifo(Fifo1, channel, address, timer));
        // The acquisition counts as read after a failed transfer too: the
        // buffers it did not fill must not serve the next read as its data.
        if (status.GetSeverity() < 2) {
            m_transferredAt = mark;
        } else {
            m_transferredAt.reset();
        }
    }
    timer.StopRead_StartAfterReading();
    status.KeepWorse(m_buffer.FillLinear(eight, channel.GetIntChanNbr(), conf.path, first, count, data));
    return status;
}

DDrStatus TRcBoardReadQW1066Fifo::ReadMultiSegment(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                                   const TRcChanDesc&, const TRcChanConf&, MvReadDataMode,
                                                   MvReadType, int32_t, uint32_t, uint32_t, TRcSqnceAddress&,
                                                   void*, uint32_t, int8_t**, TRcReadDataTimer&)
{
    return MORVANE_ERROR_READMODE;
}

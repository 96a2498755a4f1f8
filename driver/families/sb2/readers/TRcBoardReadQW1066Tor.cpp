#include "TRcBoardReadQW1066Tor.h"

#include "DDrLog.h"
#include "MvStatusCodes.h"
#include "TRcBoardGLT9066.h"
#include "TRcBoardReadOptions.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcInstrStateMachine.h"
#include "TRcReadDataTimer.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcWformAddress.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The digitizer controls that hold the two memory controllers.
constexpr int32_t TorControllers[2] = {0, 2};

// Words of one controller that a transfer of `words` (both controllers)
// moves: a quarter, rounded up, doubled.
int64_t TorWordsPerController(int64_t words)
{
    return 2 * ((words + 3) / 4);
}

// The image length in words per buffer for the channel's number of ADCs.
int64_t TorImageWords(int64_t imageBytes, int32_t nbrAdc, int64_t nbrSamples)
{
    switch (nbrAdc) {
    case 1:
        return imageBytes;
    case 2:
        return imageBytes / 2;
    case 4:
        return imageBytes / 4;
    default:
        return UTlFunc::Clip_s64Tos32(nbrSamples * 4);
    }
}

} // namespace

TRcBoardReadQW1066Tor::TRcBoardReadQW1066Tor(DDrDevice* device, TRcBoard* board, const TRcDesc* desc,
                                             TRcDigitizerCntrlA* digitizer, UTlAttrList& list,
                                             const UTlIniFile& iniFile)
    : TRcBoardReadPCI(device, board, desc, digitizer, list, iniFile),
      m_board(dynamic_cast<TRcBoardGLT9066*>(board))
{}

TRcBoardReadQW1066Tor::~TRcBoardReadQW1066Tor() = default;

bool TRcBoardReadQW1066Tor::EightChannels() const
{
    return m_board->GetTRcDesc().GetNbrOfDigChannels() == TRcBoardReadQW1066Buffer::EightChannelBoard;
}

DDrStatus TRcBoardReadQW1066Tor::ReadTor(const TRcChanConf&, const MvReadDataMode& readMode,
                                         const MvReadType& readType, int32_t flags, uint32_t segment,
                                         TRcReadDataTimer& timer, uint32_t words)
{
    if (m_board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int64_t size = TorWordsPerController(words);
    if (size > BufferWords) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    DDrDevice& device = m_board->GetDevice();
    TRcBoardReadOptions options;
    options.readFlags = flags;
    device.GetDMAPermission(&options.dmaLimit, &options.dmaTransferSize);
    TRcDigitizerCntrlA* digitizers[2] = {m_board->GetDigCntrl(TorControllers[0]),
                                         m_board->GetDigCntrl(TorControllers[1])};
    if (digitizers[0] == nullptr || digitizers[1] == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    options.portAddress = static_cast<uint32_t>(digitizers[0]->GetFormattedPortAddress());
    options.noFirstPointCompensation = true;
    timer.StopChecks_StartPrepareRead();
    return m_board->ReadThenEnd(TorControllers, [&] {
        // Read pointers that did not reach a controller leave it serving other
        // words.
        DDrStatus status;
        for (TRcDigitizerCntrlA* digitizer : digitizers) {
            digitizer->PrepareForDataReadout(options, segment, 0, readType, readMode);
            status.KeepWorse(digitizer->GetReadoutStatus());
        }
        timer.StopPrepareRead_StartRead(static_cast<double>(size * 4));
        for (int32_t k = 0; k < 2; ++k) {
            DDrLogReg(&device, "--- TRcBoardReadQW1066Tor::ReadTor at addr: 0x%x, size: %d ---\n",
                      options.portAddress, static_cast<int32_t>(size));
            // A data-source word that did not reach the module leaves the
            // other controller's data in the port.
            if (TRcTimebaseCntrlA* timebase = m_board->GetTimebaseCntrl(); timebase != nullptr) {
                status.KeepWorse(timebase->PrepareForDataReadout(digitizers[k]->GetDataSourcePattern()));
            }
            uint64_t returned = 0;
            const int32_t code =
                device.Read(m_buffer.GetDataP(static_cast<TRcBoardReadQW1066Buffer::Buffer>(k)),
                            options.portAddress, static_cast<int32_t>(size), &returned, 0);
            if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
                status.Set(code, false);
            }
            DDrLogReg(&device, "-------------------------------------------------\n");
        }
        timer.StopRead_StartAfterReading();
        return status;
    });
}

DDrStatus TRcBoardReadQW1066Tor::Refresh(const TRcInstrStateMachine& stateMachine, const TRcChanDesc& channel,
                                         const TRcChanConf& conf, MvReadDataMode readMode,
                                         MvReadType readType, int32_t flags, const Transfer& wanted,
                                         TRcReadDataTimer& timer)
{
    const int32_t internal = channel.GetIntChanNbr();
    const bool known = internal >= 0 && internal < static_cast<int32_t>(m_consumed.size());
    DDrStatus status;
    // The read mark is the instrument's: on a module that has not
    // transferred since it was cleared, a read of another module set it.
    const uint64_t mark = stateMachine.GetReadMarkNumber();
    if (!stateMachine.IsDataRead() || m_transferredAt != mark || !known ||
        m_consumed[static_cast<size_t>(internal)] || m_last != wanted) {
        m_consumed.fill(false);
        m_transferredAt = mark;
        // Until the transfer ends, the buffers hold no whole transfer: one
        // that throws part way (out of memory) left some of its words over
        // those of the transfer before, which must serve no later read.
        m_last = Transfer{};
        status = ReadTor(conf, readMode, readType, flags, static_cast<uint32_t>(wanted.segment), timer,
                         static_cast<uint32_t>(wanted.words));
        // Buffers of a failed transfer serve no other channel.
        m_last = status.GetSeverity() > 1 ? Transfer{} : wanted;
    }
    if (known) {
        m_consumed[static_cast<size_t>(internal)] = true;
    }
    return status;
}

DDrStatus TRcBoardReadQW1066Tor::ReadSingleSegment(const TRcInstrSetup& setup,
                                                   const TRcInstrStateMachine& stateMachine,
                                                   const TRcChanDesc& channel, const TRcChanConf& conf,
                                                   MvReadDataMode readMode, MvReadType readType,
                                                   int32_t flags, int32_t segment, int64_t firstSample,
                                                   int64_t nbrSamples, TRcWformAddress& address, void* data,
                                                   uint32_t, int8_t** dataPointer, TRcReadDataTimer& timer)
{
    if (data == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    if (readType != ReadInt16) {
        return MORVANE_ERROR_DATATYPE;
    }
    if (!TRcBoardReadQW1066Buffer::Acquires(conf)) {
        return MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL;
    }
    if (m_board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int64_t image =
        TorImageWords(GetNbrBytesInSegmentImage(setup, channel, readMode, readType), conf.nbrAdc, nbrSamples);
    const int64_t start = firstSample + address.m_startIndex;
    const int32_t count = UTlFunc::Clip_s64Tos32(nbrSamples);
    const bool eight = EightChannels();
    // Every index of a fill lies below the image length, or, on an
    // eight-channel board, below the linear fill's words.
    const int64_t reach = eight ? TRcBoardReadQW1066Buffer::WordsOfLinearFill(true, 0, count) : image;
    if (image < 0 || reach > BufferWords || TorWordsPerController(2 * image) > BufferWords ||
        (!eight && start < 0)) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    DDrStatus status =
        Refresh(stateMachine, channel, conf, readMode, readType, flags, Transfer{segment, 2 * image}, timer);
    // The buffers of a failed transfer hold words the module did not send
    // (zeros, or an earlier transfer's): the caller's array keeps its own.
    if (status.GetSeverity() > 1) {
        return status;
    }
    const int32_t internal = channel.GetIntChanNbr();
    const auto length = static_cast<uint32_t>(image);
    if (eight) {
        status.KeepWorse(m_buffer.FillLinear(true, internal, conf.path, 0, count, data));
    } else if (conf.path == 0) {
        status.KeepWorse(m_buffer.Combine1_FRT1066Fill(internal, start, count, length, data));
    } else if (conf.path >= 1 && conf.path <= TRcBoardReadQW1066Buffer::LastTwoAdcPath) {
        status.KeepWorse(m_buffer.Combine2_FRT1066Fill(internal, conf.path, start, count, length, data));
    } else if (conf.path > TRcBoardReadQW1066Buffer::LastTwoAdcPath &&
               conf.path <= TRcBoardReadQW1066Buffer::LastFourAdcPath) {
        // The four ADCs' words begin at a multiple of 4: the samples before
        // the start go to a scratch buffer, so the caller's array receives
        // exactly the samples asked for, from its start.
        const int64_t lead = start % 4;
        std::vector<int16_t> scratch(static_cast<size_t>(std::max<int64_t>(int64_t{count} + lead, 0)));
        status.KeepWorse(m_buffer.Combine4_FRT1066Fill(start - lead, UTlFunc::Clip_s64Tos32(count + lead),
                                                       length, scratch.data()));
        if (count > 0 && static_cast<int64_t>(scratch.size()) >= lead + count) {
            std::memcpy(data, scratch.data() + lead, static_cast<size_t>(count) * sizeof(int16_t));
        }
    } else {
        status.KeepWorse(MORVANE_ERROR_NOT_SUPPORTED);
        return status;
    }
    if (dataPointer != nullptr) {
        *dataPointer = static_cast<int8_t*>(data);
    }
    return status;
}

DDrStatus TRcBoardReadQW1066Tor::ReadMultiSegment(const TRcInstrSetup& setup,
                                                  const TRcInstrStateMachine& stateMachine,
                                                  const TRcChanDesc& channel, const TRcChanConf& conf,
                                                  MvReadDataMode readMode, MvReadType readType, int32_t flags,
                                                  uint32_t firstSegment, uint32_t nbrSegments,
                                                  TRcSqnceAddress&, void* data, uint32_t dataBytes,
                                                  int8_t** dataPointer, TRcReadDataTimer& timer)
{
    if (data == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    if (readType != ReadInt16) {
        return MORVANE_ERROR_DATATYPE;
    }
    if (!TRcBoardReadQW1066Buffer::Acquires(conf)) {
        return MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL;
    }
    if (dataPointer != nullptr) {
        *dataPointer = static_cast<int8_t*>(data);
    }
    if (m_board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int64_t image = GetNbrBytesInSegmentImage(setup, channel, readMode, readType);
    const int64_t perBuffer = conf.nbrAdc == 2 ? image / 2 : conf.nbrAdc == 4 ? image / 4 : image;
    const int64_t words = int64_t{nbrSegments} * 2 * perBuffer;
    const int32_t count = UTlFunc::Clip_s64Tos32(int64_t{nbrSegments} * (image / 2));
    const bool eight = EightChannels();
    if (words < 0 || words > UINT32_MAX || TorWordsPerController(words) > BufferWords ||
        TRcBoardReadQW1066Buffer::WordsOfLinearFill(eight, conf.path, count) > BufferWords) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    DDrStatus status =
        Refresh(stateMachine, channel, conf, readMode, readType, flags, Transfer{firstSegment, words}, timer);
    if (int64_t{dataBytes} < int64_t{nbrSegments} * image) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    if (status.GetSeverity() > 1) {
        return status;
    }
    status.KeepWorse(m_buffer.FillLinear(eight, channel.GetIntChanNbr(), conf.path, 0, count, data));
    return status;
}

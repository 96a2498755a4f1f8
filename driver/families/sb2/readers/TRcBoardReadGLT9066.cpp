#include "TRcBoardReadGLT9066.h"

#include "DDrDevice.h"
#include "DDrFpgaFirmwareGltComm.h"
#include "DDrFpgaFirmwareGltProc.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardGLT9066.h"
#include "TRcBoardReadOptions.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcWformAddress.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr UTlVar::Status Glt9066ReaderLoaded = UTlVar::Status::Saved;
// A scratch buffer of a standard transfer holds the widest sample such a
// transfer lands (4 bytes) and what it adds to its samples: the alignment of
// its start and the rounding to whole 64-bit words.
constexpr int64_t ReadIntWidestSample = 4;
constexpr int64_t ReadIntSpareBytes = 16;

TRcDescBoardA::AcqMode Glt9066LoadedMode(const TRcInstrSetup& setup)
{
    return setup.GetAcqSetup().GetAcqMode(Glt9066ReaderLoaded);
}

// Reads with the channel's DDR2 bank opened to the local bus and gives the
// bank back after, also when the read ends in an exception (out of memory
// for the list of a second part, or while the memory controllers of a
// sequence are prepared or ended): left open, the bank would keep the local
// bus from the memory's controller.
template <typename Read>
DDrStatus WithBankOpened(TRcBoardGLT9066& board, const TRcChanDesc& channel, int64_t start, const Read& read)
{
    DDrStatus status = board.FpgaDDr2PrepareRead(channel, start);
    try {
        status.KeepWorse(read());
    } catch (...) {
        board.FpgaDDr2CloseRead(channel);
        throw;
    }
    status.KeepWorse(board.FpgaDDr2CloseRead(channel));
    return status;
}

} // namespace

TRcBoardReadGLT9066::TRcBoardReadGLT9066(DDrDevice* device, TRcBoard* board, const TRcDesc* desc,
                                         TRcDigitizerCntrlA* digitizer, UTlAttrList& list,
                                         const UTlIniFile& iniFile)
    : TRcBoardReadPCI(device, board, desc, digitizer, list, iniFile),
      m_board(dynamic_cast<TRcBoardGLT9066*>(board))
{}

TRcBoardReadGLT9066::~TRcBoardReadGLT9066() = default;

bool TRcBoardReadGLT9066::MakeOptions(int32_t flags, const HW_RegisterA* port,
                                      TRcBoardReadOptions& options) const
{
    if (port == nullptr) {
        return false;
    }
    options.readFlags = flags;
    m_board->GetDevice().GetDMAPermission(&options.dmaLimit, &options.dmaTransferSize);
    options.portAddress = static_cast<uint32_t>(port->GetAddress());
    options.noFirstPointCompensation = true;
    return true;
}

DDrStatus TRcBoardReadGLT9066::ReadSingleSegment(const TRcInstrSetup& setup,
                                                 const TRcInstrStateMachine& stateMachine,
                                                 const TRcChanDesc& channel, const TRcChanConf& conf,
                                                 MvReadDataMode readMode, MvReadType readType, int32_t flags,
                                                 int32_t segment, int64_t firstSample, int64_t nbrSamples,
                                                 TRcWformAddress& address, void* data, uint32_t dataBytes,
                                                 int8_t** dataPointer, TRcReadDataTimer& timer)
{
    switch (Glt9066LoadedMode(setup)) {
    case TRcDescBoardA::AcqFpgaDDr2:
        return ReadDataStdDDr2(setup, stateMachine, channel, conf, readMode, readType, flags, segment,
                               firstSample, nbrSamples, address, data, dataBytes, dataPointer, timer);
    case TRcDescBoardA::AcqFpgaInternal:
        return ReadDataInt(setup, stateMachine, channel, conf, readMode, readType, flags, segment,
                           firstSample, nbrSamples, address, data, dataBytes, dataPointer, timer);
    default:
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
}

DDrStatus TRcBoardReadGLT9066::ReadMultiSegment(const TRcInstrSetup& setup,
                                                const TRcInstrStateMachine& stateMachine,
                                                const TRcChanDesc& channel, const TRcChanConf& conf,
                                                MvReadDataMode readMode, MvReadType readType, int32_t flags,
                                                uint32_t firstSegment, uint32_t nbrSegments,
                                                TRcSqnceAddress& address, void* data, uint32_t dataBytes,
                                                int8_t** dataPointer, TRcReadDataTimer& timer)
{
    switch (Glt9066LoadedMode(setup)) {
    case TRcDescBoardA::AcqFpgaDDr2:
        return ReadDataSeqDDr2(setup, stateMachine, channel, conf, readMode, readType, flags, firstSegment,
                               nbrSegments, address, data, dataBytes, dataPointer, timer);
    case TRcDescBoardA::AcqFpgaInternal:
        return MORVANE_ERROR_READMODE;
    default:
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
}

DDrStatus TRcBoardReadGLT9066::ReadDataStdDDr2(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                                               const TRcChanDesc& channel, const TRcChanConf& conf,
                                               MvReadDataMode readMode, MvReadType readType, int32_t,
                                               int32_t segment, int64_t firstSample, int64_t nbrSamples,
                                               TRcWformAddress& address, void* data, uint32_t,
                                               int8_t** dataPointer, TRcReadDataTimer& timer)
{
    if (readType != ReadInt16) {
        return MORVANE_ERROR_DATATYPE;
    }
    DDrFpgaFirmwareGltComm* firmware = m_board != nullptr ? m_board->GetFirmwareCommP() : nullptr;
    HW_RegisterA* port = firmware != nullptr ? firmware->GetRegP(DDrFpgaFirmwareGltComm::IndAddr) : nullptr;
    TRcBoardReadOptions options;
    if (!MakeOptions(0, port, options)) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    // The segment's image in the DDR2 memory, counted in 16-bit samples;
    // the data run from the start position to the image's end and go on at
    // its beginning. The first sample asked counts from the start position.
    const int64_t imageSamples = GetNbrBytesInSegmentImage(setup, channel, readMode, readType) / 2;
    const int64_t base = int64_t{segment} * imageSamples;
    int64_t position = address.m_startIndex + std::max<int64_t>(firstSample, 0);
    if (imageSamples > 0 && position >= imageSamples) {
        position %= imageSamples;
    }
    // The memory holds two samples a word: an odd position is read from the
    // sample before it, which the data returned leave out.
    const int64_t lead = position > 0 ? position % 2 : 0;
    const int64_t start = base + position - lead;
    const int32_t count = UTlFunc::Clip_s64Tos32(nbrSamples);
    const int64_t wanted = std::max(count, 0) + lead;
    const int32_t first =
        static_cast<int32_t>(std::clamp<int64_t>(imageSamples - (position - lead), 0, wanted));
    const int32_t second = static_cast<int32_t>(std::clamp<int64_t>(wanted - first, 0, wanted));
    const auto firstIndex = static_cast<uint32_t>(UTlFunc::Clip_s64Tos32(firstSample));
    const int32_t bits = channel.GetNbrOfDataBits();

    return WithBankOpened(*m_board, channel, 2 * start, [&] {
        int8_t* firstPart = static_cast<int8_t*>(data);
        DDrStatus status = m_board->ReadArray(options, readType, channel, conf, segment, firstIndex, first,
                                              bits, data, base + address.m_startIndex, &firstPart, &timer);
        if (dataPointer != nullptr) {
            *dataPointer = firstPart + 2 * lead;
        }
        if (second > 0) {
            HW_ListExec list("FPGA Read DDR2 (Second part of ReadStd)");
            Write(list, *port, static_cast<uint32_t>(UTlFunc::Clip_s64Tos32(2 * base)),
                  " -> Indirect Address (Second Part)");
            status.KeepWorse(list.Execute(m_board->GetDevice()));
            // The second part belongs right behind the first one's samples.
            int8_t* destination = firstPart + int64_t{first} * 2;
            int8_t* secondPart = destination;
            status.KeepWorse(m_board->ReadArray(options, readType, channel, conf, segment, firstIndex, second,
                                                bits, destination, base, &secondPart, &timer));
            if (secondPart != destination) {
                std::memmove(destination, secondPart, static_cast<size_t>(second) * 2);
            }
        }
        return status;
    });
}

DDrStatus TRcBoardReadGLT9066::ReadDataInt(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                           const TRcChanDesc& channel, const TRcChanConf& conf,
                                           MvReadDataMode, MvReadType readType, int32_t, int32_t segment,
                                           int64_t firstSample, int64_t nbrSamples, TRcWformAddress& address,
                                           void* data, uint32_t, int8_t** dataPointer,
                                           TRcReadDataTimer& timer)
{
    DDrFpgaFirmwareGltProc* firmware = m_board != nullptr ? m_board->GetFirmwareProcP() : nullptr;
    HW_RegisterA* bufferId =
        firmware != nullptr ? firmware->GetRegP(DDrFpgaFirmwareGltProc::IndBufId) : nullptr;
    TRcBoardReadOptions options;
    if (bufferId == nullptr || !MakeOptions(0, firmware->GetRegP(DDrFpgaFirmwareGltProc::Data), options)) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    HW_ListExec list("FPGA Prepare Read Internal");
    Write(list, *bufferId, static_cast<uint32_t>(channel.GetIntChanNbr()) + FirstChannelBufferId,
          " -> Buffer Id");
    DDrStatus status = list.Execute(m_board->GetDevice());
    const auto firstIndex = static_cast<uint32_t>(UTlFunc::Clip_s64Tos32(firstSample));
    const int32_t count = UTlFunc::Clip_s64Tos32(nbrSamples);
    const int32_t bits = channel.GetNbrOfDataBits();
    if (data == nullptr || firstSample <= 0 || count <= 0) {
        status.KeepWorse(m_board->ReadArray(options, readType, channel, conf, segment, firstIndex, count,
                                            bits, data, address.m_startIndex, dataPointer, &timer));
        return status;
    }
    // The buffer the buffer identity names is read from its start, whatever
    // first sample the memory controllers are told: the samples before the
    // first one asked for are read into a scratch buffer and left there, so
    // the caller receives the record from its first sample on.
    const int64_t bytesPerSample = GetBytesPerSample(readType);
    const int64_t leading = std::min<int64_t>(firstSample, INT32_MAX - int64_t{count});
    std::vector<int8_t> scratch;
    try {
        scratch.resize(static_cast<size_t>((leading + count) * ReadIntWidestSample + ReadIntSpareBytes));
    } catch (const std::bad_alloc&) {
        status.KeepWorse(MORVANE_ERROR_OUT_OF_MEMORY);
        return status;
    }
    int8_t* start = scratch.data();
    status.KeepWorse(m_board->ReadArray(options, readType, channel, conf, segment, firstIndex,
                                        static_cast<int32_t>(leading + count), bits, scratch.data(),
                                        address.m_startIndex, &start, &timer));
    // A failed read leaves the scratch buffer without the module's words:
    // the caller's array keeps its own.
    if (status.GetSeverity() > 1) {
        return status;
    }
    std::memcpy(data, start + leading * bytesPerSample, static_cast<size_t>(int64_t{count} * bytesPerSample));
    if (dataPointer != nullptr) {
        *dataPointer = static_cast<int8_t*>(data);
    }
    return status;
}

DDrStatus TRcBoardReadGLT9066::ReadDataSeqDDr2(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                                               const TRcChanDesc& channel, const TRcChanConf&,
                                               MvReadDataMode readMode, MvReadType readType, int32_t flags,
                                               uint32_t firstSegment, uint32_t nbrSegments, TRcSqnceAddress&,
                                               void* data, uint32_t, int8_t** dataPointer,
                                               TRcReadDataTimer& timer)
{
    if (dataPointer != nullptr) {
        *dataPointer = static_cast<int8_t*>(data);
    }
    if (data == nullptr) {
        return DDrStatus();
    }
    DDrFpgaFirmwareGltComm* firmware = m_board != nullptr ? m_board->GetFirmwareCommP() : nullptr;
    TRcBoardReadOptions options;
    if (firmware == nullptr ||
        !MakeOptions(flags, firmware->GetRegP(DDrFpgaFirmwareGltComm::IndAddr), options)) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int64_t imageBytes = GetNbrBytesInSegmentImage(setup, channel, readMode, readType);
    const int64_t words = int64_t{nbrSegments} * imageBytes / 4;
    // The sequence begins at its first segment's image, as a single read of
    // that segment does.
    return WithBankOpened(*m_board, channel, int64_t{firstSegment} * imageBytes, [&] {
        return m_board->ReadSequence(options, readType, channel, firstSegment,
                                     static_cast<uint32_t>(std::clamp<int64_t>(words, 0, UINT32_MAX)), data,
                                     timer);
    });
}

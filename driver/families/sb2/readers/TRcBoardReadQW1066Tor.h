#pragma once

#include "TRcBoardReadPCI.h"
#include "TRcBoardReadQW1066Buffer.h"

#include <array>
#include <cstdint>
#include <optional>

class TRcBoardGLT9066;

// The reader of a QW1066 mezzanine's two acquisition-memory controllers:
// one transfer of both memories into the word buffers serves every channel
// of an acquisition, each unscrambled from the buffers. The memories are
// read again on the first read after a start, on a second read of the same
// channel, after a transfer that failed, and whenever the request needs
// other words than the buffers hold. A request larger than the buffers is
// refused before any transfer.
class TRcBoardReadQW1066Tor : public TRcBoardReadPCI
{
public:
    static constexpr int32_t BufferWords = 131072;

    // A board of another class leaves the reader without a board: every
    // read then fails.
    TRcBoardReadQW1066Tor(DDrDevice* device, TRcBoard* board, const TRcDesc* desc,
                          TRcDigitizerCntrlA* digitizer, UTlAttrList& list, const UTlIniFile& iniFile);
    ~TRcBoardReadQW1066Tor() override;

    // Reads both memory controllers, `words` counting both, into buffer 0
    // and buffer 1.
    DDrStatus ReadTor(const TRcChanConf& conf, const MvReadDataMode& readMode, const MvReadType& readType,
                      int32_t flags, uint32_t segment, TRcReadDataTimer& timer, uint32_t words);

    // The fills pick the channel's words by the configuration's path and
    // number of converters, unlike the PCI reader this one derives from.
    bool UsesChanConf() const override { return true; }

    DDrStatus ReadSingleSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                                MvReadType readType, int32_t flags, int32_t segment, int64_t firstSample,
                                int64_t nbrSamples, TRcWformAddress& address, void* data, uint32_t dataBytes,
                                int8_t** dataPointer, TRcReadDataTimer& timer) override;
    DDrStatus ReadMultiSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                               const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                               MvReadType readType, int32_t flags, uint32_t firstSegment,
                               uint32_t nbrSegments, TRcSqnceAddress& address, void* data, uint32_t dataBytes,
                               int8_t** dataPointer, TRcReadDataTimer& timer) override;

    const TRcBoardReadQW1066Buffer& GetBuffer() const { return m_buffer; }

private:
    // What the buffers hold: the segment the transfer began at and the
    // words it asked for.
    struct Transfer
    {
        int64_t segment = -1;
        int64_t words = -1;
        bool operator==(const Transfer&) const = default;
    };

    // Transfers when the buffers cannot serve the channel, then marks the
    // channel consumed.
    DDrStatus Refresh(const TRcInstrStateMachine& stateMachine, const TRcChanDesc& channel,
                      const TRcChanConf& conf, MvReadDataMode readMode, MvReadType readType, int32_t flags,
                      const Transfer& wanted, TRcReadDataTimer& timer);
    bool EightChannels() const;

    TRcBoardGLT9066* m_board;
    TRcBoardReadQW1066Buffer m_buffer{BufferWords};
    std::array<bool, 8> m_consumed{};
    Transfer m_last;
    // The instrument's read-mark number at this module's last transfer.
    std::optional<uint64_t> m_transferredAt;
};

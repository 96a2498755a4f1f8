#pragma once

#include "TRcBoardReadPCI.h"
#include "TRcBoardReadQW1066Buffer.h"

#include <cstdint>
#include <optional>

class TRcBoardGLT9066;

// The reader of the QW1066 FIFO acquisition: the processing FPGA's two
// 8192-word FIFO buffers, read once after each start, each channel
// unscrambled from them as from the memory controllers. A request larger
// than the buffers is refused before any transfer; a sequence cannot be
// read.
class TRcBoardReadQW1066Fifo : public TRcBoardReadPCI
{
public:
    enum Fifo : int32_t
    {
        Fifo0 = 0,
        Fifo1 = 1
    };

    static constexpr int32_t BufferWords = 8192;
    // The processing FPGA's buffer selector of FIFO 0.
    static constexpr uint32_t FirstFifoBufferId = 128;

    // A board of another class leaves the reader without a board: every
    // read then fails.
    TRcBoardReadQW1066Fifo(DDrDevice* device, TRcBoard* board, const TRcDesc* desc,
                           TRcDigitizerCntrlA* digitizer, UTlAttrList& list, const UTlIniFile& iniFile);
    ~TRcBoardReadQW1066Fifo() override;

    // Reads one FPGA FIFO buffer into the word buffer of the same number.
    DDrStatus ReadFifo(const Fifo& fifo, const TRcChanDesc& channel, const TRcWformAddress& address,
                       TRcReadDataTimer& timer);

    // The fills pick the channel's words by the configuration's path and
    // number of converters, unlike the PCI reader this one derives from.
    bool UsesChanConf() const override { return true; }

    DDrStatus ReadSingleSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                                MvReadType readType, int32_t flags, int32_t segment, int64_t firstSample,
                                int64_t nbrSamples, TRcWformAddress& address, void* data, uint32_t dataBytes,
                                int8_t** dataPointer, TRcReadDataTimer& timer) override;
    // Always MORVANE_ERROR_READMODE.
    DDrStatus ReadMultiSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                               const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                               MvReadType readType, int32_t flags, uint32_t firstSegment,
                               uint32_t nbrSegments, TRcSqnceAddress& address, void* data, uint32_t dataBytes,
                               int8_t** dataPointer, TRcReadDataTimer& timer) override;

    const TRcBoardReadQW1066Buffer& GetBuffer() const { return m_buffer; }

private:
    TRcBoardGLT9066* m_board;
    TRcBoardReadQW1066Buffer m_buffer{BufferWords};
    // The instrument's read-mark number when this module's FIFOs were last
    // emptied into the buffers.
    std::optional<uint64_t> m_transferredAt;
};

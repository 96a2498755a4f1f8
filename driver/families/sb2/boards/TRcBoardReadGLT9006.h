#pragma once

#include "TRcBoardRead.h"
#include "TRcBoardReadQW1066Buffer.h"

#include <cstdint>
#include <optional>

class DDrDevice;
class TRcBoardGLT9006;

// The reader of a GLT9006 board: one segment a read, both FPGA FIFOs pulled
// into the sample buffer (unless the acquisition was read already) and the
// channel's trace reassembled from them by its channel path.
class TRcBoardReadGLT9006 : public TRcBoardRead
{
public:
    enum Fifo : int32_t
    {
        Fifo0 = 0,
        Fifo1 = 1
    };

    static constexpr int32_t BufferWords = 8192;
    static constexpr MvPath LastPath = 10;

    // A board of another class leaves the reader without board: its FIFO
    // reads fail.
    TRcBoardReadGLT9006(DDrDevice* device, TRcBoard* board, UTlAttrList& attributes,
                        const UTlIniFile& iniFile);
    ~TRcBoardReadGLT9006() override;

    DDrStatus GetNbrAcquiredSegments(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                     const TRcChanDesc& channel, int32_t* count) override;
    MvReadType GetNativeSampleType(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                   const MvReadDataMode& readMode) const override;
    int32_t GetNbrBytesInSegmentImage(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                      const MvReadDataMode& readMode, const MvReadType& readType) override;
    DDrStatus ReadDescStd(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine, int32_t flags,
                          int32_t segment, TRcWformAddress& address) override;
    DDrStatus ReadDescSeq(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine, int32_t flags,
                          TRcSqnceAddress& address) override;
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

    // The whole FIFO into its part of the buffer.
    DDrStatus ReadFifo(const Fifo& fifo, const TRcChanDesc& channel);
    const TRcBoardReadQW1066Buffer& GetBuffer() const { return m_buffer; }

private:
    TRcBoardGLT9006* m_board;
    TRcBoardReadQW1066Buffer m_buffer;
    // The instrument's read-mark number when this module's FIFOs were last
    // emptied into the buffers.
    std::optional<uint64_t> m_transferredAt;
};

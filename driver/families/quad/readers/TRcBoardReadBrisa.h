#pragma once

#include "TRcBoardReadPCIe.h"

#include <cstdint>

class TRcAveragerCntrlBrisa;
class TRcBoardReadOptions;
class TRcFpgaFirmwareBrisa;
class TRcTOR166;
struct TRcAveragerSegDescBrisa;

// The read-out of a Brisa board: in the digitizer mode the PCIe reader's
// (the board reads its segments); in the averager-side modes the averaged
// waveforms, peak histograms, pre-accumulated and last-trace blocks, their
// descriptors and counts, prepared by the averager control and moved from
// the firmware's indirect buffers in whole 8-byte words. A block never
// writes past the caller's array: a transfer whose rounding would, lands in
// a scratch buffer first. The board owns it; it owns nothing.
class TRcBoardReadBrisa : public TRcBoardReadPCIe
{
public:
    // The firmware's buffers of the blocks.
    static constexpr uint32_t BufferAverage = 255;
    static constexpr uint32_t BufferAverageContinuous = 253;
    static constexpr uint32_t BufferHistogram = 32;
    static constexpr uint32_t BufferStandard = 34;

    // The TOR166 gives the last trace's time stamp.
    TRcBoardReadBrisa(TRcBoardZkbus3* board, TRcFpgaFirmwareBrisa* firmware, TRcAveragerCntrlBrisa* averager,
                      TRcTOR166* tor, const TRcDescBoardA* desc, UTlAttrList& list,
                      const UTlIniFile& iniFile);

    DDrStatus GetActualNbrTriggers(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                   const TRcChanDesc& channel, int64_t* count) override;
    DDrStatus GetNbrAcquiredSegments(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                     const TRcChanDesc& channel, int32_t* count) override;
    MvReadType GetNativeSampleType(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                   const MvReadDataMode& readMode) const override;
    int32_t GetNbrBytesInSegmentImage(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                      const MvReadDataMode& readMode, const MvReadType& readType) override;
    virtual DDrStatus GetNbrTriggersInSeg(int32_t segment, const TRcInstrSetup& setup,
                                          const TRcInstrStateMachine& stateMachine,
                                          const TRcChanDesc& channel, int32_t* count);
    // The last trace's time stamp into the address record, once per
    // segment.
    virtual DDrStatus ReadDescPtdcLastTrace(const TRcInstrSetup& setup,
                                            const TRcInstrStateMachine& stateMachine, int32_t channel,
                                            int32_t segment, TRcWformAddress& address);
    virtual DDrStatus ReadDescAvg(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                  int32_t channel, int32_t firstSegment, int32_t nbrSegments,
                                  TRcAveragerSegDescBrisa* descriptors);
    virtual DDrStatus ReadDescPtdc(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                   int32_t channel, int32_t firstSegment, int32_t nbrSegments,
                                   TRcAveragerSegDescBrisa* descriptors);

    // The blocks: the caller's array of dataBytes bytes, 32-bit aligned;
    // first receives where the first sample lies.
    DDrStatus ReadAverage(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                          const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                          MvReadType readType, int32_t option, int32_t segment, int64_t firstSample,
                          int64_t nbrSamples, void* data, int64_t dataBytes, int8_t** first,
                          TRcReadDataTimer* timer);
    DDrStatus ReadPtdcHistogram(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                                MvReadType readType, int32_t option, int32_t segment, int64_t firstSample,
                                int64_t nbrSamples, void* data, int64_t dataBytes, int8_t** first,
                                TRcReadDataTimer* timer);
    DDrStatus ReadAvgPreAccum(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                              const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                              MvReadType readType, int32_t option, int32_t segment, int64_t firstSample,
                              int64_t nbrSamples, void* data, int64_t dataBytes, int8_t** first,
                              TRcReadDataTimer* timer);
    DDrStatus ReadPtdcLastTrace(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                                MvReadType readType, int32_t option, int32_t segment, int64_t firstSample,
                                int64_t nbrSamples, void* data, int64_t dataBytes, int8_t** first,
                                TRcReadDataTimer* timer);

    // The options of a read: the flags, the device's DMA permission and the
    // firmware's indirect data register.
    TRcBoardReadOptions MakeReadOptions(int32_t option) const;

private:
    // One block of a firmware buffer into the caller's array.
    struct Block
    {
        uint32_t buffer;
        const char* label;
    };

    int32_t SavedMode(const TRcInstrSetup& setup) const;
    DDrStatus ReadBlock(const TRcChanDesc& channel, MvReadDataMode readMode, MvReadType readType,
                        int32_t option, int32_t segment, int64_t firstSample, int64_t nbrSamples,
                        const Block& block, void* data, int64_t dataBytes, int8_t** first,
                        TRcReadDataTimer* timer);

    TRcFpgaFirmwareBrisa* m_firmware;
    TRcAveragerCntrlBrisa* m_averager;
    TRcTOR166* m_tor;
};

#pragma once

#include "TRcAveragerCntrlA.h"
#include "TRcBoardReadPCI.h"
#include "TRcDescBoardA.h"

#include <cstdint>

class TRcAcqSetup;
struct MvSegmentDescriptorAvg;

// The reader of the HQxxx averager board: the plain PCI reader for
// digitizer acquisitions, and the router of every averager-mode read
// (averaged waveforms, gated data, TDC histograms and peaks, processed data,
// segment descriptors, trigger counts) to one of the board's two averager
// controls. The board owns the controls; a board without averager control
// passes none, and the reads that need one answer
// MORVANE_ERROR_NOT_SUPPORTED. A control's failed transfer comes back as
// its status, never as success.
class TRcBoardReadHQxxx : public TRcBoardReadPCI
{
public:
    TRcBoardReadHQxxx(DDrDevice* device, TRcBoard* board, const TRcDesc* desc, TRcDigitizerCntrlA* digitizer,
                      TRcAveragerCntrlA* averager, TRcAveragerCntrlA* processing, UTlAttrList& list,
                      const UTlIniFile& iniFile);

    DDrStatus GetActualNbrTriggers(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                   const TRcChanDesc& channel, int64_t* count) override;
    DDrStatus GetNbrAcquiredSegments(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                     const TRcChanDesc& channel, int32_t* count) override;

    // Whether a mode is one of the processing control's: ping-pong, SSR and
    // peak TDC.
    static bool UsesProcessingControl(TRcDescBoardA::AcqMode mode);
    // The first control without a second one; else the second for the
    // ping-pong, SSR and peak-TDC modes (current value) and the first for
    // any other.
    TRcAveragerCntrlA* GetAvgCntrlP(const TRcAcqSetup& acq) const;
    // Whether the averager the data lie in moves the 16-bit halves of its
    // sums (read modes 5 and 6); the plain averagers move whole sums only.
    bool MovesHalfSums(const TRcInstrSetup& setup) const;
    // Processed data; `count` is clipped to 32 bits.
    DDrStatus ReadProcessData(const TRcInstrSetup& setup, int64_t count, void* buffer, MvReadType readType);
    // TDC histograms and peak lists. `dataStart`, when given, receives the
    // buffer's address; flag bit 2 reads the histogram without freezing it.
    DDrStatus ReadTDCHisto(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                           const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                           MvReadType readType, int32_t flags, int32_t segment, int64_t first, int64_t count,
                           void* buffer, int64_t bufferBytes, int8_t** dataStart, TRcReadDataTimer& timer);
    // Averaged sums, ping-pong and gated data, as for ReadTDCHisto.
    DDrStatus ReadHqWform(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                          const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                          MvReadType readType, int32_t flags, int32_t segment, int64_t first, int64_t count,
                          void* buffer, int64_t bufferBytes, int8_t** dataStart, TRcReadDataTimer& timer);
    // The triggers counted so far and the averaging position, its words last
    // first (round robin, segment, waveform); every output may be null. A
    // position the loaded "NbrSegments" and "NbrWaveforms" cannot give (a
    // segment or waveform outside them, a negative round robin) answers
    // MORVANE_ERROR_IO_READ and no output.
    DDrStatus ReadAvgCurrentPos(const TRcInstrSetup& setup, const TRcChanDesc& channel, int64_t* triggers,
                                int32_t* roundRobin, int32_t* segment, int32_t* waveform);
    // The time stamps of `nbrSegments` segments from `firstSegment` on.
    DDrStatus ReadAvgSegDesc(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                             const TRcChanDesc& channel, int32_t firstSegment, int32_t nbrSegments,
                             int32_t flags, MvSegmentDescriptorAvg* records);
    // The bytes or samples the FPGA reports for a processed read.
    DDrStatus GetDataSize(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                          const MvReadParameters& params, int32_t* size);

private:
    TRcAveragerCntrlA* Control(const TRcInstrSetup& setup) const;
    // The control's trigger count and position, checked as ReadAvgCurrentPos
    // says.
    DDrStatus ReadPosition(const TRcInstrSetup& setup, const TRcChanDesc& channel, int64_t* triggers,
                           TRcAveragerCntrlA::CurAvgPos* position) const;
    // The control of a transfer into `buffer`, after pointing `dataStart`
    // (when given) at the buffer.
    TRcAveragerCntrlA* TransferControl(const TRcInstrSetup& setup, void* buffer, int8_t** dataStart) const;

    TRcAveragerCntrlA* m_averager;
    TRcAveragerCntrlA* m_processing;
    const TRcDesc* m_hqDesc;
};

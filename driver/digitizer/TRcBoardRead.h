#pragma once

#include <cstdint>

#include "DDrStatus.h"
#include "MvReadTypes.h"
#include "UTlFunctionRef.h"

class TRcBoard;
class TRcChanDesc;
class TRcInstrSetup;
class TRcInstrStateMachine;
class TRcReadDataTimer;
class TRcSqnceAddress;
class UTlAttrList;
class UTlIniFile;
struct TRcChanConf;
struct TRcWformAddress;

// The readout's view of one board: how many segments were acquired, how
// large a segment's raw image is, the segment descriptors into the
// instrument's caches, and the samples into the caller's array. The board
// that builds its reader owns it; the reader owns nothing.
class TRcBoardRead
{
public:
    TRcBoardRead(UTlAttrList& list, const UTlIniFile& iniFile);
    TRcBoardRead(const TRcBoardRead&) = delete;
    TRcBoardRead& operator=(const TRcBoardRead&) = delete;
    virtual ~TRcBoardRead();

    virtual DDrStatus GetActualNbrTriggers(const TRcInstrSetup& setup,
                                           const TRcInstrStateMachine& stateMachine,
                                           const TRcChanDesc& channel, int64_t* count);
    // Never fails: when the board cannot be asked the configured number of
    // segments stands.
    virtual DDrStatus GetNbrAcquiredSegments(const TRcInstrSetup& setup,
                                             const TRcInstrStateMachine& stateMachine,
                                             const TRcChanDesc& channel, int32_t* count) = 0;
    virtual MvReadType GetNativeSampleType(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                           const MvReadDataMode& readMode) const;
    virtual int32_t GetNbrBytesInSegmentImage(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                              const MvReadDataMode& readMode, const MvReadType& readType) = 0;
    virtual DDrStatus ReadDescStd(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                  int32_t flags, int32_t segment, TRcWformAddress& address) = 0;
    virtual DDrStatus ReadDescSeq(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                  int32_t flags, TRcSqnceAddress& address) = 0;
    // Whether ReadSingleSegment and ReadMultiSegment look at the channel's
    // converter configuration: the instrument works it out for a read (about
    // a thousand instructions on a board of interleaved converters) only for
    // a reader that does.
    virtual bool UsesChanConf() const { return true; }
    // The board stores the samples in data and points dataPointer at the
    // first valid one.
    virtual DDrStatus ReadSingleSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                        const TRcChanDesc& channel, const TRcChanConf& conf,
                                        MvReadDataMode readMode, MvReadType readType, int32_t flags,
                                        int32_t segment, int64_t firstSample, int64_t nbrSamples,
                                        TRcWformAddress& address, void* data, uint32_t dataBytes,
                                        int8_t** dataPointer, TRcReadDataTimer& timer) = 0;
    // The raw images of the segments, one after the other.
    virtual DDrStatus ReadMultiSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                       const TRcChanDesc& channel, const TRcChanConf& conf,
                                       MvReadDataMode readMode, MvReadType readType, int32_t flags,
                                       uint32_t firstSegment, uint32_t nbrSegments, TRcSqnceAddress& address,
                                       void* data, uint32_t dataBytes, int8_t** dataPointer,
                                       TRcReadDataTimer& timer) = 0;

    // 1, 2 and 4 for the integer types, 8 for any other value.
    static int32_t GetBytesPerSample(const MvReadType& readType);

protected:
    // What the memory readers share whoever reads the board (a digitizer
    // controller or the board itself): the descriptor caches (a cached
    // descriptor is not read again; a simulated board's read as zeros and
    // succeed), the acquired-segment count (the configured one unless an
    // interrupted acquisition must be asked) and the sample transfers
    // through the board.
    // The readers are called, never kept: a read builds no heap copy of them.
    using DescStdReader = UTlFunctionRef<DDrStatus(bool startOnTrigger, int64_t* startIndex, double* horPos,
                                                   uint32_t* timeStampLo, uint32_t* timeStampHi)>;
    using DescSeqReader =
        UTlFunctionRef<DDrStatus(int32_t segments, bool startOnTrigger, TRcSqnceAddress& address)>;
    using SegmentCounter = UTlFunctionRef<int32_t(bool running, bool stoppedByUser)>;

    // The read flags are those the reader is called with: a cache filled
    // under other flags for the TDC is read again.
    static DDrStatus CachedDescStd(const TRcInstrSetup& setup, int32_t segment, TRcWformAddress& address,
                                   bool simulated, const DescStdReader& read, int32_t flags = 0);
    static DDrStatus CachedDescSeq(const TRcInstrSetup& setup, TRcSqnceAddress& address, bool simulated,
                                   const DescSeqReader& read, int32_t flags = 0);
    static int32_t CountAcquiredSegments(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                         const SegmentCounter& ask);
    static DDrStatus ReadSegmentThrough(TRcBoard& board, const TRcChanDesc& channel, const TRcChanConf& conf,
                                        MvReadType readType, int32_t flags, int32_t segment,
                                        int64_t firstSample, int64_t nbrSamples,
                                        const TRcWformAddress& address, void* data, int8_t** dataPointer,
                                        TRcReadDataTimer& timer);
    // The images of imageBytes bytes each, counted in 32-bit words; no
    // image, no data.
    static DDrStatus ReadSegmentsThrough(TRcBoard& board, int64_t imageBytes, const TRcChanDesc& channel,
                                         MvReadType readType, int32_t flags, uint32_t firstSegment,
                                         uint32_t nbrSegments, void* data, int8_t** dataPointer,
                                         TRcReadDataTimer& timer);
};

#pragma once

#include <cstdint>
#include <functional>

#include "TRcInstrRead.h"
#include "UTlVar.h"

class TRcAveragerSetupHQxxx;
class TRcBoardReadHQxxx;

// The reader of the HQxxx averagers in every acquisition mode but the
// digitizer's: averaged sums (modes 2 and 4), ping-pong data (3), gated
// segmented recordings (7) and the peaks, peak lists and histograms of the
// peak TDC (5). It checks the request against the averager setup itself,
// adapting what can be adapted with a warning, lets the board reader move
// the data and fills the caller's descriptors. The read of real values
// scales each segment by the accumulations it holds, so a stopped
// averaging run reads in volts too.
//
// The data descriptor's first family word carries the returned data size
// of the gated and TDC reads.
class TRcInstrReadHQxxx : public TRcInstrRead
{
public:
    static constexpr int32_t SegDescAvgBytes = 40;
    static constexpr int32_t SegDescBytes = 16;
    // Above this a TDC peak read's data size is not believed.
    static constexpr int64_t MaxPeakDataSize = 0xFFFFFF;
    static constexpr int32_t DefaultPeakDataSize = 256;
    // The histogram read keeps this flag bit.
    static constexpr uint32_t HistogramFlags = 0x4;

    DDrStatus ReadData(TRcReadParams& params, TRcReadDataTimer& timer) override;
    // ReadData does every check and the transfer itself.
    DDrStatus UpdateSegAddresses(TRcReadParams& params) override;
    DDrStatus CheckMemSettings(TRcReadParams& params) override;
    DDrStatus CheckFlags(TRcReadParams& params) override;
    DDrStatus CheckBuffers(TRcReadParams& params) override;
    DDrStatus TransferData(TRcReadParams& params, TRcReadDataTimer& timer) override;

    // The accumulations done in `segment` so far, with the averaging at
    // (round robin, segment, waveform).
    static int64_t AccumulationsIn(int32_t segment, int32_t waveforms, int32_t roundRobin, int32_t current,
                                   int32_t waveform);

private:
    struct Request;
    // How a processed read differs from the others: the samples it moves
    // and on which road, the view of "InvertData" its gain follows, and
    // whether it answers the merged status or success once the transfer
    // succeeded.
    struct Shape
    {
        int64_t count;
        bool tdc;
        UTlVar::Status invertView;
        bool keepStatus;
    };
    // The data descriptor's fields of one read; its status is merged.
    using Fill = std::function<DDrStatus(MvDataDescriptor& descriptor)>;

    DDrStatus Run(TRcReadParams& params, TRcReadDataTimer& timer, DDrStatus& warning);
    DDrStatus CheckArray(Request& read, DDrStatus& status, DDrStatus& warning);
    DDrStatus ReadMode5(Request& read, DDrStatus& warning);
    DDrStatus ReadProcessed(Request& read);
    DDrStatus ReadAvgWform(Request& read);
    DDrStatus ReadPiPoWform(Request& read);
    DDrStatus ReadSSRWform(Request& read);
    DDrStatus ReadTDCSSRWform(Request& read);
    DDrStatus ReadTDCHisto(Request& read);
    DDrStatus ReadTDCPeakPic(Request& read);
    // The board's transfer of `count` samples of the request's type from
    // `segment` on, through the gated or the TDC road, into `destination`
    // of the caller's array.
    DDrStatus Transfer(Request& read, int32_t segment, int64_t count, bool tdc, int8_t* destination);
    // Where requested segment `n` starts in the caller's array when each
    // sample takes `bytes` bytes. The averaged read moves each segment as a
    // block of its own there, as the averager keeps segment s at
    // firstSample + s x "NbrSamples", and scales it there by the
    // accumulations of that segment.
    static int8_t* SegmentStart(const Request& read, int64_t n, int64_t bytes);
    // Transfer, the shared descriptor fields, the read's own and the
    // cleared segment descriptors.
    DDrStatus ReadShaped(Request& read, const Shape& shape, const Fill& fill);
    static DDrStatus ActualTriggers(const Request& read, MvDataDescriptor& descriptor);
    // The fields every processed read fills alike; the gain's sign follows
    // "InvertData" in that view.
    DDrStatus DescribeProcessed(Request& read, const UTlVar::Status& invertView);
    // Zeroes the 16-byte descriptors of the requested segments.
    static void ClearSegDescs(const Request& read);
};

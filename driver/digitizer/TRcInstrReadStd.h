#pragma once

#include "TRcInstrRead.h"

// The reader of the three standard read modes: one segment, consecutive
// segments unwrapped to linear waveforms, and the raw circular images.
// Descriptors come from the master board, samples from the channel's board.
class TRcInstrReadStd : public TRcInstrRead
{
public:
    // What one segment descriptor of these modes takes in the caller's
    // array.
    static constexpr int32_t SegDescBytes = 16;
    static constexpr int32_t SegDescRawBytes = 28;
    // Samples per segment a standard read leaves free before the data for
    // the board's alignment and lead bytes.
    static constexpr int32_t StdReserveSamples = 32;

    DDrStatus UpdateSegAddresses(TRcReadParams& params) override;
    DDrStatus CheckMemSettings(TRcReadParams& params) override;
    DDrStatus CheckFlags(TRcReadParams& params) override;
    DDrStatus CheckBuffers(TRcReadParams& params) override;
    DDrStatus TransferData(TRcReadParams& params, TRcReadDataTimer& timer) override;

private:
    DDrStatus ReadStdWform(TRcReadParams& params, TRcReadDataTimer& timer);
    DDrStatus ReadSeqWform(TRcReadParams& params, TRcReadDataTimer& timer);
    // The sample type the board delivers for the request.
    static MvReadType TransferType(const TRcReadParams& params);
};

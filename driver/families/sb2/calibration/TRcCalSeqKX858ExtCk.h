#pragma once

#include "TRcCalSeqKX858.h"

class DDrDescA;
class TRcCalFlags;

// The fast calibration of a KX858-family board on the external clock: the
// TDC at the external clock's frequencies, then the channel that the
// request names, or every digitizer channel, at the user's settings.
class TRcCalSeqKX858ExtCk : public TRcCalSeqKX858
{
public:
    // The module descriptor is not read.
    TRcCalSeqKX858ExtCk(const char* serial, int32_t nbrMemories, bool generator,
                        TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                        const DDrDescA& desc, const TRcCalDescKX858& calDesc, const TRcCalPartList& parts,
                        const TRcCalFlags& flags);
    ~TRcCalSeqKX858ExtCk() override;

    // The steps of a channel on the external clock that the setup selects:
    // they carry input 0 and no frequency. Nothing beyond the settings for a
    // channel that the user's combination does not use.
    void AddChannel_ExtCk(const TRcCalSeqSetup& setup, const TRcChanDesc& chanDesc,
                          const TRcCalDescKX858& calDesc, TRcCalibratorMeasuresA& measures);

private:
    // The gain and offset step, with its input-bias step when the
    // description asks for one.
    void AddBoardStep(const TRcCalSeqSetup& setup, const TRcCalDescKX858& calDesc);
};

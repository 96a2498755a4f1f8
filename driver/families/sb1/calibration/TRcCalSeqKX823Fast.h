#pragma once

#include "TRcCalSeqKX823.h"

class TRcCalFlags;
class TRcDescBoardA;

// The fast calibration of a KX823-family board: the channel that the
// request names, or every digitizer channel, at the user's settings and on
// the user's path.
class TRcCalSeqKX823Fast : public TRcCalSeqKX823
{
public:
    TRcCalSeqKX823Fast(const char* serial, bool ddrPresent, TRcCalibratorMeasuresA& measures,
                       const TRcDescBoardA& boardDesc, const TRcCalDescA& calDesc,
                       const TRcCalPartList& parts, const TRcCalFlags& flags);
    ~TRcCalSeqKX823Fast() override;

    // Nothing beyond the settings for a channel that the user's combination
    // does not use. When the trigger's bandwidth differs from the user's,
    // the gain and offset steps are built at both, and the steps after them
    // carry the trigger's.
    void AddChannel_Fast(const TRcChanDesc& chanDesc, const TRcCalDescA& calDesc,
                         TRcCalibratorMeasuresA& measures);
};

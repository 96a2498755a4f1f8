#pragma once

#include "TRcCalSeqKX858.h"

class DDrDescA;
class TRcCalFlags;

// The fast calibration of a KX858-family board: the channel that the
// request names, or every digitizer channel, at the user's settings and on
// the user's path.
class TRcCalSeqKX858Fast : public TRcCalSeqKX858
{
public:
    // The module descriptor is not read.
    TRcCalSeqKX858Fast(const char* serial, int32_t nbrMemories, bool generator,
                       TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc, const DDrDescA& desc,
                       const TRcCalDescKX858& calDesc, const TRcCalPartList& parts, const TRcCalFlags& flags);
    ~TRcCalSeqKX858Fast() override;

    // Nothing beyond the settings for a channel that the user's combination
    // does not use. When the trigger's bandwidth differs from the user's,
    // the gain and offset steps are built at both, and the steps after them
    // carry the trigger's.
    void AddChannel_Fast(const TRcChanDesc& chanDesc, const TRcCalDescKX858& calDesc,
                         TRcCalibratorMeasuresA& measures);
};

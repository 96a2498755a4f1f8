#pragma once

#include "TRcCalSeqKX823.h"

// The calibration of a KX823-family board at its external clock: the
// resynchronisation, the TDC and the resynchronisation again, on the user's
// path and the first channel. A board that takes its clock from another on
// the sync bus has nothing to calibrate.
class TRcCalSeqKX823ExtCk : public TRcCalSeqKX823
{
public:
    TRcCalSeqKX823ExtCk(const char* serial, TRcCalibratorMeasuresA& measures, const TRcCalPartList& parts);
    ~TRcCalSeqKX823ExtCk() override;
};

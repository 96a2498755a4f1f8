#pragma once

#include "TRcCalSeqKX858.h"

// The calibration of the two DDR2 acquisition memories of a GLT module:
// memory 00, then memory 01.
class TRcCalSeqGLTDDR2 : public TRcCalSeqKX858
{
public:
    TRcCalSeqGLTDDR2(const char* serial, const TRcCalPartList& parts);
    ~TRcCalSeqGLTDDR2() override;
};

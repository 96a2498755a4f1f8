#pragma once

#include "TRcCalSeqKX858.h"

// The generator calibration of a GLT module: its two DDR2 memories, then
// the generator's own step, each without settings.
class GEnCalSeq : public TRcCalSeqKX858
{
public:
    GEnCalSeq(const char* serial, const TRcCalPartList& parts);
    ~GEnCalSeq() override;
};

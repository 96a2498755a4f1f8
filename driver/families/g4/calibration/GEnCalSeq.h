#pragma once

#include "TRcCalSeqKX858.h"

#include <memory>

// The generator calibration of a GLT module: its two DDR2 memories, then
// the generator's own step, each without settings.
class GEnCalSeq : public TRcCalSeqKX858
{
public:
    GEnCalSeq(const char* serial, const TRcCalPartList& parts);
    ~GEnCalSeq() override;

    // The factory the family enters for the calibrator's generator-only
    // calibration.
    static std::unique_ptr<TRcCalSeqKX858> Make(const char* serial, const TRcCalPartList& parts);
};

#pragma once

#include <cstdint>
#include <vector>

#include "MvCombineFactor.h"
#include "TRcFreqScale.h"

// The internal clock of a board with a synthesized (fine) timebase.
class TRcDescTbFineA
{
public:
    using StepsReduction = int32_t;

    virtual double GetIntCkMaxFreq() const = 0;
    virtual double GetIntCkMinFreq() const = 0;
    virtual StepsReduction GetStepsReduction() const = 0;
    virtual bool GetLowFreqInterleave() const = 0;
    // The scales of a combine factor; any factor but 0, 1 and 2 has none.
    virtual const std::vector<TRcFreqScale>& GetIntCkScale(const MvCombineFactor& factor,
                                                           bool forCalibration) const = 0;

protected:
    ~TRcDescTbFineA() = default;
};

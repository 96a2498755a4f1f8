#pragma once

#include <cstdint>
#include <vector>

#include "MvCkState.h"
#include "MvCombineFactor.h"
#include "TRcExtCkScale.h"

// The external clock of a board: clock states offered, frequency limits and
// the decimation steps of a continuous external clock.
class TRcDescTbExtA
{
public:
    virtual double GetExtCkRatio() const = 0;
    // Appends the clock states offered, without emptying the list.
    virtual void GetCkStates(std::vector<MvCkState>& states) const = 0;
    virtual bool GetExtCkViaVCO() const = 0;
    virtual int32_t GetExtCkLevelRange() const = 0;
    virtual double GetExtCkMaxFreq() const = 0;
    virtual double GetExtCkMinFreq() const = 0;
    virtual double GetExtCkInitFreq() const = 0;
    // The steps of a combine factor; any factor but 0, 1 and 2 has none.
    virtual const std::vector<TRcExtCkScale>& GetExtCkScale(const MvCombineFactor& factor) const = 0;

protected:
    ~TRcDescTbExtA() = default;
};

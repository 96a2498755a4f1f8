#pragma once

#include <cstdint>

#include "MvSampRate.h"

// The sampling rates of a board with a discrete timebase.
class TRcDescTbDiscreteA
{
public:
    using ClockSeq = int32_t;

    virtual ClockSeq GetClockSeq() const = 0;
    virtual MvSampRate GetMinSRate() const = 0;
    virtual MvSampRate GetMaxSRate() const = 0;
    virtual MvSampRate GetMode1xSRate(int32_t index) const = 0;
    virtual MvSampRate GetMode2xSRate(int32_t index) const = 0;
    virtual MvSampRate GetMode4xSRate(int32_t index) const = 0;
    virtual MvSampRate GetCommonSRate(int32_t index) const = 0;
    virtual bool GetNeed1GSForCalibrations() const = 0;

protected:
    ~TRcDescTbDiscreteA() = default;
};

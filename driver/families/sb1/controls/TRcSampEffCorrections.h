#pragma once

#include "MvPath.h"

#include <cstdint>

// The sampling-efficiency corrections a digitizer control programs: the
// code of a converter on a path, as the board's duty-cycle calibrator keeps
// it. The board hands its calibrator to the controls through this view.
class TRcSampEffCorrections
{
public:
    TRcSampEffCorrections() = default;
    TRcSampEffCorrections(const TRcSampEffCorrections&) = delete;
    TRcSampEffCorrections& operator=(const TRcSampEffCorrections&) = delete;
    virtual ~TRcSampEffCorrections() = default;

    virtual int32_t GetCorrADCSampEff(const MvPath& path, int32_t adc) const = 0;
};

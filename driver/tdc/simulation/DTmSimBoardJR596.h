#pragma once

#include "DTmSimBoardTDC.h"

// The simulated JR596: ramps, or calibration samples when "Calibration"
// bit 2 is set; one group or, with "TdcControl" bit 8, a full memory.
class DTmSimBoardJR596 : public DTmSimBoardTDC
{
public:
    static constexpr uint32_t FullRampGroups = 512;
    static constexpr uint32_t FullSampleGroups = 1024;

protected:
    void CreateData() override;
};

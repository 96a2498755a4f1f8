#pragma once

#include "DTmSimBoardTDC.h"

// The simulated JR598: sines, one group or, with "TdcControl" bit 8, 64.
class DTmSimBoardJR598 : public DTmSimBoardTDC
{
public:
    static constexpr uint32_t FullGroups = 64;

protected:
    void CreateData() override;
};

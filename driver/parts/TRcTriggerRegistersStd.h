#pragma once

#include "HW_Reg32BitWO.h"

#include <memory>

// The registers of the standard trigger circuit on the main board.
class TRcTriggerRegistersStd
{
protected:
    std::unique_ptr<HW_Reg32BitWO> m_sourceSetting;
    std::unique_ptr<HW_Reg32BitWO> m_trigInUsage;
    std::unique_ptr<HW_Reg32BitWO> m_threshold;
    // Only on boards with TV triggering, respectively hold-off by time.
    std::unique_ptr<HW_Reg32BitWO> m_tvTrigger;
    std::unique_ptr<HW_Reg32BitWO> m_holdOff;
};

#pragma once

#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"

#include <memory>

// The registers of the external trigger input with its own front-end chip.
// Two addresses carry a register to read and another to write.
class TRcTriggerRegistersJIB368
{
protected:
    std::unique_ptr<HW_Reg32BitWO> m_amplifier;
    std::unique_ptr<HW_Reg32BitWO> m_levels;
    std::unique_ptr<HW_Reg32BitWO> m_mode;
    std::unique_ptr<HW_Reg32BitRO> m_attenuation;
    std::unique_ptr<HW_Reg32BitWO> m_coupling;
    std::unique_ptr<HW_Reg32BitWO> m_offsetDac;
    std::unique_ptr<HW_Reg32BitWO> m_inputSetting;
    // Only on boards with hold-off by time.
    std::unique_ptr<HW_Reg32BitWO> m_holdOffCount1;
    std::unique_ptr<HW_Reg32BitWO> m_holdOffCount2;
    std::unique_ptr<HW_Reg32BitWO> m_holdOffCount3;
    std::unique_ptr<HW_Reg32BitWO> m_usage;
    std::unique_ptr<HW_Reg32BitRO> m_interruptStatus;
    std::unique_ptr<HW_Reg32BitWO> m_interruptEnable;
};

#pragma once

#include "HW_Reg32BitWO.h"

#include <memory>

// The registers of one input of the Jib368 front-end chip but its amplifier
// control.
class TRcJib368Registers
{
protected:
    std::unique_ptr<HW_Reg32BitWO> m_trigLevelsReg;
    std::unique_ptr<HW_Reg32BitWO> m_trigModeReg;
    std::unique_ptr<HW_Reg32BitWO> m_couplingReg;
    std::unique_ptr<HW_Reg32BitWO> m_offsetDacReg;
};

#pragma once

#include "HW_Reg32BitWO.h"

#include <memory>

// The registers of the plain front end: its setting word and its
// calibration and offset DAC.
class TRcChannelRegistersStd
{
protected:
    std::unique_ptr<HW_Reg32BitWO> m_frontEndReg;
    std::unique_ptr<HW_Reg32BitWO> m_offsetDacReg;
};

#pragma once

#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"

#include <memory>

// The registers of a KX996 front end: its amplifier word and offset DAC,
// and at one address the interrupt status it reads and the interrupt enable
// it writes.
class TRcChannelRegistersLikeKX996
{
protected:
    std::unique_ptr<HW_Reg32BitWO> m_amplifierReg;
    std::unique_ptr<HW_Reg32BitWO> m_offsetDacReg;
    std::unique_ptr<HW_Reg32BitRO> m_statusReg;
    std::unique_ptr<HW_Reg32BitWO> m_interruptEnableReg;
};

#pragma once

#include <cstdint>
#include <memory>

class HW_Control;
class HW_Reg32Bit;
class HW_Reg32BitWO;
class HW_RegisterA;
class TRcChanDesc;

// Empty holder of the Qvk tester's register names.
class TRcQvkRegisters
{
};

// The registers of the Qvk tester front end of one channel, behind its
// mezzanine address: the SPI control that carries the trigger level, a
// control and a DAC calibration register that only the tester's channel
// controller writes.
class TRcQvk : TRcQvkRegisters
{
public:
    TRcQvk(HW_Control* control, const TRcChanDesc& chanDesc);
    virtual ~TRcQvk();

    // The register that carries the trigger level; nothing is set, the
    // caller loads it when it wants it written.
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator);

private:
    std::unique_ptr<HW_Reg32BitWO> m_spiControl;
    std::unique_ptr<HW_Reg32Bit> m_controlReg;
    std::unique_ptr<HW_Reg32BitWO> m_dacCalibration;
    HW_Control* m_control;
};

#pragma once

#include "HW_Reg32Bit.h"

// A write-only register: reading it answers the value last written, without
// a hardware access.
class HW_Reg32BitWO : public HW_Reg32Bit
{
public:
    HW_Reg32BitWO(HW_Control* set, const char* name, int32_t address);
    HW_Reg32BitWO(HW_Control* set, const char* prefix, const char* name, int32_t address);

    bool IsReadable() const override;
    void Read(uint32_t value) override;
};

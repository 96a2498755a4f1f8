#pragma once

#include "HW_RegisterA.h"

// A plain 32-bit register, read/write unless another access is given.
class HW_Reg32Bit : public HW_RegisterA
{
public:
    HW_Reg32Bit(HW_Control* set, const char* name, int32_t address);
    HW_Reg32Bit(HW_Control* set, const char* prefix, const char* name, int32_t address);
    HW_Reg32Bit(HW_Control* set, const char* name, MvAttrAccess access, int32_t address);
    HW_Reg32Bit(HW_Control* set, const char* prefix, const char* name, MvAttrAccess access, int32_t address);

    int32_t Size() const override;
    int32_t SetVal(uint32_t value) override;
};

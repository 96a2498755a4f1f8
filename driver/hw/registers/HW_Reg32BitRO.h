#pragma once

#include "HW_Reg32Bit.h"

// A read-only register: it refuses every value and is never written.
class HW_Reg32BitRO : public HW_Reg32Bit
{
public:
    HW_Reg32BitRO(HW_Control* set, const char* name, int32_t address);
    HW_Reg32BitRO(HW_Control* set, const char* prefix, const char* name, int32_t address);

    bool IsWritable() const override;
    int32_t SetVal(uint32_t value) override;
    void Loaded() override;
};

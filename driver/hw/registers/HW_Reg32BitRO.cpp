#include "HW_Reg32BitRO.h"

#include "MvStatusCodes.h"

HW_Reg32BitRO::HW_Reg32BitRO(HW_Control* set, const char* name, int32_t address)
    : HW_Reg32Bit(set, name, MvAttrAccessReadOnly, address)
{}

HW_Reg32BitRO::HW_Reg32BitRO(HW_Control* set, const char* prefix, const char* name, int32_t address)
    : HW_Reg32Bit(set, prefix, name, MvAttrAccessReadOnly, address)
{}

bool HW_Reg32BitRO::IsWritable() const
{
    return false;
}

int32_t HW_Reg32BitRO::SetVal(uint32_t)
{
    return MORVANE_ERROR_ATTR_IS_READ_ONLY;
}

void HW_Reg32BitRO::Loaded() {}

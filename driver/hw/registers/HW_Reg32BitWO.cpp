#include "HW_Reg32BitWO.h"

HW_Reg32BitWO::HW_Reg32BitWO(HW_Control* set, const char* name, int32_t address)
    : HW_Reg32Bit(set, name, MvAttrAccessWriteOnly, address)
{}

HW_Reg32BitWO::HW_Reg32BitWO(HW_Control* set, const char* prefix, const char* name, int32_t address)
    : HW_Reg32Bit(set, prefix, name, MvAttrAccessWriteOnly, address)
{}

bool HW_Reg32BitWO::IsReadable() const
{
    return false;
}

void HW_Reg32BitWO::Read(uint32_t) {}

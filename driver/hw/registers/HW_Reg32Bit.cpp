#include "HW_Reg32Bit.h"

HW_Reg32Bit::HW_Reg32Bit(HW_Control* set, const char* name, int32_t address)
    : HW_RegisterA(set, name, MvAttrAccessReadWrite, address)
{}

HW_Reg32Bit::HW_Reg32Bit(HW_Control* set, const char* prefix, const char* name, int32_t address)
    : HW_RegisterA(set, prefix, name, MvAttrAccessReadWrite, address)
{}

HW_Reg32Bit::HW_Reg32Bit(HW_Control* set, const char* name, MvAttrAccess access, int32_t address)
    : HW_RegisterA(set, name, access, address)
{}

HW_Reg32Bit::HW_Reg32Bit(HW_Control* set, const char* prefix, const char* name, MvAttrAccess access,
                         int32_t address)
    : HW_RegisterA(set, prefix, name, access, address)
{}

int32_t HW_Reg32Bit::Size() const
{
    return 32;
}

int32_t HW_Reg32Bit::SetVal(uint32_t value)
{
    return StoreUnlessLocked(value);
}

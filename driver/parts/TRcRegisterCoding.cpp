#include "TRcRegisterCoding.h"

#include "HW_ListExec.h"
#include "HW_RegisterA.h"

void TRcRegisterCoding::Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value)
{
    if (list != nullptr) {
        ::Write(*list, *reg, value);
    } else {
        reg->SetVal(value);
    }
}

int32_t TRcRegisterCoding::TruncClip(double value, int32_t last)
{
    if (!(value >= 0.0)) {
        return 0;
    }
    return value >= static_cast<double>(last) ? last : static_cast<int32_t>(value);
}

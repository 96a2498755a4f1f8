#include "DDrLogSwitch.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cstring>

DDrLogSwitch::DDrLogSwitch(const char* name, const char* alias)
    : UTlAttrLongA(name, MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate, 0, alias)
{}

int32_t DDrLogSwitch::Get() const
{
    return m_value.load(std::memory_order_relaxed);
}

DDrStatus DDrLogSwitch::Set(int32_t value, const Consistency&)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    m_value.store(value, std::memory_order_relaxed);
    return DDrStatus();
}

void DDrLogSwitch::AssignVoidPointer(void* destination) const
{
    if (destination != nullptr) {
        const int32_t value = Get();
        std::memcpy(destination, &value, sizeof value);
    }
}

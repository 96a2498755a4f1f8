#include "UTlAttrLong.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cstring>

UTlAttrLong::UTlAttrLong() = default;

UTlAttrLong::UTlAttrLong(const char* name, MvAttrAccess access, MvAttrCategory category,
                         MvAttrVisibility visibility, int32_t number, const char* alias1, const char* alias2,
                         const char* alias3)
    : UTlAttrLongA(name, access, category, visibility, number, alias1, alias2, alias3)
{}

UTlAttrLong::UTlAttrLong(int32_t value, const char* name, MvAttrAccess access, MvAttrCategory category,
                         MvAttrVisibility visibility, int32_t number, const char* alias1, const char* alias2,
                         const char* alias3)
    : UTlAttrLongA(name, access, category, visibility, number, alias1, alias2, alias3), m_value(value)
{}

int32_t UTlAttrLong::Get() const
{
    return m_value.load(std::memory_order_relaxed);
}

DDrStatus UTlAttrLong::Set(int32_t value, const Consistency&)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    m_value.store(value, std::memory_order_relaxed);
    return DDrStatus();
}

void UTlAttrLong::AssignVoidPointer(void* destination) const
{
    if (destination != nullptr) {
        const int32_t value = Get();
        std::memcpy(destination, &value, sizeof value);
    }
}

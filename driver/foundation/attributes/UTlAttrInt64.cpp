#include "UTlAttrInt64.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cstring>

UTlAttrInt64::UTlAttrInt64() = default;

UTlAttrInt64::UTlAttrInt64(const char* name, MvAttrAccess access, MvAttrCategory category,
                           MvAttrVisibility visibility, int32_t number, const char* alias1,
                           const char* alias2, const char* alias3)
    : UTlAttrInt64A(name, access, category, visibility, number, alias1, alias2, alias3)
{}

UTlAttrInt64::UTlAttrInt64(int64_t value, const char* name, MvAttrAccess access, MvAttrCategory category,
                           MvAttrVisibility visibility, int32_t number, const char* alias1,
                           const char* alias2, const char* alias3)
    : UTlAttrInt64A(name, access, category, visibility, number, alias1, alias2, alias3), m_value(value)
{}

int64_t UTlAttrInt64::Get() const
{
    return m_value;
}

DDrStatus UTlAttrInt64::Set(int64_t value, const Consistency&)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    m_value = value;
    return DDrStatus();
}

void UTlAttrInt64::AssignVoidPointer(void* destination) const
{
    if (destination != nullptr) {
        std::memcpy(destination, &m_value, sizeof m_value);
    }
}

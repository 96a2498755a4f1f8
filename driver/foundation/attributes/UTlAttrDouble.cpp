#include "UTlAttrDouble.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cstring>

UTlAttrDouble::UTlAttrDouble() = default;

UTlAttrDouble::UTlAttrDouble(const char* name, MvAttrAccess access, MvAttrCategory category,
                             MvAttrVisibility visibility, int32_t number, const char* alias1,
                             const char* alias2, const char* alias3)
    : UTlAttrDoubleA(name, access, category, visibility, number, alias1, alias2, alias3)
{}

UTlAttrDouble::UTlAttrDouble(double value, const char* name, MvAttrAccess access, MvAttrCategory category,
                             MvAttrVisibility visibility, int32_t number, const char* alias1,
                             const char* alias2, const char* alias3)
    : UTlAttrDoubleA(name, access, category, visibility, number, alias1, alias2, alias3), m_value(value)
{}

double UTlAttrDouble::Get() const
{
    return m_value;
}

DDrStatus UTlAttrDouble::Set(double value, const Consistency&)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    m_value = value;
    return DDrStatus();
}

void UTlAttrDouble::AssignVoidPointer(void* destination) const
{
    if (destination != nullptr) {
        std::memcpy(destination, &m_value, sizeof m_value);
    }
}

void UTlAttrDouble::CopyCoherent(const UTlAttrDoubleA& other)
{
    if (const auto* plain = dynamic_cast<const UTlAttrDouble*>(&other)) {
        m_value = plain->m_value;
    }
}

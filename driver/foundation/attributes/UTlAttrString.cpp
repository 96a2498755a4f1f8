#include "UTlAttrString.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

UTlAttrString::UTlAttrString() = default;

UTlAttrString::UTlAttrString(const char* name, MvAttrAccess access, MvAttrCategory category,
                             MvAttrVisibility visibility, int32_t number, const char* alias1,
                             const char* alias2, const char* alias3)
    : UTlAttrStringA(name, access, category, visibility, number, alias1, alias2, alias3)
{}

const char* UTlAttrString::Get() const
{
    return m_value.c_str();
}

DDrStatus UTlAttrString::Set(const char* value, const Consistency&)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    m_value = value != nullptr ? value : "";
    return DDrStatus();
}

void UTlAttrString::AssignVoidPointer(void* destination) const
{
    if (destination != nullptr) {
        // A longer text is cut to the buffer; the cut is not an error here.
        UTlFunc::ClipStringIntoChar(static_cast<char*>(destination), AssignBufferSize, m_value);
    }
}

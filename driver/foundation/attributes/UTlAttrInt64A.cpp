#include "UTlAttrInt64A.h"

#include "DDrStatus.h"

UTlAttrInt64A::UTlAttrInt64A() = default;

UTlAttrInt64A::UTlAttrInt64A(const char* name, MvAttrAccess access, MvAttrCategory category,
                             MvAttrVisibility visibility, int32_t number, const char* alias1,
                             const char* alias2, const char* alias3)
    : UTlAttrA(name, MvAttrTypeInt64, access, category, visibility, number, alias1, alias2, alias3)
{}

DDrStatus UTlAttrInt64A::CallUserCallBack()
{
    return m_callBacks.Call(GetAttrDesc(), Get());
}

DDrStatus UTlAttrInt64A::SetCallBackInt64(MvAttrCallBackInt64 callBack, void* user)
{
    if (callBack == nullptr) {
        m_callBacks.Clear();
    } else {
        m_callBacks.Add(callBack, user);
    }
    return DDrStatus();
}

void UTlAttrInt64A::Copy(const UTlAttrInt64A& other)
{
    UTlAttrA::Copy(other);
}

#include "UTlAttrStringA.h"

#include "DDrStatus.h"

UTlAttrStringA::UTlAttrStringA() = default;

UTlAttrStringA::UTlAttrStringA(const char* name, MvAttrAccess access, MvAttrCategory category,
                               MvAttrVisibility visibility, int32_t number, const char* alias1,
                               const char* alias2, const char* alias3)
    : UTlAttrA(name, MvAttrTypeString, access, category, visibility, number, alias1, alias2, alias3)
{}

DDrStatus UTlAttrStringA::CallUserCallBack()
{
    return m_callBacks.Call(GetAttrDesc(), Get());
}

DDrStatus UTlAttrStringA::SetCallBackString(MvAttrCallBackString callBack, void* user)
{
    if (callBack == nullptr) {
        m_callBacks.Clear();
    } else {
        m_callBacks.Add(callBack, user);
    }
    return DDrStatus();
}

void UTlAttrStringA::Copy(const UTlAttrStringA& other)
{
    UTlAttrA::Copy(other);
}

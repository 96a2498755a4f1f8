#include "UTlAttrDoubleA.h"

#include "DDrStatus.h"

UTlAttrDoubleA::UTlAttrDoubleA() = default;

UTlAttrDoubleA::UTlAttrDoubleA(const char* name, MvAttrAccess access, MvAttrCategory category,
                               MvAttrVisibility visibility, int32_t number, const char* alias1,
                               const char* alias2, const char* alias3)
    : UTlAttrA(name, MvAttrTypeDouble, access, category, visibility, number, alias1, alias2, alias3)
{}

void UTlAttrDoubleA::CopyCoherent(const UTlAttrDoubleA&) {}

DDrStatus UTlAttrDoubleA::CallUserCallBack()
{
    return m_callBacks.Call(GetAttrDesc(), Get());
}

DDrStatus UTlAttrDoubleA::SetCallBackDouble(MvAttrCallBackDouble callBack, void* user)
{
    if (callBack == nullptr) {
        m_callBacks.Clear();
    } else {
        m_callBacks.Add(callBack, user);
    }
    return DDrStatus();
}

void UTlAttrDoubleA::Copy(const UTlAttrDoubleA& other)
{
    UTlAttrA::Copy(other);
}

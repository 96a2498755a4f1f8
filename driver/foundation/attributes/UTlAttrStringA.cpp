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

bool UTlAttrStringA::IsStringCompatible() const
{
    return true;
}

const char* UTlAttrStringA::GetAsString() const
{
    const char* text = Get();
    return text != nullptr ? text : "";
}

DDrStatus UTlAttrStringA::SetString(const char* text, const Consistency& consistency)
{
    return Set(text, consistency);
}

DDrStatus UTlAttrStringA::SetAttrCallBackString(MvAttrCallBackString callBack, void* user)
{
    return SetCallBackString(callBack, user);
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

#include "UTlAttrLongA.h"

#include "DDrStatus.h"

UTlAttrLongA::UTlAttrLongA() = default;

UTlAttrLongA::UTlAttrLongA(const char* name, MvAttrAccess access, MvAttrCategory category,
                           MvAttrVisibility visibility, int32_t number, const char* alias1,
                           const char* alias2, const char* alias3)
    : UTlAttrA(name, MvAttrTypeLong, access, category, visibility, number, alias1, alias2, alias3)
{}

void UTlAttrLongA::CopyCoherent(const UTlAttrLongA&) {}

DDrStatus UTlAttrLongA::ReadChecked(int32_t& value) const
{
    value = Get();
    return DDrStatus();
}

DDrStatus UTlAttrLongA::CallUserCallBack()
{
    return m_callBacks.Call(GetAttrDesc(), Get());
}

DDrStatus UTlAttrLongA::SetCallBackLong(MvAttrCallBackLong callBack, void* user)
{
    if (callBack == nullptr) {
        m_callBacks.Clear();
    } else {
        m_callBacks.Add(callBack, user);
    }
    return DDrStatus();
}

void UTlAttrLongA::Copy(const UTlAttrLongA& other)
{
    UTlAttrA::Copy(other);
}

#pragma once

#include "UTlAttrA.h"
#include "UTlAttrCallBack.h"

// The base of every signed 64-bit attribute.
class UTlAttrInt64A : public UTlAttrA
{
public:
    UTlAttrInt64A();
    UTlAttrInt64A(const char* name, MvAttrAccess access, MvAttrCategory category, MvAttrVisibility visibility,
                  int32_t number, const char* alias1 = nullptr, const char* alias2 = nullptr,
                  const char* alias3 = nullptr);

    virtual int64_t Get() const = 0;
    virtual DDrStatus Set(int64_t value, const Consistency& consistency) = 0;
    DDrStatus CallUserCallBack() override;

    DDrStatus SetCallBackInt64(MvAttrCallBackInt64 callBack, void* user);
    void Copy(const UTlAttrInt64A& other);

private:
    UTlAttrCallBack<MvAttrCallBackInt64, int64_t> m_callBacks;
};

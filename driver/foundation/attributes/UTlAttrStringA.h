#pragma once

#include "UTlAttrA.h"
#include "UTlAttrCallBack.h"

// The base of every text attribute; Get's text stays valid until the next Set.
class UTlAttrStringA : public UTlAttrA
{
public:
    UTlAttrStringA();
    UTlAttrStringA(const char* name, MvAttrAccess access, MvAttrCategory category,
                   MvAttrVisibility visibility, int32_t number, const char* alias1 = nullptr,
                   const char* alias2 = nullptr, const char* alias3 = nullptr);

    virtual const char* Get() const = 0;
    virtual DDrStatus Set(const char* value, const Consistency& consistency) = 0;
    DDrStatus CallUserCallBack() override;

    bool IsStringCompatible() const override;
    // A null text reads as the empty text.
    const char* GetAsString() const override;
    DDrStatus SetString(const char* text, const Consistency& consistency) override;
    DDrStatus SetAttrCallBackString(MvAttrCallBackString callBack, void* user) override;

    virtual DDrStatus SetCallBackString(MvAttrCallBackString callBack, void* user);
    void Copy(const UTlAttrStringA& other);

private:
    UTlAttrCallBack<MvAttrCallBackString, const char*> m_callBacks;
};

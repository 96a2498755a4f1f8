#pragma once

#include "UTlAttrA.h"
#include "UTlAttrCallBack.h"

// The base of every real attribute.
class UTlAttrDoubleA : public UTlAttrA
{
public:
    UTlAttrDoubleA();
    UTlAttrDoubleA(const char* name, MvAttrAccess access, MvAttrCategory category,
                   MvAttrVisibility visibility, int32_t number, const char* alias1 = nullptr,
                   const char* alias2 = nullptr, const char* alias3 = nullptr);

    virtual double Get() const = 0;
    virtual DDrStatus Set(double value, const Consistency& consistency) = 0;
    // Plain attributes keep no coherent state of their own to copy.
    virtual void CopyCoherent(const UTlAttrDoubleA& other);
    DDrStatus CallUserCallBack() override;

    DDrStatus SetCallBackDouble(MvAttrCallBackDouble callBack, void* user);
    void Copy(const UTlAttrDoubleA& other);

private:
    UTlAttrCallBack<MvAttrCallBackDouble, double> m_callBacks;
};

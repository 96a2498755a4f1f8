#pragma once

#include "UTlAttrA.h"
#include "UTlAttrCallBack.h"

// The base of every signed 32-bit attribute: plain, function-backed, coherent and register attributes.
class UTlAttrLongA : public UTlAttrA
{
public:
    UTlAttrLongA();
    UTlAttrLongA(const char* name, MvAttrAccess access, MvAttrCategory category, MvAttrVisibility visibility,
                 int32_t number, const char* alias1 = nullptr, const char* alias2 = nullptr,
                 const char* alias3 = nullptr);

    virtual int32_t Get() const = 0;
    // The value as Get gives it, with the status of the access that read it:
    // a value kept in memory is always there.
    virtual DDrStatus ReadChecked(int32_t& value) const;
    virtual DDrStatus Set(int32_t value, const Consistency& consistency) = 0;
    // Plain attributes keep no coherent state of their own to copy.
    virtual void CopyCoherent(const UTlAttrLongA& other);
    DDrStatus CallUserCallBack() override;

    DDrStatus SetCallBackLong(MvAttrCallBackLong callBack, void* user);
    void Copy(const UTlAttrLongA& other);

private:
    UTlAttrCallBack<MvAttrCallBackLong, int32_t> m_callBacks;
};

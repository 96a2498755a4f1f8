#pragma once

#include "UTlAttrInt64A.h"

// A signed 64-bit attribute that holds its own value.
// Set stores any value unless the attribute is locked; it calls no callback.
class UTlAttrInt64 : public UTlAttrInt64A
{
public:
    UTlAttrInt64();
    UTlAttrInt64(const char* name, MvAttrAccess access, MvAttrCategory category, MvAttrVisibility visibility,
                 int32_t number, const char* alias1 = nullptr, const char* alias2 = nullptr,
                 const char* alias3 = nullptr);
    UTlAttrInt64(int64_t value, const char* name, MvAttrAccess access, MvAttrCategory category,
                 MvAttrVisibility visibility, int32_t number, const char* alias1 = nullptr,
                 const char* alias2 = nullptr, const char* alias3 = nullptr);

    int64_t Get() const override;
    DDrStatus Set(int64_t value, const Consistency& consistency) override;
    void AssignVoidPointer(void* destination) const override;

private:
    int64_t m_value = 0;
};

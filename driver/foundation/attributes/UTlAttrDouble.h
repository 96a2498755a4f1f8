#pragma once

#include "UTlAttrDoubleA.h"

// A real attribute that holds its own value.
// Set stores any value unless the attribute is locked; it calls no callback.
class UTlAttrDouble : public UTlAttrDoubleA
{
public:
    UTlAttrDouble();
    UTlAttrDouble(const char* name, MvAttrAccess access, MvAttrCategory category, MvAttrVisibility visibility,
                  int32_t number, const char* alias1 = nullptr, const char* alias2 = nullptr,
                  const char* alias3 = nullptr);
    UTlAttrDouble(double value, const char* name, MvAttrAccess access, MvAttrCategory category,
                  MvAttrVisibility visibility, int32_t number, const char* alias1 = nullptr,
                  const char* alias2 = nullptr, const char* alias3 = nullptr);

    double Get() const override;
    DDrStatus Set(double value, const Consistency& consistency) override;
    void AssignVoidPointer(void* destination) const override;
    void CopyCoherent(const UTlAttrDoubleA& other) override;

private:
    double m_value = 0;
};

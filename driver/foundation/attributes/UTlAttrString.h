#pragma once

#include "UTlAttrStringA.h"

#include <string>

// A text attribute that holds its own copy of the text.
// Set stores any text unless the attribute is locked; it calls no callback.
class UTlAttrString : public UTlAttrStringA
{
public:
    // Callers hand AssignVoidPointer a buffer of this many bytes.
    static constexpr uint32_t AssignBufferSize = 256;

    UTlAttrString();
    UTlAttrString(const char* name, MvAttrAccess access, MvAttrCategory category, MvAttrVisibility visibility,
                  int32_t number, const char* alias1 = nullptr, const char* alias2 = nullptr,
                  const char* alias3 = nullptr);

    const char* Get() const override;
    DDrStatus Set(const char* value, const Consistency& consistency) override;
    void AssignVoidPointer(void* destination) const override;

private:
    std::string m_value;
};

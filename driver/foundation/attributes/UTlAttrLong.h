#pragma once

#include "UTlAttrLongA.h"

#include <atomic>

// A signed 32-bit attribute that holds its own value.
// Set stores any value unless the attribute is locked; it calls no callback.
// The driver-wide list's attributes are written and read by clients on any
// thread without a lock, so the value is atomic.
class UTlAttrLong : public UTlAttrLongA
{
public:
    UTlAttrLong();
    UTlAttrLong(const char* name, MvAttrAccess access, MvAttrCategory category, MvAttrVisibility visibility,
                int32_t number, const char* alias1 = nullptr, const char* alias2 = nullptr,
                const char* alias3 = nullptr);
    UTlAttrLong(int32_t value, const char* name, MvAttrAccess access, MvAttrCategory category,
                MvAttrVisibility visibility, int32_t number, const char* alias1 = nullptr,
                const char* alias2 = nullptr, const char* alias3 = nullptr);

    int32_t Get() const override;
    DDrStatus Set(int32_t value, const Consistency& consistency) override;
    void AssignVoidPointer(void* destination) const override;

private:
    // It guards no other data: the order of other memory accesses around it
    // does not matter.
    std::atomic<int32_t> m_value{0};
};

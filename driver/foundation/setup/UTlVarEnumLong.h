#pragma once

#include "UTlVar.h"

#include <vector>

class DDrStatus;

// A signed 32-bit setting chosen from a list of values, each of which may
// carry a name and may be made unavailable. The variable owns its table; the
// names stay the caller's.
class UTlVarEnumLong : public UTlVar
{
public:
    explicit UTlVarEnumLong(int32_t value = 0);

    // A missing values array makes an empty list.
    void Init(int32_t value, int32_t number, const int32_t* values, const char* const* names);
    // Goes to the nearest available entry; a tie keeps the earlier entry.
    DDrStatus Adapt(int32_t wanted);
    int32_t GetNbrEnums() const { return static_cast<int32_t>(m_entries.size()); }
    void GetEnum(int32_t index, int32_t& value, bool& available, const char*& name) const;
    bool IsStringCompatible() const { return m_hasNames; }
    // The name of the current value, or null when it has none.
    const char* GetAsString() const;
    DDrStatus GetStringVal(const char* text, int32_t& value) const;
    DDrStatus SetAvailable(int32_t value, bool flag, bool* changed = nullptr);

    int32_t Get() const { return m_value; }

protected:
    int32_t m_value = 0;

private:
    struct Entry
    {
        int32_t value;
        bool available;
        const char* name;
    };

    bool m_hasNames = false;
    std::vector<Entry> m_entries;
};

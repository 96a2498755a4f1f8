#include "UTlVarEnumLong.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cstdlib>
#include <cstring>

namespace {

// Names are compared over at most this many characters.
constexpr size_t EnumLongNameCompareLength = 256;

} // namespace

UTlVarEnumLong::UTlVarEnumLong(int32_t value) : m_value(value), m_entries{{value, true, nullptr}} {}

void UTlVarEnumLong::Init(int32_t value, int32_t number, const int32_t* values, const char* const* names)
{
    const size_t size = values != nullptr && number > 0 ? static_cast<size_t>(number) : 0;
    m_entries.resize(size);
    for (size_t i = 0; i < size; ++i) {
        m_entries[i] = {values[i], true, names != nullptr ? names[i] : nullptr};
    }
    m_hasNames = names != nullptr;
    Adapt(value);
}

DDrStatus UTlVarEnumLong::Adapt(int32_t wanted)
{
    const Entry* best = nullptr;
    int64_t bestDistance = 0;
    for (const Entry& entry : m_entries) {
        const int64_t distance = std::llabs(int64_t{entry.value} - wanted);
        if (entry.available && (best == nullptr || distance < bestDistance)) {
            best = &entry;
            bestDistance = distance;
        }
    }
    if (best == nullptr) {
        m_value = 0;
        return MORVANE_WARN_SETUP_ADAPTED;
    }
    m_value = best->value;
    return bestDistance == 0 ? DDrStatus() : DDrStatus(MORVANE_WARN_SETUP_ADAPTED);
}

void UTlVarEnumLong::GetEnum(int32_t index, int32_t& value, bool& available, const char*& name) const
{
    if (index >= 0 && index < GetNbrEnums()) {
        const Entry& entry = m_entries[static_cast<size_t>(index)];
        value = entry.value;
        available = entry.available;
        name = entry.name;
    }
}

const char* UTlVarEnumLong::GetAsString() const
{
    for (const Entry& entry : m_entries) {
        if (entry.available && entry.value == m_value) {
            return entry.name;
        }
    }
    return nullptr;
}

DDrStatus UTlVarEnumLong::GetStringVal(const char* text, int32_t& value) const
{
    if (text != nullptr) {
        for (const Entry& entry : m_entries) {
            if (entry.available && entry.name != nullptr &&
                std::strncmp(entry.name, text, EnumLongNameCompareLength) == 0) {
                value = entry.value;
                return DDrStatus();
            }
        }
    }
    return MORVANE_ERROR_ATTR_INVALID_VALUE;
}

DDrStatus UTlVarEnumLong::SetAvailable(int32_t value, bool flag, bool* changed)
{
    for (Entry& entry : m_entries) {
        if (entry.value == value) {
            if (changed != nullptr && entry.available != flag) {
                *changed = true;
            }
            entry.available = flag;
            break;
        }
    }
    return DDrStatus();
}

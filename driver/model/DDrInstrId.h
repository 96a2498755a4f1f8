#pragma once

#include <cstdint>

// Instrument identifier: the identifier is the handle the C interface hands
// out; the sub-identifier tells apart instruments filed under one identifier.
// Both order as signed 32-bit values; the valid flag takes no part in order or
// equality.
class DDrInstrId
{
public:
    DDrInstrId() = default;
    DDrInstrId(int32_t identifier, int32_t subIdentifier);

    void SetId(int32_t identifier);
    void SetSubId(int32_t subIdentifier);
    int32_t GetId() const { return m_identifier; }
    int32_t GetSubId() const { return m_subIdentifier; }
    bool IsValid() const { return m_valid; }

    bool operator<(const DDrInstrId& other) const;
    bool operator==(const DDrInstrId& other) const;

private:
    int32_t m_identifier = -1;
    int32_t m_subIdentifier = 0;
    bool m_valid = false;
};

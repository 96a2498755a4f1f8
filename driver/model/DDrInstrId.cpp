#include "DDrInstrId.h"

DDrInstrId::DDrInstrId(int32_t identifier, int32_t subIdentifier)
    : m_identifier(identifier), m_subIdentifier(subIdentifier), m_valid(true)
{}

void DDrInstrId::SetId(int32_t identifier)
{
    m_identifier = identifier;
    m_valid = true;
}

void DDrInstrId::SetSubId(int32_t subIdentifier)
{
    m_subIdentifier = subIdentifier;
}

bool DDrInstrId::operator<(const DDrInstrId& other) const
{
    if (m_identifier != other.m_identifier) {
        return m_identifier < other.m_identifier;
    }
    return m_subIdentifier < other.m_subIdentifier;
}

bool DDrInstrId::operator==(const DDrInstrId& other) const
{
    return m_identifier == other.m_identifier && m_subIdentifier == other.m_subIdentifier;
}

#include "TRcCalPartList.h"

void TRcCalPartList::Add(TRcCal* part)
{
    if (part != nullptr) {
        m_parts.emplace(part->id, part);
    }
}

void TRcCalPartList::Remove(TRcCal* part)
{
    if (part != nullptr) {
        m_parts.erase(part->id);
    }
}

TRcCal* TRcCalPartList::Get(const TRcCal::Id& id) const
{
    const auto entry = m_parts.find(id);
    return entry != m_parts.end() ? entry->second : nullptr;
}

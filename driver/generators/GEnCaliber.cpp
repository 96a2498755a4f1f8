#include "GEnCaliber.h"

const TRcTor866CaliberDMY* GEnCaliber::GetDMY(uint32_t channel) const
{
    const auto record = m_dmy.find(channel);
    return record != m_dmy.end() ? &record->second : nullptr;
}

void GEnCaliber::SetDMY(uint32_t channel, const TRcTor866CaliberDMY& record)
{
    m_dmy[channel] = record;
}

#include "SC_LoadConfigurationList.h"

#include "SC_InstrumentConfiguration.h"

bool SC_LoadConfigurationList::AllComplete() const
{
    if (m_couples.empty()) {
        return false;
    }
    for (const auto& couple : m_couples) {
        if (!couple->IsComplete()) {
            return false;
        }
    }
    return true;
}

SC_LoadConfigurationCouple* SC_LoadConfigurationList::Find(const QString& instrumentName) const
{
    for (const auto& couple : m_couples) {
        if (couple->InstrumentName() == instrumentName) {
            return couple.get();
        }
    }
    return nullptr;
}

void SC_LoadConfigurationList::InstrumentNames(QStringList& names, bool completeOnly) const
{
    names.clear();
    for (const auto& couple : m_couples) {
        if (completeOnly && !couple->IsComplete()) {
            continue;
        }
        names.append(couple->Target() != nullptr ? couple->Target()->Name() : couple->InstrumentName());
    }
}

void SC_LoadConfigurationList::ForgetTarget(const SC_InstrumentConfiguration* target)
{
    for (const auto& couple : m_couples) {
        if (couple->Target() == target) {
            couple->SetTarget(nullptr);
        }
    }
}

int32_t SC_LoadConfigurationList::ApplyAll(QStringList& lines)
{
    lines.clear();
    for (const auto& couple : m_couples) {
        if (!couple->IsComplete()) {
            continue;
        }
        if (const int32_t status = couple->Apply(); status != 0) {
            return status;
        }
        lines.append(
            QStringLiteral("* [%1] %2").arg(couple->Target()->Name(), couple->Target()->IdentityName()));
    }
    return 0;
}

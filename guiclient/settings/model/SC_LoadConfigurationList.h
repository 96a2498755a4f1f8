#pragma once

#include "MvExport.h"
#include "SC_LoadConfigurationCouple.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// The couples of a configuration file, in file order; the list owns them.
class MV_EXPORT SC_LoadConfigurationList
{
public:
    void Append(std::unique_ptr<SC_LoadConfigurationCouple> couple)
    {
        m_couples.push_back(std::move(couple));
    }
    int32_t Count() const { return static_cast<int32_t>(m_couples.size()); }
    SC_LoadConfigurationCouple* At(int32_t index) const
    {
        return m_couples.at(static_cast<size_t>(index)).get();
    }
    bool IsEmpty() const { return m_couples.empty(); }

    // Not empty, and every couple complete.
    bool AllComplete() const;
    SC_LoadConfigurationCouple* Find(const QString& instrumentName) const;
    // One name per couple: the target's, else the couple's instrument name;
    // with completeOnly only the complete couples.
    void InstrumentNames(QStringList& names, bool completeOnly) const;
    // Applies the complete couples in order, one "* [%1] %2" line each; the
    // first failing status ends the walk.
    int32_t ApplyAll(QStringList& lines);
    // The instrument is going away: the couples aimed at it lose their
    // target (they are incomplete from then on).
    void ForgetTarget(const SC_InstrumentConfiguration* target);

private:
    std::vector<std::unique_ptr<SC_LoadConfigurationCouple>> m_couples;
};

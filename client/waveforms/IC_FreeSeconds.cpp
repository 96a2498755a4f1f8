#include "IC_FreeSeconds.h"

#include <algorithm>

QString IC_FreeSeconds::Identifier(const QString& prefix, const QDateTime& second)
{
    return prefix + second.toString(QStringLiteral("dd/MM/yy_hh:mm:ss"));
}

// Each step is one second later, so a walk from within a run meets every
// second of the run after its start, all taken, before the one past its
// end.
QDateTime IC_FreeSeconds::First(const QString& prefix, const QDateTime& from,
                                const std::function<bool(const QString&)>& taken) const
{
    QDateTime second = from;
    const auto run = m_runs.find(prefix);
    if (run != m_runs.end() && run->second.first <= from && from <= run->second.second) {
        second = run->second.second.addSecs(1);
    }
    while (taken(Identifier(prefix, second))) {
        second = second.addSecs(1);
    }
    return second;
}

void IC_FreeSeconds::Taken(const QString& prefix, const QDateTime& from, const QDateTime& second)
{
    const auto run = m_runs.find(prefix);
    if (run != m_runs.end() && run->second.first <= from && from <= run->second.second) {
        run->second.second = std::max(run->second.second, second);
        return;
    }
    m_runs.insert_or_assign(prefix, std::pair(from, second));
}

void IC_FreeSeconds::Forget()
{
    m_runs.clear();
}

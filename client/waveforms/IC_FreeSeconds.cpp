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
    const auto run = m_runs.constFind(prefix);
    if (run != m_runs.cend() && run->first <= from && from <= run->second) {
        second = run->second.addSecs(1);
    }
    while (taken(Identifier(prefix, second))) {
        second = second.addSecs(1);
    }
    return second;
}

void IC_FreeSeconds::Taken(const QString& prefix, const QDateTime& from, const QDateTime& second)
{
    const auto run = m_runs.find(prefix);
    if (run != m_runs.end() && run->first <= from && from <= run->second) {
        run->second = std::max(run->second, second);
        return;
    }
    m_runs.insert(prefix, {from, second});
}

void IC_FreeSeconds::Forget()
{
    m_runs.clear();
}

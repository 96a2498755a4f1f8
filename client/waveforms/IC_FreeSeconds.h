#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <utility>

// The seconds that name the copies of live traces in memory. A copy takes
// the first second from its own whose identifier names no record yet; for
// each identifier prefix the seconds of one run that copies walked through
// are known to name records all, so that a copy made within them starts
// past them: n copies made close together try about n seconds in all,
// instead of n * n / 2.
class IC_FreeSeconds
{
public:
    static QString Identifier(const QString& prefix, const QDateTime& second);

    // The first second from `from` on whose identifier taken tells is free.
    QDateTime First(const QString& prefix, const QDateTime& from,
                    const std::function<bool(const QString&)>& taken) const;
    // A copy that started at `from` now names a record with `second`.
    void Taken(const QString& prefix, const QDateTime& from, const QDateTime& second);
    // A record went away: a run may have a free second now.
    void Forget();

private:
    // A run taken while memory runs out must fail as an exception its copy
    // can undo: Qt's hash makes an entry's room where no exception may
    // leave, and would end the process.
    std::map<QString, std::pair<QDateTime, QDateTime>> m_runs;
};

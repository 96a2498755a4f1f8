#pragma once

#include <QObject>
#include <QStringList>

// The progress the server's collector hands the host, in the order it
// came: each step as its number ("1000"), each reset as "reset".
class ProgressRecorder
{
public:
    ProgressRecorder();

    const QStringList& Seen() const { return m_seen; }
    void Clear() { m_seen.clear(); }

private:
    QStringList m_seen;
    QObject m_context;
};

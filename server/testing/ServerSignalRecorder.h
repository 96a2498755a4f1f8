#pragma once

#include <QObject>
#include <QStringList>

class IS_InstrumentServer;

// The server's signals in the order they came, one text each: the
// signal's name and its arguments, an identity written as its serial
// number ("sig_AddInstrument(101)").
class ServerSignalRecorder
{
public:
    explicit ServerSignalRecorder(IS_InstrumentServer& server);
    ~ServerSignalRecorder();

    QStringList Take();

private:
    QStringList m_seen;
    QList<QMetaObject::Connection> m_connections;
};

#pragma once

#include <QByteArray>
#include <QString>

// The host look-ups of the server, through the Windows Sockets calls.
class IS_HostLookup
{
public:
    // The local host name (gethostname into 512 bytes), empty on failure.
    // It is read as the system spells names, as a client reads its own
    // machine's name to know the server is there.
    static QString LocalHostName();
    // The dotted text of the first IPv4 address (gethostbyname) of the host
    // named by these bytes, empty when it has none.
    static QString FirstAddress(const QByteArray& host);
};

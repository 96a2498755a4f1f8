#pragma once

#include <QString>

// The host look-ups of the server, through the Windows Sockets calls.
class IS_HostLookup
{
public:
    // The local host name (gethostname into 512 bytes), empty on failure.
    static QString LocalHostName();
    // The dotted text of the host's first IPv4 address (gethostbyname),
    // empty when it has none.
    static QString FirstAddress(const QString& host);
};

#include "IS_HostLookup.h"

#include "Win32Sockets.h"

#include <arpa/inet.h>

#include <array>

QString IS_HostLookup::LocalHostName()
{
    std::array<char, 512> name = {};
    return Winsock::gethostname(name.data(), static_cast<int>(name.size())) == 0
               ? QString::fromLocal8Bit(name.data())
               : QString();
}

QString IS_HostLookup::FirstAddress(const QByteArray& host)
{
    const hostent* entry = Winsock::gethostbyname(host.constData());
    if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
        return {};
    }
    std::array<char, INET_ADDRSTRLEN> text = {};
    inet_ntop(AF_INET, entry->h_addr_list[0], text.data(), text.size());
    return QString::fromLatin1(text.data());
}

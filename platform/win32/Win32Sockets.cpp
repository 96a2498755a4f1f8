#include "Win32Sockets.h"

#include "HostLookupHold.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string OwnHostName()
{
    std::string held;
    if (HostLookupHold::HostName(held)) {
        return held;
    }
    std::array<char, 256> name = {};
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

// The IPv4 addresses of the machine's interfaces that are up, loopback last.
std::vector<in_addr> InterfaceAddresses()
{
    std::vector<in_addr> outward;
    std::vector<in_addr> loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return outward;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface that is down keeps its address but reaches nothing.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        sockaddr_in address = {};
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        const bool isLoopback = (ntohl(address.sin_addr.s_addr) >> 24) == 127;
        (isLoopback ? loopback : outward).push_back(address.sin_addr);
    }
    freeifaddrs(list);
    outward.insert(outward.end(), loopback.begin(), loopback.end());
    return outward;
}

std::vector<in_addr> ResolvedAddresses(const char* name)
{
    std::vector<in_addr> result;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) {
        return result;
    }
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        sockaddr_in address = {};
        std::memcpy(&address, entry->ai_addr, sizeof address);
        result.push_back(address.sin_addr);
    }
    freeaddrinfo(list);
    return result;
}

// Host names have no letter case, and their letters are those of the "C"
// locale: the C library's tolower follows the program's locale, and a
// Turkish one keeps the 'I' of "BENCH-PI" apart from the 'i' of "bench-pi".
char LowerHostLetter(char letter)
{
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

bool SameHostName(const std::string& one, const char* other)
{
    const size_t length = std::strlen(other);
    return one.size() == length && std::equal(one.begin(), one.end(), other, [](char a, char b) {
               return LowerHostLetter(a) == LowerHostLetter(b);
           });
}

std::vector<in_addr> AddressesOf(const char* name)
{
    std::vector<std::string> heldTexts;
    if (HostLookupHold::Addresses(name, heldTexts)) {
        std::vector<in_addr> held;
        for (const std::string& text : heldTexts) {
            in_addr address = {};
            if (inet_pton(AF_INET, text.c_str(), &address) == 1) {
                held.push_back(address);
            }
        }
        return held;
    }
    if (SameHostName(OwnHostName(), name)) {
        return InterfaceAddresses();
    }
    return ResolvedAddresses(name);
}

// The calling thread's record, as Windows Sockets keeps one per thread.
struct ThreadHostEntry
{
    hostent entry = {};
    std::string name;
    std::vector<in_addr> addresses;
    std::vector<char*> addressList;
    std::array<char*, 1> noAliases = {nullptr};
};

} // namespace

namespace Winsock {

int gethostname(char* name, int nameLength)
{
    const std::string own = OwnHostName();
    if (name == nullptr || nameLength <= 0 || own.size() >= static_cast<size_t>(nameLength)) {
        return SOCKET_ERROR;
    }
    std::memcpy(name, own.c_str(), own.size() + 1);
    return 0;
}

hostent* gethostbyname(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    thread_local ThreadHostEntry record;
    record.addresses = AddressesOf(name);
    if (record.addresses.empty()) {
        return nullptr;
    }
    record.name = name;
    record.addressList.clear();
    for (in_addr& address : record.addresses) {
        record.addressList.push_back(reinterpret_cast<char*>(&address));
    }
    record.addressList.push_back(nullptr);
    record.entry.h_name = record.name.data();
    record.entry.h_aliases = record.noAliases.data();
    record.entry.h_addrtype = AF_INET;
    record.entry.h_length = sizeof(in_addr);
    record.entry.h_addr_list = record.addressList.data();
    return &record.entry;
}

} // namespace Winsock

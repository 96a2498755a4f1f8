#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

// While a HostLookupHold exists, Winsock::gethostname answers the host name
// given and Winsock::gethostbyname answers from the table given only (dotted
// IPv4 texts per host name; a name not in it has no address), so tests never
// depend on the machine's names or network. Holds nest: the last one made
// answers, and its end brings back the one before.
class HostLookupHold
{
public:
    HostLookupHold(std::string hostName, std::map<std::string, std::vector<std::string>> addresses);
    ~HostLookupHold();
    HostLookupHold(const HostLookupHold&) = delete;
    HostLookupHold& operator=(const HostLookupHold&) = delete;

    static bool HostName(std::string& name);
    // True while a hold exists; then addresses holds the name's entry.
    static bool Addresses(const std::string& name, std::vector<std::string>& addresses);

private:
    struct State;
    std::unique_ptr<State> m_previous;
};

#include "HostLookupHold.h"

#include <mutex>
#include <optional>
#include <utility>

namespace {
std::mutex hostHoldMutex;
std::optional<std::string> hostHeldName;
std::map<std::string, std::vector<std::string>> hostHeldAddresses;
} // namespace

struct HostLookupHold::State
{
    std::optional<std::string> name;
    std::map<std::string, std::vector<std::string>> addresses;
};

HostLookupHold::HostLookupHold(std::string hostName,
                               std::map<std::string, std::vector<std::string>> addresses)
    : m_previous(std::make_unique<State>())
{
    const std::lock_guard lock(hostHoldMutex);
    m_previous->name = std::exchange(hostHeldName, std::move(hostName));
    m_previous->addresses = std::exchange(hostHeldAddresses, std::move(addresses));
}

HostLookupHold::~HostLookupHold()
{
    const std::lock_guard lock(hostHoldMutex);
    hostHeldName = std::move(m_previous->name);
    hostHeldAddresses = std::move(m_previous->addresses);
}

bool HostLookupHold::HostName(std::string& name)
{
    const std::lock_guard lock(hostHoldMutex);
    if (!hostHeldName) {
        return false;
    }
    name = *hostHeldName;
    return true;
}

bool HostLookupHold::Addresses(const std::string& name, std::vector<std::string>& addresses)
{
    const std::lock_guard lock(hostHoldMutex);
    if (!hostHeldName) {
        return false;
    }
    const auto entry = hostHeldAddresses.find(name);
    addresses = entry != hostHeldAddresses.end() ? entry->second : std::vector<std::string>();
    return true;
}

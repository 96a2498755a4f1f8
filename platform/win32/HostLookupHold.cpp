#include "HostLookupHold.h"

#include <mutex>
#include <optional>

namespace {
std::mutex hostHoldMutex;
std::optional<std::string> hostHeldName;
std::map<std::string, std::vector<std::string>> hostHeldAddresses;
} // namespace

HostLookupHold::HostLookupHold(std::string hostName,
                               std::map<std::string, std::vector<std::string>> addresses)
{
    const std::lock_guard lock(hostHoldMutex);
    hostHeldName = std::move(hostName);
    hostHeldAddresses = std::move(addresses);
}

HostLookupHold::~HostLookupHold()
{
    const std::lock_guard lock(hostHoldMutex);
    hostHeldName.reset();
    hostHeldAddresses.clear();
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

#include "OsVersionHold.h"

#include <mutex>

namespace {
std::mutex holdMutex;
std::optional<OSVERSIONINFOA> heldVersion;
std::optional<std::string> heldProductType;
} // namespace

OsVersionHold::OsVersionHold(const OSVERSIONINFOA& info, std::optional<std::string> productType)
{
    const std::lock_guard lock(holdMutex);
    heldVersion = info;
    heldProductType = std::move(productType);
}

OsVersionHold::~OsVersionHold()
{
    const std::lock_guard lock(holdMutex);
    heldVersion.reset();
    heldProductType.reset();
}

bool OsVersionHold::Version(OSVERSIONINFOA& info)
{
    const std::lock_guard lock(holdMutex);
    if (!heldVersion) {
        return false;
    }
    info = *heldVersion;
    return true;
}

bool OsVersionHold::ProductType(std::string& value)
{
    const std::lock_guard lock(holdMutex);
    if (!heldProductType) {
        return false;
    }
    value = *heldProductType;
    return true;
}

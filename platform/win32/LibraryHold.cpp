#include "LibraryHold.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

namespace {

std::mutex libraryHoldMutex;
std::multiset<std::string> heldLibraryKeys;

std::string KeyOf(const std::string& library, const std::string& function)
{
    std::string key = library + "!" + function;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}

} // namespace

LibraryHold::LibraryHold(std::string library, std::string function) : m_key(KeyOf(library, function))
{
    const std::lock_guard lock(libraryHoldMutex);
    heldLibraryKeys.insert(m_key);
}

LibraryHold::~LibraryHold()
{
    const std::lock_guard lock(libraryHoldMutex);
    heldLibraryKeys.erase(heldLibraryKeys.find(m_key));
}

bool LibraryHold::Held(const std::string& library, const std::string& function)
{
    const std::lock_guard lock(libraryHoldMutex);
    return heldLibraryKeys.count(KeyOf(library, function)) > 0;
}

#include "RegistryHold.h"

#include <mutex>
#include <strings.h>

namespace {
std::recursive_mutex registryMutex;
RegistryHold::Key* heldRoot = nullptr;
uint64_t heldGeneration = 0;
} // namespace

RegistryHold::Key* RegistryHold::Key::Subkey(const std::string& subkeyName) const
{
    for (const auto& subkey : subkeys) {
        if (strcasecmp(subkey->name.c_str(), subkeyName.c_str()) == 0) {
            return subkey.get();
        }
    }
    return nullptr;
}

RegistryHold::RegistryHold()
{
    const std::lock_guard lock(registryMutex);
    heldRoot = &m_root;
    ++heldGeneration;
}

RegistryHold::~RegistryHold()
{
    const std::lock_guard lock(registryMutex);
    heldRoot = nullptr;
}

RegistryHold::Key& RegistryHold::AddKey(const std::string& path)
{
    const std::lock_guard lock(registryMutex);
    Key* key = &m_root;
    size_t begin = 0;
    while (begin <= path.size()) {
        const size_t end = std::min(path.find('\\', begin), path.size());
        const std::string part = path.substr(begin, end - begin);
        Key* next = key->Subkey(part);
        if (next == nullptr) {
            key->subkeys.push_back(std::make_unique<Key>());
            next = key->subkeys.back().get();
            next->name = part;
        }
        key = next;
        begin = end + 1;
    }
    return *key;
}

void RegistryHold::SetValue(const std::string& path, const std::string& name, std::vector<uint8_t> data,
                            DWORD type)
{
    Key& key = AddKey(path);
    const std::lock_guard lock(registryMutex);
    key.values.emplace_back(name, std::make_pair(type, std::move(data)));
}

RegistryHold::Key* RegistryHold::LockedRoot()
{
    registryMutex.lock();
    return heldRoot;
}

uint64_t RegistryHold::Generation()
{
    const std::lock_guard lock(registryMutex);
    return heldGeneration;
}

void RegistryHold::Unlock()
{
    registryMutex.unlock();
}

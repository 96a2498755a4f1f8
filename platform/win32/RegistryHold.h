#pragma once

#include "Win32Api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The registry of this machine is empty. While a RegistryHold exists (one
// at a time) the registry calls see its tree under HKEY_LOCAL_MACHINE: keys
// in the order they were added, names compared without letter case, values
// as typed bytes. The value that an OsVersionHold gives stays beside it.
class RegistryHold
{
public:
    struct Key
    {
        std::string name;
        std::vector<std::unique_ptr<Key>> subkeys;
        std::vector<std::pair<std::string, std::pair<DWORD, std::vector<uint8_t>>>> values;

        Key* Subkey(const std::string& subkeyName) const;
    };

    RegistryHold();
    ~RegistryHold();
    RegistryHold(const RegistryHold&) = delete;
    RegistryHold& operator=(const RegistryHold&) = delete;

    // Makes the key of the backslash-separated path with the keys above it.
    Key& AddKey(const std::string& path);
    void SetValue(const std::string& path, const std::string& name, std::vector<uint8_t> data,
                  DWORD type = REG_BINARY);

    // For the stand-in's API functions: runs the action on the held root
    // (null without a hold) under the hold's lock.
    template <typename Action> static auto WithRoot(Action action);
    // For the stand-in's API functions, under WithRoot's lock: a number of
    // its own for each hold, so that a key opened under a hold that has
    // ended names none of a later hold's keys.
    static uint64_t Generation();

private:
    static Key* LockedRoot();
    static void Unlock();

    Key m_root;
};

template <typename Action> auto RegistryHold::WithRoot(Action action)
{
    struct Unlocker
    {
        ~Unlocker() { RegistryHold::Unlock(); }
    } unlocker;
    return action(LockedRoot());
}

// The registry calls: the tree a RegistryHold holds, and the value that
// names the Windows product type while an OsVersionHold gives one.
#include "OsVersionHold.h"
#include "RegistryHold.h"
#include "Win32Api.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>

struct Win32RegistryKey
{
    RegistryHold::Key* key;
    // The hold whose tree the key belongs to.
    uint64_t generation;
};

namespace {
constexpr const char* productOptionsKey = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr const char* productTypeValue = "ProductType";
// The product options key while an OsVersionHold names a product type.
Win32RegistryKey productOptions{nullptr, 0};
// The keys opened and not yet closed: a handle closed already, or one that
// never was a key, is then refused as invalid rather than freed once more.
std::mutex openKeysMutex;
std::set<HKEY> openKeys;

// The key a handle stands for, called under the hold's lock. A handle closed
// already, or one that never was a key, is an invalid handle; a key of a
// hold that has ended is deleted with its tree, even while a later hold
// holds another. Neither has its memory read. No tree held, or the product
// options key, is a key not found.
LONG FindKey(HKEY key, RegistryHold::Key* root, RegistryHold::Key*& found)
{
    found = nullptr;
    if (key == HKEY_LOCAL_MACHINE) {
        found = root;
    } else if (key != nullptr && key != &productOptions) {
        const uint64_t generation = RegistryHold::Generation();
        const std::lock_guard lock(openKeysMutex);
        if (openKeys.count(key) == 0) {
            return ERROR_INVALID_HANDLE;
        }
        if (root == nullptr || key->generation != generation) {
            return ERROR_KEY_DELETED;
        }
        found = key->key;
    }
    return found != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// Copies the bytes with the size protocol of the registry calls.
LONG CopyOut(const void* bytes, DWORD length, LPBYTE data, LPDWORD size)
{
    if (data == nullptr) {
        if (size != nullptr) {
            *size = length;
        }
        return ERROR_SUCCESS;
    }
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (*size < length) {
        *size = length;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes, length);
    *size = length;
    return ERROR_SUCCESS;
}

// A name into a buffer of that many characters with its terminator.
LONG CopyName(const std::string& text, LPSTR name, LPDWORD nameSize)
{
    if (name == nullptr || nameSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (text.size() + 1 > *nameSize) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, text.c_str(), text.size() + 1);
    *nameSize = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

void Store(LPDWORD target, size_t value)
{
    if (target != nullptr) {
        *target = static_cast<DWORD>(value);
    }
}
} // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, HKEY* result)
{
    if (result == nullptr || subKey == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::string productType;
    if (key == HKEY_LOCAL_MACHINE && strcasecmp(subKey, productOptionsKey) == 0 &&
        OsVersionHold::ProductType(productType)) {
        *result = &productOptions;
        return ERROR_SUCCESS;
    }
    return RegistryHold::WithRoot([&](RegistryHold::Key* root) {
        RegistryHold::Key* found = nullptr;
        if (const LONG status = FindKey(key, root, found); status != ERROR_SUCCESS) {
            return status;
        }
        const std::string path = subKey;
        size_t begin = 0;
        while (found != nullptr && begin < path.size()) {
            const size_t end = std::min(path.find('\\', begin), path.size());
            found = found->Subkey(path.substr(begin, end - begin));
            begin = end + 1;
        }
        if (found == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        // The caller's handle is written once the key is recorded as open,
        // so that running out of memory leaves neither a handle nor a key.
        auto opened = std::make_unique<Win32RegistryKey>(Win32RegistryKey{found, RegistryHold::Generation()});
        {
            const std::lock_guard lock(openKeysMutex);
            openKeys.insert(opened.get());
        }
        *result = opened.release();
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    std::string productType;
    if (key == &productOptions) {
        if (valueName == nullptr || strcasecmp(valueName, productTypeValue) != 0 ||
            !OsVersionHold::ProductType(productType)) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Without a buffer no size is needed: the query asks for the type.
        if (data != nullptr && size == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        Store(type, REG_SZ);
        return CopyOut(productType.c_str(), static_cast<DWORD>(productType.size() + 1), data, size);
    }
    return RegistryHold::WithRoot([&](RegistryHold::Key* root) {
        RegistryHold::Key* found = nullptr;
        if (const LONG status = FindKey(key, root, found); status != ERROR_SUCCESS) {
            return status;
        }
        const std::string name = valueName != nullptr ? valueName : "";
        for (const auto& [valueKey, value] : found->values) {
            if (strcasecmp(valueKey.c_str(), name.c_str()) == 0) {
                Store(type, value.first);
                return CopyOut(value.second.data(), static_cast<DWORD>(value.second.size()), data, size);
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LONG RegCloseKey(HKEY key)
{
    if (key == &productOptions) {
        return ERROR_SUCCESS;
    }
    if (key == nullptr || key == HKEY_LOCAL_MACHINE) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::lock_guard lock(openKeysMutex);
    if (openKeys.erase(key) == 0) {
        return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD, LPDWORD subKeys,
                      LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                      LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptor,
                      FILETIME* lastWriteTime)
{
    return RegistryHold::WithRoot([&](RegistryHold::Key* root) {
        RegistryHold::Key* found = nullptr;
        if (const LONG status = FindKey(key, root, found); status != ERROR_SUCCESS) {
            return status;
        }
        if (className != nullptr && classSize != nullptr && *classSize > 0) {
            className[0] = '\0';
            *classSize = 0;
        }
        size_t longestKey = 0;
        for (const auto& subkey : found->subkeys) {
            longestKey = std::max(longestKey, subkey->name.size());
        }
        size_t longestName = 0;
        size_t longestValue = 0;
        for (const auto& [name, value] : found->values) {
            longestName = std::max(longestName, name.size());
            longestValue = std::max(longestValue, value.second.size());
        }
        Store(subKeys, found->subkeys.size());
        Store(maxSubKeyLength, longestKey);
        Store(maxClassLength, 0);
        Store(values, found->values.size());
        Store(maxValueNameLength, longestName);
        Store(maxValueLength, longestValue);
        Store(securityDescriptor, 0);
        if (lastWriteTime != nullptr) {
            *lastWriteTime = FILETIME{0, 0};
        }
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR, LPDWORD, FILETIME*)
{
    return RegistryHold::WithRoot([&](RegistryHold::Key* root) {
        RegistryHold::Key* found = nullptr;
        if (const LONG status = FindKey(key, root, found); status != ERROR_SUCCESS) {
            return status;
        }
        if (index >= found->subkeys.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        return CopyName(found->subkeys[index]->name, name, nameSize);
    });
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize)
{
    return RegistryHold::WithRoot([&](RegistryHold::Key* root) {
        RegistryHold::Key* found = nullptr;
        if (const LONG status = FindKey(key, root, found); status != ERROR_SUCCESS) {
            return status;
        }
        if (index >= found->values.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        const auto& [valueName, value] = found->values[index];
        const LONG status = CopyName(valueName, name, nameSize);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        Store(type, value.first);
        return data != nullptr || dataSize != nullptr
                   ? CopyOut(value.second.data(), static_cast<DWORD>(value.second.size()), data, dataSize)
                   : ERROR_SUCCESS;
    });
}

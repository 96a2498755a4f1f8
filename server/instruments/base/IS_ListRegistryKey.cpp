#include "IS_ListRegistryKey.h"

#include <array>
#include <cstdio>

namespace {
constexpr DWORD ClassNameLength = 512;
constexpr DWORD KeyNameLength = 512;
constexpr DWORD ValueNameLength = 4096;
} // namespace

void IS_ListRegistryKey(HKEY key, std::vector<std::string>& subkeys, std::vector<std::string>& values)
{
    subkeys.clear();
    values.clear();
    std::array<char, ClassNameLength> className{};
    DWORD classLength = ClassNameLength;
    DWORD valueCount = 0;
    if (RegQueryInfoKeyA(key, className.data(), &classLength, nullptr, nullptr, nullptr, nullptr, &valueCount,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        valueCount = 0;
    }
    std::array<char, KeyNameLength> keyName{};
    for (DWORD index = 0;; ++index) {
        DWORD length = KeyNameLength;
        if (RegEnumKeyExA(key, index, keyName.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        subkeys.emplace_back(keyName.data(), length);
    }
    std::vector<char> valueName(ValueNameLength);
    for (DWORD index = 0; index < valueCount; ++index) {
        DWORD length = ValueNameLength;
        valueName[0] = '\0';
        if (RegEnumValueA(key, index, valueName.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            continue;
        }
        const std::string name =
            valueName[0] == '\0' ? std::string("<NO NAME>") : std::string(valueName.data());
        std::array<char, ValueNameLength + 32> entry{};
        std::snprintf(entry.data(), entry.size(), "%d) %s ", static_cast<int>(index), name.c_str());
        values.emplace_back(entry.data());
    }
}

#include "IS_ScanPciBridges.h"

#include "IS_ListRegistryKey.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

constexpr const char* BridgeClassKey =
    "SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_8086&DEV_B154&SUBSYS_00000000&REV_00";
constexpr DWORD LongestValue = 1000;
constexpr size_t BusByte = 8;
constexpr size_t SlotByte = 12;
// Device 12, function 0.
constexpr uint8_t BridgeSlot = 12;

// The value's bytes when it exists and has at most LongestValue bytes.
bool ReadValue(HKEY key, const char* name, std::vector<uint8_t>& bytes)
{
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size > LongestValue) {
        return false;
    }
    std::array<uint8_t, LongestValue> buffer{};
    size = LongestValue;
    if (RegQueryValueExA(key, name, nullptr, nullptr, buffer.data(), &size) != ERROR_SUCCESS) {
        return false;
    }
    bytes.assign(buffer.begin(), buffer.begin() + std::min(size, LongestValue));
    return true;
}

// A byte is read only from a value long enough to hold it.
void MarkInstance(HKEY configuration, uint8_t* marks, int32_t length)
{
    int32_t bus = 0;
    std::vector<uint8_t> bytes;
    if (ReadValue(configuration, "BootConfig", bytes) && bytes.size() > BusByte) {
        bus = bytes[BusByte];
    }
    if (ReadValue(configuration, "BasicConfigVector", bytes) && bytes.size() > SlotByte &&
        bytes[SlotByte] == BridgeSlot && bus < length) {
        marks[bus] = 1;
    }
}

void ScanInstance(const std::string& instance, uint8_t* marks, int32_t length)
{
    const std::string instancePath = std::string(BridgeClassKey) + "\\" + instance;
    HKEY instanceKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, instancePath.c_str(), 0, KEY_QUERY_VALUE, &instanceKey) !=
        ERROR_SUCCESS) {
        return;
    }
    std::vector<std::string> subkeys;
    std::vector<std::string> values;
    IS_ListRegistryKey(instanceKey, subkeys, values);
    HKEY configuration = nullptr;
    // A bridge that is not started has no "Control" key.
    if (std::find(subkeys.begin(), subkeys.end(), "Control") != subkeys.end() &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, (instancePath + "\\LogConf").c_str(), 0, KEY_QUERY_VALUE,
                      &configuration) == ERROR_SUCCESS) {
        MarkInstance(configuration, marks, length);
        RegCloseKey(configuration);
    }
    RegCloseKey(instanceKey);
}

} // namespace

void IS_ScanPciBridges(uint8_t* marks, int32_t length)
{
    HKEY classKey = nullptr;
    if (marks == nullptr ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, BridgeClassKey, 0, KEY_QUERY_VALUE, &classKey) != ERROR_SUCCESS) {
        return;
    }
    std::vector<std::string> instances;
    std::vector<std::string> values;
    IS_ListRegistryKey(classKey, instances, values);
    RegCloseKey(classKey);
    for (const std::string& instance : instances) {
        ScanInstance(instance, marks, length);
    }
}

void IS_FlagPciBridgeBuses(DDrGeoMap::BusFlags& busFlags)
{
    std::array<uint8_t, DDrGeoMap::BusFlagCount> marks{};
    IS_ScanPciBridges(marks.data(), static_cast<int32_t>(marks.size()));
    for (size_t bus = 0; bus < marks.size(); ++bus) {
        if (marks[bus] != 0) {
            busFlags.set(bus);
        }
    }
}

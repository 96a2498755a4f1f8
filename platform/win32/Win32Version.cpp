// File version resources, the Windows version and the registry value that
// names the Windows product type.
#include "OsVersionHold.h"
#include "VersionResource.h"
#include "Win32Api.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {
constexpr const char* productOptionsKey = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr const char* productTypeValue = "ProductType";
// The one key the stand-in's registry can open.
Win32RegistryKey* const productOptionsHandle =
    reinterpret_cast<Win32RegistryKey*>(static_cast<uintptr_t>(0x100u));
} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle)
{
    if (handle != nullptr) {
        *handle = 0;
    }
    return static_cast<DWORD>(VersionResource::BlockOf(fileName).size());
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length, LPVOID data)
{
    const std::vector<uint8_t> block = VersionResource::BlockOf(fileName);
    if (data == nullptr || block.empty() || length < block.size()) {
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length)
{
    return VersionResource::Query(block, subBlock, buffer, length) ? TRUE : FALSE;
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        return FALSE;
    }
    OSVERSIONINFOA held{};
    if (!OsVersionHold::Version(held)) {
        return FALSE;
    }
    held.dwOSVersionInfoSize = info->dwOSVersionInfoSize;
    *info = held;
    return TRUE;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, HKEY* result)
{
    if (result == nullptr || subKey == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::string productType;
    if (key != HKEY_LOCAL_MACHINE || strcasecmp(subKey, productOptionsKey) != 0 ||
        !OsVersionHold::ProductType(productType)) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = productOptionsHandle;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    std::string productType;
    if (key != productOptionsHandle || valueName == nullptr || strcasecmp(valueName, productTypeValue) != 0 ||
        !OsVersionHold::ProductType(productType)) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const DWORD needed = static_cast<DWORD>(productType.size() + 1);
    if (type != nullptr) {
        *type = REG_SZ;
    }
    if (data == nullptr) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, productType.c_str(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    return key == productOptionsHandle ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

// File version resources and the Windows version.
#include "OsVersionHold.h"
#include "VersionResource.h"
#include "Win32Api.h"

#include <cstring>
#include <string>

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

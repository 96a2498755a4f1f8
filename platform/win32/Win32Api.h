#pragma once

#include <cstdint>

// The few calls of the Windows API that the Qt support classes and the
// instrument server make, as this machine's stand-in serves them: the
// performance counter and Sleep, file version resources, the Windows version,
// one registry value, the free space of a folder, and the libraries loaded by
// name that list the modules of the process.
using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = unsigned int;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using LPDWORD = DWORD*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPCSTR = const char*;
using LPBYTE = BYTE*;
using LPSTR = char*;
using HKEY = struct Win32RegistryKey*;
struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using HANDLE = void*;
using HMODULE = struct Win32Module*;
using FARPROC = void (*)();
using REGSAM = DWORD;

union LARGE_INTEGER
{
    LONGLONG QuadPart;
};

union ULARGE_INTEGER
{
    ULONGLONG QuadPart;
};

struct OSVERSIONINFOA
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD MAX_MODULE_NAME32 = 255;
inline constexpr DWORD TH32CS_SNAPMODULE = 0x00000008;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// One loaded module as tool help lists it; dwSize must hold the record's
// size (548 bytes where pointers have 32 bits).
struct MODULEENTRY32
{
    DWORD dwSize;
    DWORD th32ModuleID;
    DWORD th32ProcessID;
    DWORD GlblcntUsage;
    DWORD ProccntUsage;
    BYTE* modBaseAddr;
    DWORD modBaseSize;
    HMODULE hModule;
    char szModule[MAX_MODULE_NAME32 + 1];
    char szExePath[MAX_PATH];
};

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
void Sleep(DWORD milliseconds);

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);

BOOL GetVersionExA(OSVERSIONINFOA* info);
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegCloseKey(HKEY key);
LONG RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                      LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                      LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptor,
                      FILETIME* lastWriteTime);
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR className,
                   LPDWORD classSize, FILETIME* lastWriteTime);
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize);

// Libraries by name: "kernel32" serves CreateToolhelp32Snapshot,
// Module32First, Module32Next and CloseHandle, "psapi" EnumProcessModules
// and GetModuleFileNameExA; a LibraryHold takes either, or one function,
// away.
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
BOOL CloseHandle(HANDLE handle);

using CreateToolhelp32SnapshotFunction = HANDLE (*)(DWORD flags, DWORD processId);
using Module32Function = BOOL (*)(HANDLE snapshot, MODULEENTRY32* entry);
using EnumProcessModulesFunction = BOOL (*)(HANDLE process, HMODULE* modules, DWORD size, LPDWORD needed);
using GetModuleFileNameExAFunction = DWORD (*)(HANDLE process, HMODULE module, LPSTR fileName, DWORD size);

// The bytes free to the caller, the folder's whole size and its free bytes;
// any out pointer may be null.
BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, ULARGE_INTEGER* freeBytesAvailable, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes);

#include "FailingAllocations.h"
#include "OsVersionHold.h"
#include "RegistryHold.h"
#include "Win32Api.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

HKEY Opened(HKEY parent, const char* path)
{
    HKEY key = nullptr;
    return RegOpenKeyExA(parent, path, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS ? key : nullptr;
}

// The bytes of a value of a key opened and closed for the query; empty when
// either fails.
std::vector<uint8_t> ValueOf(const char* path, const char* name)
{
    const HKEY key = Opened(HKEY_LOCAL_MACHINE, path);
    std::vector<uint8_t> data(16);
    DWORD size = data.size();
    const bool read =
        key != nullptr && RegQueryValueExA(key, name, nullptr, nullptr, data.data(), &size) == ERROR_SUCCESS;
    if (key == nullptr || RegCloseKey(key) != ERROR_SUCCESS || !read) {
        return {};
    }
    data.resize(size);
    return data;
}

// Every call that reads a key answers the status, asked for the value
// "Value" and the subkey "PCI" the key holds or held.
void ExpectEveryCallAnswers(HKEY key, LONG status)
{
    HKEY sub = nullptr;
    EXPECT_EQ(status, RegOpenKeyExA(key, "PCI", 0, KEY_QUERY_VALUE, &sub));
    EXPECT_EQ(nullptr, sub);
    std::array<uint8_t, 4> data{};
    DWORD size = data.size();
    EXPECT_EQ(status, RegQueryValueExA(key, "Value", nullptr, nullptr, data.data(), &size));
    DWORD values = 0;
    EXPECT_EQ(status, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                       nullptr, nullptr, nullptr, nullptr));
    std::array<char, 8> name{};
    DWORD length = name.size();
    EXPECT_EQ(status, RegEnumKeyExA(key, 0, name.data(), &length, nullptr, nullptr, nullptr, nullptr));
    length = name.size();
    EXPECT_EQ(status, RegEnumValueA(key, 0, name.data(), &length, nullptr, nullptr, nullptr, nullptr));
}

// A handle of another kind than a key: a module snapshot of this process
// (INVALID_HANDLE_VALUE when the call cannot be had).
HANDLE ModuleSnapshot()
{
    const auto snapshotOf = reinterpret_cast<CreateToolhelp32SnapshotFunction>(
        GetProcAddress(LoadLibraryA("kernel32"), "CreateToolhelp32Snapshot"));
    return snapshotOf != nullptr ? snapshotOf(TH32CS_SNAPMODULE, GetCurrentProcessId())
                                 : INVALID_HANDLE_VALUE;
}

} // namespace

TEST(Win32Registry, IsEmptyUnlessATestHoldsATree)
{
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM", 0, KEY_QUERY_VALUE, &key));
    DWORD values = 7;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryInfoKeyA(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr));
    {
        RegistryHold hold;
        hold.AddKey("SYSTEM\\Enum");
        key = Opened(HKEY_LOCAL_MACHINE, "system\\ENUM");
        ASSERT_NE(nullptr, key);
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    }
    EXPECT_EQ(nullptr, Opened(HKEY_LOCAL_MACHINE, "SYSTEM\\Enum"));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_QUERY_VALUE, &key));
}

TEST(Win32Registry, EnumeratesSubkeysAndValuesInTheirOrder)
{
    RegistryHold hold;
    hold.AddKey("Top\\Beta");
    hold.AddKey("Top\\alpha\\Deep");
    hold.SetValue("Top", "", {1, 2, 3});
    hold.SetValue("Top", "Named", {'t', 'e', 'x', 't', 0}, REG_SZ);
    const HKEY top = Opened(HKEY_LOCAL_MACHINE, "Top");
    ASSERT_NE(nullptr, top);

    std::array<char, 16> className{};
    DWORD classSize = className.size();
    DWORD subkeys = 0;
    DWORD longestKey = 0;
    DWORD values = 0;
    DWORD longestName = 0;
    DWORD longestValue = 0;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryInfoKeyA(top, className.data(), &classSize, nullptr, &subkeys, &longestKey, nullptr,
                               &values, &longestName, &longestValue, nullptr, nullptr));
    EXPECT_EQ(2u, subkeys);
    EXPECT_EQ(5u, longestKey);
    EXPECT_EQ(2u, values);
    EXPECT_EQ(5u, longestName);
    EXPECT_EQ(5u, longestValue);

    std::vector<std::string> names;
    std::array<char, 8> name{};
    DWORD length = name.size();
    for (DWORD index = 0;
         RegEnumKeyExA(top, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++index, length = name.size()) {
        names.emplace_back(name.data(), length);
    }
    EXPECT_EQ((std::vector<std::string>{"Beta", "alpha"}), names);
    length = name.size();
    EXPECT_EQ(ERROR_NO_MORE_ITEMS,
              RegEnumKeyExA(top, 2, name.data(), &length, nullptr, nullptr, nullptr, nullptr));
    length = 4;
    EXPECT_EQ(ERROR_MORE_DATA,
              RegEnumKeyExA(top, 1, name.data(), &length, nullptr, nullptr, nullptr, nullptr));

    length = name.size();
    DWORD type = 0;
    std::array<uint8_t, 8> data{};
    DWORD dataSize = data.size();
    ASSERT_EQ(ERROR_SUCCESS,
              RegEnumValueA(top, 0, name.data(), &length, nullptr, &type, data.data(), &dataSize));
    EXPECT_STREQ("", name.data());
    EXPECT_EQ(REG_BINARY, type);
    EXPECT_EQ(3u, dataSize);
    length = name.size();
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueA(top, 1, name.data(), &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Named", name.data());
    length = name.size();
    EXPECT_EQ(ERROR_NO_MORE_ITEMS,
              RegEnumValueA(top, 2, name.data(), &length, nullptr, nullptr, nullptr, nullptr));

    const HKEY deep = Opened(top, "ALPHA\\deep");
    ASSERT_NE(nullptr, deep);
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(deep));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(top));
}

TEST(Win32Registry, QueriesAValueWithTheSizeProtocol)
{
    RegistryHold hold;
    hold.SetValue("Key", "Bytes", {9, 8, 7, 6});
    const HKEY key = Opened(HKEY_LOCAL_MACHINE, "Key");
    ASSERT_NE(nullptr, key);
    DWORD size = 0;
    DWORD type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "bytes", nullptr, &type, nullptr, &size));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(REG_BINARY, type);
    std::array<uint8_t, 4> data{};
    size = 3;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "Bytes", nullptr, nullptr, data.data(), &size));
    EXPECT_EQ(4u, size);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Bytes", nullptr, nullptr, data.data(), &size));
    EXPECT_EQ((std::array<uint8_t, 4>{9, 8, 7, 6}), data);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Other", nullptr, nullptr, data.data(), &size));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

// The product type an OsVersionHold gives stays readable beside a held tree.
TEST(Win32Registry, KeepsTheVersionHoldsProductTypeBesideAHeldTree)
{
    RegistryHold hold;
    hold.SetValue("SYSTEM\\Other", "Value", {1});
    OsVersionHold version(OSVERSIONINFOA{}, "ServerNT");
    const HKEY options = Opened(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions");
    ASSERT_NE(nullptr, options);
    std::array<char, 16> value{};
    DWORD size = value.size();
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(options, "ProductType", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(value.data()), &size));
    EXPECT_STREQ("ServerNT", value.data());
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(options));
    const HKEY other = Opened(HKEY_LOCAL_MACHINE, "SYSTEM\\Other");
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(other));
}

// A handle already closed, or one that never was a registry key, is refused
// as invalid and leaves the keys still open as they were.
TEST(Win32Registry, RefusesTheCloseOfAKeyNoLongerOpen)
{
    RegistryHold hold;
    hold.SetValue("SYSTEM\\Enum", "Value", {1});
    const HKEY closed = Opened(HKEY_LOCAL_MACHINE, "SYSTEM\\Enum");
    ASSERT_NE(nullptr, closed);
    const HKEY open = Opened(HKEY_LOCAL_MACHINE, "SYSTEM");
    ASSERT_NE(nullptr, open);
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
    HANDLE snapshot = ModuleSnapshot();
    ASSERT_NE(INVALID_HANDLE_VALUE, snapshot);
    const HKEY invalid[] = {closed, reinterpret_cast<HKEY>(snapshot)};
    for (const HKEY key : invalid) {
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    }
    EXPECT_EQ(TRUE, CloseHandle(snapshot)) << "the snapshot stays a snapshot";
    EXPECT_EQ(FALSE, CloseHandle(reinterpret_cast<HANDLE>(open))) << "a key is no snapshot";
    DWORD subKeys = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(open, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, subKeys);
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(open));
}

// A key already closed, or a handle that never was a key, is refused as
// invalid by every call that reads a key: its memory, freed or another
// object's, is not taken for a key.
TEST(Win32Registry, RefusesEveryCallOnAKeyNoLongerOpen)
{
    RegistryHold hold;
    hold.SetValue("SYSTEM\\Enum", "Value", {1});
    hold.AddKey("SYSTEM\\Enum\\PCI");
    const HKEY closed = Opened(HKEY_LOCAL_MACHINE, "SYSTEM\\Enum");
    ASSERT_NE(nullptr, closed);
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
    HANDLE snapshot = ModuleSnapshot();
    ASSERT_NE(INVALID_HANDLE_VALUE, snapshot);

    for (const HKEY key : {closed, reinterpret_cast<HKEY>(snapshot)}) {
        ExpectEveryCallAnswers(key, ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(TRUE, CloseHandle(snapshot));

    EXPECT_EQ(ValueOf("SYSTEM\\Enum", "Value"), std::vector<uint8_t>{1});
}

// A key still open when its hold ends is deleted with the tree: a later
// hold's tree, built alike, does not make it a key again, and its memory,
// freed with the first tree, is not read. It still closes.
TEST(Win32Registry, DeletesTheKeysOfAHoldThatEnded)
{
    HKEY stale = nullptr;
    {
        RegistryHold first;
        first.SetValue("SYSTEM\\Enum", "Value", {1});
        stale = Opened(HKEY_LOCAL_MACHINE, "SYSTEM\\Enum");
        ASSERT_NE(nullptr, stale);
    }
    DWORD values = 0;
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryInfoKeyA(stale, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  &values, nullptr, nullptr, nullptr, nullptr))
        << "no tree held";
    RegistryHold second;
    second.SetValue("SYSTEM\\Enum", "Value", {2});
    second.AddKey("SYSTEM\\Enum\\PCI");
    ExpectEveryCallAnswers(stale, ERROR_KEY_DELETED);
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(stale));

    EXPECT_EQ(ValueOf("SYSTEM\\Enum", "Value"), std::vector<uint8_t>{2});
}

// An open that runs out of memory lets the exception through with the
// caller's handle as it was and no key held: a handle written before the
// key was recorded as open named a key that no close would ever free.
TEST(Win32Registry, AnOpenOutOfMemoryLeavesTheHandleAsItWas)
{
    RegistryHold hold;
    hold.AddKey("SYSTEM\\Enum");
    const long failures = failing_allocations::EachAllocationFailing(
        [] {
            HKEY key = nullptr;
            LONG status = ERROR_SUCCESS;
            try {
                status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\Enum", 0, KEY_QUERY_VALUE, &key);
            } catch (const std::bad_alloc&) {
                EXPECT_EQ(nullptr, key);
                throw;
            }
            ASSERT_EQ(ERROR_SUCCESS, status);
            EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
        },
        [](long) {});
    EXPECT_GT(failures, 0);
}

// A query with neither a buffer nor a size asks whether the value is there
// and of what type: the product type an OsVersionHold gives answers it as a
// value of a held tree does.
TEST(Win32Registry, AnswersAQueryForTheTypeAlone)
{
    RegistryHold hold;
    hold.SetValue("SYSTEM\\Enum", "Value", {1}, REG_BINARY);
    OsVersionHold version(OSVERSIONINFOA{}, "WinNT");
    struct Case
    {
        const char* path;
        const char* name;
        DWORD type;
    };
    for (const Case& c :
         {Case{"SYSTEM\\Enum", "Value", REG_BINARY},
          Case{"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType", REG_SZ}}) {
        const HKEY key = Opened(HKEY_LOCAL_MACHINE, c.path);
        ASSERT_NE(nullptr, key) << c.path;
        DWORD type = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, c.name, nullptr, &type, nullptr, nullptr)) << c.path;
        EXPECT_EQ(c.type, type) << c.path;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Other", nullptr, &type, nullptr, nullptr))
            << c.path;
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    }
}

#include "OsVersionHold.h"
#include "PerformanceCounterHold.h"
#include "VersionResource.h"
#include "Win32Api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "MvWin32Test.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string PathOf(const std::string& name) const { return (m_path / name).string(); }

    std::string Write(const std::string& name, const std::string& content) const
    {
        std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

private:
    std::filesystem::path m_path;
};

std::vector<uint8_t> VersionBlock(const std::string& path)
{
    DWORD handle = 99;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<uint8_t> block(size);
    if (size != 0) {
        EXPECT_EQ(GetFileVersionInfoA(path.c_str(), 0, size, block.data()), TRUE);
    }
    return block;
}

std::string QueryString(const std::vector<uint8_t>& block, const char* subBlock)
{
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), subBlock, &value, &length) == FALSE) {
        return "<none>";
    }
    EXPECT_EQ(length, std::strlen(static_cast<const char*>(value)) + 1);
    return static_cast<const char*>(value);
}

} // namespace

TEST(Win32PerformanceCounter, RunsAtOneGigahertzOnTheMonotonicClock)
{
    LARGE_INTEGER frequency{};
    ASSERT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    LARGE_INTEGER first{};
    LARGE_INTEGER second{};
    ASSERT_EQ(QueryPerformanceCounter(&first), TRUE);
    ASSERT_EQ(QueryPerformanceCounter(&second), TRUE);
    EXPECT_GE(second.QuadPart, first.QuadPart);
    EXPECT_EQ(QueryPerformanceCounter(nullptr), FALSE);
    EXPECT_EQ(QueryPerformanceFrequency(nullptr), FALSE);
    Sleep(0);
}

TEST(Win32PerformanceCounter, AHoldFixesTheCounterOrTakesItAway)
{
    LARGE_INTEGER count{};
    {
        PerformanceCounterHold hold(5000);
        ASSERT_EQ(QueryPerformanceCounter(&count), TRUE);
        EXPECT_EQ(count.QuadPart, 5000);
        hold.Advance(7);
        hold.AdvanceSeconds(0.5);
        QueryPerformanceCounter(&count);
        EXPECT_EQ(count.QuadPart, 5000 + 7 + 500000000);
    }
    {
        PerformanceCounterHold outage(0, false);
        LARGE_INTEGER frequency{};
        EXPECT_EQ(QueryPerformanceFrequency(&frequency), FALSE);
        EXPECT_EQ(QueryPerformanceCounter(&count), FALSE);
    }
    LARGE_INTEGER frequency{};
    EXPECT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
}

TEST(Win32VersionResource, TheBuildWritesOneBesideThisBinary)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::vector<uint8_t> block = VersionBlock(self);
    ASSERT_FALSE(block.empty());
    void* translation = nullptr;
    UINT length = 0;
    ASSERT_EQ(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length), TRUE);
    ASSERT_EQ(length, 4u);
    uint8_t pair[4];
    std::memcpy(pair, translation, 4);
    EXPECT_EQ(pair[0] | pair[1] << 8, 0x0409);
    EXPECT_EQ(pair[2] | pair[3] << 8, 0x04B0);
    EXPECT_EQ(QueryString(block, "\\StringFileInfo\\040904b0\\FileVersion"), MV_PROJECT_VERSION);
    EXPECT_EQ(QueryString(block, "\\StringFileInfo\\040904B0\\CompanyName"), "Vornell");
    EXPECT_EQ(QueryString(block, "\\StringFileInfo\\040904b0\\OriginalFilename"), "MvWin32Tests");
    EXPECT_EQ(QueryString(block, "\\StringFileInfo\\040904b0\\SpecialBuild"), "<none>");
    EXPECT_EQ(QueryString(block, "\\StringFileInfo\\04070000\\CompanyName"), "<none>");
}

TEST(Win32VersionResource, CompanionFilesAreReadAsTheyStand)
{
    TemporaryFolder folder;
    const std::string plain = folder.Write("plain.so", "ELF");
    EXPECT_TRUE(VersionBlock(plain).empty());

    const std::string noTable = folder.Write("notable.so", "ELF");
    folder.Write("notable.so.version", "CompanyName=Maker\r\nnot a line\n=nameless\nProductName=A=B\nEmpty=");
    const std::vector<uint8_t> block = VersionBlock(noTable);
    ASSERT_FALSE(block.empty());
    void* translation = nullptr;
    UINT length = 0;
    EXPECT_EQ(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length), FALSE);
    EXPECT_EQ(QueryString(block, "\\StringFileInfo\\040904b0\\CompanyName"), "Maker");
    EXPECT_EQ(QueryString(block, "\\StringFileInfo\\040904b0\\ProductName"), "A=B");
    EXPECT_EQ(QueryString(block, "\\StringFileInfo\\040904b0\\Empty"), "");
    EXPECT_EQ(QueryString(block, "\\StringFileInfo\\040904b0"), "<none>");
    EXPECT_EQ(QueryString(block, "\\Other\\040904b0\\CompanyName"), "<none>");

    const std::string german = folder.Write("german.so", "ELF");
    folder.Write("german.so.version", "Translation=040704e4\nCompanyName=Hersteller\n");
    const std::vector<uint8_t> germanBlock = VersionBlock(german);
    EXPECT_EQ(QueryString(germanBlock, "\\StringFileInfo\\040704e4\\CompanyName"), "Hersteller");
    EXPECT_EQ(QueryString(germanBlock, "\\StringFileInfo\\040904b0\\CompanyName"), "<none>");

    const std::string huge = folder.Write("huge.so", "ELF");
    folder.Write("huge.so.version", std::string(VersionResource::MaxCompanionSize + 1, 'x'));
    EXPECT_TRUE(VersionBlock(huge).empty());

    // A companion without its binary, and a block too small for the data.
    folder.Write("orphan.so.version", "CompanyName=Maker\n");
    EXPECT_TRUE(VersionBlock(folder.PathOf("orphan.so")).empty());
    std::vector<uint8_t> small(4);
    EXPECT_EQ(GetFileVersionInfoA(noTable.c_str(), 0, 4, small.data()), FALSE);
}

TEST(Win32OsVersion, FailsUnlessATestHoldsAVersion)
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_EQ(GetVersionExA(&info), FALSE);
    HKEY key = nullptr;
    const char* productOptions = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productOptions, 0, KEY_QUERY_VALUE, &key),
              ERROR_FILE_NOT_FOUND);

    OSVERSIONINFOA held{};
    held.dwMajorVersion = 5;
    held.dwMinorVersion = 1;
    held.dwPlatformId = 2;
    std::strcpy(held.szCSDVersion, "Service Pack 2");
    OsVersionHold hold(held, "WinNT");
    info.dwOSVersionInfoSize = 100;
    EXPECT_EQ(GetVersionExA(&info), FALSE);
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_EQ(GetVersionExA(&info), TRUE);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 2");
    EXPECT_EQ(info.dwOSVersionInfoSize, 148u);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productOptions, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    char value[6] = {};
    DWORD type = 0;
    DWORD size = 5;
    EXPECT_EQ(RegQueryValueExA(key, "ProductType", nullptr, &type, reinterpret_cast<BYTE*>(value), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueExA(key, "ProductType", nullptr, &type, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, "WinNT");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, &type, reinterpret_cast<BYTE*>(value), &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

#include "LibraryHold.h"
#include "ModuleHandleCounts.h"
#include "Win32Api.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct ToolHelp
{
    CreateToolhelp32SnapshotFunction snapshot;
    Module32Function first;
    Module32Function next;
};

ToolHelp Resolve()
{
    HMODULE kernel = LoadLibraryA("kernel32");
    return {reinterpret_cast<CreateToolhelp32SnapshotFunction>(
                GetProcAddress(kernel, "CreateToolhelp32Snapshot")),
            reinterpret_cast<Module32Function>(GetProcAddress(kernel, "Module32First")),
            reinterpret_cast<Module32Function>(GetProcAddress(kernel, "Module32Next"))};
}

std::vector<std::string> ToolHelpPaths()
{
    const ToolHelp help = Resolve();
    std::vector<std::string> paths;
    HANDLE snapshot = help.snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = help.first(snapshot, &entry); more; more = help.next(snapshot, &entry)) {
        paths.emplace_back(entry.szExePath);
        EXPECT_STREQ(entry.szModule, std::filesystem::path(entry.szExePath).filename().c_str());
        EXPECT_NE(entry.hModule, nullptr);
    }
    EXPECT_EQ(CloseHandle(snapshot), TRUE);
    return paths;
}

std::vector<std::string> ProcessStatusPaths(size_t& failures)
{
    HMODULE psapi = LoadLibraryA("PSAPI.DLL");
    auto enumerate =
        reinterpret_cast<EnumProcessModulesFunction>(GetProcAddress(psapi, "EnumProcessModules"));
    auto name = reinterpret_cast<GetModuleFileNameExAFunction>(GetProcAddress(psapi, "GetModuleFileNameExA"));
    std::vector<HMODULE> modules(4096);
    DWORD needed = 0;
    EXPECT_EQ(enumerate(GetCurrentProcess(), modules.data(),
                        static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed),
              TRUE);
    std::vector<std::string> paths;
    failures = 0;
    for (size_t index = 0; index < needed / sizeof(HMODULE); ++index) {
        char path[MAX_PATH];
        if (name(GetCurrentProcess(), modules[index], path, MAX_PATH) == 0) {
            ++failures;
        } else {
            paths.emplace_back(path);
        }
    }
    return paths;
}

std::string LibraryPath(void* handle)
{
    link_map* map = nullptr;
    return handle != nullptr && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map->l_name : std::string();
}

} // namespace

TEST(Win32ModulesTest, LibrariesAndFunctionsByName)
{
    HMODULE kernel = LoadLibraryA("KERNEL32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(LoadLibraryA("kernel32"), kernel);
    EXPECT_EQ(LoadLibraryA("user32"), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_NE(GetProcAddress(kernel, "Module32Next"), nullptr);
    EXPECT_NE(GetProcAddress(kernel, "CloseHandle"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel, "EnumProcessModules"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "Module32Next"), nullptr);
    EXPECT_EQ(FreeLibrary(kernel), TRUE);
    EXPECT_EQ(FreeLibrary(nullptr), FALSE);
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    {
        const LibraryHold library("PSAPI");
        const LibraryHold function("kernel32", "Module32First");
        EXPECT_EQ(LoadLibraryA("psapi"), nullptr);
        EXPECT_EQ(GetProcAddress(kernel, "Module32First"), nullptr);
        EXPECT_NE(GetProcAddress(kernel, "Module32Next"), nullptr);
    }
    EXPECT_NE(LoadLibraryA("psapi"), nullptr);
    EXPECT_NE(GetProcAddress(kernel, "Module32First"), nullptr);
}

// The snapshots left open and the loads not undone are counted, for tests
// of the callers; a library not loaded is not freed below nothing.
TEST(Win32ModulesTest, OpenSnapshotsAndLoadsAreCounted)
{
    const ToolHelp help = Resolve();
    const size_t open = module_handle_counts::OpenSnapshots();
    const long kernelLoads = module_handle_counts::LoadsOf("kernel32");
    const long psapiLoads = module_handle_counts::LoadsOf("PSAPI");
    HANDLE snapshot = help.snapshot(TH32CS_SNAPMODULE, 0);
    EXPECT_EQ(module_handle_counts::OpenSnapshots(), open + 1);
    EXPECT_EQ(CloseHandle(snapshot), TRUE);
    EXPECT_EQ(CloseHandle(snapshot), FALSE);
    EXPECT_EQ(module_handle_counts::OpenSnapshots(), open);

    HMODULE psapi = LoadLibraryA("psapi.dll");
    ASSERT_NE(psapi, nullptr);
    EXPECT_EQ(module_handle_counts::LoadsOf("psapi"), psapiLoads + 1);
    EXPECT_EQ(module_handle_counts::LoadsOf("kernel32"), kernelLoads);
    EXPECT_EQ(FreeLibrary(psapi), TRUE);
    EXPECT_EQ(module_handle_counts::LoadsOf("psapi"), psapiLoads);
    {
        const LibraryHold away("psapi");
        EXPECT_EQ(LoadLibraryA("psapi"), nullptr);
        EXPECT_EQ(module_handle_counts::LoadsOf("psapi"), psapiLoads);
    }
    while (module_handle_counts::LoadsOf("psapi") > 0) {
        FreeLibrary(psapi);
    }
    EXPECT_EQ(FreeLibrary(psapi), TRUE);
    EXPECT_EQ(module_handle_counts::LoadsOf("psapi"), 0);
    EXPECT_EQ(module_handle_counts::LoadsOf("user32"), 0);
    EXPECT_EQ(module_handle_counts::LoadsOf(nullptr), 0);
}

// Both ways list the same modules: the program first, by its own path,
// then every loaded object that has a file.
TEST(Win32ModulesTest, ToolHelpAndProcessStatusAgree)
{
    const std::vector<std::string> help = ToolHelpPaths();
    size_t failures = 0;
    const std::vector<std::string> status = ProcessStatusPaths(failures);
    ASSERT_GT(help.size(), 2u);
    EXPECT_EQ(help, status);
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(help.front(), std::filesystem::read_symlink("/proc/self/exe").string());
    for (const std::string& path : help) {
        EXPECT_EQ(path.front(), '/') << path;
        EXPECT_EQ(path.find("vdso"), std::string::npos) << path;
    }
}

TEST(Win32ModulesTest, RefusedCalls)
{
    const ToolHelp help = Resolve();
    EXPECT_EQ(help.snapshot(0, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(help.snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId() + 1), INVALID_HANDLE_VALUE);
    HANDLE snapshot = help.snapshot(TH32CS_SNAPMODULE, 0);
    MODULEENTRY32 entry{};
    entry.dwSize = 548;
    EXPECT_EQ(help.first(snapshot, &entry), FALSE);
    EXPECT_EQ(help.first(snapshot, nullptr), FALSE);
    entry.dwSize = sizeof(entry);
    EXPECT_EQ(help.first(snapshot, &entry), TRUE);
    EXPECT_EQ(CloseHandle(snapshot), TRUE);
    EXPECT_EQ(CloseHandle(snapshot), FALSE);
    EXPECT_EQ(help.next(snapshot, &entry), FALSE);

    HMODULE psapi = LoadLibraryA("psapi");
    auto enumerate =
        reinterpret_cast<EnumProcessModulesFunction>(GetProcAddress(psapi, "EnumProcessModules"));
    auto name = reinterpret_cast<GetModuleFileNameExAFunction>(GetProcAddress(psapi, "GetModuleFileNameExA"));
    DWORD needed = 0;
    EXPECT_EQ(enumerate(GetCurrentProcess(), nullptr, 0, &needed), TRUE);
    EXPECT_GT(needed, 2 * sizeof(HMODULE));
    EXPECT_EQ(enumerate(nullptr, nullptr, 0, &needed), FALSE);
    HMODULE first = nullptr;
    ASSERT_EQ(enumerate(GetCurrentProcess(), &first, sizeof(first), &needed), TRUE);
    char tiny[4];
    EXPECT_EQ(name(GetCurrentProcess(), first, tiny, sizeof(tiny)), 0u);
    char path[MAX_PATH];
    EXPECT_GT(name(GetCurrentProcess(), first, path, sizeof(path)), 0u);
    EXPECT_EQ(name(GetCurrentProcess(), nullptr, path, sizeof(path)), 0u);
}

// A module whose path is longer than the record holds is left out by tool
// help and fails the name call of the process status functions; no name is
// cut.
TEST(Win32ModulesTest, LongPathsAreLeftOutNeverCut)
{
    void* original = dlopen("libz.so.1", RTLD_NOW);
    const std::string source = LibraryPath(original);
    if (source.empty()) {
        GTEST_SKIP() << "no libz.so.1 to copy";
    }
    std::string base = (std::filesystem::temp_directory_path() / "MvWin32Modules.XXXXXX").string();
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    std::filesystem::path folder(base);
    while (folder.string().size() < MAX_PATH + 10) {
        folder /= std::string(40, 'd');
    }
    std::filesystem::create_directories(folder);
    const std::filesystem::path copy = folder / "libzcopy.so";
    std::filesystem::copy_file(source, copy);
    void* loaded = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loaded, nullptr) << dlerror();

    const std::vector<std::string> help = ToolHelpPaths();
    size_t failures = 0;
    const std::vector<std::string> status = ProcessStatusPaths(failures);
    EXPECT_EQ(failures, 1u);
    EXPECT_EQ(help, status);
    for (const std::string& path : help) {
        EXPECT_LT(path.size(), MAX_PATH);
        EXPECT_EQ(path.find("libzcopy"), std::string::npos);
    }
    dlclose(loaded);
    dlclose(original);
    std::filesystem::remove_all(base);
}

// The libraries loaded by name, and the modules of the process they list:
// the objects the dynamic linker has loaded, the program first, the kernel's
// virtual object (which has no file) left out.
#include "LibraryHold.h"
#include "ModuleHandleCounts.h"
#include "Win32Api.h"

#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct LoadedObject
{
    uintptr_t base;
    DWORD size;
    std::string path;
};

std::string ProgramPath()
{
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    return length > 0 && static_cast<size_t>(length) < buffer.size() ? std::string(buffer.data(), length)
                                                                     : std::string();
}

int AddObject(dl_phdr_info* info, size_t, void* data)
{
    auto& objects = *static_cast<std::vector<LoadedObject>*>(data);
    const bool program = objects.empty() && (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0');
    if (!program && (info->dlpi_name == nullptr || info->dlpi_name[0] != '/')) {
        return 0;
    }
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info->dlpi_phdr[index];
        if (header.p_type == PT_LOAD) {
            low = std::min<uintptr_t>(low, info->dlpi_addr + header.p_vaddr);
            high = std::max<uintptr_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
        }
    }
    if (high > low) {
        objects.push_back({low, static_cast<DWORD>(high - low), program ? ProgramPath() : info->dlpi_name});
    }
    return 0;
}

std::vector<LoadedObject> LoadedObjects()
{
    std::vector<LoadedObject> objects;
    dl_iterate_phdr(AddObject, &objects);
    return objects;
}

HMODULE HandleOf(const LoadedObject& object)
{
    return reinterpret_cast<HMODULE>(object.base);
}

const char* FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

struct Snapshot
{
    std::vector<LoadedObject> modules;
    size_t next = 0;
};

std::mutex snapshotMutex;
std::set<Snapshot*> openSnapshots;

HANDLE CurrentProcessHandle()
{
    return INVALID_HANDLE_VALUE;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId)
{
    if ((flags & TH32CS_SNAPMODULE) == 0 || (processId != 0 && processId != GetCurrentProcessId())) {
        return INVALID_HANDLE_VALUE;
    }
    auto* snapshot = new Snapshot{LoadedObjects()};
    const std::lock_guard lock(snapshotMutex);
    openSnapshots.insert(snapshot);
    return snapshot;
}

// A module whose names do not fit the record is left out, never cut.
BOOL NextModule(HANDLE handle, MODULEENTRY32* entry)
{
    const std::lock_guard lock(snapshotMutex);
    auto* snapshot = static_cast<Snapshot*>(handle);
    if (openSnapshots.count(snapshot) == 0 || entry == nullptr || entry->dwSize != sizeof(MODULEENTRY32)) {
        return FALSE;
    }
    while (snapshot->next < snapshot->modules.size()) {
        const LoadedObject& object = snapshot->modules[snapshot->next++];
        const char* name = FileNameOf(object.path);
        if (object.path.size() >= MAX_PATH || std::strlen(name) > MAX_MODULE_NAME32) {
            continue;
        }
        entry->th32ModuleID = 1;
        entry->th32ProcessID = GetCurrentProcessId();
        entry->GlblcntUsage = 1;
        entry->ProccntUsage = 1;
        entry->modBaseAddr = reinterpret_cast<BYTE*>(object.base);
        entry->modBaseSize = object.size;
        entry->hModule = HandleOf(object);
        std::strcpy(entry->szModule, name);
        std::strcpy(entry->szExePath, object.path.c_str());
        return TRUE;
    }
    return FALSE;
}

BOOL Module32First(HANDLE snapshot, MODULEENTRY32* entry)
{
    {
        const std::lock_guard lock(snapshotMutex);
        if (openSnapshots.count(static_cast<Snapshot*>(snapshot)) == 0) {
            return FALSE;
        }
        static_cast<Snapshot*>(snapshot)->next = 0;
    }
    return NextModule(snapshot, entry);
}

BOOL Module32Next(HANDLE snapshot, MODULEENTRY32* entry)
{
    return NextModule(snapshot, entry);
}

BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD size, LPDWORD needed)
{
    if (process != CurrentProcessHandle() || needed == nullptr || (modules == nullptr && size != 0)) {
        return FALSE;
    }
    const std::vector<LoadedObject> objects = LoadedObjects();
    const size_t room = size / sizeof(HMODULE);
    for (size_t index = 0; index < objects.size() && index < room; ++index) {
        modules[index] = HandleOf(objects[index]);
    }
    *needed = static_cast<DWORD>(objects.size() * sizeof(HMODULE));
    return TRUE;
}

// A path that does not fit the caller's buffer fails the call.
DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size)
{
    if (process != CurrentProcessHandle() || fileName == nullptr) {
        return 0;
    }
    for (const LoadedObject& object : LoadedObjects()) {
        if (HandleOf(object) == module) {
            if (object.path.size() >= size) {
                return 0;
            }
            std::strcpy(fileName, object.path.c_str());
            return static_cast<DWORD>(object.path.size());
        }
    }
    return 0;
}

struct Function
{
    const char* name;
    FARPROC address;
};

struct Library
{
    const char* name;
    std::vector<Function> functions;
};

template <typename Pointer> FARPROC AsProc(Pointer function)
{
    return reinterpret_cast<FARPROC>(function);
}

const std::vector<Library>& Libraries()
{
    static const std::vector<Library> libraries = {
        {"kernel32",
         {{"CreateToolhelp32Snapshot", AsProc(&CreateToolhelp32Snapshot)},
          {"Module32First", AsProc(&Module32First)},
          {"Module32Next", AsProc(&Module32Next)},
          {"CloseHandle", AsProc(&CloseHandle)}}},
        {"psapi",
         {{"EnumProcessModules", AsProc(&EnumProcessModules)},
          {"GetModuleFileNameExA", AsProc(&GetModuleFileNameExA)}}},
    };
    return libraries;
}

const Library* LibraryOf(HMODULE module)
{
    for (const Library& library : Libraries()) {
        if (reinterpret_cast<HMODULE>(const_cast<Library*>(&library)) == module) {
            return &library;
        }
    }
    return nullptr;
}

// Counted without allocating: a failed allocation would throw out of the
// API functions.
std::mutex loadsMutex;
// One count for each of the libraries above.
std::array<long, 2> loads{};

long& LoadCount(const Library& library)
{
    return loads.at(static_cast<size_t>(&library - Libraries().data()));
}

} // namespace

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (fileName == nullptr) {
        return nullptr;
    }
    for (const Library& library : Libraries()) {
        const std::string withSuffix = std::string(library.name) + ".dll";
        if ((strcasecmp(fileName, library.name) == 0 || strcasecmp(fileName, withSuffix.c_str()) == 0) &&
            !LibraryHold::Held(library.name, std::string())) {
            const std::lock_guard lock(loadsMutex);
            ++LoadCount(library);
            return reinterpret_cast<HMODULE>(const_cast<Library*>(&library));
        }
    }
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    const Library* library = LibraryOf(module);
    if (library == nullptr || procName == nullptr || LibraryHold::Held(library->name, procName)) {
        return nullptr;
    }
    for (const Function& function : library->functions) {
        if (std::strcmp(function.name, procName) == 0) {
            return function.address;
        }
    }
    return nullptr;
}

BOOL FreeLibrary(HMODULE module)
{
    const Library* library = LibraryOf(module);
    if (library == nullptr) {
        return FALSE;
    }
    const std::lock_guard lock(loadsMutex);
    if (long& count = LoadCount(*library); count > 0) {
        --count;
    }
    return TRUE;
}

HANDLE GetCurrentProcess()
{
    return CurrentProcessHandle();
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

BOOL CloseHandle(HANDLE handle)
{
    const std::lock_guard lock(snapshotMutex);
    const auto found = openSnapshots.find(static_cast<Snapshot*>(handle));
    if (found == openSnapshots.end()) {
        return FALSE;
    }
    delete *found;
    openSnapshots.erase(found);
    return TRUE;
}

size_t module_handle_counts::OpenSnapshots()
{
    const std::lock_guard lock(snapshotMutex);
    return openSnapshots.size();
}

long module_handle_counts::LoadsOf(const char* library)
{
    const std::lock_guard lock(loadsMutex);
    for (const Library& known : Libraries()) {
        if (library != nullptr && strcasecmp(known.name, library) == 0) {
            return LoadCount(known);
        }
    }
    return 0;
}

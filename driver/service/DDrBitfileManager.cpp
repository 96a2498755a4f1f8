#include "DDrBitfileManager.h"

#include "DDrDesc.h"
#include "UTlFile.h"
#include "UTlIniFile.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct SearchPaths
{
    std::mutex mutex;
    std::array<std::string, DDrBitfileManager::Slots> slots{"./"};
    bool iniRead = false;
};

// Shared by every thread of the process; one lock keeps the texts whole.
SearchPaths& Paths()
{
    static SearchPaths paths;
    return paths;
}

const char* FileNameOf(DDrModelId model)
{
    switch (static_cast<uint32_t>(model)) {
    case 88:
        return "JR596.bit";
    case 89:
        return "JR576.bit";
    case 90:
        return "JR598.bit";
    default:
        return nullptr;
    }
}

void ReadIniFolder(SearchPaths& paths)
{
    paths.slots.fill("");
    paths.slots[0] = "./";
    const UTlIniFile ini("MvDrv4.ini", "MorvaneDxDir");
    const std::string& folder = ini.GetValue("FPGAPATH=");
    if (!folder.empty() && folder.size() <= DDrBitfileManager::MaxFolderLength) {
        paths.slots[1] = folder;
    }
    paths.iniRead = true;
}

} // namespace

int32_t DDrBitfileManager::FindFpgaFilePath(const DDrDesc& descriptor, char* path, int32_t size)
{
    const char* name = FileNameOf(descriptor.GetModelId());
    if (name == nullptr || path == nullptr || size <= 0) {
        return NotFound;
    }
    SearchPaths& paths = Paths();
    std::lock_guard lock(paths.mutex);
    if (!paths.iniRead) {
        ReadIniFolder(paths);
    }
    for (const std::string& folder : paths.slots) {
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
        if (candidate.size() + 1 > static_cast<size_t>(size)) {
            continue;
        }
        if (UTlFile::FileExist(candidate) == 0) {
            std::memcpy(path, candidate.c_str(), candidate.size() + 1);
            return 0;
        }
    }
    return NotFound;
}

int32_t DDrBitfileManager::AddSearchPath(const char* folder)
{
    if (folder == nullptr) {
        return TooLong;
    }
    SearchPaths& paths = Paths();
    std::lock_guard lock(paths.mutex);
    for (std::string& slot : paths.slots) {
        if (!slot.empty()) {
            continue;
        }
        std::string stored = folder;
        if (stored.empty() || (stored.back() != '/' && stored.back() != '\\')) {
            stored += '/';
        }
        if (stored.size() > MaxFolderLength) {
            return TooLong;
        }
        slot = stored;
        return 0;
    }
    return NoSlotFree;
}

int32_t DDrBitfileManager::RemoveSearchPath(const char* folder)
{
    if (folder == nullptr) {
        return NotFound;
    }
    SearchPaths& paths = Paths();
    std::lock_guard lock(paths.mutex);
    const std::string wanted(folder, strnlen(folder, MaxFolderLength + 1));
    for (std::string& slot : paths.slots) {
        if (!slot.empty() && slot == wanted) {
            slot.clear();
            return 0;
        }
    }
    return NotFound;
}

int32_t DDrBitfileManager::ClearSearchPath()
{
    SearchPaths& paths = Paths();
    std::lock_guard lock(paths.mutex);
    paths.slots.fill("");
    paths.slots[0] = "./";
    paths.iniRead = false;
    return 0;
}

#include "DiskSpaceHold.h"

#include <mutex>

namespace {
std::mutex diskHoldMutex;
bool diskHeld = false;
std::optional<uint64_t> diskHeldFreeBytes;
} // namespace

DiskSpaceHold::DiskSpaceHold(std::optional<uint64_t> freeBytes)
{
    const std::lock_guard lock(diskHoldMutex);
    diskHeld = true;
    diskHeldFreeBytes = freeBytes;
}

DiskSpaceHold::~DiskSpaceHold()
{
    const std::lock_guard lock(diskHoldMutex);
    diskHeld = false;
    diskHeldFreeBytes.reset();
}

bool DiskSpaceHold::Held(std::optional<uint64_t>& freeBytes)
{
    const std::lock_guard lock(diskHoldMutex);
    freeBytes = diskHeldFreeBytes;
    return diskHeld;
}

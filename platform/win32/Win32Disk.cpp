// The free space of a folder.
#include "DiskSpaceHold.h"
#include "Win32Api.h"

#include <sys/statvfs.h>

BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, ULARGE_INTEGER* freeBytesAvailable, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes)
{
    std::optional<uint64_t> heldFree;
    if (DiskSpaceHold::Held(heldFree)) {
        if (!heldFree) {
            return FALSE;
        }
        for (ULARGE_INTEGER* out : {freeBytesAvailable, totalBytes, totalFreeBytes}) {
            if (out != nullptr) {
                out->QuadPart = *heldFree;
            }
        }
        return TRUE;
    }
    // Windows takes a null name for the current folder's disk.
    struct statvfs info = {};
    if (statvfs(directoryName != nullptr ? directoryName : ".", &info) != 0) {
        return FALSE;
    }
    const uint64_t unit = info.f_frsize;
    if (freeBytesAvailable != nullptr) {
        freeBytesAvailable->QuadPart = unit * info.f_bavail;
    }
    if (totalBytes != nullptr) {
        totalBytes->QuadPart = unit * info.f_blocks;
    }
    if (totalFreeBytes != nullptr) {
        totalFreeBytes->QuadPart = unit * info.f_bfree;
    }
    return TRUE;
}

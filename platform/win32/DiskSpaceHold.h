#pragma once

#include <cstdint>
#include <optional>

// GetDiskFreeSpaceExA asks the file system (statvfs). While a DiskSpaceHold
// exists (one at a time), it answers every folder with the free bytes given,
// or fails when none are given, so tests can show what a caller does with a
// known or an unreadable free space.
class DiskSpaceHold
{
public:
    explicit DiskSpaceHold(std::optional<uint64_t> freeBytes);
    ~DiskSpaceHold();
    DiskSpaceHold(const DiskSpaceHold&) = delete;
    DiskSpaceHold& operator=(const DiskSpaceHold&) = delete;

    // True while a hold exists; then freeBytes is what it gives, if any.
    static bool Held(std::optional<uint64_t>& freeBytes);
};

#pragma once

#include <cstdint>

class DDrDesc;

// A process-wide list of folders in which the bit file of a time-to-digital
// converter is looked for: "./" first, then the folder of the ini key
// "FPGAPATH=" (read on the first search after start or after a clear), then
// the folders added. Folders and built paths that do not fit are skipped,
// never cut, so a search never names another file.
class DDrBitfileManager
{
public:
    static constexpr int32_t Slots = 8;
    static constexpr int32_t MaxFolderLength = 511;
    static constexpr int32_t NotFound = -3;
    static constexpr int32_t TooLong = -1;
    static constexpr int32_t NoSlotFree = -2;

    // 0 with the full path in the buffer (of `size` bytes), or -3.
    static int32_t FindFpgaFilePath(const DDrDesc& descriptor, char* path, int32_t size);
    static int32_t AddSearchPath(const char* folder);
    static int32_t RemoveSearchPath(const char* folder);
    static int32_t ClearSearchPath();
};

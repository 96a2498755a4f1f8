#pragma once

#include <cstdint>

// The A32 addresses one scan hands out: register windows, data windows and
// bridge register groups, each region a next-free address and its end. A
// card whose windows do not fit what is left of every region is refused.
class DDrVmeBusAlloc
{
public:
    struct Region
    {
        uint32_t next;
        uint32_t end;

        bool Fits(uint32_t bytes) const { return uint64_t{next} + bytes <= end; }
    };

    static constexpr uint32_t RegisterStart = 0xCFF00000;
    static constexpr uint32_t RegisterEnd = 0xCFFF0000;
    static constexpr uint32_t DataStart = 0xCF000000;
    static constexpr uint32_t DataEnd = 0xCFF00000;
    static constexpr uint32_t GroupStart = 0xCFFF0000;
    static constexpr uint32_t GroupEnd = 0xCFFFF000;
    static constexpr uint32_t DataStep = 0x100000;
    static constexpr uint32_t GroupStep = 0x1000;

    // The register region a card takes: twice its device window's 32 or 64 KB.
    static constexpr uint32_t RegisterStep(uint32_t deviceWindow) { return 2 * deviceWindow; }

    bool Fits(uint32_t deviceWindow) const
    {
        return registers.Fits(RegisterStep(deviceWindow)) && data.Fits(DataStep) && groups.Fits(GroupStep);
    }

    Region registers{RegisterStart, RegisterEnd};
    Region data{DataStart, DataEnd};
    Region groups{GroupStart, GroupEnd};
};

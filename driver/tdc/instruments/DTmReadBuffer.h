#pragma once

#include <cstdint>

// Where a typed read of the time-to-digital records lands in a caller's data
// array: the array's start rounded up to a multiple of 4, and the whole
// records that fit between that start and the array's end. The padding is
// taken off the room offered, so an unaligned array is never written past
// its end; the byte size is carried unsigned in 64 bits.
class DTmReadBuffer
{
public:
    static constexpr uint64_t Alignment = 4;

    DTmReadBuffer(void* dataArray, uint32_t sizeInBytes);

    void* GetStart() const { return m_start; }
    uint64_t GetRoomInBytes() const { return m_room; }
    // The records of elementSize bytes (not 0) that fit.
    uint32_t GetCapacity(uint32_t elementSize) const;

private:
    void* m_start;
    uint64_t m_room;
};

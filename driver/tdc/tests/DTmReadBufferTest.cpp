#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DTmReadBuffer.h"

namespace {

constexpr uint8_t Guard = 0x5A;
constexpr uint8_t Written = 0xA5;

// The element sizes of the typed reads: samples and hits, ramps, sines.
constexpr uint32_t ElementSizes[] = {4, 8, 32};

// Every misalignment and size around the element sizes: the records the
// buffer offers start aligned, stay inside the array and are as many as fit.
TEST(DTmReadBuffer, OffersTheWholeRecordsBetweenTheAlignedStartAndTheArraysEnd)
{
    alignas(8) static uint8_t memory[128];
    for (uint32_t offset = 0; offset < 4; ++offset) {
        for (uint32_t size = 0; size <= 70; ++size) {
            uint8_t* array = memory + 8 + offset;
            const DTmReadBuffer buffer(array, size);
            const auto* start = static_cast<uint8_t*>(buffer.GetStart());
            const uint8_t* end = array + size;
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(start) % DTmReadBuffer::Alignment);
            EXPECT_GE(start, array);
            EXPECT_LT(start, array + 4);
            EXPECT_EQ(static_cast<uint64_t>(std::max<std::ptrdiff_t>(end - start, 0)),
                      buffer.GetRoomInBytes());
            for (const uint32_t element : ElementSizes) {
                const uint64_t capacity = buffer.GetCapacity(element);
                EXPECT_LE(capacity * element, buffer.GetRoomInBytes())
                    << offset << " " << size << " " << element;
                EXPECT_GT((capacity + 1) * element, buffer.GetRoomInBytes()) << offset << " " << size;
            }
        }
    }
}

// Filling what an unaligned array offers leaves the bytes behind it alone;
// offering the unrounded size wrote up to 3 bytes past the end.
TEST(DTmReadBuffer, FillingTheOfferedRecordsOfAnUnalignedArrayStaysInsideIt)
{
    for (uint32_t offset = 1; offset < 4; ++offset) {
        constexpr uint32_t size = 64;
        std::vector<uint8_t> memory(size + 16, Guard);
        uint8_t* array = memory.data() + 4 + offset;
        const DTmReadBuffer buffer(array, size);
        const uint32_t capacity = buffer.GetCapacity(8);
        EXPECT_EQ(7u, capacity);
        std::memset(buffer.GetStart(), Written, capacity * 8u);
        EXPECT_TRUE(
            std::all_of(array + size, memory.data() + memory.size(), [](uint8_t b) { return b == Guard; }));
    }
}

TEST(DTmReadBuffer, ANullArrayOrOneShorterThanItsPaddingOffersNothing)
{
    EXPECT_EQ(0u, DTmReadBuffer(nullptr, 0).GetCapacity(4));
    alignas(4) static uint8_t memory[8];
    const DTmReadBuffer shortBuffer(memory + 1, 2);
    EXPECT_EQ(0u, shortBuffer.GetRoomInBytes());
    EXPECT_EQ(0u, shortBuffer.GetCapacity(4));
}

// The largest 32-bit size keeps its value through the 64-bit room.
TEST(DTmReadBuffer, TheLargestSizeIsCarriedUnsigned)
{
    alignas(4) static uint8_t memory[8];
    const DTmReadBuffer buffer(memory + 1, UINT32_MAX);
    EXPECT_EQ(uint64_t{UINT32_MAX} - 3, buffer.GetRoomInBytes());
    EXPECT_EQ((uint64_t{UINT32_MAX} - 3) / 32, buffer.GetCapacity(32));
}

} // namespace

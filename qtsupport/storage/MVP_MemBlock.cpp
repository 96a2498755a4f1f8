#include "MVP_MemBlock.h"

#include "MVP_LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <limits>

MVP_MemBlock::~MVP_MemBlock() = default;

uint8_t* MVP_MemBlock::Append(const void* data, uint32_t length)
{
    uint8_t* at = Reserve(length);
    if (at != nullptr && length > 0) {
        std::memcpy(at, data, length);
    }
    return at;
}

uint8_t* MVP_MemBlock::Reserve(uint32_t length)
{
    constexpr uint64_t largest = std::numeric_limits<uint32_t>::max();
    const uint64_t wanted = uint64_t{used} + length;
    if (wanted > largest) {
        return nullptr;
    }
    const uint64_t capacity = Capacity();
    if (wanted >= capacity) {
        const uint64_t grown = std::min(largest, std::max({wanted, 2 * capacity, uint64_t{64}}));
        storage.resize(static_cast<qsizetype>(grown));
    }
    uint8_t* at = Data() + used;
    used = static_cast<uint32_t>(wanted);
    return at;
}

uint8_t* MVP_MemBlock::Reset(uint32_t capacity)
{
    used = 0;
    storage.resize(static_cast<qsizetype>(capacity));
    return Data();
}

const uint8_t* MVP_MemBlock::End() const
{
    // A first word past the used bytes ends the block at them.
    return used < 4 ? Data() + used : Data() + std::min(MVP_LittleEndian::UInt32(Data()), used);
}

uint32_t MVP_MemBlock::ReceivedSize(const uint8_t* data, size_t received, size_t headerSize, uint32_t tag)
{
    if (received < headerSize || headerSize < 8 || MVP_LittleEndian::UInt32(data + 4) != tag) {
        return 0;
    }
    const uint32_t announced = MVP_LittleEndian::UInt32(data);
    return announced >= headerSize && announced <= received ? announced : 0;
}

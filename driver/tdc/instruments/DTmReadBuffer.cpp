#include "DTmReadBuffer.h"

DTmReadBuffer::DTmReadBuffer(void* dataArray, uint32_t sizeInBytes)
{
    const auto address = reinterpret_cast<std::uintptr_t>(dataArray);
    const uint64_t padding = (Alignment - address % Alignment) % Alignment;
    m_start = static_cast<char*>(dataArray) + padding;
    m_room = sizeInBytes > padding ? sizeInBytes - padding : 0;
}

uint32_t DTmReadBuffer::GetCapacity(uint32_t elementSize) const
{
    // The room never exceeds the 32-bit size it came from.
    return static_cast<uint32_t>(m_room / elementSize);
}

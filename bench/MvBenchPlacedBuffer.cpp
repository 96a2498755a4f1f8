#include "MvBenchPlacedBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

uint8_t* AllocatePages(size_t bytes)
{
    const size_t rounded = (bytes + MvBenchPlacedBuffer::OffsetBytes + MvBenchPlacedBuffer::PageBytes - 1) /
                           MvBenchPlacedBuffer::PageBytes * MvBenchPlacedBuffer::PageBytes;
    void* const block = std::aligned_alloc(MvBenchPlacedBuffer::PageBytes, rounded);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<uint8_t*>(block);
}

} // namespace

void MvBenchPlacedBuffer::Release::operator()(uint8_t* block) const
{
    std::free(block);
}

MvBenchPlacedBuffer::MvBenchPlacedBuffer(size_t bytes, uint8_t fill)
    : m_block(AllocatePages(bytes)), m_data(m_block.get() + OffsetBytes), m_bytes(bytes)
{
    std::memset(m_data, fill, bytes);
}

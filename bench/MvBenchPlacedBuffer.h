#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A buffer placed as the library's large buffers are: at a page boundary
// plus one cache line. Two vectors from the allocator land 16 bytes apart
// modulo a page, where glibc's memcpy takes a slow path on some processors
// (a twentieth of its bandwidth), so a baseline copied between them would
// flatter whatever it judges. Both ends of every baseline copy are placed
// alike, and so is the array a read fills.
class MvBenchPlacedBuffer
{
public:
    static constexpr size_t PageBytes = 4096;
    static constexpr size_t OffsetBytes = 64;

    // The bytes are set to fill.
    MvBenchPlacedBuffer(size_t bytes, uint8_t fill);

    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    template <typename T> T* As() { return reinterpret_cast<T*>(m_data); }
    size_t Size() const { return m_bytes; }

private:
    struct Release
    {
        void operator()(uint8_t* block) const;
    };

    std::unique_ptr<uint8_t, Release> m_block;
    uint8_t* m_data;
    size_t m_bytes;
};

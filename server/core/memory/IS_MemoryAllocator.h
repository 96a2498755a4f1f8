#pragma once

#include <mutex>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class MV_StatusEmitter;

// Allocates the memory blocks of the data arrays and logs each allocation
// through its emitter "Memory Manager"; keeps the size of every block and
// the total allocated.
class IS_MemoryAllocator
{
public:
    IS_MemoryAllocator();
    ~IS_MemoryAllocator();
    IS_MemoryAllocator(const IS_MemoryAllocator&) = delete;
    IS_MemoryAllocator& operator=(const IS_MemoryAllocator&) = delete;

    // blockCount × blockSize × elementSize bytes, or null (logged) when
    // they cannot be had or their size does not fit in 64 bits.
    uint8_t* Allocate(const QString& name, uint8_t** address, uint64_t blockSize, uint64_t elementSize,
                      uint64_t blockCount);
    void Free(uint8_t* block);
    uint64_t AllocatedBytes() const;
    MV_StatusEmitter* Emitter() const { return m_emitter.get(); }

private:
    mutable std::mutex m_mutex;
    std::map<uint8_t*, uint8_t*> m_addresses;
    std::map<uint8_t*, uint64_t> m_sizes;
    uint64_t m_allocated = 0;
    std::unique_ptr<MV_StatusEmitter> m_emitter;
};

#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// A growable byte block: the byte array's size is the capacity, the used
// size counts the bytes written so far. Its sizes stay within 32 bits, as
// every block carries its size in a 32-bit word.
class MVP_MemBlock
{
public:
    MVP_MemBlock() = default;
    MVP_MemBlock(const MVP_MemBlock&) = delete;
    MVP_MemBlock& operator=(const MVP_MemBlock&) = delete;
    virtual ~MVP_MemBlock();

    // Copies length bytes behind the used ones; their address, or null when
    // the block would pass 32 bits (then nothing changes).
    virtual uint8_t* Append(const void* data, uint32_t length);
    // Grows the storage when used size + length reaches the capacity, to the
    // largest of that sum, twice the capacity and 64 bytes; adds length to
    // the used size and gives the old end, or null past 32 bits.
    virtual uint8_t* Reserve(uint32_t length);

    // Used size 0, storage of the given capacity; gives its start.
    uint8_t* Reset(uint32_t capacity);
    // The block start plus the size in its first word.
    const uint8_t* End() const;

    // The size word of a received block: its first word, when the bytes
    // received hold a header of headerSize bytes with the tag at offset 4 and
    // the size lies between the header and the bytes received; else 0.
    static uint32_t ReceivedSize(const uint8_t* data, size_t received, size_t headerSize, uint32_t tag);

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(storage.data()); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(storage.constData()); }
    uint32_t Size() const { return used; }
    uint32_t Capacity() const { return static_cast<uint32_t>(storage.size()); }
    // The used bytes as an array (a copy).
    QByteArray Bytes() const { return storage.left(used); }

private:
    QByteArray storage;
    uint32_t used = 0;
};

#pragma once

#include <cstddef>
#include <cstdint>

// The array of an LV-form argument: the address of a handle, which points to
// a pointer to a block whose first 32-bit word is the dimension, the elements
// following it. The elements start 4 bytes into the block, so whatever lies
// there is read and written byte-wise, never through a wider pointer.
class MvDrvLVArray
{
public:
    // The first element, or null when the argument, the handle or the block
    // pointer is null. The dimension word is not read.
    static void* Elements(int32_t*** arrayHandle)
    {
        if (arrayHandle == nullptr || *arrayHandle == nullptr || **arrayHandle == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<unsigned char*>(**arrayHandle) + DimensionBytes;
    }

private:
    static constexpr size_t DimensionBytes = 4;
};

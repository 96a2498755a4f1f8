#pragma once

#include "ArrayAllocationCeiling.h"

#include <cstddef>
#include <new>

// Replaces the array allocation without throwing of the test executable
// whose one source includes this header (a second source including it fails
// to link); its other sources include ArrayAllocationCeiling.h alone. An
// allocation under the ceiling is served as the standard one is, by the
// throwing allocation with its failure caught.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (ArrayAllocationCeiling::Refuses(size)) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

#pragma once

#include <cstdint>

#include "MvModelOption.h"

// The generator memory options of the model-option table (M1M to M16M):
// the memory per channel in samples and the segments it allows. Both
// generator descriptors answer and add them alike.
struct GEnMemoryOption
{
    uint32_t id;
    int32_t memory;
    int32_t maxSegs;

    // The row of the option, or none.
    static const GEnMemoryOption* Find(const MvModelOption& option)
    {
        static constexpr GEnMemoryOption Options[] = {{10, 0x100000, 2000},
                                                      {11, 0x200000, 4000},
                                                      {12, 0x400000, 8000},
                                                      {13, 0x800000, 8000},
                                                      {14, 0x1000000, 8000}};
        for (const GEnMemoryOption& row : Options) {
            if (row.id == option.id) {
                return &row;
            }
        }
        return nullptr;
    }
};

#pragma once

#include <cstdint>

// One entry of the model option vocabulary: memory sizes, sync-bus presence,
// front-end and firmware variants.
struct MvModelOption
{
    // The value of an option that carries none (all ones).
    static constexpr int32_t NoValue = -1;

    uint32_t id;
    const char* name;
    int32_t value;
};

#pragma once

#include <cstdint>

// The verdict of one channel's DAC built-in self-test: 1 passed, 0 failed.
struct GEnDac973xTestBist
{
    int32_t passed = 0;

    bool operator==(const GEnDac973xTestBist&) const = default;
};

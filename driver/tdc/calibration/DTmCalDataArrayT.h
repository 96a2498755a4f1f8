#pragma once

#include <cstdint>

// A caller-owned array of raw records that a calibration fills: the owner
// allocates `data` for `capacity` records; `count` records are held, and
// `readSize` is the size of the read under way (0 between reads).
template <typename Record> struct DTmCalDataArrayT
{
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t readSize = 0;
    Record* data = nullptr;
};

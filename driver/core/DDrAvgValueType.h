#pragma once

#include <cstdint>

// The storage behind the value pointer of an averager setting by name: the
// untyped C functions leave it to the name, the typed ones say what the
// caller's storage holds, so that a name of the other type is refused before
// anything is read or written.
enum class DDrAvgValueType : int32_t
{
    ByName = 0,
    Int32 = 1,
    Real64 = 2
};

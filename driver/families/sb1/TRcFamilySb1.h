#pragma once

#include <cstdint>

// The sync-bus-1 digitizer and averager family as the layers below it meet
// it: what it enters in their hooks and tables. Whoever loads the library
// calls Register once, before any descriptor is decoded; an explicit call,
// so that no linker drops the family from a static library.
class TRcFamilySb1
{
public:
    // The model table's descriptor kinds of the family's descriptor classes.
    static constexpr int32_t DescKindKX826 = 2;
    static constexpr int32_t DescKindKX823 = 3;
    static constexpr int32_t DescKindHQxxx = 4;
    static constexpr int32_t DescKindKX996 = 5;
    // The board types of the KX996 boards, of the KX823 boards and of the
    // HQxxx averagers.
    static constexpr int32_t BoardTypeKX996 = -4;
    static constexpr int32_t BoardTypeKX996B = -3;
    static constexpr int32_t BoardTypeKX823 = -6;
    static constexpr int32_t BoardTypeHQxxx = -5;

    // The internal-clock scales of the KX996 boards, the descriptor classes
    // of the four kinds, the KX996, KX823 and HQxxx board classes and the
    // HQxxx simulated module.
    static void Register();
};

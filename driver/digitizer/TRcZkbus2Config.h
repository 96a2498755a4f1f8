#pragma once

#include <cstdint>

#include "TRcZkbus2ConfigStruct.h"

class TRcDescBoardA;

// The fixed configurations of chains of modules on the second
// synchronisation bus: for each length of chain and each position in it, the
// clock mode, inversion and delay the module must take.
class TRcZkbus2Config
{
public:
    // The chains of the boards whose channel combination is 5, 6, 11, 13 or
    // 16 hold at most three modules; the others at most five.
    static constexpr int32_t KX858Chains = 6;
    static constexpr int32_t KX858Positions = 5;
    static constexpr int32_t KX308Chains = 4;
    static constexpr int32_t KX308Positions = 3;

    static const TRcZkbus2ConfigStruct s_configs_KX858[KX858Chains][KX858Positions];
    static const TRcZkbus2ConfigStruct s_configs_KX308[KX308Chains][KX308Positions];

    // A board without a demultiplexer, and a chain or position beyond the
    // table, take the empty entry (0, -1, -1).
    static TRcZkbus2ConfigStruct GetConfig(const TRcDescBoardA& desc, int32_t modules, int32_t position);
    // The last position of the chain whose module drives the clock (mode 0 or
    // 8 to 16); -1 when none does.
    static int32_t GetZKBus2MasterPos(const TRcDescBoardA& desc, uint32_t modules);
};

#include "TRcZkbus2Config.h"

#include <algorithm>
#include <limits>

#include "TRcDescBoardA.h"

namespace {

constexpr TRcZkbus2ConfigStruct Zkbus2Empty{0, -1, -1};

bool Zkbus2IsShortChainBoard(const TRcDescBoardA& desc)
{
    const TRcDescBoardA::Combination combination = desc.GetChanCombination();
    return combination == 5 || combination == 6 || combination == 11 || combination == 13 ||
           combination == 16;
}

bool Zkbus2DrivesClock(int32_t clockMode)
{
    return clockMode == 0 || (clockMode >= 8 && clockMode <= 16);
}

} // namespace

const TRcZkbus2ConfigStruct TRcZkbus2Config::s_configs_KX858[KX858Chains][KX858Positions] = {
    {Zkbus2Empty, Zkbus2Empty, Zkbus2Empty, Zkbus2Empty, Zkbus2Empty},
    {{0, 0, 0}, Zkbus2Empty, Zkbus2Empty, Zkbus2Empty, Zkbus2Empty},
    {{17, 1, 0}, {8, 0, 1}, Zkbus2Empty, Zkbus2Empty, Zkbus2Empty},
    {{17, 1, 0}, {10, 0, 1}, {18, 1, 0}, Zkbus2Empty, Zkbus2Empty},
    {{17, 0, 0}, {25, 1, 1}, {10, 0, 2}, {18, 1, 1}, Zkbus2Empty},
    {{17, 0, 0}, {25, 1, 1}, {10, 0, 2}, {26, 1, 1}, {18, 0, 0}},
};

const TRcZkbus2ConfigStruct TRcZkbus2Config::s_configs_KX308[KX308Chains][KX308Positions] = {
    {Zkbus2Empty, Zkbus2Empty, Zkbus2Empty},
    {{0, 0, 0}, Zkbus2Empty, Zkbus2Empty},
    {{17, 1, 0}, {8, 0, 1}, Zkbus2Empty},
    {{17, 0, 0}, {25, 1, 1}, {8, 0, 2}},
};

TRcZkbus2ConfigStruct TRcZkbus2Config::GetConfig(const TRcDescBoardA& desc, int32_t modules, int32_t position)
{
    if (desc.GetDemuxType() == 0 || modules < 0 || position < 0) {
        return Zkbus2Empty;
    }
    if (Zkbus2IsShortChainBoard(desc)) {
        return modules < KX308Chains && position < KX308Positions ? s_configs_KX308[modules][position]
                                                                  : Zkbus2Empty;
    }
    return modules < KX858Chains && position < KX858Positions ? s_configs_KX858[modules][position]
                                                              : Zkbus2Empty;
}

// Every position beyond the table holds the empty entry, whose mode 0 counts
// as driving the clock: a longer chain answers its last position at once.
int32_t TRcZkbus2Config::GetZKBus2MasterPos(const TRcDescBoardA& desc, uint32_t modules)
{
    const int32_t chain =
        static_cast<int32_t>(std::min<uint32_t>(modules, std::numeric_limits<int32_t>::max()));
    for (int32_t position = chain - 1; position >= 0; --position) {
        if (Zkbus2DrivesClock(GetConfig(desc, chain, position).clockMode)) {
            return position;
        }
    }
    return -1;
}

#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

class TRcDesc;

// One set of trigger delay constants of a sync-bus-1 model: the adjustments
// of the first master converter rates ("trDelAdj", units of 10 ps) and the
// trigger delays of channels ("trChDel", channel -1 being the external
// trigger input).
struct TRcDescDelaySet
{
    std::vector<int16_t> adjustments;
    std::vector<std::pair<int32_t, int16_t>> channelDelays;

    // Clears the four adjustments, then writes the set's values.
    void Apply(TRcDesc& desc) const;
    // The set of the index; past the list, only the clearing of the
    // adjustments.
    static void Apply(TRcDesc& desc, const std::vector<TRcDescDelaySet>& sets, int32_t which);
};

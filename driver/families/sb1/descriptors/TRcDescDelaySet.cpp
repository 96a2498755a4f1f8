#include "TRcDescDelaySet.h"

#include "TRcDesc.h"

namespace {

constexpr int32_t DelaySetAdjustments = 4;

} // namespace

void TRcDescDelaySet::Apply(TRcDesc& desc) const
{
    for (int32_t index = 0; index < DelaySetAdjustments; ++index) {
        desc.SetNamed("trDelAdj", 0, index);
    }
    int32_t index = 0;
    for (const int16_t adjustment : adjustments) {
        desc.SetNamed("trDelAdj", adjustment, index++);
    }
    for (const auto& [channel, delay] : channelDelays) {
        desc.SetTrigChannelDelay(channel, delay);
    }
}

void TRcDescDelaySet::Apply(TRcDesc& desc, const std::vector<TRcDescDelaySet>& sets, int32_t which)
{
    if (which >= 0 && static_cast<std::size_t>(which) < sets.size()) {
        sets[static_cast<std::size_t>(which)].Apply(desc);
    } else {
        TRcDescDelaySet{}.Apply(desc);
    }
}

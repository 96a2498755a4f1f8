#include "TRcTOR866.h"

#include "TRcDesc.h"

namespace {

constexpr int64_t Tor866SamplesPerConverter = 16384;
constexpr int32_t Tor866MaxIntSegments = 1000;

} // namespace

// Both factors are signed bytes of the descriptor; a negative product wraps,
// as the unsigned depth it is compared with does.
uint64_t TRcTOR866::NbrIntSamplesPerChan(const TRcDesc& desc)
{
    const int64_t demux = static_cast<int8_t>(desc.GetDigMuxFactor());
    const int64_t converters = static_cast<int8_t>(desc.GetNbrOfADCsPerChannel());
    return static_cast<uint64_t>(demux * converters * Tor866SamplesPerConverter);
}

int32_t TRcTOR866::MaxNbrIntSegments()
{
    return Tor866MaxIntSegments;
}

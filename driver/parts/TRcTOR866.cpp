#include "TRcTOR866.h"

#include "TRcDesc.h"

namespace {

constexpr int64_t Tor866SamplesPerConverter = 16384;
constexpr int32_t Tor866MaxIntSegments = 1000;

// The low byte of a descriptor count, as the signed byte the image holds.
int64_t Tor866SignedByte(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value) & 0xFFu;
    return static_cast<int64_t>(bits) - ((bits & 0x80u) != 0 ? 0x100 : 0);
}

} // namespace

// Both factors are signed bytes of the descriptor; a negative product wraps,
// as the unsigned depth it is compared with does.
uint64_t TRcTOR866::NbrIntSamplesPerChan(const TRcDesc& desc)
{
    const int64_t demux = Tor866SignedByte(desc.GetDigMuxFactor());
    const int64_t converters = Tor866SignedByte(desc.GetNbrOfADCsPerChannel());
    return static_cast<uint64_t>(demux * converters * Tor866SamplesPerConverter);
}

int32_t TRcTOR866::MaxNbrIntSegments()
{
    return Tor866MaxIntSegments;
}

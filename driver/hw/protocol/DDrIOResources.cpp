#include "DDrIOResources.h"

#include "DDrIOWire.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t ResourceLocationOffset = 52;
constexpr uint32_t ResourceServerOffset = 32;

} // namespace

void DDrIOResources::Encode(uint8_t* bytes) const
{
    const uint32_t fields[] = {controlPhysical, controlAddress, controlSize, directPhysical,
                               directAddress,   directSize,     bus,         slot};
    uint32_t offset = 0;
    for (uint32_t field : fields) {
        DDrIOWire::Store32(bytes + offset, field);
        offset += 4;
    }
    for (uint32_t i = 0; i < ServerWords; ++i) {
        DDrIOWire::Store32(bytes + ResourceServerOffset + 4 * i, server[i]);
    }
    std::memset(bytes + ResourceLocationOffset, 0, LocationBytes);
    const size_t length = std::min<size_t>(location.size(), LocationBytes - 1);
    std::memcpy(bytes + ResourceLocationOffset, location.data(), length);
}

bool DDrIOResources::Decode(const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length < Bytes) {
        return false;
    }
    uint32_t* fields[] = {&controlPhysical, &controlAddress, &controlSize, &directPhysical,
                          &directAddress,   &directSize,     &bus,         &slot};
    uint32_t offset = 0;
    for (uint32_t* field : fields) {
        *field = DDrIOWire::Load32(bytes + offset);
        offset += 4;
    }
    for (uint32_t i = 0; i < ServerWords; ++i) {
        server[i] = DDrIOWire::Load32(bytes + ResourceServerOffset + 4 * i);
    }
    const auto* text = reinterpret_cast<const char*>(bytes + ResourceLocationOffset);
    location.assign(text, strnlen(text, LocationUsed));
    return true;
}

#include "MVP_TraceGroup.h"

#include "MVP_LittleEndian.h"

double MVP_TraceGroup::SamplingFrequency() const
{
    return MVP_LittleEndian::Double(at);
}

double MVP_TraceGroup::Delay() const
{
    return MVP_LittleEndian::Double(at + 8);
}

double MVP_TraceGroup::TimeOffset() const
{
    return MVP_LittleEndian::Double(at + 16);
}

double MVP_TraceGroup::Time2ndOffset() const
{
    return MVP_LittleEndian::Double(at + 24);
}

double MVP_TraceGroup::Time3rdOffset() const
{
    return MVP_LittleEndian::Double(at + 32);
}

int32_t MVP_TraceGroup::NbrSegments() const
{
    return MVP_LittleEndian::Int32(at + 40);
}

int32_t MVP_TraceGroup::NbrSamples() const
{
    return MVP_LittleEndian::Int32(at + 44);
}

int32_t MVP_TraceGroup::PartCount() const
{
    return MVP_LittleEndian::Int32(at + 48);
}

std::optional<size_t> MVP_TraceGroup::PartOffset(int32_t n) const
{
    if (n < 0 || n > PartCount()) {
        return std::nullopt;
    }
    size_t offset = ImageSize;
    for (int32_t k = 0; k < n; ++k) {
        if (available - offset < MVP_TracePart::HeadSize) {
            return std::nullopt;
        }
        const int64_t size = MVP_TracePart::Size(at + offset);
        if (size < 0 || static_cast<uint64_t>(size) > available - offset) {
            return std::nullopt;
        }
        offset += static_cast<size_t>(size);
    }
    return offset;
}

const uint8_t* MVP_TraceGroup::Part(int32_t n) const
{
    const auto offset = PartOffset(n);
    return offset ? at + *offset : nullptr;
}

std::optional<std::vector<MVP_TracePart>> MVP_TraceGroup::Parts() const
{
    const auto end = PartOffset(PartCount());
    if (!end) {
        return std::nullopt;
    }
    std::vector<MVP_TracePart> parts;
    parts.reserve(static_cast<size_t>(PartCount()));
    for (size_t offset = ImageSize; offset < *end;
         offset += static_cast<size_t>(MVP_TracePart::Size(at + offset))) {
        parts.emplace_back(at + offset);
    }
    return parts;
}

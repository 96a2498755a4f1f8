#pragma once

#include "MVP_PersistencePart.h"
#include "MVP_TraceGroup.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// A 16-byte identifier that a requester chooses, carried as raw bytes.
using MVP_UuidType = std::array<uint8_t, 16>;

// Whether two identifiers are equal byte for byte.
bool MVP_CompareUuid(const uint8_t* a, const uint8_t* b);

// A received trace request: a 56-byte little-endian header ("REQU", version
// 1), then a trace group and its parts (kinds 1 and 2) or a persistence part
// (kind 3). A view on received bytes; every accessor stays inside the size
// that the block's first word gives, which the constructor checks against
// the bytes received.
class MVP_TraceDataRequest
{
public:
    static constexpr size_t HeaderSize = 56;
    static constexpr uint32_t Tag = 0x52455155;
    static constexpr int32_t Version = 1;
    static constexpr int32_t Metadata = 0;
    static constexpr int32_t TraceData = 1;
    static constexpr int32_t TraceDataTwoDescriptors = 2;
    static constexpr int32_t Persistence = 3;

    MVP_TraceDataRequest(const uint8_t* data, size_t received);

    // A header whole, with the tag, and a size word of at least the header
    // and at most the bytes received.
    bool IsWellFormed() const { return size != 0; }
    uint32_t Size() const { return size; }
    // The fields below are read from a well-formed block only.
    int32_t Kind() const;
    int32_t ParameterWord() const;
    uint32_t MinimumAcquisition() const;
    // Bytes 12-43 (both identifiers) as eight 32-bit words.
    std::array<int32_t, 8> IdentifierWords() const;
    const uint8_t* FirstIdentifier() const { return data + 12; }
    const uint8_t* SecondIdentifier() const { return data + 28; }

    // The group at offset 56 for kinds 1 and 2, when whole in the block.
    std::optional<MVP_TraceGroup> FirstGroup() const;
    // The persistence part at offset 56 for kind 3, when whole in the block.
    std::optional<MVP_PersistencePart> PersistencePart() const;
    // The persistence part's 48 bytes, for a block whose PersistencePart is
    // there.
    const uint8_t* PersistenceAddress() const { return data + HeaderSize; }

private:
    const uint8_t* data;
    uint32_t size = 0;
};

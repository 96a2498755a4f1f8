#pragma once

#include "IC_DataDescriptor.h"
#include "IC_SegmentDescriptor.h"
#include "MVP_TraceDataReply.h"

#include <cstdint>

struct MVP_SegmentEntry;

// Fills the exported records from the blocks' records field by field: the
// metadata block and a segment entry, each decoded by its own codec first,
// so that the layout is written down once.
class IC_DescriptorCodec
{
public:
    static IC_DataDescriptor Descriptor(const MVP_TraceDataReply::TraceMetaData& metadata);
    static IC_SegmentDescriptor Descriptor(const MVP_SegmentEntry& entry);
    // The 24-byte entry image at the address.
    static IC_SegmentDescriptor SegmentAt(const uint8_t* image);
};

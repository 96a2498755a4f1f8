#pragma once

#include <cstdint>

// One acquisition setting of a calibration step: which setting, and its
// integer or real value.
class TRcCalSeqSetupItem
{
public:
    enum Attribute : int32_t
    {
        AttrInput = 0,
        AttrPath = 1,
        AttrIntClockFreq = 2,
        AttrChannel = 3,
        AttrImpIndex = 4,
        AttrFullScale = 5,
        AttrApplyChannel = 6,
        AttrBwLimit = 7,
        AttrExtClockFreq = 8,
    };

    enum Kind : int32_t
    {
        KindNone = 0,
        KindS32 = 1,
        KindF64 = 2,
    };

    static constexpr int32_t NoValueS32 = -1000;

    explicit TRcCalSeqSetupItem(const Attribute& itemAttribute) : attribute(itemAttribute) {}
    TRcCalSeqSetupItem(const Attribute& itemAttribute, int32_t value)
        : attribute(itemAttribute), valueS32(value), kind(KindS32)
    {}
    TRcCalSeqSetupItem(const Attribute& itemAttribute, double value)
        : attribute(itemAttribute), valueF64(value), kind(KindF64)
    {}

    // Items order by their setting alone.
    bool operator<(const TRcCalSeqSetupItem& other) const { return attribute < other.attribute; }
    bool operator==(const TRcCalSeqSetupItem& other) const
    {
        return attribute == other.attribute && kind == other.kind && valueS32 == other.valueS32 &&
               valueF64 == other.valueF64;
    }

    Attribute attribute;
    int32_t valueS32 = NoValueS32;
    double valueF64 = 0.0;
    Kind kind = KindNone;
};

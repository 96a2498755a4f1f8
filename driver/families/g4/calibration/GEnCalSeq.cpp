#include "GEnCalSeq.h"

namespace {

constexpr int32_t genSeqMemories = 2;

} // namespace

GEnCalSeq::GEnCalSeq(const char* serial, const TRcCalPartList& parts) : TRcCalSeqKX858(serial, parts)
{
    AddDDR(genSeqMemories);
    AddGEn();
}

GEnCalSeq::~GEnCalSeq() = default;

std::unique_ptr<TRcCalSeqKX858> GEnCalSeq::Make(const char* serial, const TRcCalPartList& parts)
{
    return std::make_unique<GEnCalSeq>(serial, parts);
}

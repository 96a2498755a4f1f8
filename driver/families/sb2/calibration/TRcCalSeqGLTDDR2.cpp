#include "TRcCalSeqGLTDDR2.h"

namespace {

constexpr int32_t seqGltMemories = 2;

} // namespace

TRcCalSeqGLTDDR2::TRcCalSeqGLTDDR2(const char* serial, const TRcCalPartList& parts)
    : TRcCalSeqKX858(serial, parts)
{
    AddDDR(seqGltMemories);
}

TRcCalSeqGLTDDR2::~TRcCalSeqGLTDDR2() = default;

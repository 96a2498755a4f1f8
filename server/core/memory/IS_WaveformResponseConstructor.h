#pragma once

#include "IS_DataArrayRspConstructor.h"

class IS_Waveform;
class MVP_PersistencePart;

// Answers a waveform's trace requests: every part of a trace group (data
// ranges and envelopes, each with its segment entry), the range status, and
// the persistence matrix. The parts of a group read the slot once at most:
// their data ranges copy no more bytes than the slot holds and their
// envelopes' intervals span no more samples than it holds plus their
// boundaries, else nothing is sent. A persistence request needs
// finite non-zero steps, at least one column and row and at most
// MaxPersistenceCells cells (per segment plane counted), else nothing is
// sent.
class IS_WaveformResponseConstructor : public IS_DataArrayRspConstructor
{
public:
    static constexpr int64_t MaxPersistenceCells = int64_t{1} << 24;

    explicit IS_WaveformResponseConstructor(IS_Waveform& waveform);

    int32_t BuildReply(const MVP_TraceDataRequest& request, MVP_TraceDataReplyBuilder& reply,
                       int32_t slot) override;
    bool WriteGroupData(MVP_TraceDataReplyBuilder& reply, const MVP_TraceGroup& group, int32_t slot) override;

private:
    int32_t BuildPersistenceReply(const MVP_TraceDataRequest& request, MVP_TraceDataReplyBuilder& reply,
                                  int32_t slot);
    static bool PersistenceFits(const MVP_PersistencePart& part, int32_t segments);
    bool WriteEnvelope(MVP_TraceDataReplyBuilder& reply, const MVP_TracePart& part, int32_t slot,
                       const SlotFacts& facts) const;

    IS_Waveform& waveform;
};

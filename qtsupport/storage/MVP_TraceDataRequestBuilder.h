#pragma once

#include "MVP_MemBlock.h"

#include <array>
#include <cstdint>

// Builds a trace request block, in calling order: Begin, SetHeaderParameters,
// then a trace group and its parts (kinds 1 and 2) or a persistence part
// (kind 3). Every field is written little-endian.
class MVP_TraceDataRequestBuilder : public MVP_MemBlock
{
public:
    // Empties the block and writes the 56-byte header of the kind.
    void Begin(int32_t kind);
    // Words 1-8 (the two identifiers) to offsets 12-40, word 9 to offset 44
    // (the parameter word), word 10 to offset 52 (the minimum acquisition
    // number).
    void SetHeaderParameters(const std::array<int32_t, 10>& words);
    void AddTraceGroup(int32_t nbrSegments, double samplingFrequency, double delay, double timeOffset,
                       double time2ndOffset, double time3rdOffset, int32_t nbrSamples);
    void AddDataRange(int32_t segment, int32_t first, int32_t count, uint64_t word1 = 0, uint64_t word2 = 0);
    // An envelope over the n - 1 intervals between n sample indexes; none
    // when the block cannot hold them.
    void AddEnvelope(int32_t segment, const int32_t* indexes, int32_t n, int32_t word = 0);
    void AddPersistenceMatrix(int32_t mode, double firstColumnTime, double columnStep, int32_t nbrColumns,
                              double firstRowValue, double rowStep, int32_t nbrRows);

private:
    // Writes the used size into the first word and counts the part in the
    // current group.
    void CountPart();

    // The byte offset of the current trace group, 0 when there is none.
    uint32_t groupOffset = 0;
};

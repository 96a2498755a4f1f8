#pragma once

#include "DDrStatus.h"
#include "TRcCalBinFileBufferOut.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class TRcCalBinFileBufferIn;

// Calibration values kept aside in memory, one block per holder (a part, a
// module), in the holder's calibration-file form, so that a run or a load
// that does not end well can put the former values back.
class TRcCalKeptValues
{
public:
    using Write = std::function<DDrStatus(TRcCalBinFileBufferOut&)>;
    using Read = std::function<DDrStatus(TRcCalBinFileBufferIn&)>;

    // Keeps what write puts in the buffer under the key; a write that fails
    // keeps nothing and answers why.
    DDrStatus Keep(int32_t key, const Write& write);
    bool IsKept(int32_t key) const { return m_blocks.count(key) != 0; }
    // Hands the key's block to read as kept values (a whole calibration to
    // put back); success when nothing is kept under the key.
    DDrStatus PutBack(int32_t key, const Read& read) const;

private:
    TRcCalBinFileBufferOut m_buffer;
    // Per key: first byte and length in the buffer.
    std::map<int32_t, std::pair<uint32_t, uint32_t>> m_blocks;
};

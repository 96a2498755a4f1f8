#include "TRcCalKeptValues.h"

#include "TRcCalBinFileBufferIn.h"
#include "Z_Exception.h"

DDrStatus TRcCalKeptValues::Keep(int32_t key, const Write& write)
{
    const uint32_t start = m_buffer.GetLength();
    DDrStatus status;
    try {
        status = write(m_buffer);
    } catch (const Z_Exception& exception) {
        status = DDrStatus(static_cast<int32_t>(exception.ErrorCode()));
    }
    if (status.GetSeverity() < 2) {
        m_blocks[key] = {start, m_buffer.GetLength() - start};
    }
    return status;
}

DDrStatus TRcCalKeptValues::PutBack(int32_t key, const Read& read) const
{
    const auto block = m_blocks.find(key);
    if (block == m_blocks.end()) {
        return DDrStatus();
    }
    TRcCalBinFileBufferIn kept(m_buffer.GetBuffer() + block->second.first, block->second.second);
    return read(kept);
}

#pragma once

#include <cstdint>
#include <vector>

class DDrStatus;

// The descriptors of every segment of the memory, as the master board
// reported them for the current acquisition. The arrays only grow; every
// acquisition start invalidates them.
class TRcSqnceAddress
{
public:
    void Invalidate() { m_valid = false; }
    bool IsValid() const { return m_valid; }
    void SetValid() { m_valid = true; }
    // The board corrects the positions, starts and time stamps by its TDC
    // unless the read ignores it: descriptors read the other way are not
    // those asked for.
    bool IsValid(bool ignoreTdc) const { return m_valid && m_ignoreTdc == ignoreTdc; }
    void SetValid(bool ignoreTdc)
    {
        m_valid = true;
        m_ignoreTdc = ignoreTdc;
    }
    int32_t GetCapacity() const { return m_capacity; }

    // Makes room for the segments; a smaller count keeps the arrays. When
    // the memory cannot be had the cache is left invalid and empty
    // (MORVANE_ERROR_OUT_OF_MEMORY).
    DDrStatus Reserve(int32_t segments);
    // Every entry of the first segments set to 0.
    void Clear(int32_t segments);

    int64_t* GetStartIndices() { return m_startIndices.data(); }
    double* GetHorPos() { return m_horPos.data(); }
    uint32_t* GetTimeStampsLo() { return m_timeStampsLo.data(); }
    uint32_t* GetTimeStampsHi() { return m_timeStampsHi.data(); }
    int64_t GetStartIndex(int32_t segment) const { return m_startIndices[segment]; }
    double GetHorPos(int32_t segment) const { return m_horPos[segment]; }
    uint32_t GetTimeStampLo(int32_t segment) const { return m_timeStampsLo[segment]; }
    uint32_t GetTimeStampHi(int32_t segment) const { return m_timeStampsHi[segment]; }

private:
    void Release();

    bool m_valid = false;
    bool m_ignoreTdc = false;
    int32_t m_capacity = 0;
    std::vector<int64_t> m_startIndices;
    std::vector<double> m_horPos;
    std::vector<uint32_t> m_timeStampsLo;
    std::vector<uint32_t> m_timeStampsHi;
};

#pragma once

#include <cstdint>

// Where the last single-segment read found its segment: the descriptor of
// one segment as the master board reported it. Every acquisition start
// invalidates it, so the next read asks the board again.
struct TRcWformAddress
{
    void Invalidate() { m_valid = false; }
    bool Holds(int32_t segment) const { return m_valid && m_segment == segment; }
    // The board corrects the trigger's position, start and time stamp by its
    // TDC unless the read ignores it: a read of the other kind is another
    // descriptor.
    bool Holds(int32_t segment, bool ignoreTdc) const { return Holds(segment) && m_ignoreTdc == ignoreTdc; }

    bool m_valid = false;
    int32_t m_segment = 0;
    // Whether the descriptor was read with the TDC ignored.
    bool m_ignoreTdc = false;
    // The segment's first sample within its circular memory image.
    int64_t m_startIndex = 0;
    // The trigger relative to the first sample, in sampling intervals.
    double m_horPos = 0.0;
    uint32_t m_timeStampLo = 0;
    uint32_t m_timeStampHi = 0;
};

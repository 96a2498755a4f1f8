#pragma once

#include <cstdint>
#include <vector>

// The segments of an acquisition whose time stamps a memory controller
// followed in increasing order, each with the upper bits of its time
// counter and the wraps of those bits counted up to it. The descriptors of
// every channel come from one chip, so its segments are read again: a
// segment read again takes the wraps it took when it was followed. Judged
// against the last segment followed alone, a segment lying two wraps or
// more before it, as a long run of slow triggers gives, would take a wrap
// too many.
class TRcFollowedStamps
{
public:
    void Clear() { m_followed.clear(); }
    // A segment followed, at or after the last one followed; a segment
    // followed again replaces what it recorded before.
    void Record(int64_t segment, int64_t upper, int64_t wraps);
    // The wraps a segment took when it was followed, into `wraps`; false,
    // and `wraps` untouched, when it was not followed or its upper bits
    // are not those it had then.
    bool WrapsFollowed(int64_t segment, int64_t upper, int64_t* wraps) const;

private:
    struct Followed
    {
        int64_t segment;
        int64_t upper;
        int64_t wraps;
    };
    std::vector<Followed> m_followed;
};

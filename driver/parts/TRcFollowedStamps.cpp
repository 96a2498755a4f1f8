#include "TRcFollowedStamps.h"

#include <algorithm>

void TRcFollowedStamps::Record(int64_t segment, int64_t upper, int64_t wraps)
{
    while (!m_followed.empty() && m_followed.back().segment >= segment) {
        m_followed.pop_back();
    }
    m_followed.push_back({segment, upper, wraps});
}

bool TRcFollowedStamps::WrapsFollowed(int64_t segment, int64_t upper, int64_t* wraps) const
{
    const auto found =
        std::lower_bound(m_followed.begin(), m_followed.end(), segment,
                         [](const Followed& followed, int64_t s) { return followed.segment < s; });
    if (found == m_followed.end() || found->segment != segment || found->upper != upper) {
        return false;
    }
    *wraps = found->wraps;
    return true;
}

#pragma once

#include <cstdint>

class UTlMutex;

// A change stamp: each Update draws the next number of one process-wide
// counter, so of two stamps the one updated later is never the older. A
// stamp that was never updated is older than every updated one.
class UTlStamp
{
public:
    UTlStamp() = default;
    UTlStamp(const UTlStamp&) = default;
    UTlStamp& operator=(const UTlStamp&) = default;
    virtual ~UTlStamp();

    void Update();
    bool IsOlderThan(const UTlStamp& other) const { return m_stamp < other.m_stamp; }

private:
    static constexpr int64_t InitialStamp = 16;

    static int64_t s_refstamp;
    static UTlMutex& RefMutex();

    int64_t m_stamp = InitialStamp;
};

#pragma once

#include <cstdint>

#include "UTlTimer.h"

// A timer on a clock that moves only when the test moves it (microseconds).
class TestSteppedTimer : public UTlTimer
{
public:
    explicit TestSteppedTimer(int64_t& now) : m_now(now) {}

protected:
    int64_t Now() const override { return m_now; }

private:
    int64_t& m_now;
};

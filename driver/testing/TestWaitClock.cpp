#include "TestWaitClock.h"

TestWaitClock::TestWaitClock()
{
    s_now = Start;
    DDrIOInterface::SetWaitClock(&m_clock);
}

TestWaitClock::~TestWaitClock()
{
    DDrIOInterface::SetWaitClock(nullptr);
}

void TestWaitClock::SleepUntil(int64_t deadline)
{
    int64_t now = s_now.load();
    while (now < deadline && !s_now.compare_exchange_weak(now, deadline)) {
    }
}

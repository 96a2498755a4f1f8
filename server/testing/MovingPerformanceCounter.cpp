#include "MovingPerformanceCounter.h"

#include <chrono>

MovingPerformanceCounter::MovingPerformanceCounter(double stepSeconds) : m_hold(0)
{
    m_mover = std::thread([this, stepSeconds] {
        while (!m_ended) {
            m_hold.AdvanceSeconds(stepSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

MovingPerformanceCounter::~MovingPerformanceCounter()
{
    m_ended = true;
    m_mover.join();
}

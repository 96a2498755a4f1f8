#include "IS_Stopwatch.h"

IS_Stopwatch::IS_Stopwatch()
{
    Mark();
}

void IS_Stopwatch::Mark()
{
    m_timer.Mark(0);
    m_marked = std::chrono::steady_clock::now();
}

double IS_Stopwatch::Elapsed()
{
    const double elapsed = m_timer.Elapsed(0);
    if (elapsed >= 0.0) {
        return elapsed;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_marked).count();
}

#include "MvBenchRelativeCost.h"

MvBenchRelativeCost::MvBenchRelativeCost(benchmark::State& state, const char* counter,
                                         double referenceSeconds)
    : m_state(state), m_counter(counter), m_referenceSeconds(referenceSeconds),
      m_start(std::chrono::steady_clock::now())
{}

MvBenchRelativeCost::~MvBenchRelativeCost()
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
    const double iterations = static_cast<double>(m_state.iterations());
    m_state.SetItemsProcessed(m_state.iterations());
    m_state.counters[m_counter] =
        iterations > 0.0 ? elapsed.count() / (iterations * m_referenceSeconds) : 0.0;
}

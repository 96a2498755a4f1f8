#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "MvMeasStd.h"
#include "MvMeasWaveform.h"

// Finds the whole periods of a record from its samples, handed over one by
// one in order, so that the scan can share a pass with other work. It counts
// crossings of the level in one direction only, and re-arms only after the
// signal has left the hysteresis band on the other side, so noise around the
// level does not count as extra periods; falling crossings are counted as
// the rising ones of the negated samples. Asked to, it sums the samples from
// the first crossing on, and each crossing keeps the sums up to it.
//
// What the scan waits for (leaving the band, a crossing, re-arming) lives in
// two thresholds of the mirrored sample: an event when it is above the first
// or at or below the second, a threshold that is not a number never met. So
// each sample costs two comparisons and two branches that are rarely taken.
// All is inline, so a scanner local to the scanning loop keeps its state in
// registers, and whether it sums is fixed when it is compiled, so a loop
// that needs no sums does not carry them.
//
// A scan may also hand samples over two at a time: it asks whether either of
// the two would meet a threshold, and only when neither does adds them both,
// their squares computed together (the sum and the sum of squares are the
// lanes of one pair, each added in sample order as one at a time would add
// it).
template <bool Summing> class MvMeasPeriodScanner
{
public:
    // Two neighbouring samples, a sample with its square, or the mask of a
    // comparison of two (all ones where it holds).
    using Pair = double __attribute__((vector_size(16)));

#if defined(__SSE2__)
    // An unaligned load straight into a register: a copy through memory
    // leaves the pair in memory, and every use loads it again.
    static Pair Load(const double* samples)
    {
        return _mm_loadu_pd(samples);
    }
#endif
    static Pair Broadcast(double value)
    {
        return Pair{value, value};
    }

    // Before the start, leaving the band at or above the high level is being
    // above the double just below it.
    MvMeasPeriodScanner(double level, double hysteresis)
        : m_refused(hysteresis < 0.0), m_level(level), m_low(level - hysteresis), m_high(level + hysteresis)
    {
        if (!m_refused) {
            m_aboveLevel = Broadcast(std::nextafter(m_high, -std::numeric_limits<double>::infinity()));
            m_atOrBelowLevel = Broadcast(m_low);
        }
    }

    // The sums run from the start of the record; the first crossing starts
    // them afresh.
    void Add(int32_t index, double sample)
    {
        const double mirrored = m_sign[0] * sample;
        if (mirrored > m_aboveLevel[0] || mirrored <= m_atOrBelowLevel[0]) [[unlikely]] {
            Event(index, sample);
        }
        if constexpr (Summing) {
            m_sums += Pair{sample, sample * sample};
        }
    }

#if defined(__SSE2__)
    // Where either of two samples meets a threshold: the pair then goes
    // through Add one sample at a time.
    Pair Events(Pair samples) const
    {
        const Pair mirrored = m_sign * samples;
        return _mm_or_pd(_mm_cmplt_pd(m_aboveLevel, mirrored), _mm_cmple_pd(mirrored, m_atOrBelowLevel));
    }
#endif

    // Two samples that meet no threshold, each with its square.
    void AddQuiet([[maybe_unused]] Pair first, [[maybe_unused]] Pair second)
    {
        if constexpr (Summing) {
            m_sums += first;
            m_sums += second;
        }
    }

    // INVALID_PARAMETER for a negative hysteresis, NO_PERIODS for less than
    // one whole period (the crossing indexes are still set).
    ViStatus Finish(MvMeasPeriods& periods) const
    {
        periods = m_periods;
        if (m_refused) {
            return MVMEAS_ERR_INVALID_PARAMETER;
        }
        return periods.periodCount < 1 ? MVMEAS_ERR_NO_PERIODS : MVMEAS_SUCCESS;
    }

private:
    static constexpr double never = std::numeric_limits<double>::quiet_NaN();

    // The first sample outside the band says which way the crossings go;
    // then crossings and re-arming take turns. The sums at a crossing do not
    // hold its own sample yet.
    void Event(int32_t index, double sample)
    {
        if (!m_started) {
            m_started = true;
            m_sign = Broadcast(sample >= m_high ? -1.0 : 1.0);
        } else if (m_armed) {
            m_periods.lastCrossing = index;
            if (m_crossed) {
                ++m_periods.periodCount;
                m_periods.sums = MvMeasSums{m_sums[0], m_sums[1]};
            } else {
                m_periods.firstCrossing = index;
                m_crossed = true;
                m_sums = Pair{};
            }
        }
        m_armed = !m_armed;
        const double sign = m_sign[0];
        m_aboveLevel = Broadcast(m_armed ? sign * m_level : never);
        m_atOrBelowLevel = Broadcast(m_armed ? never : sign * (sign > 0.0 ? m_low : m_high));
    }

    bool m_refused;
    bool m_started = false;
    bool m_armed = false;
    bool m_crossed = false;
    double m_level;
    double m_low;
    double m_high;
    // Both lanes alike, for the test of two samples at once.
    Pair m_sign = Broadcast(1.0);
    Pair m_aboveLevel = Broadcast(never);
    Pair m_atOrBelowLevel = Broadcast(never);
    // The sum and the sum of squares.
    Pair m_sums{};
    MvMeasPeriods m_periods;
};

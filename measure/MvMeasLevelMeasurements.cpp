#include "MvMeasLevelMeasurements.h"

#include <algorithm>
#include <cmath>

#include "MvMeasContext.h"
#include "MvMeasStd.h"

MvMeasResult MvMeasLevelMeasurements::Amplitude(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return MvMeasResult::Finite(context.BaseTop().Amplitude());
}

MvMeasResult MvMeasLevelMeasurements::Base(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return MvMeasResult::Value(context.BaseTop().base);
}

MvMeasResult MvMeasLevelMeasurements::Top(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return MvMeasResult::Value(context.BaseTop().top);
}

// The overshoot is looked for in the first half of the settled part after
// the first edge: from its middle crossing to halfway to the next one. The
// edge runs away from the side of the first sample outside the edge band: a
// record that starts inside the band, on an edge that passes the middle
// level before that sample, meets the other edge first, and the first
// sample's side would take that edge's excursion beyond the wrong level.
MvMeasResult MvMeasLevelMeasurements::Overshoot(MvMeasContext& context, const double*)
{
    int32_t outside = 0;
    int32_t edge = 0;
    if (const ViStatus status = FindFirstEdge(context, outside, edge); status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasWaveform& waveform = context.Waveform();
    const MvMeasBaseTop& levels = context.BaseTop();
    const int32_t count = waveform.Count();
    const bool rising = waveform.Sample(outside) < levels.Middle();
    const double settled = FindCrossingOverNumbers(waveform, rising ? levels.High() : levels.Low(), edge + 1);
    const double next = std::isnan(settled) ? settled
                                            : FindCrossingOverNumbers(waveform, levels.Middle(),
                                                                      waveform.TruncatePosition(settled));
    if (std::isnan(next)) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const int32_t nextEdge = std::min(waveform.TruncatePosition(next), count - 1);
    const int32_t half = (nextEdge - edge + 1) / 2;
    const MvMeasExtremes extremes = waveform.FindExtremes(edge, edge + std::max(half, 1));
    return rising ? Excursion(levels, extremes.maximum, levels.top, true)
                  : Excursion(levels, extremes.minimum, levels.base, false);
}

// The preshoot is looked for in the second half of the stretch between the
// first sample outside the edge band and the first edge's middle crossing.
MvMeasResult MvMeasLevelMeasurements::Preshoot(MvMeasContext& context, const double*)
{
    int32_t outside = 0;
    int32_t edge = 0;
    if (const ViStatus status = FindFirstEdge(context, outside, edge); status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasWaveform& waveform = context.Waveform();
    const MvMeasBaseTop& levels = context.BaseTop();
    const int32_t half = (edge - outside + 1) / 2;
    const MvMeasExtremes extremes = half < 1 ? waveform.FindExtremes(outside, outside + 1)
                                             : waveform.FindExtremes(outside + half, outside + 2 * half);
    return waveform.Sample(outside) < levels.Middle()
               ? Excursion(levels, extremes.minimum, levels.base, false)
               : Excursion(levels, extremes.maximum, levels.top, true);
}

// The first sample outside the edge band and the middle crossing of the
// first edge after it.
ViStatus MvMeasLevelMeasurements::FindFirstEdge(MvMeasContext& context, int32_t& outside, int32_t& edge)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return status;
    }
    const MvMeasWaveform& waveform = context.Waveform();
    const int32_t count = waveform.Count();
    outside = FindFirstOutsideEdge(context);
    if (outside == count) {
        return MVMEAS_ERR_COULD_NOT_EVALUATE;
    }
    edge = waveform.TruncatePosition(waveform.FindCrossingForward(context.BaseTop().Middle(), outside));
    return edge == count ? MVMEAS_ERR_COULD_NOT_EVALUATE : MVMEAS_SUCCESS;
}

// A sample that is no number lies on neither side of the level, as in the
// width searches, and the side of the start is that of its first number. A
// crossing right after such a sample has no position: it is not a number,
// where taking it for no crossing would stretch the overshoot's search over
// the later pulses up to the record's end.
double MvMeasLevelMeasurements::FindCrossingOverNumbers(const MvMeasWaveform& waveform, double level,
                                                        int32_t start)
{
    const int32_t count = waveform.Count();
    const int32_t first = waveform.FindFirst(start, [](double s) { return !std::isnan(s); });
    if (first == count) {
        return count;
    }
    const bool startAbove = waveform.Sample(first) > level;
    const int32_t index =
        waveform.FindFirst(first + 1, [=](double s) { return startAbove ? s <= level : s > level; });
    return index == count ? count : waveform.CrossingBefore(index, level);
}

// The first sample that is not strictly inside the band between the 10 % and
// the 90 % levels; Count() when there is none.
int32_t MvMeasLevelMeasurements::FindFirstOutsideEdge(const MvMeasContext& context)
{
    const double low = context.BaseTop().Low();
    const double high = context.BaseTop().High();
    return context.Waveform().FindFirst(0, [=](double s) { return !(s > low && s < high); });
}

// Levels of opposite sign near the largest double make an amplitude past it,
// though the share of it is not: both differences are then taken on the
// halves, which is exact there. A stretch of samples that are no numbers has
// no excursion.
MvMeasResult MvMeasLevelMeasurements::Excursion(const MvMeasBaseTop& levels, double extreme, double level,
                                                bool beyondTop)
{
    double excursion = beyondTop ? extreme - level : level - extreme;
    double amplitude = levels.Amplitude();
    if (!std::isfinite(amplitude) || !std::isfinite(excursion)) {
        excursion = beyondTop ? extreme * 0.5 - level * 0.5 : level * 0.5 - extreme * 0.5;
        amplitude = levels.top * 0.5 - levels.base * 0.5;
    }
    return MvMeasResult::Finite(excursion / amplitude * 100.0);
}

#include "MvMeasTimeMeasurements.h"

#include <cmath>

#include "MvMeasContext.h"
#include "MvMeasStd.h"

MvMeasResult MvMeasTimeMeasurements::Period(MvMeasContext& context, const double* parameters)
{
    return PeriodAt(context, parameters[0], parameters[1]);
}

MvMeasResult MvMeasTimeMeasurements::Frequency(MvMeasContext& context, const double* parameters)
{
    const MvMeasResult period = Period(context, parameters);
    if (period.status != MVMEAS_SUCCESS) {
        return period;
    }
    // A period of time steps near the smallest doubles is not 0, yet its
    // reciprocal passes the largest double: infinity is no frequency.
    const double frequency = 1.0 / period.value;
    if (period.value == 0.0 || !std::isfinite(frequency)) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    return MvMeasResult::Value(frequency);
}

MvMeasResult MvMeasTimeMeasurements::PeriodAt(MvMeasContext& context, double level, double hysteresis)
{
    const ViStatus status = context.EnsurePeriods(level, hysteresis);
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasPeriods& periods = context.Periods();
    const double samplesPerPeriod =
        static_cast<double>(periods.lastCrossing - periods.firstCrossing) / periods.periodCount;
    return MvMeasResult::Time(samplesPerPeriod * context.Waveform().Interval());
}

// A crossing level below 10 % (above 90 % for a negative pulse) can make the
// first sample below 10 % the leading crossing, when it is still at or above
// the level. At the very first sample there is no sample before it to
// interpolate with; anywhere else the sample before it lies on the same side
// of the level, and the line through both is the edge that leaves the pulse's
// level, not the one that enters it. Neither is a result.
MvMeasResult MvMeasTimeMeasurements::PositiveWidth(MvMeasContext& context, const double* parameters)
{
    return PulseWidth(context, parameters[0], true);
}

MvMeasResult MvMeasTimeMeasurements::NegativeWidth(MvMeasContext& context, const double* parameters)
{
    return PulseWidth(context, parameters[0], false);
}

// From the pulse's leading crossing to its trailing one: the pulse starts
// once the waveform has settled on the side it leaves.
MvMeasResult MvMeasTimeMeasurements::PulseWidth(MvMeasContext& context, double percent, bool positive)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasWaveform& waveform = context.Waveform();
    const MvMeasBaseTop& levels = context.BaseTop();
    const double level = levels.Level(percent);
    const int32_t before = FindEdge(waveform, 0, SettledLevel(levels, !positive), !positive);
    const int32_t leading = FindEdge(waveform, before, level, positive);
    const int32_t settled = FindEdge(waveform, leading, SettledLevel(levels, positive), positive);
    const int32_t trailing = FindEdge(waveform, settled, level, !positive);
    if (trailing == waveform.Count() || leading == before) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const double width = waveform.CrossingBefore(trailing, level) - waveform.CrossingBefore(leading, level);
    return MvMeasResult::Time(width * waveform.Interval());
}

int32_t MvMeasTimeMeasurements::FindEdge(const MvMeasWaveform& waveform, int32_t start, double level,
                                         bool rising)
{
    return rising ? waveform.FindAtOrAbove(start, level) : waveform.FindBelow(start, level);
}

// The level an edge has settled at: the 90 % level after a rising edge, the
// 10 % level after a falling one.
double MvMeasTimeMeasurements::SettledLevel(const MvMeasBaseTop& levels, bool rising)
{
    return rising ? levels.High() : levels.Low();
}

MvMeasResult MvMeasTimeMeasurements::DutyCycle(MvMeasContext& context, const double* parameters)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasWaveform& waveform = context.Waveform();
    const MvMeasBaseTop& levels = context.BaseTop();
    const double level = levels.Level(parameters[0]);
    const double low = levels.Low();
    const double high = levels.High();
    const int32_t outside = waveform.FindFirst(0, [=](double s) { return !(s > low && s < high); });
    if (outside == waveform.Count()) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    return DutyCycleFrom(context, level, outside, waveform.Sample(outside) < level);
}

MvMeasResult MvMeasTimeMeasurements::NegativeDutyCycle(MvMeasContext& context, const double* parameters)
{
    const MvMeasResult dutyCycle = DutyCycle(context, parameters);
    if (dutyCycle.status != MVMEAS_SUCCESS) {
        return dutyCycle;
    }
    return MvMeasResult::Value(100.0 - dutyCycle.value);
}

// Three edges from start on, the first rising when the waveform starts low
// (rising, falling, rising) and falling otherwise: the high part over the
// period. The side is that of the start, the first sample outside the edge
// band: a record that begins on an edge that has passed the level before
// that sample would otherwise take that edge's crossing at the start, on the
// line through two samples beyond the level, even before the record.
MvMeasResult MvMeasTimeMeasurements::DutyCycleFrom(const MvMeasContext& context, double level, int32_t start,
                                                   bool rising)
{
    const MvMeasWaveform& waveform = context.Waveform();
    const MvMeasBaseTop& levels = context.BaseTop();
    const int32_t first = FindEdge(waveform, start, level, rising);
    const int32_t settled = FindEdge(waveform, first, SettledLevel(levels, rising), rising);
    const int32_t middle = FindEdge(waveform, settled, level, !rising);
    const int32_t settledBack = FindEdge(waveform, middle, SettledLevel(levels, !rising), !rising);
    const int32_t last = FindEdge(waveform, settledBack, level, rising);
    if (last == waveform.Count()) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const double edge1 = waveform.CrossingBefore(first, level);
    const double edge2 = waveform.CrossingBefore(middle, level);
    const double edge3 = waveform.CrossingBefore(last, level);
    const double high = rising ? edge2 - edge1 : edge3 - edge2;
    // An edge beside a sample that is not a number has no position, as the
    // pulse widths find too: that is no duty cycle.
    return MvMeasResult::Finite(high / (edge3 - edge1) * 100.0);
}

MvMeasResult MvMeasTimeMeasurements::RiseTime(MvMeasContext& context, const double* parameters)
{
    return EdgeTime(context, parameters, 1.0);
}

MvMeasResult MvMeasTimeMeasurements::FallTime(MvMeasContext& context, const double* parameters)
{
    return EdgeTime(context, parameters, -1.0);
}

// A falling edge is scanned as the rising edge of the negated samples,
// leaving level 2 and reaching level 1, so one scan serves both directions.
// Only the sides of the levels are not mirrored: as at every crossing of the
// pulse measurements, a sample lies below a level or at or above it. So the
// search starts at the first sample below level 1 for a rise, at or above
// level 2 for a fall, and the edge ends at the first sample at or above
// level 2, or below level 1; it starts at the last sample before that still
// below level 1, or above level 2. A fall from a sample exactly on level 2
// starts there, and one through samples exactly on level 1 ends after them.
// Levels given in the unusual order can make the very first sample the end
// of the edge, or the last sample its start; neither has the neighbour that
// the interpolation needs. Nor does a crossing between two equal samples (a
// flat stretch at the start of the edge) give a position, so that is no
// result either, and neither is a time that overflows.
MvMeasResult MvMeasTimeMeasurements::EdgeTime(MvMeasContext& context, const double* parameters, double sign)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasWaveform& waveform = context.Waveform();
    const bool rising = sign > 0.0;
    const double leaves = context.BaseTop().Level(parameters[rising ? 0 : 1]);
    const double reaches = context.BaseTop().Level(parameters[rising ? 1 : 0]);
    const auto beforeEdge = [=](double s) { return sign * s < sign * leaves; };
    const auto leavesSide = [=](double s) { return rising ? s < leaves : s >= leaves; };
    const auto reachesSide = [=](double s) { return rising ? s >= reaches : s < reaches; };
    const int32_t count = waveform.Count();
    int32_t edgeStart = waveform.FindFirst(0, leavesSide);
    int32_t edgeEnd = edgeStart;
    while (edgeEnd < count && !reachesSide(waveform.Sample(edgeEnd))) {
        edgeStart = beforeEdge(waveform.Sample(edgeEnd)) ? edgeEnd : edgeStart;
        ++edgeEnd;
    }
    if (edgeEnd == count || edgeEnd == 0 || edgeStart + 1 >= count ||
        waveform.Sample(edgeStart) == waveform.Sample(edgeStart + 1) ||
        waveform.Sample(edgeEnd - 1) == waveform.Sample(edgeEnd)) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const double edge = waveform.CrossingBefore(edgeEnd, reaches) - waveform.CrossingAfter(edgeStart, leaves);
    const double time = edge * waveform.Interval();
    return std::isfinite(time) ? MvMeasResult::Value(time)
                               : MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
}

#include "MvMeasTimeMeasurements.h"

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
    if (period.value == 0.0) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    return MvMeasResult::Value(1.0 / period.value);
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
    return MvMeasResult::Value(samplesPerPeriod * context.Waveform().Interval());
}

// A crossing level below 10 % (above 90 % for a negative pulse) can make the
// very first sample the leading crossing; there is no sample before it to
// interpolate with, so that is no result.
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
    if (trailing == waveform.Count() || leading == 0) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const double width = waveform.CrossingBefore(trailing, level) - waveform.CrossingBefore(leading, level);
    return MvMeasResult::Value(width * waveform.Interval());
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
    return DutyCycleFrom(context, level, outside, waveform.Sample(0) < level);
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
// period.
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
    return MvMeasResult::Value(high / (edge3 - edge1) * 100.0);
}

// Levels given in the unusual order can make the very first sample the end
// of the edge, or the last sample its start; neither has the neighbour that
// the interpolation needs, so that is no result.
MvMeasResult MvMeasTimeMeasurements::RiseTime(MvMeasContext& context, const double* parameters)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasWaveform& waveform = context.Waveform();
    const double level1 = context.BaseTop().Level(parameters[0]);
    const double level2 = context.BaseTop().Level(parameters[1]);
    const int32_t count = waveform.Count();
    int32_t edgeStart = waveform.FindBelow(0, level1);
    int32_t edgeEnd = edgeStart;
    while (edgeEnd < count && !(waveform.Sample(edgeEnd) >= level2)) {
        edgeStart = waveform.Sample(edgeEnd) < level1 ? edgeEnd : edgeStart;
        ++edgeEnd;
    }
    if (edgeEnd == count || edgeEnd == 0 || edgeStart + 1 >= count) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const double rise = waveform.CrossingBefore(edgeEnd, level2) - waveform.CrossingAfter(edgeStart, level1);
    return MvMeasResult::Value(rise * waveform.Interval());
}

MvMeasResult MvMeasTimeMeasurements::FallTime(MvMeasContext& context, const double* parameters)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasWaveform& waveform = context.Waveform();
    const double level1 = context.BaseTop().Level(parameters[0]);
    const double level2 = context.BaseTop().Level(parameters[1]);
    const int32_t count = waveform.Count();
    int32_t edgeStart = waveform.FindAtOrAbove(0, level2);
    int32_t edgeEnd = edgeStart;
    while (edgeEnd < count && !(waveform.Sample(edgeEnd) < level1)) {
        edgeStart = waveform.Sample(edgeEnd) > level2 ? edgeEnd : edgeStart;
        ++edgeEnd;
    }
    if (edgeEnd == count || edgeEnd == 0 || edgeStart + 1 >= count) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const double fall = waveform.CrossingBefore(edgeEnd, level1) - waveform.CrossingAfter(edgeStart, level2);
    return MvMeasResult::Value(fall * waveform.Interval());
}

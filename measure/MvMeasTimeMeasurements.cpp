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

// A crossing level below 10 % can make the very first sample the crossing;
// there is no sample before it to interpolate with, so that is no result.
MvMeasResult MvMeasTimeMeasurements::PositiveWidth(MvMeasContext& context, const double* parameters)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasWaveform& waveform = context.Waveform();
    const MvMeasBaseTop& levels = context.BaseTop();
    const double level = levels.Level(parameters[0]);
    const int32_t count = waveform.Count();
    const int32_t low = waveform.FindBelow(0, levels.Low());
    const int32_t rise = waveform.FindAtOrAbove(low, level);
    const int32_t high = waveform.FindAtOrAbove(rise, levels.High());
    const int32_t fall = waveform.FindBelow(high, level);
    if (fall == count || rise == 0) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const double width = waveform.CrossingBefore(fall, level) - waveform.CrossingBefore(rise, level);
    return MvMeasResult::Value(width * waveform.Interval());
}

// A crossing level above 90 % can make the very first sample the crossing;
// as for the positive width that is no result.
MvMeasResult MvMeasTimeMeasurements::NegativeWidth(MvMeasContext& context, const double* parameters)
{
    const ViStatus status = context.EnsurePulseBaseTop();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasWaveform& waveform = context.Waveform();
    const MvMeasBaseTop& levels = context.BaseTop();
    const double level = levels.Level(parameters[0]);
    const int32_t count = waveform.Count();
    const int32_t high = waveform.FindAtOrAbove(0, levels.High());
    const int32_t fall = waveform.FindBelow(high, level);
    const int32_t low = waveform.FindBelow(fall, levels.Low());
    const int32_t rise = waveform.FindAtOrAbove(low, level);
    if (rise == count || fall == 0) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const double width = waveform.CrossingBefore(rise, level) - waveform.CrossingBefore(fall, level);
    return MvMeasResult::Value(width * waveform.Interval());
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
    return waveform.Sample(0) < level ? DutyCycleFromLow(context, level, outside)
                                      : DutyCycleFromHigh(context, level, outside);
}

MvMeasResult MvMeasTimeMeasurements::NegativeDutyCycle(MvMeasContext& context, const double* parameters)
{
    const MvMeasResult dutyCycle = DutyCycle(context, parameters);
    if (dutyCycle.status != MVMEAS_SUCCESS) {
        return dutyCycle;
    }
    return MvMeasResult::Value(100.0 - dutyCycle.value);
}

// Rising edge, falling edge, rising edge: the high part over the period.
MvMeasResult MvMeasTimeMeasurements::DutyCycleFromLow(const MvMeasContext& context, double level,
                                                      int32_t start)
{
    const MvMeasWaveform& waveform = context.Waveform();
    const MvMeasBaseTop& levels = context.BaseTop();
    const int32_t firstRise = waveform.FindAtOrAbove(start, level);
    const int32_t high = waveform.FindAtOrAbove(firstRise, levels.High());
    const int32_t fall = waveform.FindBelow(high, level);
    const int32_t low = waveform.FindBelow(fall, levels.Low());
    const int32_t secondRise = waveform.FindAtOrAbove(low, level);
    if (secondRise == waveform.Count()) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const double rise1 = waveform.CrossingBefore(firstRise, level);
    const double rise2 = waveform.CrossingBefore(secondRise, level);
    return MvMeasResult::Value((waveform.CrossingBefore(fall, level) - rise1) / (rise2 - rise1) * 100.0);
}

// Falling edge, rising edge, falling edge: the high part over the period.
MvMeasResult MvMeasTimeMeasurements::DutyCycleFromHigh(const MvMeasContext& context, double level,
                                                       int32_t start)
{
    const MvMeasWaveform& waveform = context.Waveform();
    const MvMeasBaseTop& levels = context.BaseTop();
    const int32_t firstFall = waveform.FindBelow(start, level);
    const int32_t low = waveform.FindBelow(firstFall, levels.Low());
    const int32_t rise = waveform.FindAtOrAbove(low, level);
    const int32_t high = waveform.FindAtOrAbove(rise, levels.High());
    const int32_t secondFall = waveform.FindBelow(high, level);
    if (secondFall == waveform.Count()) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    const double fall1 = waveform.CrossingBefore(firstFall, level);
    const double fall2 = waveform.CrossingBefore(secondFall, level);
    return MvMeasResult::Value((fall2 - waveform.CrossingBefore(rise, level)) / (fall2 - fall1) * 100.0);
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

#include "MvMeasTwoWaveformMeasurements.h"

#include <cmath>

#include "MvMeasBaseTopEstimator.h"
#include "MvMeasContext.h"
#include "MvMeasStd.h"
#include "MvMeasTimeMeasurements.h"

namespace {
constexpr double fullTurn = 6.283185307179586;

// A share of the range of the extremes. Extremes further apart than the
// largest double make the range infinite, though its share is not: that is
// taken on the halves, which is exact there.
double ShareOfRange(double minimum, double maximum, double share)
{
    const double range = maximum - minimum;
    return std::isfinite(range) ? range * share : (maximum * 0.5 - minimum * 0.5) * (share * 2.0);
}
} // namespace

// Unlike the pulse measurements, levels from the fallback estimate are not
// trusted here: the time between two edges would silently be wrong.
MvMeasResult MvMeasTwoWaveformMeasurements::ChToChDeltaT(MvMeasContext& first, MvMeasContext& reference,
                                                         double levelPercent)
{
    ViStatus status = reference.EnsureBaseTop();
    status = status == MVMEAS_SUCCESS ? first.EnsureBaseTop() : status;
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasWaveform& firstWaveform = first.Waveform();
    const MvMeasWaveform& referenceWaveform = reference.Waveform();
    const double firstEdge = firstWaveform.FindCrossingForward(first.BaseTop().Level(levelPercent), 0);
    const double referenceEdge = referenceWaveform.FindCrossingBackward(
        reference.BaseTop().Level(levelPercent), referenceWaveform.Count() - 1);
    if (!(firstEdge < firstWaveform.Count()) || !(referenceEdge >= 0.0)) {
        return MvMeasResult::Failure(MVMEAS_ERR_NO_LEVEL_CROSSINGS);
    }
    return MvMeasResult::Time(referenceWaveform.TimeSince(firstWaveform, firstEdge, referenceEdge));
}

// The time from the reference's first rising edge to the first waveform's,
// as a share of the first waveform's period, in radians.
MvMeasResult MvMeasTwoWaveformMeasurements::PhaseAngle(MvMeasContext& first, MvMeasContext& reference,
                                                       double levelPercent)
{
    ViStatus status = reference.EnsureMinMax();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    // An empty first waveform has no crossing: that is the failure to report.
    if (first.EnsureMinMax() != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(MVMEAS_ERR_NO_LEVEL_CROSSINGS);
    }
    double firstRise = 0.0;
    double referenceRise = 0.0;
    status = FindFirstRise(first, levelPercent, firstRise);
    status = status == MVMEAS_SUCCESS ? FindFirstRise(reference, levelPercent, referenceRise) : status;
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasResult period =
        MvMeasTimeMeasurements::PeriodAt(first, MvMeasBaseTop{first.Minimum(), first.Maximum()}.Middle(),
                                         ShareOfRange(first.Minimum(), first.Maximum(), 0.2));
    if (period.status != MVMEAS_SUCCESS) {
        return period;
    }
    // A delay over a period too short for it gives more turns than a double
    // holds, whose fraction is not a number.
    const double turns =
        first.Waveform().TimeSince(reference.Waveform(), referenceRise, firstRise) / period.value;
    if (period.value == 0.0 || !std::isfinite(turns)) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    return MvMeasResult::Value(std::fmod(turns, 1.0) * fullTurn);
}

ViStatus MvMeasTwoWaveformMeasurements::FindFirstRise(const MvMeasContext& context, double levelPercent,
                                                      double& position)
{
    const double minimum = context.Minimum();
    const double maximum = context.Maximum();
    return context.Waveform().FindFirstCrossing(MvMeasBaseTop{minimum, maximum}.Level(levelPercent),
                                                ShareOfRange(minimum, maximum, 0.1), position);
}

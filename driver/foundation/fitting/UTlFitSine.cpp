#include "UTlFitSine.h"

#include "UTlFitterSineParam.h"
#include "WCoPhaseFitA.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t fitSineResolutionBits = 8;
constexpr int32_t fitSineMaxIterations = 16;
constexpr double fitSineTwoPi = 2.0 * std::numbers::pi;

// The phase whose sine gives the first sample and whose next sample comes
// closest to the second one: arcsin alone cannot tell rising from falling.
double FitSineStartingPhase(const int32_t* samples, const UTlFitterSineParam& param)
{
    const double x = std::clamp((samples[0] - param.offset) / param.amplitude, -1.0, 1.0);
    const double y = std::clamp((samples[1] - param.offset) / param.amplitude, -1.0, 1.0);
    const double a = std::asin(x);
    const double first = (a < 0.0) ? std::numbers::pi - a : a;
    const double second = (a < 0.0) ? a + fitSineTwoPi : std::numbers::pi - a;
    const double omega = fitSineTwoPi * param.signalFrequency / param.samplingFrequency;
    const double firstError = std::pow(y - std::sin(first + omega), 2);
    const double secondError = std::pow(y - std::sin(second + omega), 2);
    return (secondError > firstError) ? first : second;
}

} // namespace

UTlFittedSine UTlFitSine(const int32_t* samples, int32_t n, const UTlFitterSineParam& param)
{
    UTlFittedSine result;
    if (param.amplitude == 0.0 || param.samplingFrequency == 0.0 || param.signalFrequency == 0.0)
        return result;
    // The starting phase needs two samples.
    if (samples == nullptr || n < 2)
        return result;
    result.startingPhase = FitSineStartingPhase(samples, param);

    WCoPhaseFitA fitter;
    fitter.SetADCRes(fitSineResolutionBits);
    fitter.SetInitialFrequency(param.signalFrequency / param.samplingFrequency);
    fitter.SetPhase(result.startingPhase);
    fitter.SetDamping(param.damping);
    fitter.Fit(fitSineMaxIterations, n, samples, false);
    if (!fitter.HasConverged())
        return result;

    result.frequency = fitter.GetOmega() / fitSineTwoPi * param.samplingFrequency;
    result.phase = fitter.GetPhase();
    result.amplitude = fitter.GetAmplitude();
    result.offset = fitter.GetOffset();
    result.damping = fitter.GetDamping();
    result.rootMeanSquare = fitter.GetRootMeanSquare();
    result.iterations = fitter.GetIterations();
    result.unwrappedPhase = result.phase + fitSineTwoPi;
    if (result.phase < param.phaseThreshold)
        result.unwrappedPhase += fitSineTwoPi;
    result.delay = result.unwrappedPhase / (fitSineTwoPi * result.frequency);
    result.valid = true;
    return result;
}

#include "UTlSineFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr int32_t sineFitMaxSamples = 5000000;
constexpr int32_t sineFitMinSamples = 40;
constexpr int32_t sineFitMinAdcs = 1;
constexpr int32_t sineFitMaxAdcs = 8;
constexpr int32_t sineFitMaxCrossings = 498;
constexpr int32_t sineFitMinCrossings = 10;
constexpr int32_t sineFitRefineIterations = 10;
constexpr double sineFitMinFullScale = 1e-9;
constexpr double sineFitSingularFit = 1e-10;
constexpr double sineFitSingularDeterminant = 1e-20;
constexpr double sineFitImprovement = 0.002;
constexpr double sineFitPi = std::numbers::pi;
constexpr double sineFitTwoPi = 2.0 * std::numbers::pi;

// The starting estimate and first refinements run on short blocks, which
// grow only as far as the record reaches.
constexpr std::array<int32_t, 12> sineFitBlockSizes = {1000,   2000,   5000,   10000,   20000,   50000,
                                                       100000, 200000, 500000, 1000000, 2000000, 5000000};

int32_t SineFitTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    const double limited = std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                      static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(limited);
}

double SineFitCrossingPosition(const int16_t* samples, int32_t index, int32_t level)
{
    const double before = samples[index - 1];
    const double at = samples[index];
    return (index - 1) + (level - before) / (at - before);
}

double SineFitDet3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

double SineFitMinorOfFirstRow(const double (*m)[4], int column)
{
    std::array<double, 9> minor{};
    std::size_t target = 0;
    for (int row = 1; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            if (c != column)
                minor[target++] = m[row][c];
    return SineFitDet3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7],
                       minor[8]);
}

// Phase reductions by whole turns at once: a step of 2 pi at a time would
// never end on a phase that is huge or not finite.
double SineFitReduceAbove(double phase, double limit)
{
    if (std::isfinite(phase) && phase > limit)
        phase -= sineFitTwoPi * std::ceil((phase - limit) / sineFitTwoPi);
    return phase;
}

// Into (centre - pi, centre + pi].
double SineFitWrapAround(double phase, double centre)
{
    phase = SineFitReduceAbove(phase, centre + sineFitPi);
    if (std::isfinite(phase) && phase <= centre - sineFitPi)
        phase += sineFitTwoPi * std::floor((centre + sineFitPi - phase) / sineFitTwoPi);
    return phase;
}

} // namespace

UTlSineFit::UTlSineFit(int32_t capacity, int32_t minPeakToPeak)
    : minPeakToPeak(minPeakToPeak), capacity(std::max(capacity, 0)),
      work(static_cast<std::size_t>(this->capacity)), residuals(static_cast<std::size_t>(this->capacity))
{}

UTlSineFit::~UTlSineFit() = default;

int32_t UTlSineFit::Fit(int32_t n, int32_t nbrAdcs, double samplingRate, double fullScale,
                        const int16_t* samples, double* delays)
{
    if (n > capacity)
        return TooManySamples;
    if (n < 1 || samples == nullptr)
        return TooFewSamples;
    if (nbrAdcs < sineFitMinAdcs || nbrAdcs > sineFitMaxAdcs)
        return BadNumberOfAdcs;
    if (delays == nullptr)
        return NoResultRecord;

    const UTlSineFitInputData input{samples, n, nbrAdcs, samplingRate, SineFitTruncate(fullScale)};
    UTlSineFitResult whole;
    const int32_t wholeStatus = FitMain(input, &whole);
    if (wholeStatus != Success)
        return wholeStatus;
    const double signalFrequency = samplingRate * whole.frequency;

    int32_t firstFailure = Success;
    bool referenceValid = false;
    double referenceTheta = 0.0;
    double referenceTime = 0.0;
    for (int32_t adc = 0; adc < nbrAdcs; ++adc) {
        UTlSineFitResult own;
        const int32_t status = FitADC(input, adc, &own);
        if (status != Success && firstFailure == Success)
            firstFailure = status;
        double theta = -sineFitTwoPi * adc * whole.frequency + own.phase;
        if (adc == 0) {
            referenceValid = status == Success;
            referenceTheta = theta;
            referenceTime = theta / sineFitTwoPi / signalFrequency;
        } else {
            theta = SineFitWrapAround(theta, referenceTheta);
        }
        // Without its own fit, or without the first ADC's as reference, an
        // ADC has no delay to report.
        if (status != Success || !referenceValid)
            delays[adc] = std::numeric_limits<double>::quiet_NaN();
        else
            delays[adc] = (adc == 0) ? 0.0 : theta / sineFitTwoPi / signalFrequency - referenceTime;
    }
    return firstFailure;
}

int32_t UTlSineFit::FitADC(const UTlSineFitInputData& input, int32_t adc, UTlSineFitResult* result)
{
    if (result == nullptr)
        return NoResultRecord;
    if (input.nbrAdcs < sineFitMinAdcs || input.nbrAdcs > sineFitMaxAdcs || adc < 0 || adc >= input.nbrAdcs)
        return BadNumberOfAdcs;
    if (input.samples == nullptr)
        return TooFewSamples;
    const int32_t count = input.n / input.nbrAdcs;
    if (count > capacity)
        return TooManySamples;
    for (int32_t j = 0; j < count; ++j)
        work[static_cast<std::size_t>(j)] = input.samples[adc + j * input.nbrAdcs];
    const UTlSineFitInputData own{work.data(), count, 1, input.samplingRate, input.fullScale};
    return FitMain(own, result);
}

int32_t UTlSineFit::FitMain(const UTlSineFitInputData& input, UTlSineFitResult* result)
{
    if (result == nullptr)
        return NoResultRecord;
    if (std::fabs(static_cast<double>(input.fullScale)) < sineFitMinFullScale)
        return FullScaleZero;
    // The residual array bounds the record as much as the block sizes do.
    if (input.n > sineFitMaxSamples || input.n > capacity)
        return TooManySamples;
    if (input.n < sineFitMinSamples || input.samples == nullptr)
        return TooFewSamples;

    int32_t min = 0;
    int32_t max = 0;
    ComputeMinMax(input.samples, input.n, min, max);
    if (max - min < minPeakToPeak)
        return PeakToPeakTooSmall;

    std::size_t block = 0;
    for (;; ++block) {
        result->samplesUsed = std::min(sineFitBlockSizes[block], input.n);
        const int32_t status = EstimateInitial(input.samples, min, max, *result);
        if (status == Success)
            break;
        if (result->samplesUsed == input.n || block + 1 == sineFitBlockSizes.size())
            return status;
    }
    for (; block < sineFitBlockSizes.size(); ++block) {
        result->samplesUsed = std::min(sineFitBlockSizes[block], input.n);
        NewFit(input.samples, sineFitRefineIterations, *result);
        if (result->samplesUsed == input.n)
            break;
    }
    result->phase = SineFitWrapAround(result->phase, 0.0);
    return Success;
}

void UTlSineFit::ComputeMinMax(const int16_t* samples, int32_t n, int32_t& min, int32_t& max)
{
    const auto [low, high] = std::minmax_element(samples, samples + n);
    min = *low;
    max = *high;
}

int32_t UTlSineFit::GetPosXing(const int16_t* samples, int32_t n, int32_t start, int32_t level)
{
    int32_t i = start;
    while (i < n && samples[i] >= level)
        ++i;
    while (i < n && samples[i] <= level)
        ++i;
    return (i < n) ? i : 0;
}

int32_t UTlSineFit::GetNegXing(const int16_t* samples, int32_t n, int32_t start, int32_t level)
{
    int32_t i = start;
    while (i < n && samples[i] <= level)
        ++i;
    while (i < n && samples[i] >= level)
        ++i;
    return (i < n) ? i : 0;
}

int32_t UTlSineFit::GetZeroCrossings(const int16_t* samples, int32_t n, int32_t min, int32_t max,
                                     double* positions, int32_t maxPositions)
{
    // A hysteresis of a tenth of the swing keeps noise near the middle from
    // counting as crossings.
    const int32_t middle = (min + max) / 2;
    const int32_t hysteresis = (max - min) / 20;
    const int32_t upper = middle + hysteresis;
    const int32_t lower = middle - hysteresis;
    int32_t stored = 0;
    int32_t index = 0;
    while (index < n) {
        const int32_t rising = GetPosXing(samples, n, index, upper);
        if (rising == 0)
            break;
        if (stored < maxPositions)
            positions[stored++] = SineFitCrossingPosition(samples, rising, upper);
        const int32_t falling = GetNegXing(samples, n, rising, lower);
        if (falling == 0)
            break;
        if (stored < maxPositions)
            positions[stored++] = SineFitCrossingPosition(samples, falling, lower);
        index = falling;
    }
    return stored - stored % 2;
}

int32_t UTlSineFit::ComputeLinFit(const double* positions, int32_t m, double& slope, double& intercept)
{
    double sumP = 0.0;
    double sumX = 0.0;
    double sumPX = 0.0;
    double sumPP = 0.0;
    for (int32_t j = 0; j < m; ++j) {
        const double x = j + 2;
        sumP += positions[j];
        sumX += x;
        sumPX += positions[j] * x;
        sumPP += positions[j] * positions[j];
    }
    const double denominator = m * sumPP - sumP * sumP;
    if (std::fabs(denominator) < sineFitSingularFit)
        return SingularCrossingFit;
    slope = (m * sumPX - sumP * sumX) / denominator;
    intercept = (sumX - slope * sumP) / m;
    return Success;
}

int32_t UTlSineFit::EstimateInitial(const int16_t* samples, int32_t min, int32_t max,
                                    UTlSineFitResult& result)
{
    result.amplitude = (max - min) / 2.0;
    result.offset = (min + max) / 2.0;
    std::array<double, sineFitMaxCrossings> positions{};
    const int32_t count =
        GetZeroCrossings(samples, result.samplesUsed, min, max, positions.data(), sineFitMaxCrossings);
    if (count < sineFitMinCrossings)
        return TooFewCrossings;
    // Successive crossings lie half a period apart.
    double slope = 0.0;
    double intercept = 0.0;
    const int32_t status = ComputeLinFit(positions.data(), count, slope, intercept);
    if (status != Success)
        return status;
    result.omega = sineFitPi * slope;
    result.phase = SineFitReduceAbove(sineFitPi * intercept, sineFitPi);
    return Success;
}

double UTlSineFit::ComputeResiduals(const int16_t* samples, const UTlSineFitResult& result)
{
    double sum = 0.0;
    for (int32_t i = 0; i < result.samplesUsed; ++i) {
        const double model = result.amplitude * std::sin(result.omega * i + result.phase) + result.offset;
        const double residual = samples[i] - model;
        residuals[static_cast<std::size_t>(i)] = residual;
        sum += residual * residual;
    }
    return std::sqrt(sum / result.samplesUsed);
}

void UTlSineFit::NewFit(const int16_t* samples, int32_t maxIterations, UTlSineFitResult& result)
{
    double rootMeanSquare = ComputeResiduals(samples, result);
    result.iterations = (maxIterations < 1) ? 1 : maxIterations + 1;
    for (int32_t k = 0; k < maxIterations; ++k) {
        NewEstimate(result);
        const double next = ComputeResiduals(samples, result);
        // Stop once a step gains less than 0.2 % of the residual.
        const bool settled = sineFitImprovement * next > rootMeanSquare - next;
        rootMeanSquare = next;
        if (settled) {
            result.iterations = k + 1;
            break;
        }
    }
    result.frequency = result.omega / sineFitTwoPi;
    result.periods = result.frequency * result.samplesUsed;
}

void UTlSineFit::NewEstimate(UTlSineFitResult& result) const
{
    double sC = 0, sS = 0, sR = 0, sCC = 0, sSS = 0, sCS = 0, sTC = 0, sRC = 0, sRS = 0;
    double sTCC = 0, sTCS = 0, sTRC = 0, sTRS = 0, sTTCC = 0, sTTRS = 0;
    for (int32_t i = 0; i < result.samplesUsed; ++i) {
        const double t = i;
        const double angle = result.omega * t + result.phase;
        const double s = std::sin(angle);
        const double c = std::cos(angle);
        const double r = residuals[static_cast<std::size_t>(i)];
        sC += c;
        sS += s;
        sR += r;
        sCC += c * c;
        sSS += s * s;
        sCS += c * s;
        sTC += t * c;
        sRC += r * c;
        sRS += r * s;
        sTCC += t * c * c;
        sTCS += t * c * s;
        sTRC += t * r * c;
        sTRS += t * r * s;
        sTTCC += t * t * c * c;
        sTTRS += t * t * r * s;
    }
    const double a = result.amplitude;
    const double m[4][4] = {
        {sSS, a * sTCS - sTRC, a * sCS - sRC, sS},
        {sTCS, a * sTTCC + sTTRS, a * sTCC + sTRS, sTC},
        {sCS, a * sTCC + sTRS, a * sCC + sRS, sC},
        {sS, a * sTC, a * sC, static_cast<double>(result.samplesUsed)},
    };
    const double rhs[4] = {sRS, sTRC, sRC, sR};
    double x[4] = {};
    Solve4(m, rhs, x);
    result.amplitude += x[0];
    result.omega += x[1];
    result.phase += x[2];
    result.offset += x[3];
}

double UTlSineFit::Det4(const double (*m)[4])
{
    double det = 0.0;
    double sign = 1.0;
    for (int column = 0; column < 4; ++column) {
        det += sign * m[0][column] * SineFitMinorOfFirstRow(m, column);
        sign = -sign;
    }
    return det;
}

void UTlSineFit::Solve4(const double (*m)[4], const double* rhs, double* x)
{
    std::fill(x, x + 4, 0.0);
    const double det = Det4(m);
    if (!(std::fabs(det) >= sineFitSingularDeterminant))
        return;
    for (int column = 0; column < 4; ++column) {
        double replaced[4][4];
        for (int row = 0; row < 4; ++row)
            for (int c = 0; c < 4; ++c)
                replaced[row][c] = (c == column) ? rhs[row] : m[row][c];
        x[column] = Det4(replaced) / det;
    }
}

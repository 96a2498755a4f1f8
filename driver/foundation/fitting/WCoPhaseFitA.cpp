#include "WCoPhaseFitA.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Bounds of the damping exponent -d*n: beyond them e^(-d i) leaves the
// normal range of doubles and the sums lose all meaning.
const double phaseFitMinExponent = 0.9 * std::log(std::numeric_limits<double>::min());
const double phaseFitMaxExponent = 0.9 * std::log(std::numeric_limits<double>::max());

constexpr double phaseFitSingularDeterminant = 1e-20;
constexpr double phaseFitConvergence = 1e-6;
constexpr int32_t phaseFitDefaultIterations = 64;
constexpr int32_t phaseFitMaxResolutionBits = 32;

template <std::size_t N> using PhaseFitMatrix = std::array<std::array<double, N>, N>;

template <std::size_t N> double PhaseFitCofactorDeterminant(const PhaseFitMatrix<N>& m)
{
    if constexpr (N == 1) {
        return m[0][0];
    } else {
        double det = 0.0;
        double sign = 1.0;
        for (std::size_t column = 0; column < N; ++column) {
            PhaseFitMatrix<N - 1> minor{};
            for (std::size_t row = 1; row < N; ++row) {
                std::size_t target = 0;
                for (std::size_t c = 0; c < N; ++c) {
                    if (c != column)
                        minor[row - 1][target++] = m[row][c];
                }
            }
            det += sign * m[0][column] * PhaseFitCofactorDeterminant<N - 1>(minor);
            sign = -sign;
        }
        return det;
    }
}

PhaseFitMatrix<5> PhaseFitCopy(const double (*m)[5])
{
    PhaseFitMatrix<5> copy{};
    for (std::size_t row = 0; row < 5; ++row)
        std::copy(m[row], m[row] + 5, copy[row].begin());
    return copy;
}

bool PhaseFitIsFinite(double value)
{
    return std::isfinite(value);
}

} // namespace

WCoPhaseFitA::WCoPhaseFitA() = default;

WCoPhaseFitA::~WCoPhaseFitA()
{
    Close();
}

void WCoPhaseFitA::Close()
{
    std::vector<double>().swap(residuals);
    std::vector<double>().swap(samples);
}

void WCoPhaseFitA::SetInitialFrequency(double f)
{
    omega = 2.0 * std::numbers::pi * f;
}

void WCoPhaseFitA::SetPhase(double value)
{
    phase = value;
}

void WCoPhaseFitA::SetDamping(double value)
{
    damping = value;
}

void WCoPhaseFitA::SetADCRes(int32_t bits)
{
    adcRange = std::ldexp(1.0, std::clamp(bits, 0, phaseFitMaxResolutionBits));
}

int32_t WCoPhaseFitA::GetADCRes() const
{
    if (adcRange <= 1.0)
        return 0;
    return static_cast<int32_t>(std::lround(std::log2(adcRange)));
}

void WCoPhaseFitA::Fit(int32_t maxIterations, int32_t n, const int32_t* data, bool centered)
{
    const int32_t count = (data == nullptr) ? 0 : std::max(n, 0);
    givenCount = count;
    Close();
    residuals.assign(static_cast<std::size_t>(count), 0.0);
    samples.resize(static_cast<std::size_t>(count));
    // Signed codes become the unsigned codes the starting offset assumes.
    const double shift = centered ? std::floor(adcRange / 2.0) : 0.0;
    for (int32_t i = 0; i < count; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<double>(data[i]) + shift;
    DoTheFit(maxIterations);
}

void WCoPhaseFitA::Fit(int32_t n, const int32_t* data, bool centered)
{
    Fit(phaseFitDefaultIterations, n, data, centered);
}

void WCoPhaseFitA::DoTheFit(int32_t maxIterations)
{
    fittedCount = givenCount;
    amplitude = 0.8 * (adcRange / 2.0);
    offset = adcRange / 2.0;
    NewFit(maxIterations);
}

void WCoPhaseFitA::NewFit(int32_t maxIterations)
{
    converged = false;
    ComputeResiduals();
    rootMeanSquare = ComputeRootMeanSquare();
    iterations = 0;
    if (maxIterations < 1)
        return;
    for (;;) {
        // A step that cannot be solved changes nothing; counting it as
        // convergence would pass the starting values off as a fit.
        if (!NewEstimate())
            return;
        if (!ValuesAreReasonable())
            return;
        ComputeResiduals();
        previousRootMeanSquare = rootMeanSquare;
        rootMeanSquare = ComputeRootMeanSquare();
        if (!PhaseFitIsFinite(rootMeanSquare))
            return;
        if (std::fabs(previousRootMeanSquare - rootMeanSquare) < phaseFitConvergence * rootMeanSquare) {
            converged = true;
            return;
        }
        ++iterations;
        if (iterations >= maxIterations)
            return;
    }
}

void WCoPhaseFitA::ComputeResiduals()
{
    for (int32_t i = 0; i < fittedCount; ++i) {
        const double t = i;
        const double model = amplitude * std::exp(-damping * t) * std::sin(omega * t + phase) + offset;
        residuals[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(i)] - model;
    }
}

double WCoPhaseFitA::ComputeRootMeanSquare() const
{
    if (fittedCount < 1)
        return 0.0;
    double sum = 0.0;
    for (int32_t i = 0; i < fittedCount; ++i)
        sum += residuals[static_cast<std::size_t>(i)] * residuals[static_cast<std::size_t>(i)];
    return std::sqrt(sum / fittedCount);
}

bool WCoPhaseFitA::NewEstimate()
{
    long double sS = 0, sK = 0, sR = 0, sSS = 0, sKK = 0, sSK = 0, sRS = 0, sRK = 0;
    long double sTS = 0, sTK = 0, sTSS = 0, sTKK = 0, sTSK = 0, sTRS = 0, sTRK = 0;
    long double sTTSS = 0, sTTKK = 0, sTTSK = 0, sTTRS = 0, sTTRK = 0;
    for (int32_t i = 0; i < fittedCount; ++i) {
        const long double t = i;
        const long double e = std::exp(-damping * static_cast<double>(i));
        const double angle = omega * i + phase;
        const long double s = e * std::sin(angle);
        const long double k = e * std::cos(angle);
        const long double r = residuals[static_cast<std::size_t>(i)];
        sS += s;
        sK += k;
        sR += r;
        sSS += s * s;
        sKK += k * k;
        sSK += s * k;
        sRS += r * s;
        sRK += r * k;
        sTS += t * s;
        sTK += t * k;
        sTSS += t * s * s;
        sTKK += t * k * k;
        sTSK += t * s * k;
        sTRS += t * r * s;
        sTRK += t * r * k;
        sTTSS += t * t * s * s;
        sTTKK += t * t * k * k;
        sTTSK += t * t * s * k;
        sTTRS += t * t * r * s;
        sTTRK += t * t * r * k;
    }
    const double a = amplitude;
    const auto d = [](long double v) { return static_cast<double>(v); };
    const double m[5][5] = {
        {d(sSS), d(a * sTSK - sTRK), d(a * sSK - sRK), d(sS), d(-a * sTSS - sTRS)},
        {d(sTSK), d(a * sTTKK + sTTRS), d(a * sTKK + sTRS), d(sTK), d(-a * sTTSK + sTTRK)},
        {d(sSK), d(a * sTKK + sTRS), d(a * sKK + sRS), d(sK), d(-a * sTSK + sTRK)},
        {d(sS), d(a * sTK), d(a * sK), static_cast<double>(fittedCount), d(-a * sTS)},
        {d(sTSS), d(a * sTTSK - sTTRK), d(a * sTSK - sTRK), d(sTS), d(sTTRS - a * sTTSS)},
    };
    const double rhs[5] = {d(sRS), d(sTRK), d(sRK), d(sR), d(sTRS)};
    double det = 0.0;
    double x[5] = {};
    if (!Solve5(m, &det, rhs, x))
        return false;
    amplitude += x[0];
    omega += x[1];
    phase += x[2];
    offset += x[3];
    damping += x[4];
    return true;
}

bool WCoPhaseFitA::ValuesAreReasonable() const
{
    if (!PhaseFitIsFinite(amplitude))
        return false;
    const double exponent = -damping * fittedCount;
    if (!(exponent > phaseFitMinExponent && exponent < phaseFitMaxExponent))
        return false;
    return PhaseFitIsFinite(omega) && PhaseFitIsFinite(phase) && PhaseFitIsFinite(offset);
}

double WCoPhaseFitA::Det5(const double (*m)[5])
{
    return PhaseFitCofactorDeterminant<5>(PhaseFitCopy(m));
}

bool WCoPhaseFitA::Solve5(const double (*m)[5], double* det, const double* rhs, double* x)
{
    *det = Det5(m);
    std::fill(x, x + 5, 0.0);
    if (!PhaseFitIsFinite(*det) || std::fabs(*det) < phaseFitSingularDeterminant)
        return false;
    for (std::size_t column = 0; column < 5; ++column) {
        PhaseFitMatrix<5> replaced = PhaseFitCopy(m);
        for (std::size_t row = 0; row < 5; ++row)
            replaced[row][column] = rhs[row];
        x[column] = PhaseFitCofactorDeterminant<5>(replaced) / *det;
    }
    return true;
}

#pragma once

#include <cstdint>
#include <vector>

// A record to fit; a view, owns nothing.
struct UTlSineFitInputData
{
    const int16_t* samples = nullptr;
    int32_t n = 0;
    int32_t nbrAdcs = 1;
    double samplingRate = 0.0; // samples per second
    int32_t fullScale = 0;     // codes
};

// y(i) = amplitude * sin(omega * i + phase) + offset.
struct UTlSineFitResult
{
    double amplitude = 0.0; // codes
    double omega = 0.0;     // radians per sample
    double phase = 0.0;     // radians, in (-pi, pi] after a fit
    double offset = 0.0;    // codes
    int32_t iterations = 0; // of the last refinement
    int32_t samplesUsed = 0;
    double frequency = 0.0; // cycles per sample
    double periods = 0.0;   // in the samples used
};

// Undamped sine fit of a record taken by interleaved ADCs, giving the
// sampling delay of each ADC relative to the first.
class UTlSineFit
{
public:
    static constexpr int32_t Success = 0;
    static constexpr int32_t NoResultRecord = -1;
    static constexpr int32_t TooManySamples = 0x8002;
    static constexpr int32_t PeakToPeakTooSmall = 0x8003;
    static constexpr int32_t TooFewCrossings = 0x8004;
    static constexpr int32_t SingularCrossingFit = 0x8005;
    static constexpr int32_t FullScaleZero = 0x8006;
    static constexpr int32_t TooFewSamples = 0x8007;
    static constexpr int32_t BadNumberOfAdcs = 0x8008;

    UTlSineFit(int32_t capacity, int32_t minPeakToPeak);
    ~UTlSineFit();
    UTlSineFit(const UTlSineFit&) = delete;
    UTlSineFit& operator=(const UTlSineFit&) = delete;

    // Writes nbrAdcs delays in seconds; the delay of an ADC whose own fit
    // failed is not a number.
    int32_t Fit(int32_t n, int32_t nbrAdcs, double samplingRate, double fullScale, const int16_t* samples,
                double* delays);
    int32_t FitMain(const UTlSineFitInputData& input, UTlSineFitResult* result);
    int32_t FitADC(const UTlSineFitInputData& input, int32_t adc, UTlSineFitResult* result);

    static void ComputeMinMax(const int16_t* samples, int32_t n, int32_t& min, int32_t& max);
    static int32_t GetPosXing(const int16_t* samples, int32_t n, int32_t start, int32_t level);
    static int32_t GetNegXing(const int16_t* samples, int32_t n, int32_t start, int32_t level);
    // Returns the number of positions stored (even, at most maxPositions).
    static int32_t GetZeroCrossings(const int16_t* samples, int32_t n, int32_t min, int32_t max,
                                    double* positions, int32_t maxPositions);
    static int32_t ComputeLinFit(const double* positions, int32_t m, double& slope, double& intercept);
    static int32_t EstimateInitial(const int16_t* samples, int32_t min, int32_t max,
                                   UTlSineFitResult& result);
    void NewEstimate(UTlSineFitResult& result) const;
    double ComputeResiduals(const int16_t* samples, const UTlSineFitResult& result);
    void NewFit(const int16_t* samples, int32_t maxIterations, UTlSineFitResult& result);
    static double Det4(const double (*m)[4]);
    static void Solve4(const double (*m)[4], const double* rhs, double* x);

private:
    int32_t minPeakToPeak;
    int32_t capacity;
    std::vector<int16_t> work;
    std::vector<double> residuals;
};

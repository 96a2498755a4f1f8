#pragma once

#include <cstdint>
#include <vector>

// Newton fit of a damped sine with offset, y(i) = A e^(-d i) sin(w i + p) + C,
// to a record of integer ADC codes. The caller gives the starting frequency,
// phase and damping; amplitude and offset start from the ADC range.
class WCoPhaseFitA
{
public:
    WCoPhaseFitA();
    ~WCoPhaseFitA();
    WCoPhaseFitA(const WCoPhaseFitA&) = delete;
    WCoPhaseFitA& operator=(const WCoPhaseFitA&) = delete;

    void Close();

    // f in cycles per sample.
    void SetInitialFrequency(double f);
    void SetPhase(double phase);
    void SetDamping(double damping);
    void SetADCRes(int32_t bits);
    int32_t GetADCRes() const;

    void Fit(int32_t maxIterations, int32_t n, const int32_t* samples, bool centered);
    void Fit(int32_t n, const int32_t* samples, bool centered);

    void DoTheFit(int32_t maxIterations);
    void NewFit(int32_t maxIterations);
    // False when the step could not be solved (singular or not finite).
    bool NewEstimate();
    bool ValuesAreReasonable() const;
    void ComputeResiduals();
    double ComputeRootMeanSquare() const;

    static double Det5(const double (*m)[5]);
    // Cramer's rule; false, with x all zeros, when the system is singular.
    static bool Solve5(const double (*m)[5], double* det, const double* rhs, double* x);

    double GetAmplitude() const { return amplitude; }
    double GetOffset() const { return offset; }
    double GetPhase() const { return phase; }
    double GetOmega() const { return omega; }
    double GetDamping() const { return damping; }
    double GetRootMeanSquare() const { return rootMeanSquare; }
    double GetPreviousRootMeanSquare() const { return previousRootMeanSquare; }
    int32_t GetIterations() const { return iterations; }
    bool HasConverged() const { return converged; }

private:
    std::vector<double> residuals;
    // Kept as reals: a centred 32-bit code plus half the range would not
    // fit a 32-bit integer.
    std::vector<double> samples;
    int32_t fittedCount = 0;
    int32_t givenCount = 0;
    double amplitude = 0.0;
    double offset = 0.0;
    double phase = 0.0;
    double omega = 0.0;
    double damping = 0.0;
    double rootMeanSquare = 0.0;
    double previousRootMeanSquare = 0.0;
    int32_t iterations = 0;
    bool converged = false;
    double adcRange = 1.0;
};

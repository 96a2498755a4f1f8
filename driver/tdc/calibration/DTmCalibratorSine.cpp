#include "DTmCalibratorSine.h"

#include "DDrCalProgress.h"
#include "DTmCalDataArrayT.h"
#include "DTmCalibratorMeasures.h"
#include "DTmConversion.h"
#include "DTmSine.h"
#include "MvStatusCodes.h"
#include "UTlFitterSineParam.h"
#include "UTlLogFile.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr double BinWidth = std::numbers::pi / 16.0;

DTmParametersTDC MakeSineCalParameters()
{
    DTmParametersTDC block{};
    block.timingEnable = 0x1FFF;
    block.testTrigger = 1;
    block.startCountFlag = 1;
    block.timings[0].edge = 1;
    block.vetoThreshold = 4095;
    block.clockReference = 1;
    return block;
}

DTmCaliberSine StartingCaliber()
{
    return DTmCaliberSine(1.4e8, 128, 128, 0.03);
}

} // namespace

DTmCalibratorSine::DTmCalibratorSine(DTmCalibratorMeasures* measures, DDrCalProgress& progress,
                                     UTlLogFile& log)
    : DTmCalibratorA(progress, log), m_calParameters(MakeSineCalParameters()), m_measures(measures),
      m_flags(0, 0, 0)
{}

DDrStatus DTmCalibratorSine::Calibrate(const DTmParametersTDC& parameters, const DDrCalFlags& flags,
                                       DTmCaliberSine* caliber)
{
    DDrStatus status;
    DTmCaliberSine working = StartingCaliber();
    m_flags = flags;
    m_progress.InitStep(1);
    m_calParameters.clockReference = parameters.clockReference;
    FitLists fits;
    std::vector<DTmCaliberSine> candidates;
    status.KeepWorse(AddCalibers(working, LowestFrequency, HighestFrequency, Candidates, candidates));
    status.KeepWorse(ExecuteMeasure(2, candidates, fits));
    if (!IsError(status)) {
        status.KeepWorse(GuessCaliber(fits, working));
        status.KeepWorse(GuessPhaseGap(fits, working));
    }
    m_progress.CompletedSteps();
    if (caliber != nullptr && !IsError(status)) {
        *caliber = working;
    }
    return status;
}

DDrStatus DTmCalibratorSine::AddCalibers(const DTmCaliberSine& base, double lowest, double highest,
                                         int32_t count, std::vector<DTmCaliberSine>& list)
{
    const double step = (highest - lowest) / count;
    std::array<double, NbrTimings> low{};
    std::array<double, NbrTimings> high{};
    std::array<bool, NbrTimings> upward{};
    for (size_t t = 0; t < NbrTimings; ++t) {
        low[t] = std::floor(base.records[t].frequency / step) * step;
        high[t] = low[t] + step;
    }
    for (int32_t k = 0; k < count; ++k) {
        DTmCaliberSine candidate = base;
        for (size_t t = 0; t < NbrTimings; ++t) {
            if (!upward[t] && low[t] >= lowest) {
                candidate.records[t].frequency = low[t];
                low[t] -= step;
                upward[t] = true;
            } else if (upward[t] && high[t] <= highest) {
                candidate.records[t].frequency = high[t];
                high[t] += step;
                upward[t] = false;
            }
        }
        list.push_back(candidate);
    }
    return DDrStatus();
}

DDrStatus DTmCalibratorSine::ExecuteMeasure(int32_t nbrAcq, const std::vector<DTmCaliberSine>& calibers,
                                            FitLists& fits)
{
    const uint32_t count = static_cast<uint32_t>(std::max(nbrAcq, 0)) * RecordsPerAcq;
    std::vector<DTmSine> storage(count);
    DTmCalDataArrayT<DTmSine> array;
    array.capacity = count;
    array.data = storage.data();
    // The records that came are fitted whatever the acquisition answered,
    // but its failure is the measure's: an acquisition the module cut short
    // would otherwise hand the averaging part of its records as a whole. A
    // time-out only ends the acquisition: the records read before it go on
    // to the averaging and the phase-gap search as usual, but a step the
    // module refused around it (a rearm that never armed it, a disarm or a
    // stop that left it running) is still the measure's failure.
    DDrStatus besidesTimeout;
    const DDrStatus acquired = m_measures->Acquire<DTmSine>(nullptr, &m_calParameters, count, m_progress,
                                                            m_log, array, &besidesTimeout);
    for (const DTmCaliberSine& caliber : calibers) {
        for (uint32_t k = 0; k < array.count; ++k) {
            const size_t t = k % NbrTimings;
            if (fits[t].size() >= FitsKept) {
                continue;
            }
            const UTlFittedSine fit = DTmConversion::FitSine(array.data[k], caliber, static_cast<int32_t>(t));
            if (DTmConversion::IsValid(fit)) {
                fits[t].push_back(fit);
            }
        }
    }
    return acquired.GetCode() == MORVANE_ERROR_ACQ_TIMEOUT ? besidesTimeout : acquired;
}

DDrStatus DTmCalibratorSine::GuessCaliber(const FitLists& fits, DTmCaliberSine& caliber)
{
    int32_t result = 0;
    for (size_t t = 0; t < NbrTimings; ++t) {
        const auto n = static_cast<int32_t>(fits[t].size());
        if (n == 0) {
            m_log.Printf("FAILED: T%02d: no fits\n", static_cast<int>(t));
            result = MORVANE_ERROR_CALIBRATION_FAILED;
            continue;
        }
        double frequency = 0.0;
        double amplitude = 0.0;
        double offset = 0.0;
        double attenuation = 0.0;
        for (const UTlFittedSine& fit : fits[t]) {
            frequency += fit.frequency;
            amplitude += fit.amplitude;
            offset += fit.offset;
            attenuation += fit.damping;
        }
        frequency /= n;
        amplitude /= n;
        offset /= n;
        attenuation /= n;
        if (frequency < LowestFrequency || frequency > HighestFrequency) {
            m_log.Printf("FAILED: T%02d: Frequency out of range: %g, should be between %g and %g\n",
                         static_cast<int>(t), frequency, LowestFrequency, HighestFrequency);
            result = MORVANE_ERROR_CALIBRATION_FAILED;
            continue;
        }
        DTmCaliberSine::Record& record = caliber.records[t];
        record.frequency = frequency;
        record.amplitude = amplitude + 4.0;
        record.offset = offset;
        record.attenuation = attenuation;
        if (IsVerbose()) {
            m_log.Printf("Sine params T%02d: %3d fits => freq=%.5g, amp=%.1f, off=%.1f, att=%.3f\n",
                         static_cast<int>(t), n, record.frequency, record.amplitude, record.offset,
                         record.attenuation);
        }
    }
    if (IsVerbose()) {
        m_log.Append("\n");
    }
    return result;
}

int32_t DTmCalibratorSine::PhaseBin(double phase)
{
    if (phase < 0.0) {
        return 0;
    }
    if (phase >= TwoPi) {
        return RingBins + 1;
    }
    return static_cast<int32_t>(std::floor(phase / BinWidth)) + 1;
}

double DTmCalibratorSine::PhaseGapDiscriminant(const PhaseHistogram& histogram, double f, int32_t t,
                                               double discriminant0)
{
    const double gap = TwoPi * (1.0 - f / DTmCaliberSine::SamplingFrequency);
    const int32_t width = PhaseBin(gap) - PhaseBin(0.0);
    int32_t best = 0;
    int64_t bestSum = 0;
    for (int32_t start = 0; start < RingBins; ++start) {
        int64_t sum = 0;
        for (int32_t i = 1; i <= width; ++i) {
            sum += histogram[static_cast<size_t>((start + i - 1) % RingBins + 1)];
        }
        if (start == 0 || sum < bestSum) {
            best = start;
            bestSum = sum;
        }
    }
    const int32_t centre = best + width / 2;
    if (t == 0 || best + width <= RingBins) {
        return BinWidth * ((centre % RingBins) + 0.5);
    }
    int32_t k = 0;
    if (discriminant0 < std::numbers::pi) {
        k = centre > RingBins + 1 ? centre - (RingBins + 1) : 0;
    } else {
        k = centre + 1;
    }
    if (k == 0) {
        return -BinWidth / 2;
    }
    if (k > RingBins) {
        return TwoPi + BinWidth / 2;
    }
    return (k - 0.5) * BinWidth;
}

DDrStatus DTmCalibratorSine::GuessPhaseGap(FitLists& fits, DTmCaliberSine& caliber)
{
    DDrStatus status;
    for (std::vector<UTlFittedSine>& list : fits) {
        list.clear();
    }
    status.KeepWorse(ExecuteMeasure(2, {caliber}, fits));
    for (size_t t = 0; t < NbrTimings; ++t) {
        const auto n = static_cast<int32_t>(fits[t].size());
        if (n < FitsKept) {
            m_log.Printf("FAILED: T%02d: Not enough fits for phase gap detection (need %i, got %i)\n",
                         static_cast<int>(t), FitsKept, n);
            Raise(status, MORVANE_ERROR_CALIBRATION_FAILED);
            continue;
        }
        PhaseHistogram histogram{};
        for (const UTlFittedSine& fit : fits[t]) {
            ++histogram[static_cast<size_t>(PhaseBin(fit.phase))];
        }
        UTlFitterSineParam param;
        caliber.GetFitterParam(static_cast<int32_t>(t), &param);
        double& discriminant = caliber.records[t].discriminant;
        discriminant = PhaseGapDiscriminant(histogram, param.signalFrequency, static_cast<int32_t>(t),
                                            caliber.records[0].discriminant);
        if (IsVerbose()) {
            m_log.Printf("Discriminant T%02d: %3d fits => %f\n", static_cast<int>(t), n, discriminant);
        }
    }
    if (IsVerbose()) {
        m_log.Append("\n");
    }
    return status;
}

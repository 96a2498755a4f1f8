#include "DTmCalibratorTDC.h"

#include "DDrCalProgress.h"
#include "DTmCalDataArrayT.h"
#include "DTmCalibratorMeasures.h"
#include "MvStatusCodes.h"
#include "UTlDebug.h"
#include "UTlFitLinear.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

DTmParametersTDC MakeRampCalParameters()
{
    DTmParametersTDC block = DTmParametersTDC::Default;
    for (DTmParametersTDC::Timing& timing : block.timings) {
        timing.threshold = 2047;
        timing.edge = 0;
    }
    block.timings[0].edge = 1;
    block.vetoThreshold = 4095;
    block.timingEnable = 0x1FFF;
    block.testTrigger = 1;
    block.acqMode = static_cast<int32_t>(0x80000000u);
    block.startCountFlag = 1;
    block.switchEnable = 4;
    block.sizeMemory = 0xE000;
    return block;
}

// A code of the grid: the span centred on the base, kept inside the
// converter, stepped by index.
int32_t GridCode(int32_t base, int32_t index, int32_t count, int32_t span)
{
    int32_t code = base - span / 2;
    if (code < 0) {
        code = 0;
    } else if (code >= DTmCaliberTDC::DacMax - span) {
        code = DTmCaliberTDC::DacMax - 1 - span;
    }
    if (count != 1) {
        code += (index * span) / (count - 1);
    }
    return code;
}

} // namespace

DTmCalibratorTDC::DTmCalibratorTDC(DTmCalibratorMeasures* measures, DDrCalProgress& progress, UTlLogFile& log)
    : DTmCalibratorA(progress, log), m_calParameters(MakeRampCalParameters()), m_measures(measures),
      m_flags(0, 0, 0)
{}

DDrStatus DTmCalibratorTDC::Calibrate(const DTmParametersTDC& parameters, const DDrCalFlags& flags,
                                      DTmCaliberTDC* caliber)
{
    UTlDebug::LogCall("DTmCalibratorTDC(%p)::Calibrate(%x, %p)\n", static_cast<void*>(this),
                      static_cast<unsigned>(flags.GetFlags()), static_cast<void*>(caliber));
    m_flags = flags;
    DTmCaliberTDC working(DTmCaliberTDC::DefaultCode, DTmCaliberTDC::DefaultCode);
    DDrStatus status;
    m_progress.InitStep(2);
    m_progress.Show();
    m_calParameters.clockReference = parameters.clockReference;
    status.KeepWorse(CalibrateGain(working));
    m_progress.NextStep();
    status.KeepWorse(CalibrateOffset(working));
    m_progress.CompletedSteps();
    if (!IsError(status) && caliber != nullptr) {
        *caliber = working;
    }
    return status;
}

DDrStatus DTmCalibratorTDC::CalibrateGain(DTmCaliberTDC& caliber)
{
    return CalibrateLoop(true, caliber);
}

DDrStatus DTmCalibratorTDC::CalibrateOffset(DTmCaliberTDC& caliber)
{
    return CalibrateLoop(false, caliber);
}

DDrStatus DTmCalibratorTDC::CalibrateLoop(bool gain, DTmCaliberTDC& caliber)
{
    const Loop& loop = gain ? GainLoop : OffsetLoop;
    const char* const name = gain ? "Gain" : "Offset";
    DTmCaliberTDC work = caliber;
    DDrStatus status;
    PointLists lists;
    int32_t passesLeft = loop.passes;
    if (IsVerbose()) {
        m_log.Printf("--- Calibrating %s ---\n", name);
    }
    int32_t difference = 100;
    while (difference > loop.limit) {
        if (passesLeft <= 0) {
            break;
        }
        --passesLeft;
        if (!ContinueCalibration(status)) {
            break;
        }
        const DTmCaliberTDC previous = work;
        std::vector<DTmCaliberTDC> calibers;
        if (gain) {
            MakeCalibers(work, loop.calibers, Span, 1, 0, calibers);
            status.KeepWorse(ExecuteMeasure(loop.acquisitions, calibers, &lists, nullptr));
            status.KeepWorse(GuessCaliber(&lists, nullptr, GainStep, 0, work));
            difference = DTmCaliberTDC::GetMaxDiffGain(previous, work);
        } else {
            MakeCalibers(work, 1, 0, loop.calibers, Span, calibers);
            status.KeepWorse(ExecuteMeasure(loop.acquisitions, calibers, nullptr, &lists));
            status.KeepWorse(GuessCaliber(nullptr, &lists, 0, OffsetStep, work));
            difference = DTmCaliberTDC::GetMaxDiffOffset(previous, work);
        }
    }
    if (passesLeft <= 0 && difference > loop.limit) {
        m_log.Printf("FAILED: %s: max difference is %d, must be <= %d\n", name, difference, loop.limit);
        Raise(status, MORVANE_ERROR_CALIBRATION_FAILED);
    }
    if (!IsError(status)) {
        caliber = work;
    }
    return status;
}

DDrStatus DTmCalibratorTDC::MakeCalibers(const DTmCaliberTDC& base, int32_t nGain, int32_t gainSpan,
                                         int32_t nOffset, int32_t offsetSpan,
                                         std::vector<DTmCaliberTDC>& list)
{
    for (int32_t i = 0; i < nGain; ++i) {
        for (int32_t j = 0; j < nOffset; ++j) {
            DTmCaliberTDC caliber = base;
            for (size_t t = 0; t < caliber.pairs.size(); ++t) {
                caliber.pairs[t].gain = GridCode(base.pairs[t].gain, i, nGain, gainSpan);
                caliber.pairs[t].offset = GridCode(base.pairs[t].offset, j, nOffset, offsetSpan);
            }
            list.push_back(caliber);
        }
    }
    return DDrStatus();
}

DDrStatus DTmCalibratorTDC::ExecuteMeasure(int32_t nbrAcq, const std::vector<DTmCaliberTDC>& calibers,
                                           PointLists* gainLists, PointLists* offsetLists)
{
    const uint32_t count = static_cast<uint32_t>(std::max(nbrAcq, 0)) * SamplesPerAcq;
    std::vector<DTmSample> storage(count);
    DTmCalDataArrayT<DTmSample> array;
    array.capacity = count;
    array.data = storage.data();
    DDrStatus status;
    // A cancel that cuts the grid short fails the measure: the fit of the
    // points measured so far is no calibration, and a pass that found its
    // codes unchanged would end the search as if it had settled.
    for (const DTmCaliberTDC& caliber : calibers) {
        if (!ContinueCalibration(status)) {
            break;
        }
        array.count = 0;
        status.KeepWorse(m_measures->Acquire(&caliber, &m_calParameters, count, m_progress, m_log, array));
        if (!ContinueCalibration(status)) {
            break;
        }
        std::array<double, NbrTimings> sums{};
        std::array<double, NbrTimings> differences{};
        status.KeepWorse(CalcAcqStats(array.data, array.count, &sums, &differences));
        for (size_t t = 0; t < NbrTimings; ++t) {
            const DTmCaliberTDC::Pair& pair = caliber.pairs[t];
            if (IsVerbose()) {
                m_log.Printf("Measure T%02d: gain=%ld (0x%03lx), off=%ld (0x%03lx), diff=%.1f, sum=%.1f\n",
                             static_cast<int>(t), static_cast<long>(pair.gain),
                             static_cast<unsigned long>(pair.gain), static_cast<long>(pair.offset),
                             static_cast<unsigned long>(pair.offset), differences[t], sums[t]);
            }
            if (gainLists != nullptr) {
                (*gainLists)[t].emplace_back(pair.gain, differences[t]);
            }
            if (offsetLists != nullptr) {
                (*offsetLists)[t].emplace_back(pair.offset, sums[t]);
            }
        }
        if (IsVerbose()) {
            m_log.Append("\n");
        }
    }
    return status;
}

DDrStatus DTmCalibratorTDC::CalcAcqStats(const DTmSample* samples, uint32_t count,
                                         std::array<double, NbrTimings>* sums,
                                         std::array<double, NbrTimings>* differences)
{
    std::array<double, NbrTimings> sumOf{};
    std::array<double, NbrTimings> differenceOf{};
    std::array<int64_t, NbrTimings> counts{};
    for (const DTmSample& sample : std::span(samples, count)) {
        const uint32_t t = sample.GetChannel();
        const int32_t a = sample.GetSampleA();
        const int32_t b = sample.GetSampleB();
        if (t >= NbrTimings || a < 1 || a > 254 || b < 1 || b > 254 || a >= b) {
            continue;
        }
        ++counts[t];
        sumOf[t] += a + b;
        differenceOf[t] += b - a;
    }
    for (size_t t = 0; t < NbrTimings; ++t) {
        if (counts[t] > 0) {
            sumOf[t] /= static_cast<double>(counts[t]);
            differenceOf[t] /= static_cast<double>(counts[t]);
        }
    }
    if (sums != nullptr) {
        *sums = sumOf;
    }
    if (differences != nullptr) {
        *differences = differenceOf;
    }
    return DDrStatus();
}

DDrStatus DTmCalibratorTDC::GuessCaliber(const PointLists* gainLists, const PointLists* offsetLists,
                                         int32_t gainStep, int32_t offsetStep, DTmCaliberTDC& caliber)
{
    DDrStatus status;
    struct Kind
    {
        const PointLists* lists;
        int32_t step;
        double target;
        const char* name;
        int32_t DTmCaliberTDC::Pair::*code;
    };
    const Kind kinds[] = {
        {gainLists, gainStep, 100.0, "Gain", &DTmCaliberTDC::Pair::gain},
        {offsetLists, offsetStep, 255.0, "Offset", &DTmCaliberTDC::Pair::offset},
    };
    for (size_t t = 0; t < NbrTimings; ++t) {
        for (const Kind& kind : kinds) {
            if (kind.lists == nullptr) {
                continue;
            }
            int32_t& code = caliber.pairs[t].*kind.code;
            const Points& points = (*kind.lists)[t];
            const UTlFitLinear fit = MakeFitLinear(points.begin(), points.end(), code);
            const double guess = fit.slope != 0.0 ? (kind.target - fit.intercept) / fit.slope : fit.fallback;
            const double low = std::max(DTmCaliberTDC::DacMin, code - kind.step);
            const double high = std::min(DTmCaliberTDC::DacMax, code + kind.step);
            code = static_cast<int32_t>(std::clamp(guess, low, high));
            if (code < 1 || code > DTmCaliberTDC::DacMax - 1) {
                m_log.Printf("FAILED: %s: T%02d exceeded DAC limits!\n", kind.name, static_cast<int>(t));
                Raise(status, MORVANE_ERROR_CALIBRATION_FAILED);
            }
            if (IsVerbose() && kind.lists == gainLists) {
                m_log.Printf("Gain Fit T%02ld: %6f*gain+%6f => guess=0x%03x\n", static_cast<long>(t),
                             fit.slope, fit.intercept, static_cast<unsigned>(code));
            } else if (IsVerbose()) {
                m_log.Printf("Offset Fit T%02ld: %6f*off+%6f => guess=0x%03x\n", static_cast<long>(t),
                             fit.slope, fit.intercept, static_cast<unsigned>(code));
            }
        }
    }
    if (IsVerbose()) {
        m_log.Append("\n");
    }
    return status;
}

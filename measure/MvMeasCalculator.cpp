#include "MvMeasCalculator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "MvMeasContext.h"
#include "MvMeasFunctionTable.h"
#include "MvMeasLevelMeasurements.h"
#include "MvMeasStatistics.h"
#include "MvMeasStd.h"
#include "MvMeasTimeMeasurements.h"
#include "MvMeasTwoWaveformMeasurements.h"

namespace {
using OneWaveformMeasurement = MvMeasResult (*)(MvMeasContext&, const double*);

// The measurements built on the sums (StdDev, Average, RMS) and on the
// period group (Cycle Average, Cycle RMS, Period and Frequency, each with a
// baseline and a hysteresis; the first two sum over the periods).
constexpr std::array<int32_t, 3> sumMeasurements{1, 6, 7};
constexpr std::array<int32_t, 4> periodMeasurements{8, 9, 15, 16};
constexpr std::array<int32_t, 2> cycleStatistics{8, 9};

constexpr int32_t chToChDeltaTIndex = 23;
constexpr int32_t phaseAngleIndex = 24;

// Indexed by function index; the two-waveform measurements 23 and 24 are not
// computed on one waveform.
constexpr std::array<OneWaveformMeasurement, 23> oneWaveformMeasurements{
    MvMeasStatistics::PeakPeak,
    MvMeasStatistics::StdDev,
    MvMeasStatistics::Minimum,
    MvMeasStatistics::Maximum,
    MvMeasStatistics::TimeOfMinimum,
    MvMeasStatistics::TimeOfMaximum,
    MvMeasStatistics::Average,
    MvMeasStatistics::Rms,
    MvMeasStatistics::CycleAverage,
    MvMeasStatistics::CycleRms,
    MvMeasLevelMeasurements::Amplitude,
    MvMeasLevelMeasurements::Base,
    MvMeasLevelMeasurements::Top,
    MvMeasLevelMeasurements::Overshoot,
    MvMeasLevelMeasurements::Preshoot,
    MvMeasTimeMeasurements::Period,
    MvMeasTimeMeasurements::Frequency,
    MvMeasTimeMeasurements::PositiveWidth,
    MvMeasTimeMeasurements::NegativeWidth,
    MvMeasTimeMeasurements::DutyCycle,
    MvMeasTimeMeasurements::NegativeDutyCycle,
    MvMeasTimeMeasurements::RiseTime,
    MvMeasTimeMeasurements::FallTime,
};

MvMeasWaveform MakeWaveform(const MvMeasCalculator::WaveformArguments& arguments)
{
    return MvMeasWaveform(arguments.samples, arguments.sampleCount, arguments.sampleInterval,
                          arguments.firstSampleTime);
}

MvMeasResult MeasureOne(int32_t index, MvMeasContext& context, const double* parameters)
{
    if (index < 0 || index >= static_cast<int32_t>(oneWaveformMeasurements.size())) {
        return MvMeasResult::Failure(MVMEAS_ERR_INVALID_FUNCTION);
    }
    return oneWaveformMeasurements[static_cast<size_t>(index)](context, parameters);
}

bool Overlap(const void* first, size_t firstBytes, const void* second, size_t secondBytes)
{
    const auto firstStart = reinterpret_cast<uintptr_t>(first);
    const auto secondStart = reinterpret_cast<uintptr_t>(second);
    return firstBytes > 0 && secondBytes > 0 && firstStart < secondStart + secondBytes &&
           secondStart < firstStart + firstBytes;
}

// Whether a status or a result would land on a function index, a sample or
// a parameter.
bool OutputsShareInputs(const MvMeasCalculator::CallArguments& arguments)
{
    const auto count = static_cast<size_t>(arguments.functionCount);
    const std::array<std::pair<const void*, size_t>, 3> inputs{{
        {arguments.functions, count * sizeof(int32_t)},
        {arguments.waveform.samples,
         static_cast<size_t>(std::max(arguments.waveform.sampleCount, 0)) * sizeof(double)},
        {arguments.params, static_cast<size_t>(std::max(arguments.paramCount, 0)) * sizeof(double)},
    }};
    return std::any_of(inputs.begin(), inputs.end(), [&](const auto& input) {
        return Overlap(arguments.statuses, count * sizeof(int32_t), input.first, input.second) ||
               Overlap(arguments.results, count * sizeof(double), input.first, input.second);
    });
}

MvMeasResult MeasureTwo(int32_t index, MvMeasContext& first, MvMeasContext& reference,
                        const double* parameters)
{
    switch (index) {
    case chToChDeltaTIndex:
        return MvMeasTwoWaveformMeasurements::ChToChDeltaT(first, reference, parameters[0]);
    case phaseAngleIndex:
        return MvMeasTwoWaveformMeasurements::PhaseAngle(first, reference, parameters[0]);
    default:
        return MvMeasResult::Failure(MVMEAS_ERR_INVALID_FUNCTION);
    }
}
} // namespace

ViStatus MvMeasCalculator::CallFunc(const CallArguments& arguments)
{
    const ViStatus status = CheckCall(arguments);
    if (status != MVMEAS_SUCCESS) {
        return status;
    }
    // Outputs in the memory of an input would change it under the
    // measurements still to come (a result written into the samples lies
    // outside the extremes found before it): they are measured aside and
    // written at the end.
    std::vector<int32_t> statusesAside;
    std::vector<double> resultsAside;
    int32_t* statuses = arguments.statuses;
    double* results = arguments.results;
    if (OutputsShareInputs(arguments)) {
        try {
            statusesAside.resize(static_cast<size_t>(arguments.functionCount));
            resultsAside.resize(static_cast<size_t>(arguments.functionCount));
        } catch (const std::bad_alloc&) {
            return MVMEAS_ERR_COULD_NOT_EVALUATE;
        }
        statuses = statusesAside.data();
        results = resultsAside.data();
    }
    const MvMeasWaveform waveform = MakeWaveform(arguments.waveform);
    MvMeasContext context(waveform);
    SayAhead(arguments, context);
    int32_t paramOffset = 0;
    for (int32_t item = 0; item < arguments.functionCount; ++item) {
        const int32_t index = arguments.functions[item];
        const int32_t paramCount = MvMeasFunctionTable::ParameterCount(index);
        const double* parameters = paramCount > 0 ? arguments.params + paramOffset : nullptr;
        const MvMeasResult result = MeasureOne(index, context, parameters);
        statuses[item] = result.status;
        results[item] = result.value;
        paramOffset += paramCount;
    }
    std::copy(statusesAside.begin(), statusesAside.end(), arguments.statuses);
    std::copy(resultsAside.begin(), resultsAside.end(), arguments.results);
    return MVMEAS_SUCCESS;
}

ViStatus MvMeasCalculator::CallFunc2(const Call2Arguments& arguments)
{
    if (arguments.paramCount < MvMeasFunctionTable::ParameterCount(arguments.index)) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    if (arguments.status == nullptr || arguments.result == nullptr ||
        (arguments.paramCount > 0 && arguments.params == nullptr) || !IsUsable(arguments.waveform) ||
        !IsUsable(arguments.reference)) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    const MvMeasWaveform waveform = MakeWaveform(arguments.waveform);
    const MvMeasWaveform referenceWaveform = MakeWaveform(arguments.reference);
    MvMeasContext context(waveform);
    MvMeasContext referenceContext(referenceWaveform);
    const MvMeasResult result = MeasureTwo(arguments.index, context, referenceContext, arguments.params);
    *arguments.status = result.status;
    *arguments.result = result.value;
    return MVMEAS_SUCCESS;
}

// The period group takes the baseline and hysteresis of the first
// measurement in the list that needs it.
void MvMeasCalculator::SayAhead(const CallArguments& arguments, MvMeasContext& context)
{
    const int32_t* functions = arguments.functions;
    const int32_t* end = functions + arguments.functionCount;
    const auto lists = [=](const auto& indexes) {
        return std::find_first_of(functions, end, indexes.begin(), indexes.end()) != end;
    };
    if (lists(sumMeasurements)) {
        context.ExpectSums();
    }
    int32_t paramOffset = 0;
    for (const int32_t* function = functions; function != end; ++function) {
        if (std::find(periodMeasurements.begin(), periodMeasurements.end(), *function) !=
            periodMeasurements.end()) {
            context.ExpectPeriods(arguments.params[paramOffset], arguments.params[paramOffset + 1],
                                  lists(cycleStatistics));
            return;
        }
        paramOffset += MvMeasFunctionTable::ParameterCount(*function);
    }
}

bool MvMeasCalculator::IsUsable(const WaveformArguments& waveform)
{
    return waveform.samples != nullptr || waveform.sampleCount <= 0;
}

// Nothing is written unless every array is there and long enough for the
// listed functions and their parameters.
ViStatus MvMeasCalculator::CheckCall(const CallArguments& arguments)
{
    if (arguments.functionCount < 0 || arguments.statusCount < arguments.functionCount ||
        arguments.resultCount < arguments.functionCount) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    if (arguments.functionCount > 0 &&
        (arguments.functions == nullptr || arguments.statuses == nullptr || arguments.results == nullptr)) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    int64_t neededParams = 0;
    for (int32_t item = 0; item < arguments.functionCount; ++item) {
        neededParams += MvMeasFunctionTable::ParameterCount(arguments.functions[item]);
    }
    if (arguments.paramCount < neededParams || (neededParams > 0 && arguments.params == nullptr) ||
        !IsUsable(arguments.waveform)) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    return MVMEAS_SUCCESS;
}

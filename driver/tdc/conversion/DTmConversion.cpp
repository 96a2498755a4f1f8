#include "DTmConversion.h"

#include "DTmCaliberSine.h"
#include "DTmParametersTDC.h"
#include "DTmRamp.h"
#include "DTmSine.h"
#include "MvStatusCodes.h"
#include "UTlDebug.h"
#include "UTlFitSine.h"
#include "UTlFitterSineParam.h"

#include <array>
#include <climits>
#include <cstring>

namespace {

constexpr double TickSeconds = 5e-11;
constexpr double CoarseSeconds = 5e-9;
constexpr double SineCorrectionSeconds = 5e-12;
// The sine samples a fit takes: bytes 7 to 31 of the record.
constexpr int32_t FirstFittedSample = 3;
constexpr int32_t FittedSamples = DTmSine::NbrSamples - FirstFittedSample;

int32_t EventsOf(const MvT3DataDescriptor& dataDesc)
{
    return dataDesc.nbrValues > 0 ? dataDesc.nbrValues / DTmConversion::RecordsPerEvent : 0;
}

void Finish(MvT3DataDescriptor& dataDesc, int32_t events, int32_t valueSize, int32_t valueType)
{
    // At most a thirteenth of a signed 32-bit count times 12: it fits.
    dataDesc.nbrValues = events * DTmConversion::ValuesPerEvent;
    dataDesc.valueSize = valueSize;
    dataDesc.valueType = valueType;
}

struct RampTime
{
    int64_t time;
    bool valid;
};

RampTime RampTimeAt(const uint8_t* bytes)
{
    const DTmRamp ramp = DTmRamp::FromBytes(bytes);
    const int32_t a = ramp.sampleA;
    const int32_t b = ramp.sampleB;
    return {100 * static_cast<int64_t>(ramp.coarse) - (a + b) / 2, 0 < a && a < b};
}

// The 12 stop differences of the event at `bytes` in 50 ps units, by timing
// channel 1 to 12, and whether each is valid.
void RampDifferences(const uint8_t* bytes, const DTmParametersTDC& parameters,
                     std::array<int64_t, DTmConversion::ValuesPerEvent>& values,
                     std::array<bool, DTmConversion::ValuesPerEvent>& valid)
{
    const RampTime common = RampTimeAt(bytes);
    for (int32_t j = 1; j <= DTmConversion::ValuesPerEvent; ++j) {
        const RampTime stop = RampTimeAt(bytes + static_cast<size_t>(j) * DTmRamp::Size);
        const int64_t difference = stop.time - common.time;
        const auto k = static_cast<size_t>(j - 1);
        valid[k] = common.valid && stop.valid && difference > 0;
        values[k] = difference + (static_cast<int64_t>(parameters.corrections[static_cast<size_t>(j)]) -
                                  parameters.corrections[0]);
    }
}

// Stores the 12 values of an event, channel 12 first.
template <typename Value>
void StoreReversed(uint8_t* out, const std::array<Value, DTmConversion::ValuesPerEvent>& values)
{
    for (int32_t k = 0; k < DTmConversion::ValuesPerEvent; ++k) {
        std::memcpy(out + static_cast<size_t>(k) * sizeof(Value),
                    &values[static_cast<size_t>(DTmConversion::ValuesPerEvent - 1 - k)], sizeof(Value));
    }
}

} // namespace

DDrStatus DTmConversion::RampsToInt32(MvT3DataDescriptor& dataDesc, const DTmParametersTDC& parameters)
{
    const int32_t events = EventsOf(dataDesc);
    auto* const buffer = static_cast<uint8_t*>(dataDesc.dataPtr);
    uint32_t status = 0;
    std::array<int64_t, ValuesPerEvent> differences{};
    std::array<bool, ValuesPerEvent> valid{};
    for (int32_t e = 0; e < events; ++e) {
        RampDifferences(buffer + static_cast<size_t>(e) * RecordsPerEvent * DTmRamp::Size, parameters,
                        differences, valid);
        std::array<int32_t, ValuesPerEvent> values{};
        for (size_t k = 0; k < values.size(); ++k) {
            if (!valid[k]) {
                values[k] = InvalidInt32;
                continue;
            }
            values[k] = static_cast<int32_t>(static_cast<uint32_t>(differences[k]));
            if ((differences[k] > INT32_MAX || differences[k] < INT32_MIN) &&
                status < static_cast<uint32_t>(MORVANE_WARN_NUMERIC_OVERFLOW)) {
                status = static_cast<uint32_t>(MORVANE_WARN_NUMERIC_OVERFLOW);
            }
        }
        StoreReversed(buffer + static_cast<size_t>(e) * ValuesPerEvent * sizeof(int32_t), values);
    }
    Finish(dataDesc, events, 4, 1);
    return static_cast<int32_t>(status);
}

DDrStatus DTmConversion::RampsToReal64(MvT3DataDescriptor& dataDesc, const DTmParametersTDC& parameters)
{
    const int32_t events = EventsOf(dataDesc);
    auto* const buffer = static_cast<uint8_t*>(dataDesc.dataPtr);
    std::array<int64_t, ValuesPerEvent> differences{};
    std::array<bool, ValuesPerEvent> valid{};
    for (int32_t e = 0; e < events; ++e) {
        RampDifferences(buffer + static_cast<size_t>(e) * RecordsPerEvent * DTmRamp::Size, parameters,
                        differences, valid);
        std::array<double, ValuesPerEvent> values{};
        for (size_t k = 0; k < values.size(); ++k) {
            values[k] = valid[k] ? static_cast<double>(differences[k]) * TickSeconds : InvalidReal64;
        }
        StoreReversed(buffer + static_cast<size_t>(e) * ValuesPerEvent * sizeof(double), values);
    }
    Finish(dataDesc, events, 8, 0);
    return 0;
}

DDrStatus DTmConversion::SinesToReal64(MvT3DataDescriptor& dataDesc, const DTmParametersTDC& parameters,
                                       const DTmCaliberSine& caliber)
{
    UTlDebug::LogCall("DTmComputeSinesToReal64()\n");
    const int32_t events = EventsOf(dataDesc);
    auto* const buffer = static_cast<uint8_t*>(dataDesc.dataPtr);
    for (int32_t e = 0; e < events; ++e) {
        const uint8_t* const in = buffer + static_cast<size_t>(e) * RecordsPerEvent * DTmSine::Size;
        const DTmSine common = DTmSine::FromBytes(in);
        const UTlFittedSine commonFit = FitSine(common, caliber, 0);
        const bool commonValid = IsValid(commonFit);
        std::array<double, ValuesPerEvent> values{};
        for (int32_t j = 1; j <= ValuesPerEvent; ++j) {
            double& value = values[static_cast<size_t>(j - 1)];
            value = InvalidReal64;
            if (!commonValid) {
                continue;
            }
            const DTmSine stop = DTmSine::FromBytes(in + static_cast<size_t>(j) * DTmSine::Size);
            if (stop.coarse == 0) {
                continue;
            }
            const UTlFittedSine fit = FitSine(stop, caliber, j);
            if (!IsValid(fit)) {
                continue;
            }
            const uint32_t coarse = stop.coarse - common.coarse;
            const int64_t correction = static_cast<int64_t>(parameters.corrections[static_cast<size_t>(j)]) -
                                       parameters.corrections[0];
            value = coarse * CoarseSeconds - (fit.delay - commonFit.delay) +
                    static_cast<double>(correction) * SineCorrectionSeconds;
        }
        StoreReversed(buffer + static_cast<size_t>(e) * ValuesPerEvent * sizeof(double), values);
    }
    Finish(dataDesc, events, 8, 0);
    return 0;
}

UTlFittedSine DTmConversion::FitSine(const DTmSine& sine, const DTmCaliberSine& caliber, int32_t channel)
{
    UTlFitterSineParam param;
    caliber.GetFitterParam(channel, &param);
    std::array<int32_t, FittedSamples> samples{};
    for (int32_t i = 0; i < FittedSamples; ++i) {
        samples[static_cast<size_t>(i)] = sine.samples[static_cast<size_t>(FirstFittedSample + i)];
    }
    return UTlFitSine(samples.data(), FittedSamples, param);
}

bool DTmConversion::IsValid(const UTlFittedSine& fit)
{
    return fit.valid && fit.rootMeanSquare < 4.0 && fit.iterations >= 1 && fit.iterations <= 15 &&
           fit.amplitude > 64.0 && fit.amplitude < 160.0 && fit.frequency > 125e6 && fit.frequency < 145e6;
}

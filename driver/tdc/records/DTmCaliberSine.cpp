#include "DTmCaliberSine.h"

#include "UTlFitterSineParam.h"

#include <cstring>

DTmCaliberSine::DTmCaliberSine(double frequency, double amplitude, double offset, double attenuation)
{
    records.fill({frequency, amplitude, offset, attenuation, 0.0});
}

void DTmCaliberSine::GetFitterParam(int32_t t, UTlFitterSineParam* param) const
{
    if (param == nullptr || t < 0 || t >= NbrTimings) {
        return;
    }
    const Record& record = records[static_cast<size_t>(t)];
    param->samplingFrequency = SamplingFrequency;
    param->signalFrequency = record.frequency;
    param->amplitude = record.amplitude;
    param->offset = record.offset;
    param->damping = record.attenuation;
    param->phaseThreshold = record.discriminant;
}

bool operator==(const DTmCaliberSine& a, const DTmCaliberSine& b)
{
    return std::memcmp(a.records.data(), b.records.data(), sizeof a.records) == 0;
}

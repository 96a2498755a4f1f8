// Exported C functions that compute measurements.
#include "MvMeasStd.h"

#include "MvMeasCalculator.h"

ViStatus MvMeasCallFunc(const ViInt32* functions, ViInt32 functionCount, const ViReal64* samples,
                        ViInt32 sampleCount, const ViReal64* params, ViInt32 paramCount,
                        ViReal64 sampleInterval, ViReal64 firstSampleTime, ViInt32* statuses,
                        ViInt32 statusCount, ViReal64* results, ViInt32 resultCount)
{
    return MvMeasCalculator::CallFunc(
        MvMeasCalculator::CallArguments{functions,
                                        functionCount,
                                        {samples, sampleCount, sampleInterval, firstSampleTime},
                                        params,
                                        paramCount,
                                        statuses,
                                        statusCount,
                                        results,
                                        resultCount});
}

ViStatus MvMeasCallFunc2(ViInt32 index, const ViReal64* samples1, ViInt32 sampleCount1,
                         ViReal64 sampleInterval1, ViReal64 firstSampleTime1, const ViReal64* samples2,
                         ViInt32 sampleCount2, ViReal64 sampleInterval2, ViReal64 firstSampleTime2,
                         const ViReal64* params, ViInt32 paramCount, ViInt32* status, ViReal64* result)
{
    return MvMeasCalculator::CallFunc2(
        MvMeasCalculator::Call2Arguments{index,
                                         {samples1, sampleCount1, sampleInterval1, firstSampleTime1},
                                         {samples2, sampleCount2, sampleInterval2, firstSampleTime2},
                                         params,
                                         paramCount,
                                         status,
                                         result});
}

#pragma once

#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"

#include <cstdint>

// A trace request for one data range of a trace whose metadata the client
// holds, under the identifier words the server's tests give every request.
inline void BuildDataRangeRequest(MVP_TraceDataRequestBuilder& request,
                                  const MVP_TraceDataReply::TraceMetaData& meta, int32_t segment,
                                  int32_t first, int32_t count)
{
    request.Begin(MVP_TraceDataRequest::TraceData);
    request.SetHeaderParameters({1, 2, 3, 4, 5, 6, 7, 8, 0, 0});
    request.AddTraceGroup(meta.nbrSegments, meta.samplingFrequency, meta.delay, meta.timeOffset,
                          meta.time2ndOffset, meta.time3rdOffset, meta.nbrSamples);
    request.AddDataRange(segment, first, count);
}

#pragma once

#include "MVP_TraceDataReply.h"

#include <cstdint>

// The 480-byte descriptor image a state machine would hand a data array:
// sample size, segments and samples per segment, the rest neutral (unit
// gain and factors, 1 GS/s).
MVP_TraceDataReply::TraceMetaData::Image DescriptorTemplate(int32_t sampleSize, int32_t segments,
                                                            int32_t samples);

#include "DescriptorTemplate.h"

MVP_TraceDataReply::TraceMetaData::Image DescriptorTemplate(int32_t sampleSize, int32_t segments,
                                                            int32_t samples)
{
    MVP_TraceDataReply::TraceMetaData meta = {};
    meta.nbrSegments = segments;
    meta.nbrSamples = samples;
    meta.sampleSize = sampleSize;
    meta.samplingFrequency = 1e9;
    meta.gain = 1.0;
    meta.attenuation = 1.0;
    meta.scaleFactor = 1.0;
    meta.scale2ndFactor = 1.0;
    MVP_TraceDataReply::TraceMetaData::Image image = {};
    meta.ToImage(image);
    return image;
}

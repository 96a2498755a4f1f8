#pragma once

#include <vector>

#include "MvDrvD1Acquisition.h"
#include "TestRcReadout.h"

// One record of a channel read through the C interface in a standard read,
// into the whole of `data`.
template <typename Sample>
ViStatus MorvnReadRecord(ViSession handle, ViInt32 channel, MvReadType type, ViInt32 samples,
                         std::vector<Sample>& data, MvDataDescriptor& descriptor)
{
    MvSegmentDescriptor segment{};
    MvReadParameters request = TestRcReadout::Request(type, ReadModeStdW, 1, samples);
    request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(Sample));
    request.segDescArraySize = sizeof(MvSegmentDescriptor);
    return MorvnD1_readData(handle, channel, &request, data.data(), &descriptor, &segment);
}

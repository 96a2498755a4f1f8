#pragma once

#include "MvMeasResult.h"

class MvMeasContext;

// Measurements 23 and 24: times between the edges of a waveform and of a
// second, reference waveform. The level is in percent of each waveform's own
// amplitude.
class MvMeasTwoWaveformMeasurements
{
public:
    static MvMeasResult ChToChDeltaT(MvMeasContext& first, MvMeasContext& reference, double levelPercent);
    static MvMeasResult PhaseAngle(MvMeasContext& first, MvMeasContext& reference, double levelPercent);

private:
    static ViStatus FindFirstRise(const MvMeasContext& context, double levelPercent, double& position);
};

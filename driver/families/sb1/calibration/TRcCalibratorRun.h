#pragma once

#include "DDrStatus.h"
#include "MvPath.h"
#include "TRcCalStatus.h"

#include <functional>

class DDrCalProgress;
class TRcCalFlags;
class TRcCalibratorMeasuresA;

// The frame the family calibrators of the sync-bus boards run their
// sequences in.
class TRcCalibratorRun
{
public:
    // A pending cancel, when asked to look for one, returns before the board
    // is touched; otherwise the measures go into calibration state for the
    // run, whose result merges into the status, and back into acquisition
    // state with it. The run answers as Answer gives it.
    static DDrStatus Guarded(DDrCalProgress& progress, TRcCalibratorMeasuresA& measures, TRcCalStatus& status,
                             bool cancelTest, const std::function<TRcCalStatus()>& run);
    // The driver status of a run: a failed run that met a device error
    // answers that error.
    static DDrStatus Answer(const TRcCalStatus& status);
    // The progress shows, unless the request is an automatic one.
    static void ShowUnlessAuto(const TRcCalFlags& flags, DDrCalProgress& progress);
    // The path of the user's setup; 0 while the service is bound to none.
    static MvPath UserPath(const TRcCalibratorMeasuresA& measures);
};

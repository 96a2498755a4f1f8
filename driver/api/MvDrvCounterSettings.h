#pragma once

#include <cstdint>

#include "DDrStatus.h"

class DDrInstr;

// The six settings of an instrument's frequency counter ("fcSignalChannel",
// "fcMeasure", "fcTargetValue", "fcApertureTime", "fcReserved", "fcFlags"):
// a digitizer's are the attributes of its user setup's counter setup, two of
// which are not in the attribute list; any other instrument's are reached by
// their names in the instrument's list.
class MvDrvCounterSettings
{
public:
    struct Values
    {
        int32_t signalChannel = 0;
        int32_t measure = 0;
        double targetValue = 0.0;
        double apertureTime = 0.0;
        double reserved = 0.0;
        int32_t flags = 0;
    };

    // Stores the requests (their statuses unreported), runs the instrument's
    // Update once (its errors reported) and compares the coherent values with
    // the requests: the first difference is the adaptation warning. An
    // instrument without the six attributes answers MORVANE_ERROR_NOT_SUPPORTED.
    static DDrStatus Configure(DDrInstr& instrument, const Values& request);
    static DDrStatus Read(DDrInstr& instrument, Values& values);
};

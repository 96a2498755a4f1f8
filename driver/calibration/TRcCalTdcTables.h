#pragma once

#include "DDrStatus.h"

#include <span>

class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class UTlInterpolator;

// The calibration-file block of a TDC calibrator: a 0 tag and the table of
// the range to use, then every other table behind its own tag. Saving and
// loading stop at the first error; a load refuses a tag other than the one
// expected at its place.
class TRcCalTdcTables
{
public:
    struct Saved
    {
        signed char tag;
        const UTlInterpolator* table;
    };
    struct Loaded
    {
        signed char tag;
        UTlInterpolator* table;
    };

    static DDrStatus Save(TRcCalBinFileBufferOut& buffer, const UTlInterpolator& rangeToUse,
                          std::span<const Saved> tables);
    static DDrStatus Load(TRcCalBinFileBufferIn& buffer, UTlInterpolator& rangeToUse,
                          std::span<const Loaded> tables);
};

#pragma once

#include "DDrGeoMap.h"

// The scan a program offers the geographic maps it builds, which flags the
// buses of the chassis bridges it finds (the instrument server's registry
// scan). Without one no crate is detected; the driver library installs
// none.
class DDrGeoMapHook
{
public:
    using Scan = void (*)(DDrGeoMap::BusFlags& busFlags);

    static void Install(Scan scan);
    // The buses the installed scan flags; none without one.
    static DDrGeoMap::BusFlags BusFlags();
};

#pragma once

#include "DDrGeoMap.h"

#include <cstdint>

// Marks with 1 the entry of every PCI bus on which a started compact-PCI
// backplane bridge (vendor 0x8086, device 0xB154, at device number 12) sits,
// as the Plug-and-Play registry lists it; entries are never cleared, and a
// bus at or past the length is not marked. Registry failures skip the item.
void IS_ScanPciBridges(uint8_t* marks, int32_t length);

// The scan in the form of the geographic map's bus flags hook, which the
// server installs.
void IS_FlagPciBridgeBuses(DDrGeoMap::BusFlags& busFlags);

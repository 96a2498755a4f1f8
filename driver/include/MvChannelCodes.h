/* The codes of a digitizer channel's input in the C interface. Each indexes
 * a fixed table of the driver; a code outside its table stands for nothing
 * (0 volts, no range). */
#pragma once

#include "MvVisaTypes.h"

/* Full scale: 0 to 41, from 0 (none) and 1 mV up to 500 V; 22 is 1 V. */
typedef ViInt32 MvFixedFS;

/* Offset range: 0 (no range) to 45; 19 is 1 V, 40 is 200 V. */
typedef ViInt32 MvOffRange;

/* Bandwidth limit: 0 none, 1 25 MHz, 2 700 MHz, 3 200 MHz, 4 20 MHz,
 * 5 35 MHz. */
typedef ViInt32 MvBandWidthLimit;

/* Coupling and input impedance together: 0 ground, 1 DC 1 MOhm, 2 AC 1 MOhm,
 * 3 DC 50 Ohm, 4 AC 50 Ohm. */
typedef ViInt32 MvCouplAndImp;

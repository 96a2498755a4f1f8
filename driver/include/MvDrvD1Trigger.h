/* The digitizer functions (prefix MorvnD1_) that set and read the trigger:
 * its class with the source pattern and hold-off, the coupling, slope and
 * levels of one trigger source, and the TV trigger of an external source.
 * A configuration function stores the request, lets the instrument make its
 * settings coherent and answers MORVANE_WARN_SETUP_ADAPTED when a value read
 * back differs from the request. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* Trigger class (0 edge, 1 TV, 2 hold-off, 3 OR, 4 NOR, 5 AND, 6 NAND), the
 * source pattern (bit k-1 input channel k, bit 30 the PXI star trigger,
 * bit 31 the external input, bits 16-20 the module), the hold-off type
 * (0 by time in seconds, 1 by events). The second pattern and the reserved
 * argument have no effect. */
MV_EXPORT ViStatus MorvnD1_configTrigClassEx(ViSession handle, ViInt32 trigClass, ViInt32 sourcePattern,
                                             ViInt32 sourcePattern2, ViInt32 holdOffType,
                                             ViReal64 holdOffTime, ViInt32 holdOffEvents, ViInt32 reserved);
/* The events are truncated toward zero and clipped to 32 signed bits. */
MV_EXPORT ViStatus MorvnD1_configTrigClass(ViSession handle, ViInt32 trigClass, ViInt32 sourcePattern,
                                           ViInt32 sourcePattern2, ViInt32 holdOffType, ViReal64 holdOffTime,
                                           ViReal64 holdOffEvents);
MV_EXPORT ViStatus MorvnD1_getTrigClassEx(ViSession handle, ViInt32* trigClass, ViInt32* sourcePattern,
                                          ViInt32* sourcePattern2, ViInt32* holdOffType,
                                          ViReal64* holdOffTime, ViInt32* holdOffEvents);
MV_EXPORT ViStatus MorvnD1_getTrigClass(ViSession handle, ViInt32* trigClass, ViInt32* sourcePattern,
                                        ViInt32* sourcePattern2, ViInt32* holdOffType, ViReal64* holdOffTime,
                                        ViReal64* holdOffEvents);

/* One trigger source (input channels 1 and up, external inputs -1, -2 ...):
 * coupling code (0 DC, 1 AC, 2 HF reject, 3 DC 50 ohm, 4 AC 50 ohm), slope
 * and the two levels in volts. */
MV_EXPORT ViStatus MorvnD1_configTrigSource(ViSession handle, ViInt32 channel, ViInt32 trigCoupling,
                                            ViInt32 trigSlope, ViReal64 trigLevel1, ViReal64 trigLevel2);
MV_EXPORT ViStatus MorvnD1_getTrigSource(ViSession handle, ViInt32 channel, ViInt32* trigCoupling,
                                         ViInt32* trigSlope, ViReal64* trigLevel1, ViReal64* trigLevel2);

/* The TV trigger of an external source: standard (0 or 2), field (1 odd,
 * 2 even) and line. */
MV_EXPORT ViStatus MorvnD1_configTrigTV(ViSession handle, ViInt32 channel, ViInt32 standard, ViInt32 field,
                                        ViInt32 line);
MV_EXPORT ViStatus MorvnD1_getTrigTV(ViSession handle, ViInt32 channel, ViInt32* standard, ViInt32* field,
                                     ViInt32* line);

MV_END_C_DECLS

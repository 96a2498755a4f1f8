/* The digitizer functions (prefix MorvnD1_) of family features: the on-board
 * processing of the averagers, the frequency counter, the look-up tables of
 * a board's EEPROM. An instrument without the feature's family answers
 * VI_ERROR_PARAMETER1. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

MV_EXPORT ViStatus MorvnD1_processData(ViSession handle, ViInt32 processType, ViInt32 flags);
MV_EXPORT ViStatus MorvnD1_procDone(ViSession handle, ViBoolean* done);
MV_EXPORT ViStatus MorvnD1_stopProcessing(ViSession handle);
/* Any digitizer: an averager waits for the end of its processing, another
 * digitizer for the processing-end interrupt of its board (at most
 * 10,000 ms); other calls on the instrument go on meanwhile. */
MV_EXPORT ViStatus MorvnD1_waitForEndOfProcessing(ViSession handle, ViInt32 timeoutMs);
/* The counter's settings: the counted channel, the measure (0 frequency,
 * 1 period, 2 totalize by time, 3 by gate), a target value, the aperture
 * time in seconds, a reserved real and flags (both 0). */
MV_EXPORT ViStatus MorvnD1_configFCounter(ViSession handle, ViInt32 signalChannel, ViInt32 measureType,
                                          ViReal64 targetValue, ViReal64 apertureTime, ViReal64 reserved,
                                          ViInt32 flags);
MV_EXPORT ViStatus MorvnD1_getFCounter(ViSession handle, ViInt32* signalChannel, ViInt32* measureType,
                                       ViReal64* targetValue, ViReal64* apertureTime, ViReal64* reserved,
                                       ViInt32* flags);
MV_EXPORT ViStatus MorvnD1_readFCounter(ViSession handle, ViReal64* result);
/* The value is only tested for a number; the table holds the number of
 * entries given (1024). */
MV_EXPORT ViStatus MorvnD1_writeLookUpTable(ViSession handle, ViInt32 adcIndex, ViReal64 value,
                                            ViInt32 target, ViInt32 nbrEntries, ViInt32* table);

MV_END_C_DECLS

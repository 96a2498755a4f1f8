/* The digitizer functions (prefix MorvnD1_) that configure an instrument and
 * read its configuration back. A configuration function stores the request,
 * lets the instrument make its settings coherent and answers
 * MORVANE_WARN_SETUP_ADAPTED when a value read back differs from the request;
 * the get function of the pair tells the values in force. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* Vertical settings of a channel (full scale and offset in volts, the
 * coupling and bandwidth-limit codes of MvChannelCodes.h). */
MV_EXPORT ViStatus MorvnD1_configVertical(ViSession handle, ViInt32 channel, ViReal64 fullScale,
                                          ViReal64 offset, ViInt32 coupling, ViInt32 bandwidth);
MV_EXPORT ViStatus MorvnD1_getVertical(ViSession handle, ViInt32 channel, ViReal64* fullScale,
                                       ViReal64* offset, ViInt32* coupling, ViInt32* bandwidth);

/* Sampling interval and trigger delay, in seconds. */
MV_EXPORT ViStatus MorvnD1_configHorizontal(ViSession handle, ViReal64 sampInterval, ViReal64 delay);
MV_EXPORT ViStatus MorvnD1_getHorizontal(ViSession handle, ViReal64* sampInterval, ViReal64* delay);

/* Acquisition memory: samples per segment (high and low word), segments,
 * banks (0x80000000 keeps them) and flags (0 the default memory, 1 the
 * internal memory only). */
MV_EXPORT ViStatus MorvnD1_configMemoryEx(ViSession handle, ViUInt32 samplesHigh, ViUInt32 samplesLow,
                                          ViInt32 segments, ViInt32 banks, ViInt32 flags);
MV_EXPORT ViStatus MorvnD1_configMemory(ViSession handle, ViInt32 samples, ViInt32 segments);
MV_EXPORT ViStatus MorvnD1_getMemoryEx(ViSession handle, ViUInt32* samplesHigh, ViUInt32* samplesLow,
                                       ViInt32* segments, ViInt32* banks, ViInt32* flags);
MV_EXPORT ViStatus MorvnD1_getMemory(ViSession handle, ViInt32* samples, ViInt32* segments);

/* Acquisition mode, its modifier and flags; refused while an acquisition or
 * a generation runs. */
MV_EXPORT ViStatus MorvnD1_configMode(ViSession handle, ViInt32 mode, ViInt32 modifier, ViInt32 flags);
MV_EXPORT ViStatus MorvnD1_getMode(ViSession handle, ViInt32* mode, ViInt32* modifier, ViInt32* flags);

/* The shortest sampling interval whose record, with at most maxSamples
 * samples, covers the time window (s), and the number of samples that takes;
 * the configuration stays as it was. */
MV_EXPORT ViStatus MorvnD1_bestSampInterval(ViSession handle, ViInt32 maxSamples, ViReal64 timeWindow,
                                            ViReal64* sampInterval, ViInt32* nominalSamples);
/* The largest number of samples per segment the memory holds with the
 * current configuration. */
MV_EXPORT ViStatus MorvnD1_bestNominalSamples(ViSession handle, ViInt32* nominalSamples);

/* Converters per channel and the mask of the channels in use (bit 0 the
 * first channel); the mask is completed from the lowest free channels. */
MV_EXPORT ViStatus MorvnD1_configChannelCombination(ViSession handle, ViInt32 converters, ViInt32 usedMask);
MV_EXPORT ViStatus MorvnD1_getChannelCombination(ViSession handle, ViInt32* converters, ViInt32* usedMask);

/* The sampling clock: its type (0 internal, 1 external, 2 external
 * 10 MHz reference, 3 external reference without lock, 4 external
 * start/stop), the input threshold in mV, the delay in samples, and the
 * input and sampling frequencies in Hz of an external clock. */
MV_EXPORT ViStatus MorvnD1_configExtClock(ViSession handle, ViInt32 clockType, ViReal64 inputThreshold,
                                          ViInt32 delayNbrSamples, ViReal64 inputFrequency,
                                          ViReal64 sampFrequency);
MV_EXPORT ViStatus MorvnD1_getExtClock(ViSession handle, ViInt32* clockType, ViReal64* inputThreshold,
                                       ViInt32* delayNbrSamples, ViReal64* inputFrequency,
                                       ViReal64* sampFrequency);

/* The control I/O connectors (1 to 18) of the master module: a signal and
 * two qualifiers. Connector 0 of the get function gives the mask of the
 * module's connectors (bit n for connector n); a connector that carries no
 * setting answers MORVANE_ERROR_NOT_SUPPORTED. Both qualifier outputs may be
 * null. */
MV_EXPORT ViStatus MorvnD1_configControlIO(ViSession handle, ViInt32 connector, ViInt32 signal,
                                           ViInt32 qualifier1, ViReal64 qualifier2);
MV_EXPORT ViStatus MorvnD1_getControlIO(ViSession handle, ViInt32 connector, ViInt32* signal,
                                        ViInt32* qualifier1, ViReal64* qualifier2);

/* The input of a dual-input channel: 0 "A", 1 "B". */
MV_EXPORT ViStatus MorvnD1_configMultiInput(ViSession handle, ViInt32 channel, ViInt32 input);
MV_EXPORT ViStatus MorvnD1_getMultiInput(ViSession handle, ViInt32 channel, ViInt32* input);

/* The module a handle addresses; every instrument is filed under module 0. */
MV_EXPORT ViStatus MorvnD1_setModule(ViSession handle, ViUInt16 module);
MV_EXPORT ViStatus MorvnD1_getModule(ViSession handle, ViUInt16* module);

/* The largest tolerated delay between channels, 0 to 0.001 s. */
MV_EXPORT ViStatus MorvnD1_setMaxInterChannelDelay(ViSession handle, ViReal64 delay);
MV_EXPORT ViStatus MorvnD1_getMaxInterChannelDelay(ViSession handle, ViReal64* delay);

MV_END_C_DECLS

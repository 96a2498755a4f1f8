/* The second-generation waveform generator functions (prefix MorvnG2_) of
 * the NF866 and NF863: open, count and close, configure the generation rate,
 * clock, mode, memory, outputs and trigger, write 8-bit waveforms, start,
 * poll, wait for and stop a generation, reset and calibrate. User channels
 * run from 1 to the number of channels. A configuration function stores the
 * request, lets the instrument make its settings coherent and answers
 * MORVANE_WARN_SETUP_ADAPTED when a value read back differs from the
 * request; an error the instrument met while loading outranks it. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* Opens a second-generation generator ("PCI::NF866", options as for
 * Morvn_InitWithOptions: "simulate=1,Cal=0,NoSleep=1" ...). The
 * identification query is not used. */
MV_EXPORT ViStatus MorvnG2_InitWithOptions(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                           ViConstString options, ViSession* handle);
MV_EXPORT ViStatus MorvnG2_init(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                ViSession* handle);
MV_EXPORT ViStatus MorvnG2_getVersion(ViSession handle, ViInt32 versionItem, ViInt32* version);
MV_EXPORT ViStatus MorvnG2_getNbrPhysicalInstruments(ViInt32* count);
/* Writes at most 256 characters with the terminator. */
MV_EXPORT ViStatus MorvnG2_errorMessage(ViSession handle, ViStatus status, ViChar* message);
MV_EXPORT ViStatus MorvnG2_closeAll(void);
/* Takes an instrument of any family. */
MV_EXPORT ViStatus MorvnG2_setLEDColor(ViSession handle, ViInt32 colour);

/* The sample interval (s) is rounded to a generation rate; the delay and
 * the trigger position count samples, and the position read back is a whole
 * number of generation groups past the end of the waveform less the delay
 * (16 samples a group, 1000 samples and the delay 160 give 864). */
MV_EXPORT ViStatus MorvnG2_configHorizontal(ViSession handle, ViReal64 sampInterval, ViReal64 delay,
                                            ViReal64 trigPosition);
MV_EXPORT ViStatus MorvnG2_getHorizontal(ViSession handle, ViReal64* sampInterval, ViReal64* delay,
                                         ViReal64* trigPosition);
/* Only the clock type is applied. */
MV_EXPORT ViStatus MorvnG2_configExtClock(ViSession handle, ViInt32 clockType, ViReal64 inputThreshold,
                                          ViInt32 delayNbrClocks, ViReal64 inputFrequency,
                                          ViReal64 generationFrequency);
MV_EXPORT ViStatus MorvnG2_getExtClock(ViSession handle, ViInt32* clockType, ViReal64* inputThreshold,
                                       ViInt32* delayNbrClocks, ViReal64* inputFrequency,
                                       ViReal64* generationFrequency);
/* Modes 3 and 4 also acquire. */
MV_EXPORT ViStatus MorvnG2_configMode(ViSession handle, ViInt32 mode, ViInt32 modifier, ViInt32 flags);
MV_EXPORT ViStatus MorvnG2_getMode(ViSession handle, ViInt32* mode, ViInt32* modifier, ViInt32* flags);
MV_EXPORT ViStatus MorvnG2_configMemory(ViSession handle, ViInt32 nbrSamples, ViInt32 nbrSegments);
MV_EXPORT ViStatus MorvnG2_getMemory(ViSession handle, ViInt32* nbrSamples, ViInt32* nbrSegments);
/* Coupling 0 ground, 1 DC 1 MOhm, 2 AC 1 MOhm, 3 DC 50 ohm, 4 AC 50 ohm;
 * filter 0. */
MV_EXPORT ViStatus MorvnG2_configVertical(ViSession handle, ViInt32 channel, ViReal64 fullScale,
                                          ViReal64 offset, ViInt32 coupling, ViInt32 filter);
MV_EXPORT ViStatus MorvnG2_getVertical(ViSession handle, ViInt32 channel, ViReal64* fullScale,
                                       ViReal64* offset, ViInt32* coupling, ViInt32* filter);
/* The class is always 0; the validation pattern and the hold-off are not
 * applied. */
MV_EXPORT ViStatus MorvnG2_configTrigClass(ViSession handle, ViInt32 trigClass, ViInt32 sourcePattern,
                                           ViInt32 validatePattern, ViInt32 holdType, ViReal64 holdValue1,
                                           ViReal64 holdValue2);
MV_EXPORT ViStatus MorvnG2_getTrigClass(ViSession handle, ViInt32* trigClass, ViInt32* sourcePattern,
                                        ViInt32* validatePattern, ViInt32* holdType, ViReal64* holdValue1,
                                        ViReal64* holdValue2);
MV_EXPORT ViStatus MorvnG2_getNbrChannels(ViSession handle, ViInt32* nbrChannels);
MV_EXPORT ViStatus MorvnG2_getInstrumentInfo(ViSession handle, ViConstString parameterString,
                                             ViAddr infoValue);
/* The name takes at most 32 characters. */
MV_EXPORT ViStatus MorvnG2_getInstrumentData(ViSession handle, ViChar* name, ViInt32* serialNbr,
                                             ViInt32* busNbr, ViInt32* slotNbr);

/* done receives 1 when no generation runs. */
MV_EXPORT ViStatus MorvnG2_genDone(ViSession handle, ViBoolean* done);
/* 8-bit samples into one segment (0 to segments - 1); no more than the
 * segment holds. */
MV_EXPORT ViStatus MorvnG2_writeCharWform(ViSession handle, ViInt32 channel, ViInt32 segment,
                                          ViInt32 nbrSamples, const ViChar* waveform);
MV_EXPORT ViStatus MorvnG2_startGeneration(ViSession handle);
MV_EXPORT ViStatus MorvnG2_stopGeneration(ViSession handle);
/* Waits at most 10000 ms; other threads may use the instrument meanwhile. */
MV_EXPORT ViStatus MorvnG2_waitForEndOfGeneration(ViSession handle, ViInt32 timeoutMs);
MV_EXPORT ViStatus MorvnG2_calibrate(ViSession handle);
MV_EXPORT ViStatus MorvnG2_reset(ViSession handle);
MV_EXPORT ViStatus MorvnG2_restoreAfterPowerOff(ViSession handle, ViBoolean powerOn);

/* Modifier 1 takes no file. */
MV_EXPORT ViStatus MorvnG2_configLogicDevice(ViSession handle, ViConstString deviceName,
                                             ViConstString filePathName, ViInt32 modifier);
MV_EXPORT ViStatus MorvnG2_logicDeviceIO(ViSession handle, ViConstString deviceName, ViInt32 registerID,
                                         ViInt32 nbrValues, ViInt32* dataArray, ViInt32 readWrite,
                                         ViInt32 flags);
/* A token of the register set: the handle, or 0 without one. */
MV_EXPORT ViStatus MorvnG2_getHWControl(ViSession handle, ViInt32* reference);

MV_END_C_DECLS

/* The third-generation waveform generator (QNT9066, ZNT8966, XNT9966) in the
 * IVI function-generator style (prefix MvG4_): sessions, attributes by
 * identifier and channel name ("OUTPUT 1", "OUTPUT 2"; an empty name for
 * the instrument-wide attributes), standard and arbitrary waveforms, start,
 * trigger, stop and calibration; and the digitizer interface's mode and
 * trigger-class functions for generators (prefix MorvnG4_). Most MvG4_
 * functions translate the driver's codes to the MVG4_ ones: a setting the
 * driver adapted answers MVG4_ERROR_VALUE_NOT_SUPPORTED, a text cut to the
 * caller's buffer VI_SUCCESS_MAX_CNT. After every attribute write and
 * configuration a running generation restarts with the new setup. With
 * session 0 the attribute functions reach the library's own attributes
 * (class-driver prefix, description ...). */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* Attribute identifiers. Those that the generator does not keep answer
 * MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED. */
#define MVG4_ATTR_RANGE_CHECK ((ViAttr)1050002)
#define MVG4_ATTR_QUERY_INSTRUMENT_STATUS ((ViAttr)1050003)
#define MVG4_ATTR_CACHE ((ViAttr)1050004)
#define MVG4_ATTR_SIMULATE ((ViAttr)1050005)
#define MVG4_ATTR_RECORD_COERCIONS ((ViAttr)1050006)
#define MVG4_ATTR_DRIVER_SETUP ((ViAttr)1050007)
#define MVG4_ATTR_INTERCHANGE_CHECK ((ViAttr)1050021)
#define MVG4_ATTR_GEN_CHANNEL_COUNT ((ViAttr)1050203)
#define MVG4_ATTR_CLASS_DRIVER_PREFIX ((ViAttr)1050301)
#define MVG4_ATTR_SPECIFIC_DRIVER_PREFIX ((ViAttr)1050302)
#define MVG4_ATTR_SPECIFIC_DRIVER_LOCATOR ((ViAttr)1050303)
#define MVG4_ATTR_IO_RESOURCE_LOCATOR ((ViAttr)1050304)
#define MVG4_ATTR_LOGICAL_NAME ((ViAttr)1050305)
#define MVG4_ATTR_SUPPORTED_INSTRUMENT_MODELS ((ViAttr)1050327)
#define MVG4_ATTR_GROUP_CAPABILITIES ((ViAttr)1050401)
#define MVG4_ATTR_INSTRUMENT_FIRMWARE_REVISION ((ViAttr)1050510)
#define MVG4_ATTR_INSTRUMENT_MANUFACTURER ((ViAttr)1050511)
#define MVG4_ATTR_INSTRUMENT_MODEL ((ViAttr)1050512)
#define MVG4_ATTR_SPECIFIC_DRIVER_VENDOR ((ViAttr)1050513)
#define MVG4_ATTR_SPECIFIC_DRIVER_DESCRIPTION ((ViAttr)1050514)
#define MVG4_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION ((ViAttr)1050515)
#define MVG4_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION ((ViAttr)1050516)
#define MVG4_ATTR_CLASS_DRIVER_VENDOR ((ViAttr)1050517)
#define MVG4_ATTR_CLASS_DRIVER_DESCRIPTION ((ViAttr)1050518)
#define MVG4_ATTR_CLASS_DRIVER_CLASS_SPEC_MAJOR_VERSION ((ViAttr)1050519)
#define MVG4_ATTR_CLASS_DRIVER_CLASS_SPEC_MINOR_VERSION ((ViAttr)1050520)
#define MVG4_ATTR_SPECIFIC_DRIVER_REVISION ((ViAttr)1050551)
#define MVG4_ATTR_CLASS_DRIVER_REVISION ((ViAttr)1050552)
#define MVG4_ATTR_OUTPUT_MODE ((ViAttr)1250001)
#define MVG4_ATTR_REF_CLOCK_SOURCE ((ViAttr)1250002)
#define MVG4_ATTR_OUTPUT_ENABLED ((ViAttr)1250003)
#define MVG4_ATTR_OUTPUT_IMPEDANCE ((ViAttr)1250004)
#define MVG4_ATTR_OPERATION_MODE ((ViAttr)1250005)
#define MVG4_ATTR_EXT_CLOCK_THRESHOLD ((ViAttr)1250097)
#define MVG4_ATTR_EXT_CLOCK_FREQUENCY ((ViAttr)1250098)
#define MVG4_ATTR_INTERPOLATED ((ViAttr)1250099)
#define MVG4_ATTR_FUNC_WAVEFORM ((ViAttr)1250101)
#define MVG4_ATTR_FUNC_AMPLITUDE ((ViAttr)1250102)
#define MVG4_ATTR_FUNC_DC_OFFSET ((ViAttr)1250103)
#define MVG4_ATTR_FUNC_FREQUENCY ((ViAttr)1250104)
#define MVG4_ATTR_FUNC_START_PHASE ((ViAttr)1250105)
#define MVG4_ATTR_FUNC_DUTY_CYCLE_HIGH ((ViAttr)1250106)
#define MVG4_ATTR_ARB_WAVEFORM_HANDLE ((ViAttr)1250201)
#define MVG4_ATTR_ARB_GAIN ((ViAttr)1250202)
#define MVG4_ATTR_ARB_OFFSET ((ViAttr)1250203)
#define MVG4_ATTR_ARB_SAMPLE_RATE ((ViAttr)1250204)
#define MVG4_ATTR_MAX_NUM_WAVEFORMS ((ViAttr)1250205)
#define MVG4_ATTR_WAVEFORM_QUANTUM ((ViAttr)1250206)
#define MVG4_ATTR_MIN_WAVEFORM_SIZE ((ViAttr)1250207)
#define MVG4_ATTR_MAX_WAVEFORM_SIZE ((ViAttr)1250208)
#define MVG4_ATTR_ARB_FREQUENCY ((ViAttr)1250209)
#define MVG4_ATTR_ARB_SEQUENCE_HANDLE ((ViAttr)1250211)
#define MVG4_ATTR_MAX_NUM_SEQUENCES ((ViAttr)1250212)
#define MVG4_ATTR_MIN_SEQUENCE_LENGTH ((ViAttr)1250213)
#define MVG4_ATTR_MAX_SEQUENCE_LENGTH ((ViAttr)1250214)
#define MVG4_ATTR_MAX_LOOP_COUNT ((ViAttr)1250215)
#define MVG4_ATTR_TRIGGER_SOURCE ((ViAttr)1250302)
#define MVG4_ATTR_INTERNAL_TRIGGER_RATE ((ViAttr)1250310)
#define MVG4_ATTR_BURST_COUNT ((ViAttr)1250350)
#define MVG4_ATTR_AM_ENABLED ((ViAttr)1250401)
#define MVG4_ATTR_AM_SOURCE ((ViAttr)1250402)
#define MVG4_ATTR_AM_INTERNAL_DEPTH ((ViAttr)1250403)
#define MVG4_ATTR_AM_INTERNAL_WAVEFORM ((ViAttr)1250404)
#define MVG4_ATTR_AM_INTERNAL_FREQUENCY ((ViAttr)1250405)
#define MVG4_ATTR_FM_ENABLED ((ViAttr)1250501)
#define MVG4_ATTR_FM_SOURCE ((ViAttr)1250502)
#define MVG4_ATTR_FM_INTERNAL_DEVIATION ((ViAttr)1250503)
#define MVG4_ATTR_FM_INTERNAL_WAVEFORM ((ViAttr)1250504)
#define MVG4_ATTR_FM_INTERNAL_FREQUENCY ((ViAttr)1250505)
#define MVG4_ATTR_FPGA_WAVEFORM ((ViAttr)1250601)
#define MVG4_ATTR_FPGA_AMPLITUDE ((ViAttr)1250602)
#define MVG4_ATTR_FPGA_DC_OFFSET ((ViAttr)1250603)
#define MVG4_ATTR_FPGA_FREQUENCY ((ViAttr)1250604)
#define MVG4_ATTR_FPGA_START_PHASE ((ViAttr)1250605)
#define MVG4_ATTR_FPGA_DUTY_CYCLE_HIGH ((ViAttr)1250606)
#define MVG4_ATTR_FPGA_MODE ((ViAttr)1250610)

/* Sessions. Options as for Morvn_InitWithOptions
 * ("simulate=1,CalSim=1,Cal=0,NoSleep=1" ...). */
MV_EXPORT ViStatus MvG4_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* vi);
MV_EXPORT ViStatus MvG4_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                        ViConstString optionString, ViSession* vi);
MV_EXPORT ViStatus MvG4_close(ViSession vi);
MV_EXPORT ViStatus MvG4_reset(ViSession vi);
/* Calibrates; neither output is written. */
MV_EXPORT ViStatus MvG4_self_test(ViSession vi, ViInt16* testResult, ViChar testMessage[]);
MV_EXPORT ViStatus MvG4_calibrate(ViSession vi);
MV_EXPORT ViStatus MvG4_calibrateEx(ViSession vi, ViInt32 calType, ViInt32 modifier, ViInt32 flags);

/* Attributes. */
MV_EXPORT ViStatus MvG4_GetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                            ViInt32* value);
MV_EXPORT ViStatus MvG4_GetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                             ViReal64* value);
MV_EXPORT ViStatus MvG4_GetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                              ViBoolean* value);
MV_EXPORT ViStatus MvG4_GetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                              ViSession* value);
/* A text longer than the buffer is cut to bufferSize - 1 characters:
 * VI_SUCCESS_MAX_CNT. */
MV_EXPORT ViStatus MvG4_GetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                             ViInt32 bufferSize, ViChar value[]);
MV_EXPORT ViStatus MvG4_SetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                            ViInt32 value);
MV_EXPORT ViStatus MvG4_SetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                             ViReal64 value);
MV_EXPORT ViStatus MvG4_SetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                              ViBoolean value);
MV_EXPORT ViStatus MvG4_SetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                              ViSession value);
MV_EXPORT ViStatus MvG4_SetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                             ViConstString value);

/* Configuration and generation. */
MV_EXPORT ViStatus MvG4_ConfigureOutputMode(ViSession vi, ViInt32 outputMode);
MV_EXPORT ViStatus MvG4_ConfigureRefClockSource(ViSession vi, ViInt32 source);
MV_EXPORT ViStatus MvG4_ConfigureOperationMode(ViSession vi, ViConstString channelName, ViInt32 mode);
MV_EXPORT ViStatus MvG4_ConfigureOutputEnabled(ViSession vi, ViConstString channelName, ViBoolean enabled);
MV_EXPORT ViStatus MvG4_ConfigureOutputImpedance(ViSession vi, ViConstString channelName, ViReal64 impedance);
/* Waveform 1 sine, 2 square, 3 triangle, 4 ramp up, 5 ramp down, 6 DC;
 * volts, Hz and degrees. */
MV_EXPORT ViStatus MvG4_ConfigureStandardWaveform(ViSession vi, ViConstString channelName, ViInt32 waveform,
                                                  ViReal64 amplitude, ViReal64 dcOffset, ViReal64 frequency,
                                                  ViReal64 startPhase);
/* Gain and offset are the channel's attributes; these are not used. */
MV_EXPORT ViStatus MvG4_ConfigureArbWaveform(ViSession vi, ViConstString channelName, ViInt32 waveformHandle,
                                             ViReal64 gain, ViReal64 offset);
/* 24 to 130944 samples in -1.0 to +1.0 (beyond, they saturate), padded with
 * zeros to a multiple of 8 and written to every channel; one waveform,
 * handle 1. Refused while generating. A start in the arbitrary mode writes it
 * again after a standard function (its start, or a mezzanine I/O read under
 * forced clocks) or a calibration used the memory; a memory reset or an
 * instrument reset forgets it. */
MV_EXPORT ViStatus MvG4_CreateArbWaveform(ViSession vi, ViInt32 size, ViReal64 data[],
                                          ViInt32* waveformHandle);
MV_EXPORT ViStatus MvG4_ClearArbWaveform(ViSession vi, ViInt32 waveformHandle);
MV_EXPORT ViStatus MvG4_QueryArbWfmCapabilities(ViSession vi, ViInt32* maxNumWaveforms,
                                                ViInt32* waveformQuantum, ViInt32* minWaveformSize,
                                                ViInt32* maxWaveformSize);
MV_EXPORT ViStatus MvG4_InitiateGeneration(ViSession vi);
MV_EXPORT ViStatus MvG4_AbortGeneration(ViSession vi);
MV_EXPORT ViStatus MvG4_SendSoftwareTrigger(ViSession vi);
/* index 1 names "OUTPUT 1". */
MV_EXPORT ViStatus MvG4_GetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]);
/* Other threads may use the instrument meanwhile; at most 10000 ms. */
MV_EXPORT ViStatus MvG4_WaitForEndOfProcessing(ViSession vi, ViInt32 timeoutMs);

/* Not supported: MORVANE_ERROR_NOT_SUPPORTED after the session checks. */
MV_EXPORT ViStatus MvG4_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]);
MV_EXPORT ViStatus MvG4_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[]);
MV_EXPORT ViStatus MvG4_error_message(ViSession vi, ViStatus errorCode, ViChar errorMessage[]);
MV_EXPORT ViStatus MvG4_ResetWithDefaults(ViSession vi);
MV_EXPORT ViStatus MvG4_Disable(ViSession vi);
MV_EXPORT ViStatus MvG4_ResetInterchangeCheck(ViSession vi);
MV_EXPORT ViStatus MvG4_InvalidateAllAttributes(ViSession vi);
MV_EXPORT ViStatus MvG4_ClearInterchangeWarnings(ViSession vi);
MV_EXPORT ViStatus MvG4_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize, ViChar warning[]);
MV_EXPORT ViStatus MvG4_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[]);
MV_EXPORT ViStatus MvG4_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar description[]);
MV_EXPORT ViStatus MvG4_ClearError(ViSession vi);
MV_EXPORT ViStatus MvG4_LockSession(ViSession vi, ViBoolean* callerHasLock);
MV_EXPORT ViStatus MvG4_UnlockSession(ViSession vi, ViBoolean* callerHasLock);
MV_EXPORT ViStatus MvG4_GetSpecificDriverCHandle(ViSession vi, ViSession* specificDriverCHandle);
MV_EXPORT ViStatus MvG4_GetSpecificDriverIUnknownPtr(ViSession vi, ViAddr specificDriverIUnknownPtr);
MV_EXPORT ViStatus MvG4_ConfigureTriggerSource(ViSession vi, ViConstString channelName, ViInt32 source);
MV_EXPORT ViStatus MvG4_ConfigureBurstCount(ViSession vi, ViConstString channelName, ViInt32 count);
MV_EXPORT ViStatus MvG4_ConfigureAMEnabled(ViSession vi, ViConstString channelName, ViBoolean enabled);
MV_EXPORT ViStatus MvG4_ConfigureAMSource(ViSession vi, ViConstString channelName, ViInt32 source);
MV_EXPORT ViStatus MvG4_ConfigureFMEnabled(ViSession vi, ViConstString channelName, ViBoolean enabled);
MV_EXPORT ViStatus MvG4_ConfigureFMSource(ViSession vi, ViConstString channelName, ViInt32 source);
MV_EXPORT ViStatus MvG4_QueryArbSeqCapabilities(ViSession vi, ViInt32* maxNumSequences,
                                                ViInt32* minSequenceLength, ViInt32* maxSequenceLength,
                                                ViInt32* maxLoopCount);
MV_EXPORT ViStatus MvG4_CreatArbSequence(ViSession vi, ViInt32 length, ViInt32 waveformHandles[],
                                         ViInt32 loopCounts[], ViInt32* sequenceHandle);
MV_EXPORT ViStatus MvG4_ClearArbSequence(ViSession vi, ViInt32 sequenceHandle);
MV_EXPORT ViStatus MvG4_ClearArbMemory(ViSession vi);
MV_EXPORT ViStatus MvG4_ConfigureInternalTriggerRate(ViSession vi, ViReal64 rate);
MV_EXPORT ViStatus MvG4_ConfigureSampleRate(ViSession vi, ViReal64 sampleRate);
MV_EXPORT ViStatus MvG4_ConfigureArbFrequency(ViSession vi, ViConstString channelName, ViReal64 frequency);
MV_EXPORT ViStatus MvG4_ConfigureAMInternal(ViSession vi, ViReal64 depth, ViInt32 waveform,
                                            ViReal64 frequency);
MV_EXPORT ViStatus MvG4_ConfigureFMInternal(ViSession vi, ViReal64 deviation, ViInt32 waveform,
                                            ViReal64 frequency);
MV_EXPORT ViStatus MvG4_ConfigureArbSequence(ViSession vi, ViConstString channelName, ViInt32 sequenceHandle,
                                             ViReal64 gain, ViReal64 offset);

/* The digitizer interface's mode and trigger class for generators; the
 * driver's status codes, untranslated. The trigger class is always 0. */
MV_EXPORT ViStatus MorvnG4_configMode(ViSession vi, ViInt32 mode, ViInt32 modifier, ViInt32 flags);
MV_EXPORT ViStatus MorvnG4_getMode(ViSession vi, ViInt32* mode, ViInt32* modifier, ViInt32* flags);
MV_EXPORT ViStatus MorvnG4_configTrigClass(ViSession vi, ViInt32 trigClass, ViInt32 sourcePattern,
                                           ViInt32 validatePattern, ViInt32 holdType, ViReal64 holdValue1,
                                           ViReal64 holdValue2);
MV_EXPORT ViStatus MorvnG4_getTrigClass(ViSession vi, ViInt32* trigClass, ViInt32* sourcePattern,
                                        ViInt32* validatePattern, ViInt32* holdType, ViReal64* holdValue1,
                                        ViReal64* holdValue2);

MV_END_C_DECLS

#ifndef MV_PLATFORM_IVI_SCOPE_DRIVER_H
#define MV_PLATFORM_IVI_SCOPE_DRIVER_H

/* The IviScope class driver as the scope instruments call it: libIviScope.so
 * over the stand-in engine (IviEngine.h). A session opens one logical name of
 * the store (IviSimulation.h) and drives one simulated scope. Every call
 * locks the session for its duration. */

#include "IviEngine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Inherent attributes. */
#define IVISIM_ATTR_SIMULATE 1050005u               /* boolean */
#define IVISIM_ATTR_CHANNEL_COUNT 1050203u          /* int32 */
#define IVISIM_ATTR_IO_RESOURCE_DESCRIPTOR 1050304u /* string */
#define IVISIM_ATTR_LOGICAL_NAME 1050305u           /* string */
#define IVISIM_ATTR_SUPPORTED_MODELS 1050327u       /* string, comma-separated */
#define IVISIM_ATTR_MANUFACTURER 1050511u           /* string */
#define IVISIM_ATTR_MODEL 1050512u                  /* string */

/* Scope attributes (per channel: range, offset, coupling, enabled, maximum
 * input frequency, input impedance). */
#define IVISIM_ATTR_VERTICAL_RANGE 1250001u         /* real, volts peak to peak */
#define IVISIM_ATTR_VERTICAL_OFFSET 1250002u        /* real, volts */
#define IVISIM_ATTR_VERTICAL_COUPLING 1250003u      /* int32: 0 AC, 1 DC, 2 GND */
#define IVISIM_ATTR_CHANNEL_ENABLED 1250005u        /* boolean */
#define IVISIM_ATTR_MAX_INPUT_FREQUENCY 1250006u    /* real, hertz */
#define IVISIM_ATTR_TIME_PER_RECORD 1250007u        /* real, seconds */
#define IVISIM_ATTR_MIN_POINTS 1250009u             /* int32 */
#define IVISIM_ATTR_TRIGGER_TYPE 1250012u           /* int32: 1 edge .. 7 AC line */
#define IVISIM_ATTR_TRIGGER_SOURCE 1250013u         /* string: a channel or "VAL_EXTERNAL" */
#define IVISIM_ATTR_TRIGGER_COUPLING 1250014u       /* int32: 0 AC, 1 DC, 3 HF, 4 LF, 5 noise */
#define IVISIM_ATTR_TRIGGER_LEVEL 1250017u          /* real, volts */
#define IVISIM_ATTR_TRIGGER_SLOPE 1250018u          /* int32: 1 positive, 0 negative */
#define IVISIM_ATTR_ACQUISITION_TYPE 1250101u       /* int32: 0 normal .. 4 average */
#define IVISIM_ATTR_INPUT_IMPEDANCE 1250103u        /* real, ohms */
#define IVISIM_ATTR_ACQUISITION_START_TIME 1250109u /* real, seconds */

#define IVISIM_EXTERNAL_SOURCE "VAL_EXTERNAL"

/* Acquisition status values. */
#define IVISIM_ACQUISITION_IN_PROGRESS 0
#define IVISIM_ACQUISITION_COMPLETE 1

/* Opens a logical name of the store; the ID query and reset flags and the
 * options are accepted and ignored. A warning opens the session too. */
IVI_STANDIN_EXPORT ViStatus IviScope_InitWithOptions(ViRsrc logicalName, ViBoolean idQuery, ViBoolean reset,
                                                     ViConstString options, ViSession* vi);
/* Closing gives back every lock of the session that the caller holds; the
 * calls of other threads that waited for it end as on a closed session. */
IVI_STANDIN_EXPORT ViStatus IviScope_close(ViSession vi);
/* The session lock, nesting within a thread. With a flag, the lock is taken
 * only when the flag is false (and the flag set), given back only when it is
 * true (and the flag cleared); without one, each lock needs an unlock. */
IVI_STANDIN_EXPORT ViStatus IviScope_LockSession(ViSession vi, ViBoolean* callerHasLock);
IVI_STANDIN_EXPORT ViStatus IviScope_UnlockSession(ViSession vi, ViBoolean* callerHasLock);
IVI_STANDIN_EXPORT ViStatus IviScope_GetSpecificDriverCHandle(ViSession vi, ViSession* specificVi);

/* Typed attribute access; channelName names the channel of a per-channel
 * attribute and is ignored otherwise. A string is cut to bufferSize - 1. */
IVI_STANDIN_EXPORT ViStatus IviScope_GetAttributeViInt32(ViSession vi, ViConstString channelName,
                                                         ViAttr attributeId, ViInt32* value);
IVI_STANDIN_EXPORT ViStatus IviScope_GetAttributeViReal64(ViSession vi, ViConstString channelName,
                                                          ViAttr attributeId, ViReal64* value);
IVI_STANDIN_EXPORT ViStatus IviScope_GetAttributeViBoolean(ViSession vi, ViConstString channelName,
                                                           ViAttr attributeId, ViBoolean* value);
IVI_STANDIN_EXPORT ViStatus IviScope_GetAttributeViString(ViSession vi, ViConstString channelName,
                                                          ViAttr attributeId, ViInt32 bufferSize,
                                                          ViChar value[]);
IVI_STANDIN_EXPORT ViStatus IviScope_SetAttributeViInt32(ViSession vi, ViConstString channelName,
                                                         ViAttr attributeId, ViInt32 value);
IVI_STANDIN_EXPORT ViStatus IviScope_SetAttributeViReal64(ViSession vi, ViConstString channelName,
                                                          ViAttr attributeId, ViReal64 value);
IVI_STANDIN_EXPORT ViStatus IviScope_SetAttributeViBoolean(ViSession vi, ViConstString channelName,
                                                           ViAttr attributeId, ViBoolean value);
IVI_STANDIN_EXPORT ViStatus IviScope_SetAttributeViString(ViSession vi, ViConstString channelName,
                                                          ViAttr attributeId, ViConstString value);

/* Configuration. */
IVI_STANDIN_EXPORT ViStatus IviScope_Abort(ViSession vi);
/* 1 no modifier, 2 auto, 3 auto level. */
IVI_STANDIN_EXPORT ViStatus IviScope_ConfigureTriggerModifier(ViSession vi, ViInt32 modifier);
IVI_STANDIN_EXPORT ViStatus IviScope_ConfigureTrigger(ViSession vi, ViInt32 triggerType, ViReal64 holdoff);
IVI_STANDIN_EXPORT ViStatus IviScope_ConfigureInitiateContinuous(ViSession vi, ViBoolean continuous);
IVI_STANDIN_EXPORT ViStatus IviScope_ConfigureAcquisitionType(ViSession vi, ViInt32 acquisitionType);
IVI_STANDIN_EXPORT ViStatus IviScope_ConfigureEdgeTriggerSource(ViSession vi, ViConstString source,
                                                                ViReal64 level, ViInt32 slope);
IVI_STANDIN_EXPORT ViStatus IviScope_ConfigureTriggerCoupling(ViSession vi, ViInt32 coupling);

/* Horizontal facts: sample mode 0 real time, 1 equivalent time; the rate is
 * the record length over the time per record. */
IVI_STANDIN_EXPORT ViStatus IviScope_SampleMode(ViSession vi, ViInt32* sampleMode);
IVI_STANDIN_EXPORT ViStatus IviScope_SampleRate(ViSession vi, ViReal64* sampleRate);
IVI_STANDIN_EXPORT ViStatus IviScope_ActualRecordLength(ViSession vi, ViInt32* recordLength);
/* The name of channel index (from 1), cut to bufferSize - 1. */
IVI_STANDIN_EXPORT ViStatus IviScope_GetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize,
                                                    ViChar name[]);

/* Acquisition: each initiation makes one waveform per enabled channel, in
 * volts inside the channel's range; every fetch until the next initiation
 * gives the same samples. */
IVI_STANDIN_EXPORT ViStatus IviScope_InitiateAcquisition(ViSession vi);
IVI_STANDIN_EXPORT ViStatus IviScope_AcquisitionStatus(ViSession vi, ViInt32* status);
IVI_STANDIN_EXPORT ViStatus IviScope_FetchWaveform(ViSession vi, ViConstString channelName, ViInt32 arraySize,
                                                   ViReal64 waveform[], ViInt32* actualPoints,
                                                   ViReal64* initialX, ViReal64* xIncrement);

/* Texts: the description of any status (a text with "Unknown" for a code
 * the driver does not know; 256 bytes), the scope's oldest queued error
 * (code 0 and "No error" when none; 256 bytes) and the session's pending
 * error, cleared by the read (code 0 and an empty text when none; a
 * bufferSize below 1 is refused and clears nothing). vi may be 0: the
 * calling thread's pending error of calls without a session. */
IVI_STANDIN_EXPORT ViStatus IviScope_error_message(ViSession vi, ViStatus status, ViChar message[]);
IVI_STANDIN_EXPORT ViStatus IviScope_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[]);
IVI_STANDIN_EXPORT ViStatus IviScope_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize,
                                              ViChar description[]);

#ifdef __cplusplus
}
#endif

#endif

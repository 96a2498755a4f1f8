/* The digitizer functions (prefix MorvnD1_) that open and close digitizers,
 * list the digitizer models, and start, wait for, force and watch an
 * acquisition. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* Opening, closing and the models: no instrument is looked up. */
MV_EXPORT ViStatus MorvnD1_InitWithOptions(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                           ViConstString options, ViSession* handle);
MV_EXPORT ViStatus MorvnD1_init(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                ViSession* handle);
MV_EXPORT ViStatus MorvnD1_close(ViSession handle);
MV_EXPORT ViStatus MorvnD1_closeAll(void);
/* The text must hold 256 characters. */
MV_EXPORT ViStatus MorvnD1_errorMessage(ViSession handle, ViStatus status, ViChar* text);
MV_EXPORT ViStatus MorvnD1_errorMessageEx(ViSession handle, ViStatus status, ViChar* text, ViInt32 textSize);
MV_EXPORT ViStatus MorvnD1_getModelList(ViChar* list, ViInt32 listSize);
MV_EXPORT ViStatus MorvnD1_getModelOptions(ViConstString modelName, ViChar* options, ViInt32 optionsSize);
MV_EXPORT ViStatus MorvnD1_getNbrPhysicalInstruments(ViInt32* count);
MV_EXPORT ViStatus MorvnD1_setSimulationOptions(ViConstString options);
MV_EXPORT ViStatus MorvnD1_multiInstrAutoDefine(ViConstString options, ViInt32* count);
MV_EXPORT ViStatus MorvnD1_multiInstrUndefineAll(ViConstString options);

/* The emulator is not supported: every call answers MORVANE_ERROR_NOT_SUPPORTED. */
MV_EXPORT ViStatus MorvnD1_getEmulatorControl(ViSession handle, ViInt32* control, ViReal64* value,
                                              ViInt32* flags);
MV_EXPORT ViStatus MorvnD1_getEmulatedInputSignal(ViSession handle, ViInt32 channel, ViReal64* first,
                                                  ViReal64* second, ViReal64* third, ViInt32* kind,
                                                  ViReal64* fifth);
MV_EXPORT ViStatus MorvnD1_configEmulatorControl(ViSession handle, ViInt32 control, ViReal64 value,
                                                 ViInt32 flags);
MV_EXPORT ViStatus MorvnD1_configEmulatedInputSignal(ViSession handle, ViInt32 channel, ViReal64 first,
                                                     ViReal64 second, ViReal64 third, ViInt32 kind,
                                                     ViReal64 fifth);

/* Acquisition control. The wait gives the instrument free to other threads
 * (a forced trigger or a stop) while it waits. */
MV_EXPORT ViStatus MorvnD1_acquire(ViSession handle);
MV_EXPORT ViStatus MorvnD1_acquireEx(ViSession handle, ViInt32 acquireMode, ViInt32 acquireFlags,
                                     ViInt32 acquireParameters, ViInt32 reserved);
MV_EXPORT ViStatus MorvnD1_acqDone(ViSession handle, ViBoolean* done);
MV_EXPORT ViStatus MorvnD1_waitForEndOfAcquisition(ViSession handle, ViInt32 timeoutMs);
MV_EXPORT ViStatus MorvnD1_forceTrigEx(ViSession handle, ViInt32 triggerType, ViInt32 modifier,
                                       ViInt32 flags);
MV_EXPORT ViStatus MorvnD1_forceTrig(ViSession handle);
MV_EXPORT ViStatus MorvnD1_getAcqStatus(ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third);

/* Readout into the caller's arrays, with the read records of the readout
 * (struct MvReadParameters, struct MvDataDescriptor: 60 and 64 bytes of
 * 32-bit words and doubles). The LV forms take the address of a handle to
 * the segment-descriptor block (*arrayHandle points to a pointer to a block
 * whose first 32-bit word is the dimension, the elements following it). */
struct MvReadParameters;
struct MvDataDescriptor;
MV_EXPORT ViStatus MorvnD1_readData(ViSession handle, ViInt32 channel, struct MvReadParameters* parameters,
                                    ViAddr data, struct MvDataDescriptor* descriptor, ViAddr segDescs);
MV_EXPORT ViStatus MorvnD1_readDataLV(ViSession handle, ViInt32 channel, struct MvReadParameters* parameters,
                                      ViAddr data, struct MvDataDescriptor* descriptor,
                                      ViInt32*** segDescArray);
MV_EXPORT ViStatus MorvnD1_readAveragerDataLV(ViSession handle, ViInt32 channel,
                                              struct MvReadParameters* parameters, ViAddr data,
                                              struct MvDataDescriptor* descriptor, ViInt32*** segDescArray);
MV_EXPORT ViStatus MorvnD1_readAnalyserDataLV(ViSession handle, ViInt32 channel,
                                              struct MvReadParameters* parameters, ViAddr data,
                                              struct MvDataDescriptor* descriptor);

MV_END_C_DECLS

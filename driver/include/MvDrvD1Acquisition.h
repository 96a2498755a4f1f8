/* The digitizer functions (prefix MorvnD1_) that open and close digitizers,
 * list the digitizer models, and start, wait for, force and watch an
 * acquisition. */
#pragma once

#include "MvExport.h"
#include "MvReadTypes.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* Opening, closing and the models: no instrument is looked up. An open's
 * error that is not critical still writes a working handle (a simulated
 * module without its bit file answers 0xBFFA4800 with one); only a critical
 * error leaves the handle unwritten. Set the handle to 0 before the call and
 * close whatever handle the open wrote, whatever its status. */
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
/* Joins the single modules of the handles into one instrument under the
 * master's module; the new handle is written unless the join failed
 * critically. */
MV_EXPORT ViStatus MorvnD1_multiInstrDefine(const ViSession* handles, ViInt32 nbrHandles, ViSession master,
                                            ViSession* newHandle);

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
MV_EXPORT ViStatus MorvnD1_stopAcquisition(ViSession handle);
/* Ends the locked acquisition that acquire flag 0x1 began. */
MV_EXPORT ViStatus MorvnD1_acquireExUnlock(ViSession handle);
/* With more than one memory bank: gives the bank just read back and
 * restarts on the free one. */
MV_EXPORT ViStatus MorvnD1_freeBank(ViSession handle, ViInt32 reserved);
MV_EXPORT ViStatus MorvnD1_reportNbrAcquiredSegments(ViSession handle, ViInt32* nbrSegments);

/* Readout into the caller's arrays, with the read records of the readout
 * (MvReadParameters, MvDataDescriptor of MvReadTypes.h). The LV forms take
 * the address of a handle to the segment-descriptor block (*arrayHandle
 * points to a pointer to a block whose first 32-bit word is the dimension,
 * the elements following it). */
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

/* The older reads of one waveform: the character form's array holds 32
 * samples more than those asked for. The W forms are not supported past
 * their argument tests. */
MV_EXPORT ViStatus MorvnD1_readCharWform(ViSession handle, ViInt32 channel, ViInt32 segment,
                                         ViInt32 firstSample, ViInt32 nbrSamples, ViInt8* waveform,
                                         ViInt32* returnedSamples, ViInt32* indexFirstPoint, ViReal64* horPos,
                                         ViReal64* sampInterval, ViReal64* gain, ViReal64* offset,
                                         ViUInt32* timeStampLo, ViUInt32* timeStampHi);
MV_EXPORT ViStatus MorvnD1_readRealWform(ViSession handle, ViInt32 channel, ViInt32 segment,
                                         ViInt32 firstSample, ViInt32 nbrSamples, ViReal64* waveform,
                                         ViInt32* returnedSamples, ViReal64* horPos, ViReal64* sampInterval,
                                         ViUInt32* timeStampLo, ViUInt32* timeStampHi);
MV_EXPORT ViStatus MorvnD1_readCharWformW(ViSession handle, ViInt32 channel, ViInt32 segment,
                                          ViInt32 firstSample, ViInt32 nbrSamples, ViInt8* waveform,
                                          ViInt32* returnedSamples, ViInt32* indexFirstPoint,
                                          ViReal64* horPos, ViReal64* sampInterval, ViReal64* gain,
                                          ViReal64* offset, ViUInt32* timeStampLo, ViUInt32* timeStampHi);
MV_EXPORT ViStatus MorvnD1_readRealWformW(ViSession handle, ViInt32 channel, ViInt32 segment,
                                          ViInt32 firstSample, ViInt32 nbrSamples, ViReal64* waveform,
                                          ViInt32* returnedSamples, ViReal64* horPos, ViReal64* sampInterval,
                                          ViUInt32* timeStampLo, ViUInt32* timeStampHi);

/* The older reads of a sequence of segments, one segment offset apart in
 * the array, which holds one segment offset more than the segments (array
 * size in samples). The plain forms place the raw segment images at the
 * array's end first, so it must also hold one image more than the segments,
 * else MORVANE_ERROR_BUFFER_OVERFLOW; an image may be longer than the
 * segment offset (a simulated KX823 at 1 ns stores a segment of 1000
 * samples in 1408). The W forms read through MorvnD1_readData and need
 * every output array. */
MV_EXPORT ViStatus MorvnD1_readCharSequence(ViSession handle, ViInt32 channel, ViInt32 firstSegment,
                                            ViInt32 nbrSegments, ViInt32 firstSample, ViInt32 nbrSamples,
                                            ViInt32 segmentOffset, ViInt32 arraySize, ViInt8* waveform,
                                            ViReal64* horPos, ViReal64* sampInterval, ViReal64* gain,
                                            ViReal64* offset, ViUInt32* timeStampsLo, ViUInt32* timeStampsHi);
MV_EXPORT ViStatus MorvnD1_readRealSequence(ViSession handle, ViInt32 channel, ViInt32 firstSegment,
                                            ViInt32 nbrSegments, ViInt32 firstSample, ViInt32 nbrSamples,
                                            ViInt32 segmentOffset, ViInt32 arraySize, ViReal64* waveform,
                                            ViReal64* horPos, ViReal64* sampInterval, ViUInt32* timeStampsLo,
                                            ViUInt32* timeStampsHi);
MV_EXPORT ViStatus MorvnD1_readCharSequenceW(ViSession handle, ViInt32 channel, ViInt32 firstSegment,
                                             ViInt32 nbrSegments, ViInt32 firstSample, ViInt32 nbrSamples,
                                             ViInt32 segmentOffset, ViInt32 arraySize, ViInt8* waveform,
                                             ViReal64* horPos, ViReal64* sampInterval, ViReal64* gain,
                                             ViReal64* offset, ViUInt32* timeStampsLo,
                                             ViUInt32* timeStampsHi);
MV_EXPORT ViStatus MorvnD1_readRealSequenceW(ViSession handle, ViInt32 channel, ViInt32 firstSegment,
                                             ViInt32 nbrSegments, ViInt32 firstSample, ViInt32 nbrSamples,
                                             ViInt32 segmentOffset, ViInt32 arraySize, ViReal64* waveform,
                                             ViReal64* horPos, ViReal64* sampInterval, ViUInt32* timeStampsLo,
                                             ViUInt32* timeStampsHi);

/* Host averaging of 8-bit and 16-bit raw data into the caller's 32-bit sums
 * (at least nbrSamplesPerSeg of them): one standard segment a read. The
 * averaged forms acquire, wait (time-out in seconds, at least 0.001) and
 * read a number of times and may replace the sums by their rounded means;
 * the accumulating forms add the data read now to sums the caller keeps. */
MV_EXPORT ViStatus MorvnD1_averagedData(ViSession handle, ViInt32 channel,
                                        struct MvReadParameters* parameters, ViInt32 nbrAcquisitions,
                                        ViBoolean calculateMean, ViReal64 timeout, ViAddr data, ViInt32* sums,
                                        struct MvDataDescriptor* descriptor, ViAddr segDescs);
MV_EXPORT ViStatus MorvnD1_averagedDataLV(ViSession handle, ViInt32 channel,
                                          struct MvReadParameters* parameters, ViInt32 nbrAcquisitions,
                                          ViBoolean calculateMean, ViReal64 timeout, ViAddr data,
                                          ViInt32* sums, struct MvDataDescriptor* descriptor,
                                          ViInt32*** segDescArray);
MV_EXPORT ViStatus MorvnD1_accumulateData(ViSession handle, ViInt32 channel,
                                          struct MvReadParameters* parameters, ViAddr data, ViInt32* sums,
                                          struct MvDataDescriptor* descriptor, ViAddr segDescs);
MV_EXPORT ViStatus MorvnD1_accumulateDataLV(ViSession handle, ViInt32 channel,
                                            struct MvReadParameters* parameters, ViAddr data, ViInt32* sums,
                                            struct MvDataDescriptor* descriptor, ViInt32*** segDescArray);
MV_EXPORT ViStatus MorvnD1_averagedWform(ViSession handle, ViInt32 channel, ViInt32 segment,
                                         ViInt32 firstSample, ViInt32 nbrSamples, ViInt32 nbrWaveforms,
                                         ViReal64 timeout, ViInt8* waveform, ViInt32* sums,
                                         ViInt32* returnedSamples, ViReal64* sampInterval, ViReal64* gain,
                                         ViReal64* offset);
MV_EXPORT ViStatus MorvnD1_accumulateWform(ViSession handle, ViInt32 channel, ViInt32 segment,
                                           ViInt32 firstSample, ViInt32 nbrSamples, ViInt8* waveform,
                                           ViInt32* sums, ViInt32* returnedSamples, ViReal64* sampInterval,
                                           ViReal64* gain, ViReal64* offset);

MV_END_C_DECLS

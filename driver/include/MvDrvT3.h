/* The time-to-digital converter functions (prefix MorvnT3_): acquisition
 * control, configuration, readout and one service entry, and the records of
 * a read. The records have one layout on every 64-bit host: the address
 * first, then seven 32-bit fields, 40 bytes in all. Instruments are opened,
 * closed and calibrated through the Morvn_ functions (MvDrvGeneric.h). Every
 * function takes the instrument handle first; a handle of another family
 * gives VI_ERROR_PARAMETER1, a suspended instrument
 * MORVANE_ERROR_INVALID_HANDLE. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* The caller's read request, only read by the driver. dataType: 2 32-bit
 * integer times, 3 64-bit real times (4 accepted by the integer read for
 * reads without conversion); readMode: 0 standard times, 1 time-of-flight
 * hits, 30 standard mode without conversion, 31 calibration-mode samples.
 * reserved1 is only logged; the others are not read. */
typedef struct
{
    ViAddr dataArray;
    ViUInt32 dataSizeInBytes;
    ViInt32 reserved1;
    ViInt32 dataType;
    ViInt32 readMode;
    ViInt32 reserved2;
    ViInt32 reserved3;
    ViInt32 reserved4;
} MvT3ReadParameters;

/* What a read returned: the values begin at dataPtr (dataArray rounded up to
 * a multiple of 4); valueType: 0 64-bit real times in seconds, 1 32-bit
 * integer times in 50 ps, 3 raw hits, 0x8000 raw samples, 0x8001 raw ramps,
 * 0x8002 raw sines. The reserved fields are never written. */
typedef struct
{
    ViAddr dataPtr;
    ViInt32 nbrValues;
    ViInt32 valueSize;
    ViInt32 valueType;
    ViUInt32 readFlags;
    ViInt32 reserved1;
    ViInt32 reserved2;
    ViInt32 reserved3;
} MvT3DataDescriptor;

/* Acquisition control. acquireMode 0 starts and returns, 1 waits until the
 * converter is armed; acquireFlags bit 0 takes the acquisition lock. */
MV_EXPORT ViStatus MorvnT3_acquire(ViSession instrumentID);
MV_EXPORT ViStatus MorvnT3_acquireEx(ViSession instrumentID, ViInt32 acquireMode, ViInt32 acquireFlags,
                                     ViInt32 acquireParams, ViInt32 reserved);
MV_EXPORT ViStatus MorvnT3_acquireExUnlock(ViSession instrumentID);
MV_EXPORT ViStatus MorvnT3_acqDone(ViSession instrumentID, ViBoolean* done);
MV_EXPORT ViStatus MorvnT3_getAcqStatus(ViSession instrumentID, ViInt32* acqStatus, ViBoolean* isLocked,
                                        ViInt32* reserved);
MV_EXPORT ViStatus MorvnT3_waitForEndOfAcquisition(ViSession instrumentID, ViInt32 timeout);
MV_EXPORT ViStatus MorvnT3_stopAcquisition(ViSession instrumentID);
MV_EXPORT ViStatus MorvnT3_forceTrig(ViSession instrumentID, ViInt32 forceTrigType, ViInt32 modifier,
                                     ViInt32 flags);

/* Configuration. Channel -1 or 0 is the common input, 1 to N the stop
 * inputs, -2 the veto input. */
MV_EXPORT ViStatus MorvnT3_configMode(ViSession instrumentID, ViInt32 mode, ViInt32 modifier, ViInt32 flags);
MV_EXPORT ViStatus MorvnT3_getMode(ViSession instrumentID, ViInt32* mode, ViInt32* modifier, ViInt32* flags);
MV_EXPORT ViStatus MorvnT3_configMemorySwitch(ViSession instrumentID, ViInt32 switchEnable,
                                              ViInt32 countEvent, ViInt32 sizeMemory, ViInt32 reserved);
MV_EXPORT ViStatus MorvnT3_getMemorySwitch(ViSession instrumentID, ViInt32* switchEnable, ViInt32* countEvent,
                                           ViInt32* sizeMemory, ViInt32* reserved);
MV_EXPORT ViStatus MorvnT3_configChannel(ViSession instrumentID, ViInt32 channel, ViInt32 mode,
                                         ViReal64 level, ViInt32 reserved);
MV_EXPORT ViStatus MorvnT3_getChannel(ViSession instrumentID, ViInt32 channel, ViInt32* mode, ViReal64* level,
                                      ViInt32* reserved);
MV_EXPORT ViStatus MorvnT3_configControlIO(ViSession instrumentID, ViInt32 connector, ViInt32 signal,
                                           ViInt32 qualifier1, ViReal64 qualifier2);
MV_EXPORT ViStatus MorvnT3_getControlIO(ViSession instrumentID, ViInt32 connector, ViInt32* signal,
                                        ViInt32* qualifier1, ViReal64* qualifier2);
MV_EXPORT ViStatus MorvnT3_configAcqConditions(ViSession instrumentID, ViReal64 timeout, ViInt32 flags,
                                               ViInt32 reserved);
MV_EXPORT ViStatus MorvnT3_getAcqConditions(ViSession instrumentID, ViReal64* timeout, ViInt32* flags,
                                            ViInt32* reserved);

/* Readout: the values of every channel of an event come together; the
 * channel only has to lie between -1 and N. The typed variants take the
 * array apart from readPar, which they do not modify; the array must lie on
 * a multiple of 4. readDataLV stores dataArray into readPar. */
MV_EXPORT ViStatus MorvnT3_readData(ViSession instrumentID, ViInt32 channel,
                                    const MvT3ReadParameters* readPar, MvT3DataDescriptor* dataDesc);
MV_EXPORT ViStatus MorvnT3_readDataInt32(ViSession instrumentID, ViInt32 channel,
                                         const MvT3ReadParameters* readPar, ViInt32* dataArray,
                                         MvT3DataDescriptor* dataDesc);
MV_EXPORT ViStatus MorvnT3_readDataReal64(ViSession instrumentID, ViInt32 channel,
                                          const MvT3ReadParameters* readPar, ViReal64* dataArray,
                                          MvT3DataDescriptor* dataDesc);
MV_EXPORT ViStatus MorvnT3_readDataLV(ViSession instrumentID, ViInt32 channel, MvT3ReadParameters* readPar,
                                      MvT3DataDescriptor* dataDesc, void* dataArray);

/* Service: the converters have no logic-device registers, so this answers
 * MORVANE_ERROR_NOT_SUPPORTED for an instrument of the family. */
MV_EXPORT ViStatus MorvnT3_internalDeviceIO(ViSession instrumentID, ViChar* deviceName, ViInt32 registerID,
                                            ViInt32 nbrValues, ViInt32* dataArray, ViInt32 readWrite,
                                            ViInt32 flags);

MV_END_C_DECLS

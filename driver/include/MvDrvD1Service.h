/* The digitizer functions (prefix MorvnD1_) that tell about an instrument,
 * calibrate it, reach its logic devices and registers, reset it, and its
 * attributes by name (kept for older callers: the handle -1 names the
 * driver-wide attribute list). MorvnD1_getVersion with the pair of
 * MvDrvSafetyLock.h flips the safety lock and answers success at once. */
#pragma once

#include "MvAttributes.h"
#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

MV_EXPORT ViStatus MorvnD1_getVersion(ViSession handle, ViInt32 versionItem, ViInt32* version);
MV_EXPORT ViStatus MorvnD1_getNbrChannels(ViSession handle, ViInt32* count);
MV_EXPORT ViStatus MorvnD1_getInstrumentInfo(ViSession handle, ViConstString query, ViAddr value);
MV_EXPORT ViStatus MorvnD1_getInstrumentData(ViSession handle, ViChar* modelName, ViInt32* serialNbr,
                                             ViInt32* busNbr, ViInt32* slotNbr);
MV_EXPORT ViStatus MorvnD1_calibrate(ViSession handle);
MV_EXPORT ViStatus MorvnD1_calibrateEx(ViSession handle, ViInt32 calType, ViInt32 modifier, ViInt32 flags);
MV_EXPORT ViStatus MorvnD1_setLEDColor(ViSession handle, ViInt32 colour);
MV_EXPORT ViStatus MorvnD1_configLogicDevice(ViSession handle, ViChar* deviceName, ViChar* filePath,
                                             ViInt32 modifier);
MV_EXPORT ViStatus MorvnD1_logicDeviceIO(ViSession handle, ViChar* deviceName, ViInt32 registerId,
                                         ViInt32 count, ViInt32* values, ViInt32 readWrite, ViInt32 modifier);
MV_EXPORT ViStatus MorvnD1_internalDeviceIO(ViSession handle, ViChar* deviceName, ViInt32 registerId,
                                            ViInt32 count, ViInt32* values, ViInt32 readWrite,
                                            ViInt32 modifier);
MV_EXPORT ViStatus MorvnD1_hardwareRegister(ViSession handle, ViInt32 registerIndex, ViInt32 query,
                                            ViAddr data);
MV_EXPORT ViStatus MorvnD1_resetDigitizerMemory(ViSession handle);
MV_EXPORT ViStatus MorvnD1_reset(ViSession handle);
MV_EXPORT ViStatus MorvnD1_restoreAfterPowerOff(ViSession handle, ViBoolean powerOn);

MV_EXPORT ViStatus MorvnD1_setAttrString(ViSession handle, ViInt32 channel, ViConstString name,
                                         ViConstString value, ViBoolean lock);
MV_EXPORT ViStatus MorvnD1_setAttributeString(ViSession handle, ViInt32 channel, ViConstString name,
                                              ViConstString value);
MV_EXPORT ViStatus MorvnD1_setAttrLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32 value,
                                       ViBoolean lock);
MV_EXPORT ViStatus MorvnD1_setAttrDouble(ViSession handle, ViInt32 channel, ViConstString name,
                                         ViReal64 value, ViBoolean lock);
MV_EXPORT ViStatus MorvnD1_getAttrString(ViSession handle, ViInt32 channel, ViConstString name,
                                         ViChar* buffer, ViInt32 bufferSize);
MV_EXPORT ViStatus MorvnD1_getAttrLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32* value);
MV_EXPORT ViStatus MorvnD1_getAttrDouble(ViSession handle, ViInt32 channel, ViConstString name,
                                         ViReal64* value);
MV_EXPORT ViStatus MorvnD1_getAttrRangeTable(ViSession handle, ViInt32 channel, ViConstString name,
                                             IviRangeTable* rangeTable);
MV_EXPORT ViStatus MorvnD1_getAttrDescriptor(ViSession handle, ViInt32 channel, ViConstString name,
                                             MvAttrDescStruct* descriptor);
MV_EXPORT ViStatus MorvnD1_getAllAttrDescriptors(ViSession handle, const MvAttrDescStruct** descriptors);
MV_EXPORT ViStatus MorvnD1_setAttrOption(ViSession handle, ViConstString option, ViInt32 value);

/* The service entries of the engineering program. A module selection text
 * chooses the module: null the master, "ZKBUS::" with the module number (0
 * the master) and optionally "::" and a text passed on to the module's
 * test; any other text, or a number that cannot be read, the master too; a
 * number past the slaves answers MORVANE_ERROR_PARAM_STRING_INVALID. The
 * memory and capture-window tests refuse a null text (VI_ERROR_PARAMETER2);
 * MorvnD1_adjustTorAdcCapture takes it for the master. */
MV_EXPORT ViStatus MorvnD1_testSRAM(ViSession handle, ViConstString moduleText, ViInt32 mode,
                                    ViUInt32 pattern, ViUInt32* errorPosition, ViUInt32* errorValue);
/* pass -1, 0 or 1; offsets -256 to 255; reserved 0. */
MV_EXPORT ViStatus MorvnD1_testDDrMemory(ViSession handle, ViConstString moduleText, ViInt32 pass,
                                         ViInt32 firstOffset, ViInt32 secondOffset, ViInt32 reserved,
                                         ViInt32* result1, ViInt32* result2);
/* One port's margin in one direction (direction 0 the lower, 1 the upper)
 * found by the capture-window test: -1 in the first four fields where no
 * data error appeared. Five 32-bit fields and a pointer: 32 bytes with the
 * pointer at offset 24 on 64-bit machines. */
typedef struct MvTOR166CaptureMarginInfo
{
    ViInt32 nbrSteps;      /* delay taps moved when the first data error appeared */
    ViInt32 failIndex;     /* capture entry (1-4087) of that error */
    ViInt32 failValue;     /* value read there (16 bits, sign-extended) */
    ViInt32 expectedValue; /* value expected there (9-bit count) */
    ViInt32 bufferSize;    /* input: bytes the buffer holds, taken as 0 to 8192 */
    ViInt16* buffer;       /* input, may be null: the port's samples at the failing step */
} MvTOR166CaptureMarginInfo;

/* Eight rows of nine window values and eight rows of two margin records,
 * the latter passed as a pointer to the first record. */
MV_EXPORT ViStatus MorvnD1_testAdcCaptureWindow(ViSession handle, ViConstString moduleText,
                                                ViInt32 (*windows)[9],
                                                struct MvTOR166CaptureMarginInfo* margins);
MV_EXPORT ViStatus MorvnD1_adjustTorAdcCapture(ViSession handle, ViConstString moduleText);
MV_EXPORT ViStatus MorvnD1_restoreValuesFromFeCPLDs(ViSession handle);

/* Calibration tests: kind 0 lists the channel's bandwidth-limit indices (at
 * most 6), kind 1 its full-scale indices (at most 42); the last argument is
 * not used. */
MV_EXPORT ViStatus MorvnD1_readTestCalRange(ViSession handle, ViInt32 channel, ViInt32 kind, ViInt32* count,
                                            ViInt32* list, ViAddr unused);
/* The channel may be a trigger source; the parameter selector, full-scale
 * and bandwidth-limit indices and the integers mean what the board family
 * makes of them. */
MV_EXPORT ViStatus MorvnD1_readTestCalParam(ViSession handle, ViInt32 channel, ViInt32 selector,
                                            ViInt32 fullScale, ViReal64 value4, ViInt32 bandwidth,
                                            ViInt32 value6, ViInt32 value7, ViInt32 comparators,
                                            ViInt32 couplAndImp, ViReal64 value10, ViInt32 value11,
                                            ViInt32 value12, ViInt32* out, ViReal64* outValue);
MV_EXPORT ViStatus MorvnD1_readTestCalCurve(ViSession handle, ViInt32 channel, ViInt32 kind, ViInt32 value3,
                                            ViReal64 value4, ViInt32 value5, ViInt32 value6,
                                            ViInt32 combination1, ViInt32 combination2, ViInt32 index,
                                            ViReal64 interval, ViInt32 value11, ViInt32 value12,
                                            ViInt32 count, ViReal64 start, ViReal64 end, ViReal64* x,
                                            ViReal64* y);

/* Time-to-digital readings (0 while an acquisition runs) and mode: the mask
 * may set bits 0, 1, 4, 8 to 12, 16, 17 and 20; the flag is only logged. */
MV_EXPORT ViStatus MorvnD1_readTDC(ViSession handle, ViInt32* value);
MV_EXPORT ViStatus MorvnD1_readTDCAndSparSv(ViSession handle, ViInt32* tdcValue, ViInt32* sparSvValue);
MV_EXPORT ViStatus MorvnD1_configTDCmode(ViSession handle, ViUInt16 flag, ViInt32 mask);

/* The instrument's register-list controller, usable while the instrument
 * stays open; the caller serialises its use with the other calls. */
MV_EXPORT ViStatus MorvnD1_getHWControl(ViSession handle, ViAddr* controller);
MV_EXPORT ViStatus MorvnD1_restoreInternalRegisters(ViSession handle, ViReal64 delayOffset,
                                                    ViReal64 delayScale);

MV_END_C_DECLS

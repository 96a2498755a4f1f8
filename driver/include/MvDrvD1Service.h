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

MV_END_C_DECLS

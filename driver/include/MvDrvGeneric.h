/* The generic functions of the driver library (prefix Morvn_): they work on
 * any instrument the library knows and on the library as a whole. Every
 * function returns a 32-bit status (0 success, negative an error, positive a
 * warning) but Morvn_getStatusCode, which returns the code of a status name.
 * In the attribute functions the handles 0 and 0xFFFFFFFF name the
 * driver-wide attribute list (log switches, version texts, IVI inherent
 * attributes) rather than an instrument; Morvn_getAllAttrDescriptors takes
 * only 0xFFFFFFFF so (0 answers VI_ERROR_PARAMETER1), and Morvn_setAttrLock
 * and Morvn_setAttrOption take an instrument only. */
#pragma once

#include "MvAttributes.h"
#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* The library as a whole. */
MV_EXPORT ViStatus Morvn_addInLog(ViConstString text);
MV_EXPORT ViStatus Morvn_getStatusCode(ViConstString statusName);
MV_EXPORT ViStatus Morvn_getStatusString(ViStatus status, ViChar* buffer, ViInt32 bufferSize);
MV_EXPORT ViStatus Morvn_errorMessage(ViSession handle, ViStatus status, ViChar* buffer, ViInt32 bufferSize);
MV_EXPORT ViStatus Morvn_getModelList(ViInt32 devType, ViChar* buffer, ViInt32 bufferSize);
MV_EXPORT ViStatus Morvn_getModelOptions(ViConstString modelName, ViChar* buffer, ViInt32 bufferSize);
MV_EXPORT ViStatus Morvn_setSimulationOptions(ViConstString options);
MV_EXPORT ViStatus Morvn_powerSystem(ViInt32 powerState, ViInt32 reserved);
/* An error that is not critical still writes a working handle (a simulated
 * module without its bit file answers 0xBFFA4800 with one); only a critical
 * error leaves the handle unwritten. Set the handle to 0 before the call and
 * close whatever handle the open wrote, whatever its status. */
MV_EXPORT ViStatus Morvn_InitWithOptions(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                         ViConstString options, ViSession* handle);
MV_EXPORT ViStatus Morvn_init(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                              ViSession* handle);
MV_EXPORT ViStatus Morvn_getNbrInstruments(ViInt32* count);
MV_EXPORT ViStatus Morvn_multiInstrAutoDefine(ViConstString options, ViInt32* count);
MV_EXPORT ViStatus Morvn_getDevTypeByIndex(ViInt32 index, ViInt32* devType);
MV_EXPORT ViStatus Morvn_close(ViSession handle);
MV_EXPORT ViStatus Morvn_closeAll(void);

/* Calibration, power and control of one instrument. */
MV_EXPORT ViStatus Morvn_calibrate(ViSession handle);
MV_EXPORT ViStatus Morvn_calibrateEx(ViSession handle, ViInt32 calType, ViInt32 modifier, ViInt32 flags);
MV_EXPORT ViStatus Morvn_calibrateCancel(ViSession handle);
MV_EXPORT ViStatus Morvn_calLoad(ViSession handle, ViConstString filePath, ViInt32 flags);
MV_EXPORT ViStatus Morvn_calSave(ViSession handle, ViConstString filePath, ViInt32 flags);
MV_EXPORT ViStatus Morvn_calRequired(ViSession handle, ViInt32 channel, ViBoolean* required);
MV_EXPORT ViStatus Morvn_reset(ViSession handle);
MV_EXPORT ViStatus Morvn_resetMemory(ViSession handle);
MV_EXPORT ViStatus Morvn_suspendControl(ViSession handle);
MV_EXPORT ViStatus Morvn_resumeControl(ViSession handle);
MV_EXPORT ViStatus Morvn_powerInstr(ViSession handle, ViUInt32 powerState, ViInt32 reserved);
MV_EXPORT ViStatus Morvn_restoreAfterPowerOff(ViSession handle, ViBoolean powerOn);
MV_EXPORT ViStatus Morvn_setLEDColor(ViSession handle, ViInt32 colour);
MV_EXPORT ViStatus Morvn_getState(ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third);

/* Information about one instrument. Morvn_getVersion with the pair of
 * MvDrvSafetyLock.h flips the lock of the register access by address. */
MV_EXPORT ViStatus Morvn_getNbrChannels(ViSession handle, ViInt32* count);
MV_EXPORT ViStatus Morvn_getChanDevType(ViSession handle, ViInt32 channel, ViInt32* devType);
MV_EXPORT ViStatus Morvn_getDevType(ViSession handle, ViInt32* devType);
MV_EXPORT ViStatus Morvn_getVersion(ViSession handle, ViInt32 versionItem, ViInt32* version);
MV_EXPORT ViStatus Morvn_getInstrumentInfo(ViSession handle, ViConstString query, ViAddr value);
MV_EXPORT ViStatus Morvn_getInstrumentData(ViSession handle, ViChar* modelName, ViInt32* serialNbr,
                                           ViInt32* busNbr, ViInt32* slotNbr);
MV_EXPORT ViStatus Morvn_getInstrumentDataEx(ViSession handle, ViChar* modelName, ViUInt32 modelNameSize,
                                             ViChar* serialNbr, ViUInt32 serialNbrSize, ViUInt32* busNbr,
                                             ViUInt32* slotNbr, ViUInt32* crateNbr, ViUInt32* posInCrate);
MV_EXPORT ViStatus Morvn_getHWControl(ViSession handle, ViUInt32* reference);

/* Attributes by name and channel. */
MV_EXPORT ViStatus Morvn_getAttributeLong(ViSession handle, ViInt32 channel, ViConstString name,
                                          ViInt32* value);
MV_EXPORT ViStatus Morvn_getAttributeDouble(ViSession handle, ViInt32 channel, ViConstString name,
                                            ViReal64* value);
MV_EXPORT ViStatus Morvn_getAttributeString(ViSession handle, ViInt32 channel, ViConstString name,
                                            ViChar* buffer, ViInt32 bufferSize);
MV_EXPORT ViStatus Morvn_getAttributeRangeTable(ViSession handle, ViInt32 channel, ViConstString name,
                                                IviRangeTable* rangeTable);
MV_EXPORT ViStatus Morvn_getAttributeDescriptor(ViSession handle, ViInt32 channel, ViConstString name,
                                                MvAttrDescStruct* descriptor);
MV_EXPORT ViStatus Morvn_setAttributeLong(ViSession handle, ViInt32 channel, ViConstString name,
                                          ViInt32 value);
MV_EXPORT ViStatus Morvn_setAttributeDouble(ViSession handle, ViInt32 channel, ViConstString name,
                                            ViReal64 value);
MV_EXPORT ViStatus Morvn_setAttributeString(ViSession handle, ViInt32 channel, ViConstString name,
                                            ViConstString value);
MV_EXPORT ViStatus Morvn_getAttrLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32* value);
MV_EXPORT ViStatus Morvn_getAttrDouble(ViSession handle, ViInt32 channel, ViConstString name,
                                       ViReal64* value);
MV_EXPORT ViStatus Morvn_getAttrString(ViSession handle, ViInt32 channel, ViConstString name, ViChar* buffer,
                                       ViInt32 bufferSize);
MV_EXPORT ViStatus Morvn_getAttrRangeTable(ViSession handle, ViInt32 channel, ViConstString name,
                                           IviRangeTable* rangeTable);
MV_EXPORT ViStatus Morvn_getAttrDescriptor(ViSession handle, ViInt32 channel, ViConstString name,
                                           MvAttrDescStruct* descriptor);
MV_EXPORT ViStatus Morvn_setAttrLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32 value,
                                     ViBoolean lock);
MV_EXPORT ViStatus Morvn_setAttrDouble(ViSession handle, ViInt32 channel, ViConstString name, ViReal64 value,
                                       ViBoolean lock);
MV_EXPORT ViStatus Morvn_setAttrString(ViSession handle, ViInt32 channel, ViConstString name,
                                       ViConstString value, ViBoolean lock);
MV_EXPORT ViStatus Morvn_setAttrLock(ViSession handle, ViInt32 channel, ViConstString name, ViBoolean lock);
MV_EXPORT ViStatus Morvn_setAttrOption(ViSession handle, ViConstString option, ViInt32 value);
MV_EXPORT ViStatus Morvn_setAttrCallBackLong(ViSession handle, ViInt32 channel, ViConstString name,
                                             MvAttrCallBackLong callBack, void* user);
MV_EXPORT ViStatus Morvn_setAttrCallBackDouble(ViSession handle, ViInt32 channel, ViConstString name,
                                               MvAttrCallBackDouble callBack, void* user);
MV_EXPORT ViStatus Morvn_setAttrCallBackInt64(ViSession handle, ViInt32 channel, ViConstString name,
                                              MvAttrCallBackInt64 callBack, void* user);
MV_EXPORT ViStatus Morvn_setAttrCallBackString(ViSession handle, ViInt32 channel, ViConstString name,
                                               MvAttrCallBackString callBack, void* user);
MV_EXPORT ViStatus Morvn_getAllAttrDescriptors(ViSession handle, const MvAttrDescStruct** descriptors);

/* Registers by name and by address (module -1: the master module; zone 0 and
 * 1 the memory windows, 2 the configuration space; reserved arguments 0).
 * The multiple read reads its count of words all from the one address, as
 * from a port, not from consecutive addresses; in the configuration space
 * it takes a count of 1 only. */
MV_EXPORT ViStatus Morvn_getRegister(ViSession handle, ViInt32 module, ViConstString name, ViInt32 reserved,
                                     ViUInt32* value, ViBoolean* flags);
MV_EXPORT ViStatus Morvn_setRegister(ViSession handle, ViInt32 module, ViConstString name, ViInt32 reserved,
                                     ViUInt32 value, ViBoolean flags);
MV_EXPORT ViStatus Morvn_getRegisterByAddr(ViSession handle, ViInt32 module, ViInt32 zone, ViUInt32 address,
                                           ViInt32 reserved, ViUInt32* value, ViBoolean* flags);
MV_EXPORT ViStatus Morvn_getRegisterByAddrMulti(ViSession handle, ViInt32 module, ViInt32 zone,
                                                ViUInt32 address, ViInt32 reserved, ViUInt32 count,
                                                ViUInt32* values, ViBoolean* flags);
MV_EXPORT ViStatus Morvn_setRegisterByAddr(ViSession handle, ViInt32 module, ViInt32 zone, ViUInt32 address,
                                           ViInt32 reserved, ViUInt32 value, ViBoolean flags);
MV_EXPORT ViStatus Morvn_hardwareRegister(ViSession handle, ViInt32 registerIndex, ViInt32 query,
                                          ViAddr data);

/* Logic devices. */
MV_EXPORT ViStatus Morvn_configLogicDevice(ViSession handle, ViChar* deviceName, ViChar* filePath,
                                           ViInt32 modifier);
MV_EXPORT ViStatus Morvn_logicDeviceIO(ViSession handle, ViChar* deviceName, ViInt32 registerId,
                                       ViInt32 count, ViInt32* values, ViInt32 readWrite, ViInt32 modifier);
MV_EXPORT ViStatus Morvn_internalDeviceIO(ViSession handle, ViChar* deviceName, ViInt32 registerId,
                                          ViInt32 count, ViInt32* values, ViInt32 readWrite,
                                          ViInt32 modifier);
MV_EXPORT ViStatus Morvn_internalDeviceIoReal32(ViSession handle, ViChar* deviceName, ViInt32 registerId,
                                                ViInt32 count, ViReal32* values, ViInt32 readWrite,
                                                ViInt32 modifier, ViInt32 extra);

MV_END_C_DECLS

#pragma once

#include <cstdint>

#include "DDrInterfaceType.h"
#include "DDrStatus.h"
#include "LockedInstrumentPtrT.h"
#include "MvAttributes.h"

class DDrInstr;
class UTlAttrList;

// The internal layer between the generic exported functions and the
// instruments: each function reaches one operation of the manager, of an
// instrument or of an attribute list, with the range checks and conversions
// the exported functions leave to it. An attribute function given no
// instrument works on the driver-wide list.
using MvDrvInstrument = LockedInstrumentPtrT<DDrInstr>;

DDrStatus MvDrv_InitWithOptions(DDrInterfaceType type, const char* resource, uint16_t idQuery, uint16_t reset,
                                const char* options, uint32_t* handle);
DDrStatus MvDrv_Close(uint32_t handle);
DDrStatus MvDrv_GetNbrInstruments(DDrInterfaceType type, int32_t* count);
// Closes every instrument of the family under the init mutex and deletes
// the manager when none is left; without a manager nothing happens and
// nothing is logged. The call line is written only when there is a manager.
int32_t MvDrv_CloseAll(DDrInterfaceType type, const char* callLine);
DDrStatus MvDrv_SetSimulationOptions(const char* options);
DDrStatus MvDrv_PowerSystem(int32_t state, int32_t reserved);
DDrStatus MvDrv_GetErrorMessage(int32_t status, char* buffer, uint32_t size);

DDrStatus MvDrv_Calibrate(const MvDrvInstrument& instrument, int32_t type, int32_t modifier, int32_t flags);
DDrStatus MvDrv_CalLoad(const MvDrvInstrument& instrument, const char* path, int32_t flags);
DDrStatus MvDrv_CalSave(const MvDrvInstrument& instrument, const char* path, int32_t flags);
DDrStatus MvDrv_CalRequired(const MvDrvInstrument& instrument, int32_t channel, uint16_t* required);
DDrStatus MvDrv_ConfigLogicDevice(const MvDrvInstrument& instrument, char* device, char* path,
                                  int32_t modifier);
DDrStatus MvDrv_LogicDeviceIO(const MvDrvInstrument& instrument, char* device, int32_t registerId,
                              int32_t count, int32_t* values, int32_t readWrite, int32_t modifier);
DDrStatus MvDrv_GetInstrumentData(const MvDrvInstrument& instrument, char* name, int32_t* serial,
                                  int32_t* bus, int32_t* slot);
DDrStatus MvDrv_GetInstrumentInfo(const MvDrvInstrument& instrument, const char* query, void* value);
DDrStatus MvDrv_GetNbrChannels(const MvDrvInstrument& instrument, int32_t* count);
DDrStatus MvDrv_GetVersion(const MvDrvInstrument& instrument, int32_t item, int32_t* version);
DDrStatus MvDrv_SetLEDColor(const MvDrvInstrument& instrument, int32_t colour);
DDrStatus MvDrv_Reset(const MvDrvInstrument& instrument);
// The same two on an instrument a family's frame already holds locked: a
// second look-up would hold its API lock twice.
DDrStatus MvDrv_Reset(DDrInstr& locked);
DDrStatus MvDrv_Calibrate(DDrInstr& locked, int32_t type, int32_t modifier, int32_t flags);
DDrStatus MvDrv_ResetMemory(const MvDrvInstrument& instrument);
DDrStatus MvDrv_ResumeControl(const MvDrvInstrument& instrument);
DDrStatus MvDrv_SuspendControl(const MvDrvInstrument& instrument);

DDrStatus MvDrv_GetRegister(const MvDrvInstrument& instrument, int32_t module, const char* name,
                            uint32_t* value, uint16_t* flags);
DDrStatus MvDrv_SetRegister(const MvDrvInstrument& instrument, int32_t module, const char* name,
                            uint32_t value, uint16_t flags);
DDrStatus MvDrv_GetRegisterByAddr(const MvDrvInstrument& instrument, int32_t module, uint32_t zone,
                                  uint32_t address, uint32_t* value, uint16_t* flags);
DDrStatus MvDrv_GetRegisterByAddrMulti(const MvDrvInstrument& instrument, int32_t module, uint32_t zone,
                                       uint32_t address, uint32_t count, uint32_t* values, uint16_t* flags);
DDrStatus MvDrv_SetRegisterByAddr(const MvDrvInstrument& instrument, int32_t module, uint32_t zone,
                                  uint32_t address, uint32_t value, uint16_t flags);

DDrStatus MvDrv_GetAttribute(DDrInstr* instrument, int32_t channel, const char* name, int32_t* value);
DDrStatus MvDrv_GetAttribute(DDrInstr* instrument, int32_t channel, const char* name, double* value);
DDrStatus MvDrv_GetAttribute(DDrInstr* instrument, int32_t channel, const char* name, char* buffer,
                             int32_t bufferSize);
DDrStatus MvDrv_GetAttrDescriptor(DDrInstr* instrument, int32_t channel, const char* name,
                                  MvAttrDescStruct* descriptor);
DDrStatus MvDrv_SetAttribute(DDrInstr* instrument, int32_t channel, const char* name, int32_t value,
                             uint16_t lock);
DDrStatus MvDrv_SetAttribute(DDrInstr* instrument, int32_t channel, const char* name, double value,
                             uint16_t lock);
DDrStatus MvDrv_SetAttribute(DDrInstr* instrument, int32_t channel, const char* name, const char* value,
                             uint16_t lock);
DDrStatus MvDrv_GetAllAttrDescriptors(DDrInstr* instrument, const MvAttrDescStruct** descriptors);
DDrStatus MvDrv_SetAttrOption(DDrInstr& instrument, const char* option, int32_t value);

// The attribute list an attribute function works on: the instrument's, or
// the driver-wide one for no instrument, which the caller holds
// (DDrIOInterface::Hold).
UTlAttrList& MvDrv_AttrList(DDrInstr* instrument);

// Runs the instrument's Update after a store and merges its errors into the
// store's status: an error that writing the hardware met outranks the
// adaptation warning, while Update's own warnings stay unreported.
void MvDrv_UpdateKeepingErrors(DDrInstr& instrument, DDrStatus& status);

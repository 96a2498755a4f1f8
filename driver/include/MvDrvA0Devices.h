/* The service functions of MvDrv4 that reach the modules' bus devices
 * directly, without an instrument: finding, listing and closing the
 * devices, their configuration space and register windows, block
 * transfers, interrupt waits, the main CPLD and the EEPROM. Devices are
 * named by their index in the device layer (0 first); all functions but
 * MorvnA0_findDevices and MorvnA0_showDevices want an open device. While the
 * safety lock is engaged, every function that touches hardware or EEPROM
 * contents refuses with MORVANE_ERROR_NO_ACCESS, after its argument checks.
 * The caller serialises the calls on one device. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

MV_EXPORT ViStatus MorvnA0_findDevices(ViInt32 searchSelect, ViInt32* nbrDevices);
MV_EXPORT ViStatus MorvnA0_showDevices(ViInt32 format, ViInt32* nbrDevices, ViChar* text, ViInt32 textSize);
MV_EXPORT ViStatus MorvnA0_deviceCloseAll(void);
MV_EXPORT ViStatus MorvnA0_deviceGetInfo(ViInt32 deviceIndex, ViInt32 infoType, ViInt32 reread, ViChar* text,
                                         ViInt32 textSize);
MV_EXPORT ViStatus MorvnA0_deviceReadConfigZone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32* value);
MV_EXPORT ViStatus MorvnA0_deviceWriteConfigZone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32 value);
MV_EXPORT ViStatus MorvnA0_deviceReadBAR0Zone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32* value);
MV_EXPORT ViStatus MorvnA0_deviceWriteBAR0Zone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32 value);
MV_EXPORT ViStatus MorvnA0_deviceReadBAR1Zone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32* value);
MV_EXPORT ViStatus MorvnA0_deviceWriteBAR1Zone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32 value);
MV_EXPORT ViStatus MorvnA0_deviceReadBAR2Zone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32* value);
MV_EXPORT ViStatus MorvnA0_deviceBlockRead(ViInt32 deviceIndex, ViInt32* data, ViInt32 dataSize,
                                           ViInt32 address, ViInt32 nbrWords, ViInt32* nbrBytesRead,
                                           ViInt32 flags);
MV_EXPORT ViStatus MorvnA0_deviceDMARead(ViInt32 deviceIndex, ViInt32* data, ViInt32 dataSize,
                                         ViInt32 address, ViInt32 nbrWords, ViInt32* nbrBytesRead);
MV_EXPORT ViStatus MorvnA0_deviceBlockWrite(ViInt32 deviceIndex, const ViInt32* data, ViInt32 address,
                                            ViInt32 nbrWords, ViInt32 flags);
MV_EXPORT ViStatus MorvnA0_deviceInterruptInit(ViInt32 deviceIndex);
MV_EXPORT ViStatus MorvnA0_deviceInterruptWaitAcqEnd(ViInt32 deviceIndex, ViInt32 timeoutMs);
MV_EXPORT ViStatus MorvnA0_deviceInterruptWaitProcEnd(ViInt32 deviceIndex, ViInt32 timeoutMs);
MV_EXPORT ViStatus MorvnA0_deviceProgramMainCPLD(ViInt32 deviceIndex, const ViChar* filePath);
MV_EXPORT ViStatus MorvnA0_deviceEepromRead(ViInt32 deviceIndex, ViInt32 reserved, ViInt32 reread,
                                            void* image, ViInt32 imageSize);
MV_EXPORT ViStatus MorvnA0_deviceEepromWrite(ViInt32 deviceIndex, ViInt32 writeAsGiven, ViInt32 reserved,
                                             ViInt32* image, ViInt32 imageSize);

MV_END_C_DECLS

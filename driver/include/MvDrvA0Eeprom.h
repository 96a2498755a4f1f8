/* The service functions of MvDrv4 that work on module EEPROM images and on
 * the model table without touching a module: they build the 512-byte image
 * of a module from a model, a serial and a list of options, interpret an
 * image back, explain one word of an image, give a model's EEPROM layout
 * version and one row of the model table. An image built here is written
 * with MorvnA0_deviceEepromWrite and read back with MorvnA0_deviceEepromRead.
 * While the safety lock is engaged, every function but MorvnA0_eepromGetInfo
 * refuses with MORVANE_ERROR_NO_ACCESS, after its argument checks. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* One row of the model table. */
typedef struct MvModelInfo
{
    ViConstString name;      /* constant text of the library, valid while it is loaded */
    ViInt32 modelIndex;      /* row number of the model table */
    ViInt32 selfTestClass;   /* 0 marks the models the all-models simulation test skips */
    ViInt32 family;          /* shared by the models of one board family */
    ViInt32 iface;           /* MvIface */
    ViInt32 altVendor;       /* 1: the descriptor carries the second PCI vendor identifier */
    ViInt32 devType;         /* MvDevType */
    ViUInt32 windowSize;     /* 4096, 16384, 32768 or 65536 */
    ViInt16 cpldNbrInEeprom; /* 1 when the model keeps the CPLD number in the EEPROM */
    ViInt16 alignment;       /* not written */
    ViInt32 reserved;        /* set to 0 */
} MvModelInfo;

MV_EXPORT ViStatus MorvnA0_eepromBuildEx(ViUInt32 modelIndex, ViConstString serialText, ViUInt32 serialNumber,
                                         ViUInt32 cpldNumber, ViConstString optionNames,
                                         const ViUInt8* tdcCorrections, const ViUInt16* reserved,
                                         ViInt32* image, ViUInt32 imageSize, ViInt32* serialNumberAddress);
MV_EXPORT ViStatus MorvnA0_eepromInterpretEx(const ViInt32* image, ViUInt32 imageSize, ViInt32* modelIndex,
                                             ViChar* serialText, ViInt32 serialTextSize,
                                             ViInt32* serialNumber, ViInt32* cpldNumber, ViChar* options,
                                             ViInt32 optionsSize, ViChar* tdcCorrections,
                                             ViUInt32 tdcCorrectionsSize, ViInt16* reserved1,
                                             ViUInt32 reserved2, ViChar* versionText,
                                             ViInt32 versionTextSize);
MV_EXPORT ViStatus MorvnA0_eepromGetVarsInfo(const ViInt32* image, ViUInt32 imageSize, ViUInt32 wordIndex,
                                             ViChar* text, ViInt32 textSize);
MV_EXPORT ViStatus MorvnA0_eepromGetInfo(ViUInt32 modelIndex, ViInt32 reserved, ViChar* text,
                                         ViInt32 textSize);
MV_EXPORT ViStatus MorvnA0_eepromGetMvModel(ViUInt32 modelIndex, MvModelInfo* info, ViChar* optionNames,
                                            ViInt32 optionNamesSize);

MV_END_C_DECLS

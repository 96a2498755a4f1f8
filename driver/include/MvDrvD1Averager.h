/* The digitizer functions (prefix MorvnD1_) that configure the on-board
 * averagers: one setting by its parameter name (matched without regard to
 * case; the value an int32 or a double as the name says), and the per-channel
 * arrays of 8-byte gate parameters. A digitizer without averager answers
 * MORVANE_ERROR_NOT_SUPPORTED.
 * The LV forms take the address of an array handle: *arrayHandle points to a
 * pointer to a block whose first 32-bit word is the dimension, the elements
 * following it; the dimension is not read, the count argument bounds the
 * copy. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

MV_EXPORT ViStatus MorvnD1_configAvgConfig(ViSession handle, ViUInt32 channel, ViConstString name,
                                           ViAddr value);
MV_EXPORT ViStatus MorvnD1_configAvgConfigInt32(ViSession handle, ViUInt32 channel, ViConstString name,
                                                ViInt32 value);
MV_EXPORT ViStatus MorvnD1_configAvgConfigReal64(ViSession handle, ViUInt32 channel, ViConstString name,
                                                 ViReal64 value);
MV_EXPORT ViStatus MorvnD1_getAvgConfig(ViSession handle, ViUInt32 channel, ViConstString name, ViAddr value);
MV_EXPORT ViStatus MorvnD1_getAvgConfigInt32(ViSession handle, ViUInt32 channel, ViConstString name,
                                             ViInt32* value);
MV_EXPORT ViStatus MorvnD1_getAvgConfigReal64(ViSession handle, ViUInt32 channel, ViConstString name,
                                              ViReal64* value);

MV_EXPORT ViStatus MorvnD1_configSetupArray(ViSession handle, ViInt32 channel, ViUInt32 setupType,
                                            ViInt32 nbrObjects, ViAddr objects);
MV_EXPORT ViStatus MorvnD1_getSetupArray(ViSession handle, ViInt32 channel, ViUInt32 setupType,
                                         ViInt32 nbrObjectsWanted, ViAddr objects,
                                         ViInt32* nbrObjectsObtained);
MV_EXPORT ViStatus MorvnD1_configSetupArrayLV(ViSession handle, ViInt32 channel, ViUInt32 setupType,
                                              ViInt32 nbrObjects, ViInt32*** arrayHandle);
MV_EXPORT ViStatus MorvnD1_getSetupArrayLV(ViSession handle, ViInt32 channel, ViUInt32 setupType,
                                           ViInt32 nbrObjectsWanted, ViInt32*** arrayHandle,
                                           ViInt32* nbrObjectsObtained);

MV_END_C_DECLS

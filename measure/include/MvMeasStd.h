/* The standard waveform measurements of MvMeasStd: a table of 25 measurements
 * with their names, units and parameters, and the functions that compute them
 * on caller-owned sample arrays.
 *
 * Every function returns a status code: 0 or one of the MVMEAS_ERR_ codes
 * below. The library keeps no state between calls, so calls from several
 * threads do not interfere. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

#define MVMEAS_SUCCESS ((ViStatus)0)
#define MVMEAS_ERR_INVALID_PARAMETER ((ViStatus)0x800A8001)
#define MVMEAS_ERR_INVALID_FUNCTION ((ViStatus)0x800A8002)
#define MVMEAS_ERR_COULD_NOT_EVALUATE ((ViStatus)0x800A8003)
#define MVMEAS_ERR_NO_SAMPLES ((ViStatus)0x800A8004)
#define MVMEAS_ERR_NO_PERIODS ((ViStatus)0x800A8101)
#define MVMEAS_ERR_NO_LEVEL_CROSSINGS ((ViStatus)0x800A8102)
#define MVMEAS_ERR_BASE_TOP_FALLBACK ((ViStatus)0x800A8103)

MV_BEGIN_C_DECLS

MV_EXPORT ViStatus MvMeasInit(void);
MV_EXPORT ViStatus MvMeasDone(void);
MV_EXPORT ViStatus MvMeasLibraryInterfaceVersion(ViInt32* version);
MV_EXPORT ViStatus MvMeasNumFunctions(ViInt32* count);

/* Text functions copy at most length bytes (zero-padded) and always end the
 * buffer with a zero byte at position length - 1; length must be 1 or more. */
MV_EXPORT ViStatus MvMeasFuncName(ViInt32 index, ViChar* buffer, ViInt32 length);
MV_EXPORT ViStatus MvMeasFuncAbbrev(ViInt32 index, ViChar* buffer, ViInt32 length);
MV_EXPORT ViStatus MvMeasDescription(ViInt32 index, ViChar* buffer, ViInt32 length);
MV_EXPORT ViStatus MvMeasUnit(ViInt32 index, ViChar* buffer, ViInt32 length);

MV_EXPORT ViStatus MvMeasNumParam(ViInt32 index, ViInt32* count);
MV_EXPORT ViStatus MvMeasParamName(ViInt32 index, ViInt32 param, ViChar* buffer, ViInt32 length);
MV_EXPORT ViStatus MvMeasParamUnit(ViInt32 index, ViInt32 param, ViChar* buffer, ViInt32 length);
MV_EXPORT ViStatus MvMeasParamDefaultValue(ViInt32 index, ViInt32 param, ViChar* buffer, ViInt32 length);

MV_EXPORT ViStatus MvMeasNumWf(ViInt32 index, ViInt32* count);
MV_EXPORT ViStatus MvMeasWfName(ViInt32 index, ViInt32 wf, ViChar* buffer, ViInt32 length);

/* Computes the one-waveform measurements 0-22 listed in functions; each takes
 * its parameters from params in list order. statuses[i] tells whether
 * results[i] holds a value. */
MV_EXPORT ViStatus MvMeasCallFunc(const ViInt32* functions, ViInt32 functionCount, const ViReal64* samples,
                                  ViInt32 sampleCount, const ViReal64* params, ViInt32 paramCount,
                                  ViReal64 sampleInterval, ViReal64 firstSampleTime, ViInt32* statuses,
                                  ViInt32 statusCount, ViReal64* results, ViInt32 resultCount);

/* Computes the two-waveform measurement 23 or 24; the second waveform is the
 * reference. */
MV_EXPORT ViStatus MvMeasCallFunc2(ViInt32 index, const ViReal64* samples1, ViInt32 sampleCount1,
                                   ViReal64 sampleInterval1, ViReal64 firstSampleTime1,
                                   const ViReal64* samples2, ViInt32 sampleCount2, ViReal64 sampleInterval2,
                                   ViReal64 firstSampleTime2, const ViReal64* params, ViInt32 paramCount,
                                   ViInt32* status, ViReal64* result);

MV_EXPORT ViStatus MvMeasErrorText(ViStatus status, ViChar* buffer, ViInt32 length);
MV_EXPORT ViStatus MvMeasErrMnemo(ViStatus status, ViChar* buffer, ViInt32 length);

MV_END_C_DECLS

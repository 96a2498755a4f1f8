/* The driver library's self-tests: service programs run them to exercise the
 * C interface on simulated and real instruments. Each test reports lines
 * beginning with "PASS: " or "FAIL: " and returns VI_SUCCESS when every
 * counted check passed, else MORVANE_ERROR_UNKNOWN_ERROR. The forms with a
 * log callback hand every report line (with its line end) to the callback, a
 * line longer than 255 characters in pieces of 255; a callback answering
 * non-zero ends the report, not the test. The forms without one report to
 * the standard output. The tests run in the caller's thread and must not run
 * while other code uses the instruments they test. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* Receives one zero-terminated piece of the report; 0 means go on. */
typedef int (*MvSelfTestLogCallback)(const char* text);

/* testType 0: the model with no option, all its options together and each
 * alone; 1: the model with the one option given; 2: every model of the
 * table that the test covers, each as for type 0. */
MV_EXPORT ViStatus MorvnA0_testSimInstr_LogCb(ViInt32 testType, ViConstString model, ViConstString option,
                                              MvSelfTestLogCallback logCallback);
MV_EXPORT ViStatus MorvnA0_testSimInstr(ViInt32 testType, ViConstString model, ViConstString option);
/* An instrument the caller opened. */
MV_EXPORT ViStatus MorvnA0_testRealInstr_LogCb(ViUInt32 instrumentId, MvSelfTestLogCallback logCallback);
MV_EXPORT ViStatus MorvnA0_testRealInstr(ViUInt32 instrumentId);
/* The read function's argument handling on a simulated KX858 module. */
MV_EXPORT ViStatus MorvnA0_testReadData_LogCb(MvSelfTestLogCallback logCallback);
MV_EXPORT ViStatus MorvnA0_testReadData(void);
/* The error-message function's clipping and texts. */
MV_EXPORT ViStatus MorvnA0_testErrorMessage_LogCb(MvSelfTestLogCallback logCallback);
MV_EXPORT ViStatus MorvnA0_testErrorMessage(void);
/* Long against short waits of register lists on the first real module. */
MV_EXPORT ViStatus MorvnA0_testWait1us_LogCb(MvSelfTestLogCallback logCallback);
MV_EXPORT ViStatus MorvnA0_testWait1us(void);
/* Kernel transitions, register access and data read-out on every real
 * module. */
MV_EXPORT ViStatus MorvnA0_testBenchmark_LogCb(MvSelfTestLogCallback logCallback);
MV_EXPORT ViStatus MorvnA0_testBenchmark(void);

MV_END_C_DECLS

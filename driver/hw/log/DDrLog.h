#pragma once

#include <cstdint>

#include "MvExport.h"

class DDrDevice;

// The driver log's categories. Each writer reaches the log through the
// device layer singleton (creating it when needed), holds it until its line
// is written, so that a close-all on another thread cannot free it meanwhile,
// and formats nothing while its category is off.
void DDrLogApi(int32_t number, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DDrLogIOCtrl(int32_t number, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DDrLogReg(const DDrDevice* device, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DDrLogCal(const DDrDevice* device, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DDrLogTOR(const DDrDevice* device, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DDrLogErr(const DDrDevice* device, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DDrTRcInstr(const DDrDevice& device, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DDrLogDDrManager(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A manager line of a destruction or a refusal: one that finds no memory is
// left out.
void DDrLogDDrManagerDestroyed(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DDrLogVme(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DDrLogUser(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The register category for the plain C board-level code.
extern "C" MV_EXPORT void rw_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

class DDrLog
{
public:
    static bool IsApiCallLogEnabled();
    static bool IsIOCtrlLogEnabled();
    static bool IsRegistersLogEnabled();
    static bool IsCalibrationLogEnabled();
    static bool IsTorLogEnabled();
    static bool IsErrLogEnabled();
    static bool IsTRcInstrLogEnabled();
    static bool IsDDrManagerLogEnabled();
    static bool IsVmeLogEnabled();
    static bool IsUserLogEnabled();
    static void SetIsRegLogEnabled(bool enabled);
};

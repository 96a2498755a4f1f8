#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DDrDevice.h"
#include "TestNullDevice.h"
#include "DDrLog.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

// One line through every category function of the driver log, with the
// switch that lets it through and the line as it reads after its time.
namespace driver_log_category_lines {

class LogDevice : public TestNullDevice
{
public:
    DDrStatus Open() override { return DDrStatus(); }
    DDrStatus Close() override { return DDrStatus(); }
    bool IsOpen() override { return true; }
};

// Twelve devices numbered from 0 once the device count has restarted: the
// lines name device 11 (0xB, upper-case digits) and device 3.
struct LogDevices
{
    LogDevices()
    {
        for (int i = 0; i < 12; ++i) {
            all.push_back(std::make_unique<LogDevice>());
        }
    }
    const DDrDevice& Board() const { return *all[11]; }
    const DDrDevice& Calibrated() const { return *all[3]; }

    std::vector<std::unique_ptr<LogDevice>> all;
};

struct CategoryLine
{
    const char* switchAlias;
    void (*write)(const LogDevices& devices);
    const char* line;
};

inline const CategoryLine CategoryLines[] = {
    {"logApiEnabled", [](const LogDevices&) { DDrLogApi(0x12, "MorvnD1_acquire(0x%x)\n", 0x12); },
     "API 0x12: MorvnD1_acquire(0x12)\n"},
    {"logApiEnabled", [](const LogDevices&) { DDrStatus(MORVANE_ERROR_ALREADY_OPEN).DDrLogApi_status(); },
     "API: Previous API call returned a non 0 value: 0xbffa4840 (ERROR: File already open)\n"},
    {"logApiEnabled", [](const LogDevices&) { DDrStatus().DDrLogApi_status(); }, nullptr},
    {"logIOControlEnabled", [](const LogDevices&) { DDrLogIOCtrl(0x1A, "IOCTL_INIT\n"); },
     "DevNbr 0x1A: IOCTL_INIT\n"},
    {"logRegistersEnabled",
     [](const LogDevices& devices) { DDrLogReg(&devices.Board(), "reg 0x%04x <= 0x%x\n", 0x10, 7u); },
     "DevNbr 0xB: reg 0x0010 <= 0x7\n"},
    {"logRegistersEnabled", [](const LogDevices&) { DDrLogReg(nullptr, "reg without device\n"); },
     "DevNbr: reg without device\n"},
    {"logRegistersEnabled", [](const LogDevices&) { rw_log("rw_log %d\n", -3); }, "DevNbr: rw_log -3\n"},
    {"logCalibrationEnabled", [](const LogDevices&) { DDrLogCal(nullptr, "cal %s\n", "global"); },
     "Cal: cal global\n"},
    {"logCalibrationEnabled",
     [](const LogDevices& devices) { DDrLogCal(&devices.Calibrated(), "cal %s\n", "device"); },
     "CalDevNbr 0x3: cal device\n"},
    {"logTOR866Enabled", [](const LogDevices& devices) { DDrLogTOR(&devices.Board(), "tor\n"); },
     "DevNbr 0xB: tor\n"},
    {"logErrorsEnabled", [](const LogDevices& devices) { DDrLogErr(&devices.Board(), "err %d\n", -1); },
     "ErrDevNbr 0xB: err -1\n"},
    {"logErrorsEnabled", [](const LogDevices&) { DDrLogErr(nullptr, "err\n"); }, "ErrDevNbr: err\n"},
    {"logTRcInstrEnabled", [](const LogDevices& devices) { DDrTRcInstr(devices.Board(), "instr\n"); },
     "TRcInstr device: 0xB: instr\n"},
    {"logTRcManagerEnabled", [](const LogDevices&) { DDrLogDDrManager("manager %s\n", "line"); },
     "DDrManager: manager line\n"},
    {"logTRcManagerEnabled", [](const LogDevices&) { UTlFunc::WinToMorvaneError(5); },
     "DDrManager: UTlFunc::WinToMorvaneError, Other windows error: 0x5\n"},
    {"logTRcManagerEnabled", [](const LogDevices&) { UTlFunc::WinToMorvaneError(2); }, nullptr},
    {"logVmeEnabled", [](const LogDevices&) { DDrLogVme("vme\n"); }, "VME bus:: vme\n"},
    {"logUserEnabled", [](const LogDevices&) { DDrLogUser("user %u\n", 4000000000u); },
     "User message: user 4000000000\n"},
};

inline void WriteEveryCategory(const LogDevices& devices)
{
    for (const CategoryLine& entry : CategoryLines) {
        entry.write(devices);
    }
}

// The lines that the given switches let through, in writing order.
template <typename IsOn> std::vector<std::string> ExpectedLines(IsOn isOn)
{
    std::vector<std::string> lines;
    for (const CategoryLine& entry : CategoryLines) {
        if (entry.line != nullptr && isOn(std::string(entry.switchAlias))) {
            lines.emplace_back(entry.line);
        }
    }
    return lines;
}

} // namespace driver_log_category_lines

#pragma once

#include "DDrStatus.h"
#include "MvFPGARegConf.h"

#include <cstdint>
#include <source_location>

class HW_Control;
class HW_ListExec;
class HW_RegisterA;

// The register interface of the design loaded into one FPGA: the register
// objects of that design, the register transfers clients address to the
// logic device, the initialisation after a load and the check that the
// loaded design is one the driver supports. Each FPGA logic device owns one;
// the registers belong to the board's register set and are owned by the
// model.
class DDrFpgaFirmware
{
public:
    // The register configuration and the FPGA number shape the registers of
    // the derived models; the base keeps only the register set.
    DDrFpgaFirmware(HW_Control* control, const MvFPGARegConf& regConf, int32_t fpgaNbr);
    virtual ~DDrFpgaFirmware() = default;
    DDrFpgaFirmware(const DDrFpgaFirmware&) = delete;
    DDrFpgaFirmware& operator=(const DDrFpgaFirmware&) = delete;

    // A block transfer of `count` words between `data` and one register of
    // the design: written when `readWrite` is non-zero, else read. The
    // modifier reaches the device's transfer (a negative one forbids DMA).
    // With `absolute` clear the number counts from the first user register.
    virtual DDrStatus LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite,
                                    int32_t modifier, bool absolute) = 0;
    virtual int32_t GetNbrUserRegs() const = 0;
    virtual bool IsSupported() = 0;
    // Brings the design up after a load; may add to the caller's list.
    virtual DDrStatus Init(HW_ListExec& list) = 0;

    // A simulated module answers reads with values that mean nothing.
    static bool IsSimulated(const HW_Control& control);

protected:
    // The transfer of LogicDeviceIO once the register is resolved.
    DDrStatus Transfer(const HW_RegisterA& reg, int32_t count, int32_t* data, int32_t readWrite,
                       int32_t modifier) const;
    DDrStatus Execute(HW_ListExec& list) const;
    bool IsSimulated() const { return IsSimulated(*m_cntrlP); }
    void SleepAWhile(int32_t microseconds) const;
    // A plausibility check of the hardware: reported to the hardware
    // assertion hook when it fails, skipped on a simulated module; it never
    // changes a status.
    void CheckHW(bool holds, const char* expression, const char* message,
                 std::source_location where = std::source_location::current()) const;

    HW_Control* m_cntrlP;
};

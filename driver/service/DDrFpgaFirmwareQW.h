#pragma once

#include "DDrFpgaFirmware.h"

#include <array>
#include <memory>
#include <string>

class HW_Reg32Bit;

// What the FPGAs of the QW9566 and QW1066 mezzanines share: 32 numbered
// read-write registers at 0x200 + 0x400 n + 4 i (n the FPGA number), and,
// on the one device of the mezzanine that runs its sequences, the named
// registers of one table laid over them. Only numbered registers take
// transfers, and only by absolute number; the designs have no user
// registers, and every design is supported.
class DDrFpgaFirmwareQW : public DDrFpgaFirmware
{
public:
    enum Register : int32_t
    {
        MAIN_CONTROL = 0,
        MAIN_STATUS = 1,
        MAIN_2_CONTROL = 2,
        MAIN_2_STATUS = 3,
        TIMEBASE_CONTROL = 4,
        TIMEBASE_STATUS = 5,
        ACQUISITION_CONTROL = 6,
        ADC_STATUS = 7,
        LUT_CONTROL = 8,
        LUT_STATUS = 9,
        LUT_DATA = 10,
        FIR_CONTROL = 11,
        FIR_STATUS = 12,
        FIR_COEF = 13,
        FIR_ID = 14,
        FPGA_TEMPERATURE = 15,
        FIRMWARE_VERSION = 16
    };

    static constexpr int32_t NbrNamedRegs = 17;
    static constexpr int32_t NbrNumberedRegs = 32;

    ~DDrFpgaFirmwareQW() override;

    DDrStatus LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite, int32_t modifier,
                            bool absolute) override;
    int32_t GetNbrUserRegs() const override { return 0; }
    bool IsSupported() override { return true; }

    // Null on a model built without the named registers.
    HW_Reg32Bit* GetRegP(Register reg) const;
    HW_Reg32Bit* GetNumberedRegP(int32_t number) const;
    bool HasNamedRegisters() const { return m_named[0] != nullptr; }

    void SetTestPattern(int32_t pattern) { m_testPattern = pattern; }
    int32_t GetTestPattern() const { return m_testPattern; }
    // The test pattern needs no register of these designs.
    DDrStatus WriteTestPattern(HW_ListExec& list);
    // MAIN_STATUS after a millisecond, read twice as front-end registers are;
    // MORVANE_ERROR_NOT_SUPPORTED without the named registers.
    DDrStatus ReadMainStatus(uint32_t* value);

protected:
    // The class name heads the names of the model's register lists.
    DDrFpgaFirmwareQW(HW_Control* control, const MvFPGARegConf& regConf, int32_t fpgaNbr, bool namedRegisters,
                      const char* className);

    std::string ListName(const char* operation) const;
    // A load cannot go on without a clock: the warning of Init becomes
    // MORVANE_ERROR_CLOCK_SOURCE.
    static DDrStatus MissingClockAsError(const DDrStatus& status);
    HW_Reg32Bit& Reg(Register reg) const { return *m_named[static_cast<size_t>(reg)]; }

private:
    std::array<std::unique_ptr<HW_Reg32Bit>, NbrNumberedRegs> m_numbered;
    std::array<std::unique_ptr<HW_Reg32Bit>, NbrNamedRegs> m_named;
    std::string m_className;
    int32_t m_testPattern = 0;
};

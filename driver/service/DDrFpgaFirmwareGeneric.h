#pragma once

#include "DDrFpgaFirmware.h"

#include <memory>
#include <vector>

class HW_Reg32Bit;

// The model of a design known only by its numbered read-write registers,
// laid out by the register configuration (n the FPGA number):
//   0        16 registers at 0xC40 + 0x80 n, all of them user registers;
//   1 and 7  256 at 0x2000 + 0x400 n, the upper 128 user registers;
//   2        the same 256, named by address;
//   3        1024 at 0x8000 + 0x1000 n, all of them user registers;
//   others   none.
// Every design is supported and needs no initialisation.
class DDrFpgaFirmwareGeneric : public DDrFpgaFirmware
{
public:
    DDrFpgaFirmwareGeneric(HW_Control* control, const MvFPGARegConf& regConf, int32_t fpgaNbr);
    ~DDrFpgaFirmwareGeneric() override;

    // MORVANE_ERROR_NOT_SUPPORTED for a number outside the registers.
    DDrStatus LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite, int32_t modifier,
                            bool absolute) override;
    int32_t GetNbrUserRegs() const override { return m_nbrUserRegs; }
    bool IsSupported() override { return true; }
    DDrStatus Init(HW_ListExec& list) override;

    int32_t GetNbrRegs() const { return static_cast<int32_t>(m_registers.size()); }
    // Null outside the registers.
    HW_Reg32Bit* GetRegP(int32_t number) const;
    HW_Reg32Bit* GetUserRegP(int32_t number) const;

private:
    std::vector<std::unique_ptr<HW_Reg32Bit>> m_registers;
    int32_t m_nbrUserRegs = 0;
};

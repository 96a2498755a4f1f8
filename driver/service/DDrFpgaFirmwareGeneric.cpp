#include "DDrFpgaFirmwareGeneric.h"

#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"

#include <cstdio>

namespace {

struct GenericLayout
{
    int32_t registers;
    int32_t userRegisters;
    int32_t base;
    int32_t fpgaStride;
};

GenericLayout GenericLayoutOf(const MvFPGARegConf& regConf)
{
    switch (regConf) {
    case 0:
        return {16, 16, 0xC40, 0x80};
    case 1:
    case 2:
    case 7:
        return {256, 128, 0x2000, 0x400};
    case 3:
        return {1024, 1024, 0x8000, 0x1000};
    default:
        return {0, 0, 0, 0};
    }
}

void GenericRegisterName(char (&name)[64], const MvFPGARegConf& regConf, int32_t fpgaNbr, int32_t index,
                         int32_t address)
{
    const auto n = static_cast<long>(fpgaNbr);
    const auto i = static_cast<long>(index);
    switch (regConf) {
    case 0:
        std::snprintf(name, sizeof name, "FPGA%2ld User Register %02ld", n, i);
        break;
    case 2:
        std::snprintf(name, sizeof name, "FPGA%2ld Register 0x%04lX", n, static_cast<unsigned long>(address));
        break;
    case 3:
        std::snprintf(name, sizeof name, "F%02ld-R%04ld", n, i);
        break;
    default:
        if (index < 128) {
            std::snprintf(name, sizeof name, "FPGA%2ld Morvane Register %03ld", n, i);
        } else {
            std::snprintf(name, sizeof name, "FPGA%2ld User Register %03ld", n, i - 128);
        }
        break;
    }
}

} // namespace

DDrFpgaFirmwareGeneric::DDrFpgaFirmwareGeneric(HW_Control* control, const MvFPGARegConf& regConf,
                                               int32_t fpgaNbr)
    : DDrFpgaFirmware(control, regConf, fpgaNbr)
{
    const GenericLayout layout = GenericLayoutOf(regConf);
    m_nbrUserRegs = layout.userRegisters;
    m_registers.reserve(static_cast<size_t>(layout.registers));
    for (int32_t i = 0; i < layout.registers; ++i) {
        const int32_t address = layout.base + layout.fpgaStride * fpgaNbr + 4 * i;
        char name[64];
        GenericRegisterName(name, regConf, fpgaNbr, i, address);
        m_registers.push_back(std::make_unique<HW_Reg32Bit>(control, name, address));
    }
}

DDrFpgaFirmwareGeneric::~DDrFpgaFirmwareGeneric() = default;

DDrStatus DDrFpgaFirmwareGeneric::LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite,
                                                int32_t modifier, bool absolute)
{
    const HW_Reg32Bit* target = absolute ? GetRegP(reg) : GetUserRegP(reg);
    if (target == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return Transfer(*target, count, data, readWrite, modifier);
}

DDrStatus DDrFpgaFirmwareGeneric::Init(HW_ListExec&)
{
    return DDrStatus();
}

HW_Reg32Bit* DDrFpgaFirmwareGeneric::GetRegP(int32_t number) const
{
    if (number < 0 || number >= GetNbrRegs()) {
        return nullptr;
    }
    return m_registers[static_cast<size_t>(number)].get();
}

HW_Reg32Bit* DDrFpgaFirmwareGeneric::GetUserRegP(int32_t number) const
{
    // In 64 bits: a user number near the top of the range must not wrap.
    const int64_t absolute = static_cast<int64_t>(number) + (GetNbrRegs() - m_nbrUserRegs);
    return absolute >= 0 && absolute < GetNbrRegs() ? m_registers[static_cast<size_t>(absolute)].get()
                                                    : nullptr;
}

#include "DDrFpgaFirmwareQW.h"

#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"

#include <cstdio>

namespace {

struct QWNamedRegister
{
    const char* name;
    int32_t word;
    MvAttrAccess access;
};

constexpr QWNamedRegister QWNamedRegisters[DDrFpgaFirmwareQW::NbrNamedRegs] = {
    {"MAIN_CONTROL", 0, MvAttrAccessWriteOnly},
    {"MAIN_STATUS", 0, MvAttrAccessReadOnly},
    {"MAIN_2_CONTROL", 1, MvAttrAccessWriteOnly},
    {"MAIN_2_STATUS", 1, MvAttrAccessReadOnly},
    {"TIMEBASE_CONTROL", 7, MvAttrAccessWriteOnly},
    {"TIMEBASE_STATUS", 7, MvAttrAccessReadOnly},
    {"ACQUISITION_CONTROL", 8, MvAttrAccessWriteOnly},
    {"ADC_STATUS", 9, MvAttrAccessReadOnly},
    {"LUT_CONTROL", 12, MvAttrAccessWriteOnly},
    {"LUT_STATUS", 13, MvAttrAccessReadOnly},
    {"LUT_DATA", 14, MvAttrAccessWriteOnly},
    {"FIR_CONTROL", 16, MvAttrAccessWriteOnly},
    {"FIR_STATUS", 17, MvAttrAccessReadOnly},
    {"FIR_COEF", 18, MvAttrAccessWriteOnly},
    {"FIR_ID", 19, MvAttrAccessReadOnly},
    {"FPGA_TEMPERATURE", 24, MvAttrAccessReadOnly},
    {"FIRMWARE_VERSION", 31, MvAttrAccessReadOnly},
};

constexpr int32_t QWRegisterBase = 0x200;
constexpr int32_t QWFpgaStride = 0x400;
constexpr uint32_t QWMainStatusWait = 1000;

std::unique_ptr<HW_Reg32Bit> MakeQWNamedRegister(HW_Control* control, const QWNamedRegister& row,
                                                 const char* name, int32_t address)
{
    if (row.access == MvAttrAccessReadOnly) {
        return std::make_unique<HW_Reg32BitRO>(control, name, address);
    }
    return std::make_unique<HW_Reg32BitWO>(control, name, address);
}

} // namespace

DDrFpgaFirmwareQW::DDrFpgaFirmwareQW(HW_Control* control, const MvFPGARegConf& regConf, int32_t fpgaNbr,
                                     bool namedRegisters, const char* className)
    : DDrFpgaFirmware(control, regConf, fpgaNbr), m_className(className)
{
    const int32_t base = QWRegisterBase + QWFpgaStride * fpgaNbr;
    const auto n = static_cast<long>(fpgaNbr);
    for (int32_t i = 0; i < NbrNumberedRegs; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "FPGA%2ld Register %02ld", n, static_cast<long>(i));
        m_numbered[static_cast<size_t>(i)] = std::make_unique<HW_Reg32Bit>(control, name, base + 4 * i);
    }
    if (!namedRegisters) {
        return;
    }
    for (int32_t row = 0; row < NbrNamedRegs; ++row) {
        const QWNamedRegister& entry = QWNamedRegisters[row];
        char name[64];
        std::snprintf(name, sizeof name, "FPGA%2ld %s", n, entry.name);
        m_named[static_cast<size_t>(row)] = MakeQWNamedRegister(control, entry, name, base + 4 * entry.word);
    }
}

DDrFpgaFirmwareQW::~DDrFpgaFirmwareQW() = default;

DDrStatus DDrFpgaFirmwareQW::LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite,
                                           int32_t modifier, bool absolute)
{
    const HW_Reg32Bit* target = absolute ? GetNumberedRegP(reg) : nullptr;
    if (target == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return Transfer(*target, count, data, readWrite, modifier);
}

HW_Reg32Bit* DDrFpgaFirmwareQW::GetRegP(Register reg) const
{
    return reg >= 0 && reg < NbrNamedRegs ? m_named[static_cast<size_t>(reg)].get() : nullptr;
}

HW_Reg32Bit* DDrFpgaFirmwareQW::GetNumberedRegP(int32_t number) const
{
    return number >= 0 && number < NbrNumberedRegs ? m_numbered[static_cast<size_t>(number)].get() : nullptr;
}

DDrStatus DDrFpgaFirmwareQW::WriteTestPattern(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus DDrFpgaFirmwareQW::ReadMainStatus(uint32_t* value)
{
    if (!HasNamedRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint32_t status = 0;
    HW_ListExec list(ListName("ReadMainStatus").c_str());
    Wait1us(list, QWMainStatusWait);
    ReadFE(list, Reg(MAIN_STATUS), &status, " -> Check for ADC Clear");
    const DDrStatus result = Execute(list);
    if (value != nullptr) {
        *value = status;
    }
    return result;
}

std::string DDrFpgaFirmwareQW::ListName(const char* operation) const
{
    return m_className + "::" + operation;
}

DDrStatus DDrFpgaFirmwareQW::MissingClockAsError(const DDrStatus& status)
{
    return status.GetCode() == MORVANE_WARN_CLOCK_SOURCE ? DDrStatus(MORVANE_ERROR_CLOCK_SOURCE) : status;
}

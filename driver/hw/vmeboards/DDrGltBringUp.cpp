#include "DDrGltBringUp.h"

#include "DDrGltFlash.h"
#include "MvStatusCodes.h"

#include <array>

namespace {

struct Step
{
    uint32_t offset;
    uint32_t value;
    int32_t microseconds;
};

constexpr std::array<Step, 14> InitSteps{{{0x300, 0x20000, 30},
                                          {0x300, 0, 500},
                                          {0x300, 0x40000, 30},
                                          {0x300, 0, 500},
                                          {0x330, 0x2000000, 0},
                                          {0x330, 0, 0},
                                          {0x30C, 0x400A0000, 10000},
                                          {0x1A00, 0x1E330000, 0},
                                          {0x1A38, 0x6F30000, 250},
                                          {0xB30, 0x82200000, 500000},
                                          {0xB2C, 0x1FFE8300, 0},
                                          {0xB28, 0x1FFE8200, 0},
                                          {0xB20, 0x400, 0},
                                          {0xB24, 0x20190100, 0}}};

constexpr std::array<Step, 18> ClockSteps{{{0xB34, 0, 0},
                                           {0xB34, 0x100000, 0},
                                           {0xB80, 0x300000, 0},
                                           {0xB80, 0x100000, 0},
                                           {0xB84, 0x10000, 0},
                                           {0xB88, 0, 0},
                                           {0xB8C, 0, 0},
                                           {0xB90, 0x3000000, 0},
                                           {0xB94, 0x2020000, 0},
                                           {0xB9C, 0x220000, 0},
                                           {0xBA0, 0x220000, 0},
                                           {0xBA4, 0x80000000, 0},
                                           {0xBA8, 0x220000, 0},
                                           {0xBAC, 0x220000, 0},
                                           {0xB98, 0x5000000, 0},
                                           {0xBB0, 0, 0},
                                           {0xBB4, 0x10000, 0},
                                           {0xBB4, 0x10000, 0}}};

constexpr std::array<Step, 10> TorSteps{{{0x10AC, 0, 0},
                                         {0x10B4, 0, 0},
                                         {0x10A0, 0x40FF0007, 0},
                                         {0x1064, 0x161212, 0},
                                         {0x11AC, 0, 0},
                                         {0x11B4, 0, 0},
                                         {0x11A0, 0x40FF0007, 0},
                                         {0x1164, 0x161212, 0},
                                         {0xB60, 0x80000000, 0},
                                         {0xB68, 0x80000000, 0}}};

constexpr uint32_t ResetOn = 0x90060000;
constexpr uint32_t ResetOff = 0x80060000;

} // namespace

const char* DDrGltBringUp::FpgaName(int32_t fpga)
{
    if (fpga == 3) {
        return "Ctrl";
    }
    return fpga == 1 ? "PROC" : "COMM";
}

int32_t DDrGltBringUp::Init() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    for (const Step& step : InitSteps) {
        m_window.Write(step.offset, step.value, step.microseconds);
    }
    for (const Step& step : ClockSteps) {
        m_window.WriteMezzanine(step.offset, step.value);
    }
    if (m_window.ReadMezzanine(0xBA8) != 0x220000) {
        return -1;
    }
    if (m_window.ReadMezzanine(0xBAC) != 0x220000) {
        return -2;
    }
    for (const Step& step : TorSteps) {
        m_window.Write(step.offset, step.value);
    }
    return 0;
}

int32_t DDrGltBringUp::FpgaReset(int32_t fpga) const
{
    if (m_window.IsNull() || fpga < 1 || fpga > 3) {
        return -1;
    }
    m_window.Write(ResetControl(fpga), ResetOn, 1);
    m_window.Write(ResetControl(fpga), ResetOff, 10000);
    return 0;
}

int32_t DDrGltBringUp::FpgaLoad(int32_t slot, int32_t fpga) const
{
    if (DDrGltFlash::ImageArea(slot, fpga) < 0) {
        return UD_ERROR_FLASH_INVALID_AREA;
    }
    if (m_window.IsNull()) {
        return -1;
    }
    const auto flashReady = [this] {
        return (m_window.Read(DDrGltFlash::ControlRegister) & 2) != 0 &&
               m_window.Read(DDrGltFlash::IdentityRegister) == DDrGltFlash::Identity;
    };
    if (!flashReady()) {
        m_window.Write(DDrGltFlash::ControlRegister, DDrGltFlash::ResetValue, 1000);
        m_window.Write(DDrGltFlash::ControlRegister, 0, 10000);
        if (!flashReady()) {
            return UD_ERROR_FLASH_INIT_FAILURE;
        }
    }
    m_window.Write(ProgrammingControl(fpga), 0x20000);
    m_window.Write(ProgrammingControl(fpga), 0, 10000);
    const uint32_t programming = m_window.Read(ProgrammingControl(fpga));
    if (programming != 0 && programming != 0x40000) {
        return UD_ERROR_FPGA_CONFIG_FAILURE;
    }
    m_window.Write(ResetControl(fpga), ResetOff, 50000);
    const uint32_t area = static_cast<uint32_t>((7 * fpga + slot - 8) % 16);
    m_window.Write(DDrGltFlash::CommandRegister, (area << 28) + DDrGltFlash::LoadCommand, 100000);
    uint32_t status = m_window.Read(DDrGltFlash::ControlRegister);
    for (int32_t i = 0; (status & 0x70) == 0 && i < 29; ++i) {
        DDrGltWindow::Delay(100000);
        status = m_window.Read(DDrGltFlash::ControlRegister);
    }
    if ((status & DDrGltFlash::DeviceErrorBit) != 0) {
        return UD_ERROR_FLASH_RBN_ERROR;
    }
    if ((status & 0x20) != 0) {
        return UD_ERROR_FPGA_LOAD_INIT_ERROR;
    }
    if ((status & 0x10) != 0) {
        return UD_ERROR_FPGA_LOAD_DONE_ERROR;
    }
    return (status & 0x40) != 0 ? 0 : UD_ERROR_FPGA_LOADING_TIMEOUT;
}

int32_t DDrGltBringUp::LockDcm() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    DDrGltWindow::Delay(200000);
    m_window.Write(ResetControl(1), ResetOn);
    m_window.Write(ResetControl(2), ResetOn, 1);
    m_window.Write(ResetControl(1), ResetOff);
    m_window.Write(ResetControl(2), ResetOff, 10000);
    m_window.Write(ProcDcm, 0);
    m_window.Write(CommDcm, 0, 100);
    m_window.Write(ProcDcm, 0x1E0000);
    m_window.Write(CommDcm, 0x1FF0000, 300000);
    const uint32_t proc = m_window.Read(ProcDcm);
    if (proc != 0x1E000E && proc != 0x1E000C) {
        return -1;
    }
    return m_window.Read(CommDcm) != 0x1FF000F ? -2 : 0;
}

int32_t DDrGltBringUp::Temperature(uint32_t value)
{
    // Below zero the field counts up from -256 degrees to just under 0: the
    // readings out of range are the coldest, below -25 degrees, as those above
    // 150 degrees are on the warm side.
    if ((value & (1u << 28)) != 0) {
        const int32_t field = static_cast<int32_t>((value >> 16) & 0xFFF);
        return field < 3696 ? -999 : (field - 4096) / 16;
    }
    const int32_t field = static_cast<int32_t>((value >> 16) & 0x1FFF);
    return field > 2400 ? 999 : field / 16;
}

int32_t DDrGltBringUp::ReadTemperature(int32_t sensor, int32_t* temperature) const
{
    if (m_window.IsNull() || temperature == nullptr) {
        return -1;
    }
    *temperature = Temperature(m_window.Read(sensor == 1 ? 0xB60 : 0xB68));
    return 0;
}

int32_t DDrGltBringUp::GetConfig(uint8_t* image) const
{
    if (m_window.IsNull() || image == nullptr) {
        return -1;
    }
    for (int32_t word = 0; word < RomBytes / 4; ++word) {
        const uint32_t value = m_window.Read(RomWindow + 4 * static_cast<uint32_t>(word));
        for (int32_t byte = 0; byte < 4; ++byte) {
            image[4 * word + byte] = static_cast<uint8_t>(value >> (24 - 8 * byte));
        }
    }
    return 0;
}

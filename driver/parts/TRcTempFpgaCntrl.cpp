#include "TRcTempFpgaCntrl.h"

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint32_t FpgaSensorStart = 0x80000000;
constexpr uint32_t FpgaSensorShift = 16;
constexpr int32_t FpgaSensorBits = 0x1FFF;
constexpr int32_t FpgaSensorSign = 0x1000;
constexpr double FpgaDegreesPerStep = 0.0625;

std::string FpgaSensorName(int32_t index, const char* role)
{
    char name[48];
    std::snprintf(name, sizeof name, "FPGA %d Temperature %s", static_cast<int>(index), role);
    return name;
}

} // namespace

TRcTempFpgaCntrl::TRcTempFpgaCntrl(UTlAttrList&, HW_Control* control, int32_t fpgaIndex, int32_t baseAddress)
    : m_control(control), m_fpgaIndex(fpgaIndex),
      m_sensorRegister(
          std::make_unique<HW_Reg32Bit>(control, FpgaSensorName(fpgaIndex, "Sensor").c_str(), baseAddress)),
      m_alarmRegister(
          std::make_unique<HW_Reg32Bit>(control, FpgaSensorName(fpgaIndex, "Alarm").c_str(), baseAddress + 4))
{}

TRcTempFpgaCntrl::~TRcTempFpgaCntrl() = default;

DDrSettlingTime TRcTempFpgaCntrl::ConfigureForInit(HW_ListExec& list)
{
    Write(list, *m_sensorRegister, FpgaSensorStart);
    return DDrSettlingTime();
}

int32_t TRcTempFpgaCntrl::ReadTemperature(double* degrees)
{
    if (degrees == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    m_control->XListAdd(*m_sensorRegister, HW_Control::ReadDev, 1);
    uint32_t value = 0;
    const int32_t read = m_control->XListExe(&value, true);
    if (m_control->XListStatus().GetSeverity() > 1 || read < 1) {
        *degrees = -1.0;
        return m_control->XListStatus().GetSeverity() > 1 ? m_control->XListStatus().GetCode()
                                                          : MORVANE_ERROR_IO_READ;
    }
    int32_t count = static_cast<int32_t>(value >> FpgaSensorShift) & FpgaSensorBits;
    if ((count & FpgaSensorSign) != 0) {
        count -= FpgaSensorBits + 1;
    }
    *degrees = count * FpgaDegreesPerStep;
    return 0;
}

#include "TRcSramBrisa.h"

#include "DDrDevice.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcFpgaFirmwareBrisa.h"

#include <cmath>

namespace {

constexpr uint32_t SramHostAccess = 0;
constexpr uint32_t SramFirmwareAccess = 1;
constexpr uint32_t SramFixedWrite = 25;
constexpr uint32_t SramTestShort = 0x1B;
constexpr uint32_t SramTestLong = 0x2B;
constexpr uint32_t SramStart = 1;
constexpr uint32_t SramAcknowledge = 2;
constexpr uint32_t SramTestWait = 50000;
constexpr double SramMicrosecondsPerWord = 0.008;
constexpr uint32_t SramClearMargin = 1000;

} // namespace

TRcSramBrisa::TRcSramBrisa(HW_Control* control, const TRcFpgaFirmwareBrisa* firmware)
    : m_control(control), m_addressLimit(firmware->GetRegP(TRcFpgaFirmwareBrisa::SRamAddressLimit)),
      m_errorPosition(firmware->GetRegP(TRcFpgaFirmwareBrisa::SRamTestErrPos)),
      m_errorValue(firmware->GetRegP(TRcFpgaFirmwareBrisa::SRamTestErrVal)),
      m_testCS(firmware->GetRegP(TRcFpgaFirmwareBrisa::SRamTestCS)),
      m_testCmd(firmware->GetRegP(TRcFpgaFirmwareBrisa::SRamTestCmd)),
      m_testPattern(firmware->GetRegP(TRcFpgaFirmwareBrisa::SRamTestPattern))
{}

DDrStatus TRcSramBrisa::Init(HW_ListExec& list)
{
    Clear(list, InitLength);
    return DDrStatus();
}

DDrSettlingTime TRcSramBrisa::Clear(HW_ListExec& list, int32_t length)
{
    Write(list, *m_addressLimit, static_cast<uint32_t>(length - 1), " -> Set Length of SRAM to Clear");
    Write(list, *m_testCS, SramFixedWrite, " -> Set Fixed Write");
    Write(list, *m_testPattern, 0, " -> Set Initial Value");
    Write(list, *m_testCmd, SramStart, " -> Start Clearing SRAM");
    const DDrSettlingTime settling(static_cast<uint32_t>(std::ceil(length * SramMicrosecondsPerWord)) +
                                   SramClearMargin);
    list.AddSettling(settling);
    return settling;
}

void TRcSramBrisa::PrepareRead(HW_ListExec& list)
{
    Write(list, *m_testCS, SramHostAccess, " -> Enable SRAM access from PCIe");
}

void TRcSramBrisa::ReleaseAccess(HW_ListExec& list)
{
    Write(list, *m_testCS, SramFirmwareAccess, " -> Release SRAM access from PCIe");
}

DDrStatus TRcSramBrisa::SelfTest(int32_t type, uint32_t pattern, uint32_t* errorPosition,
                                 uint32_t* errorValue)
{
    if (type != 0 && type != 1) {
        return VI_ERROR_PARAMETER3;
    }
    if (errorPosition == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    if (errorValue == nullptr) {
        return VI_ERROR_PARAMETER6;
    }
    HW_ListExec list("Test SRAM");
    uint32_t check = 0;
    Write(list, *m_testCS, type == 1 ? SramTestLong : SramTestShort, " -> Set Mode");
    Write(list, *m_testPattern, pattern, " -> Set Pattern");
    Write(list, *m_testCmd, SramStart, " -> Start Test");
    Wait1us(list, SramTestWait, " -> Wait for Completion");
    Read(list, *m_testCS, &check, " -> Check Result");
    DDrStatus status = list.Execute(m_control->GetDevice());
    list.Clear();
    // A check word with all bits set comes from a module gone off the bus,
    // not from a test that passed.
    if (check != 0xFFFFFFFFu && (check & TestPassedBits) == TestPassedBits) {
        Write(list, *m_testCmd, SramAcknowledge, " -> Acknowledge Success");
    } else {
        Read(list, *m_errorPosition, errorPosition, " -> Read Error Position");
        Read(list, *m_errorValue, errorValue, " -> Read Error Value");
        const auto* device = dynamic_cast<const DDrDevice*>(&m_control->GetDevice());
        if (device == nullptr || !device->IsSimulated()) {
            HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_SELFCHECK_MEMORY));
        }
    }
    Write(list, *m_testCS, SramHostAccess, " -> Finish");
    list.Execute(m_control->GetDevice());
    return status;
}

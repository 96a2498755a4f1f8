#include "TRcFpgaFirmwareBrisa.h"

#include "DDrDescA.h"
#include "DDrDevice.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcDDrMemoryLikeBrisa.h"
#include "TRcReadDataTimer.h"
#include "TRcSramBrisa.h"
#include "TRcTOR166.h"

#include <cstdio>

namespace {

struct BrisaNamedRegister
{
    int32_t index;
    const char* name;
};

// The firmware's named registers in the order of TRcFpgaFirmwareBrisa::Register.
constexpr BrisaNamedRegister BrisaNamedRegisters[TRcFpgaFirmwareBrisa::NbrNamedRegisters] = {
    {0, "IndData"},
    {1, "IndAddr"},
    {2, "IndBufId"},
    {3, "IndSize"},
    {5, "FirmwareVersion"},
    {6, "AnReadMode"},
    {8, "ClockCntrl"},
    {9, "ClockStatus"},
    {13, "SRamAddressLimit"},
    {14, "SRamTestErrPos"},
    {15, "SRamTestErrVal"},
    {16, "SRamTestCS"},
    {17, "SRamTestCmd"},
    {18, "SRamTestPattern"},
    {20, "LbTimeout"},
    {24, "AnMainCntrl"},
    {25, "AnMainStatus"},
    {26, "AnAcqNbr"},
    {27, "AnSegNbr"},
    {28, "AnCycleNbr"},
    {29, "AnStartDelay"},
    {30, "AnSegLength"},
    {31, "AnEndDelay"},
    {32, "AnCurAcq"},
    {33, "AnCurSeg"},
    {34, "AnCurCycle"},
    {40, "PTdcMainCntrlCh1"},
    {41, "PTdcMainCntrlCh2"},
    {42, "PTdcInterpCntrl"},
    {44, "PTdcDetectSlewCh1"},
    {45, "PTdcDetectSlewCh2"},
    {46, "PTdcDescriptor1"},
    {47, "PTdcDescriptor2"},
    {48, "PTdcDescriptor3"},
    {49, "PTdcDescriptor4"},
    {50, "PTdcDescriptor5"},
    {51, "PTdcDescriptor6"},
    {52, "RtpMainCntrlCh1"},
    {53, "RtpMainCntrlCh2"},
    {56, "RtpNsaThreshCh1"},
    {57, "RtpNsaThreshCh2"},
    {64, "SysMonCtrl"},
    {65, "SysMonStatus"},
    {66, "SysMonValue0"},
    {67, "SysMonValue1"},
    {68, "SysMonValue2"},
    {69, "SysMonValue3"},
    {70, "SysMonValue4"},
    {71, "SysMonValue5"},
    {72, "SysMonValue6"},
    {73, "SysMonValue7"},
    {416, "DDrCtrlA"},
    {417, "DDrStatusA"},
    {418, "DDrMemCfgA"},
    {419, "DDrAddrA"},
    {420, "DDrWriteA"},
    {421, "DDrReadA"},
    {422, "DDrErrAddrA"},
    {423, "DDrErrDataA"},
    {424, "DDrErrCountA"},
    {425, "DDrCtrlB"},
    {426, "DDrStatusB"},
    {427, "DDrMemCfgB"},
    {428, "DDrAddrB"},
    {429, "DDrWriteB"},
    {430, "DDrReadB"},
    {431, "DDrErrAddrB"},
    {432, "DDrErrDataB"},
    {433, "DDrErrCountB"},
};

constexpr uint32_t BrisaLocalBusTimeout = 2048;
constexpr uint32_t BrisaRequestDdr = 1024;
constexpr uint32_t BrisaReleaseDdr = 2048;
constexpr uint32_t BrisaStartDcms = 0xF0000;
constexpr uint32_t BrisaDcmSettling = 50000;
constexpr int32_t BrisaNoDma = static_cast<int32_t>(0x80000000u);
constexpr uint32_t BrisaSelfCheckPattern = 0xCCCCCCCC;
constexpr int32_t BrisaNoResult = -4;

bool BrisaIsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

// Major above `major`, or `major` with a minor of at least `minor`.
bool BrisaVersionFrom(uint32_t version, uint32_t major, uint32_t minor)
{
    const uint32_t versionMajor = version >> 24;
    const uint32_t versionMinor = (version >> 16) & 0xFF;
    return versionMajor > major || (versionMajor == major && versionMinor >= minor);
}

} // namespace

TRcFpgaFirmwareBrisa::TRcFpgaFirmwareBrisa(HW_Control* control, const MvFPGARegConf& regConf, int32_t fpgaNbr)
    : DDrFpgaFirmware(control, regConf, fpgaNbr), m_fpgaNbr(fpgaNbr), m_base(ZoneBase + ZoneStride * fpgaNbr)
{
    size_t named = 0;
    for (int32_t index = 0; index < NbrUserRegs; ++index) {
        char name[64];
        if (named < NbrNamedRegisters && BrisaNamedRegisters[named].index == index) {
            std::snprintf(name, sizeof name, "F%02d-%s", static_cast<int>(fpgaNbr),
                          BrisaNamedRegisters[named].name);
            ++named;
        } else {
            std::snprintf(name, sizeof name, "F%02d-R%04d", static_cast<int>(fpgaNbr),
                          static_cast<int>(index));
        }
        m_registers[static_cast<size_t>(index)] =
            std::make_unique<HW_Reg32Bit>(control, name, m_base + 4 * index);
    }
}

TRcFpgaFirmwareBrisa::~TRcFpgaFirmwareBrisa() = default;

HW_Reg32Bit* TRcFpgaFirmwareBrisa::GetRegP(const Register& reg) const
{
    if (reg < 0 || reg >= NbrNamedRegisters) {
        return nullptr;
    }
    return m_registers[static_cast<size_t>(BrisaNamedRegisters[reg].index)].get();
}

HW_Reg32Bit* TRcFpgaFirmwareBrisa::GetUserRegP(int32_t index) const
{
    return index >= 0 && index < NbrUserRegs ? m_registers[static_cast<size_t>(index)].get() : nullptr;
}

DDrStatus TRcFpgaFirmwareBrisa::LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite,
                                              int32_t modifier, bool)
{
    const HW_Reg32Bit* target = GetUserRegP(reg);
    if (target == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t flags = reg == BrisaNamedRegisters[IndData].index ? modifier : (modifier | BrisaNoDma);
    return Transfer(*target, count, data, readWrite, flags);
}

bool TRcFpgaFirmwareBrisa::IsSupported()
{
    if (IsSimulated()) {
        return true;
    }
    switch (FirmwareType(m_version)) {
    case 17:
        return BrisaVersionFrom(m_version, 1, 16);
    case 21:
        return BrisaVersionFrom(m_version, 1, 20);
    default:
        return false;
    }
}

void TRcFpgaFirmwareBrisa::AddVersionRead(HW_ListExec& list)
{
    Write(list, *GetRegP(LbTimeout), BrisaLocalBusTimeout, " -> Set Local Bus Timeout");
    Read(list, *GetRegP(FirmwareVersion), &m_version, " -> Read Firmware Version");
}

DDrStatus TRcFpgaFirmwareBrisa::Init(HW_ListExec& list)
{
    AddVersionRead(list);
    Write(list, *GetRegP(IndSize), 1, " -> Initialize Indirect Transfer Size");
    Write(list, *GetRegP(IndBufId), 0, " Initialize Indirect Buffer ID");
    if (m_sram) {
        m_sram->Init(list);
    }
    return DDrStatus();
}

DDrSettlingTime TRcFpgaFirmwareBrisa::ConfigureDCM(HW_ListExec& list) const
{
    Write(list, *GetRegP(ClockCntrl), 0, " -> Reset DCMs");
    Write(list, *GetRegP(ClockCntrl), BrisaStartDcms, " -> Start DCMs");
    return DDrSettlingTime(BrisaDcmSettling);
}

DDrStatus TRcFpgaFirmwareBrisa::ReadIndirectBuffer(const BufferId& buffer, uint32_t startAddress,
                                                   uint32_t count, uint32_t* destination, HW_ListExec* list,
                                                   TRcReadDataTimer* timer)
{
    HW_ListExec own("Indirect Buffer Read");
    HW_ListExec& used = list != nullptr ? *list : own;
    HW_Reg32Bit* ddrControl = buffer == BufferDDrBankA   ? GetRegP(DDrCtrlA)
                              : buffer == BufferDDrBankB ? GetRegP(DDrCtrlB)
                                                         : nullptr;
    if (ddrControl != nullptr) {
        Write(used, *ddrControl, BrisaRequestDdr, " -> Request LB Access to DDR");
    }
    Write(used, *GetRegP(IndBufId), buffer, " -> Select Indirect Buffer");
    Write(used, *GetRegP(IndAddr), startAddress, " -> Set Start Address");
    DDrStatus result = Execute(used);
    if (timer != nullptr) {
        timer->StopPrepareRead_StartRead(static_cast<double>(count) * 4.0);
    }
    // A selection the module refused leaves the data register on whatever
    // buffer and address it served before: those words are not the ones
    // asked for, and the caller's stay.
    if (result.GetSeverity() <= 1) {
        auto* device = dynamic_cast<DDrDevice*>(&m_cntrlP->GetDevice());
        const int32_t readCode =
            device != nullptr
                ? device->Read(destination, static_cast<uint32_t>(GetRegP(IndData)->GetAddress()),
                               static_cast<int32_t>(count), nullptr, 0)
                : MORVANE_ERROR_NOT_SUPPORTED;
        HW_KeepLargerCode(result, DDrStatus(readCode));
    }
    if (timer != nullptr) {
        timer->StopRead_StartAfterReading();
    }
    used.Clear();
    Write(used, *GetRegP(IndBufId), 0, " Reset Indirect Buffer ID");
    if (ddrControl != nullptr) {
        Write(used, *ddrControl, BrisaReleaseDdr, " -> Release LB Access to DDR");
    }
    // The release's status is not the read's: the data came back already.
    Execute(used);
    used.Clear();
    return result;
}

bool TRcFpgaFirmwareBrisa::GetHasControllerForDdrBank(const DDrBank& bank) const
{
    return GetDDrBank(bank) != nullptr;
}

TRcDDrMemoryLikeBrisa* TRcFpgaFirmwareBrisa::GetDDrBank(DDrBank bank) const
{
    return bank == BankA || bank == BankB ? m_banks[static_cast<size_t>(bank)].get() : nullptr;
}

int32_t TRcFpgaFirmwareBrisa::NbrDdrControllersInFirmware(uint32_t version)
{
    switch (FirmwareType(version)) {
    case 21:
    case 24:
    case 25:
        return 2;
    case 20:
        return 1;
    default:
        return 0;
    }
}

DDrStatus TRcFpgaFirmwareBrisa::CreateComponents(const DDrDescA& descriptor, DDrPartList& parts,
                                                 TRcCalPartList& calParts, UTlAttrList& attributes)
{
    HW_ListExec list("CreateFirmwareComponents");
    AddVersionRead(list);
    const DDrStatus status = Execute(list);
    m_sram = std::make_unique<TRcSramBrisa>(m_cntrlP, this);
    const int32_t controllers = NbrDdrControllersInFirmware(m_version);
    if (descriptor.HasMemoryOption() && controllers >= 1 && !BrisaIsError(status)) {
        m_banks[BankA] = std::make_unique<TRcDDrMemoryLikeBrisa>(parts, calParts, attributes, m_cntrlP, this,
                                                                 TRcDDrMemoryA::PositionAB);
        if (controllers == 2) {
            m_banks[BankB] = std::make_unique<TRcDDrMemoryLikeBrisa>(parts, calParts, attributes, m_cntrlP,
                                                                     this, TRcDDrMemoryA::PositionCD);
        }
    }
    return status;
}

int64_t TRcFpgaFirmwareBrisa::GetInternalMemorySizeInSamples(const TRcDescBoardA::AcqMode& mode,
                                                             const TRcDescBoardA& descriptor) const
{
    switch (mode) {
    case TRcDescBoardA::AcqAverager:
        return 0x80000;
    case TRcDescBoardA::AcqPeakTDC:
        return 0x90000;
    default:
        return static_cast<int64_t>(TRcTOR166::NbrIntSamplesPerChan(descriptor));
    }
}

DDrStatus TRcFpgaFirmwareBrisa::RequestDdrAccess(HW_ListExec& list)
{
    Write(list, *GetRegP(DDrCtrlA), BrisaRequestDdr, " -> Request LB Access to DDR A");
    Write(list, *GetRegP(DDrCtrlB), BrisaRequestDdr, " -> Request LB Access to DDR B");
    return DDrStatus();
}

DDrStatus TRcFpgaFirmwareBrisa::ReleaseDdrAccess(HW_ListExec& list)
{
    Write(list, *GetRegP(DDrCtrlA), BrisaReleaseDdr, " -> Release LB Access to DDR A");
    Write(list, *GetRegP(DDrCtrlB), BrisaReleaseDdr, " -> Release LB Access to DDR B");
    return DDrStatus();
}

DDrStatus TRcFpgaFirmwareBrisa::ConfigureForNewSetup(HW_ListExec& list, const TRcBoardConfA& conf)
{
    HW_Reg32Bit& clock = *GetRegP(ClockCntrl);
    const uint32_t shadow = clock.RequestedVal();
    Write(list, clock, conf.GetVco_div4() != 0 ? (shadow | 1u) : (shadow & ~1u));
    return DDrStatus();
}

DDrStatus TRcFpgaFirmwareBrisa::ConfigureForReadSRAM(HW_ListExec& list) const
{
    if (!m_sram) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    m_sram->PrepareRead(list);
    return DDrStatus();
}

DDrSettlingTime TRcFpgaFirmwareBrisa::ConfigureForClearSRAM(HW_ListExec& list, int32_t length) const
{
    return m_sram ? m_sram->Clear(list, length) : DDrSettlingTime();
}

DDrStatus TRcFpgaFirmwareBrisa::ReleaseSRAM(HW_ListExec& list)
{
    if (m_sram) {
        m_sram->ReleaseAccess(list);
    }
    return DDrStatus();
}

DDrStatus TRcFpgaFirmwareBrisa::TestSRAM(int32_t type, uint32_t pattern, uint32_t* errorPosition,
                                         uint32_t* errorValue)
{
    if (!m_sram) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_sram->SelfTest(type, pattern, errorPosition, errorValue);
}

DDrStatus TRcFpgaFirmwareBrisa::TestDDrBank(DDrBank bank, int32_t type, int32_t x, int32_t y, int32_t* result)
{
    TRcDDrMemoryLikeBrisa* memory = GetDDrBank(bank);
    if (memory == nullptr) {
        if (result != nullptr) {
            *result = BrisaNoResult;
        }
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return memory->TestDDrMemory(type, x, y, result, nullptr);
}

DDrStatus TRcFpgaFirmwareBrisa::TestDDrMemory(int32_t type, int32_t x, int32_t y, int32_t* resultA,
                                              int32_t* resultB)
{
    for (int32_t* result : {resultA, resultB}) {
        if (result != nullptr) {
            *result = BrisaNoResult;
        }
    }
    DDrStatus status = TestDDrBank(BankA, type, x, y, resultA);
    if (GetHasControllerForDdrBank(BankB)) {
        status.KeepWorse(TestDDrBank(BankB, type, x, y, resultB));
    }
    return status;
}

DDrStatus TRcFpgaFirmwareBrisa::SelfCheck()
{
    DDrStatus status;
    if (m_sram) {
        uint32_t position = 0;
        uint32_t value = 0;
        status.KeepWorse(m_sram->SelfTest(0, BrisaSelfCheckPattern, &position, &value));
    }
    HW_ListExec list("TRcFpgaFirmwareBrisa::SelfCheck (Empty)");
    for (const auto& bank : m_banks) {
        if (bank) {
            status.KeepWorse(bank->Reset(list));
            status.KeepWorse(bank->SelfCheck());
        }
    }
    return status;
}

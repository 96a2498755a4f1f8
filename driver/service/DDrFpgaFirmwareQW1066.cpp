#include "DDrFpgaFirmwareQW1066.h"

#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcQW1066FIRFilter.h"
#include "TRcQW1066LookUpTable.h"

namespace {

constexpr uint32_t QW1066Reset = 0x10000;
constexpr uint32_t QW1066ResetWait = 100;
constexpr uint32_t QW1066DcmLockWait = 100000;
constexpr uint32_t QW1066StartAcquisition = 0x10000;
constexpr uint32_t QW1066PhaseDetectorWait = 1000;
constexpr uint32_t QW1066TableReset = 0x20000;
constexpr uint32_t QW1066TableLoad = 0x10000;
constexpr uint32_t QW1066FirEnciphered = 0x80000;
constexpr uint32_t QW1066Fir16Bit = 0x40000;
constexpr int32_t QW1066FirChunks = 4;
constexpr int32_t QW1066LookupChunks = 32;
constexpr uint32_t QW1066DryOnMask = 0x0F000000;

} // namespace

DDrFpgaFirmwareQW1066::DDrFpgaFirmwareQW1066(HW_Control* control, const MvFPGARegConf& regConf,
                                             int32_t fpgaNbr)
    : DDrFpgaFirmwareQW(control, regConf, fpgaNbr, regConf == NamedRegConf, "DDrFpgaFirmwareQW1066")
{}

DDrStatus DDrFpgaFirmwareQW1066::Init(HW_ListExec& list)
{
    if (!HasNamedRegisters()) {
        return DDrStatus();
    }
    uint32_t timebase = 0;
    WriteFE(list, Reg(MAIN_CONTROL), QW1066Reset, " -> Reset");
    Wait1us(list, QW1066ResetWait);
    WriteFE(list, Reg(MAIN_CONTROL), 0, " -> End Reset");
    Wait1us(list, QW1066DcmLockWait, " -> Wait for some DCMs to lock");
    ReadFE(list, Reg(TIMEBASE_STATUS), &timebase);
    DDrStatus status = Execute(list);
    list.Clear();
    if ((timebase & ExternalClockDcmLocked) == 0 && !IsSimulated()) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_WARN_CLOCK_SOURCE));
    } else {
        CheckHW((timebase & SerdesDcmLocked) != 0, "SERDCM",
                "The 152 MHz oscillator clock DCM is not locked");
        CheckHW((timebase & ExternalClockDcmLocked) != 0, "MCKDCM",
                "The external clock input DCM is not locked");
        CheckHW((timebase & IdelayDcmLocked) != 0, "IDDCM", "The IDELAY reference clock DCM is not locked");
        CheckHW((timebase & QW1066DryOnMask) == QW1066DryOnMask, "DRYON == 0xF", "A DRYON bit is missing");
        CheckHW(timebase == AllLocked, "status == 0x0F770000", "The timebase status is not the expected one");
    }
    if (GetTestPattern() != 0) {
        status.KeepWorse(WriteTestPattern(list));
    }
    return status;
}

DDrStatus DDrFpgaFirmwareQW1066::LoadFull(bool skipCheck)
{
    if (!HasNamedRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    HW_ListExec list(ListName("LoadFull").c_str());
    DDrStatus status = MissingClockAsError(Init(list));
    status.KeepWorse(WriteTestPattern(list));
    if (skipCheck) {
        return status;
    }
    uint32_t adc = 0;
    if (GetTestPattern() == 0) {
        WriteFE(list, Reg(ACQUISITION_CONTROL), QW1066StartAcquisition, " -> Mezzanine Acquisition");
    }
    Wait1us(list, QW1066PhaseDetectorWait);
    ReadFE(list, Reg(ADC_STATUS), &adc, " -> Check ADC status for phase detector.");
    status.KeepWorse(Execute(list));
    CheckHW((adc & PhaseDetector) != 0, "phase detector", "The ADC phase detector is not set");
    return status;
}

DDrStatus DDrFpgaFirmwareQW1066::LoadFIRFilter(const TRcQW1066FIRFilter& filter, int32_t coefficients16Bit)
{
    if (!HasNamedRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint32_t start = QW1066TableLoad;
    if (filter.IsEncrypted()) {
        start |= QW1066FirEnciphered;
    }
    if (coefficients16Bit != 0) {
        start |= QW1066Fir16Bit;
    }
    HW_ListExec list(ListName("LoadFIRFilter").c_str());
    return LoadTable(list, FIR_CONTROL, FIR_STATUS, FIR_COEF, start, filter.GetValues(),
                     filter.GetNbrValues(), QW1066FirChunks);
}

DDrStatus DDrFpgaFirmwareQW1066::LoadLookup(int32_t tableNbr, const TRcQW1066LookUpTable& table)
{
    if (!HasNamedRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const uint32_t start = QW1066TableLoad + ((static_cast<uint32_t>(tableNbr) & 3) << 18);
    HW_ListExec list(ListName("LoadLookup").c_str());
    return LoadTable(list, LUT_CONTROL, LUT_STATUS, LUT_DATA, start, table.GetValues(), table.GetNbrValues(),
                     QW1066LookupChunks);
}

DDrStatus DDrFpgaFirmwareQW1066::LoadTable(HW_ListExec& list, Register control, Register status,
                                           Register data, uint32_t start, const int32_t* values,
                                           int32_t count, int32_t chunks)
{
    uint32_t afterReset = 0;
    uint32_t afterStart = 0;
    WriteFE(list, Reg(control), QW1066TableReset, " -> Reset");
    ReadFE(list, Reg(status), &afterReset, " -> Check status");
    WriteFE(list, Reg(control), start, " -> Load");
    ReadFE(list, Reg(status), &afterStart);
    DDrStatus result = Execute(list);
    list.Clear();
    CheckHW((afterReset & Busy) == 0, "BUSY == 0", "The table is still busy after its reset");
    CheckHW((afterStart & Busy) != 0, "BUSY == 1", "The table did not start loading");
    const int32_t chunkSize = count / chunks;
    DDrStatus valueStatus;
    for (int32_t chunk = 0; chunk < chunks; ++chunk) {
        for (int32_t i = 0; i < chunkSize; ++i) {
            WriteFE(list, Reg(data), static_cast<uint32_t>(values[chunk * chunkSize + i]));
        }
        const DDrStatus executed = Execute(list);
        list.Clear();
        // The simulated module takes no table.
        if (!(IsSimulated() && executed.GetCode() == MORVANE_ERROR_NOT_SUPPORTED)) {
            valueStatus.KeepWorse(executed);
        }
    }
    result.KeepWorse(valueStatus);
    uint32_t finalStatus = 0;
    ReadFE(list, Reg(status), &finalStatus, " -> Check status");
    result.KeepWorse(Execute(list));
    CheckHW((finalStatus & Busy) == 0, "BUSY == 0", "The table is still busy after its load");
    return result;
}

DDrStatus DDrFpgaFirmwareQW1066::GetVersion(uint32_t* version)
{
    if (!HasNamedRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint32_t value = 0;
    HW_ListExec list("DDrFpgaFirmwareQW1066::ReadFirmwareVersion");
    ReadFE(list, Reg(FIRMWARE_VERSION), &value, " -> Read the firmware version.");
    const DDrStatus status = Execute(list);
    if (version != nullptr) {
        *version = value;
    }
    return status;
}

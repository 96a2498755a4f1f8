#include "DDrLogicDevFpgaA.h"

#include "DDrFPGAFile.h"
#include "DDrFpgaFirmware.h"
#include "HW_Control.h"
#include "HW_DeviceA.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr MvFPGARegConf FpgaSelfConfiguring = 3;
constexpr int32_t FpgaMinimumStream = 1000;
constexpr int32_t FpgaLastSyncPosition = 3998;
constexpr uint32_t FpgaDoneWait = 100;
constexpr int32_t FpgaClearSleep = 10000;
constexpr int32_t FpgaPowerOnSleep = 50000;
constexpr uint32_t FpgaEnterResetSettling = 100;
constexpr uint32_t FpgaExitResetSettling = 10000;
constexpr MvFPGAProg FpgaModeWithoutInit = 2;
constexpr int32_t FpgaLastLoadCode = 7;

// How each programming mode turns a bit-stream byte into a data-register
// word: 0 the byte bit-reversed in bits 24-31, 1 the byte sign-extended,
// 2 bits 0-3 kept, bit 4 to bit 23 and bits 5-7 to bits 4-6.
constexpr uint32_t FpgaWord(int32_t mode, uint32_t byte)
{
    switch (mode) {
    case 0: {
        uint32_t reversed = 0;
        for (uint32_t bit = 0; bit < 8; ++bit) {
            reversed |= ((byte >> bit) & 1) << (7 - bit);
        }
        return reversed << 24;
    }
    case 1:
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
    default:
        return (byte & 0xF) | ((byte >> 4) & 1) << 23 | ((byte >> 5) & 7) << 4;
    }
}

constexpr std::array<std::array<uint32_t, 256>, 3> FpgaWordTables = [] {
    std::array<std::array<uint32_t, 256>, 3> tables{};
    for (int32_t mode = 0; mode < 3; ++mode) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            tables[static_cast<size_t>(mode)][byte] = FpgaWord(mode, byte);
        }
    }
    return tables;
}();

// Where the configuration data begin: the first run of four 0xFF bytes
// starting at 3998 at the latest, among the bytes read; -1 when there is
// none or fewer than 1000 bytes were read.
int32_t FpgaFindSync(const uint8_t* bytes, int32_t count)
{
    if (count < FpgaMinimumStream) {
        return -1;
    }
    const int32_t last = std::min(FpgaLastSyncPosition, count - 4);
    for (int32_t position = 0; position <= last; ++position) {
        if (bytes[position] == 0xFF && bytes[position + 1] == 0xFF && bytes[position + 2] == 0xFF &&
            bytes[position + 3] == 0xFF) {
            return position;
        }
    }
    return -1;
}

std::string FpgaRegisterName(int32_t fpgaNbr, const char* role)
{
    char name[64];
    std::snprintf(name, sizeof name, "FPGA%2ld Conf %s Register", static_cast<long>(fpgaNbr), role);
    return name;
}

} // namespace

DDrLogicDevFpgaA::DDrLogicDevFpgaA(HW_Control* control, int32_t fpgaNbr, const MvFPGAType& fpgaType,
                                   const MvFPGARegConf& regConf, const MvFPGAProg& progMode)
    : m_cntrlP(control), m_fpgaNbr(fpgaNbr), m_fpgaType(fpgaType), m_progMode(progMode)
{
    if (regConf == FpgaSelfConfiguring) {
        return;
    }
    const int32_t base = GetConfBaseAddress(regConf, fpgaNbr);
    m_confCtrl = std::make_unique<HW_Reg32BitWO>(control, FpgaRegisterName(fpgaNbr, "Ctrl").c_str(), base);
    m_confStatus =
        std::make_unique<HW_Reg32BitRO>(control, FpgaRegisterName(fpgaNbr, "Status").c_str(), base);
    m_confData =
        std::make_unique<HW_Reg32BitWO>(control, FpgaRegisterName(fpgaNbr, "Data").c_str(), base + 4);
    m_confPwrResetMode = std::make_unique<HW_Reg32BitWO>(
        control, FpgaRegisterName(fpgaNbr, "Pwr + Reset + Mode").c_str(), base + 8);
}

DDrLogicDevFpgaA::~DDrLogicDevFpgaA() = default;

int32_t DDrLogicDevFpgaA::GetConfBaseAddress(const MvFPGARegConf& regConf, int32_t fpgaNbr)
{
    switch (regConf) {
    case 0:
        return 0xC00 + 0x80 * fpgaNbr;
    case 1:
    case 2:
    case 3:
    case 7:
        return 0xC00 + 0x10 * fpgaNbr;
    case 4:
        return 0x200 + 0x400 * fpgaNbr;
    default:
        return 0;
    }
}

DDrStatus DDrLogicDevFpgaA::ExecuteList(HW_ListExec& list)
{
    return list.Execute(m_cntrlP->GetDevice());
}

DDrStatus DDrLogicDevFpgaA::ExecuteDirect(uint32_t* result)
{
    m_cntrlP->XListExe(result, true);
    return m_cntrlP->XListStatus();
}

DDrStatus DDrLogicDevFpgaA::Clear()
{
    if (!m_confCtrl) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    // The clear erases what the flash configured: a device still marked as
    // programmed from it would never be loaded again, also after a clear
    // that an exception (out of memory) cuts short once its pulse began.
    ForgetProgrammedFromFlash();
    HW_ListExec list("ClearFPGA");
    Write(list, *m_confCtrl, ProgBit, " -> Set 'PROG' bit");
    DDrStatus status = ExecuteList(list);
    list.Clear();
    Write(list, *m_confCtrl, 0, " -> Clear 'PROG' bit");
    status.KeepWorse(ExecuteList(list));
    m_cntrlP->SleepAWhile(FpgaClearSleep);
    if (m_progMode == FpgaModeWithoutInit) {
        return status;
    }
    list.Clear();
    uint32_t confStatus = InitPendingBit;
    Read(list, *m_confStatus, &confStatus, " -> Wait for 'INIT'");
    for (int32_t read = 0; read < ClearInitReads; ++read) {
        status.KeepWorse(ExecuteList(list));
        if ((confStatus & InitPendingBit) == 0) {
            return status;
        }
    }
    HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_LOAD_TIMEOUT));
    return status;
}

DDrStatus DDrLogicDevFpgaA::PowerOn()
{
    if (!HasPowerControl()) {
        return DDrStatus();
    }
    HW_ListExec list("FPGAPowerOn");
    Write(list, *m_confPwrResetMode, PowerOnResetReleased, " -> Set power On");
    const DDrStatus status = ExecuteList(list);
    m_cntrlP->SleepAWhile(FpgaPowerOnSleep);
    return status;
}

DDrStatus DDrLogicDevFpgaA::Reset()
{
    if (!HasPowerControl()) {
        return DDrStatus();
    }
    HW_ListExec list("FPGAPowerOn");
    const DDrSettlingTime settling = MakeReset(list);
    Wait1us(list, settling.Get());
    return ExecuteList(list);
}

DDrSettlingTime DDrLogicDevFpgaA::MakeReset(HW_ListExec& list)
{
    const DDrSettlingTime enter = MakeEnterReset(list);
    Wait1us(list, enter.Get());
    DDrSettlingTime longest = MakeExitReset(list);
    longest |= enter;
    return longest;
}

DDrSettlingTime DDrLogicDevFpgaA::MakeEnterReset(HW_ListExec& list)
{
    if (!HasPowerControl()) {
        return DDrSettlingTime();
    }
    Write(list, *m_confPwrResetMode, PowerOnResetSet, " -> Set local reset bit up");
    return DDrSettlingTime(FpgaEnterResetSettling);
}

DDrSettlingTime DDrLogicDevFpgaA::MakeExitReset(HW_ListExec& list)
{
    if (!HasPowerControl()) {
        return DDrSettlingTime();
    }
    Write(list, *m_confPwrResetMode, PowerOnResetReleased, " -> Set local reset bit down");
    return DDrSettlingTime(FpgaExitResetSettling);
}

DDrStatus DDrLogicDevFpgaA::SendBlock(const uint8_t* bytes, int32_t first, int32_t count, uint32_t* words)
{
    const std::array<uint32_t, 256>& table = FpgaWordTables[static_cast<size_t>(m_progMode)];
    for (int32_t i = first; i < count; ++i) {
        words[i - first] = table[bytes[i]];
    }
    const DDrStatus written(m_cntrlP->GetDevice().Write(
        words, static_cast<uint32_t>(m_confData->GetAddress()), count - first, 0));
    // A simulated module takes no block write and counts as configured; any
    // other failure left the stream short of the FPGA, whose DONE may still
    // stand from the design before.
    if (written.GetCode() == MORVANE_ERROR_NOT_SUPPORTED && DDrFpgaFirmware::IsSimulated(*m_cntrlP)) {
        return DDrStatus();
    }
    return written;
}

DDrStatus DDrLogicDevFpgaA::LoadToFPGA(const char* path)
{
    if (m_progMode < 0 || m_progMode > 2) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    m_fpgaFile = std::make_unique<DDrFPGAFile>(path);
    DDrStatus status = m_fpgaFile->Open();
    if (status.GetSeverity() > 1) {
        m_fpgaFile.reset();
        return status;
    }
    // The reader stays for the header queries, its file closed: a load cut
    // short by an exception (out of memory) would hold the file open for as
    // long as the device lives.
    try {
        m_fpgaFile->SetBlockSize(BlockBytes);
        m_filePath = std::make_unique<std::string>(path);
        std::vector<uint8_t> bytes(BlockBytes);
        std::vector<uint32_t> words(BlockBytes);
        int32_t read = m_fpgaFile->GetNextData(bytes.data());
        const int32_t start = FpgaFindSync(bytes.data(), read);
        if (start < 0) {
            m_fpgaFile->Close();
            HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_NO_DATA));
            return status;
        }
        PowerOn();
        for (int32_t first = start; read > 0; first = 0) {
            status.KeepWorse(SendBlock(bytes.data(), first, read, words.data()));
            read = m_fpgaFile->GetNextData(bytes.data());
        }
        uint32_t confStatus = 0;
        m_cntrlP->XListAdd(0u, HW_Control::Wait1us, FpgaDoneWait);
        m_cntrlP->XListAdd(*m_confStatus, HW_Control::ReadDev, 1);
        // A status the module never answered is no DONE: a real module's load
        // fails below, and a simulated one, taken as configured, answers the
        // device's error.
        status.KeepWorse(ExecuteDirect(&confStatus));
        // A status with all bits set is what a module gone off the bus answers:
        // its DONE bit tells nothing of a configuration.
        const bool done = confStatus != 0xFFFFFFFFu && (confStatus & DoneBit) != 0;
        if (done || DDrFpgaFirmware::IsSimulated(*m_cntrlP)) {
            Reset();
        } else {
            const int32_t code = MORVANE_ERROR_FPGA_1_LOAD + std::clamp(m_fpgaNbr, 0, FpgaLastLoadCode);
            HW_KeepLargerCode(status, DDrStatus(code));
            if (HasPowerControl()) {
                m_cntrlP->XListAdd(*m_confPwrResetMode, HW_Control::WriteDev, PowerOff);
                ExecuteDirect(nullptr);
            }
        }
        m_fpgaFile->Close();
        return status;
    } catch (...) {
        m_fpgaFile->Close();
        throw;
    }
}

DDrStatus DDrLogicDevFpgaA::Program(const char* path, int32_t)
{
    if (!m_confCtrl) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (path == nullptr) {
        return MORVANE_ERROR_FILE_NOT_FOUND;
    }
    // The device holds the file's logic from here on, or part of it when an
    // exception (out of memory) cuts the load short: no longer what a flash
    // configured.
    ForgetProgrammedFromFlash();
    DDrStatus status = LoadToFPGA(path);
    if (DDrFpgaFirmware* firmware = GetFirmwareP(); firmware != nullptr) {
        HW_ListExec list("DDrLogicDevFpgaA::Program -> InitFpga");
        status.KeepWorse(firmware->Init(list));
        status.KeepWorse(ExecuteList(list));
    }
    return status;
}

DDrStatus DDrLogicDevFpgaA::GetHdrInfo(const char* query, char* buffer)
{
    if (!m_fpgaFile) {
        return MORVANE_ERROR_FILE_NOT_FOUND;
    }
    if (!m_filePath) {
        return MORVANE_ERROR_PATH_NOT_FOUND;
    }
    if (query == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (buffer == nullptr) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    if (std::strncmp(query, "S ", 2) == 0) {
        const Z_String value = m_fpgaFile->GetHeaderStringInfo(query + 2);
        return UTlFunc::ClipStringIntoChar(buffer, HdrInfoSize, value.Data());
    }
    if (std::strncmp(query, "I ", 2) == 0) {
        const int32_t value = m_fpgaFile->GetHeaderIntInfo(query + 2);
        std::memcpy(buffer, &value, sizeof value);
        return DDrStatus();
    }
    if (std::strcmp(query, "Path") == 0) {
        return UTlFunc::ClipStringIntoChar(buffer, HdrInfoSize, *m_filePath);
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}

std::string DDrLogicDevFpgaA::GetFPGAInfos()
{
    if (m_fromFlash) {
        char text[128];
        std::snprintf(text, sizeof text, "From FLASH Block%d, Location%d (<no header>,<no path>)",
                      m_flashBlock, m_flashLocation);
        return text;
    }
    char answer[HdrInfoSize];
    auto query = [&](const char* text) -> std::string {
        return GetHdrInfo(text, answer).GetSeverity() > 1 ? "<error>" : answer;
    };
    std::string version;
    if (const DDrStatus status = GetHdrInfo("S version", answer); status.GetSeverity() > 1) {
        char description[HdrInfoSize];
        DDrStatus::GetStatusDescription(status.GetCode(), description, sizeof description);
        version = description;
    } else {
        version = answer;
    }
    const std::string versionText = query("S versionTxt");
    return version + " (" + versionText + ",'" + query("Path") + "')";
}

DDrStatus DDrLogicDevFpgaA::LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite,
                                          int32_t modifier, bool absolute)
{
    DDrFpgaFirmware* firmware = GetFirmwareP();
    if (firmware == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return firmware->LogicDeviceIO(reg, count, data, readWrite, modifier, absolute);
}

void DDrLogicDevFpgaA::SetProgrammedFromFlash(int32_t block, int32_t location)
{
    m_fromFlash = true;
    m_flashBlock = block;
    m_flashLocation = location;
}

void DDrLogicDevFpgaA::ForgetProgrammedFromFlash()
{
    m_fromFlash = false;
    m_flashBlock = 0;
    m_flashLocation = 0;
}

int32_t DDrLogicDevFpgaA::GetNbrDataLinks(const MvFPGALinks& links)
{
    switch (links) {
    case 1:
        return 2;
    case 2:
    case 3:
    case 5:
        return 12;
    default:
        return 0;
    }
}

int32_t DDrLogicDevFpgaA::GetNbrMBofMemory(int32_t memoryType)
{
    switch (memoryType) {
    case 1:
        return 512;
    case 2:
        return 1024;
    default:
        return 0;
    }
}

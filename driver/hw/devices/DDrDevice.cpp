#include "DDrDevice.h"

#include "DDrDesc.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrIOWire.h"
#include "DDrInstrId.h"
#include "DDrLogFile.h"
#include "DDrLogicDevEEPROM.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "UTlOnException.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

std::atomic<int32_t> DDrDevice::s_nextDeviceNb{0};
std::atomic<DDrDevice::MainCPLDMaker> DDrDevice::s_mainCPLDMaker{nullptr};

namespace {

constexpr const char* DeviceClosingLine = "-------------------------------------------------\n";
constexpr uint32_t LoggedSampleWords = 256;
constexpr uint32_t SampleWordsPerLine = 8;
constexpr uint32_t ResetPLXSet = 0x2001767E;
constexpr uint32_t ResetPLXClear = 0x0001767E;
constexpr int32_t DMALengthInterfaceType = 6;
constexpr uint32_t KobClearedWords = 17;

bool IsError(const DDrStatus& status)
{
    return status.GetSeverity() > 1;
}

// A list operation carries its address in 28 bits: an offset beyond them
// would lose its top bits on the way and reach another register (a
// configuration offset of 0x10000004 the command register at 4).
bool FitsListAddress(uint32_t address)
{
    return address <= DDrIOCtl::AddressMask;
}

} // namespace

DDrDevice::DDrDevice(DDrLogFile& logFile, BusType busType)
    : m_deviceNb(GetNextDeviceNb()), m_logFile(logFile),
      m_lastResourceStatus(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID), m_writeBuffer(2 + MaxPlainWords),
      m_busType(busType),
      m_dmaChunk(busType == BusVXI_KOB76x || busType == BusVXI_RQ962C ? VxiDMAChunk : DefaultDMAChunk)
{
    m_control = std::make_unique<HW_Control>(*this);
    m_bridgeEeprom = std::make_unique<DDrLogicDevEEPROM>(m_control.get(), DDrLogicDevEEPROM::BridgeEeprom);
    m_kobEeprom = std::make_unique<DDrLogicDevEEPROM>(m_control.get(), DDrLogicDevEEPROM::KobEeprom);
}

DDrDevice::~DDrDevice()
{
    m_mainCPLD.reset();
    m_bridgeEeprom.reset();
    m_kobEeprom.reset();
    m_control.reset();
    m_descriptor.reset();
}

int32_t DDrDevice::GetNextDeviceNb()
{
    return s_nextDeviceNb.fetch_add(1);
}

DDrStatus DDrDevice::CloseAll()
{
    s_nextDeviceNb.store(0);
    DDrDeviceSim::InitInstrCount();
    return DDrStatus();
}

// A device may write a line while it goes, which may retire another one on
// the same chain: each is taken off the chain before it is freed.
void DDrDevice::FreeRetired(DDrDevice*& chain)
{
    while (chain != nullptr) {
        delete std::exchange(chain, chain->m_nextRetired);
    }
}

DDrStatus DDrDevice::DmaToCompanionSlot(uint32_t, uint32_t, void*)
{
    // Without a companion module there is nothing to read through.
    return MORVANE_ERROR_NOT_SUPPORTED;
}

bool DDrDevice::IsRegLogEnabled() const
{
    return m_logFile.IsRegistersLogEnabled();
}

void DDrDevice::LogReg(const std::string& line)
{
    LogLine("%s", line.c_str());
}

void DDrDevice::LogLine(const char* format, ...)
{
    if (!m_logFile.IsRegistersLogEnabled()) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    // A line that finds no memory is left out and the access it tells of
    // goes on: the loads that restore a module after a failure, out of
    // memory too, and the destruction of a device must not stop at it.
    try {
        // A client's callback on the line may ask for a close-all while
        // this device is at work: held, the device layer (this device and
        // its log) stays until the line is told.
        const DDrIOInterface::Hold layer;
        m_logFile.AddReg(m_deviceNb, format, arguments);
    } catch (const std::bad_alloc&) {
    }
    va_end(arguments);
}

DDrStatus DDrDevice::Request(uint32_t code, const uint32_t* in, uint32_t inWords, uint32_t* out,
                             uint32_t outWords, uint32_t* returned)
{
    // The request block goes as it lies when it is already in wire order and
    // the answer cannot overwrite it; otherwise the device gets a copy.
    const auto inAddress = reinterpret_cast<uintptr_t>(in);
    const auto outAddress = reinterpret_cast<uintptr_t>(out);
    const bool asItLies = std::endian::native == std::endian::little &&
                          (out == nullptr || inAddress + 4 * uint64_t{inWords} <= outAddress ||
                           outAddress + 4 * uint64_t{outWords} <= inAddress);
    std::vector<uint32_t> copy;
    const uint32_t* input = inWords == 0 ? nullptr : in;
    if (!asItLies && inWords != 0) {
        copy.assign(in, in + inWords);
        DDrIOWire::ToWire(copy.data(), copy.size());
        input = copy.data();
    }
    uint32_t returnedBytes = 0;
    const DDrStatus status = DeviceIOControl(code, input, 4 * inWords, out, 4 * outWords, &returnedBytes);
    if (out != nullptr) {
        DDrIOWire::FromWire(out, outWords);
    }
    if (returned != nullptr) {
        *returned = returnedBytes;
    }
    return status;
}

DDrStatus DDrDevice::GetVersion(uint32_t* version)
{
    return Request(IOCTL_GET_VERSION, nullptr, 0, version, 1, nullptr);
}

DDrStatus DDrDevice::Initialize(uint32_t interruptRegister)
{
    return Request(IOCTL_INIT, &interruptRegister, 1, nullptr, 0, nullptr);
}

DDrStatus DDrDevice::InterruptStatus(uint32_t* value)
{
    return Request(IOCTL_INTRPT_STATUS, nullptr, 0, value, 1, nullptr);
}

DDrStatus DDrDevice::Nop()
{
    uint32_t discarded = 0;
    return Request(IOCTL_NOP, nullptr, 0, &discarded, 1, nullptr);
}

DDrStatus DDrDevice::PowerDevice(bool on)
{
    const uint32_t word = on ? 0 : 0xFFFFFFFFu;
    const DDrStatus status = Request(IOCTL_RESTORE_BARS, &word, 1, nullptr, 0, nullptr);
    return status.GetCode() == MORVANE_ERROR_NOT_SUPPORTED ? DDrStatus(MORVANE_ERROR_NO_ACCESS) : status;
}

DDrStatus DDrDevice::WaitForAcquisitionEnd(uint32_t timeoutMs, uint32_t* result)
{
    LogLine("--- Wait for acquisition end ---\n");
    return Request(IOCTL_ACQEND_WAITFOR, &timeoutMs, 1, result, 1, nullptr);
}

DDrStatus DDrDevice::WaitForProcessingEnd(uint32_t timeoutMs, uint32_t* result)
{
    LogLine("--- Wait for processing end ---\n");
    return Request(IOCTL_PROCESS_WAITFOR, &timeoutMs, 1, result, 1, nullptr);
}

DDrStatus DDrDevice::ReadWrite(const uint32_t* list, uint32_t* results, uint32_t* returnedBytes)
{
    return Request(IOCTL_READ_WRITE, list, 2 + 2 * list[0], results, results != nullptr ? list[1] : 0,
                   returnedBytes);
}

bool DDrDevice::ReadsWithDMA(int32_t words, int32_t flags) const
{
    return static_cast<uint32_t>(words) >= m_dmaThreshold && flags >= 0;
}

int32_t DDrDevice::Read(uint32_t* buffer, uint32_t address, int32_t words, uint64_t* returnedBytes,
                        int32_t flags)
{
    if (words < 0) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    uint64_t ignored = 0;
    uint64_t& total = returnedBytes != nullptr ? *returnedBytes : ignored;
    total = 0;
    if (m_busType == BusSimulated) {
        LogLine("--- DDrDevice::Read Sim: at addr: 0x%04X, nbr longs: %d ---\n", address, words);
        const DDrStatus status = ReadSimulated(buffer, address, static_cast<uint32_t>(words), total);
        LogReadSample(buffer,
                      static_cast<uint32_t>(std::min<uint64_t>(total / 4, static_cast<uint32_t>(words))));
        return status.GetCode();
    }
    const bool dma = ReadsWithDMA(words, flags);
    LogLine(dma ? "--- DDrDevice::Read DMA: at addr: 0x%04X, nbr longs: %d ---\n"
                : "--- DDrDevice::Read NoDMA: at addr: 0x%04X, nbr longs: %d ---\n",
            address, words);
    const uint32_t chunkLimit = dma ? m_dmaChunk : static_cast<uint32_t>(MaxPlainWords);
    const bool lengthRegister =
        dma && m_descriptor != nullptr && m_descriptor->GetInterfaceType() == DMALengthInterfaceType;
    DDrStatus status;
    auto left = static_cast<uint32_t>(words);
    uint32_t* position = buffer;
    while (left > 0) {
        const uint32_t chunk = std::min(left, chunkLimit);
        if (lengthRegister) {
            status.KeepWorse(WriteBar1Zone(DMALengthRegister, chunk));
        }
        status.KeepWorse(ReadChunk(dma ? IOCTL_READ_DMA : IOCTL_READ_FIXED, position, address, chunk, flags));
        if (IsError(status)) {
            break;
        }
        total += 4 * uint64_t{chunk};
        position += chunk;
        left -= chunk;
    }
    if (lengthRegister && words > 0) {
        status.KeepWorse(WriteBar1Zone(DMALengthRegister, 1));
    }
    LogReadSample(buffer, static_cast<uint32_t>(total / 4));
    return status.GetCode();
}

// A simulated module takes a read as one request, as long as its byte count
// fits the request's 32-bit output length; a longer one goes in as many
// requests as it needs, each taking up where the one before ended.
DDrStatus DDrDevice::ReadSimulated(uint32_t* buffer, uint32_t address, uint32_t words, uint64_t& total)
{
    DDrStatus status;
    uint32_t done = 0;
    do {
        const uint32_t chunk = std::min(words - done, MaxSimulatedReadWords);
        const uint32_t input[2] = {address, chunk};
        uint32_t answered = 0;
        status = Request(IOCTL_READ_FIXED, input, 2, buffer + done, chunk, &answered);
        total += answered;
        if (IsError(status) || answered < 4 * chunk) {
            break;
        }
        done += chunk;
    } while (done < words);
    return status;
}

// A read shows the words it ended with: the last ones the module sent.
void DDrDevice::LogReadSample(const uint32_t* buffer, uint32_t wordsRead)
{
    const uint32_t sample = std::min(wordsRead, LoggedSampleWords);
    LogSample(buffer + (wordsRead - sample), sample);
}

DDrStatus DDrDevice::ReadChunk(uint32_t code, uint32_t* position, uint32_t address, uint32_t chunk,
                               int32_t flags)
{
    if ((flags & ReadThroughCompanion) != 0 && flags >= 0) {
        const DDrStatus status = DmaToCompanionSlot(4 * chunk, code, position);
        return IsError(status) ? status : DDrStatus();
    }
    const uint32_t input[2] = {address, chunk};
    uint32_t returned = 0;
    DDrStatus status = Request(code, input, 2, position, chunk, &returned);
    if (!IsError(status) && returned < 4 * chunk) {
        status.KeepWorse(DDrStatus(MORVANE_ERROR_IO_READ));
    }
    return status;
}

void DDrDevice::LogSample(const uint32_t* words, uint32_t count)
{
    if (count == 0 || !m_logFile.IsRegistersLogEnabled()) {
        return;
    }
    const uint32_t sample = std::min(count, LoggedSampleWords);
    // A simulated read may fill a caller's array that is not word aligned.
    const auto word = [words](uint32_t index) {
        uint32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(words) + 4 * size_t{index}, sizeof value);
        return value;
    };
    for (uint32_t line = 0; line < sample; line += SampleWordsPerLine) {
        char fields[4][32] = {};
        for (uint32_t field = 0; field < 4; ++field) {
            const uint32_t first = line + 2 * field;
            if (first + 1 < sample) {
                std::snprintf(fields[field], sizeof fields[field], "0x%08X 0x%08X", word(first),
                              word(first + 1));
            } else if (first < sample) {
                std::snprintf(fields[field], sizeof fields[field], "0x%08X", word(first));
            }
        }
        LogLine("    %s %s %s %s\n", fields[0], fields[1], fields[2], fields[3]);
    }
    LogLine("%s", DeviceClosingLine);
}

int32_t DDrDevice::Write(const uint32_t* buffer, uint32_t address, int32_t words, int32_t flags)
{
    if (words < 0) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    const bool dma = ReadsWithDMA(words, flags);
    LogLine(dma ? "--- DDrDevice::Write DMA: at addr: 0x%04X, nbr longs: %d ---\n"
                : "--- DDrDevice::Write NoDMA: at addr: 0x%04X, nbr longs: %d ---\n",
            address, words);
    const uint32_t chunkLimit = dma ? m_dmaChunk : static_cast<uint32_t>(MaxPlainWords);
    DDrStatus status;
    for (uint32_t done = 0; done < static_cast<uint32_t>(words);) {
        const uint32_t chunk = std::min(static_cast<uint32_t>(words) - done, chunkLimit);
        status.KeepWorse(dma ? WriteDMAChunk(buffer + done, address, chunk)
                             : WritePlainChunk(buffer + done, address, chunk));
        done += chunk;
    }
    LogSample(buffer, static_cast<uint32_t>(words));
    return status.GetCode();
}

DDrStatus DDrDevice::WritePlainChunk(const uint32_t* data, uint32_t address, uint32_t chunk)
{
    m_writeBuffer[0] = address;
    m_writeBuffer[1] = chunk;
    std::copy(data, data + chunk, m_writeBuffer.begin() + 2);
    return Request(IOCTL_WRITE_BLK_FIXED, m_writeBuffer.data(), chunk + 2, nullptr, 0, nullptr);
}

DDrStatus DDrDevice::WriteDMAChunk(const uint32_t* data, uint32_t address, uint32_t chunk)
{
    uint32_t input[2] = {address, chunk};
    DDrIOWire::ToWire(input, 2);
    std::vector<uint32_t> wire(data, data + chunk);
    DDrIOWire::ToWire(wire.data(), wire.size());
    uint32_t returned = 0;
    return DeviceIOControl(IOCTL_WRITE_DMA, input, sizeof input, wire.data(), 4 * chunk, &returned);
}

DDrStatus DDrDevice::ExecuteDirect(uint32_t* result, uint32_t expectedWords)
{
    const auto returned = static_cast<uint32_t>(m_control->XListExe(result, true));
    DDrStatus status = m_control->XListStatus();
    if (!IsError(status) && returned < expectedWords) {
        status = MORVANE_ERROR_IO_READ;
    }
    return status;
}

DDrStatus DDrDevice::WriteBar0Zone(uint32_t address, uint32_t value)
{
    m_control->XListAdd(address, HW_Control::WriteIfc, value);
    return ExecuteDirect(nullptr, 0);
}

DDrStatus DDrDevice::WriteBar1Zone(uint32_t address, uint32_t value)
{
    m_control->XListAdd(address, HW_Control::WriteDevAddr, value);
    return ExecuteDirect(nullptr, 0);
}

DDrStatus DDrDevice::WriteConfigZone(uint32_t offset, uint32_t value)
{
    m_control->XListAdd(offset, HW_Control::WriteConfig, value);
    return ExecuteDirect(nullptr, 0);
}

DDrStatus DDrDevice::ReadConfigZone(uint32_t offset, uint32_t* value)
{
    uint32_t word = 0;
    m_control->XListAdd(offset, HW_Control::ReadConfig, 1);
    const DDrStatus status = ExecuteDirect(&word, 1);
    // A read the module refused brought no word: the caller's stays, as in
    // the windows.
    if (value != nullptr && !IsError(status)) {
        *value = word;
    }
    return status;
}

DDrStatus DDrDevice::ReadBar0Zone(uint32_t address, uint32_t words, uint32_t* values)
{
    HW_ListExec list("ReadBar0Zone");
    ReadIfc(list, address, words, values);
    return list.Execute(*this);
}

DDrStatus DDrDevice::ReadBar1Zone(uint32_t address, uint32_t words, uint32_t* values)
{
    HW_ListExec list("ReadBar1Zone");
    ReadFixed(list, address, words, values);
    return list.Execute(*this);
}

DDrStatus DDrDevice::ResetPLX()
{
    DDrStatus status = WriteBar0Zone(BridgeReloadRegister, ResetPLXSet);
    status.KeepWorse(WriteBar0Zone(BridgeReloadRegister, ResetPLXClear));
    return status;
}

DDrStatus DDrDevice::SetRegisterByAddr(int32_t space, uint32_t address, int32_t, uint32_t value)
{
    switch (space) {
    case 0:
        return address < m_resources.controlSize ? WriteBar0Zone(address, value) : VI_ERROR_PARAMETER4;
    case 1:
        return address < m_resources.directSize ? WriteBar1Zone(address, value) : VI_ERROR_PARAMETER4;
    case 2:
        return FitsListAddress(address) ? WriteConfigZone(address, value) : VI_ERROR_PARAMETER4;
    default:
        return VI_ERROR_PARAMETER3;
    }
}

DDrStatus DDrDevice::GetRegisterByAddr(int32_t space, uint32_t address, int32_t spare, uint32_t* value)
{
    if (space < 0 || space > 2) {
        return VI_ERROR_PARAMETER3;
    }
    if (value == nullptr) {
        return VI_ERROR_PARAMETER6;
    }
    return GetRegisterByAddrMulti(space, address, spare, 1, value);
}

DDrStatus DDrDevice::GetRegisterByAddrMulti(int32_t space, uint32_t address, int32_t, int32_t words,
                                            uint32_t* values)
{
    if (space < 0 || space > 2) {
        return VI_ERROR_PARAMETER3;
    }
    if (words <= 0) {
        return VI_ERROR_PARAMETER6;
    }
    if (values == nullptr) {
        return VI_ERROR_PARAMETER7;
    }
    const auto count = static_cast<uint32_t>(words);
    switch (space) {
    case 0:
        if (address >= m_resources.controlSize) {
            return VI_ERROR_PARAMETER4;
        }
        // A read the module refused brought no word: the caller's stay, as
        // in the direct window.
        return ReadBar0Zone(address, count, values);
    case 1:
        return address < m_resources.directSize ? ReadBar1Zone(address, count, values) : VI_ERROR_PARAMETER4;
    default:
        if (count != 1) {
            return VI_ERROR_PARAMETER6;
        }
        return FitsListAddress(address) ? ReadConfigZone(address, values) : VI_ERROR_PARAMETER4;
    }
}

int32_t DDrDevice::ReadResourcesAndEEPROM(bool compare, bool force)
{
    if (!force && !compare && m_resourcesRead) {
        return m_lastResourceStatus;
    }
    m_resourcesRead = true;
    // A read cut short by memory is not the read done: the next open reads
    // again instead of answering the status of a read never made.
    const UTlOnException readOnlyWhenDone([this] { m_resourcesRead = false; });
    uint8_t block[DDrIOResources::Bytes] = {};
    uint32_t returned = 0;
    const DDrStatus status = DeviceIOControl(IOCTL_GET_RESOURCES, nullptr, 0, block, sizeof block, &returned);
    m_lastResourceStatus = status.GetCode();
    if (!IsError(status) && !m_resources.Decode(block, returned)) {
        m_lastResourceStatus = MORVANE_ERROR_IO_READ;
    }
    if (m_lastResourceStatus != 0 && IsError(DDrStatus(m_lastResourceStatus))) {
        if (m_initState < 4) {
            m_initState = 1;
        }
        return m_lastResourceStatus;
    }
    const int32_t eeprom = ReadEEPROM(compare);
    const bool succeeded = !IsError(DDrStatus(eeprom));
    if (m_initState < 4) {
        m_initState = succeeded ? 3 : 2;
    }
    m_lastResourceStatus = eeprom;
    if (succeeded && compare) {
        m_lastResourceStatus = CompareEEPROM();
    }
    return m_lastResourceStatus;
}

int32_t DDrDevice::ReadResourcesAtOpen()
{
    // A read that runs out of memory leaves the open undone: still open, the
    // device would be taken for one already read, never opened nor read again,
    // and held by this process for as long as it lives.
    try {
        return ReadResourcesAndEEPROM(false, false);
    } catch (...) {
        Close();
        throw;
    }
}

int32_t DDrDevice::CompareEEPROM()
{
    const std::unique_ptr<DDrDesc> found = DDrDescManager::new_DDrDesc(m_eepromImage.data());
    if (!found->IsValid()) {
        return MORVANE_ERROR_EEPROM_DATA_INVALID;
    }
    if (!found->IsCrcOk()) {
        return MORVANE_ERROR_EEPROM_CRC_FAILED;
    }
    if (m_descriptor == nullptr || !m_descriptor->IsCompatible(*found)) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return found->GetIdentifier() != m_descriptor->GetIdentifier() ? MORVANE_WARN_SETUP_ADAPTED : 0;
}

int32_t DDrDevice::ReadEEPROM(bool noDecode)
{
    const bool logging = m_logFile.IsRegistersLogEnabled();
    // The words are read into a copy: a read that fails part-way leaves the
    // image and the descriptor as the last whole read gave them, not a mix
    // of two images. Only a first read, with nothing to keep, takes its words.
    std::array<int32_t, EepromWords> image = m_eepromImage;
    int32_t code = 0;
    try {
        if (logging) {
            LogLine("--- EEPROM: Read size: %d ---\n", static_cast<int32_t>(EepromWords));
            m_logFile.SetIsRegLogEnabled(false);
        }
        switch (m_busType) {
        case BusPCI:
        case BusPCIe:
        case BusPXI_VISA:
        case BusVXI_RQ962C:
        case BusVME:
            code = m_bridgeEeprom->GetConf(image.data(), EepromWords);
            break;
        case BusVXI_KOB76x:
            code = m_kobEeprom->GetConf(image.data(), EepromWords);
            break;
        default: {
            const uint32_t input[2] = {0, EepromWords};
            std::array<uint32_t, EepromWords> words{};
            code = Request(IOCTL_READ_EEPROM, input, 2, words.data(), EepromWords, nullptr).GetCode();
            std::memcpy(image.data(), words.data(), sizeof words);
            break;
        }
        }
        if (m_descriptor == nullptr) {
            m_eepromImage = image;
            m_descriptor = DDrDescManager::new_DDrDesc(m_eepromImage.data());
        } else if (!IsError(DDrStatus(code))) {
            m_eepromImage = image;
            if (!noDecode) {
                m_descriptor->DecodeFromRaw(m_eepromImage.data());
            }
        }
        if (!IsError(DDrStatus(code)) && GetIsPCIButHasKOBTester(m_descriptor.get())) {
            code = ReadWriteConfEEPROM(image.data(), EepromWords, 0, true);
            if (!IsError(DDrStatus(code))) {
                m_eepromImage = image;
                if (!noDecode) {
                    m_descriptor->DecodeFromRaw(m_eepromImage.data());
                }
            }
        }
    } catch (...) {
        // A read that ran out of memory must not leave the register log off.
        if (logging) {
            m_logFile.SetIsRegLogEnabled(true);
        }
        throw;
    }
    if (logging) {
        m_logFile.SetIsRegLogEnabled(true);
        LogLine("%s", DeviceClosingLine);
    }
    return code;
}

bool DDrDevice::GetIsPCIButHasKOBTester(const DDrDesc* descriptor) const
{
    if (m_busType == BusVXI_KOB76x || descriptor == nullptr) {
        return false;
    }
    return descriptor->GetIdentifier().rfind("KOB7", 0) == 0;
}

int32_t DDrDevice::ReadWriteConfEEPROM(int32_t* words, uint32_t count, int32_t which, bool read)
{
    if (m_busType == BusSimulated) {
        return 0;
    }
    DDrLogicDevEEPROM& eeprom = which != 0 ? *m_bridgeEeprom : *m_kobEeprom;
    if (read) {
        return eeprom.GetConf(words, count);
    }
    if (DDrIOInterface::Get()->IsSafetyLockOn()) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    if (which == 0) {
        std::fill(words, words + std::min(count, KobClearedWords), 0);
    }
    // A write that failed is reported as such; its read-back would only add
    // a second failure.
    DDrStatus status(eeprom.PutConf(words, count));
    if (!IsError(status)) {
        std::vector<int32_t> readBack(count);
        if (IsError(DDrStatus(eeprom.GetConf(readBack.data(), count)))) {
            status = MORVANE_ERROR_IO_READ;
        } else if (count > 0 && std::memcmp(readBack.data(), words, 4 * static_cast<size_t>(count)) != 0) {
            status = MORVANE_ERROR_SELFCHECK_MEMORY;
        }
    }
    ResetPLX();
    return status.GetCode();
}

DDrDevice::MainCPLDMaker DDrDevice::InstallMainCPLDMaker(MainCPLDMaker maker)
{
    return s_mainCPLDMaker.exchange(maker);
}

DDrStatus DDrDevice::ProgramMainCPLD(const char* file, int32_t)
{
    const MainCPLDMaker maker = s_mainCPLDMaker.load();
    if (maker == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (file == nullptr) {
        return MORVANE_ERROR_FILE_NOT_FOUND;
    }
    if (!m_mainCPLD) {
        m_mainCPLD = maker(*m_control);
    }
    const DDrStatus status = m_mainCPLD->Program(file);
    ResetPLX();
    return status;
}

int32_t DDrDevice::SetDMAPermission(DMALimitType limitType, DMATransferSize transferSize)
{
    m_dmaLimitType = limitType;
    m_dmaTransferSize = transferSize;
    switch (limitType) {
    case DMANever:
        m_dmaThreshold = 0x7FFFFFFF;
        break;
    case DMAFrom50Words:
        m_dmaThreshold = 50;
        break;
    case DMAFrom2Words:
        m_dmaThreshold = 2;
        break;
    case DMAFrom2WordsSetBridge: {
        m_dmaThreshold = 2;
        // Only bit 2 of the register is kept: a read that got no word would
        // clear it, so the register is left as it is until a read succeeds.
        uint32_t value = 0;
        if (!IsError(ReadBar0Zone(BridgeDMARegister, 1, &value))) {
            WriteBar0Zone(BridgeDMARegister, (value & 0x4) | (transferSize != 0 ? 0x3u : 0x2u));
        }
        break;
    }
    case DMAAlways:
        m_dmaThreshold = 0;
        break;
    }
    return 0;
}

void DDrDevice::GetDMAPermission(DMALimitType* limitType, DMATransferSize* transferSize) const
{
    if (limitType != nullptr) {
        *limitType = m_dmaLimitType;
    }
    if (transferSize != nullptr) {
        *transferSize = m_dmaTransferSize;
    }
}

void DDrDevice::SleepAWhile(int32_t microseconds)
{
    if (m_noSleep) {
        LogLine("SleepAWhile: %d[us] SKIPPED\n", microseconds);
        return;
    }
    LogLine("SleepAWhile: %d[us]\n", microseconds);
    DDrIOInterface::SleepAWhile(microseconds);
}

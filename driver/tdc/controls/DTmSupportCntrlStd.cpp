#include "DTmSupportCntrlStd.h"

#include "DDrBitfileManager.h"
#include "DDrDevice.h"
#include "DDrFpgaFirmware.h"
#include "DDrLogicDevCPLDFe.h"
#include "DDrLogicDevFPGA.h"
#include "DDrStatus.h"
#include "DTmDesc.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"
#include "UTlFile.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr int32_t PathBufferSize = 512;
constexpr int32_t EepromImageWords = 128;
constexpr int32_t EepromConfiguration = 1;
constexpr size_t HeaderItemStart = 19;

std::string UpperCopy(const char* text, size_t limit)
{
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string copy = text != nullptr ? std::string(text, strnlen(text, limit)) : std::string();
    for (char& c : copy) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return copy;
}

// A name may end where the next word should start ("BLOCK", "EEPROM"):
// that is no match, where a compare from past the end would throw.
bool HasWordAt(const std::string& text, size_t position, const char* word)
{
    return position <= text.size() && text.compare(position, std::strlen(word), word) == 0;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return HasWordAt(text, 0, prefix);
}

// A number beyond 32 bits reads as the nearest 32-bit bound, as where long
// is 32 bits: cut to its low 32 bits it could name an existing block or
// device.
int32_t NumberAt(const std::string& text, size_t position)
{
    return position < text.size()
               ? static_cast<int32_t>(std::clamp<long>(std::strtol(text.c_str() + position, nullptr, 10),
                                                       INT32_MIN, INT32_MAX))
               : 0;
}

// Reads exactly 13 integers from 0 to 255 separated by white space.
bool ParseCorrections(const char* text, std::array<uint8_t, DTmSupportCntrlStd::NbrCorrections>& values)
{
    if (text == nullptr) {
        return false;
    }
    std::istringstream stream(text);
    for (uint8_t& value : values) {
        long number = 0;
        if (!(stream >> number) || static_cast<unsigned long>(number) > 255) {
            return false;
        }
        value = static_cast<uint8_t>(number);
    }
    stream >> std::ws;
    return stream.eof();
}

// The caller's answer buffer may lie at any byte (a block of bytes it holds
// the answer in), so the number goes in by its bytes.
void StoreAnswer(void* value, int32_t answer)
{
    std::memcpy(value, &answer, sizeof answer);
}

} // namespace

DTmSupportCntrlStd::DTmSupportCntrlStd(UTlAttrList& attributes, const DTmDesc& desc, HW_Control& control)
    : m_desc(desc), m_control(control), m_attributes(attributes),
      m_fpgaPath("m_fpgaPath", MvAttrAccessReadWrite, MvAttrCategoryInternal, 2, "fpgaPath"),
      m_cpldWork(std::make_unique<HW_Reg32Bit>(&control, "CpldWork", 0x200C)),
      m_temperature(std::make_unique<HW_Reg32Bit>(&control, "Temperature", 0x21D0)),
      m_fpgaVersion(std::make_unique<HW_Reg32BitRO>(&control, "FPGA Version", 0x2180)),
      m_mainCpldVersion(std::make_unique<HW_Reg32BitRO>(&control, "Main CPLD Version", 0x30C)),
      m_cpldAVersion(std::make_unique<HW_Reg32BitRO>(&control, "CPLD A Version", 0x43C)),
      m_cpldBVersion(std::make_unique<HW_Reg32BitRO>(&control, "CPLD B Version", 0x47C))
{
    int32_t number = 0;
    for (int32_t block = 0; block < NbrBlocks; ++block) {
        for (int32_t index = 0; index < GetNbrDevices(block); ++index) {
            m_logicDevices[block].push_back(
                std::make_unique<DDrLogicDevFPGA>(&control, number++, desc.GetlogDevType(block),
                                                  desc.GetlogDevRegs(block), desc.GetlogDevProg(block)));
        }
    }
    // No version is known before the initialisation reads one: the words
    // the registers start from would pass for versions of 0.
    ForgetVersions();
    m_fpgaPath.Set("", UTlAttrA::Consistency::SetOnly);
    m_fpgaPath.Update();
    m_attributes.AddAttribute(&m_fpgaPath);
}

DTmSupportCntrlStd::~DTmSupportCntrlStd()
{
    m_attributes.RemoveAttribute(&m_fpgaPath);
}

int32_t DTmSupportCntrlStd::GetNbrDevices(int32_t block) const
{
    return std::clamp(m_desc.GetNbrDevs(block), 0, MaxDevicesPerBlock);
}

DDrLogicDevFPGA* DTmSupportCntrlStd::GetLogicDevice(int32_t block, int32_t index) const
{
    if (block < 0 || block >= NbrBlocks || index < 0 ||
        index >= static_cast<int32_t>(m_logicDevices[block].size())) {
        return nullptr;
    }
    return m_logicDevices[block][static_cast<size_t>(index)].get();
}

const std::string& DTmSupportCntrlStd::GetLastLoaded(int32_t block, int32_t index) const
{
    return m_lastLoaded.at(static_cast<size_t>(block)).at(static_cast<size_t>(index));
}

void DTmSupportCntrlStd::AddToLoadLists(HW_Control*)
{
    for (HW_Reg32Bit* reg :
         {m_mainCpldVersion.get(), m_cpldAVersion.get(), m_cpldBVersion.get(), m_fpgaVersion.get()}) {
        m_control.AddToList(reg, "Versions");
    }
}

void DTmSupportCntrlStd::ForgetVersions()
{
    for (HW_Reg32Bit* reg :
         {m_mainCpldVersion.get(), m_cpldAVersion.get(), m_cpldBVersion.get(), m_fpgaVersion.get()}) {
        reg->ReadFailed();
    }
}

bool DTmSupportCntrlStd::IsSimulated() const
{
    const auto* device = dynamic_cast<const DDrDevice*>(&m_control.GetDevice());
    return device != nullptr && device->IsSimulated();
}

DDrStatus DTmSupportCntrlStd::ExtractDeviceType(const char* name, DeviceName& parsed)
{
    const std::string upper = UpperCopy(name, NameLimit);
    size_t devAt = 0;
    parsed.block = 0;
    if (StartsWith(upper, "BLOCK")) {
        parsed.kind = KindFpgaBlock;
        parsed.block = NumberAt(upper, 5);
        devAt = 6;
    } else if (StartsWith(upper, "EEPROM")) {
        parsed.kind = KindEeprom;
        parsed.block = NumberAt(upper, 6);
        devAt = 7;
    } else if (StartsWith(upper, "CPLD1")) {
        parsed.kind = KindFrontEndCpld;
        devAt = 5;
    } else if (StartsWith(upper, "CPLD2")) {
        parsed.kind = KindMainCpld;
        devAt = 5;
    } else {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (!HasWordAt(upper, devAt, "DEV")) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (HasWordAt(upper, devAt + 3, "ALL")) {
        parsed.device = 0;
        return DDrStatus();
    }
    parsed.device = NumberAt(upper, devAt + 3);
    return parsed.device >= 1 ? DDrStatus() : DDrStatus(MORVANE_ERROR_PARAM_STRING_INVALID);
}

DDrStatus DTmSupportCntrlStd::ConfigLogicDevice(const char* device, const char* file, int32_t modifier, bool)
{
    switch (modifier) {
    case ModifierLoad: {
        // Only a regular file is a firmware file: a pipe would hold the open
        // until some writer came, and a folder opens only to fail its reads
        // after the block was already touched.
        if (file == nullptr || UTlFile::FileExist(file) != VI_SUCCESS) {
            if (file != nullptr) {
                UTlFile::RecordMissingFile(file);
            }
            return MORVANE_ERROR_FILE_NOT_FOUND;
        }
        // A load that an exception (out of memory) cuts short may have
        // changed the logic whose versions the registers hold, before the
        // read of the new ones.
        DDrStatus loaded;
        try {
            loaded = ConfigLogicDevice_Final(device, file, modifier);
            Init();
        } catch (...) {
            ForgetVersions();
            throw;
        }
        return loaded;
    }
    case ModifierClear:
        return ConfigLogicDevice_Final(device, file, modifier);
    case ModifierPath:
        return m_fpgaPath.Set(file != nullptr ? file : "", UTlAttrA::Consistency::UpdateSetup);
    case ModifierCorrections:
        return ConfigLogicDevice_Corrections(device, file);
    default:
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
}

DDrStatus DTmSupportCntrlStd::LoadBlockDevice(DDrLogicDevFPGA& device, const char* file, int32_t modifier)
{
    return modifier == ModifierClear ? device.Clear() : device.Program(file, modifier);
}

DDrStatus DTmSupportCntrlStd::FindBlockDevice(const DeviceName& name, DDrLogicDevFPGA*& device) const
{
    if (name.block < 1 || name.block > NbrBlocks || name.device < 1 ||
        name.device > static_cast<int32_t>(m_logicDevices[name.block - 1].size())) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    device = m_logicDevices[name.block - 1][static_cast<size_t>(name.device - 1)].get();
    return DDrStatus();
}

DDrStatus DTmSupportCntrlStd::ConfigLogicDevice_Final(const char* device, const char* file, int32_t modifier)
{
    DeviceName name{};
    const DDrStatus parsed = ExtractDeviceType(device, name);
    if (parsed.GetCode() != 0) {
        return parsed;
    }
    switch (name.kind) {
    case KindFpgaBlock: {
        if (name.block < 1 || name.block > NbrBlocks) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        if (name.device != 0) {
            DDrLogicDevFPGA* one = nullptr;
            const DDrStatus found = FindBlockDevice(name, one);
            return found.GetCode() != 0 ? found : LoadBlockDevice(*one, file, modifier);
        }
        DDrStatus status;
        for (const auto& logicDevice : m_logicDevices[name.block - 1]) {
            if (status.GetSeverity() > 1) {
                break;
            }
            HW_KeepLargerCode(status, LoadBlockDevice(*logicDevice, file, modifier));
        }
        return status;
    }
    case KindMainCpld: {
        auto* const bus = dynamic_cast<DDrDevice*>(&m_control.GetDevice());
        return bus != nullptr ? bus->ProgramMainCPLD(file, modifier) : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    }
    case KindFrontEndCpld: {
        DDrLogicDevCPLDFe cpld(&m_control);
        return cpld.Program(name.device, file != nullptr ? file : "", modifier);
    }
    case KindEeprom:
        return DDrStatus();
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}

DDrStatus DTmSupportCntrlStd::ConfigLogicDevice_Corrections(const char* device, const char* text)
{
    DeviceName name{};
    const DDrStatus parsed = ExtractDeviceType(device, name);
    if (parsed.GetCode() != 0) {
        return parsed;
    }
    if (name.kind != KindEeprom || name.block != 1 || name.device != 1) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    std::array<uint8_t, NbrCorrections> values{};
    if (!ParseCorrections(text, values)) {
        return MORVANE_ERROR_INVALID_CHARS_IN_PATH;
    }
    auto* const bus = dynamic_cast<DDrDevice*>(&m_control.GetDevice());
    auto* const desc = bus != nullptr ? dynamic_cast<DTmDesc*>(bus->GetDesc()) : nullptr;
    if (desc == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    std::array<uint8_t, NbrCorrections> previous{};
    for (int32_t index = 0; index < NbrCorrections; ++index) {
        previous[index] = desc->GetCorrection(index);
        desc->SetCorrection(index, values[index]);
    }
    int32_t image[EepromImageWords] = {};
    desc->CodeIntoRaw(image);
    const DDrStatus written(bus->ReadWriteConfEEPROM(image, EepromImageWords, EepromConfiguration, false));
    // The live descriptor must not hold corrections the module does not.
    if (written.GetSeverity() > 1) {
        for (int32_t index = 0; index < NbrCorrections; ++index) {
            desc->SetCorrection(index, previous[index]);
        }
    }
    return written;
}

uint32_t DTmSupportCntrlStd::GetFpgaVersion() const
{
    return m_fpgaVersion->GetReadVal();
}

uint32_t DTmSupportCntrlStd::GetMainCpldVersion() const
{
    return m_mainCpldVersion->GetReadVal() >> 16;
}

bool DTmSupportCntrlStd::VersionsRead() const
{
    constexpr uint32_t Unread = 0xFFFFFFFFu;
    return m_mainCpldVersion->GetReadVal() != Unread && m_fpgaVersion->GetReadVal() != Unread;
}

uint32_t DTmSupportCntrlStd::GetCpldAVersion() const
{
    return m_cpldAVersion->GetReadVal();
}

uint32_t DTmSupportCntrlStd::GetCpldBVersion() const
{
    return m_cpldBVersion->GetReadVal();
}

DDrStatus DTmSupportCntrlStd::EnableCpldWork()
{
    m_control.XListAdd(*m_cpldWork, HW_Control::WriteDev, 1);
    m_control.XListExe(nullptr, true);
    return DDrStatus();
}

std::string DTmSupportCntrlStd::GetFpgaPath() const
{
    return m_fpgaPath.Get();
}

DDrStatus DTmSupportCntrlStd::SetFpgaPath(const std::string& path)
{
    return m_fpgaPath.Set(path.c_str(), UTlAttrA::Consistency::SetOnly);
}

DDrStatus DTmSupportCntrlStd::Init()
{
    EnableCpldWork();
    return m_control.Read("Versions");
}

DDrStatus DTmSupportCntrlStd::ReadTemperature(int32_t sensor, double* celsius)
{
    if (sensor != 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    m_control.XListAdd(*m_temperature, HW_Control::ReadDev, 1);
    uint32_t value = 0;
    m_control.XListExe(&value, true);
    // A read the module never answered is no temperature.
    const DDrStatus read = m_control.XListStatus();
    if (read.GetSeverity() > 1) {
        return read;
    }
    // A 13-bit two's-complement count of sixteenths of a degree.
    const int32_t raw = static_cast<int32_t>(value & 0x1FFF) - ((value & 0x1000) != 0 ? 0x2000 : 0);
    if (celsius != nullptr) {
        *celsius = raw * 0.0625;
    }
    return read;
}

DDrStatus DTmSupportCntrlStd::UpdateFpga(bool flag, bool force)
{
    DDrStatus status;
    for (int32_t block = 0; block < NbrBlocks && status.GetCode() == 0; ++block) {
        const int32_t count = GetNbrDevices(block);
        if (count <= 0) {
            continue;
        }
        std::vector<std::string> paths;
        bool changed = false;
        for (int32_t index = 0; index < count; ++index) {
            char buffer[PathBufferSize] = {};
            if (DDrBitfileManager::FindFpgaFilePath(m_desc, buffer, PathBufferSize) != 0) {
                buffer[0] = '\0';
            }
            paths.emplace_back(buffer);
            changed = changed || paths.back() != m_lastLoaded[block][index];
        }
        if (!changed && !force) {
            continue;
        }
        char all[50];
        std::snprintf(all, sizeof all, "Block%1dDevAll", block + 1);
        ConfigLogicDevice(all, nullptr, ModifierClear, flag);
        for (int32_t index = 0; index < count && status.GetCode() == 0; ++index) {
            char one[30];
            std::snprintf(one, sizeof one, "Block%1dDev%1ld", block + 1, static_cast<long>(index + 1));
            const DDrStatus loaded = ConfigLogicDevice(one, paths[index].c_str(), ModifierLoad, flag);
            // A path counts as loaded only once its load went through, so a
            // failed load is tried again by the next update.
            m_lastLoaded[block][index] = loaded.GetSeverity() > 1 ? std::string() : paths[index];
            status = IsSimulated() ? DDrStatus() : loaded;
        }
    }
    return status;
}

DDrStatus DTmSupportCntrlStd::GetInfo(const char* key, void* value)
{
    const std::string upper = UpperCopy(key, NameLimit);
    auto blockAt = [&upper](size_t position, int32_t& block) {
        block = NumberAt(upper, position);
        return block >= 1 && block <= NbrBlocks;
    };
    int32_t block = 0;
    if (StartsWith(upper, "LOGDEVNBR")) {
        if (!blockAt(9, block)) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        if (value != nullptr) {
            StoreAnswer(value, GetNbrDevices(block - 1));
        }
        return DDrStatus();
    }
    if (StartsWith(upper, "LOGDEVTYPESTRING")) {
        if (!blockAt(16, block)) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        char name[256] = {};
        const int32_t code = DDrLogicDevFPGA::GetFPGATypeString(m_desc.GetlogDevType(block - 1), name);
        if (value != nullptr) {
            std::memcpy(value, name, std::strlen(name) + 1);
        }
        return code;
    }
    if (StartsWith(upper, "LOGDEVTYPE")) {
        if (!blockAt(10, block)) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        if (value != nullptr) {
            StoreAnswer(value, m_desc.GetlogDevType(block - 1));
        }
        return DDrStatus();
    }
    if (StartsWith(upper, "LOGDEVUSERREGS")) {
        // A block without logic devices answers as one without firmware.
        DDrLogicDevFPGA* const first = blockAt(14, block) ? GetLogicDevice(block - 1, 0) : nullptr;
        DDrFpgaFirmware* const firmware = first != nullptr ? first->GetFirmwareP() : nullptr;
        if (firmware == nullptr) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        if (value != nullptr) {
            StoreAnswer(value, firmware->GetNbrUserRegs());
        }
        return DDrStatus();
    }
    if (StartsWith(upper, "LOGDEVHDR")) {
        DeviceName name{};
        const DDrStatus parsed = ExtractDeviceType(upper.c_str() + 9, name);
        if (parsed.GetCode() != 0) {
            return parsed;
        }
        if (name.kind != KindFpgaBlock) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        DDrLogicDevFPGA* device = nullptr;
        const DDrStatus found = FindBlockDevice(name, device);
        if (found.GetCode() != 0) {
            return found;
        }
        // The header's field names are case-sensitive: the item keeps the
        // caller's case.
        const std::string item = upper.size() > HeaderItemStart
                                     ? std::string(key + HeaderItemStart, upper.size() - HeaderItemStart)
                                     : std::string();
        return device->GetHdrInfo(item.c_str(), static_cast<char*>(value));
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}

DDrStatus DTmSupportCntrlStd::LogicDeviceIO(const char* device, int32_t reg, int32_t nbrValues, int32_t* data,
                                            int32_t readWrite, int32_t modifier, bool flag)
{
    DeviceName name{};
    const DDrStatus parsed = ExtractDeviceType(device, name);
    if (parsed.GetCode() != 0) {
        return parsed;
    }
    if (name.kind == KindEeprom) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (name.kind != KindFpgaBlock) {
        return DDrStatus();
    }
    DDrLogicDevFPGA* logicDevice = nullptr;
    const DDrStatus found = FindBlockDevice(name, logicDevice);
    if (found.GetCode() != 0) {
        return found;
    }
    return logicDevice->LogicDeviceIO(reg, nbrValues, data, readWrite, modifier, flag);
}

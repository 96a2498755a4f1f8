#include "AWgSupportCntrlStd.h"

#include "AWgDesc.h"
#include "AWgTimebaseSetupStd.h"
#include "DDrDevice.h"
#include "DDrLogicDevCPLDFe.h"
#include "DDrLogicDevFPGA.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Where the item of a "LOGDEVHDR" request begins: after "LOGDEVHDR",
// "BLOCK", one digit, "DEV" and one digit.
constexpr size_t HeaderItemStart = 19;
constexpr int32_t ModeClear = 1;
constexpr uint32_t SequencerCommandMode3 = 0x01000000;
constexpr uint32_t SequencerCommandMode4 = 0x62000000;

std::string UpperCopy(const char* text, size_t limit)
{
    std::string copy = text != nullptr ? std::string(text, strnlen(text, limit)) : std::string();
    for (char& c : copy) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return copy;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The decimal number at a position; false when none is there.
bool NumberAt(const std::string& text, size_t position, int32_t& number)
{
    if (position >= text.size()) {
        return false;
    }
    const char* begin = text.c_str() + position;
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    number = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    return end != begin;
}

bool IsBlockNumber(int32_t block)
{
    return block >= 1 && block <= AWgSupportCntrlStd::NbrBlocks;
}

struct SequencerValues
{
    int64_t a = 0;
    int64_t b = 0;
    int64_t c = 0;
    uint32_t command = 0;
};

SequencerValues SequencerFor(const AWgTimebaseSetupStd& timebase)
{
    const int64_t group = timebase.GetGenGroup();
    int64_t waveform = 0;
    int64_t samples = 0;
    timebase.RealNbrSamples(timebase.GetNomSamples(), waveform, samples);
    const auto delay = static_cast<int64_t>(timebase.GetDelay()) / group;
    const auto trigger = static_cast<int64_t>(timebase.GetTrigPos()) / group;
    SequencerValues values;
    switch (timebase.GetGenMode()) {
    case 0:
        values.c = timebase.GetGenModeModif() * waveform;
        break;
    case 2:
        values.c = waveform;
        break;
    case 3:
        values.a = delay;
        values.command = SequencerCommandMode3;
        break;
    case 4:
        values.a = std::min(delay, waveform);
        values.b = trigger;
        values.c = delay - waveform + trigger;
        values.command = SequencerCommandMode4;
        break;
    default:
        break;
    }
    return values;
}

} // namespace

AWgSupportCntrlStd::AWgSupportCntrlStd(const AWgDesc& desc, HW_Control& control)
    : m_control(control), m_sequencerVariant(desc.Get(AWgDesc::Nf866uRg) != 0),
      m_mainControl(std::make_unique<HW_Reg32BitWO>(&control, "Main Control Register 12", 0x344)),
      m_mainStatus(std::make_unique<HW_Reg32BitRO>(&control, "Main Status Register 12", 0x344)),
      m_cpldVersion(std::make_unique<HW_Reg32BitRO>(&control, "NFxxx CPLD Version Number", 0x34C)),
      m_temperature(std::make_unique<HW_Reg32BitWO>(&control, "NFxxx Temperature Level", 0xA80))
{
    for (int32_t block = 0; block < NbrBlocks; ++block) {
        const auto index = static_cast<size_t>(block);
        m_nbrDevs[index] = desc.GetNbrDevs(block);
        m_devType[index] = desc.GetDevType(block);
        m_devRegs[index] = desc.GetDevRegs(block);
        m_devProg[index] = desc.GetDevProg(block);
    }
    if (m_nbrDevs[0] >= 1 && m_devRegs[0] != 0) {
        m_multiAccess = std::make_unique<HW_Reg32BitWO>(&control, "FPGA MultiAccess Register", 0x318);
    }
    int32_t number = 0;
    for (int32_t block = 0; block < NbrBlocks; ++block) {
        const auto index = static_cast<size_t>(block);
        for (int32_t device = 0; device < m_nbrDevs[index]; ++device) {
            m_logicDevices[index].push_back(std::make_unique<DDrLogicDevFPGA>(
                &control, number++, m_devType[index], m_devRegs[index], m_devProg[index]));
        }
    }
}

AWgSupportCntrlStd::~AWgSupportCntrlStd() = default;

int32_t AWgSupportCntrlStd::GetNbrDevices(int32_t block) const
{
    return block >= 0 && block < NbrBlocks ? m_nbrDevs[static_cast<size_t>(block)] : 0;
}

DDrLogicDevFPGA* AWgSupportCntrlStd::GetLogicDevice(int32_t block, int32_t index) const
{
    if (block < 0 || block >= NbrBlocks || index < 0 ||
        index >= static_cast<int32_t>(m_logicDevices[static_cast<size_t>(block)].size())) {
        return nullptr;
    }
    return m_logicDevices[static_cast<size_t>(block)][static_cast<size_t>(index)].get();
}

void AWgSupportCntrlStd::AddToLoadLists(HW_Control& control)
{
    control.AddToList(m_cpldVersion.get(), "GenCPLDVersion");
    control.AddToList(m_temperature.get(), "GenTemperature");
}

DDrStatus AWgSupportCntrlStd::ExtractDeviceType(const char* name, int32_t& kind, int32_t& block,
                                                int32_t& device)
{
    const std::string upper = UpperCopy(name, NameLimit);
    size_t devAt = 0;
    if (StartsWith(upper, "BLOCK")) {
        kind = KindFpga;
        if (!NumberAt(upper, 5, block)) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        devAt = 6;
    } else if (StartsWith(upper, "CPLD1")) {
        kind = KindFrontEndCpld;
        devAt = 5;
    } else if (StartsWith(upper, "CPLD2")) {
        kind = KindMainCpld;
        devAt = 5;
    } else {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (upper.compare(devAt, 3, "DEV") != 0) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (upper.compare(devAt + 3, 3, "ALL") == 0) {
        device = 0;
        return DDrStatus();
    }
    if (!NumberAt(upper, devAt + 3, device) || device < 1) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    return DDrStatus();
}

DDrStatus AWgSupportCntrlStd::FindFpga(int32_t block, int32_t device, DDrLogicDevFPGA*& found) const
{
    if (!IsBlockNumber(block) || device < 1 || device > GetNbrDevices(block - 1)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    found = GetLogicDevice(block - 1, device - 1);
    return found != nullptr ? DDrStatus() : DDrStatus(MORVANE_ERROR_PARAM_STRING_INVALID);
}

DDrStatus AWgSupportCntrlStd::LogicDeviceIO(const char* device, int32_t reg, int32_t nbrValues,
                                            int32_t* values, int32_t readWrite, int32_t flags, bool internal)
{
    int32_t kind = 0;
    int32_t block = 0;
    int32_t number = 0;
    const DDrStatus parsed = ExtractDeviceType(device, kind, block, number);
    if (parsed.GetCode() != 0) {
        return parsed;
    }
    if (kind != KindFpga) {
        return DDrStatus();
    }
    DDrLogicDevFPGA* fpga = nullptr;
    const DDrStatus found = FindFpga(block, number, fpga);
    if (found.GetCode() != 0) {
        return found;
    }
    return fpga->LogicDeviceIO(reg, nbrValues, values, readWrite, flags, internal);
}

DDrStatus AWgSupportCntrlStd::ConfigFpgaBlock(int32_t block, int32_t device, const char* file, int32_t mode)
{
    if (!IsBlockNumber(block)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    auto configure = [file, mode](DDrLogicDevFPGA& fpga) {
        return mode == ModeClear ? fpga.Clear() : fpga.Program(file != nullptr ? file : "", mode);
    };
    if (device != 0) {
        DDrLogicDevFPGA* fpga = nullptr;
        const DDrStatus found = FindFpga(block, device, fpga);
        return found.GetCode() != 0 ? found : configure(*fpga);
    }
    DDrStatus status;
    for (const auto& fpga : m_logicDevices[static_cast<size_t>(block - 1)]) {
        status.KeepWorse(configure(*fpga));
    }
    return status;
}

DDrStatus AWgSupportCntrlStd::ConfigLogicDevice(const char* device, const char* file, int32_t mode, bool)
{
    int32_t kind = 0;
    int32_t block = 0;
    int32_t number = 0;
    const DDrStatus parsed = ExtractDeviceType(device, kind, block, number);
    if (parsed.GetCode() != 0) {
        return parsed;
    }
    switch (kind) {
    case KindFrontEndCpld: {
        DDrLogicDevCPLDFe cpld(&m_control);
        return cpld.Program(number, file != nullptr ? file : "", mode);
    }
    case KindMainCpld: {
        auto* const bus = dynamic_cast<DDrDevice*>(&m_control.GetDevice());
        return bus != nullptr ? bus->ProgramMainCPLD(file, mode) : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    }
    default:
        return ConfigFpgaBlock(block, number, file, mode);
    }
}

int32_t AWgSupportCntrlStd::ConfigureForNewSetup(const AWgTimebaseSetupStd& timebase)
{
    m_sequencerStatus = DDrStatus();
    if (!m_sequencerVariant) {
        return 0;
    }
    DDrLogicDevFPGA* const first = GetLogicDevice(0, 0);
    const DDrFpgaFirmwareGeneric* const firmware = first != nullptr ? first->GetFirmwareP() : nullptr;
    HW_Reg32Bit* const start = firmware != nullptr ? firmware->GetRegP(SequencerStartReg) : nullptr;
    HW_Reg32Bit* const data = firmware != nullptr ? firmware->GetRegP(SequencerDataReg) : nullptr;
    HW_Reg32Bit* const command = firmware != nullptr ? firmware->GetRegP(SequencerCommandReg) : nullptr;
    // Without the sequencer's registers there is nothing to program.
    if (start == nullptr || data == nullptr || command == nullptr) {
        return 0;
    }
    const SequencerValues values = SequencerFor(timebase);
    m_control.XListAdd(*start, HW_Control::WriteDev, 0);
    for (int64_t value : {values.a, values.b, values.c}) {
        const auto low = static_cast<uint32_t>(value);
        for (int32_t byte = 0; byte < 4; ++byte) {
            m_control.XListAdd(*data, HW_Control::WriteDev, ((low >> (8 * byte)) & 0xFFu) << 24);
        }
    }
    m_control.XListAdd(*command, HW_Control::WriteDev, values.command);
    m_control.XListExe(nullptr, true);
    m_sequencerStatus = m_control.XListStatus();
    return 0;
}

DDrStatus AWgSupportCntrlStd::GetCPLDVersion(uint32_t& version)
{
    const DDrStatus read(m_control.Read("GenCPLDVersion"));
    if (read.GetSeverity() < 2) {
        version = m_cpldVersion->GetReadVal() >> 16;
    }
    return read;
}

void AWgSupportCntrlStd::SetTemperatureThreshold(double degrees)
{
    // In doubles: any threshold, however large, lands on the 8-bit code.
    const double code = std::clamp(std::trunc(degrees * 2.5 + 7.0), 0.0, 255.0);
    m_temperature->SetVal(static_cast<uint32_t>(std::isnan(code) ? 0.0 : code) << 20);
}

DDrStatus AWgSupportCntrlStd::GetInfo(const char* request, void* result)
{
    const std::string upper = UpperCopy(request, NameLimit);
    int32_t block = 0;
    if (StartsWith(upper, "LOGDEVNBR") || StartsWith(upper, "LOGDEVTYPE")) {
        const bool count = StartsWith(upper, "LOGDEVNBR");
        if (!NumberAt(upper, count ? 9 : 10, block) || !IsBlockNumber(block)) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        if (result != nullptr) {
            const auto index = static_cast<size_t>(block - 1);
            const int32_t value = count ? m_nbrDevs[index] : static_cast<int32_t>(m_devType[index]);
            std::memcpy(result, &value, sizeof value);
        }
        return DDrStatus();
    }
    if (StartsWith(upper, "LOGDEVHDR")) {
        int32_t kind = 0;
        int32_t device = 0;
        const DDrStatus parsed = ExtractDeviceType(upper.c_str() + 9, kind, block, device);
        if (parsed.GetCode() != 0) {
            return parsed;
        }
        if (kind != KindFpga) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        DDrLogicDevFPGA* fpga = nullptr;
        const DDrStatus found = FindFpga(block, device, fpga);
        if (found.GetCode() != 0) {
            return found;
        }
        // The item keeps the caller's case.
        const size_t length = strnlen(request, NameLimit);
        const std::string item = length > HeaderItemStart
                                     ? std::string(request + HeaderItemStart, length - HeaderItemStart)
                                     : std::string();
        return fpga->GetHdrInfo(item.c_str(), static_cast<char*>(result));
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}

#include "TRcSupportCntrl.h"

#include "TRcRegisterCoding.h"

#include "DDrBoardId.h"
#include "DDrFpgaFirmware.h"
#include "DDrLogicDevFPGA.h"
#include "DDrLogicDevFPGAWithDDr.h"
#include "DDrLogicDevFpgaGltComm.h"
#include "DDrLogicDevFpgaGltProc.h"
#include "DDrLogicDevId.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcDescSupportA.h"
#include "TRcInstrSetup.h"
#include "TRcSupportSetup.h"
#include "TRcTempFpgaCntrl.h"
#include "TRcTempMAXIM662XCntrl.h"
#include "TRcTempTreshChipCntrl.h"
#include "UTlAttrList.h"
#include "UTlFile.h"
#include "UTlIniFile.h"
#include "Z_String.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace {

constexpr const char* SupportFlashPrefix = "FLASH::";
constexpr int32_t SupportFpgaProtocol = DDrLogicDevId::PROTOCOL_FPGA;
constexpr int32_t SupportProgram = 0;
constexpr int32_t SupportClear = 1;
constexpr int32_t SupportProgramRetry = 3;
constexpr MvFPGARegConf SupportRegConfBrisa = 3;
constexpr MvFPGALinks SupportLinksGlt = 3;
constexpr TRcDescBoardA::SupportType SupportWithoutFirmware = 2;
constexpr uint32_t SupportModuleShift = 24;
constexpr size_t SupportKeyLength = 255;
constexpr size_t SupportHeaderItem = 19;
constexpr int32_t SupportSlowIO1 = 1;
constexpr int32_t SupportSlowIO2 = 2;
constexpr int32_t SupportVetoSignal = 8;
constexpr double SupportVetoUnit = 3e-8;
constexpr int32_t SupportTrigOutIO = 9;
constexpr int32_t SupportTrigOutMask = 0x200;
constexpr int32_t SupportPxiStarIO = 12;
constexpr uint32_t SupportPxiRef10MHz = 0x10000;
constexpr uint32_t SupportPxiSettling = 20000;
constexpr int32_t SupportFamilyRegister1 = 0x2028;
constexpr int32_t SupportFamilyRegister2 = 0x2428;

// A function-local static: ready before any constructor runs, whatever the
// order of static initialisation.
std::atomic<TRcSupportCntrl::RegConf3Maker>& SupportRegConf3Maker()
{
    static std::atomic<TRcSupportCntrl::RegConf3Maker> maker{nullptr};
    return maker;
}

// The process's record of the file failure that a load's status answers
// for, taken while it still does: the devices loaded after it read their
// files to the end, which leaves the record at success.
void SupportKeepFileFailure(std::optional<UTlFile::LastFailure>& kept, const DDrStatus& status)
{
    if (!kept.has_value() && status.GetSeverity() > 1 &&
        UTlFile::GlobalGetLastErrorAsMorvaneError() == status.GetCode()) {
        kept = UTlFile::GetLastFailure();
    }
}

// Gives the status's message back its file when later loads wrote the
// record over.
void SupportRestoreFileFailure(const std::optional<UTlFile::LastFailure>& kept, const DDrStatus& status)
{
    if (kept.has_value() && UTlFile::ErrorNumberAsMorvaneError(kept->errorNumber) == status.GetCode() &&
        UTlFile::GlobalGetLastErrorAsMorvaneError() != status.GetCode()) {
        UTlFile::RestoreLastFailure(*kept);
    }
}

bool SupportIsOneOf(const char* model, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(),
                       [model](const char* name) { return std::strcmp(model, name) == 0; });
}

bool SupportStartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

int32_t SupportSignalOf(const TRcSupportSetup* support, int32_t index)
{
    const TRcSupportControlIO* io = support != nullptr ? support->GetSetupOfControlIO(index) : nullptr;
    return io != nullptr ? io->GetSignal() : 0;
}

// A count of whole veto units, rounded half up and kept within the register.
uint32_t SupportVetoCount(double seconds)
{
    const double units = std::trunc(seconds / SupportVetoUnit + 0.5);
    return units > 0.0 ? static_cast<uint32_t>(std::min(units, 4294967295.0)) : 0;
}

uint32_t SupportCode(int64_t code, int64_t last)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(code, 0, last)) << 20;
}

} // namespace

TRcSupportCntrl::TRcSupportCntrl(DDrPartList& partList, TRcCalPartList& calPartList, UTlAttrList& attrList,
                                 const TRcDescBoardA& boardDesc, const TRcDescSupportA& supportDesc,
                                 HW_Control* control, const UTlIniFile& iniFile, const std::string& modelName)
    : m_boardDesc(&boardDesc), m_supportDesc(&supportDesc), m_control(control), m_attrList(&attrList),
      m_iniFile(&iniFile),
      m_fpgaPathAttr("m_fpgaPath", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                     static_cast<int32_t>(static_cast<uint32_t>(control->GetBoardId()) << SupportModuleShift),
                     "fpgaPath"),
      m_modelName(modelName),
      m_mainControl2(std::make_unique<HW_Reg32BitWO>(control, "Main Control Register 2", 0x304)),
      m_mainStatus2(std::make_unique<HW_Reg32BitRO>(control, "Main Status Register 2", 0x304)),
      m_interruptClear2(std::make_unique<HW_Reg32BitWO>(control, "Interrupt Clear Register 2", 0x310))
{
    MakeTemperatureSensors();
    const int32_t controlIOs = supportDesc.GetControlIOs();
    if (controlIOs != 0 && boardDesc.GetSupportType() != SupportWithoutFirmware) {
        m_hasSlowIO = true;
        m_slowIO = std::make_unique<HW_Reg32BitWO>(control, "Slow IO A/B", 0xA04);
    }
    if ((controlIOs & SupportTrigOutMask) != 0) {
        const int32_t trigType = boardDesc.GetTriggerType();
        m_trigOutOffset = std::make_unique<HW_Reg32BitWO>(control, "TrigOut Offset",
                                                          trigType == 1 || trigType == 3 ? 0xA18 : 0xA34);
    }
    if (supportDesc.GetHasTrigVeto()) {
        m_trigVeto = std::make_unique<HW_Reg32BitWO>(control, "Trigger Veto", 0x340);
    }
    m_fpgaType = {supportDesc.GetLogDevType0(), supportDesc.GetLogDevType1(), supportDesc.GetLogDevType2(),
                  supportDesc.GetLogDevType3()};
    m_fpgaRegConf = {supportDesc.GetLogDevRegs0(), supportDesc.GetLogDevRegs1(), supportDesc.GetLogDevRegs2(),
                     supportDesc.GetLogDevRegs3()};
    if (supportDesc.GetNbrLogDevs(0) > 0 && m_fpgaRegConf[0] != 0) {
        m_multiAccess = std::make_unique<HW_Reg32BitWO>(control, "FPGA MultiAccess Register", 0x318);
    }
    if (supportDesc.GetPxiRegisterPresent()) {
        m_pxiConfig = std::make_unique<HW_Reg32BitWO>(control, "PXI Configuration Register", 0xAA0);
    }
    int32_t index = 0;
    for (int32_t block = 0; block < NbrBlocks; ++block) {
        m_fpgaProg[static_cast<size_t>(block)] = supportDesc.GetLogDevProg(block);
        // The count is a 4-bit field of the descriptor; the names kept
        // hold eight devices a block.
        const int32_t count = std::min(supportDesc.GetNbrLogDevs(block), MaxDevicesPerBlock);
        auto& devices = m_fpgaDevices[static_cast<size_t>(block)];
        for (int32_t device = 0; device < count; ++device) {
            std::unique_ptr<DDrLogicDevFpgaA> made = MakeDevice(partList, calPartList, block, device, index);
            if (!made) {
                break;
            }
            devices.push_back(std::move(made));
            ++index;
        }
        m_nbrDevices[static_cast<size_t>(block)] = static_cast<int32_t>(devices.size());
    }
    m_fpgaPathAttr.Set("", UTlAttrA::Consistency::SetOnly);
    m_attrList->AddAttribute(&m_fpgaPathAttr);
}

TRcSupportCntrl::~TRcSupportCntrl()
{
    m_attrList->RemoveAttribute(&m_fpgaPathAttr);
}

void TRcSupportCntrl::MakeTemperatureSensors()
{
    UTlAttrList& list = *m_attrList;
    const TRcDescBoardA& desc = *m_boardDesc;
    auto maxim = [&](TRcTempCntrlA::Position position) {
        return std::make_unique<TRcTempMAXIM662XCntrl>(list, desc, m_control, position);
    };
    const TRcDescBoardA::TemperatureConfig conf = desc.GetTemperatureConf();
    if (conf < 1 || conf > 6) {
        m_mainTemp = std::make_unique<TRcTempTreshChipCntrl>(list, desc, m_control, TRcTempCntrlA::MainBoard);
        return;
    }
    m_mainTemp = maxim(TRcTempCntrlA::MainBoard);
    if (conf == 1) {
        return;
    }
    m_fenTemp = maxim(TRcTempCntrlA::Fen);
    if (conf == 2 || conf == 3) {
        const int32_t adcs = std::min(desc.GetNbrOfADCsPerChannel() * desc.GetNbrOfDigChannels(), 8);
        for (int32_t adc = 0; adc < adcs; ++adc) {
            m_adcTemp[static_cast<size_t>(adc)] = maxim(TRcTempCntrlA::Adc0 + adc);
        }
    }
    if (conf == 3 || conf == 4) {
        m_fpgaBusTemp = maxim(TRcTempCntrlA::FpgaBus);
    }
    if (conf == 5) {
        m_fpgaTemp[0] = std::make_unique<TRcTempFpgaCntrl>(list, m_control, 0, 0xB60);
        m_fpgaTemp[1] = std::make_unique<TRcTempFpgaCntrl>(list, m_control, 1, 0xB68);
    }
}

TRcSupportCntrl::RegConf3Maker TRcSupportCntrl::SetRegConf3Maker(RegConf3Maker maker)
{
    return SupportRegConf3Maker().exchange(maker);
}

// The devices of register configuration 3 are made by their family.
std::unique_ptr<DDrLogicDevFpgaA> TRcSupportCntrl::MakeDevice(DDrPartList& partList,
                                                              TRcCalPartList& calPartList, int32_t block,
                                                              int32_t device, int32_t index)
{
    const auto slot = static_cast<size_t>(block);
    const MvFPGAType type = m_fpgaType[slot];
    const MvFPGARegConf regConf = m_fpgaRegConf[slot];
    const MvFPGAProg prog = m_fpgaProg[slot];
    if (m_supportDesc->GetFpgaMemory() == 1 && block == 0 && device == 0) {
        return std::make_unique<DDrLogicDevFPGAWithDDr>(partList, calPartList, *m_attrList, m_control, index,
                                                        type, regConf, prog);
    }
    if (m_boardDesc->GetFPGALinks() == SupportLinksGlt) {
        if (block == 1 && device == 0) {
            return std::make_unique<DDrLogicDevFpgaGltComm>(partList, calPartList, *m_boardDesc, *m_attrList,
                                                            m_control, type, prog);
        }
        return std::make_unique<DDrLogicDevFpgaGltProc>(m_control, *m_boardDesc, type, prog);
    }
    if (regConf == SupportRegConfBrisa) {
        const RegConf3Maker maker = SupportRegConf3Maker().load();
        return maker != nullptr ? maker(m_control, index, type, regConf, prog) : nullptr;
    }
    return std::make_unique<DDrLogicDevFPGA>(m_control, index, type, regConf, prog);
}

DDrLogicDevFpgaA* TRcSupportCntrl::GetFPGA(int32_t block, int32_t device) const
{
    if (block < 0 || block >= NbrBlocks || device < 0 || device >= m_nbrDevices[static_cast<size_t>(block)]) {
        return nullptr;
    }
    return m_fpgaDevices[static_cast<size_t>(block)][static_cast<size_t>(device)].get();
}

int32_t TRcSupportCntrl::GetNbrDevices(int32_t block) const
{
    return block >= 0 && block < NbrBlocks ? m_nbrDevices[static_cast<size_t>(block)] : 0;
}

const std::string& TRcSupportCntrl::GetLoadedName(int32_t block, int32_t device) const
{
    static const std::string none;
    if (block < 0 || block >= NbrBlocks || device < 0 || device >= MaxDevicesPerBlock) {
        return none;
    }
    return m_loadedNames[static_cast<size_t>(block)][static_cast<size_t>(device)];
}

std::string TRcSupportCntrl::GetFpgaPath() const
{
    return m_fpgaPathAttr.Get();
}

DDrStatus TRcSupportCntrl::SetFpgaPath(const Z_String& path, const UTlAttrA::Consistency& consistency)
{
    return m_fpgaPathAttr.Set(path.Data(), consistency);
}

std::string TRcSupportCntrl::RetrieveFilePathFromIniFile() const
{
    return m_iniFile->GetValue("FPGAPATH=");
}

std::string TRcSupportCntrl::FamilyFileName(const char* family) const
{
    std::string name = family;
    if (m_boardDesc->GetIsNotRevA()) {
        name += "_RevD";
    }
    if (m_supportDesc->GetHasFPGA1M()) {
        name += "_F1M";
    }
    return name;
}

std::string TRcSupportCntrl::BuildKV136FamilyFileName() const
{
    return FamilyFileName("KV136_KV165_KV164");
}

std::string TRcSupportCntrl::BuildKX996FamilyFileName() const
{
    return FamilyFileName("KX996_KX915_KX914");
}

std::string TRcSupportCntrl::BuildFPGAFileName(const Z_String& model, const TRcDescBoardA::AcqMode& mode,
                                               int32_t position) const
{
    const char* name = model.Data() != nullptr ? model.Data() : "";
    const std::string& given = m_iniFile->GetValue((std::string(name) + "=").c_str());
    if (!given.empty()) {
        return given;
    }
    const bool odd = position == 1 || position == 3;
    const bool even = position == 2 || position == 4;
    char formatted[40] = "";
    std::string result;
    if (SupportIsOneOf(name, {"HQ896", "HQ810", "HQ836", "HQ860"})) {
        result = "HQ896_HQ810_HQ836_HQ860";
        if (mode == TRcDescBoardA::AcqAverager) {
            result += "_Averager";
        } else if (mode == TRcDescBoardA::AcqPingPong || mode == TRcDescBoardA::AcqSSR) {
            result += "_SSR";
        } else if (mode == TRcDescBoardA::AcqPeakTDC) {
            result += "_AdvTDC";
        }
    } else if (SupportIsOneOf(name, {"KX996", "KX915", "KX914"})) {
        result = BuildKX996FamilyFileName();
    } else if (SupportIsOneOf(name, {"KV136", "KV165", "KV164"})) {
        result = BuildKV136FamilyFileName();
    } else if (SupportIsOneOf(name, {"HQ366", "HQ866"})) {
        result = odd ? "HQ366FPGA1_HQ866FPGA1and3" : even ? "HQ366FPGA2_HQ866FPGA2and4" : "";
    } else if (SupportIsOneOf(name, {"HQ363", "HQ863"})) {
        result = odd ? "HQ363FPGA1_HQ863FPGA1and3" : even ? "HQ363FPGA2_HQ863FPGA2and4" : "";
    } else if (SupportIsOneOf(name, {"NF866", "NF863"})) {
        result = std::string(name) + "DefaultFPGA" + std::to_string(position);
    } else if (SupportIsOneOf(name, {"HZ836", "WZ836", "HZ896", "WZ896"})) {
        result = name;
        if (m_supportDesc->GetHasFrqDet()) {
            result += "FrqDet";
        } else if (m_supportDesc->GetFpgaMemory() == 1) {
            result += "MEM";
        }
    } else if (SupportIsOneOf(name, {"ZNT8966", "XNT9966", "QNT9066", "QNT8677"})) {
        if (position == 2 && m_supportDesc->GetLogDevType1() == 15) {
            std::snprintf(formatted, 20, "%sFPGA%dEnhDPU", name, 2);
        } else if (position == 2 && m_supportDesc->GetLinkSpeed25()) {
            std::snprintf(formatted, 20, "%sFPGA%dL25", name, 2);
        } else {
            std::snprintf(formatted, 20, "%sFPGA%d", name, static_cast<int>(position));
        }
        result = formatted;
    } else if (SupportIsOneOf(name, {"FRT3066", "FRT1066", "FRT9566"})) {
        if (position == 2 && m_supportDesc->GetLogDevType1() == 15) {
            std::snprintf(formatted, 40, "FRT3066_FRT1066_FRT9566FPGA%dEnhDPU", 2);
        } else if (position == 2 && m_supportDesc->GetLinkSpeed25()) {
            std::snprintf(formatted, 40, "FRT3066_FRT1066_FRT9566FPGA%dL25", 2);
        } else {
            std::snprintf(formatted, 40, "FRT3066_FRT1066_FRT9566FPGA%d", static_cast<int>(position));
        }
        result = formatted;
    } else {
        result = std::string(name) + "FPGA" + std::to_string(position);
    }
    return result + ".bit";
}

bool TRcSupportCntrl::HoldsFirmware() const
{
    for (int32_t block = 0; block < NbrBlocks; ++block) {
        for (int32_t device = 0; device < m_nbrDevices[static_cast<size_t>(block)]; ++device) {
            const DDrLogicDevFpgaA* fpga = GetFPGA(block, device);
            if (GetLoadedName(block, device).empty() && (fpga == nullptr || !fpga->IsProgrammedFromFlash())) {
                return false;
            }
        }
    }
    return true;
}

bool TRcSupportCntrl::TakesSameFirmware(const TRcDescBoardA::AcqMode& one,
                                        const TRcDescBoardA::AcqMode& other) const
{
    if (m_boardDesc->GetSupportType() == SupportWithoutFirmware) {
        return true;
    }
    int32_t position = 1;
    for (int32_t block = 0; block < NbrBlocks; ++block) {
        const int32_t count = m_nbrDevices[static_cast<size_t>(block)];
        for (int32_t device = 0; device < count; ++device) {
            if (BuildFPGAFileName(m_modelName.c_str(), one, position + device) !=
                BuildFPGAFileName(m_modelName.c_str(), other, position + device)) {
                return false;
            }
        }
        position += std::max(count, 0);
    }
    return true;
}

std::string TRcSupportCntrl::NewFileName(int32_t block, int32_t device, const std::string& base,
                                         int32_t flashIndex) const
{
    const std::string path = GetFpgaPath();
    const std::string fromFile = path.empty() ? base : path + "/" + base;
    const bool fromFlash = SupportStartsWith(GetLoadedName(block, device), SupportFlashPrefix) ||
                           GetFPGA(block, device)->IsProgrammedFromFlash();
    if (flashIndex > 0 || (flashIndex == -1 && fromFlash)) {
        return SupportFlashPrefix + base;
    }
    return fromFile;
}

int32_t TRcSupportCntrl::UpdateFPGAs(const TRcDescBoardA::AcqMode& mode, int32_t flashIndex, bool force, bool,
                                     bool* changed)
{
    if (m_boardDesc->GetSupportType() == SupportWithoutFirmware) {
        return 0;
    }
    DDrStatus status;
    std::optional<UTlFile::LastFailure> fileFailure;
    bool anyChanged = false;
    int32_t position = 1;
    int32_t reprogrammed = 0;
    for (int32_t block = 0; block < NbrBlocks; ++block) {
        const int32_t count = m_nbrDevices[static_cast<size_t>(block)];
        if (count <= 0) {
            continue;
        }
        std::vector<std::string> bases(static_cast<size_t>(count));
        std::vector<std::string> names(static_cast<size_t>(count));
        bool needsLoading = false;
        for (int32_t device = 0; device < count; ++device) {
            const auto i = static_cast<size_t>(device);
            bases[i] = BuildFPGAFileName(m_modelName.c_str(), mode, position + device);
            names[i] = NewFileName(block, device, bases[i], flashIndex);
            needsLoading = needsLoading || (names[i] != GetLoadedName(block, device) &&
                                            !GetFPGA(block, device)->IsProgrammedFromFlash());
        }
        if (needsLoading || force) {
            anyChanged = true;
            // The clear forgets what the devices held; a failed load goes
            // back to the file each had before it.
            const std::array<std::string, MaxDevicesPerBlock> previous =
                m_loadedNames[static_cast<size_t>(block)];
            ConfigLogicDevice(DDrLogicDevId(DDrLogicDevId::PROTOCOL_FPGA, block + 1, 0, 0), nullptr,
                              SupportClear);
            for (int32_t device = 0; device < count; ++device) {
                const auto i = static_cast<size_t>(device);
                std::string& recorded = m_loadedNames[static_cast<size_t>(block)][i];
                if (flashIndex > 0) {
                    const DDrStatus loaded = ConfigLogicDevice(
                        DDrLogicDevId(DDrLogicDevId::PROTOCOL_FPGA, block + 1, device + 1, flashIndex),
                        nullptr, SupportProgram);
                    status.KeepWorse(loaded);
                    Record(recorded, names[i], loaded);
                    continue;
                }
                const DDrLogicDevId id(DDrLogicDevId::PROTOCOL_FPGA, block + 1, device + 1, 0);
                // What the devices before this one gave: a retry of this one
                // from the firmware folder answers for this device only.
                const DDrStatus before = status;
                DDrStatus loaded = ConfigLogicDevice(id, names[i].c_str(), SupportProgram);
                status.KeepWorse(loaded);
                if (status.GetCode() == MORVANE_ERROR_FILE_NOT_FOUND) {
                    if (GetFpgaPath().empty()) {
                        SetFpgaPath(RetrieveFilePathFromIniFile().c_str(), UTlAttrA::Consistency::SetOnly);
                    }
                    const std::string path = GetFpgaPath();
                    const std::string retried = path.empty() ? bases[i] : path + "/" + bases[i];
                    if (retried != names[i]) {
                        names[i] = retried;
                        loaded = ConfigLogicDevice(id, retried.c_str(), SupportProgram);
                        status = before;
                        status.KeepWorse(loaded);
                    }
                }
                SupportKeepFileFailure(fileFailure, status);
                if (status.GetSeverity() > 1 && !previous[i].empty()) {
                    loaded = ConfigLogicDevice(id, previous[i].c_str(), SupportProgram);
                    names[i] = previous[i];
                }
                Record(recorded, names[i], loaded);
            }
            reprogrammed += count;
        }
        position += count;
    }
    if (changed != nullptr) {
        *changed = anyChanged;
    }
    if (reprogrammed > 0 && SupportIsOneOf(m_modelName.c_str(), {"HQ896", "HQ810", "HQ836", "HQ860"})) {
        status.KeepWorse(ReloadFamilyRegisters());
    }
    SupportRestoreFileFailure(fileFailure, status);
    return status.GetCode();
}

// Only a device that took its file holds it: a failed load leaves the name
// unrecorded, so that the next update loads the device again and reports
// what it finds.
void TRcSupportCntrl::Record(std::string& recorded, const std::string& name, const DDrStatus& loaded)
{
    recorded = loaded.GetSeverity() > 1 ? std::string() : name;
}

// The firmware of that family starts with two of its registers set; a
// module that refused them holds firmware that never started.
DDrStatus TRcSupportCntrl::ReloadFamilyRegisters()
{
    for (HW_RegisterA* reg : m_control->GetRegisters()) {
        if (reg->GetAddress() == SupportFamilyRegister1) {
            m_control->XListAdd(*reg, HW_Control::WriteDev, 0x20000);
        } else if (reg->GetAddress() == SupportFamilyRegister2) {
            m_control->XListAdd(*reg, HW_Control::WriteDev, 0x420000);
        }
    }
    m_control->XListAdd(*m_mainStatus2, HW_Control::ReadDev, 1);
    uint32_t status = 0;
    m_control->XListExe(&status, true);
    return m_control->XListStatus();
}

DDrStatus TRcSupportCntrl::ConfigLogicDevice(const DDrLogicDevId& id, const char* fileName, int32_t operation)
{
    if (id.m_protocol != SupportFpgaProtocol || id.m_block < 1 || id.m_block > NbrBlocks) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    const int32_t block = id.m_block - 1;
    const int32_t count = m_nbrDevices[static_cast<size_t>(block)];
    if (id.m_device != 0 && (id.m_device < 1 || id.m_device > count)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (operation != SupportProgram && operation != SupportProgramRetry && operation != SupportClear) {
        return VI_ERROR_PARAMETER4;
    }
    const int32_t first = id.m_device == 0 ? 0 : id.m_device - 1;
    const int32_t end = id.m_device == 0 ? count : id.m_device;
    DDrStatus status;
    for (int32_t device = first; device < end; ++device) {
        if (operation == SupportClear) {
            // A cleared device holds no firmware: the next update must load
            // it again, even when its mode asks for the same file.
            m_loadedNames[static_cast<size_t>(block)][static_cast<size_t>(device)].clear();
            status.KeepWorse(GetFPGA(block, device)->Clear());
        } else {
            // A device whose load failed holds no file an update may rely on
            // (one whose DONE never came is powered off): as after a clear,
            // the next update loads it again.
            std::string& recorded = m_loadedNames[static_cast<size_t>(block)][static_cast<size_t>(device)];
            DDrStatus loaded;
            // So does one whose load an exception (out of memory) cut short:
            // it may hold the file in part.
            try {
                loaded = ProgramFPGA(block, device, fileName, operation);
            } catch (...) {
                recorded.clear();
                throw;
            }
            if (loaded.GetSeverity() > 1) {
                recorded.clear();
            }
            status.KeepWorse(loaded);
        }
    }
    return status;
}

DDrStatus TRcSupportCntrl::ProgramFPGA(int32_t block, int32_t device, const char* fileName, int32_t option)
{
    DDrLogicDevFpgaA* fpga = GetFPGA(block, device);
    if (fpga == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    DDrStatus status = fpga->Program(fileName, option);
    const int32_t code = status.GetCode();
    if ((code == MORVANE_ERROR_FILE_NOT_FOUND || code == MORVANE_ERROR_PATH_NOT_FOUND) &&
        option == SupportProgramRetry && fileName != nullptr) {
        const std::string retried = RetrieveFilePathFromIniFile() + "/" + fileName;
        status = fpga->Program(retried.c_str(), SupportProgramRetry);
    }
    return status;
}

bool TRcSupportCntrl::IsDevInRange(const DDrLogicDevId& id) const
{
    return id.m_block >= 1 && id.m_block <= NbrBlocks && id.m_device >= 1 &&
           id.m_device <= m_nbrDevices[static_cast<size_t>(id.m_block - 1)];
}

int32_t TRcSupportCntrl::LogicDeviceIO(const DDrLogicDevId& id, int32_t registerId, uint32_t nbrValues,
                                       int32_t* data, int32_t readWrite, int32_t modifier, bool flag)
{
    if (data == nullptr && modifier != 4) {
        return VI_ERROR_PARAMETER5;
    }
    if (readWrite != 0 && readWrite != 1) {
        return VI_ERROR_PARAMETER6;
    }
    if (id.m_protocol == DDrLogicDevId::PROTOCOL_EEPROM || id.m_protocol == DDrLogicDevId::PROTOCOL_FLASH) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (id.m_protocol != SupportFpgaProtocol || !IsDevInRange(id)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    return GetFPGA(id.m_block - 1, id.m_device - 1)
        ->LogicDeviceIO(registerId, static_cast<int32_t>(nbrValues), data, readWrite, modifier, flag)
        .GetCode();
}

// The block number 1 to 4 that follows a key's prefix; -1 for any other.
int32_t TRcSupportCntrl::BlockOfInfoKey(const char* rest) const
{
    char* end = nullptr;
    const long block = std::strtol(rest, &end, 10);
    return end != rest && block >= 1 && block <= NbrBlocks ? static_cast<int32_t>(block) : -1;
}

int32_t TRcSupportCntrl::GetHeaderInfo(const char* key, const char* upper, void* value)
{
    DDrLogicDevId id;
    if (id.ExtractDeviceType(upper + std::strlen("LOGDEVHDR")).GetSeverity() > 1) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (id.m_protocol != SupportFpgaProtocol) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (!IsDevInRange(id)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    // The item follows a device name of ten characters; a shorter key has
    // none.
    const char* item = std::strlen(key) > SupportHeaderItem ? key + SupportHeaderItem : "";
    return GetFPGA(id.m_block - 1, id.m_device - 1)->GetHdrInfo(item, static_cast<char*>(value)).GetCode();
}

int32_t TRcSupportCntrl::GetInfo(const char* key, void* value)
{
    if (key == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (value == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string upper(key, strnlen(key, SupportKeyLength));
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The caller's answer buffer may lie at any byte (a block of bytes it
    // holds the answer in), so the number goes in by its bytes.
    const auto answer = [value](int32_t number) { std::memcpy(value, &number, sizeof number); };
    const auto matches = [&upper](const char* prefix) { return SupportStartsWith(upper, prefix); };
    const auto blockAfter = [&](const char* prefix) {
        return BlockOfInfoKey(upper.c_str() + std::strlen(prefix));
    };
    if (matches("LOGDEVDATALINKS")) {
        answer(DDrLogicDevFpgaA::GetNbrDataLinks(m_boardDesc->GetFPGALinks()));
        return 0;
    }
    if (matches("LOGDEVMBOFMEMORY")) {
        answer(DDrLogicDevFpgaA::GetNbrMBofMemory(m_supportDesc->GetFpgaMemory()));
        return 0;
    }
    if (matches("LOGDEVNBR") || matches("LOGDEVTYPESTRING") || matches("LOGDEVTYPE") ||
        matches("LOGDEVUSERREGS")) {
        const char* prefix = matches("LOGDEVNBR")          ? "LOGDEVNBR"
                             : matches("LOGDEVTYPESTRING") ? "LOGDEVTYPESTRING"
                             : matches("LOGDEVTYPE")       ? "LOGDEVTYPE"
                                                           : "LOGDEVUSERREGS";
        const int32_t block = blockAfter(prefix);
        if (block < 0) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        const auto slot = static_cast<size_t>(block - 1);
        if (matches("LOGDEVNBR")) {
            answer(m_nbrDevices[slot]);
        } else if (matches("LOGDEVTYPESTRING")) {
            return DDrLogicDevFPGA::GetFPGATypeString(m_fpgaType[slot], static_cast<char*>(value));
        } else if (matches("LOGDEVTYPE")) {
            answer(m_fpgaType[slot]);
        } else {
            DDrLogicDevFpgaA* first = GetFPGA(block - 1, 0);
            const DDrFpgaFirmware* firmware = first != nullptr ? first->GetFirmwareP() : nullptr;
            if (firmware == nullptr) {
                return MORVANE_ERROR_PARAM_STRING_INVALID;
            }
            answer(firmware->GetNbrUserRegs());
        }
        return 0;
    }
    if (matches("LOGDEVHDR")) {
        return GetHeaderInfo(key, upper.c_str(), value);
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}

std::string TRcSupportCntrl::GetFPGAInfos() const
{
    std::string infos;
    for (int32_t block = 0; block < NbrBlocks; ++block) {
        for (int32_t device = 0; device < m_nbrDevices[static_cast<size_t>(block)]; ++device) {
            DDrLogicDevFpgaA* fpga = GetFPGA(block, device);
            if (fpga == nullptr) {
                continue;
            }
            char line[255];
            std::snprintf(line, sizeof line, "FPGA Block%dDev%d: %s \n", static_cast<int>(block),
                          static_cast<int>(device), fpga->GetFPGAInfos().c_str());
            infos += line;
        }
    }
    return infos;
}

double TRcSupportCntrl::GetMainBoardTemperature(DDrDevice* device, int32_t location)
{
    TRcTempCntrlA* sensor = nullptr;
    if (location == TRcTempCntrlA::MainBoard) {
        sensor = m_mainTemp.get();
    } else if (location == TRcTempCntrlA::Fen) {
        sensor = m_fenTemp.get();
    } else if (location >= TRcTempCntrlA::Adc0 && location < TRcTempCntrlA::Adc0 + 4) {
        sensor = m_adcTemp[static_cast<size_t>(location - TRcTempCntrlA::Adc0)].get();
    } else if (location == TRcTempCntrlA::FpgaBus) {
        sensor = m_fpgaBusTemp.get();
    } else if (location == 11 || location == 12) {
        TRcTempFpgaCntrl* fpga = m_fpgaTemp[static_cast<size_t>(location - 11)].get();
        double degrees = -1.0;
        if (fpga != nullptr && fpga->ReadTemperature(&degrees) == 0) {
            return degrees;
        }
        return -1.0;
    }
    return sensor != nullptr ? static_cast<double>(sensor->GetMainBoardTemperature(device)) : -1.0;
}

DDrSettlingTime TRcSupportCntrl::ConfigureForInit(HW_ListExec& list, const TRcInstrSetup&)
{
    for (const auto& fpga : m_fpgaTemp) {
        if (fpga) {
            fpga->ConfigureForInit(list);
        }
    }
    return DDrSettlingTime();
}

void TRcSupportCntrl::Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value) const
{
    TRcRegisterCoding::Write(list, reg, value);
}

uint32_t TRcSupportCntrl::TrigOutOffset(const TRcInstrSetup&, int32_t signal) const
{
    // A level in millivolts in steps of 2500 / 128 (or 2500 / 2048) mV.
    const auto steps = [signal](int64_t scale) { return scale * signal / 2500; };
    switch (m_boardDesc->GetTriggerType()) {
    case 1:
        return SupportCode(128 + steps(128), 255);
    case 2:
    case 4:
        return SupportCode((m_boardDesc->GetTimebaseType() <= 5 ? 128 : 121) - steps(128), 255);
    case 3:
        return SupportCode(2048 - steps(2048), 4095);
    default:
        return 0;
    }
}

DDrSettlingTime TRcSupportCntrl::ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup)
{
    const TRcSupportSetup* support =
        setup.GetSupportSetup(DDrBoardId(static_cast<uint32_t>(m_control->GetBoardId())));
    DDrSettlingTime settling;
    if (m_hasSlowIO) {
        const int32_t signal1 = SupportSignalOf(support, SupportSlowIO1);
        const int32_t signal2 = SupportSignalOf(support, SupportSlowIO2);
        Write(list, m_slowIO.get(),
              static_cast<uint32_t>(signal1) * 0x10000 + static_cast<uint32_t>(signal2) * 0x200000);
        if (m_trigVeto) {
            uint32_t veto = 0;
            for (const int32_t io : {SupportSlowIO1, SupportSlowIO2}) {
                const TRcSupportControlIO* control =
                    support != nullptr ? support->GetSetupOfControlIO(io) : nullptr;
                if (control != nullptr && control->GetSignal() == SupportVetoSignal) {
                    veto = SupportVetoCount(control->GetQual2());
                }
            }
            Write(list, m_trigVeto.get(), veto);
        }
    }
    if (m_trigOutOffset) {
        Write(list, m_trigOutOffset.get(), TrigOutOffset(setup, SupportSignalOf(support, SupportTrigOutIO)));
    }
    if (m_pxiConfig) {
        uint32_t word = support != nullptr &&
                                support->ControlIOExists(TRcSupportSetup::ControlIOPxiRef10MHz) &&
                                SupportSignalOf(support, TRcSupportSetup::ControlIOPxiRef10MHz) == 1
                            ? SupportPxiRef10MHz
                            : 0;
        const int32_t star = SupportSignalOf(support, SupportPxiStarIO);
        word |= star == 1 ? 0x40000 : star == 2 ? 0x80000 : 0;
        Write(list, m_pxiConfig.get(), word);
        // After a failed list the word loaded may never have switched the
        // reference.
        if (((word ^ m_pxiConfig->GetLoadedVal()) & SupportPxiRef10MHz) != 0 ||
            (m_pxiCoded && !m_pxiConfig->HasKnownState())) {
            settling |= SupportPxiSettling;
        }
        m_pxiCoded = true;
    }
    if (list != nullptr) {
        list->AddSettling(settling);
    }
    return settling;
}

void TRcSupportCntrl::AddToLoadLists(HW_Control* control)
{
    m_loadListsAdded = true;
    for (HW_Reg32BitWO* reg : {m_slowIO.get(), m_trigOutOffset.get(), m_pxiConfig.get(), m_trigVeto.get()}) {
        if (reg != nullptr) {
            control->AddToList(reg, "FullSetup");
        }
    }
    m_mainTemp->AddToLoadLists(control);
}

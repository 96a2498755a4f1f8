#include "TRcBoardGLT9006.h"

#include "DDrDevice.h"
#include "DDrDeviceOpenForCall.h"
#include "DDrLog.h"
#include "DDrLogicDevEEPROM_SPI_GLT.h"
#include "DDrLogicDevFPGA.h"
#include "DDrLogicDevFlashFPGA.h"
#include "DDrLogicDevFlashRegisters.h"
#include "DDrLogicDevFlashStorage.h"
#include "DDrLogicDevId.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "MvVmeBoards.h"
#include "TRcBoardConfA.h"
#include "TRcBoardReadGLT9006.h"
#include "TRcDescGLT9006.h"
#include "TRcInstrSetup.h"
#include "TRcMezzQW1006.h"
#include "UTlAttrList.h"
#include "UTlIniFile.h"
#include "UTlTimer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int32_t Glt9006FpgaFlashImage = 7;
constexpr int32_t Glt9006SegmentDepth = 4096;
constexpr int32_t Glt9006ClockMode = 3;
constexpr int32_t Glt9006StoredEepromKind = 4;
constexpr uint32_t Glt9006WaitTimedOut = 0x8000;
constexpr uint32_t Glt9006WaitUnread = 0xFFFFFFFF;
constexpr int32_t Glt9006MaxChannels = 4;
constexpr MvFPGARegConf Glt9006FpgaRegConf = 7;
constexpr MvFPGAProg Glt9006FpgaProg = 1;
constexpr MvFPGAType Glt9006FpgaTypes[TRcBoardGLT9006::NbrFpgas] = {static_cast<MvFPGAType>(14),
                                                                    MvFPGATypeXC4VFX100};
constexpr int32_t Glt9006ProgramFromFile = 0;
constexpr int32_t Glt9006ClearFpga = 1;
constexpr int32_t Glt9006ProgramRetried = 3;
constexpr int32_t Glt9006ClearTable = 4;
constexpr uint32_t Glt9006HdrNameStart = 9;
constexpr uint32_t Glt9006HdrQueryStart = 19;

void Glt9006WriteWord(void* out, int32_t value)
{
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
}

// The number written at a position of the name; none when the name is
// shorter or holds no digit there.
bool Glt9006NumberAt(const std::string& name, size_t position, int32_t* value)
{
    if (position >= name.size() || std::isdigit(static_cast<unsigned char>(name[position])) == 0) {
        return false;
    }
    // Beyond 32 bits the nearest bound, as where long is 32 bits: the low 32
    // bits could name an existing block or FPGA.
    *value = static_cast<int32_t>(
        std::clamp<long>(std::strtol(name.c_str() + position, nullptr, 10), INT32_MIN, INT32_MAX));
    return true;
}

bool Glt9006FpgaNumberAt(const std::string& name, size_t position, int32_t* fpga)
{
    return Glt9006NumberAt(name, position, fpga) && (*fpga == 1 || *fpga == 2);
}

} // namespace

TRcBoardGLT9006::TRcBoardGLT9006(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardZkbus4(device, iniFile, geoMap), m_desc(dynamic_cast<const TRcDescGLT9006&>(GetBoardDesc()))
{}

TRcBoardGLT9006::~TRcBoardGLT9006() = default;

DDrBoard* TRcBoardGLT9006::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new TRcBoardGLT9006(device, iniFile, geoMap);
}

DDrStatus TRcBoardGLT9006::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                        const Visibility& visibility, int32_t value1, int32_t value2)
{
    const DDrStatus status =
        TRcBoardZkbus4::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() == 3) {
        return status;
    }
    const int32_t channels = m_desc.GetNbrOfChannels();
    if (channels < 0 || channels > Glt9006MaxChannels || channels % NbrMezzanines != 0) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    const int32_t perMezzanine = channels / m_desc.GetNbrOfMezzanines();
    UTlAttrList& attributes = *GetAttrList();
    for (int32_t index = 0; index < NbrMezzanines; ++index) {
        m_mezzanines[index] = std::make_unique<TRcMezzQW1006>(
            attributes, this, *GetCalTimers(), index, index * perMezzanine, value1, value2, GetIniFile());
    }
    m_reader = std::make_unique<TRcBoardReadGLT9006>(&GetDevice(), this, attributes, GetIniFile());
    m_eeprom = std::make_unique<DDrLogicDevEEPROM_SPI_GLT>(attributes, GetHW_Control(), GetBoardDesc(),
                                                           Glt9006StoredEepromKind);
    m_flashRegisters = std::make_unique<DDrLogicDevFlashRegisters>(GetHW_Control());
    m_flashFpga = std::make_unique<DDrLogicDevFlashFPGA>(m_progress, m_flashRegisters.get());
    m_flashStorage = std::make_unique<DDrLogicDevFlashStorage>(m_progress, m_flashRegisters.get(), 1);
    for (int32_t fpga = 0; fpga < NbrFpgas; ++fpga) {
        m_fpgas[fpga] = std::make_unique<DDrLogicDevFPGA>(GetHW_Control(), fpga, Glt9006FpgaTypes[fpga],
                                                          Glt9006FpgaRegConf, Glt9006FpgaProg);
    }
    m_progress.AddAttribute(attributes);
    return status;
}

DDrStatus TRcBoardGLT9006::Clean_Child()
{
    DDrStatus status;
    if (GetAttrList() != nullptr) {
        m_progress.RemoveAttribute(*GetAttrList());
    }
    status.KeepWorse(PowerDevice(false));
    for (auto& fpga : m_fpgas) {
        fpga.reset();
    }
    m_flashFpga.reset();
    m_flashStorage.reset();
    m_flashRegisters.reset();
    m_eeprom.reset();
    m_reader.reset();
    for (auto& mezzanine : m_mezzanines) {
        mezzanine.reset();
    }
    status.KeepWorse(TRcBoardZkbus4::Clean_Child());
    return status;
}

DDrStatus TRcBoardGLT9006::ClearedWhenSimulated(const DDrStatus& status) const
{
    if (GetDevice().IsSimulated() && status.GetSeverity() > 1) {
        return DDrStatus(0, status.GetCriticalRequest());
    }
    return status;
}

DDrStatus TRcBoardGLT9006::InitBoard(const char* text)
{
    HW_ListExec list(text);
    DDrStatus status;
    for (const auto& mezzanine : m_mezzanines) {
        if (mezzanine) {
            status.KeepWorse(mezzanine->Init(list));
        }
    }
    return ClearedWhenSimulated(status);
}

DDrStatus TRcBoardGLT9006::Init_Child(const TRcInstrSetup& setup, bool flag)
{
    DDrStatus status = TRcBoardZkbus4::Init_Child(setup, flag);
    status.KeepWorse(InitBoard("TRcBoardGLT9006::Init"));
    if (status.GetCode() == MORVANE_ERROR_IO_DEVICE_OFF) {
        return status;
    }
    status.KeepWorse(RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM());
    if (status.GetSeverity() <= 2) {
        UTlTimer timer;
        timer.Start();
        const DDrStatus selfCheck = SelfCheck();
        timer.Stop();
        DDrLogReg(&GetDevice(), "Selftest performed with status '%s' in %s",
                  DDrStatus::GetStatusString(selfCheck.GetCode()).c_str(),
                  timer.GetTotalTimeString(UTlTimer::HideName));
        status.KeepWorse(selfCheck);
    }
    return status;
}

DDrStatus TRcBoardGLT9006::Reset(const TRcInstrSetup&, const TRcBaseCntrl::ResetType&)
{
    const DDrDeviceOpenForCall opened(GetDevice());
    DDrStatus status = opened.GetStatus();
    if (status.GetSeverity() < 2) {
        status.KeepWorse(InitBoard("InitAfterReset"));
    }
    return status;
}

DDrStatus TRcBoardGLT9006::RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM()
{
    const DDrDeviceOpenForCall opened(GetDevice());
    return opened.GetStatus();
}

DDrStatus TRcBoardGLT9006::PowerDevice(bool)
{
    HW_ListExec list("PowerOff");
    for (const auto& mezzanine : m_mezzanines) {
        if (mezzanine) {
            mezzanine->Power(list, DDrPart::PowerDown);
        }
    }
    return list.Execute(GetDevice());
}

DDrStatus TRcBoardGLT9006::LoadFullBefore()
{
    return DDrStatus();
}

DDrStatus TRcBoardGLT9006::LoadFullStart()
{
    DDrTRcInstr(GetDevice(), "LoadFullStart for start after full load\n");
    return DDrStatus();
}

DDrStatus TRcBoardGLT9006::LoadPartialAndStart(const TRcAcqSetup&)
{
    DDrTRcInstr(GetDevice(), "LoadPartialAndStart() for partial reload\n");
    DDrStatus status;
    HW_KeepLargerCode(status, frt1066_fpga_fill_fifo(GetDevice().GetBoardLibraryHandle(), 1, 0));
    // As for the full load: a simulated module has no board library behind
    // it, so the library's refusal must not fail a start of the same setup.
    return ClearedWhenSimulated(status);
}

DDrStatus TRcBoardGLT9006::LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime*,
                                    const TRcBoardDelay* delay, AfterLoadType* afterLoad)
{
    HW_ListExec list("TRcBoardGLT9006::LoadFull");
    RequiredOperation required = 0;
    DDrStatus status;
    status.KeepWorse(AcqPrepareAll(list, setup, conf, delay, &required));
    if (GetDevice().IsSimulated() && setup != nullptr && setup->IsVisible() &&
        m_desc.GetNbrOfDigChannels() > 0) {
        LoadSimulatedSetup(*setup);
    }
    if (afterLoad != nullptr) {
        *afterLoad = AfterLoadStart;
    }
    return status;
}

DDrStatus TRcBoardGLT9006::AcqPrepareAll(HW_ListExec&, const TRcInstrSetup* setup, TRcBoardConfA* conf,
                                         const TRcBoardDelay*, RequiredOperation*)
{
    DDrTRcInstr(GetDevice(), "AcqPrepareAll for load normally\n");
    if (conf != nullptr && setup != nullptr && setup->GetTbSetup() != nullptr) {
        conf->PrepareBoardConf(setup->GetLUVSetup(), *setup->GetTbSetup(), setup->GetTrigSetup(),
                               setup->GetAcqSetup());
    }
    const int32_t interleave = conf != nullptr ? conf->GetInterleaveFactor() : 1;
    void* const regs = GetDevice().GetBoardLibraryHandle();
    DDrStatus status;
    HW_KeepLargerCode(status, glt9066_fpga_load(regs, Glt9006FpgaFlashImage, 1));
    HW_KeepLargerCode(status, glt9066_fpga_load(regs, Glt9006FpgaFlashImage, 2));
    HW_KeepLargerCode(status, frt1066_init(regs));
    HW_KeepLargerCode(status, frt1066_init_mezz(regs, interleave));
    HW_KeepLargerCode(status, frt1066_config_fen(regs, Glt9006ClockMode));
    HW_KeepLargerCode(status, frt1066_config_tor(regs, 0, Glt9006SegmentDepth, 1));
    HW_KeepLargerCode(status, frt1066_config_tor(regs, 1, Glt9006SegmentDepth, 1));
    HW_KeepLargerCode(status, frt1066_config_trig(regs, 1));
    HW_KeepLargerCode(status, glt9066_lock_dcm(regs));
    HW_KeepLargerCode(status, frt1066_config_mezz(regs, 0));
    if (status.GetSeverity() <= 1) {
        HW_KeepLargerCode(status, frt1066_start_acquisition(regs));
    }
    HW_KeepLargerCode(status, frt1066_fpga_fill_fifo(regs, 1, 1));
    return ClearedWhenSimulated(status);
}

DDrStatus TRcBoardGLT9006::WaitForAcquisitionEnd(const TRcAcqSetup&, int32_t timeoutMs)
{
    uint32_t state = Glt9006WaitUnread;
    const DDrStatus status = GetDevice().WaitForAcquisitionEnd(static_cast<uint32_t>(timeoutMs), &state);
    if (status.GetCode() != 0) {
        return status;
    }
    if (state == Glt9006WaitUnread) {
        return MORVANE_ERROR_IO_READ;
    }
    if ((state & Glt9006WaitTimedOut) != 0) {
        return MORVANE_ERROR_ACQ_TIMEOUT;
    }
    return status;
}

DDrStatus TRcBoardGLT9006::ReadFifo(uint32_t count, uint32_t address, uint32_t* destination)
{
    const auto words = static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX));
    DDrStatus status;
    if (GetDevice().IsSimulated()) {
        uint64_t returned = 0;
        HW_KeepLargerCode(status, GetDevice().Read(destination, address, words, &returned, 0));
    } else {
        HW_KeepLargerCode(status, frt1066_read_fpga_buffer(GetDevice().GetBoardLibraryHandle(), 1, address,
                                                           destination, words));
    }
    return status;
}

TRcBoardRead* TRcBoardGLT9006::GetBoardReadP(const TRcAcqSetup*)
{
    return m_reader.get();
}

TRcMezzQW1006* TRcBoardGLT9006::GetMezzanine(int32_t index) const
{
    return index >= 0 && index < NbrMezzanines ? m_mezzanines[index].get() : nullptr;
}

DDrLogicDevFPGA* TRcBoardGLT9006::GetFpga(int32_t index) const
{
    return index >= 0 && index < NbrFpgas ? m_fpgas[index].get() : nullptr;
}

TRcChannelCntrlA* TRcBoardGLT9006::GetChannelCntrl(int32_t index) const
{
    for (const auto& mezzanine : m_mezzanines) {
        if (mezzanine && mezzanine->ContainsChannel(index)) {
            return mezzanine->GetChannelCntrl(index);
        }
    }
    return nullptr;
}

int32_t TRcBoardGLT9006::GetTemperature(const int32_t& location) const
{
    if (location < TempFirstADC || location > TempFirstADC + 7) {
        return TRcBoardZkbus4::GetTemperature(location);
    }
    const TRcMezzQW1006* mezzanine =
        location < TempFirstADC + NbrMezzanines ? m_mezzanines[location - TempFirstADC].get() : nullptr;
    if (mezzanine == nullptr) {
        return -1;
    }
    double temperature = 0.0;
    mezzanine->GetAdcTemperature(0, temperature);
    return static_cast<int32_t>(std::lround(temperature));
}

bool TRcBoardGLT9006::HasDdrController() const
{
    if (!m_desc.HasMemoryOption()) {
        return false;
    }
    uint32_t function = 0;
    if (GetCPLDFunction(&function).GetSeverity() > 1) {
        return false;
    }
    return function == 20 || function == 21 || function == 24 || function == 25;
}

int32_t TRcBoardGLT9006::GetAcqModeMask() const
{
    return GetDevice().IsSimulated() ? -1 : 1;
}

void TRcBoardGLT9006::SetDMAPermission(bool dmaAllowed)
{
    if (dmaAllowed) {
        GetDevice().SetDMAPermission(DDrDevice::DMANever, 0);
    } else {
        GetDevice().SetDMAPermission(DDrDevice::DMAAlways, 1);
    }
}

bool TRcBoardGLT9006::IsDevInRange(const DDrLogicDevId& id) const
{
    return (id.m_block == 1 || id.m_block == 2) && id.m_device == 1;
}

DDrStatus TRcBoardGLT9006::ProgramFPGA(int32_t fpga, const char* path, int32_t kind)
{
    DDrLogicDevFPGA* device = GetFpga(fpga);
    if (device == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    DDrStatus status = device->Program(path, kind);
    if ((status.GetCode() == MORVANE_ERROR_FILE_NOT_FOUND ||
         status.GetCode() == MORVANE_ERROR_PATH_NOT_FOUND) &&
        kind == Glt9006ProgramRetried) {
        const std::string retried = GetIniFile().GetValue("FPGAPATH=") + "/" + (path != nullptr ? path : "");
        status = device->Program(retried.c_str(), kind);
    }
    return status;
}

DDrStatus TRcBoardGLT9006::ConfigBlock(const DDrLogicDevId& id, const char* path, int32_t kind)
{
    if ((id.m_block != 1 && id.m_block != 2) || (id.m_device != 0 && id.m_device != 1)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    const int32_t first = id.m_device == 0 ? 0 : id.m_block - 1;
    const int32_t last = id.m_device == 0 ? NbrFpgas - 1 : id.m_block - 1;
    DDrStatus status;
    if (kind == Glt9006ProgramFromFile || kind == Glt9006ProgramRetried) {
        for (int32_t fpga = first; fpga <= last; ++fpga) {
            status.KeepWorse(ProgramFPGA(fpga, path, kind));
        }
    } else if (kind == Glt9006ClearFpga) {
        for (int32_t fpga = first; fpga <= last; ++fpga) {
            status.KeepWorse(m_fpgas[fpga] ? m_fpgas[fpga]->Clear()
                                           : DDrStatus(MORVANE_ERROR_PARAM_STRING_INVALID));
        }
    } else {
        status.KeepWorse(VI_ERROR_PARAMETER4);
    }
    return status;
}

DDrStatus TRcBoardGLT9006::ConfigFlash(const DDrLogicDevId& id, const char* path, int32_t kind)
{
    if (!IsDevInRange(id) || id.m_index < 1 || id.m_index > FlashConfigurations || !m_flashFpga) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    const auto block = static_cast<uint32_t>(id.m_block);
    const auto configuration = static_cast<uint32_t>(id.m_index);
    const bool hasPath = path != nullptr && path[0] != '\0';
    DDrStatus status;
    if (kind == Glt9006ProgramFromFile && hasPath) {
        status = m_flashFpga->LoadFlash(path, block, configuration);
    } else if (kind == Glt9006ProgramFromFile) {
        DDrLogicDevFPGA& fpga = *m_fpgas[id.m_block - 1];
        // From here on the FPGA may no longer hold what a flash configured
        // before, also when an exception (out of memory) cuts the program
        // short.
        fpga.ForgetProgrammedFromFlash();
        fpga.PowerOn();
        status = m_flashFpga->ProgramFPGA(block, configuration);
        fpga.Reset();
        // The FPGA names a flash load only when one took place.
        if (status.GetSeverity() <= 1) {
            fpga.SetProgrammedFromFlash(id.m_block, id.m_index);
        }
    } else if (kind == Glt9006ClearTable) {
        status = hasPath ? DDrStatus(VI_ERROR_PARAMETER3) : m_flashFpga->ClearTranslationTable();
    } else {
        status.KeepWorse(VI_ERROR_PARAMETER4);
    }
    return status;
}

DDrStatus TRcBoardGLT9006::ConfigLogicDevice(const DDrLogicDevId& id, const char* fileName, int32_t mode)
{
    switch (id.m_protocol) {
    case DDrLogicDevId::PROTOCOL_FPGA:
        return ConfigBlock(id, fileName, mode);
    case DDrLogicDevId::PROTOCOL_FLASH:
        return ConfigFlash(id, fileName, mode);
    default:
        return TRcBoardZkbus4::ConfigLogicDevice(id, fileName, mode);
    }
}

DDrStatus TRcBoardGLT9006::LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count,
                                         int32_t* data, int32_t write, int32_t space, bool flag)
{
    if (id.m_protocol == DDrLogicDevId::PROTOCOL_EEPROM) {
        if (id.m_block != 2 || id.m_device != 1 || !m_eeprom) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        return m_eeprom->LogicDeviceIO(id, address, count, data, write, space, flag);
    }
    if (id.m_protocol != DDrLogicDevId::PROTOCOL_FLASH || id.m_block != 1 || id.m_index < 1 ||
        id.m_index > FlashDataZones || !m_flashStorage) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (space == Glt9006ClearTable) {
        if (address != 0) {
            return VI_ERROR_PARAMETER3;
        }
        if (count != 0) {
            return VI_ERROR_PARAMETER4;
        }
        if (data != nullptr) {
            return VI_ERROR_PARAMETER5;
        }
        if (write != 1) {
            return VI_ERROR_PARAMETER6;
        }
        return m_flashStorage->ClearTranslationTable();
    }
    // The count crosses the C interface as a signed number.
    if (static_cast<int32_t>(count) < 0) {
        return VI_ERROR_PARAMETER4;
    }
    if (data == nullptr && count > 0) {
        return VI_ERROR_PARAMETER5;
    }
    return write != 0 ? m_flashStorage->WriteZone(data, count, id.m_index)
                      : m_flashStorage->ReadZone(data, count, id.m_index);
}

int32_t TRcBoardGLT9006::AnswerLogDevQuery(const std::string& upper, const char* query, void* out,
                                           bool* answered)
{
    *answered = true;
    const std::string_view text(upper);
    int32_t block = 0;
    int32_t second = 0;
    if (text.starts_with("LOGDEVCONFIGNBRBLOCK")) {
        DDrLogicDevId id(DDrLogicDevId::PROTOCOL_FLASH, 0, 0, 0);
        if (!Glt9006NumberAt(upper, 20, &id.m_block) || !Glt9006NumberAt(upper, 24, &id.m_device) ||
            !IsDevInRange(id) || !m_flashFpga) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        Glt9006WriteWord(out, FlashConfigurations);
        return 0;
    }
    if (text.starts_with("LOGDEVCONFIGFLASH")) {
        if (!Glt9006NumberAt(upper, 17, &block) || !Glt9006NumberAt(upper, 24, &second) || block != 1 ||
            (second != 1 && second != 2) || !m_flashStorage) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        if (GetDevice().IsSimulated()) {
            Glt9006WriteWord(out, static_cast<int32_t>(SimulatedZoneWords));
            return 0;
        }
        uint32_t words = 0;
        const DDrStatus status = m_flashStorage->LocationSizeInWords(second, &words, 1);
        Glt9006WriteWord(out, static_cast<int32_t>(words));
        return status.GetCode();
    }
    if (text.starts_with("LOGDEVCONFIGNBRFLASH")) {
        if (!Glt9006NumberAt(upper, 20, &block) || block != 1 || !m_flashStorage) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        Glt9006WriteWord(out, FlashDataZones);
        return 0;
    }
    if (text.starts_with("LOGDEVDATALINKS")) {
        Glt9006WriteWord(out, DDrLogicDevFpgaA::GetNbrDataLinks(m_desc.GetFPGALinks()));
        return 0;
    }
    if (text.starts_with("LOGDEVMBOFMEMORY")) {
        Glt9006WriteWord(out, DDrLogicDevFpgaA::GetNbrMBofMemory(m_desc.GetFpgaMemory()));
        return 0;
    }
    if (text.starts_with("LOGDEVNBR")) {
        if (!Glt9006NumberAt(upper, 9, &block) || (block != 1 && block != 2)) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        Glt9006WriteWord(out, 1);
        return 0;
    }
    if (text.starts_with("LOGDEVTYPESTRING")) {
        if (!Glt9006FpgaNumberAt(upper, 16, &block)) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        return out != nullptr
                   ? DDrLogicDevFPGA::GetFPGATypeString(Glt9006FpgaTypes[block - 1], static_cast<char*>(out))
                   : 0;
    }
    if (text.starts_with("LOGDEVTYPE")) {
        if (!Glt9006FpgaNumberAt(upper, 10, &block)) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        Glt9006WriteWord(out, Glt9006FpgaTypes[block - 1]);
        return 0;
    }
    if (text.starts_with("LOGDEVUSERREGS")) {
        if (!Glt9006FpgaNumberAt(upper, 14, &block) || !m_fpgas[block - 1] ||
            m_fpgas[block - 1]->GetFirmwareP() == nullptr) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        Glt9006WriteWord(out, m_fpgas[block - 1]->GetFirmwareP()->GetNbrUserRegs());
        return 0;
    }
    if (text.starts_with("LOGDEVHDR")) {
        DDrLogicDevId id;
        if (id.ExtractDeviceType(upper.c_str() + Glt9006HdrNameStart).GetSeverity() > 1) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        if (id.m_protocol != DDrLogicDevId::PROTOCOL_FPGA) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        if ((id.m_block != 1 && id.m_block != 2) || id.m_device != 1 || !m_fpgas[id.m_block - 1]) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        // The caller's own text after the device name, as written.
        const std::string_view caller(query);
        const std::string rest(caller.size() > Glt9006HdrQueryStart ? caller.substr(Glt9006HdrQueryStart)
                                                                    : "");
        return m_fpgas[id.m_block - 1]->GetHdrInfo(rest.c_str(), static_cast<char*>(out)).GetCode();
    }
    *answered = false;
    return 0;
}

int32_t TRcBoardGLT9006::GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel,
                                           const char* query, void* out)
{
    const std::string upper = UpperQuery(query);
    Glt9006WriteWord(out, 0);
    bool answered = false;
    const int32_t code = AnswerLogDevQuery(upper, query != nullptr ? query : "", out, &answered);
    return answered ? code : TRcBoardZkbus4::GetInstrumentInfo(setup, channel, query, out);
}

DDrStatus TRcBoardGLT9006::AcqRunning(bool* running)
{
    if (running != nullptr) {
        *running = false;
    }
    return DDrStatus();
}

DDrStatus TRcBoardGLT9006::AcqStop()
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::AcqForceTrigger(const TRcAcqSetup&, int32_t, int32_t, int32_t)
{
    return DDrStatus();
}

DDrStatus TRcBoardGLT9006::CalibrateMini()
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::Calibrate_Child(const TRcCalFlags&, TRcBoardConfA*, bool&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::CalLoadFromBuffer(TRcCalBinFileBufferIn&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::CalSaveToBuffer(TRcCalBinFileBufferOut&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int64_t TRcBoardGLT9006::GetLastCalTimeStamp(const TRcChanConf&) const
{
    return 0;
}

std::string TRcBoardGLT9006::GetLastCalTimeStampString(const TRcChanConf&) const
{
    return {};
}

double TRcBoardGLT9006::GetLastCalTemperature(const TRcChanConf&) const
{
    return 0.0;
}

double TRcBoardGLT9006::GetTDCTimePerBin(double) const
{
    return 0.0;
}

bool TRcBoardGLT9006::IsZKBUSCompatibleWith(const TRcBoard*) const
{
    return false;
}

DDrStatus TRcBoardGLT9006::ReadArray(MvReadType, int32_t, const TRcChanDesc&, const TRcChanConf&, int32_t,
                                     uint32_t, int32_t, int32_t, void*, int64_t, int8_t**, TRcReadDataTimer*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::ReadSequence(MvReadType, int32_t, const TRcChanDesc&, uint32_t, uint32_t, void*,
                                        TRcReadDataTimer&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t TRcBoardGLT9006::ReadTDCValue(int32_t)
{
    return -1;
}

int32_t TRcBoardGLT9006::ReadSparSvValue(int32_t)
{
    return -1;
}

DDrStatus TRcBoardGLT9006::ReadState(bool& running, bool& preTrigger, bool& postTrigger)
{
    running = false;
    preTrigger = false;
    postTrigger = false;
    return DDrStatus();
}

void TRcBoardGLT9006::SetInstrP(TRcInstr*) {}

DDrStatus TRcBoardGLT9006::ResetMemory(const TRcInstrSetup&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::ResetTimeStamps()
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::TestDDrMemory(const char*, int32_t, int32_t, int32_t, int32_t*, int32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::TestSRAM(const char*, int32_t, uint32_t, uint32_t*, uint32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::TestCalCurve(const TRcChanDesc&, int32_t, int32_t, double, int32_t, int32_t,
                                        int32_t, int32_t, int32_t, double, int32_t, int32_t, int32_t, double,
                                        double, double*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::TestCalParam(const TRcChanDesc&, int32_t, MvFixedFS, double, MvBandWidthLimit,
                                        int32_t, int32_t, int32_t, int32_t, double, int32_t, int32_t,
                                        int32_t*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t TRcBoardGLT9006::NbrBytesInSegmentImage(MvReadType) const
{
    return 0;
}

DDrStatus TRcBoardGLT9006::ReadNbrAcquiredSegments(bool, bool, int32_t* count)
{
    if (count != nullptr) {
        *count = 1;
    }
    return DDrStatus();
}

DDrStatus TRcBoardGLT9006::ReadDescSeq(int32_t, bool, const TRcInstrStateMachine&, int32_t, int64_t*, double*,
                                       uint32_t*, uint32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::ReadDescStd(int32_t, bool, const TRcInstrStateMachine&, int32_t, int64_t*, double*,
                                       uint32_t*, uint32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardGLT9006::SelfCheck()
{
    return DDrStatus();
}

DDrStatus TRcBoardGLT9006::WriteLookUpTable(int32_t, double, int32_t, int32_t, const int32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

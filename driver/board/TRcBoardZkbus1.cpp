#include "TRcBoardZkbus1.h"

#include "DDrDesc.h"
#include "DDrDevice.h"
#include "DDrLogicDevId.h"
#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardReadOptions.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcInstrSetup.h"
#include "TRcLUVCntrl.h"
#include "TRcReadDataTimer.h"
#include "TRcSupportCntrl.h"
#include "TRcTOR366.h"
#include "TRcTbSetup.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcZkbusSetup.h"
#include "UTlIniFile.h"
#include "UTlTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char* MaxDevicesKey = "TRCMAINBOARD_ZKBUS1_MAX_DEVICES=";
constexpr const char* AfterResetList = "InitAfterReset (Maybe useless, left for safety)";
constexpr uint32_t NoVersion = 0xFFFF;
constexpr int32_t InterfaceAligned64 = 3;
// The distance beyond which a board of the smallest memory is not taken.
constexpr int64_t MasterDistanceLimit = 1000;

void RaiseCode(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
        status = DDrStatus(code);
    }
}

} // namespace

TRcBoardZkbus1::TRcBoardZkbus1(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoard(device, iniFile, geoMap), m_desc(dynamic_cast<const TRcDesc&>(GetDesc()))
{
    int32_t value = DefaultMaxDevices;
    if (iniFile.GetValueAsLong(MaxDevicesKey, value)) {
        m_maxDevices = std::clamp(value, 1, MaxMaxDevices);
    }
}

TRcBoardZkbus1::~TRcBoardZkbus1() = default;

DDrStatus TRcBoardZkbus1::Clean_Child()
{
    m_cpldVersionReg.reset();
    return TRcBoard::Clean_Child();
}

DDrStatus TRcBoardZkbus1::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                       const Visibility& visibility, int32_t value1, int32_t value2)
{
    const DDrStatus status = TRcBoard::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() < 2) {
        m_cpldVersionReg =
            std::make_unique<HW_Reg32BitRO>(GetHW_Control(), "CPLD Version Number", CPLDVersionAddress);
    }
    return status;
}

int32_t TRcBoardZkbus1::GetZKBusType() const
{
    if (!m_desc.GetAutoSyncBus()) {
        return 0;
    }
    return m_desc.GetTimebaseType() < 6 ? 1 : 2;
}

int32_t TRcBoardZkbus1::GetMaxNbrZkbusModules() const
{
    switch (m_desc.GetTimebaseType()) {
    case 6:
    case 8:
        return 3;
    case 1:
    case 3:
    case 4:
    case 5:
        return m_maxDevices;
    default:
        return 1;
    }
}

DDrStatus TRcBoardZkbus1::PowerDevice(bool on)
{
    DDrStatus status;
    if (!on && GetTimebaseCntrl() != nullptr && GetHW_Control() != nullptr) {
        GetTimebaseCntrl()->SetPowerBit(0);
        RaiseCode(status, GetHW_Control()->Load("PowerOff"));
    }
    status.KeepWorse(TRcBoard::PowerDevice(on));
    return status;
}

DDrStatus TRcBoardZkbus1::SetLock(bool lock)
{
    TRcDigitizerCntrlA* digitizer = m_desc.GetNbrOfDigitizers() > 0 ? GetDigCntrl(0) : nullptr;
    if (digitizer == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const DDrStatus status = lock ? digitizer->AcqLock() : digitizer->AcqUnlock();
    if (status.GetSeverity() <= 1) {
        m_locked = lock;
        return status;
    }
    // A simulated module keeps the lock the driver asked for.
    if (GetIsSimulated()) {
        m_locked = lock;
        return DDrStatus();
    }
    return status;
}

DDrStatus TRcBoardZkbus1::AcqLock()
{
    return SetLock(true);
}

DDrStatus TRcBoardZkbus1::AcqUnlock()
{
    return SetLock(false);
}

DDrStatus TRcBoardZkbus1::CalibrateMini()
{
    return DDrStatus();
}

DDrStatus TRcBoardZkbus1::GetCPLDVersion(int32_t* version)
{
    if (version == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    uint32_t value = 0xFFFFFFFF;
    DDrStatus status;
    if (m_cpldVersionReg != nullptr) {
        HW_ListExec list("CPLDVersion");
        Read(list, *m_cpldVersionReg, &value);
        status = list.Execute(GetDevice());
    }
    *version = static_cast<int32_t>(value >> 16);
    return status;
}

bool TRcBoardZkbus1::HasSARSupport(bool zkbusInUse) const
{
    const TRcTimebaseCntrlA* timebase = GetTimebaseCntrl();
    return timebase != nullptr && timebase->HasSARSupport(zkbusInUse);
}

DDrStatus TRcBoardZkbus1::InitBoard(const char* listName, const TRcInstrSetup& setup)
{
    HW_ListExec list(listName);
    DDrSettlingTime settling;
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        timebase->SetPowerBit(1);
        settling |= timebase->ConfigureForInit(list, setup);
    }
    for (int32_t index = 0; index < m_desc.GetNbrOfDigitizers(); ++index) {
        if (TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); digitizer != nullptr) {
            settling |= digitizer->ConfigureForInit(list);
        }
    }
    if (TRcSupportCntrl* support = GetSupportCntrl(); support != nullptr) {
        settling |= support->ConfigureForInit(list, setup);
    }
    return list.Execute(GetDevice());
}

DDrStatus TRcBoardZkbus1::SelfTest()
{
    UTlTimer timer;
    timer.Start();
    DDrStatus selfTest;
    if (GetDesc().GetInterfaceType() != 0) {
        int32_t version = static_cast<int32_t>(NoVersion);
        selfTest.KeepWorse(GetCPLDVersion(&version));
        if (static_cast<uint32_t>(version) == NoVersion) {
            RaiseCode(selfTest, MORVANE_ERROR_HW_FAILURE);
        }
    }
    for (int32_t channel = 0; channel < m_desc.GetNbrOfDigChannels(); ++channel) {
        const TRcChannelCntrlA* control = GetChannelCntrl(channel);
        if (control != nullptr && control->GetChanDesc().GetHasAnError()) {
            RaiseCode(selfTest, MORVANE_ERROR_HW_FAILURE + control->GetChanDesc().GetUserChanNbr());
        }
    }
    for (int32_t index = 0; index < m_desc.GetNbrOfDigitizers(); ++index) {
        if (TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); digitizer != nullptr) {
            selfTest.KeepWorse(digitizer->SelfCheck());
        }
    }
    timer.Stop();
    if (GetDevice().IsRegLogEnabled()) {
        char line[512];
        std::snprintf(line, sizeof line, "Selftest performed with status '%s' in %s",
                      DDrStatus::GetStatusString(selfTest.GetCode()).c_str(),
                      timer.GetTotalTimeString(UTlTimer::HideName));
        GetDevice().LogReg(line);
    }
    return selfTest;
}

DDrStatus TRcBoardZkbus1::Init_Child(const TRcInstrSetup& setup, bool flag)
{
    DDrStatus status = TRcBoard::Init_Child(setup, flag);
    status.KeepWorse(InitBoard("TRcBoardZkbus1::Init", setup));
    if (status.GetCode() == MORVANE_ERROR_IO_DEVICE_OFF) {
        return status;
    }
    status.KeepWorse(RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM());
    if (status.GetSeverity() > 2) {
        return status;
    }
    if (TRcSupportCntrl* support = GetSupportCntrl(); support != nullptr) {
        const TRcTbSetup* tb = setup.GetTbSetup();
        const TRcDescBoardA::AcqMode mode = tb != nullptr
                                                ? setup.GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent)
                                                : static_cast<TRcDescBoardA::AcqMode>(0);
        bool changed = false;
        RaiseCode(status, support->UpdateFPGAs(mode, GetOptions().m_fpgaFlashImage, flag, GetIsSimulated(),
                                               &changed));
    }
    if (m_desc.GetNbrOfDigitizers() > 0 && GetDigCntrl(0) != nullptr) {
        m_locked = GetDigCntrl(0)->AcqIsLocked();
    }
    status.KeepWorse(SelfTest());
    return status;
}

bool TRcBoardZkbus1::IsZKBUSCompatibleWith(const TRcBoard* other) const
{
    return TRcBoard::IsZKBUSCompatibleWith(other) && GetName() == other->GetName();
}

DDrStatus TRcBoardZkbus1::LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count,
                                        int32_t* data, int32_t write, int32_t space, bool flag)
{
    if (id.m_protocol != DDrLogicDevId::PROTOCOL_TOR) {
        TRcSupportCntrl* support = GetSupportCntrl();
        if (support == nullptr) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        return DDrStatus(support->LogicDeviceIO(id, address, count, data, write, space, flag));
    }
    int32_t digitizer = -1;
    int32_t generator = -1;
    const DDrStatus where = WhereIsMyTor(id, &digitizer, &generator);
    if (where.GetSeverity() > 1) {
        return where;
    }
    if (digitizer < 0 || GetDigCntrl(digitizer) == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    return GetDigCntrl(digitizer)->InternalDeviceIO(id, address, count, data, write, space);
}

TRcBoardReadOptions TRcBoardZkbus1::MakeReadOptions(int32_t flags) const
{
    TRcBoardReadOptions options;
    options.readFlags = flags;
    GetDevice().GetDMAPermission(&options.dmaLimit, &options.dmaTransferSize);
    if (m_desc.GetNbrOfDigitizers() > 0 && GetDigCntrl(0) != nullptr) {
        options.portAddress = static_cast<uint32_t>(GetDigCntrl(0)->GetFormattedPortAddress());
    }
    return options;
}

bool TRcBoardZkbus1::LoadedControllers(const TRcChanDesc& channel, int32_t& count, int32_t* controllers) const
{
    count = 0;
    const TRcLUVCntrl* luv = GetLUVCntrl();
    if (luv == nullptr) {
        return false;
    }
    luv->GetLoadedDigitizerNbrs(channel, &count, controllers);
    return count > 0;
}

DDrStatus TRcBoardZkbus1::ReadPort(const char* kind, uint32_t address, uint32_t words, void* buffer,
                                   TRcReadDataTimer* timer)
{
    if (timer != nullptr) {
        timer->StopPrepareRead_StartRead(words * 4.0);
    }
    DDrDevice& device = GetDevice();
    if (device.IsRegLogEnabled()) {
        char line[128];
        std::snprintf(line, sizeof line, "--- ReadData: %s at addr: 0x%x, size: %u ---\n", kind, address,
                      words);
        device.LogReg(line);
    }
    uint32_t returned = 0;
    const int32_t code =
        device.Read(static_cast<uint32_t*>(buffer), address, static_cast<int32_t>(words), &returned, 0);
    if (device.IsRegLogEnabled()) {
        device.LogReg("-------------------------------------------------\n");
    }
    if (timer != nullptr) {
        timer->StopRead_StartAfterReading();
    }
    return DDrStatus(code);
}

DDrStatus TRcBoardZkbus1::ReadSequence(MvReadType type, int32_t flags, const TRcChanDesc& channel,
                                       uint32_t firstSegment, uint32_t nbrWords, void* buffer,
                                       TRcReadDataTimer& timer)
{
    const TRcBoardReadOptions options = MakeReadOptions(flags);
    timer.StopChecks_StartPrepareRead();
    int32_t count = 0;
    if (!LoadedControllers(channel, count, nullptr)) {
        return MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL;
    }
    const auto address = reinterpret_cast<uintptr_t>(buffer);
    if (GetDesc().GetInterfaceType() < InterfaceAligned64) {
        if (address % 4 != 0) {
            return MORVANE_ERROR_BUFFER_NOT_32BITS_ALIGNED;
        }
    } else if (address % 8 != 0) {
        return MORVANE_ERROR_BUFFER_NOT_64BITS_ALIGNED;
    }
    std::vector<int32_t> controllers(static_cast<size_t>(count));
    LoadedControllers(channel, count, controllers.data());
    int32_t pattern = 0;
    for (int32_t index : controllers) {
        TRcDigitizerCntrlA* digitizer = GetDigCntrl(index);
        if (digitizer != nullptr) {
            digitizer->PrepareForDataReadout(options, firstSegment, 0, type, 1);
            pattern |= digitizer->GetDataSourcePattern();
        }
    }
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        timebase->PrepareForDataReadout(pattern);
    }
    const DDrStatus status = ReadPort("Seq", options.portAddress, nbrWords, buffer, &timer);
    for (int32_t index : controllers) {
        if (TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); digitizer != nullptr) {
            digitizer->EndDataReadout();
        }
    }
    return status;
}

DDrStatus TRcBoardZkbus1::ReadArray(MvReadType type, int32_t flags, const TRcChanDesc& channel,
                                    const TRcChanConf& /*conf*/, int32_t segment, uint32_t firstSample,
                                    int32_t nbrSamples, int32_t nbrDataBits, void* buffer,
                                    int64_t segmentAddress, int8_t** dataStart, TRcReadDataTimer* timer)
{
    const TRcBoardReadOptions options = MakeReadOptions(flags);
    if (timer != nullptr) {
        timer->StopChecks_StartPrepareRead();
    }
    int32_t count = 0;
    if (!LoadedControllers(channel, count, nullptr)) {
        return MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL;
    }
    std::vector<int32_t> controllers(static_cast<size_t>(count));
    LoadedControllers(channel, count, controllers.data());
    int32_t lead = 0;
    int32_t pattern = 0;
    for (int32_t index : controllers) {
        TRcDigitizerCntrlA* digitizer = GetDigCntrl(index);
        if (digitizer != nullptr) {
            lead = digitizer->PrepareForDataReadout(options, static_cast<uint32_t>(segment),
                                                    segmentAddress + firstSample, type, 0);
            pattern |= digitizer->GetDataSourcePattern();
        }
    }
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        timebase->PrepareForDataReadout(pattern);
    }
    const int64_t perSample = nbrDataBits > 8 && type != 0 ? 2 : 1;
    const double samples =
        static_cast<double>(perSample) * static_cast<double>(nbrSamples + lead / perSample);
    const auto nbrWords = static_cast<uint32_t>(2 * static_cast<int64_t>(std::ceil(samples / 8.0)));
    auto address = reinterpret_cast<uintptr_t>(buffer);
    address = (address + 7) & ~static_cast<uintptr_t>(7);
    auto* aligned = reinterpret_cast<int8_t*>(address);
    const DDrStatus status = ReadPort("Std", options.portAddress, nbrWords, aligned, timer);
    if (dataStart != nullptr) {
        *dataStart = aligned + lead;
    }
    for (int32_t index : controllers) {
        if (TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); digitizer != nullptr) {
            digitizer->EndDataReadout();
        }
    }
    return status;
}

int32_t TRcBoardZkbus1::ReadTDCValue(int32_t segment)
{
    if (m_desc.GetNbrOfDigitizers() < 1 || GetDigCntrl(0) == nullptr) {
        return -1;
    }
    return GetDigCntrl(0)->ReadTDCValue(segment);
}

int32_t TRcBoardZkbus1::ReadSparSvValue(int32_t segment)
{
    if (m_desc.GetNbrOfDigitizers() < 1 || GetDigCntrl(0) == nullptr) {
        return -1;
    }
    return GetDigCntrl(0)->ReadSparSvValue(segment);
}

DDrStatus TRcBoardZkbus1::ReadState(bool& running, bool& preTrigger, bool& postTrigger)
{
    TRcTimebaseCntrlA* timebase = GetTimebaseCntrl();
    if (timebase == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = timebase->ReadAcqStatus();
    status.KeepWorse(timebase->IsAcquisitionRunning(&running));
    status.KeepWorse(timebase->IsPreTriggerRunning(&preTrigger));
    status.KeepWorse(timebase->IsPostTriggerRunning(&postTrigger));
    return status;
}

DDrStatus TRcBoardZkbus1::Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type)
{
    DDrStatus status;
    DDrStatus opened;
    const bool openedHere = !GetDevice().IsOpen();
    if (openedHere) {
        opened = GetDevice().Open();
        status.KeepWorse(opened);
    }
    if (status.GetSeverity() < 2 && GetHW_Control() != nullptr) {
        TRcTimebaseCntrlA* timebase = GetTimebaseCntrl();
        if (timebase != nullptr) {
            timebase->ConfigureForReset(type);
        }
        for (int32_t index = 0; index < m_desc.GetNbrOfDigitizers(); ++index) {
            if (TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); digitizer != nullptr) {
                digitizer->ConfigureForReset(type);
                if (type == 1) {
                    status.KeepWorse(digitizer->ResetTimeStamps());
                }
            }
        }
        RaiseCode(status, GetHW_Control()->Load("Reset"));
        status.KeepWorse(InitBoard(AfterResetList, setup));
        const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(GetBoardId());
        if (timebase != nullptr && zkbus != nullptr) {
            timebase->ConfigureForSettingOfZKBusAfterReset(*zkbus);
        }
        RaiseCode(status, GetHW_Control()->Load("Reset"));
        status.KeepWorse(InitBoard(AfterResetList, setup));
    }
    if (openedHere && opened.GetSeverity() < 2) {
        GetDevice().Close();
    }
    return status;
}

DDrStatus TRcBoardZkbus1::ResetMemory(const TRcInstrSetup& setup)
{
    if (setup.GetTbSetup() == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    // An EEPROM that gives no converter per channel counts as one.
    const int32_t depth = GetMaxNbrSamplesPerChannel(setup.GetAcqSetup(), *setup.GetTbSetup()) /
                          std::max(m_desc.GetNbrOfADCsPerChannel(), 1);
    DDrStatus status;
    for (int32_t index = 0; index < m_desc.GetNbrOfDigitizers(); ++index) {
        if (TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); digitizer != nullptr) {
            status.KeepWorse(digitizer->ResetMemory(&GetDevice(), depth));
        }
    }
    return status;
}

DDrStatus TRcBoardZkbus1::ResetTimeStamps()
{
    if (m_desc.GetNbrOfDigitizers() < 1 || GetDigCntrl(0) == nullptr) {
        return DDrStatus();
    }
    return GetDigCntrl(0)->ResetTimeStamps();
}

DDrStatus TRcBoardZkbus1::TestDDrMemory(const char* name, int32_t pass, int32_t offset1, int32_t offset2,
                                        int32_t* result1, int32_t* result2)
{
    const bool external = TRcTOR366::HasExternalMemory(static_cast<TRcDescBoardA::AcqMode>(0),
                                                       static_cast<TRcDescBoardA::AcqModeFlag>(4), m_desc) ||
                          m_desc.GetFpgaMemory() != 0;
    if (!external) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    long chip = -1;
    if (name == nullptr || std::sscanf(name, "TOR%ld", &chip) != 1) {
        chip = -1;
    }
    const int32_t perChannel = std::max(m_desc.GetNbrOfADCsPerChannel(), 1);
    const int64_t chips = static_cast<int64_t>(m_desc.GetNbrOfDigChannels()) * perChannel;
    if (chip < 0 || chip >= chips) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    TRcDigitizerCntrlA* digitizer = GetDigCntrl(static_cast<int32_t>(chip / perChannel));
    if (digitizer == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    return digitizer->TestDDrMemory(pass, offset1, offset2, result1, result2);
}

DDrBoard* TRcBoardZkbus1::GetMaster(DDrBoards& boards)
{
    auto depthOf = [](const DDrBoard* board) {
        const auto* desc = dynamic_cast<const TRcDescBoardA*>(&board->GetDesc());
        return desc != nullptr ? desc->GetMemDepthPerChanInSamples(static_cast<TRcDescBoardA::AcqMode>(0),
                                                                   static_cast<TRcDescBoardA::AcqModeFlag>(4),
                                                                   false, false)
                               : UINT64_MAX;
    };
    if (boards.empty()) {
        return nullptr;
    }
    uint64_t smallest = UINT64_MAX;
    for (const DDrBoard* board : boards) {
        smallest = std::min(smallest, depthOf(board));
    }
    const auto middle = static_cast<int64_t>((boards.size() - 1) / 2);
    DDrBoard* master = nullptr;
    int64_t best = MasterDistanceLimit;
    for (size_t index = 0; index < boards.size(); ++index) {
        const int64_t distance = std::llabs(middle - static_cast<int64_t>(index));
        if (depthOf(boards[index]) == smallest && distance < best) {
            best = distance;
            master = boards[index];
        }
    }
    return master;
}

#include "TRcBoardZkbus.h"

#include "DDrDevice.h"
#include "DDrLogicDevId.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "MvStatusCodes.h"
#include "TRcBoardReadOptions.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcInstrSetup.h"
#include "TRcLUVCntrl.h"
#include "TRcReadDataTimer.h"
#include "TRcSupportCntrl.h"
#include "TRcTimebaseCntrlA.h"
#include "UTlRunEachStep.h"
#include "UTlTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int32_t ZkbusInterfaceAligned64 = 3;
// What a failed CPLD version read leaves in the version.
constexpr uint32_t ZkbusNoVersion = 0xFFFF;

void ZkbusRaiseCode(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
        status = DDrStatus(code);
    }
}

// A readout whose controllers or data selection the module refused would
// move whatever the port was left on: such words are no record, and the
// caller's buffer keeps what it holds.
bool IsServing(const DDrStatus& selected)
{
    return selected.GetSeverity() <= 1;
}

} // namespace

void TRcBoardZkbus::EndReadout(std::span<const int32_t> controllers) const
{
    UTlRunEachStepOn(controllers, [this](int32_t index) {
        if (TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); digitizer != nullptr) {
            digitizer->EndDataReadout();
        }
    });
}

TRcBoardZkbus::TRcBoardZkbus(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoard(device, iniFile, geoMap), m_desc(dynamic_cast<const TRcDesc&>(GetDesc()))
{}

TRcBoardZkbus::~TRcBoardZkbus() = default;

DDrStatus TRcBoardZkbus::Clean_Child()
{
    m_cpldVersionReg.reset();
    return TRcBoard::Clean_Child();
}

DDrStatus TRcBoardZkbus::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                      const Visibility& visibility, int32_t value1, int32_t value2)
{
    const DDrStatus status = TRcBoard::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() < 2) {
        m_cpldVersionReg =
            std::make_unique<HW_Reg32BitRO>(GetHW_Control(), "CPLD Version Number", CPLDVersionAddress);
    }
    return status;
}

DDrStatus TRcBoardZkbus::PowerDevice(bool on)
{
    DDrStatus status;
    if (!on && GetTimebaseCntrl() != nullptr && GetHW_Control() != nullptr) {
        GetTimebaseCntrl()->SetPowerBit(0);
        ZkbusRaiseCode(status, GetHW_Control()->Load("PowerOff"));
    }
    status.KeepWorse(TRcBoard::PowerDevice(on));
    return status;
}

DDrStatus TRcBoardZkbus::CalibrateMini()
{
    return DDrStatus();
}

DDrStatus TRcBoardZkbus::GetCPLDVersion(int32_t* version)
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

bool TRcBoardZkbus::HasSARSupport(bool zkbusInUse) const
{
    const TRcTimebaseCntrlA* timebase = GetTimebaseCntrl();
    return timebase != nullptr && timebase->HasSARSupport(zkbusInUse);
}

DDrStatus TRcBoardZkbus::LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count,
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

TRcBoardReadOptions TRcBoardZkbus::MakeReadOptions(int32_t flags) const
{
    TRcBoardReadOptions options;
    options.readFlags = flags;
    GetDevice().GetDMAPermission(&options.dmaLimit, &options.dmaTransferSize);
    if (m_desc.GetNbrOfDigitizers() > 0 && GetDigCntrl(0) != nullptr) {
        options.portAddress = static_cast<uint32_t>(GetDigCntrl(0)->GetFormattedPortAddress());
    }
    return options;
}

bool TRcBoardZkbus::LoadedControllers(const TRcChanDesc& channel, int32_t& count, int32_t* controllers,
                                      int32_t size) const
{
    count = 0;
    const TRcLUVCntrl* luv = GetLUVCntrl();
    if (luv == nullptr) {
        return false;
    }
    luv->GetLoadedDigitizerNbrs(channel, &count, controllers, size);
    return count > 0;
}

std::span<const int32_t> TRcBoardZkbus::Controllers::List() const
{
    const auto size = static_cast<size_t>(count);
    return size > few.size() ? std::span<const int32_t>(more) : std::span<const int32_t>(few.data(), size);
}

bool TRcBoardZkbus::LoadedControllers(const TRcChanDesc& channel, Controllers& controllers) const
{
    const auto room = static_cast<int32_t>(controllers.few.size());
    if (!LoadedControllers(channel, controllers.count, controllers.few.data(), room)) {
        return false;
    }
    if (controllers.count > room) {
        controllers.more.resize(static_cast<size_t>(controllers.count));
        LoadedControllers(channel, controllers.count, controllers.more.data(), controllers.count);
    }
    return true;
}

DDrStatus TRcBoardZkbus::ReadPort(const char* kind, uint32_t address, uint32_t words, void* buffer,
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
    uint64_t returned = 0;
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

// Memory controllers that queue their readout registers in the board's
// direct list leave them there: they must reach the board before the data
// are read, and a list nobody sends grows by a few words every read.
DDrStatus TRcBoardZkbus::SendQueuedReadoutRegisters()
{
    if (HW_Control* control = GetHW_Control(); control != nullptr && control->XListSize() > 0) {
        control->XListExe(nullptr, true);
        return control->XListStatus();
    }
    return DDrStatus();
}

DDrStatus TRcBoardZkbus::SendReadoutSelection(int32_t pattern, DDrStatus status)
{
    status.KeepWorse(SendQueuedReadoutRegisters());
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        status.KeepWorse(timebase->PrepareForDataReadout(pattern));
    }
    return status;
}

DDrStatus TRcBoardZkbus::ReadSequence(MvReadType type, int32_t flags, const TRcChanDesc& channel,
                                      uint32_t firstSegment, uint32_t nbrWords, void* buffer,
                                      TRcReadDataTimer& timer)
{
    return ReadSequence(MakeReadOptions(flags), type, channel, firstSegment, nbrWords, buffer, timer);
}

DDrStatus TRcBoardZkbus::ReadSequence(const TRcBoardReadOptions& options, MvReadType type,
                                      const TRcChanDesc& channel, uint32_t firstSegment, uint32_t nbrWords,
                                      void* buffer, TRcReadDataTimer& timer)
{
    timer.StopChecks_StartPrepareRead();
    Controllers loaded;
    if (!LoadedControllers(channel, loaded)) {
        return MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL;
    }
    const auto address = reinterpret_cast<uintptr_t>(buffer);
    if (GetDesc().GetInterfaceType() < ZkbusInterfaceAligned64) {
        if (address % 4 != 0) {
            return MORVANE_ERROR_BUFFER_NOT_32BITS_ALIGNED;
        }
    } else if (address % 8 != 0) {
        return MORVANE_ERROR_BUFFER_NOT_64BITS_ALIGNED;
    }
    const std::span<const int32_t> controllers = loaded.List();
    return ReadThenEnd(controllers, [&] {
        int32_t pattern = 0;
        DDrStatus prepared;
        for (int32_t index : controllers) {
            TRcDigitizerCntrlA* digitizer = GetDigCntrl(index);
            if (digitizer != nullptr) {
                digitizer->PrepareForDataReadout(options, firstSegment, 0, type, 1);
                prepared.KeepWorse(digitizer->GetReadoutStatus());
                pattern |= digitizer->GetDataSourcePattern();
            }
        }
        const DDrStatus selected = SendReadoutSelection(pattern, prepared);
        DDrStatus status = selected;
        if (IsServing(selected)) {
            status = ReadPort("Seq", options.portAddress, nbrWords, buffer, &timer);
            status.KeepWorse(selected);
        }
        return status;
    });
}

DDrStatus TRcBoardZkbus::ReadArray(MvReadType type, int32_t flags, const TRcChanDesc& channel,
                                   const TRcChanConf& conf, int32_t segment, uint32_t firstSample,
                                   int32_t nbrSamples, int32_t nbrDataBits, void* buffer,
                                   int64_t segmentAddress, int8_t** dataStart, TRcReadDataTimer* timer)
{
    return ReadArray(MakeReadOptions(flags), type, channel, conf, segment, firstSample, nbrSamples,
                     nbrDataBits, buffer, segmentAddress, dataStart, timer);
}

DDrStatus TRcBoardZkbus::ReadArray(const TRcBoardReadOptions& options, MvReadType type,
                                   const TRcChanDesc& channel, const TRcChanConf& /*conf*/, int32_t segment,
                                   uint32_t firstSample, int32_t nbrSamples, int32_t nbrDataBits,
                                   void* buffer, int64_t segmentAddress, int8_t** dataStart,
                                   TRcReadDataTimer* timer)
{
    if (timer != nullptr) {
        timer->StopChecks_StartPrepareRead();
    }
    Controllers loaded;
    if (!LoadedControllers(channel, loaded)) {
        return MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL;
    }
    const std::span<const int32_t> controllers = loaded.List();
    return ReadThenEnd(controllers, [&] {
        int32_t lead = 0;
        int32_t pattern = 0;
        DDrStatus prepared;
        for (int32_t index : controllers) {
            TRcDigitizerCntrlA* digitizer = GetDigCntrl(index);
            if (digitizer != nullptr) {
                lead = digitizer->PrepareForDataReadout(options, static_cast<uint32_t>(segment),
                                                        segmentAddress + firstSample, type, 0);
                prepared.KeepWorse(digitizer->GetReadoutStatus());
                pattern |= digitizer->GetDataSourcePattern();
            }
        }
        const DDrStatus selected = SendReadoutSelection(pattern, prepared);
        const int64_t perSample = SampleSize(type, nbrDataBits);
        const double samples =
            static_cast<double>(perSample) * static_cast<double>(nbrSamples + lead / perSample);
        const auto nbrWords = static_cast<uint32_t>(2 * static_cast<int64_t>(std::ceil(samples / 8.0)));
        auto address = reinterpret_cast<uintptr_t>(buffer);
        address = (address + 7) & ~static_cast<uintptr_t>(7);
        auto* aligned = reinterpret_cast<int8_t*>(address);
        DDrStatus status = selected;
        if (IsServing(selected)) {
            status = ReadPort("Std", options.portAddress, nbrWords, aligned, timer);
            status.KeepWorse(selected);
        }
        if (dataStart != nullptr) {
            *dataStart = aligned + lead;
        }
        return status;
    });
}

int32_t TRcBoardZkbus::ReadTDCValue(int32_t segment)
{
    if (m_desc.GetNbrOfDigitizers() < 1 || GetDigCntrl(0) == nullptr) {
        return -1;
    }
    return GetDigCntrl(0)->ReadTDCValue(segment);
}

int32_t TRcBoardZkbus::ReadSparSvValue(int32_t segment)
{
    if (m_desc.GetNbrOfDigitizers() < 1 || GetDigCntrl(0) == nullptr) {
        return -1;
    }
    return GetDigCntrl(0)->ReadSparSvValue(segment);
}

DDrStatus TRcBoardZkbus::ReadState(bool& running, bool& preTrigger, bool& postTrigger)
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

DDrStatus TRcBoardZkbus::ResetMemory(const TRcInstrSetup& setup)
{
    // A module without a digitizer (a generator's) has no digitizer memory
    // to clear, nor a digitizer timebase in its setup to size one by.
    if (m_desc.GetNbrOfDigitizers() < 1) {
        return DDrStatus();
    }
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

DDrStatus TRcBoardZkbus::ResetTimeStamps()
{
    if (m_desc.GetNbrOfDigitizers() < 1 || GetDigCntrl(0) == nullptr) {
        return DDrStatus();
    }
    return GetDigCntrl(0)->ResetTimeStamps();
}

DDrStatus TRcBoardZkbus::TestDDrMemory(const char* name, int32_t pass, int32_t offset1, int32_t offset2,
                                       int32_t* result1, int32_t* result2)
{
    const bool external = HasMemoryToTest();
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

DDrStatus TRcBoardZkbus::SelfTest()
{
    UTlTimer timer;
    timer.Start();
    DDrStatus selfTest;
    if (GetDesc().GetInterfaceType() != 0) {
        int32_t version = static_cast<int32_t>(ZkbusNoVersion);
        selfTest.KeepWorse(GetCPLDVersion(&version));
        if (static_cast<uint32_t>(version) == ZkbusNoVersion) {
            ZkbusRaiseCode(selfTest, MORVANE_ERROR_HW_FAILURE);
        }
    }
    for (int32_t channel = 0; channel < m_desc.GetNbrOfDigChannels(); ++channel) {
        const TRcChannelCntrlA* control = GetChannelCntrl(channel);
        if (control != nullptr && control->GetChanDesc().GetHasAnError()) {
            ZkbusRaiseCode(selfTest, control->GetChanDesc().GetHwFailureCode());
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

DDrStatus TRcBoardZkbus::SetDigitizerLock(bool lock, bool& lockState)
{
    TRcDigitizerCntrlA* digitizer = m_desc.GetNbrOfDigitizers() > 0 ? GetDigCntrl(0) : nullptr;
    if (digitizer == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const DDrStatus status = lock ? digitizer->AcqLock() : digitizer->AcqUnlock();
    if (status.GetSeverity() <= 1) {
        lockState = lock;
        return status;
    }
    if (GetIsSimulated()) {
        lockState = lock;
        return DDrStatus();
    }
    return status;
}

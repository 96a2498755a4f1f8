#include "DTmBoardTDC.h"

#include "DDrBitfileManager.h"
#include "DDrDevice.h"
#include "DDrInstrMutex.h"
#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "DDrCalFlags.h"
#include "DDrCalProgress.h"
#include "DTmCalibratorMeasures.h"
#include "DTmCalibratorSine.h"
#include "DTmCalibratorTDC.h"
#include "DTmChannelCntrlStd.h"
#include "DTmDesc.h"
#include "DTmHit.h"
#include "DTmMemoryCntrlTDC.h"
#include "DTmOperationCntrlTDC.h"
#include "DTmParametersTDC.h"
#include "DTmRamp.h"
#include "DTmReadoutExtMem.h"
#include "DTmReadoutIntMemDma.h"
#include "DTmSample.h"
#include "DTmSine.h"
#include "DTmSupportCntrlStd.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "UTlDebug.h"
#include "UTlLogFile.h"
#include "UTlOnException.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t EventTimings = 13;
constexpr uint32_t SineEventBytes = EventTimings * DTmSine::Size;
constexpr uint32_t SampleEventBytes = EventTimings * DTmSample::Size;
constexpr uint32_t RampEventBytes = EventTimings * DTmRamp::Size;
constexpr uint32_t JR596MaxSamples = 13312;
constexpr uint32_t JR596MaxRamps = 6656;
constexpr uint32_t WaitTimedOut = 1u << 15;
constexpr uint32_t WordReadFailed = 0xFFFFFFFFu;
constexpr int32_t DefaultSettlingMicroseconds = 1000;
constexpr int32_t StartSettlingMicroseconds = 2;
constexpr int32_t CaliberSettlingMicroseconds = 500;
constexpr double SineFrequency = 1.41e8;
constexpr double SineAmplitude = 128.0;
constexpr double SineInitAmplitude = 120.0;
constexpr double SineOffset = 128.0;
constexpr double SineAttenuation = 0.03;
constexpr size_t NameLimit = 256;

// The rule of each operation in the states 0 to 6: 'o' runs it, '-'
// succeeds without doing anything, the letters answer A no access, R running,
// S stopped, D device off.
constexpr std::array<const char*, DTmBoardTDC::NbrOperations> StateRules = {
    "ARoooRR", // Prepare
    "ARRoRR-", // Start
    "ASSSoRo", // Rearm
    "ASSSSoo", // Unarm
    "ASSSoRR", // Stop
    "ASSSSoo", // AcqForceTrigger
    "AooooRo", // ReadData and the typed reads
    "ARoooRR", // SetCaliber
    "ARooRRR", // SelfCheck
    "DDooooo", // SetLEDColor
    "Aoooooo", // AcqLock, AcqUnlock, GetAcqMode, GetAcqState, ReadTemperature
    "SSSSSoS", // WaitForEndOfAcq
    "oooooRo", // ConfigLogicDevice
};

bool IsError(const DDrStatus& status)
{
    return status.GetSeverity() > 1;
}

// The hardware ended the acquisition by its time-out: a warning unless a
// larger code is held. A word of all ones is a module that no longer
// answers, not one whose time-out cut its acquisition short: the read error.
void KeepHardwareTimeout(DDrStatus& status, uint32_t flags)
{
    if (flags == WordReadFailed) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_IO_READ));
    } else if ((flags & DTmOperationCntrlTDC::StatusHardwareTimeout) != 0 &&
               static_cast<uint32_t>(status.GetCode()) <
                   static_cast<uint32_t>(MORVANE_WARN_HARDWARE_TIMEOUT)) {
        status = DDrStatus(MORVANE_WARN_HARDWARE_TIMEOUT);
    }
}

} // namespace

DTmBoardTDC::DTmBoardTDC(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : DDrBoard(device, iniFile, geoMap), m_desc(dynamic_cast<DTmDesc*>(device.GetDesc())),
      m_caliberSine(SineFrequency, SineAmplitude, SineOffset, SineAttenuation)
{
    UTlDebug::LogCall("DTmBoardTDC(%p)::DTmBoardTDC(%d)\n", static_cast<void*>(this), device.GetDeviceNb());
}

DTmBoardTDC::~DTmBoardTDC()
{
    UTlDebug::LogCall("DTmBoardTDC(%p)::~DTmBoardTDC()\n", static_cast<void*>(this));
}

DDrBoard* DTmBoardTDC::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new DTmBoardTDC(device, iniFile, geoMap);
}

int32_t DTmBoardTDC::StateRule(Operation operation, DTmBoardState state)
{
    if (operation < 0 || operation >= NbrOperations || state < 0 || state >= NbrStates) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    switch (StateRules[static_cast<size_t>(operation)][state]) {
    case 'o':
        return 0;
    case '-':
        return 1;
    case 'R':
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    case 'S':
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    case 'D':
        return MORVANE_ERROR_IO_DEVICE_OFF;
    default:
        return MORVANE_ERROR_NO_ACCESS;
    }
}

bool DTmBoardTDC::IsModel(int32_t model) const
{
    return m_desc != nullptr && m_desc->GetDTmModelId() == model;
}

HW_Control& DTmBoardTDC::Control() const
{
    return *GetHW_Control();
}

DDrStatus DTmBoardTDC::Load(const char* list) const
{
    return Control().Load(list);
}

DDrStatus DTmBoardTDC::ReadList(const char* list) const
{
    return Control().Read(list);
}

bool DTmBoardTDC::ZKBUSConnectionExistWith(DDrBoard*, const DDrSimOptions&)
{
    return false;
}

DDrStatus DTmBoardTDC::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole&,
                                    const Visibility&, int32_t, int32_t)
{
    // A module whose descriptor is not a time-to-digital one gets no parts.
    if (m_desc == nullptr || GetHW_Control() == nullptr || GetAttrList() == nullptr) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    HW_Control& control = Control();
    UTlAttrList& attributes = *GetAttrList();
    m_operation = std::make_unique<DTmOperationCntrlTDC>(attributes, *m_desc, control);
    m_support = std::make_unique<DTmSupportCntrlStd>(attributes, *m_desc, control);
    if (IsModel(DTmDesc::ModelJR576)) {
        m_readout = std::make_unique<DTmReadoutExtMem>(control);
    } else {
        m_readout = std::make_unique<DTmReadoutIntMemDma>(control, m_operation->GetControlRegister());
    }
    m_channel = std::make_unique<DTmChannelCntrlStd>(*m_desc, control);
    m_operation->AddToLoadLists(&control);
    m_support->AddToLoadLists(&control);
    m_channel->AddToLoadLists(&control);
    m_readout->AddToLoadLists();
    if (IsModel(DTmDesc::ModelJR576)) {
        m_memory = std::make_unique<DTmMemoryCntrlTDC>(attributes, *m_desc, control);
        m_memory->AddToLoadLists(&control);
    }
    m_measures = std::make_unique<DTmCalibratorMeasures>(this);
    if (IsModel(DTmDesc::ModelJR598)) {
        m_calibratorSine = std::make_unique<DTmCalibratorSine>(m_measures.get(), progress, logFile);
    } else {
        m_calibratorTDC = std::make_unique<DTmCalibratorTDC>(m_measures.get(), progress, logFile);
    }
    return DDrStatus();
}

DDrStatus DTmBoardTDC::Clean_Child()
{
    m_calibratorTDC.reset();
    m_calibratorSine.reset();
    m_measures.reset();
    m_memory.reset();
    m_channel.reset();
    m_readout.reset();
    m_support.reset();
    m_operation.reset();
    return DDrStatus();
}

DDrStatus DTmBoardTDC::Init_Child(bool reload)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::Init_Child(%d)\n", static_cast<void*>(this), m_state,
                      static_cast<int>(reload));
    if (!HasParts()) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    m_state = StateOff;
    uint32_t word = 0;
    DDrStatus status = GetDevice().ReadBar1Zone(LogicWindowAddress, 1, &word);
    if (word == WordReadFailed) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_IO_READ));
    }
    if (IsError(status)) {
        return status;
    }
    bool update = (word & LogicConfiguredBit) == 0;
    if (!update) {
        m_state = StateLogicPresent;
        status.KeepWorse(GetAcqState(nullptr, nullptr));
        if (reload && !m_acqLocked) {
            update = true;
        } else if (reload) {
            HW_KeepLargerCode(status, DDrStatus(MORVANE_WARN_RESET_IGNORED));
        }
    }
    if (update) {
        const DDrStatus updated = m_support->UpdateFpga(GetDevice().IsSimulated(), true);
        status = DDrStatus(updated.GetCode(), true);
        if (status.GetSeverity() > 2) {
            return status;
        }
        m_fpgaLoaded = true;
        m_state = StateLogicPresent;
    }
    m_support->Init();
    m_operation->MakeReset();
    HW_KeepLargerCode(status, Load("Reset"));
    // The waits for an acquisition's end rely on the interrupts this request
    // sets up: one the module refused fails the initialisation.
    status.KeepWorse(GetDevice().Initialize(InterruptRegister));
    if (IsModel(DTmDesc::ModelJR596) || IsModel(DTmDesc::ModelJR598)) {
        GetAcqState(nullptr, nullptr);
    }
    m_caliber = DTmCaliberTDC(DefaultCaliberCode, DefaultCaliberCode);
    m_caliberSine = DTmCaliberSine(SineFrequency, SineInitAmplitude, SineOffset, SineAttenuation);
    m_state = StateInitialised;
    status.KeepWorse(SetCaliber(m_caliber));
    return status;
}

DDrStatus DTmBoardTDC::PowerDevice(bool on)
{
    DDrStatus status;
    if (!on) {
        m_state = StateOff;
    }
    HW_KeepLargerCode(status, DDrBoard::PowerDevice(on));
    return status;
}

DDrStatus DTmBoardTDC::ConfigLogicDevice(const char* device, const char* file, int32_t flags)
{
    const int32_t rule = StateRule(OpConfigLogic, m_state);
    if (rule != 0) {
        return rule;
    }
    if (m_acqLocked && (flags == 0 || flags == 1)) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    if (!HasParts()) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    char defaultPath[512] = {};
    if (file == nullptr && flags == 0) {
        if (DDrBitfileManager::FindFpgaFilePath(*m_desc, defaultPath, sizeof defaultPath) != 0) {
            defaultPath[0] = '\0';
        }
        file = defaultPath;
    }
    const auto forgetClearedLogic = [&](const DDrStatus& cleared) {
        if (flags == DTmSupportCntrlStd::ModifierClear && ClearTouchesLogic(device, cleared)) {
            m_state = StateOff;
            m_fpgaLoaded = false;
        }
    };
    DDrStatus status;
    // A clear that an exception (out of memory) cuts short may have cleared
    // logic devices already: the logic counts as cleared, as after a clear
    // that ends, so that no start acquires on logic that is gone.
    try {
        status = DDrStatus(
            m_support->ConfigLogicDevice(device, file, flags, GetDevice().IsSimulated()).GetCode(), true);
    } catch (...) {
        forgetClearedLogic(DDrStatus());
        throw;
    }
    forgetClearedLogic(status);
    if (flags == DTmSupportCntrlStd::ModifierLoad && status.GetSeverity() <= 2) {
        m_operation->MakeReset();
        HW_KeepLargerCode(status, Load("Reset"));
        m_fpgaLoaded = true;
        m_state = StateInitialised;
    }
    return status;
}

// A clear whose name the support control refused reached no logic device,
// and one of the EEPROM does nothing: the logic they leave is still loaded.
bool DTmBoardTDC::ClearTouchesLogic(const char* device, const DDrStatus& status)
{
    if (status.GetCode() == MORVANE_ERROR_PARAM_STRING_INVALID) {
        return false;
    }
    DTmSupportCntrlStd::DeviceName name{};
    return DTmSupportCntrlStd::ExtractDeviceType(device, name).GetCode() != 0 ||
           name.kind != DTmSupportCntrlStd::KindEeprom;
}

DDrStatus DTmBoardTDC::Prepare(const DTmParametersTDC& parameters)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::Prepare()\n", static_cast<void*>(this), m_state);
    const int32_t rule = StateRule(OpPrepare, m_state);
    if (rule != 0) {
        return rule;
    }
    DDrSettlingTime settling(DefaultSettlingMicroseconds);
    // A setup cut short by memory may have staged its clock reference
    // without its load reaching the module, as one the module refused.
    const UTlOnException notLoaded([this] { m_operation->SetupNotLoaded(); });
    settling |= m_operation->MakeSetup(parameters);
    m_channel->MakeSetup(parameters);
    if (m_memory) {
        m_memory->MakeSetup(parameters);
    }
    m_readout->MakeSetup(parameters);
    DDrStatus status = Load("Caliber");
    const DDrStatus setup = Load("Setup");
    if (IsError(setup)) {
        m_operation->SetupNotLoaded();
    }
    HW_KeepLargerCode(status, setup);
    m_state = StatePrepared;
    if (settling.Get() != 0) {
        GetDevice().SleepAWhile(static_cast<int32_t>(settling.Get()));
    }
    return status;
}

DDrStatus DTmBoardTDC::Start()
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::Start()\n", static_cast<void*>(this), m_state);
    const int32_t rule = StateRule(OpStart, m_state);
    if (rule != 0) {
        return rule == 1 ? DDrStatus() : DDrStatus(rule);
    }
    m_operation->MakeStart();
    if (m_memory) {
        m_memory->MakeStart();
    }
    const DDrStatus status = Load("Start");
    m_state = StateStarted;
    GetDevice().SleepAWhile(StartSettlingMicroseconds);
    return status;
}

DDrStatus DTmBoardTDC::Rearm()
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::Rearm()\n", static_cast<void*>(this), m_state);
    const int32_t rule = StateRule(OpRearm, m_state);
    if (rule != 0) {
        return rule;
    }
    DDrStatus status;
    if (m_state == StateBankReady) {
        m_memory->MakeRearm();
        status = Load("Switch");
    } else {
        m_operation->MakeRearm();
        if (m_memory) {
            m_memory->MakeRearm();
        }
        status = Load("Rearm");
    }
    m_state = StateArmed;
    ++m_arms;
    return status;
}

DDrStatus DTmBoardTDC::Unarm()
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::Unarm()\n", static_cast<void*>(this), m_state);
    const int32_t rule = StateRule(OpUnarm, m_state);
    if (rule != 0) {
        return rule;
    }
    m_operation->MakeUnarm();
    const DDrStatus status = Load("Unarm");
    m_state = StateStarted;
    return status;
}

DDrStatus DTmBoardTDC::Stop()
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::Stop()\n", static_cast<void*>(this), m_state);
    const int32_t rule = StateRule(OpStop, m_state);
    if (rule != 0) {
        return rule;
    }
    m_operation->MakeStop();
    const DDrStatus status = Load("Stop");
    // A stop the module refused left it started: the next stop loads it
    // again, where a board taken for stopped would refuse that stop and
    // its instrument would stay running.
    if (!IsError(status)) {
        m_state = StatePrepared;
    }
    return status;
}

DDrStatus DTmBoardTDC::AcqForceTrigger()
{
    if (!IsModel(DTmDesc::ModelJR576)) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t rule = StateRule(OpForceTrigger, m_state);
    if (rule != 0) {
        return rule;
    }
    DDrStatus status = m_operation->MakeForceTrigger();
    if (!IsError(status)) {
        status = Load("ForceTrig");
    }
    return status;
}

DDrStatus DTmBoardTDC::AcqLock()
{
    if (m_state == StateOff) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    if (m_desc == nullptr || !m_desc->GetSingleShotSupported()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (!m_operation->MakeAcqLock()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_NOT_LOCKED;
    }
    const DDrStatus status = Load("AcqLock");
    if (!IsError(status)) {
        m_acqLocked = true;
    }
    return status;
}

DDrStatus DTmBoardTDC::AcqUnlock()
{
    if (m_state == StateOff) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    if (m_desc == nullptr || !m_desc->GetSingleShotSupported()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    m_operation->MakeAcqUnlock();
    const DDrStatus status = Load("AcqUnlock");
    if (!IsError(status)) {
        m_acqLocked = false;
    }
    return status;
}

DDrStatus DTmBoardTDC::GetAcqMode(uint32_t* mode)
{
    const int32_t rule = StateRule(OpQuery, m_state);
    if (rule != 0) {
        return rule;
    }
    DDrStatus status = ReadList("Status");
    uint32_t value = 0;
    HW_KeepLargerCode(status, m_operation->GetAcqMode(&value));
    if (value == DTmDesc::AcqStandard && IsModel(DTmDesc::ModelJR576)) {
        value = DTmDesc::AcqTimeOfFlight;
    }
    if (mode != nullptr) {
        *mode = value;
    }
    return status;
}

DDrStatus DTmBoardTDC::GetAcqState(MvAcqStatus* state, bool* locked)
{
    const int32_t rule = StateRule(OpQuery, m_state);
    if (rule != 0 || !HasParts()) {
        return rule != 0 ? rule : MORVANE_ERROR_NO_ACCESS;
    }
    DDrStatus status = ReadList("AcqStatus");
    HW_KeepLargerCode(status, m_operation->GetAcqState(state, &m_acqLocked));
    if (!IsError(status)) {
        if (m_desc == nullptr || !m_desc->GetSingleShotSupported()) {
            m_acqLocked = false;
        }
        if (locked != nullptr) {
            *locked = m_acqLocked;
        }
    }
    return status;
}

void DTmBoardTDC::TestEnd(DDrStatus& status)
{
    uint32_t flags = 0;
    const bool running = m_operation->IsRunning(&flags);
    KeepHardwareTimeout(status, flags);
    // A word of all ones tells nothing of the acquisition, which stays armed
    // while the poll answers the read error, as the acquisition state does.
    if (flags == WordReadFailed) {
        return;
    }
    if (running) {
        if (m_memory && m_memory->IsSwitchReady()) {
            m_state = StateBankReady;
        }
    } else {
        m_state = StateStarted;
    }
}

DDrStatus DTmBoardTDC::WaitForEndOfAcq(DDrInstrMutex* mutex, DTmBoardState* state, uint32_t timeoutMs)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::WaitForEndOfAcq(%p, %ld)\n", static_cast<void*>(this), m_state,
                      static_cast<void*>(mutex), static_cast<long>(timeoutMs));
    DDrStatus status;
    if (StateRule(OpWait, m_state) != 0) {
        status = DDrStatus(MORVANE_ERROR_INSTRUMENT_STOPPED);
    } else {
        const uint32_t arms = m_arms;
        uint32_t result = 0;
        const auto wait = [&] { return GetDevice().WaitForAcquisitionEnd(timeoutMs, &result); };
        const DDrStatus waited = mutex != nullptr ? mutex->DuringInterruptWait(wait) : wait();
        // Another thread stopped the acquisition and armed the next one
        // meanwhile: the end the wait saw is not that one's.
        if (arms != m_arms) {
            status = DDrStatus(MORVANE_ERROR_INSTRUMENT_STOPPED);
            if (state != nullptr) {
                *state = m_state;
            }
            return status;
        }
        HW_KeepLargerCode(status, waited);
        if (result == WordReadFailed && static_cast<uint32_t>(status.GetCode()) <= 0xBFFA48A0u) {
            status = DDrStatus(MORVANE_ERROR_IO_READ);
        }
        if (status.GetCode() == 0) {
            if ((result & WaitTimedOut) != 0) {
                status = DDrStatus(MORVANE_ERROR_ACQ_TIMEOUT);
            } else if (m_state == StateOff || !HasParts()) {
                return MORVANE_ERROR_NO_ACCESS;
            } else {
                HW_KeepLargerCode(status, ReadList("Status"));
                uint32_t flags = 0;
                m_operation->IsRunning(&flags);
                KeepHardwareTimeout(status, flags);
                if (m_state == StateArmed) {
                    m_state = m_memory ? StateBankReady : StateStarted;
                }
            }
        }
    }
    if (state != nullptr) {
        *state = m_state;
    }
    return status;
}

DDrStatus DTmBoardTDC::TestForEndOfAcq(DTmBoardState* state)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::GetState()\n", static_cast<void*>(this), m_state);
    DDrStatus status;
    if (m_state == StateArmed && HasParts()) {
        status = ReadList("Status");
        TestEnd(status);
    }
    if (state != nullptr) {
        *state = m_state;
    }
    return status;
}

DDrStatus DTmBoardTDC::ReadData(uint32_t* destination, uint32_t* count, uint32_t granularity, uint32_t* flags)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::ReadData(%p, *(%p)=%d )\n", static_cast<void*>(this), m_state,
                      static_cast<void*>(destination), static_cast<void*>(count),
                      count != nullptr ? static_cast<int>(*count) : 0);
    const int32_t rule = StateRule(OpRead, m_state);
    if (rule != 0) {
        return rule;
    }
    if (count == nullptr || (destination == nullptr && *count != 0)) {
        return MORVANE_ERROR_NO_DATA;
    }
    return ReadInto([destination](uint32_t*) { return destination; }, count, granularity, flags);
}

template <typename Place>
DDrStatus DTmBoardTDC::ReadInto(Place place, uint32_t* count, uint32_t granularity, uint32_t* flags)
{
    DDrStatus status = ReadList("SizeData");
    const auto close = [this] {
        m_operation->MakeUnread();
        m_readout->MakeUnread();
        return Load("Unread");
    };
    m_operation->MakeRead();
    m_readout->MakeRead();
    try {
        const DDrStatus opened = Load("Read");
        HW_KeepLargerCode(status, opened);
        if (IsError(opened)) {
            // The module never opened its memory for the read: a transfer
            // would bring words that are not its records, over the caller's.
            *count = 0;
            if (flags != nullptr) {
                *flags = 0;
            }
        } else {
            uint32_t* const destination = place(count);
            HW_KeepLargerCode(status, m_readout->Read(destination, count, granularity, flags));
        }
        HW_KeepLargerCode(status, close());
    } catch (...) {
        // A read that runs out of memory (the room for the records, a
        // request) closes the module's memory as one that ends does: left
        // open, the module stayed in its read mode until the next start.
        close();
        throw;
    }
    return status;
}

DDrStatus DTmBoardTDC::ReadWords(std::vector<uint32_t>& words, uint32_t* count, uint32_t granularity,
                                 uint32_t* flags)
{
    const int32_t rule = StateRule(OpRead, m_state);
    if (rule != 0) {
        return rule;
    }
    // The temporary holds what the module has, not the caller's whole room:
    // a room of a gigabyte over a few events would cost that much memory,
    // zeroed, on every read.
    return ReadInto(
        [&](uint32_t* units) {
            *units = std::min(*units, m_readout->Available());
            words.resize(static_cast<size_t>(*units) * granularity / 4);
            return words.data();
        },
        count, granularity, flags);
}

template <typename Record>
void DTmBoardTDC::Decode(const std::vector<uint32_t>& words, Record* records, uint32_t n)
{
    // Through plain pointers: the hit loops run over every simulated hit,
    // and a checking build does not inline a vector's checked subscript.
    std::array<uint8_t, Record::Size> record{};
    uint8_t* const bytes = record.data();
    const uint32_t* const source = words.data();
    const auto decoded = static_cast<uint32_t>(std::min<size_t>(n, words.size() * 4 / Record::Size));
    for (uint32_t k = 0; k < decoded; ++k) {
        for (uint32_t b = 0; b < Record::Size; ++b) {
            const uint32_t at = k * Record::Size + b;
            bytes[b] = static_cast<uint8_t>(source[at / 4] >> (8 * (at % 4)));
        }
        records[k] = Record::FromBytes(bytes);
    }
    // A read the state refused leaves its count at the room: those records
    // come out blank, as the zeroed words gave them.
    record.fill(0);
    std::fill(records + decoded, records + n, Record::FromBytes(bytes));
}

template <typename Record>
DDrStatus DTmBoardTDC::ReadGroups(Record* records, uint32_t* count, uint32_t groups, uint32_t granularity,
                                  uint32_t* flags)
{
    std::vector<uint32_t> words;
    uint32_t delivered = groups;
    const DDrStatus status = ReadWords(words, &delivered, granularity, flags);
    delivered = std::min(delivered, groups);
    const uint32_t recordsRead = delivered * EventTimings;
    Decode(words, records, recordsRead);
    *count = recordsRead;
    return status;
}

template <typename Record> DDrStatus DTmBoardTDC::ReadBytes(Record* records, uint32_t* count, uint32_t* flags)
{
    // Counted in bytes by the external memory; the caller's records bound it.
    const uint64_t room = std::min<uint64_t>(static_cast<uint64_t>(*count) * 4, 0xFFFFFFFCu);
    std::vector<uint32_t> words;
    auto bytes = static_cast<uint32_t>(room);
    const DDrStatus status = ReadWords(words, &bytes, 1, flags);
    const auto read = static_cast<uint32_t>(std::min<uint64_t>(bytes / 4, room / 4));
    Decode(words, records, read);
    *count = read;
    return status;
}

DDrStatus DTmBoardTDC::ReadSines(DTmSine* sines, uint32_t* count, uint32_t* flags)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::ReadSines(%p, *(%p)=%d )\n", static_cast<void*>(this), m_state,
                      static_cast<void*>(sines), static_cast<void*>(count),
                      count != nullptr ? static_cast<int>(*count) : 0);
    if (count == nullptr || (sines == nullptr && *count != 0)) {
        return MORVANE_ERROR_NO_DATA;
    }
    return ReadGroups(sines, count, *count / EventTimings, SineEventBytes, flags);
}

DDrStatus DTmBoardTDC::ReadSamples(DTmSample* samples, uint32_t* count, uint32_t* flags)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::ReadSamples(%p, *(%p)=%d )\n", static_cast<void*>(this), m_state,
                      static_cast<void*>(samples), static_cast<void*>(count),
                      count != nullptr ? static_cast<int>(*count) : 0);
    if (count == nullptr || (samples == nullptr && *count != 0)) {
        return MORVANE_ERROR_NO_DATA;
    }
    if (IsModel(DTmDesc::ModelJR576)) {
        return ReadBytes(samples, count, flags);
    }
    const uint32_t elements = IsModel(DTmDesc::ModelJR596) ? std::min(*count, JR596MaxSamples) : *count;
    return ReadGroups(samples, count, elements / EventTimings, SampleEventBytes, flags);
}

DDrStatus DTmBoardTDC::ReadRamps(DTmRamp* ramps, uint32_t* count, uint32_t* flags)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::ReadRamps(%p, *(%p)=%d )\n", static_cast<void*>(this), m_state,
                      static_cast<void*>(ramps), static_cast<void*>(count),
                      count != nullptr ? static_cast<int>(*count) : 0);
    if (count == nullptr || (ramps == nullptr && *count != 0)) {
        return MORVANE_ERROR_NO_DATA;
    }
    const uint32_t elements = IsModel(DTmDesc::ModelJR596) ? std::min(*count, JR596MaxRamps) : *count;
    return ReadGroups(ramps, count, elements / EventTimings, RampEventBytes, flags);
}

DDrStatus DTmBoardTDC::ReadHits(DTmHit* hits, uint32_t* count, uint32_t* flags)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::ReadHits(%p, *(%p)=%d )\n", static_cast<void*>(this), m_state,
                      static_cast<void*>(hits), static_cast<void*>(count),
                      count != nullptr ? static_cast<int>(*count) : 0);
    if (count == nullptr || (hits == nullptr && *count != 0)) {
        return MORVANE_ERROR_NO_DATA;
    }
    return ReadBytes(hits, count, flags);
}

DDrStatus DTmBoardTDC::SetCaliber(const DTmCaliberTDC& caliber)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::SetCaliber(%p)\n", static_cast<void*>(this), m_state,
                      static_cast<const void*>(&caliber));
    const int32_t rule = StateRule(OpSetCaliber, m_state);
    if (rule != 0) {
        return rule;
    }
    m_channel->MakeCaliber(caliber);
    const DDrStatus status = Load("Caliber");
    GetDevice().SleepAWhile(CaliberSettlingMicroseconds);
    if (!IsError(status)) {
        m_caliber = caliber;
    }
    return status;
}

DDrStatus DTmBoardTDC::Calibrate(const DTmParametersTDC& parameters, const DDrCalFlags& flags,
                                 DDrCalProgress& /*progress*/, UTlLogFile& log)
{
    DDrStatus status;
    if (flags.IsLogFileEnabled()) {
        double celsius = 0.0;
        ReadTemperature(0, &celsius);
        std::array<char, 256> options{};
        GetEnabledOptionsInfo(options.data());
        std::string version;
        GetDesc().GetEepromVersion(version);
        // The degree sign in ISO 8859-1, as the log files have always had it.
        log.Printf("--- Calibrating: %s, sn%s, DevOpt: '%s', Temp: %d [\xB0"
                   "c]\n    Eeprom: %s, FPGA Ver: 0x%x, Bus: %d, Dev: %d, Crate: %d, Pos: %d\n\n",
                   GetName().c_str(), GetSerial().c_str(), options.data(), static_cast<int32_t>(celsius),
                   version.c_str(), m_support != nullptr ? m_support->GetFpgaVersion() : 0u, GetBusNbr(),
                   GetSlotNbr(), GetCrateNbr(), GetPosInCrate());
    }
    // The calibration's acquisitions load the calibers of its grids, each
    // becoming the board's; one that fails hands nothing back, and the board
    // then loads again the caliber it had before.
    DTmCaliberTDC caliber = m_caliber;
    try {
        if (m_calibratorTDC != nullptr) {
            status.KeepWorse(m_calibratorTDC->Calibrate(parameters, flags, &caliber));
        } else {
            caliber = DTmCaliberTDC(DTmCaliberTDC::DefaultCode, DTmCaliberTDC::DefaultCode);
        }
        status.KeepWorse(SetCaliber(caliber));
        if (m_calibratorSine != nullptr) {
            status.KeepWorse(m_calibratorSine->Calibrate(parameters, flags, &m_caliberSine));
        }
    } catch (...) {
        // A calibration that an exception (out of memory) ends mid-way must
        // not leave its acquisition armed nor one of its grid calibers loaded:
        // the acquisitions after it run on the caliber the board had.
        if (m_measures) {
            m_measures->AcqCleanUp();
        }
        SetCaliber(caliber);
        throw;
    }
    return status;
}

DDrStatus DTmBoardTDC::ReadTemperature(int32_t sensor, double* celsius)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::ReadTemperature(%d, %p)\n", static_cast<void*>(this), m_state,
                      static_cast<int>(sensor), static_cast<void*>(celsius));
    const int32_t rule = StateRule(OpQuery, m_state);
    if (rule != 0) {
        return rule;
    }
    return m_support->ReadTemperature(sensor, celsius);
}

DDrStatus DTmBoardTDC::GetVersion(int32_t item, uint32_t* value)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::GetVersion(%d, %p)\n", static_cast<void*>(this), m_state,
                      static_cast<int>(item), static_cast<void*>(value));
    if (!HasParts() || (item != 4 && item != 5)) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    // The versions are what the initialisation read; after a read the
    // module refused there is none to answer until the next one.
    if (!m_support->VersionsRead()) {
        return MORVANE_ERROR_IO_READ;
    }
    if (value != nullptr) {
        *value = item == 4 ? m_support->GetMainCpldVersion() : m_support->GetFpgaVersion();
    }
    return DDrStatus();
}

DDrStatus DTmBoardTDC::SetLEDColor(int32_t color)
{
    const int32_t rule = StateRule(OpSetLED, m_state);
    if (rule != 0) {
        return rule;
    }
    m_operation->MakeLED(color);
    return Load("LED");
}

DDrStatus DTmBoardTDC::SelfCheck()
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::SelfCheck()\n", static_cast<void*>(this), m_state);
    const int32_t rule = StateRule(OpSelfCheck, m_state);
    if (rule != 0) {
        return rule;
    }
    DDrStatus status;
    if (m_memory) {
        HW_KeepLargerCode(status, m_memory->SelfCheck());
    }
    return status;
}

DDrStatus DTmBoardTDC::GetInfo(const char* name, void* value)
{
    UTlDebug::LogCall("DTmBoardTDC(%p,%d)::GetInfo(\"%s\", %p)\n", static_cast<void*>(this), m_state,
                      name != nullptr ? name : "(null)", value);
    if (name == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string upper(name, strnlen(name, NameLimit));
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (upper.compare(0, 6, "LOGDEV") == 0) {
        return HasParts() ? m_support->GetInfo(name, value) : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    }
    using Field = double DTmCaliberSine::Record::*;
    static constexpr std::pair<const char*, Field> SineKeys[] = {
        {"SINEFITFREQUENCIES", &DTmCaliberSine::Record::frequency},
        {"SINEFITAMPLITUDES", &DTmCaliberSine::Record::amplitude},
        {"SINEFITOFFSETS", &DTmCaliberSine::Record::offset},
        {"SINEFITATTENUATIONS", &DTmCaliberSine::Record::attenuation},
        {"SINEFITDISCRIMINANTS", &DTmCaliberSine::Record::discriminant},
    };
    for (const auto& [key, field] : SineKeys) {
        if (upper.compare(0, std::strlen(key), key) != 0 || !IsModel(DTmDesc::ModelJR598)) {
            continue;
        }
        std::string text;
        const Z_CLocaleScope cLocale;
        for (const DTmCaliberSine::Record& record : m_caliberSine.records) {
            char number[64];
            std::snprintf(number, sizeof number, text.empty() ? "%g" : " %g", record.*field);
            text += number;
        }
        if (value != nullptr) {
            const size_t length = std::min(text.size(), NameLimit - 1);
            std::memcpy(value, text.c_str(), length);
            static_cast<char*>(value)[length] = '\0';
        }
        return DDrStatus();
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}

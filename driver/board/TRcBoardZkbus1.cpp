#include "TRcBoardZkbus1.h"

#include "DDrDevice.h"
#include "DDrDeviceOpenForCall.h"
#include "DDrInstrList.h"
#include "DDrInstrOptions.h"
#include "DDrSimOptions.h"
#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcSupportCntrl.h"
#include "TRcTOR366.h"
#include "TRcTbSetup.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcZkbusSetup.h"
#include "UTlIniFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* MaxDevicesKey = "TRCMAINBOARD_ZKBUS1_MAX_DEVICES=";
constexpr const char* AfterResetList = "InitAfterReset (Maybe useless, left for safety)";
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
    : TRcBoardZkbus(device, iniFile, geoMap)
{
    int32_t value = DefaultMaxDevices;
    if (iniFile.GetValueAsLong(MaxDevicesKey, value)) {
        m_maxDevices = std::clamp(value, 1, MaxMaxDevices);
    }
}

TRcBoardZkbus1::~TRcBoardZkbus1() = default;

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

DDrStatus TRcBoardZkbus1::AcqLock()
{
    return SetDigitizerLock(true, m_locked);
}

DDrStatus TRcBoardZkbus1::AcqUnlock()
{
    return SetDigitizerLock(false, m_locked);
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

DDrStatus TRcBoardZkbus1::Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type)
{
    const DDrDeviceOpenForCall opened(GetDevice());
    DDrStatus status = opened.GetStatus();
    if (status.GetSeverity() < 2 && GetHW_Control() != nullptr) {
        ResetParts(setup, type, status);
    }
    return status;
}

void TRcBoardZkbus1::ResetParts(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type,
                                DDrStatus& status)
{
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

int32_t TRcBoardZkbus1::SampleSize(MvReadType type, int32_t nbrDataBits) const
{
    return nbrDataBits > 8 && type != 0 ? 2 : 1;
}

bool TRcBoardZkbus1::HasMemoryToTest() const
{
    return TRcTOR366::HasExternalMemory(static_cast<TRcDescBoardA::AcqMode>(0),
                                        static_cast<TRcDescBoardA::AcqModeFlag>(4), m_desc) ||
           m_desc.GetFpgaMemory() != 0;
}

bool TRcBoardZkbus1::ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options)
{
    auto* candidate = dynamic_cast<TRcBoardZkbus1*>(other);
    if (candidate == nullptr) {
        return false;
    }
    const bool connected = ConnectionExists_TOR366(this, candidate, options);
    return options.IsZkbusSim() ? connected && !options.IsNoConnect() : connected;
}

bool TRcBoardZkbus1::ConnectionExists_TOR366(TRcBoard* asking, TRcBoard* candidate,
                                             const DDrSimOptions& options)
{
    if (!asking->IsZKBUSCompatibleWith(candidate)) {
        return false;
    }
    // One instrument class serves a board type and its averager twin.
    const int32_t boardType = asking->GetDesc().GetBoardType();
    int32_t factoryType = 0;
    if (boardType == -6 || boardType == -5) {
        factoryType = -6;
    } else if (boardType == -4 || boardType == -3) {
        factoryType = -4;
    } else {
        return false;
    }
    const DDrInstrList::InstrFactory factory = DDrInstrList::GetInstrFactory(factoryType);
    if (factory == nullptr) {
        return false;
    }
    std::unique_ptr<DDrInstr> made(factory(DDrInstrId(0, 0), &asking->GetDevice()));
    auto* instrument = dynamic_cast<TRcInstr*>(made.get());
    if (instrument == nullptr) {
        return false;
    }
    DDrBoards boards{asking, candidate};
    DDrBoard::Visibility hidden;
    hidden.m_flag = 1;
    DDrStatus status;
    bool runningAfterStart = false;
    bool runningAfterStop = true;
    bool locked = false;
    // A running state the module never gave is no answer: the word of all
    // ones a refused status read leaves reads as running, which after the
    // start would join a module no bus reaches. The read's status counts as
    // the test's.
    const auto candidateRunning = [&] {
        bool running = false;
        status.KeepWorse(candidate->AcqRunning(&running));
        return running;
    };
    // A test that runs out of memory cleans the instrument as a finished one
    // does: the modules made on it would otherwise keep their devices open,
    // which every later join takes for modules in use, and point into the
    // instrument freed here.
    try {
        status = instrument->Create(boards, asking, hidden, true);
        if (status.GetSeverity() == 0) {
            TRcTbSetup* tb = instrument->GetSetupP(TRcInstr::SetupUser)->GetTbSetup();
            if (tb != nullptr) {
                tb->SetSetupChanged();
                tb->SetConnectionTest(true);
            }
            DDrInstrOptions testOptions;
            testOptions.m_calibrateAtOpen = false;
            instrument->Init(testOptions, false);
            instrument->Reset();
            DDrInstrMutex& mutex = instrument->GetMutex();
            mutex.LockAPI();
            locked = true;
            status.KeepWorse(instrument->AcquisitionStart(0, 0, 0, 0, true));
            asking->SleepAWhile(DDrSettlingTime(ConnectionTestSleepMicroseconds));
            runningAfterStart = candidateRunning();
            asking->SleepAWhile(DDrSettlingTime(ConnectionTestSleepMicroseconds));
            status.KeepWorse(instrument->AcqStop(TRcInstr::SetupUser));
            runningAfterStop = candidateRunning();
            locked = false;
            mutex.UnlockAPI();
            if (tb != nullptr) {
                tb->SetConnectionTest(false);
            }
            instrument->Update();
            instrument->Reset();
        }
    } catch (...) {
        if (locked) {
            instrument->GetMutex().UnlockAPI();
        }
        instrument->Clean();
        throw;
    }
    instrument->Clean();
    return (runningAfterStart && !runningAfterStop && status.GetSeverity() == 0) || options.IsZkbusSim();
}

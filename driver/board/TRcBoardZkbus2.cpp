#include "TRcBoardZkbus2.h"

#include "DDrCalProgress.h"
#include "DDrDesc.h"
#include "DDrInstrOptions.h"
#include "DDrLog.h"
#include "DDrSimOptions.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcInstrSetup.h"
#include "TRcTOR866.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcZkbus2Config.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TRcZkbusSetup.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

constexpr int32_t Zkbus2InterfacePCIe = 4;
constexpr int32_t Zkbus2InterfacePXIe = 5;
constexpr uint32_t Zkbus2CombinationSingle = 17;
constexpr MvReadType Zkbus2ReadRaw32 = 2;

std::atomic<TRcBoardZkbus2::BoardConfHook>& ConfHook()
{
    static std::atomic<TRcBoardZkbus2::BoardConfHook> hook{nullptr};
    return hook;
}

void Zkbus2Raise(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
        status = DDrStatus(code);
    }
}

bool Contains(const DDrBoards& boards, const DDrBoard* board)
{
    return std::find(boards.begin(), boards.end(), board) != boards.end();
}

// The boards of a detection and their setup: each detection side sets the
// reference's and the candidates' sync-bus modes and loads them.
class Zkbus2Detection
{
public:
    Zkbus2Detection(TRcBoardZkbus2& reference, const DDrBoards& candidates, TRcInstrSetup& setup,
                    TRcBoardConfA& conf, DDrStatus& status)
        : m_reference(reference), m_candidates(candidates), m_setup(setup), m_conf(conf), m_status(status)
    {}

    void SetModes(TRcBoardZkbus2& candidate, int32_t referenceMode, int32_t candidateMode)
    {
        SetMode(m_reference, referenceMode);
        SetMode(candidate, candidateMode);
        m_setup.Update(false, false, false, m_apply);
    }

    void LoadSide(int32_t referenceMode, int32_t candidateMode)
    {
        for (DDrBoard* board : m_candidates) {
            auto* candidate = dynamic_cast<TRcBoardZkbus2*>(board);
            if (candidate == nullptr) {
                continue;
            }
            SetModes(*candidate, referenceMode, candidateMode);
            Load(m_reference);
            if (m_reference.IsZKBUSCompatibleWith(candidate)) {
                Load(*candidate);
            }
        }
    }

    void Load(TRcBoardZkbus2& board)
    {
        m_status.KeepWorse(board.LoadFull(&m_setup, &m_conf, &m_settling, nullptr, &m_afterLoad));
    }

    void SetMode(TRcBoardZkbus2& board, int32_t mode)
    {
        TRcZkbusSetup* zkbus = m_setup.GetZkbusSetup(board.GetBoardId());
        if (zkbus != nullptr) {
            zkbus->SetZKBus2Config(TRcZkbus2ConfigStruct{mode, 0, 0});
        }
    }

private:
    TRcBoardZkbus2& m_reference;
    const DDrBoards& m_candidates;
    TRcInstrSetup& m_setup;
    TRcBoardConfA& m_conf;
    DDrStatus& m_status;
    DDrSettlingTime m_settling;
    TRcBoard::AfterLoadType m_afterLoad = TRcBoard::AfterLoadNothing;
    TRcInstrSetup::ApplyType m_apply = TRcInstrSetup::ApplyAtStart;
};

// One side of the detection: which candidates are found wired on that side.
void DetectSide(TRcBoardZkbus2& reference, DDrBoards& boards, DDrBoards& connected, bool left, bool simAccept,
                DDrStatus& status)
{
    for (DDrBoard* board : boards) {
        auto* candidate = dynamic_cast<TRcBoardZkbus2*>(board);
        if (candidate == nullptr || !reference.IsZKBUSCompatibleWith(candidate)) {
            continue;
        }
        bool wired = false;
        status.KeepWorse(TRcBoardZkbus2::IsZKBUS2TrigConnected(&reference, candidate, &wired));
        bool plausible = false;
        if (wired) {
            const int32_t distance = left ? reference.GetPosInCrate() - candidate->GetPosInCrate()
                                          : candidate->GetPosInCrate() - reference.GetPosInCrate();
            if (distance > 0 && boards.size() >= static_cast<size_t>(distance)) {
                plausible = true;
            } else {
                Zkbus2Raise(status, MORVANE_ERROR_MODULES_NOT_CONTIGUOUS);
            }
        }
        const auto maximum = static_cast<size_t>(std::max(reference.GetMaxNbrZkbusModules(), 0));
        if (wired && connected.size() >= maximum) {
            Zkbus2Raise(status, MORVANE_ERROR_TOO_MANY_DEVICES);
        }
        const bool accepted = (wired && plausible) || (left && simAccept && reference.GetIsSimulated());
        const bool joins = accepted && connected.size() < maximum &&
                           candidate->GetIsSimulated() == reference.GetIsSimulated();
        DDrLogDDrManager(
            joins ? "ZK Bus2 found device sn%s (pos: %d) is connected at %s of device sn%s (pos: %d)\n"
                  : "ZK Bus2 found device sn%s (pos: %d) is NOT connected at %s of device sn%s "
                    "(pos: %d)\n",
            candidate->GetSerial().c_str(), candidate->GetPosInCrate(), left ? "left" : "right",
            reference.GetSerial().c_str(), reference.GetPosInCrate());
        if (joins) {
            connected.push_back(candidate);
        }
    }
}

} // namespace

TRcBoardZkbus2::TRcBoardZkbus2(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardZkbus(device, iniFile, geoMap)
{}

TRcBoardZkbus2::~TRcBoardZkbus2() = default;

void TRcBoardZkbus2::SetBoardConfHook(BoardConfHook hook)
{
    ConfHook() = hook;
}

TRcBoardZkbus2::BoardConfHook TRcBoardZkbus2::GetBoardConfHook()
{
    return ConfHook();
}

int32_t TRcBoardZkbus2::GetZKBusType() const
{
    return m_desc.GetAutoSyncBus() ? 2 : 0;
}

int32_t TRcBoardZkbus2::GetMaxNbrZkbusModules() const
{
    switch (m_desc.GetTimebaseType()) {
    case 1:
    case 3:
    case 4:
    case 5:
        return 7;
    case 6: {
        const auto combination = static_cast<uint32_t>(m_desc.GetChanCombination());
        return combination == 5 || combination == 6 || combination == 16 ? 3 : 5;
    }
    case 8:
        return 3;
    default:
        return 1;
    }
}

bool TRcBoardZkbus2::IsKernelCompatible(bool strict) const
{
    if (!TRcBoard::IsKernelCompatible(strict)) {
        return false;
    }
    const int32_t interface = GetDesc().GetInterfaceType();
    if (!strict || (interface != Zkbus2InterfacePCIe && interface != Zkbus2InterfacePXIe)) {
        return true;
    }
    int32_t version = -1;
    if (const_cast<TRcBoardZkbus2*>(this)->GetVersion(1, &version).GetSeverity() > 1 || version == -1) {
        return true;
    }
    const uint32_t major = static_cast<uint32_t>(version) >> 16;
    const uint32_t minor = static_cast<uint32_t>(version) & 0xFFFF;
    return major != 0 && !(major == 1 && minor <= 3);
}

bool TRcBoardZkbus2::IsZKBUSCompatibleWith(const TRcBoard* other) const
{
    const auto* board = dynamic_cast<const TRcBoardZkbus2*>(other);
    return TRcBoard::IsZKBUSCompatibleWith(other) && board != nullptr &&
           board->m_desc.GetChanCombination() == m_desc.GetChanCombination() &&
           board->m_desc.GetIsNotRevA() == m_desc.GetIsNotRevA();
}

DDrStatus TRcBoardZkbus2::InitFlash(bool*)
{
    return DDrStatus();
}

bool TRcBoardZkbus2::ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options)
{
    if (other == nullptr || dynamic_cast<TRcBoardZkbus2*>(other) == nullptr) {
        return false;
    }
    DDrBoards boards{this, other};
    DDrBoards result;
    GetZKBUS2Connected(options, boards, result);
    if (options.IsZkbusSim() && options.IsNoConnect()) {
        return false;
    }
    return !result.empty();
}

DDrStatus TRcBoardZkbus2::IsZKBUS2TrigConnected(TRcBoardZkbus2* reference, TRcBoardZkbus2* candidate,
                                                bool* connected)
{
    DDrStatus status;
    TRcTimebaseCntrlA* referenceTimebase = reference->GetTimebaseCntrl();
    TRcTimebaseCntrlA* candidateTimebase = candidate->GetTimebaseCntrl();
    if (referenceTimebase == nullptr || candidateTimebase == nullptr) {
        *connected = false;
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const DDrSettlingTime settling(TriggerSettlingUs);
    candidate->SleepAWhile(settling);
    int32_t count = 0;
    const auto toggledOnCandidate = [&] {
        status.KeepWorse(candidateTimebase->ReadAcqStatus());
        const bool toggled = candidateTimebase->IsTriggerToggled();
        status.KeepWorse(referenceTimebase->ReadAcqStatus());
        referenceTimebase->IsTriggerToggled();
        return toggled;
    };
    const auto forceTrigger = [&] {
        Zkbus2Raise(status, referenceTimebase->ForceTriggerHWLike(1).GetCode());
        reference->SleepAWhile(settling);
    };
    for (int32_t repetition = 0; repetition < TriggerRepetitions; ++repetition) {
        const bool before = toggledOnCandidate();
        forceTrigger();
        const bool after = toggledOnCandidate();
        forceTrigger();
        if (after != before) {
            ++count;
        }
    }
    *connected = count == TriggerRepetitions;
    return status;
}

DDrStatus TRcBoardZkbus2::GetZKBUS2Connected(const DDrSimOptions& options, DDrBoards& boards,
                                             DDrBoards& connected)
{
    if (boards.empty()) {
        return DDrStatus();
    }
    const bool simAccept = options.IsZkbusSim() && !options.IsNoConnect();
    UTlAttrList list;
    UTlLogFile log("temp", "temp", 0, 0);
    DDrInstrOptions instrOptions;
    instrOptions.m_dmaOff = true;
    DDrCalProgress progress;
    DDrStatus status;

    // The board table holds the first boards of a larger group.
    const size_t count = std::min(boards.size(), MaxDetectedBoards);
    std::vector<TRcBoard*> table;
    for (size_t index = 0; index < count; ++index) {
        auto* board = dynamic_cast<TRcBoard*>(boards[index]);
        const DDrStatus created =
            board == nullptr
                ? DDrStatus(MORVANE_ERROR_NOT_SUPPORTED)
                : board->Create(list, log, progress, index == 0 ? DDrBoard::RoleMaster : DDrBoard::RoleSlave,
                                static_cast<uint32_t>(index), DDrBoard::Visibility{1}, 1, -1);
        status.KeepWorse(created);
        if (board != nullptr) {
            table.push_back(board);
            board->RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM();
        }
        if (status.GetSeverity() > 1) {
            for (TRcBoard* done : table) {
                done->Clean();
            }
            return status;
        }
    }

    auto* reference = dynamic_cast<TRcBoardZkbus2*>(boards.front());
    const BoardConfHook hook = ConfHook();
    std::unique_ptr<TRcBoardConfA> conf(hook != nullptr && reference != nullptr
                                            ? hook(reference->m_desc, reference->GetIniFile(), list)
                                            : nullptr);
    std::unique_ptr<TRcInstrSetup> setup;
    if (conf != nullptr) {
        TRcInstrSetup::Create(list, table.data(), static_cast<uint32_t>(table.size()), 0, conf.get(),
                              UTlSetupBase::Visibility::Private, setup);
    }
    if (setup != nullptr) {
        for (TRcBoard* board : table) {
            board->Init(instrOptions, false);
            board->Init_Child(*setup, false);
        }
    }

    boards.erase(boards.begin());
    connected.push_back(reference != nullptr ? static_cast<DDrBoard*>(reference) : table.front());
    if (setup != nullptr) {
        Zkbus2Detection detection(*reference, boards, *setup, *conf, status);
        detection.LoadSide(ModeMasterToLeft, ModeSlaveFromRight);
        DetectSide(*reference, boards, connected, true, simAccept, status);
        detection.LoadSide(ModeMasterToRight, ModeSlaveFromLeft);
        DetectSide(*reference, boards, connected, false, false, status);
        for (DDrBoard* board : boards) {
            auto* candidate = dynamic_cast<TRcBoardZkbus2*>(board);
            if (candidate == nullptr) {
                continue;
            }
            detection.SetModes(*candidate, ModeNotUsed, ModeNotUsed);
            if (reference->IsZKBUSCompatibleWith(candidate)) {
                detection.Load(*candidate);
            }
            detection.Load(*reference);
            reference->AcqStop();
        }
    }

    if (connected.size() - 1 > boards.size()) {
        thread_local bool reported = false;
        UTlFunc::_assert_HW(
            "connectedTogether.size()-1 <= listZKBUS2.size()", "Products/DeviceDrivers/ZoKOB/TRcBoardZkbus2",
            320,
            "This error indicates that the ZKBUS2 detection found a device that is connected left "
            "AND right to another device.\nIt is impossible and probably caused by a device which "
            "has spurious or malfunctionning triggers, which occured during the detection.\nBecause "
            "of this, the driver is unable to find the correct position of the devices. The ZKBUS "
            "configuration (if any) will be ignored,\nand the error "
            "'MORVANE_ERROR_INTERNAL_DEVICENO_INVALID' will be generated.",
            reported);
    }
    boards.erase(std::remove_if(boards.begin(), boards.end(),
                                [&](const DDrBoard* board) { return Contains(connected, board); }),
                 boards.end());
    // The setup holds the channels of the boards, which their cleaning
    // deletes: it goes first.
    setup.reset();
    conf.reset();
    for (TRcBoard* board : table) {
        if (!Contains(connected, board)) {
            status.KeepWorse(board->Clean());
        }
    }
    for (TRcBoard* board : table) {
        if (Contains(connected, board)) {
            status.KeepWorse(board->Clean());
        }
    }
    return status;
}

DDrBoard* TRcBoardZkbus2::GetMaster(DDrBoards& boards)
{
    if (boards.empty()) {
        return nullptr;
    }
    const auto* desc = dynamic_cast<const TRcDescBoardA*>(&boards.front()->GetDesc());
    const int32_t position =
        desc != nullptr ? TRcZkbus2Config::GetZKBus2MasterPos(*desc, static_cast<uint32_t>(boards.size()))
                        : -1;
    DDrBoard* master =
        position > 0 && static_cast<size_t>(position) < boards.size() ? boards[position] : boards.front();
    return dynamic_cast<TRcBoardZkbus2*>(master);
}

DDrStatus TRcBoardZkbus2::AcqSARDataReady(bool* ready)
{
    DDrStatus status(GetHW_Control() != nullptr ? GetHW_Control()->Read("SSRWriteBank")
                                                : MORVANE_ERROR_NOT_SUPPORTED);
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        status.KeepWorse(timebase->AcqDataReady(ready));
    }
    return status;
}

DDrStatus TRcBoardZkbus2::LoadFreeBank()
{
    DDrStatus status;
    for (int32_t index = 0; index < m_desc.GetNbrOfDigitizers(); ++index) {
        if (TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); digitizer != nullptr) {
            status.KeepWorse(digitizer->GoToNextBank());
        }
    }
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        status.KeepWorse(timebase->GoToNextBank());
    }
    return status;
}

int32_t TRcBoardZkbus2::SampleSize(MvReadType type, int32_t nbrDataBits) const
{
    if (type == Zkbus2ReadRaw32 ||
        static_cast<uint32_t>(m_desc.GetChanCombination()) == Zkbus2CombinationSingle) {
        return 4;
    }
    return nbrDataBits >= 9 && nbrDataBits <= 12 && type != 0 ? 2 : 1;
}

bool TRcBoardZkbus2::HasMemoryToTest() const
{
    return TRcTOR866::HasExternalMemory(static_cast<TRcDescBoardA::AcqMode>(0),
                                        static_cast<TRcDescBoardA::AcqModeFlag>(4), m_desc);
}

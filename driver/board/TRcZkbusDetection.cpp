#include "TRcZkbusDetection.h"

#include "DDrCalProgress.h"
#include "DDrInstrOptions.h"
#include "DDrLog.h"
#include "DDrSettlingTime.h"
#include "DDrSimOptions.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcBoardConfA.h"
#include "TRcInstrSetup.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcZkbus2Config.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TRcZkbusSetup.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

void ZkbusDetectionRaise(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
        status = DDrStatus(code);
    }
}

bool Contains(const DDrBoards& boards, const DDrBoard* board)
{
    return std::find(boards.begin(), boards.end(), board) != boards.end();
}

// The boards of one detection and their setup: each side sets the first
// board's and the candidates' sync-bus modes and loads them.
class ZkbusDetectionRun
{
public:
    ZkbusDetectionRun(const TRcZkbusDetection::Bus& bus, TRcBoard& reference, const DDrBoards& candidates,
                      TRcInstrSetup& setup, TRcBoardConfA& conf, DDrStatus& status)
        : m_bus(bus), m_reference(reference), m_candidates(candidates), m_setup(setup), m_conf(conf),
          m_status(status)
    {}

    void SetModes(TRcBoard& candidate, int32_t referenceMode, int32_t candidateMode)
    {
        SetMode(m_reference, referenceMode);
        SetMode(candidate, candidateMode);
        m_setup.Update(false, false, false, m_apply);
    }

    void LoadSide(int32_t referenceMode, int32_t candidateMode)
    {
        for (DDrBoard* board : m_candidates) {
            TRcBoard* candidate = Member(board);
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

    // One side of the detection: which candidates are found wired on that
    // side.
    void DetectSide(DDrBoards& connected, bool left, bool simAccept)
    {
        for (DDrBoard* board : m_candidates) {
            TRcBoard* candidate = Member(board);
            if (candidate == nullptr || !m_reference.IsZKBUSCompatibleWith(candidate)) {
                continue;
            }
            bool wired = false;
            m_status.KeepWorse(TRcZkbusDetection::TrigConnected(m_reference, *candidate, &wired));
            bool plausible = false;
            if (wired) {
                const int32_t distance = left ? m_reference.GetPosInCrate() - candidate->GetPosInCrate()
                                              : candidate->GetPosInCrate() - m_reference.GetPosInCrate();
                if (distance > 0 && m_candidates.size() >= static_cast<size_t>(distance)) {
                    plausible = true;
                } else {
                    ZkbusDetectionRaise(m_status, MORVANE_ERROR_MODULES_NOT_CONTIGUOUS);
                }
            }
            const auto maximum = static_cast<size_t>(std::max(m_reference.GetMaxNbrZkbusModules(), 0));
            if (wired && connected.size() >= maximum) {
                ZkbusDetectionRaise(m_status, MORVANE_ERROR_TOO_MANY_DEVICES);
            }
            const bool accepted = (wired && plausible) || (left && simAccept && m_reference.GetIsSimulated());
            const bool joins = accepted && connected.size() < maximum &&
                               candidate->GetIsSimulated() == m_reference.GetIsSimulated();
            DDrLogDDrManager(joins ? "ZK Bus%d found device sn%s (pos: %d) is connected at %s of device sn%s "
                                     "(pos: %d)\n"
                                   : "ZK Bus%d found device sn%s (pos: %d) is NOT connected at %s of device "
                                     "sn%s (pos: %d)\n",
                             static_cast<int>(m_bus.generation), candidate->GetSerial().c_str(),
                             candidate->GetPosInCrate(), left ? "left" : "right",
                             m_reference.GetSerial().c_str(), m_reference.GetPosInCrate());
            if (joins) {
                connected.push_back(candidate);
            }
        }
    }

    void Restore()
    {
        for (DDrBoard* board : m_candidates) {
            TRcBoard* candidate = Member(board);
            if (candidate == nullptr) {
                continue;
            }
            SetModes(*candidate, TRcZkbusDetection::ModeNotUsed, TRcZkbusDetection::ModeNotUsed);
            if (m_reference.IsZKBUSCompatibleWith(candidate)) {
                Load(*candidate);
            }
            Load(m_reference);
            m_reference.AcqStop();
        }
    }

private:
    TRcBoard* Member(DDrBoard* board) const
    {
        return m_bus.isMember(board) ? dynamic_cast<TRcBoard*>(board) : nullptr;
    }

    void Load(TRcBoard& board)
    {
        m_status.KeepWorse(board.LoadFull(&m_setup, &m_conf, &m_settling, nullptr, &m_afterLoad));
    }

    void SetMode(TRcBoard& board, int32_t mode)
    {
        TRcZkbusSetup* zkbus = m_setup.GetZkbusSetup(board.GetBoardId());
        if (zkbus != nullptr) {
            zkbus->SetZKBus2Config(TRcZkbus2ConfigStruct{mode, 0, 0});
        }
    }

    const TRcZkbusDetection::Bus& m_bus;
    TRcBoard& m_reference;
    const DDrBoards& m_candidates;
    TRcInstrSetup& m_setup;
    TRcBoardConfA& m_conf;
    DDrStatus& m_status;
    DDrSettlingTime m_settling;
    TRcBoard::AfterLoadType m_afterLoad = TRcBoard::AfterLoadNothing;
    TRcInstrSetup::ApplyType m_apply = TRcInstrSetup::ApplyAtStart;
};

void ReportBothSides(const TRcZkbusDetection::Bus& bus)
{
    thread_local std::array<bool, 8> reported{};
    bool& flag = reported[static_cast<size_t>(std::clamp(bus.generation, 0, 7))];
    const int generation = static_cast<int>(bus.generation);
    char condition[64];
    std::snprintf(condition, sizeof(condition), "connectedTogether.size()-1 <= listZKBUS%d.size()",
                  generation);
    char message[640];
    std::snprintf(message, sizeof(message),
                  "This error indicates that the ZKBUS%d detection found a device that is connected left "
                  "AND right to another device.\nIt is impossible and probably caused by a device which "
                  "has spurious or malfunctionning triggers, which occured during the detection.\nBecause "
                  "of this, the driver is unable to find the correct position of the devices. The ZKBUS "
                  "configuration (if any) will be ignored,\nand the error "
                  "'MORVANE_ERROR_INTERNAL_DEVICENO_INVALID' will be generated.",
                  generation);
    UTlFunc::_assert_HW(condition, bus.source, bus.line, message, flag);
}

} // namespace

DDrStatus TRcZkbusDetection::Connected(const Bus& bus, const DDrSimOptions& options, DDrBoards& candidates,
                                       DDrBoards& connected)
{
    if (candidates.empty()) {
        return DDrStatus();
    }
    const bool simAccept = options.IsZkbusSim() && !options.IsNoConnect();
    UTlAttrList list;
    UTlLogFile log("temp", "temp", 0, 0);
    DDrInstrOptions instrOptions;
    instrOptions.m_dmaOff = bus.dmaOff;
    DDrCalProgress progress;
    DDrStatus status;

    const size_t count = std::min(candidates.size(), MaxDetectedBoards);
    std::vector<TRcBoard*> table;
    table.reserve(count);
    std::unique_ptr<TRcBoardConfA> conf;
    std::unique_ptr<TRcInstrSetup> setup;
    // A search that runs out of memory once it made boards cleans them as a
    // finished one does: left made, each would keep its device open, which
    // every later join takes for a module in use, and its parts would point
    // into this search's list of attributes.
    try {
        for (size_t index = 0; index < count; ++index) {
            auto* board = dynamic_cast<TRcBoard*>(candidates[index]);
            const DDrStatus created =
                board == nullptr
                    ? DDrStatus(MORVANE_ERROR_NOT_SUPPORTED)
                    : board->Create(list, log, progress,
                                    index == 0 ? DDrBoard::RoleMaster : DDrBoard::RoleSlave,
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

        TRcBoard* reference = bus.isMember(candidates.front()) ? table.front() : nullptr;
        conf.reset(reference != nullptr ? bus.makeConf(*reference, list) : nullptr);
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

        candidates.erase(candidates.begin());
        connected.push_back(table.front());
        // Only the boards of the table were created: the others take no part.
        const DDrBoards tested(candidates.begin(),
                               candidates.begin() + static_cast<std::ptrdiff_t>(count - 1));
        if (setup != nullptr) {
            ZkbusDetectionRun run(bus, *reference, tested, *setup, *conf, status);
            run.LoadSide(ModeMasterToLeft, ModeSlaveFromRight);
            run.DetectSide(connected, true, simAccept);
            run.LoadSide(ModeMasterToRight, ModeSlaveFromLeft);
            run.DetectSide(connected, false, false);
            run.Restore();
        }

        if (connected.size() - 1 > tested.size()) {
            ReportBothSides(bus);
        }
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const DDrBoard* board) { return Contains(connected, board); }),
                         candidates.end());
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
    } catch (...) {
        setup.reset();
        conf.reset();
        for (TRcBoard* board : table) {
            board->Clean();
        }
        throw;
    }
    return status;
}

DDrStatus TRcZkbusDetection::TrigConnected(TRcBoard& source, TRcBoard& watcher, bool* connected)
{
    DDrStatus status;
    TRcTimebaseCntrlA* sourceTimebase = source.GetTimebaseCntrl();
    TRcTimebaseCntrlA* watcherTimebase = watcher.GetTimebaseCntrl();
    if (sourceTimebase == nullptr || watcherTimebase == nullptr) {
        *connected = false;
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const DDrSettlingTime settling(TriggerSettlingUs);
    watcher.SleepAWhile(settling);
    int32_t count = 0;
    const auto toggledOnWatcher = [&] {
        status.KeepWorse(watcherTimebase->ReadAcqStatus());
        const bool toggled = watcherTimebase->IsTriggerToggled();
        status.KeepWorse(sourceTimebase->ReadAcqStatus());
        return toggled;
    };
    const auto forceTrigger = [&] {
        ZkbusDetectionRaise(status, sourceTimebase->ForceTriggerHWLike(1).GetCode());
        source.SleepAWhile(settling);
    };
    for (int32_t repetition = 0; repetition < TriggerRepetitions; ++repetition) {
        const bool before = toggledOnWatcher();
        forceTrigger();
        const bool after = toggledOnWatcher();
        forceTrigger();
        if (after != before) {
            ++count;
        }
    }
    *connected = count == TriggerRepetitions;
    return status;
}

bool TRcZkbusDetection::ConnectionExists(const Bus& bus, DDrBoard& self, DDrBoard* other,
                                         const DDrSimOptions& options)
{
    if (other == nullptr || !bus.isMember(other)) {
        return false;
    }
    DDrBoards candidates{&self, other};
    DDrBoards result;
    Connected(bus, options, candidates, result);
    if (options.IsZkbusSim() && options.IsNoConnect()) {
        return false;
    }
    return !result.empty();
}

DDrBoard* TRcZkbusDetection::Master(DDrBoards& modules)
{
    if (modules.empty()) {
        return nullptr;
    }
    const auto* board = dynamic_cast<const TRcBoard*>(modules.front());
    const int32_t position = board != nullptr
                                 ? TRcZkbus2Config::GetZKBus2MasterPos(board->GetBoardDesc(),
                                                                       static_cast<uint32_t>(modules.size()))
                                 : -1;
    return position > 0 && static_cast<size_t>(position) < modules.size() ? modules[position]
                                                                          : modules.front();
}

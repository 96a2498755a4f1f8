#include "TRcInstrAcq.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "DDrDevice.h"
#include "DDrLog.h"
#include "DDrSettlingTime.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoard.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcTbSetup.h"

TRcInstrAcq::TRcInstrAcq(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                         const DDrBoards& boards, TRcBoardConfA* boardConf)
    : m_stateMachine(stateMachine), m_boardConf(boardConf), m_attrList(list), m_iniFile(iniFile),
      m_nbrSlaves(boards.empty() ? 0 : static_cast<int32_t>(boards.size()) - 1)
{}

TRcInstrAcq::~TRcInstrAcq() = default;

int32_t TRcInstrAcq::GetAcqState()
{
    return m_stateMachine.GetState();
}

DDrStatus TRcInstrAcq::ReadState()
{
    if (m_stateMachine.GetState() == MvAcqIdle) {
        return DDrStatus();
    }
    bool running = false;
    bool preTrigger = false;
    bool postTrigger = false;
    const DDrStatus status = GetMasterP()->ReadState(running, preTrigger, postTrigger);
    if (status.GetCode() == MORVANE_ERROR_IO_READ) {
        m_stateMachine.SetIOError();
    } else if (status.GetSeverity() > 1) {
        // A read the module refused learned nothing: its flags are those of
        // no state, and a state taken from them would outlast the refusal
        // (a user stop keeps whatever state it holds).
        return status;
    } else if (!running) {
        // A user stop keeps its state.
        if (!m_stateMachine.IsStoppedByUser()) {
            m_stateMachine.Done();
        }
    } else if (preTrigger) {
        m_stateMachine.AcqStart();
    } else if (postTrigger) {
        m_stateMachine.Trig();
    } else {
        m_stateMachine.Arm();
    }
    return status;
}

DDrStatus TRcInstrAcq::Reset(const TRcInstrSetup& setup)
{
    GetMasterP()->Reset(setup);
    for (int32_t i = 0; i < m_nbrSlaves; ++i) {
        GetSlaveP(i)->Reset(setup);
    }
    m_stateMachine.Reset();
    return DDrStatus();
}

DDrStatus TRcInstrAcq::AcqLock()
{
    DDrStatus status;
    for (int32_t i = 0; i < m_nbrSlaves; ++i) {
        status.KeepWorse(GetSlaveP(i)->AcqLock());
    }
    status.KeepWorse(GetMasterP()->AcqLock());
    if (status.GetCode() == 0) {
        m_stateMachine.Lock();
    }
    return status;
}

DDrStatus TRcInstrAcq::AcqUnlock()
{
    DDrStatus status;
    for (int32_t i = 0; i < m_nbrSlaves; ++i) {
        status.KeepWorse(GetSlaveP(i)->AcqUnlock());
    }
    status.KeepWorse(GetMasterP()->AcqUnlock());
    if (status.GetCode() == 0) {
        m_stateMachine.Unlock();
    }
    return status;
}

bool TRcInstrAcq::WaitAnsweredEnd(const DDrStatus& status)
{
    return status.GetSeverity() <= 1 || status.GetCode() == MORVANE_ERROR_OVERLOAD;
}

bool TRcInstrAcq::AcqIsLocked()
{
    bool locked = false;
    for (int32_t i = 0; i < m_nbrSlaves && !locked; ++i) {
        locked = GetSlaveP(i)->AcqIsLocked();
    }
    locked = locked || GetMasterP()->AcqIsLocked();
    if (locked) {
        m_stateMachine.Lock();
    } else {
        m_stateMachine.Unlock();
    }
    return locked;
}

DDrStatus TRcInstrAcq::LoadFullAndSleep(TRcInstrSetup* setup, const TRcBoardDelay* delay,
                                        AfterStartType* afterStart)
{
    TRcBoard::AfterLoadType afterLoad = TRcBoard::AfterLoadStart;
    const DDrStatus status = LoadFullAndSleep(setup, [&](TRcBoard& board, DDrSettlingTime* settling) {
        TRcBoard::AfterLoadType boardAfterLoad = TRcBoard::AfterLoadStart;
        const DDrStatus loaded = board.LoadFull(setup, m_boardConf, settling, delay, &boardAfterLoad);
        // The master loads last: its answer stands.
        afterLoad = boardAfterLoad;
        return loaded;
    });
    if (afterStart != nullptr) {
        *afterStart = afterLoad;
    }
    return status;
}

DDrStatus TRcInstrAcq::LoadFullAndSleep(TRcInstrSetup* setup, const BoardLoad& load)
{
    DDrSettlingTime settling;
    if (m_stateMachine.IsFullLoadPending()) {
        settling |= FullLoadSettlingMicroseconds;
    }
    TRcBoard* master = GetMasterP();
    setup->GetLoadTimer().Start();
    DDrStatus status = master->LoadFullBefore();
    for (int32_t i = 0; i < m_nbrSlaves; ++i) {
        status.KeepWorse(load(*GetSlaveP(i), &settling));
    }
    status.KeepWorse(load(*master, &settling));
    setup->SetHasBeenLoaded();
    // A load that failed left the modules with part of the setup: the setup
    // stays changed, so the next start loads it whole again instead of only
    // restarting on what the modules hold.
    if (status.GetSeverity() > 1) {
        setup->SetChanged();
    }
    setup->GetLoadTimer().Stop();
    // A delay the timebase accepts may pass 32 bits of microseconds (at slow
    // sampling it reaches days); clipped, it still covers any settling.
    uint32_t triggerDelay = 0;
    if (const TRcTbSetup* tb = setup->GetTbSetup(); tb != nullptr) {
        const double microseconds = std::round(tb->GetDelay(UTlVar::Status::Coherent) * 1e6);
        triggerDelay = static_cast<uint32_t>(std::min(std::max(0.0, microseconds), double{INT32_MAX}));
    }
    if (settling.Get() > triggerDelay) {
        setup->GetSettlingTimer().Start();
        master->SleepAWhile(DDrSettlingTime(settling.Get() - triggerDelay));
        setup->GetSettlingTimer().Stop();
    }
    return status;
}

DDrStatus TRcInstrAcq::LoadPartialAndStartBoards(const TRcAcqSetup& acq)
{
    return LoadPartialAndStartBoards([&acq](TRcBoard& board, bool& recordsLost) {
        const DDrStatus started = board.LoadPartialAndStart(acq);
        recordsLost = started.GetSeverity() <= 1;
        return started;
    });
}

DDrStatus TRcInstrAcq::LoadPartialAndStartBoards(const PartialStart& start)
{
    DDrStatus status;
    bool recordsLost = false;
    const auto startBoard = [&](TRcBoard& board) {
        bool lost = false;
        const DDrStatus started = start(board, lost);
        status.KeepWorse(started);
        recordsLost = recordsLost || lost;
        return started;
    };
    for (int32_t i = 0; i < m_nbrSlaves; ++i) {
        startBoard(*GetSlaveP(i));
    }
    MasterStarted(startBoard(*GetMasterP()));
    // A module that refused its start still holds the records of the
    // acquisition before, one that took it (or whose memory was prepared
    // for it) no longer does: together their records are of no one
    // acquisition. Modules that all refused before touching their memory
    // keep the acquisition before whole.
    if (status.GetSeverity() > 1 && recordsLost) {
        m_stateMachine.SetDataInvalid();
    }
    return status;
}

DDrStatus TRcInstrAcq::LoadFullStartBoards()
{
    return LoadFullStartBoards([](TRcBoard& board) { return board.LoadFullStart(); });
}

DDrStatus TRcInstrAcq::LoadFullStartBoards(const BoardStart& start)
{
    TRcBoard* master = GetMasterP();
    DDrTRcInstr(master->GetDevice(), "LoadFullStart for start after full load\n");
    DDrStatus status;
    for (int32_t i = 0; i < m_nbrSlaves; ++i) {
        status.KeepWorse(start(*GetSlaveP(i)));
    }
    const DDrStatus started = start(*master);
    status.KeepWorse(started);
    MasterStarted(started);
    // The modules hold the setup just loaded; a module that refused its
    // start still holds in its memory the records of the setup replaced,
    // which read under the new one would pass for records it acquired.
    if (status.GetSeverity() > 1) {
        m_stateMachine.SetDataInvalid();
    }
    return status;
}

void TRcInstrAcq::MasterStarted(const DDrStatus& master)
{
    // Only the master is polled, and its run is the acquisition: a start it
    // refused would be waited for and read as one that ended.
    if (master.GetSeverity() > 1) {
        return;
    }
    m_stateMachine.AcqStart();
    m_stateMachine.CountStart();
}

DDrStatus TRcInstrAcq::StopBoards(const TRcInstrSetup& setup, bool standard, bool pollHardware)
{
    const TRcAcqSetup& acq = setup.GetAcqSetup();
    bool running = false;
    DDrStatus status;
    const DDrStatus first = Running(acq, false, &running);
    if (standard) {
        status = first;
    }
    if (!running) {
        return status;
    }
    TRcBoard* master = GetMasterP();
    status.KeepWorse(master->AcqStop());
    status.KeepWorse(Running(acq, pollHardware, &running));
    for (int32_t poll = 0; running && poll < StopPolls; ++poll) {
        master->SleepAWhile(DDrSettlingTime(StopPollMicroseconds));
        status.KeepWorse(Running(acq, pollHardware, &running));
    }
    if (running) {
        StopTimedOut();
        status.KeepWorse(Reset(setup));
        if (standard && static_cast<uint32_t>(status.GetCode()) <=
                            static_cast<uint32_t>(MORVANE_WARN_HARDWARE_TIMEOUT) - 1) {
            status = MORVANE_WARN_HARDWARE_TIMEOUT;
        }
        return status;
    }
    status.KeepWorse(BoardsStopped(setup));
    return status;
}

DDrStatus TRcInstrAcq::BoardsStopped(const TRcInstrSetup& setup)
{
    m_stateMachine.AcqStop();
    if (setup.GetAcqSetup().GetIsContinuous(UTlVar::Status::Saved)) {
        return GetMasterP()->Reset(setup, TRcBaseCntrl::ResetType{2});
    }
    return DDrStatus();
}

DDrStatus TRcInstrAcq::RunningOfMaster(bool readHardware, bool followState, bool* running)
{
    TRcBoard* const master = GetMasterP();
    bool answer = m_stateMachine.IsRunning();
    DDrStatus status;
    if (answer || readHardware) {
        status.KeepWorse(master->AcqRunning(&answer));
        if (status.GetCode() == MORVANE_ERROR_IO_READ) {
            m_stateMachine.SetIOError();
        } else if (!readHardware) {
            if (followState && answer) {
                m_stateMachine.Arm();
            } else if (followState) {
                m_stateMachine.Done();
            }
            m_stateMachine.SetDataReady(!answer);
        }
    }
    if (running != nullptr) {
        *running = answer;
    }
    return status;
}

DDrStatus TRcInstrAcq::ForceTriggerOfMaster(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                            int32_t flags)
{
    DDrStatus status = ReadState();
    const int32_t state = m_stateMachine.GetState();
    if (state == MvAcqDone || state == MvAcqStopped) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    if (state == MvAcqStarted && !acq.GetStartOnTrig(UTlVar::Status::Coherent)) {
        return MORVANE_ERROR_PRETRIGGER_STILL_RUNNING;
    }
    status.KeepWorse(GetMasterP()->AcqForceTrigger(acq, type, modifier, flags));
    return status;
}

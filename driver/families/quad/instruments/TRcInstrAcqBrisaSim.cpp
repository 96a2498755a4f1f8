#include "TRcInstrAcqBrisaSim.h"

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoard.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "UTlAttrDouble.h"
#include "UTlTimer.h"

namespace {

// A rate at which every simulated acquisition has triggered by its first
// poll.
constexpr double BrisaSimImmediateRate = 1e100;

} // namespace

TRcInstrAcqBrisaSim::TRcInstrAcqBrisaSim(UTlAttrList& list, const UTlIniFile& iniFile,
                                         TRcInstrStateMachine& stateMachine, UTlAttrDouble& simTrigRate,
                                         const DDrBoards& boards, DDrBoard* master, TRcBoardConfA* boardConf,
                                         const DDrBoard::Visibility& visibility)
    : TRcInstrAcqBrisa(list, iniFile, stateMachine, boards, master, boardConf, visibility),
      m_clock(simTrigRate)
{}

TRcInstrAcqBrisaSim::~TRcInstrAcqBrisaSim() = default;

void TRcInstrAcqBrisaSim::SetTimer(std::unique_ptr<UTlTimer> timer)
{
    m_clock.SetTimer(std::move(timer));
}

bool TRcInstrAcqBrisaSim::TimerElapsed()
{
    return m_clock.Elapsed();
}

DDrStatus TRcInstrAcqBrisaSim::Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                                     int32_t processingFlags, bool measuresEnabled,
                                     AfterStartType* afterStart)
{
    const DDrStatus status =
        TRcInstrAcqBrisa::Start(setup, start, processingType, processingFlags, measuresEnabled, afterStart);
    m_continuous = setup->GetAcqSetup().GetIsContinuous(UTlVar::Status::Saved);
    m_lastStartRestarted = start != StartLoadOnly && status.GetSeverity() < 2;
    if (m_lastStartRestarted) {
        m_clock.Restart();
    }
    return status;
}

// The measurement's acquisitions trigger at once; the rate is the user's
// again before the user's acquisition waits for its own trigger. Only a
// clock that no user's acquisition restarted last (a load-only request, a
// measurement that started nothing after it, a failed start) is the
// measurement's, and is stopped.
DDrStatus TRcInstrAcqBrisaSim::AfterStart(TRcInstrSetup* setup, TRcInstrSetup* second, const StartType& start,
                                          const AfterStartType& afterStart, bool measuresEnabled)
{
    UTlAttrDouble& rate = m_clock.GetRate();
    const double userRate = rate.Get();
    rate.Set(BrisaSimImmediateRate, UTlAttrA::Consistency::SetOnly);
    m_lastStartRestarted = false;
    const auto putBack = [&] {
        rate.Set(userRate, UTlAttrA::Consistency::SetOnly);
        if (!m_lastStartRestarted || !GetStateMachine().IsRunning()) {
            m_clock.Stop();
        }
    };
    // A measurement that throws (out of memory) leaves the user's rate too:
    // at the measurement's, every later acquisition would trigger at once.
    DDrStatus status;
    try {
        status = TRcInstrAcqBrisa::AfterStart(setup, second, start, afterStart, measuresEnabled);
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    return status;
}

// A stop before the simulated trigger stops the board and leaves the
// acquisition stopped, not ended, as on a board.
DDrStatus TRcInstrAcqBrisaSim::Stop(const TRcInstrSetup& setup)
{
    if (!m_clock.StopBeforeTrigger(GetStateMachine().IsRunning())) {
        return TRcInstrAcqBrisa::Stop(setup);
    }
    DDrStatus status = GetMasterP()->AcqStop();
    status.KeepWorse(BoardsStopped(setup));
    return status;
}

DDrStatus TRcInstrAcqBrisaSim::RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay)
{
    m_clock.Stop();
    return TRcInstrAcqBrisa::RestoreRegisters(setup, delay);
}

DDrStatus TRcInstrAcqBrisaSim::Running(const TRcAcqSetup& acq, bool readHardware, bool* running)
{
    m_clock.StopUnlessRunning(GetStateMachine().IsRunning());
    if (m_clock.Elapsed()) {
        return TRcInstrAcqBrisa::Running(acq, readHardware, running);
    }
    if (running != nullptr) {
        *running = true;
    }
    return DDrStatus();
}

DDrStatus TRcInstrAcqBrisaSim::DataReady(const TRcAcqSetup& acq, bool* ready)
{
    m_clock.StopUnlessRunning(GetStateMachine().IsRunning());
    if (m_clock.Elapsed()) {
        return TRcInstrAcqBrisa::DataReady(acq, ready);
    }
    if (ready != nullptr) {
        *ready = false;
    }
    return DDrStatus();
}

// A continuous acquisition whose bank has filled goes on into the next
// one, as its wait and its running test have it: marked done, it could no
// longer be waited for, handed its banks back or stopped, and a
// calibration would run in its midst.
DDrStatus TRcInstrAcqBrisaSim::ReadState()
{
    m_clock.StopUnlessRunning(GetStateMachine().IsRunning());
    if (!m_clock.Elapsed()) {
        GetStateMachine().AcqStart();
        return DDrStatus();
    }
    if (GetStateMachine().IsRunning()) {
        if (m_continuous) {
            return DDrStatus();
        }
        GetStateMachine().Done();
    }
    return TRcInstrAcq::ReadState();
}

DDrStatus TRcInstrAcqBrisaSim::ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                            int32_t flags)
{
    m_clock.StopUnlessRunning(GetStateMachine().IsRunning());
    if (m_clock.TriggerNow()) {
        GetStateMachine().Done();
        return DDrStatus();
    }
    return TRcInstrAcqBrisa::ForceTrigger(acq, type, modifier, flags);
}

DDrStatus TRcInstrAcqBrisaSim::WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs)
{
    m_clock.StopUnlessRunning(GetStateMachine().IsRunning());
    const uint64_t starts = GetStateMachine().GetStartNumber();
    const uint32_t freed = BanksFreed();
    const DDrStatus status = m_clock.WaitForTrigger(mutex, *GetMasterP(), timeoutMs);
    if (status.GetSeverity() >= 2) {
        return status;
    }
    // The sleep ended by a stop, and another thread started the next
    // acquisition before the waiter came back: that one waits for a trigger
    // of its own, and the board's wait would end it.
    if (GetStateMachine().GetStartNumber() != starts) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    // Another thread freed a bank meanwhile, which started the clock again
    // for the next one: as on the board, that bank is not ready till it
    // fills, and the board's wait would tell it ready at once.
    if (BanksFreed() != freed) {
        return status;
    }
    return TRcInstrAcqBrisa::WaitForEnd(mutex, acq, timeoutMs);
}

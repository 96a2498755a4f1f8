#include "GEnInstrAcq.h"

#include "DDrSettlingTime.h"
#include "GEnBoard.h"
#include "MvStatusCodes.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcMezzIOSetup.h"
#include "UTlFunc.h"

GEnInstrAcq::GEnInstrAcq(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                         const DDrBoards& boards, DDrBoard* board, TRcBoardConfA* boardConf)
    : TRcInstrAcq(list, iniFile, stateMachine, boards, boardConf), m_board(dynamic_cast<GEnBoard*>(board))
{}

GEnInstrAcq::~GEnInstrAcq() = default;

void GEnInstrAcq::RaiseTo(DDrStatus& result, int32_t code)
{
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(result.GetCode())) {
        result = DDrStatus(code);
    }
}

bool GEnInstrAcq::BoardIsSimulated() const
{
    return m_board != nullptr && m_board->GetIsSimulated();
}

DDrStatus GEnInstrAcq::AfterStart(TRcInstrSetup*, TRcInstrSetup*, const StartType&, const AfterStartType&,
                                  bool)
{
    return DDrStatus();
}

DDrStatus GEnInstrAcq::Start(TRcInstrSetup* setup, const StartType&, int32_t, int32_t, bool,
                             AfterStartType* afterStart)
{
    if (afterStart != nullptr) {
        *afterStart = AfterStartNothing;
    }
    if (m_board == nullptr || setup == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus result;
    bool running = false;
    result.KeepWorse(Running(setup->GetAcqSetup(), false, &running));
    if (running) {
        result.KeepWorse(Stop(*setup));
    }
    const TRcMezzIOSetup* mezzIO = setup->GetMezzIOSetup(m_board->GetBoardId());
    if (mezzIO != nullptr && mezzIO->GetClock() != 0) {
        return MORVANE_ERROR_MEZZIO_IN_USE;
    }
    // A failed start still counts as running, so that a stop follows it;
    // so does one that an exception (out of memory) cuts short, which may
    // have started the module, also in the record of the setup loaded.
    try {
        RaiseTo(result,
                m_board->GenerationStart(*setup, GetBoardConf(), GEnBoard::GenStartRun, true).GetCode());
        setup->SetHasBeenLoaded();
    } catch (...) {
        GetStateMachine().GenStart();
        throw;
    }
    GetStateMachine().GenStart();
    return result;
}

DDrStatus GEnInstrAcq::Running(const TRcAcqSetup&, bool force, bool* running)
{
    if (m_board != nullptr && (GetStateMachine().IsGenerating() || force)) {
        // A status the module never answered tells nothing of the
        // generation: the flag stays as the last answer left it.
        bool boardRunning = true;
        const DDrStatus asked = m_board->GenerationRunning(&boardRunning);
        if (asked.GetSeverity() < 2 && !boardRunning && !BoardIsSimulated()) {
            GetStateMachine().GenStop();
        }
    }
    if (running != nullptr) {
        *running = GetStateMachine().IsGenerating();
    }
    return DDrStatus();
}

DDrStatus GEnInstrAcq::Stop(const TRcInstrSetup& setup)
{
    if (m_board == nullptr) {
        GetStateMachine().GenStop();
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus result = m_board->GenerationStop(setup);
    if (BoardIsSimulated()) {
        GetStateMachine().GenStop();
    }
    bool running = false;
    result.KeepWorse(Running(setup.GetAcqSetup(), false, &running));
    for (int32_t recheck = 0; running && recheck < StopRechecks; ++recheck) {
        m_board->SleepAWhile(DDrSettlingTime(StopRecheckMicroseconds));
        result.KeepWorse(Running(setup.GetAcqSetup(), false, &running));
    }
    if (running) {
        bool reported = false;
        UTlFunc::_assert_HW(StopAssertCondition, StopAssertSource, StopAssertLine, StopAssertMessage,
                            reported);
        result.KeepWorse(Reset(setup));
        if (static_cast<uint32_t>(result.GetCode()) < static_cast<uint32_t>(MORVANE_WARN_HARDWARE_TIMEOUT)) {
            result = DDrStatus(MORVANE_WARN_HARDWARE_TIMEOUT);
        }
    }
    GetStateMachine().GenStop();
    return result;
}

DDrStatus GEnInstrAcq::ForceTrigger(const TRcAcqSetup& acq, int32_t, int32_t, int32_t)
{
    if (m_board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus result;
    bool running = false;
    result.KeepWorse(Running(acq, false, &running));
    if (!running) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    RaiseTo(result, m_board->GenerationForceTrigger());
    return result;
}

DDrStatus GEnInstrAcq::DataReady(const TRcAcqSetup&, bool*)
{
    return DDrStatus();
}

DDrStatus GEnInstrAcq::RestoreRegisters(TRcInstrSetup*, const TRcBoardDelay&)
{
    return DDrStatus();
}

DDrStatus GEnInstrAcq::WaitForEnd(DDrInstrMutex*, const TRcAcqSetup&, int32_t)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

// The generator is one module: every slave the base visits is that module.
TRcBoard* GEnInstrAcq::GetSlaveP(int32_t) const
{
    return m_board;
}

TRcBoard* GEnInstrAcq::GetMasterP() const
{
    return m_board;
}

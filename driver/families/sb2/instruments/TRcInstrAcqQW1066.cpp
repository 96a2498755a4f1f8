#include "TRcInstrAcqQW1066.h"

#include "TRcBoardGLT9066.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"

TRcInstrAcqQW1066::~TRcInstrAcqQW1066() = default;

DDrStatus TRcInstrAcqQW1066::Start(TRcInstrSetup* setup, const StartType& start, int32_t, int32_t,
                                   bool measuresEnabled, AfterStartType* afterStart)
{
    if (afterStart != nullptr) {
        *afterStart = AfterStartNothing;
    }
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    stateMachine.SetMeasuresEnabled(measuresEnabled);
    return StartFull(setup, start, stateMachine.IsFullLoadPending());
}

DDrStatus TRcInstrAcqQW1066::BoardLoadFull(TRcBoardGLT9066& board, TRcInstrSetup* setup,
                                           DDrSettlingTime* settling, const TRcBoardDelay* delay)
{
    return board.QW1066LoadFull(setup, GetBoardConf(), settling, delay);
}

DDrStatus TRcInstrAcqQW1066::BoardLoadPartialAndStart(TRcBoardGLT9066& board, const TRcAcqSetup& acq, bool*)
{
    // A continuous FIFO that runs on, the only one started partially, is
    // flushed in one request: refused, the FIFO keeps what it held.
    return board.QW1066LoadPartialAndStart(acq);
}

DDrStatus TRcInstrAcqQW1066::BoardForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                               int32_t flags)
{
    return GetGltMaster()->QW1066ForceTrig(acq, type, modifier, flags);
}

DDrStatus TRcInstrAcqQW1066::StopCommands()
{
    GetStateMachine().AcqStop();
    TRcBoardGLT9066* master = GetGltMaster();
    DDrStatus status = master->QW1066Stop();
    status.KeepWorse(master->AcqStop());
    return status;
}

DDrStatus TRcInstrAcqQW1066::AfterBoardsStarted(const TRcAcqSetup& acq)
{
    return GetGltMaster()->QW1066ForceTrig(acq, 0, 0, 0);
}

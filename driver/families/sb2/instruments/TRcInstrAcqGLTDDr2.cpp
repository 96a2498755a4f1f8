#include "TRcInstrAcqGLTDDr2.h"

#include "TRcBoardGLT9066.h"

TRcInstrAcqGLTDDr2::~TRcInstrAcqGLTDDr2() = default;

DDrStatus TRcInstrAcqGLTDDr2::BoardLoadFull(TRcBoardGLT9066& board, TRcInstrSetup* setup,
                                            DDrSettlingTime* settling, const TRcBoardDelay* delay)
{
    return board.FpgaDDr2LoadFull(setup, GetBoardConf(), settling, delay);
}

DDrStatus TRcInstrAcqGLTDDr2::BoardLoadPartialAndStart(TRcBoardGLT9066& board, const TRcAcqSetup& acq,
                                                       bool* recordsLost)
{
    return board.FpgaDDr2LoadPartialAndStart(acq, recordsLost);
}

DDrStatus TRcInstrAcqGLTDDr2::BoardForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                                int32_t flags)
{
    return GetGltMaster()->AcqForceTrigger(acq, type, modifier, flags);
}

DDrStatus TRcInstrAcqGLTDDr2::AskRunning(bool* running)
{
    TRcBoardGLT9066* master = GetGltMaster();
    bool answer = false;
    DDrStatus status = master->AcqRunning(&answer);
    // An acquisition state the module refused tells nothing either: the
    // acquisition may still run, and its path stays open.
    if (status.GetSeverity() >= 2) {
        answer = true;
    } else if (!answer) {
        const DDrStatus transfer = master->FpgaDDr2IsRunning(&answer);
        status.KeepWorse(transfer);
        // A transfer state the module never answered reads as idle: the
        // transfer may still run, and closing the path would cut it.
        if (transfer.GetSeverity() >= 2) {
            answer = true;
        } else if (!answer) {
            status.KeepWorse(master->FpgaDDr2Stop());
        }
    }
    *running = answer;
    return status;
}

DDrStatus TRcInstrAcqGLTDDr2::StopCommands()
{
    TRcBoardGLT9066* master = GetGltMaster();
    DDrStatus status = master->AcqStop();
    status.KeepWorse(master->FpgaDDr2Stop());
    return status;
}

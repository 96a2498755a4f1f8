#pragma once

#include "TRcInstrAcqGLT.h"

// The acquisition engine of the "FpgaDDr2" mode of the GLT9066 instruments:
// the GLT engine on the boards' DDR2 operations. An acquisition counts as
// running while the DDR2 transfer is still busy after the acquisition
// itself ended; once both ended the DDR2 path is closed.
class TRcInstrAcqGLTDDr2 : public TRcInstrAcqGLT
{
public:
    using TRcInstrAcqGLT::TRcInstrAcqGLT;
    ~TRcInstrAcqGLTDDr2() override;

protected:
    DDrStatus BoardLoadFull(TRcBoardGLT9066& board, TRcInstrSetup* setup, DDrSettlingTime* settling,
                            const TRcBoardDelay* delay) override;
    DDrStatus BoardLoadPartialAndStart(TRcBoardGLT9066& board, const TRcAcqSetup& acq,
                                       bool* recordsLost) override;
    DDrStatus BoardForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                int32_t flags) override;
    DDrStatus AskRunning(bool* running) override;
    DDrStatus StopCommands() override;
};

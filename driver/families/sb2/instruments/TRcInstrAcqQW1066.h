#pragma once

#include "TRcInstrAcqGLT.h"

// The acquisition engine of the "QW1066" mode with the "FifoSingle" option
// of the GLT9066 instruments: the GLT engine on the boards' QW1066
// operations. Every start takes the full path, and every start of the
// boards is followed by a forced trigger on the master.
class TRcInstrAcqQW1066 : public TRcInstrAcqGLT
{
public:
    using TRcInstrAcqGLT::TRcInstrAcqGLT;
    ~TRcInstrAcqQW1066() override;

    DDrStatus Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                    int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart) override;

protected:
    DDrStatus BoardLoadFull(TRcBoardGLT9066& board, TRcInstrSetup* setup, DDrSettlingTime* settling,
                            const TRcBoardDelay* delay) override;
    DDrStatus BoardLoadPartialAndStart(TRcBoardGLT9066& board, const TRcAcqSetup& acq,
                                       bool* recordsLost) override;
    DDrStatus BoardForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                int32_t flags) override;
    // The state machine stops first, then the FIFO and the master.
    DDrStatus StopCommands() override;
    DDrStatus AfterBoardsStarted(const TRcAcqSetup& acq) override;
};

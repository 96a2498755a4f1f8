#pragma once

#include "TRcInstrAcqQW1066.h"

// The acquisition engine of the "QW1066" mode with the "FifoContinuous"
// option of the GLT9066 instruments: the single-FIFO engine whose running
// state is the FIFO's, which reloads partially while its acquisition runs,
// and whose stop asks the master's acquisition directly and leaves the
// boards as they are once stopped.
class TRcInstrAcqQW1066Cont : public TRcInstrAcqQW1066
{
public:
    using TRcInstrAcqQW1066::TRcInstrAcqQW1066;
    ~TRcInstrAcqQW1066Cont() override;

    DDrStatus Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                    int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart) override;
    DDrStatus DataReady(const TRcAcqSetup& acq, bool* ready) override;

protected:
    DDrStatus AskRunning(bool* running) override;
    DDrStatus StopRunning(const TRcAcqSetup& acq, bool* running) override;
    DDrStatus Stopped(const TRcInstrSetup& setup) override;
};

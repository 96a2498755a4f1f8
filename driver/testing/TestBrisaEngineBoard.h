#pragma once

#include "TRcBoardBrisa.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A Brisa board that writes down what an acquisition engine asks of it
// ("LoadFull", "CalibrateMini", "AcqStop", "Reset 2" ...) and plays a
// script: how many running polls an acquisition lasts after each start or
// stop, whether its full loads re-adjust the capture, and a reader of its
// own. Loads still reach the modelled module, whose firmware is taken to
// offer continuous (SAR) acquisitions.
class TestBrisaEngineBoard : public TRcBoardBrisa
{
public:
    static constexpr int32_t Forever = -1;

    using TRcBoardBrisa::TRcBoardBrisa;

    DDrStatus AcqRunning(bool* running) override;
    DDrStatus AcqStop() override;
    DDrStatus AcqForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus CalibrateMini() override;
    DDrStatus LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                       const TRcBoardDelay* delay, AfterLoadType* afterLoad) override;
    DDrStatus LoadFullStart() override;
    DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq) override;
    using TRcBoardBrisa::Reset;
    DDrStatus Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type) override;
    TRcBoardRead* GetBoardReadP(const TRcAcqSetup* acq) override;
    bool HasSARSupport(bool) const override { return true; }
    // With a call during the wait, that call and an end; else the module's
    // own wait.
    DDrStatus WaitForAcquisitionEnd(const TRcAcqSetup& acq, int32_t timeoutMs) override;
    // Running while polls are left, in its pre-trigger when preTrigger.
    DDrStatus ReadState(bool& running, bool& preTriggerRunning, bool& postTrigger) override;

    // The calls so far, which start again empty.
    std::vector<std::string> TakeCalls();

    std::vector<std::string> calls;
    // Polls that find the acquisition running after a start; Forever: it
    // never ends.
    int32_t pollsAfterStart = 0;
    // Polls that find it running after a stop; Forever: it never stops.
    int32_t pollsAfterStop = 0;
    // Full loads still to re-adjust the capture.
    int32_t captureAdjustments = 0;
    // Starts after a full load still to be refused, as a module that stops
    // answering for a moment: they reach no module and start nothing.
    int32_t startsToRefuse = 0;
    bool preTrigger = false;
    // Every AcqRunning call.
    int32_t runningPolls = 0;
    // Null: the board's own reader.
    TRcBoardRead* reader = nullptr;
    // What other threads do while a wait has the instrument's lock given
    // up; once.
    std::function<void()> duringWait;

private:
    int32_t m_pollsLeft = 0;
};

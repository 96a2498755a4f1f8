#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "TRcInstrAcqStdSim.h"

// The simulated standard acquisition of the test family's instrument, with
// a script a test may set: the acquisition runs for a number of polls (or
// for ever), a forced trigger finds the pre-trigger count still running a
// number of times, and a hook runs at every poll. Polls and forced
// triggers are counted while a script is set; without one it is the
// simulated engine.
class TestScriptedAcq : public TRcInstrAcqStdSim
{
public:
    struct Script
    {
        static constexpr int32_t Forever = -1;
        // Polls that still find the acquisition running.
        int32_t runningPolls = 0;
        // Forced triggers refused because the pre-trigger count runs.
        int32_t pretriggerRefusals = 0;
        // Called with the poll's number, from 1.
        std::function<void(int32_t poll)> duringPoll;
    };

    using TRcInstrAcqStdSim::TRcInstrAcqStdSim;

    // Also starts the counts again.
    void SetScript(std::optional<Script> script);

    DDrStatus Running(const TRcAcqSetup& acq, bool readHardware, bool* running) override;
    DDrStatus ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;

    int32_t nbrPolls = 0;
    int32_t nbrForcedTriggers = 0;

private:
    std::optional<Script> m_script;
};

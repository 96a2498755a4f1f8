#pragma once

#include "CallBeside.h"
#include "IS_Definitions.h"

#include <QString>

#include <cstdint>

// An instrument whose test of the machine active holds beside another call,
// which knocks as it runs or switches: for the tests of a request whose
// test and use a switch from another thread must not come between.
template <typename Instrument> class HeldMachineCheck : public Instrument
{
public:
    using Instrument::Instrument;

    // The workers end while the instrument is whole, as the server's clear
    // ends them: a test may let its instrument go right after a stop.
    ~HeldMachineCheck() override { this->StopMachineThreads(); }

    bool IsStateMachineActive(int32_t kind) const override
    {
        const bool active = Instrument::IsStateMachineActive(kind);
        beside.Hold();
        return active;
    }
    QString Run(int32_t mode) override
    {
        beside.Knock(this->MachineMutex());
        return Instrument::Run(mode);
    }
    QString ActivateStateMachine(int32_t kind) override
    {
        beside.Knock(this->MachineMutex());
        return Instrument::ActivateStateMachine(kind);
    }

    // Empty when a switch to the live machine, held in its test of the
    // machine active while a normal run is given beside it, answers that it
    // activated the machine, the run that it runs, and the run goes on;
    // else what went wrong. A switch that tested before the run activated
    // the machine would switch to it again afterwards, and stop the run.
    QString SwitchBesideANormalRunLeavesItGoing()
    {
        QString switchReply;
        QString runReply;
        beside.Run([&] { switchReply = this->ActivateStateMachine(IS_Definitions::LiveStateMachine); },
                   [&] { runReply = this->Run(IS_Definitions::RunNormal); });
        QString wrong;
        if (switchReply != QLatin1String("[info=[status=663554][msg=\"Activated the State Machine\"]]")) {
            wrong += QStringLiteral("switch: %1; ").arg(switchReply);
        }
        if (runReply != QLatin1String("[info=[status=663554][msg=\"Running (Normal Mode)\"]]")) {
            wrong += QStringLiteral("run: %1; ").arg(runReply);
        }
        if (this->CommandName() != QLatin1String("Normal Mode")) {
            wrong += QStringLiteral("command: %1").arg(this->CommandName());
        }
        return wrong;
    }

    mutable CallBeside beside;
};

#pragma once

#include "CallBeside.h"

#include <QString>

#include <cstdint>

// An instrument whose test of the machine active holds beside another call,
// which knocks as it runs or switches: for the tests of a request whose
// test and use a switch from another thread must not come between.
template <typename Instrument> class HeldMachineCheck : public Instrument
{
public:
    using Instrument::Instrument;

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

    mutable CallBeside beside;
};

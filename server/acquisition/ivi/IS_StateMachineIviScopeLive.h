#pragma once

#include "IS_StateMachineBase.h"

// The live machine of a scope. Its acquisition loop is not there yet: run,
// unlock, calibration and finder requests answer "Not implemented"; the
// machine idles in its own thread so the scope can switch to it.
class IS_StateMachineIviScopeLive : public IS_StateMachineBase
{
public:
    // Throws Z_FatalException "Instrument State Machine start failed" when
    // the thread does not start.
    explicit IS_StateMachineIviScopeLive(IS_InstrumentBase& instrument);
    ~IS_StateMachineIviScopeLive() override;

    bool IsBusy() const override { return false; }
    QString Run(int32_t mode) override;
    QString Unlock() override;
    QString Calibrate(bool fast) override;
    QString InstrumentFinder(int32_t count) override;
    int32_t Step() override;

    // The reply of the requests the scopes do not serve yet.
    static QString NotImplemented();
};

#pragma once

#include "IS_StateMachineSingleShotBase.h"

// The single-shot machine of a scope, on the single-shot base. Its shot is
// not there yet: run, unlock, calibration and finder requests answer "Not
// implemented", and the family steps refuse as not supported.
class IS_StateMachineIviScopeSingleShot : public IS_StateMachineSingleShotBase
{
public:
    // Throws Z_FatalException "SingleShot State Machine start failed" when
    // the thread does not start.
    explicit IS_StateMachineIviScopeSingleShot(IS_InstrumentBase& instrument);
    ~IS_StateMachineIviScopeSingleShot() override;

    QString Run(int32_t mode) override;
    QString Unlock() override;
    QString Calibrate(bool fast) override;
    QString InstrumentFinder(int32_t count) override;

protected:
    int32_t AcquireLocked() override;
    int32_t CheckDiskSpace() override;
    int32_t WaitForEndOfAcquisition() override;
    int32_t ReadBlock() override;
    int32_t SaveAcquisition(bool local) override;
    int32_t Recover() override;
    int32_t StopAcquisition() override;
};

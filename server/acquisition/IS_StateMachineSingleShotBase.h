#pragma once

#include "IS_StateMachineBase.h"

#include <QString>

// The base of the single-shot machines of every family (digitizer,
// time-to-digital converter, scope, delay generator): one locked
// acquisition that must not be lost, saved to the run directory. Declared
// with the fields and operations the families share; the single-shot
// sequence comes with the families' single shots.
class IS_StateMachineSingleShotBase : public IS_StateMachineBase
{
public:
    ~IS_StateMachineSingleShotBase() override;

    bool IsBusy() const override;
    bool IsAcquisitionRunning() const override;
    bool IsProtected() const override;
    void SetRunDirectory(const QString& path) override;
    QString RunDirectory() const;

protected:
    explicit IS_StateMachineSingleShotBase(IS_InstrumentBase& instrument);

    std::atomic<bool> m_acquisitionRunning{false};
    std::atomic<int32_t> m_acquisitionStatus{1};

private:
    // Written by the server thread before a run, read by the worker.
    mutable std::mutex m_runDirectoryMutex;
    QString m_runDirectory;
};

#pragma once

#include "IS_IviScopeReadout.h"
#include "IS_StateMachineBase.h"

#include <atomic>

// The live machine of a scope on the IviScope class driver: single, normal
// and auto runs, each acquisition initiated, its status polled without a
// sleep at every step, every valid channel fetched in volts, converted into
// the channel waveform arrays and published as one block of the scope's
// two-block pool; and the temperature. Every class-driver call stands
// inside the scope's session lock. A settings change is taken up by the
// next start. Calibration and the finder are not the scope's: they answer
// "Not implemented"; a read mode ends at once.
class IS_StateMachineIviScopeLive : public IS_StateMachineBase
{
public:
    // Throws Z_FatalException "Instrument State Machine start failed" when
    // the thread does not start.
    explicit IS_StateMachineIviScopeLive(IS_InstrumentBase& instrument);
    ~IS_StateMachineIviScopeLive() override;

    bool IsBusy() const override;
    QString Run(int32_t mode) override;
    QString Calibrate(bool fast) override;
    QString InstrumentFinder(int32_t count) override;
    int32_t Step() override;
    // The class driver's message of the status, else the base table.
    void HandleError(int32_t status) override;
    // The error handling both scope machines share: true when the status
    // was taken (0, an instrument that is no scope, or recorded with the
    // IVI message); false when the class driver does not know it.
    static bool HandleIviError(IS_StateMachineBase& machine, IS_InstrumentBase& instrument, int32_t status);

    // The reply of the requests the scopes do not serve.
    static QString NotImplemented();

    const IS_IviScopeReadout& Readout() const { return m_readout; }

    // The scope's acquisition was aborted outside the machine (the
    // acquisition settings applied at a front-panel lock): a run waiting for
    // it starts it again, since the scope will not end it.
    void RestartAcquisition();

private:
    int32_t IdleStep();
    int32_t ReadingTemperatureStep();
    int32_t AcquisitionCompleteStep();
    int32_t ErrorStep();
    int32_t Acquire();
    int32_t EnterAcquisitionStarted();
    int32_t WaitForEndOfAcquisition();
    int32_t PrepareReadout();
    int32_t ReadBlock(bool& blockRead);
    int32_t StopAcquisition();
    // The acquisition aborted and the machine idle, its command kept.
    int32_t AbortAcquisition();
    // Reports a step's failing status with the session handle.
    void Report(const char* step, int32_t status) const;

    IS_IviScopeReadout m_readout;
    std::atomic<bool> m_restartRequested{false};
};

#pragma once

#include "IS_IviScopeReadout.h"
#include "IS_StateMachineSingleShotBase.h"

#include <atomic>
#include <optional>

// The single-shot machine of a scope on the IviScope class driver: it sets
// normal acquisition, initiates one acquisition and marks itself locked,
// polls the scope until the acquisition is complete, fetches every flagged
// channel into the local file, fetches again into the destination file and
// compares both. A read mode takes up an interrupted shot from what the
// scope still holds. A Tektronix scope also keeps references at the end of
// the acquisition and its own files of the destination write. The shot
// stays locked and protected until Unlock, which sends nothing.
class IS_StateMachineIviScopeSingleShot : public IS_StateMachineSingleShotBase
{
public:
    // Bytes added per channel to the expected size of both files.
    static constexpr int64_t FileOverheadBytes = 15000;

    // Throws Z_FatalException "SingleShot State Machine start failed" when
    // the thread does not start.
    explicit IS_StateMachineIviScopeSingleShot(IS_InstrumentBase& instrument);
    ~IS_StateMachineIviScopeSingleShot() override;

    QString Calibrate(bool fast) override;
    int32_t UnlockAcquisition() override;
    // The scope's status as the single-shot values: running 3 (armed),
    // complete 0; a simulating scope always reads armed.
    int32_t ReadAcquisitionStatus() override;
    void HandleError(int32_t status) override;
    // No calibration and no lock check before a scope's shot.
    int32_t CheckFreshCalibration() override;

    const IS_IviScopeReadout& Readout() const { return m_readout; }

    // The scope's acquisition is aborted outside the machine (the
    // acquisition settings applied at a front-panel lock). Both are called
    // with the scope's session locked, the first before the abort: none
    // when the shot waits for no acquisition, else whether the scope had
    // completed it. The second, after the abort, makes a shot that waits
    // take a completed acquisition as its own and arm again for one still
    // waiting for its trigger, since the scope will not end it.
    std::optional<bool> AwaitedAcquisitionComplete();
    void AcquisitionAborted(bool complete);

protected:
    // Nothing is read at the start: the scope starts its machines inside its
    // session lock and waits for them to rest, so a read there would wait
    // for that lock for ever. The idle step reads the status before a shot.
    int32_t ReadStartStatus() override;
    const IS_DataArray* ChannelArray(int32_t channel) const override;
    int32_t AcquireLocked() override;
    int32_t CheckDiskSpace() override;
    int32_t WaitForEndOfAcquisition() override;
    int32_t ReadBlock() override;
    int32_t SaveAcquisition(bool local) override;
    int32_t Recover() override;
    int32_t StopAcquisition() override;

private:
    int32_t PrepareReadout();
    // With the session locked: arms again after an outside abort.
    int32_t RearmIfAborted();
    void ForgetAwaitedAcquisition();
    void Report(const char* step, int32_t status) const;

    IS_IviScopeReadout m_readout;
    // From the shot's initiation until its end is seen or it stops.
    std::atomic<bool> m_awaitingAcquisition{false};
    std::atomic<bool> m_rearmRequested{false};
    std::atomic<bool> m_completeBeforeAbort{false};
};

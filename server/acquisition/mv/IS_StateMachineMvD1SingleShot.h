#pragma once

#include "IS_D1Readout.h"
#include "IS_StateMachineSingleShotBase.h"

// The single-shot machine of a digitizer on the driver library: it checks
// the instrument, arms a locked acquisition, waits for its one trigger,
// saves the waveforms to the local file, reads them a second time into the
// destination file and compares both. After a restart it recovers a shot
// armed before from the recovery information (the delay offset and scale
// restore the instrument's internal registers) and reads what the
// instrument still holds.
class IS_StateMachineMvD1SingleShot : public IS_StateMachineSingleShotBase
{
public:
    // The pads of a new shot and of a recovery, in samples.
    static constexpr int32_t ShotPad = 32;
    static constexpr int32_t RecoveryPad = 1000;
    // Bytes added per channel to the expected size of both files.
    static constexpr int64_t FileOverheadBytes = 15000;

    // Starts the worker; throws Z_FatalException "SingleShot State Machine start failed" with the code
    // when it does not start.
    explicit IS_StateMachineMvD1SingleShot(IS_InstrumentBase& instrument);
    ~IS_StateMachineMvD1SingleShot() override;

    int32_t UnlockAcquisition() override;
    int32_t ReadAcquisitionStatus() override;
    void HandleError(int32_t status) override;
    int32_t WriteRecoveryExtras(Z_Property& property) override;
    // Values that are not finite count as missing: they come from clients
    // and reach the instrument's registers.
    int32_t ReadRecoveryExtras(const Z_Property& property) override;

    const IS_D1Readout& Readout() const { return m_readout; }

protected:
    const IS_DataArray* ChannelArray(int32_t channel) const override;
    int32_t AcquireLocked() override;
    int32_t CheckDiskSpace() override;
    int32_t WaitForEndOfAcquisition() override;
    int32_t ReadBlock() override;
    int32_t SaveAcquisition(bool local) override;
    int32_t Recover() override;
    int32_t StopAcquisition() override;

private:
    int32_t PrepareReadout(int32_t pad);
    void FlagValidChannels();

    IS_D1Readout m_readout;
    double m_delayOffset = 0.0;
    double m_delayScale = 0.0;
};

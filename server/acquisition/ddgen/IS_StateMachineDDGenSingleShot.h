#pragma once

#include "IS_StateMachineSingleShotBase.h"
#include "MVP_DelaySettingsRecord.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class IS_GftApiMapper;

// The single shot of a delay generator: "SingleShot" arms the device for
// one external trigger, waits until every active output fired, reads the
// eight delays and stores them with the instrument's identity into the
// run's data file and its local copy, which are then compared; "Read
// Mode" stores them again after a restart, from the recovery
// information (which keeps the active outputs). Unlock stops the device.
// Arm state (the base's acquisition status): 1 stopped, 3 running and
// armed, 4 running but no longer armed; the base's lock flag is the armed
// flag: not every active output has fired yet.
class IS_StateMachineDDGenSingleShot : public IS_StateMachineSingleShotBase
{
public:
    static constexpr int32_t DelayChannels = 8;

    // Throws Z_FatalException when the thread does not start.
    explicit IS_StateMachineDDGenSingleShot(IS_InstrumentBase& instrument);
    ~IS_StateMachineDDGenSingleShot() override;

    int32_t UnlockAcquisition() override;
    int32_t Step() override;
    int32_t ReadAcquisitionStatus() override;
    // A library code carries the library's text; every recorded error ends
    // with the trigger status.
    void HandleError(int32_t status) override;
    // "ActiveChannels": the outputs checked for the shot, 1-based, joined
    // by ",".
    int32_t WriteRecoveryExtras(Z_Property& property) override;
    // The outputs of the recovered shot from "ActiveChannels", the mask
    // left alone; 0x800A2905 when it is missing or names an output outside
    // 1 to 8.
    int32_t ReadRecoveryExtras(const Z_Property& property) override;

    uint16_t ActiveMask() const { return m_mask; }
    MVP_DelaySettingsRecord DelayRecord() const;

protected:
    // State 8: the active outputs.
    int32_t CheckChannels() override;
    // State 9: trigger mode and source, configuration, recovery
    // information and data files, then the start.
    int32_t AcquireLocked() override;
    int32_t CheckDiskSpace() override;
    // State 11: one poll of the trigger status.
    int32_t WaitForEndOfAcquisition() override;
    // State 5: the delay record filled.
    int32_t ReadBlock() override;
    // State 14: the record into both data files.
    int32_t SaveAcquisition(bool local) override;
    // State 16.
    int32_t Recover() override;
    int32_t StopAcquisition() override;

private:
    // A poll that found the shot still running.
    int32_t Stay() { return 0; }
    int32_t StartArmed();
    // True when another machine became the active one and has begun its
    // generation. The caller holds the instrument mutex, which the
    // generation starts under.
    bool LeftToAGeneration() const;
    // The outputs of the shot: their activity bytes and count; gives their
    // mask.
    uint16_t SetActiveChannels(const std::vector<bool>& active);
    // The record's run mode, as a shot or a recovery is prepared.
    void TakeShotRunMode();

    IS_GftApiMapper* m_api;
    mutable std::mutex m_recordMutex;
    MVP_DelaySettingsRecord m_record;
    std::atomic<uint16_t> m_mask{0};
    std::atomic<uint16_t> m_triggerStatus{0};
};

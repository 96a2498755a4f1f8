#pragma once

#include "IS_InstrumentMvBase.h"

class IS_StateMachineDefault;
class IS_StateMachineMvT3SingleCommonStart;
class IS_StateMachineMvT3SingleShot;

// A time-to-digital converter of the driver library. By model it has a
// common-start machine (JR596, JR598, kind 0, active after construction), a
// single-shot machine (JR596, kind 1) or only the default machine (kind 2).
// Its channels measure times in seconds; its trigger sources -1 and -2 are
// the common start and veto inputs.
class IS_InstrumentMvT3 : public IS_InstrumentMvBase
{
public:
    explicit IS_InstrumentMvT3(std::unique_ptr<IS_IdentityBase> identity);
    ~IS_InstrumentMvT3() override;

    // One sample of 8-byte times per segment, gain and factors 1.
    void ChannelMetadata(TraceMetaData& metadata, int32_t channel) override;
    // Only a channel whose "trActivated" reads "Enable".
    bool IsChannelValid(int32_t channel) override;
    void StopMachineThreads() override;
    QString ActivateStateMachine(int32_t kind) override;
    bool IsStateMachineActive(int32_t kind) const override;
    QString Run(int32_t mode) override;
    // As a digitizer's; a model without single-shot machine refuses with
    // 0x800A2108 and keeps its active machine.
    QString Unlock() override;
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override;
    // 36 degrees when the query fails.
    int32_t ReadTemperature() override;

private:
    IS_StateMachineBase* MachineOfKind(int32_t kind) const;

    std::unique_ptr<IS_StateMachineMvT3SingleCommonStart> m_commonStartMachine;
    std::unique_ptr<IS_StateMachineMvT3SingleShot> m_singleShotMachine;
    std::unique_ptr<IS_StateMachineDefault> m_defaultMachine;
};

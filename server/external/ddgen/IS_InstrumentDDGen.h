#pragma once

#include "IS_InstrumentBase.h"
#include "IS_InstrumentStateDDGen.h"

#include <memory>

class IS_StateMachineDDGenLive;
class IS_StateMachineDDGenSingleShot;

// The server instrument of one GFT1208 delay generator: nine outputs (T1 to
// T8 and "TRIG OUT") active by their trigger selection, one external
// trigger source, a generation loop (run modes 1 to 3) and a single-shot
// machine (modes 4 and 5, Unlock), the device's status block and a state
// record with its "GFT1208" values. It owns the library handle, which it
// closes when destroyed.
class IS_InstrumentDDGen : public IS_InstrumentBase
{
public:
    // Throws Z_FatalException when a state machine cannot start. A making
    // that throws leaves the device open: the caller that opened it closes
    // it, once.
    explicit IS_InstrumentDDGen(std::unique_ptr<IS_IdentityBase> identity);
    ~IS_InstrumentDDGen() override;

    Z_Property& IdentityAsProperty(Z_Property& property) const override;
    void ChannelMetadata(TraceMetaData& metadata, int32_t channel) override;
    // Active: the output's trigger selection listens to the trigger input
    // in use (local input: "Elec" only; optical input: any but "Inactif").
    bool IsChannelValid(int32_t channel) override;
    void StopMachineThreads() override;
    QString ActivateStateMachine(int32_t kind) override;
    bool IsStateMachineActive(int32_t kind) const override;
    QString Run(int32_t mode) override;
    QString Unlock() override;
    QString InstrumentFinder(int32_t value) override;
    void SetLEDColor(int32_t colour) override;
    int32_t LEDColor() override;
    void UpdateState(bool full) override;
    std::unique_ptr<IS_InstrumentStateBase> CreateState() override;
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override;
    // Reads the status block while the device is stopped; a running device
    // keeps the last temperature.
    int32_t ReadTemperature() override;
    // The GFT library answers success or a failure code, and its failure
    // codes are positive: no status of its writes is a warning.
    bool IsWarningStatus(int32_t status) const override;
    int32_t ChannelUseText(int32_t channel, double* value, Z_String* text) override;
    int32_t ModuleSerialNumber(int32_t number, double* value, Z_String* text) override;

    // The identity's serial number as decimal text ("SERIALNBSTR").
    int32_t GftSerialNumberText(int32_t number, double* value, Z_String* text);
    IS_InstrumentStateDDGen::StatusBlock StatusBlock() const;

private:
    void StartMachines();
    void CloseDevice();

    mutable std::mutex m_blockMutex;
    IS_InstrumentStateDDGen::StatusBlock m_statusBlock{};
    IS_InstrumentStateDDGen* m_stateRecord = nullptr;
    std::unique_ptr<IS_StateMachineDDGenLive> m_liveMachine;
    std::unique_ptr<IS_StateMachineDDGenSingleShot> m_singleShotMachine;
};

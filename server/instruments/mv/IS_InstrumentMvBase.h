#pragma once

#include "IS_InstrumentBase.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class IS_ChannelInfo;
class IS_IdentityMv;

// The base of the instruments driven through the driver library's C
// interface (digitizers, generators, time-to-digital converters): the
// driver handle, closed when the instrument goes; channel and trigger-source
// records from the identity's counts; the slave modules of a chain joined
// over the synchronisation bus, each source tagged with its module's serial
// number; the identity block, a channel's trace descriptor, the calibration
// time and the front-panel LED colour. Every instrument of this kind is the
// master (or only) module of its chain.
class IS_InstrumentMvBase : public IS_InstrumentBase
{
public:
    explicit IS_InstrumentMvBase(std::unique_ptr<IS_IdentityBase> identity);
    ~IS_InstrumentMvBase() override;

    int32_t NbrSlaveModules() const override;
    const IS_IdentityBase* SlaveIdentity(int32_t index) const override;
    // The identity, then "class", "ZKBus", "index", "id", "slaves" and one
    // "slave" block per slave module.
    Z_Property& IdentityAsProperty(Z_Property& property) const override;
    void ChannelMetadata(TraceMetaData& metadata, int32_t channel) override;
    bool SupportsCalibration() const override;
    // The driver's "calTime" (summed over the modules); 0 when the query
    // fails.
    int32_t CalibrationTime() const override;
    // A negative colour stores -1 and leaves the LED alone.
    void SetLEDColor(int32_t colour) override;
    int32_t LEDColor() override;
    // The records of the channels and sources; the slave modules of a chain.
    void CreateSettings() override;
    // The time offsets of the channel records (digitizers and time-to-digital
    // converters).
    int32_t SetChTimeOffset(int32_t channel, double* value, Z_String* text) override;
    int32_t ChTimeOffset(int32_t channel, double* value, Z_String* text) override;
    int32_t SetChTime2ndOffset(int32_t channel, double* value, Z_String* text) override;
    int32_t ChTime2ndOffset(int32_t channel, double* value, Z_String* text) override;
    int32_t SetChTime3rdOffset(int32_t channel, double* value, Z_String* text) override;
    int32_t ChTime3rdOffset(int32_t channel, double* value, Z_String* text) override;

protected:
    // The texts of a trace descriptor: the channel's unit (at most 32
    // characters), the model, the instrument's and the channel's names and
    // the active machine's command (at most 63 each).
    void SetMetadataTexts(TraceMetaData& metadata, int32_t channel);
    // The information reply "No need to change the State Machine".
    static QString NoChangeReply();
    // The error reply that the model has no state machine of that name.
    QString NotSupportedReply(const QString& machine) const;
    // Makes the single-shot machine the active one, unless the active machine
    // calibrates, and gives its unlock reply.
    QString UnlockOnto(IS_StateMachineBase& singleShot);

    // Waits (sleeping) until a new machine's worker rests in its wait for a
    // command; throws Z_FatalException (0x800A2401) when it does not.
    static void WaitForWorker(IS_StateMachineBase& machine);

    using RecordSetter = void (IS_ChannelInfo::*)(double);
    using RecordGetter = double (IS_ChannelInfo::*)() const;

    // A real of the channel record: a number of 0 or less is ignored (read
    // as "n/a"), a channel without record gives 0x800A2102.
    int32_t SetRecordValue(int32_t channel, double value, RecordSetter setter);
    int32_t RecordValue(int32_t channel, double* value, Z_String* text, RecordGetter getter);
    // The driver's temperature item of a module, stored in the state
    // record; the value given stands when the query fails (the driver
    // writes nothing then). Gives the query's status.
    int32_t ReadModuleTemperature(const char* item, int32_t module, int32_t valueOnFailure);

private:
    // Tags the trigger sources of module k with the serial number.
    void TagModule(int32_t module, int32_t serialNumber);

    std::vector<std::unique_ptr<IS_IdentityMv>> m_slaves;
    std::atomic<int32_t> m_ledColor = -1;
};

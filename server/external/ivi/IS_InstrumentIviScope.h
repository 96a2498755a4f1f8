#pragma once

#include "IS_InstrumentBase.h"

#include <QScopeGuard>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string>

class IS_StateMachineIviScopeLive;
class IS_StateMachineIviScopeSingleShot;

// The server instrument of an oscilloscope opened through the IviScope
// class driver: its identity's session, the specific driver's session for
// raw I/O, channel and trigger-source records for the identity's channels,
// a live and a single-shot machine (the single-shot one active after
// CreateSettings) and the accessors that its attribute set binds. Every
// driver access stands between LockSession and UnlockSession (the class
// driver's session lock, which nests per thread); a non-zero status is
// reported once the session is unlocked, with the operation's text.
class IS_InstrumentIviScope : public IS_InstrumentBase
{
public:
    static constexpr uint32_t AttrVerticalCoupling = 1250003;
    static constexpr uint32_t AttrChannelEnabled = 1250005;
    static constexpr uint32_t AttrTriggerType = 1250012;
    static constexpr uint32_t AttrTriggerSource = 1250013;
    static constexpr uint32_t AttrTriggerCoupling = 1250014;
    static constexpr uint32_t AttrTriggerSlope = 1250018;
    static constexpr uint32_t AttrAcquisitionType = 1250101;

    // An IVI code and its name in the attribute texts.
    struct CodeName
    {
        int32_t code;
        const char* text;
    };

    // Does not initialise: whoever makes a plain scope calls CreateSettings
    // next; the subclasses do it in their constructors.
    explicit IS_InstrumentIviScope(std::unique_ptr<IS_IdentityBase> identity);
    // Stops and deletes both machines, then closes the session.
    ~IS_InstrumentIviScope() override;

    int32_t LockSession() override;
    int32_t UnlockSession() override;
    // True exactly for the instrument's own error, 0xBFFA0001.
    bool IsRetryStatus(int32_t status) override;
    Z_Property& IdentityAsProperty(Z_Property& property) const override;
    void ChannelMetadata(TraceMetaData& metadata, int32_t channel) override;
    void StopMachineThreads() override;
    QString ActivateStateMachine(int32_t kind) override;
    QString Run(int32_t mode) override;
    QString Unlock() override;
    QString StartCalibration(bool fast) override;
    QString InstrumentFinder(int32_t value) override;
    void SetLEDColor(int32_t colour) override;
    int32_t LEDColor() override;
    // Records, channels on, acquisition settings (or the front-panel lock),
    // both machines; the instrument is complete only when all went well.
    void CreateSettings() override;
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override;
    int32_t SetStoreFormat(int32_t channel, double* value, Z_String* text) override;
    int32_t StoreFormat(int32_t channel, double* value, Z_String* text) override;
    int32_t SetChAttenuation(int32_t channel, double* value, Z_String* text) override;
    int32_t ChAttenuation(int32_t channel, double* value, Z_String* text) override;
    int32_t NbrBufferBlocks(int32_t channel, double* value, Z_String* text) override;
    int32_t SetNbrBufferBlocks(int32_t channel, double* value, Z_String* text) override;
    int32_t SetSamplingInterval(int32_t channel, double* value, Z_String* text) override;
    int32_t SamplingInterval(int32_t channel, double* value, Z_String* text) override;
    int32_t SamplingIntervalRange(int32_t channel, Z_Property* out) override;
    int32_t ThresholdUnit(int32_t channel, double* value, Z_String* text) override;
    int32_t DataFormat(int32_t channel, double* value, Z_String* text) override;
    int32_t SetDataFormat(int32_t channel, double* value, Z_String* text) override;
    int32_t GetChannelEnable(int32_t channel, double* value, Z_String* text) override;

    virtual int32_t ConfigureAcquisitionSettings();
    // With the session locked, as the front panel is locked: configures the
    // acquisition settings and, when that succeeds, counts the change, reads
    // the settings text again and marks the panel locked.
    int32_t ConfigureForLockedFrontPanel();
    // With the session locked: aborts the scope's acquisition. A shot armed
    // on it, whoever aborts it, takes an acquisition the scope completed as
    // its own and arms again for one still waiting for its trigger.
    int32_t AbortAcquisition();
    // Both machines made and running: the instrument may join the server.
    bool IsComplete() const;

    // The IVI name of channel n: the identity's n-th kept name, empty
    // outside 1 .. count.
    std::string ChannelName(int32_t channel) const;
    // The driver's index of channel n, in the channel table that
    // IviScope_GetChannelName and Ivi_GetNthChannelString count in; n
    // itself outside 1 .. count.
    int32_t DriverChannelIndex(int32_t channel) const;
    uint32_t SpecificSession() const { return m_specificSession; }
    int32_t DataFormatValue() const { return m_dataFormat; }
    IS_StateMachineIviScopeLive* LiveMachine() const { return m_liveMachine.get(); }
    IS_StateMachineIviScopeSingleShot* SingleShotMachine() const { return m_singleShotMachine.get(); }

    // The accessors of the attribute set.
    int32_t GetAcquisitionType(int32_t index, double* value, Z_String* text);
    int32_t GetSerialNumberStr(int32_t index, double* value, Z_String* text);
    int32_t GetSampleMode(int32_t index, double* value, Z_String* text);
    int32_t GetSegments(int32_t index, double* value, Z_String* text);
    int32_t GetInputConnector(int32_t index, double* value, Z_String* text);
    int32_t GetInput(int32_t index, double* value, Z_String* text);
    int32_t GetTrClass(int32_t index, double* value, Z_String* text);
    virtual int32_t GetSampleRate(int32_t index, double* value, Z_String* text);
    virtual int32_t SetSampleRate(int32_t index, double* value, Z_String* text);
    int32_t GetChannelCoupling(int32_t index, double* value, Z_String* text);
    int32_t SetChannelCoupling(int32_t index, double* value, Z_String* text);
    int32_t SetChannelEnable(int32_t index, double* value, Z_String* text);
    int32_t GetTrSourceEnabled(int32_t index, double* value, Z_String* text);
    int32_t SetTrSourceEnabled(int32_t index, double* value, Z_String* text);
    int32_t SetTrLevel(int32_t index, double* value, Z_String* text);
    int32_t GetTrSlope(int32_t index, double* value, Z_String* text);
    int32_t SetTrSlope(int32_t index, double* value, Z_String* text);
    // The writer of the "trSlope" attribute: as SetTrSlope, and a write
    // without a text, or with a text that is a number, takes the number as
    // the slope's code, the form the settings tree holds it in and the
    // engine's range offers it (0 negative, another code positive).
    int32_t SetTrSlopeOrCode(int32_t index, double* value, Z_String* text);
    int32_t GetTrCoupling(int32_t index, double* value, Z_String* text);
    int32_t SetTrCoupling(int32_t index, double* value, Z_String* text);

protected:
    // The operation's report text, "<name>: handle '<session>'".
    QString HandleText(const char* operation) const;
    int32_t Report(const QString& text, int32_t status) const;
    // The machines stopped and deleted (the destructors of the subclasses
    // call it before they unlock the front panel).
    void StopMachines();
    // The trigger source name of a source number.
    std::string SourceName(int32_t index) const;
    // Reads "trThres1" of the source through the settings; the read's
    // status.
    int32_t TriggerLevel(int32_t index, double& level);
    // One driver call under the session lock: a failed lock skips the call,
    // the unlock always follows, also when the call runs out of memory (a
    // hold kept would leave every other thread's LockSession waiting).
    template <typename Call> int32_t InSession(const Call& call)
    {
        int32_t status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status >= 0) {
            status = call();
        }
        return status;
    }

private:
    int32_t StartMachines();
    // An integer attribute read under the session lock, named by the table
    // (else its decimal number), reported with the operation's text.
    template <size_t Count>
    int32_t CodedAttribute(const char* operation, const std::string& channel, uint32_t id,
                           const std::array<CodeName, Count>& names, double* value, Z_String* text);
    // The code a setter's text gives: a name of the table (any case), else
    // a text the engine's range of the attribute offers (its command
    // strings, which the attribute's range gives the clients), else the
    // number; none when the number is no 32-bit code.
    template <size_t Count>
    std::optional<int32_t> TextCode(const std::array<CodeName, Count>& names, const std::string& channel,
                                    uint32_t id, Z_String* text, double number);

    uint32_t m_specificSession = 0;
    int32_t m_dataFormat = 64;
    std::unique_ptr<IS_StateMachineIviScopeLive> m_liveMachine;
    std::unique_ptr<IS_StateMachineIviScopeSingleShot> m_singleShotMachine;
};

#pragma once

#include "IS_InstrumentBase.h"
#include "ScriptedStateMachine.h"

#include <QDateTime>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class IS_IdentityBase;
class IS_InstrumentServer;

// An instrument with its own scripted state machine, the slave identities
// a test gives it, and a channel record and a trigger-source record for
// each of its identity's channels and external inputs. Scripted, its
// attributes are a map and every operation the services call answers what
// the script says and is recorded. With settings (those a test makes, or
// the driver-library settings over the handle of an instrument the driver
// opened) the services' operations are the instrument base's own; the
// machine operations stay scripted. A counter outside it learns when it
// goes.
class ScriptedInstrument : public IS_InstrumentBase
{
public:
    using SettingsMaker = std::function<std::unique_ptr<IS_InstrumentSettingsBase>()>;

    struct Script
    {
        std::map<QString, QString> attributes;
        // Attribute names whose read throws.
        QStringList failingReads;
        // Attribute names whose read runs out of memory.
        QStringList exhaustedReads;
        int32_t writeStatus = 0;
        QString reply;
        bool supportsCalibration = false;
        int32_t calibrationTime = 0;
        QDateTime lastCalibration;
        bool armed = false;
        bool isProtected = false;
        // What StartCalibration answers; unless it holds "error" the
        // machine turns busy and the calibration time is taken when the
        // test sets it idle.
        QString calibrationReply;
        // Runs inside every recorded operation (Continue, Run ...).
        std::function<void()> during;
        // Runs inside every change of the LED's colour, before it is kept.
        std::function<void(int32_t)> led;
    };
    // What the instrument was asked, in order ("Run 2", "Configure <text>" ...).
    struct Record
    {
        QStringList calls;
        QStringList writes;
    };

    explicit ScriptedInstrument(std::unique_ptr<IS_IdentityBase> identity, int* deletions = nullptr,
                                SettingsMaker settings = nullptr);
    // A "KX996" of that serial number (also its handle) and two channels,
    // appended to the server's list.
    static ScriptedInstrument& AppendTo(IS_InstrumentServer& server, int32_t serial);
    // The identity AppendTo gives its instrument, for an instrument of a
    // class derived from this one.
    static std::unique_ptr<IS_IdentityBase> IdentityOf(int32_t serial);
    ~ScriptedInstrument() override;

    void AddSlave(std::unique_ptr<IS_IdentityBase> slave);
    int32_t NbrSlaveModules() const override;
    const IS_IdentityBase* SlaveIdentity(int32_t index) const override;
    ScriptedStateMachine& Machine() { return m_machine; }
    // Leaves the instrument without active machine, as before its first.
    void DetachMachine() { SetStateMachine(nullptr); }
    Script& Scripted() { return m_script; }
    const Record& Recorded() const { return m_record; }
    // True when the services' operations are the base's own.
    bool HasRealSettings() const { return m_real; }
    // Ends a calibration the way the machine would: idle, with a new
    // calibration time.
    void FinishCalibration(const QDateTime& when);
    // The text GetChannelEnable gives, and its status.
    void SetChannelEnableText(const char* text, int32_t status = 0);

    QString Continue() override;
    bool IsAcquisitionArmed() const override;
    bool IsProtected() const override;
    bool SupportsCalibration() const override;
    int32_t CalibrationTime() const override;
    QDateTime StateTime() const override;
    QString StartCalibration(bool fast) override;
    QString ActivateStateMachine(int32_t kind) override;
    QString Run(int32_t mode) override;
    QString Unlock() override;
    QString AutoSetup(int32_t mode, int32_t channel) override;
    QString InstrumentFinder(int32_t value) override;
    int32_t LockFrontPanel(bool lock) override;
    QString Configure(const QString& configuration, bool& refusedByARun) override;
    QString SettingsText() override;
    int32_t AttributeNames(QStringList& names) override;
    QString AttributeRangeText(const QString& name) override;
    QString AttributeValueText(const QString& name) override;
    QString SoftwareAttributeValueText(const QString& name) override;
    int32_t SetAttributeValueText(const QString& name, const QString& value) override;
    void ChannelMetadata(TraceMetaData& metadata, int32_t channel) override;
    void SetLEDColor(int32_t colour) override
    {
        if (m_script.led) {
            m_script.led(colour);
        }
        m_colour = colour;
    }
    int32_t LEDColor() override { return m_colour; }
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override;
    int32_t GetChannelEnable(int32_t channel, double* value, Z_String* text) override;

    using IS_InstrumentBase::AddChannelInfo;
    using IS_InstrumentBase::AddTrSrcInfo;
    using IS_InstrumentBase::ClearRecords;
    using IS_InstrumentBase::Configure;
    using IS_InstrumentBase::Reply;

private:
    QString Called(const QString& call);

    ScriptedStateMachine m_machine;
    std::vector<std::unique_ptr<IS_IdentityBase>> m_slaves;
    int* m_deletions;
    SettingsMaker m_settingsMaker;
    bool m_real = false;
    Script m_script;
    Record m_record;
    // Set by the machine's thread, read by the test's.
    std::atomic<int32_t> m_colour{0};
    Z_String m_enableText = "enabled";
    int32_t m_enableStatus = 0;
};

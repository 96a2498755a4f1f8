#pragma once

#include "IS_InstrumentBase.h"
#include "ScriptedStateMachine.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class IS_IdentityBase;
class IS_InstrumentServer;

// An instrument with its own scripted state machine and the slave
// identities a test gives it. Its attributes are a map; every operation
// the services call answers what the script says and is recorded. A
// counter outside it learns when it goes.
class ScriptedInstrument : public IS_InstrumentBase
{
public:
    struct Script
    {
        std::map<QString, QString> attributes;
        // Attribute names whose read throws.
        QStringList failingReads;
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
    };
    // What the instrument was asked, in order ("Run 2", "Configure <text>" ...).
    struct Record
    {
        QStringList calls;
        QStringList writes;
    };

    explicit ScriptedInstrument(std::unique_ptr<IS_IdentityBase> identity, int* deletions = nullptr);
    // A "KX996" of that serial number (also its handle) and two channels,
    // appended to the server's list.
    static ScriptedInstrument& AppendTo(IS_InstrumentServer& server, int32_t serial);
    ~ScriptedInstrument() override;

    void AddSlave(std::unique_ptr<IS_IdentityBase> slave);
    int32_t NbrSlaveModules() const override;
    const IS_IdentityBase* SlaveIdentity(int32_t index) const override;
    ScriptedStateMachine& Machine() { return m_machine; }
    Script& Scripted() { return m_script; }
    const Record& Recorded() const { return m_record; }
    // Ends a calibration the way the machine would: idle, with a new
    // calibration time.
    void FinishCalibration(const QDateTime& when);

    QString Continue() override;
    bool IsAcquisitionArmed() const override { return m_script.armed; }
    bool IsProtected() const override { return m_script.isProtected; }
    bool SupportsCalibration() const override { return m_script.supportsCalibration; }
    int32_t CalibrationTime() const override { return m_script.calibrationTime; }
    QDateTime StateTime() const override { return m_script.lastCalibration; }
    QString StartCalibration(bool fast) override;
    QString ActivateStateMachine(int32_t kind) override;
    QString Run(int32_t mode) override;
    QString Unlock() override;
    QString AutoSetup(int32_t mode, int32_t channel) override;
    QString InstrumentFinder(int32_t value) override;
    int32_t LockFrontPanel(bool lock) override;
    QString Configure(const QString& configuration) override;
    QString SettingsText() override;
    int32_t AttributeNames(QStringList& names) override;
    QString AttributeRangeText(const QString& name) override;
    QString AttributeValueText(const QString& name) override;
    QString SoftwareAttributeValueText(const QString& name) override;
    int32_t SetAttributeValueText(const QString& name, const QString& value) override;

private:
    QString Called(const QString& call);

    ScriptedStateMachine m_machine;
    std::vector<std::unique_ptr<IS_IdentityBase>> m_slaves;
    int* m_deletions;
    Script m_script;
    Record m_record;
};

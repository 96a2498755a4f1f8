#include "DDGenFixture.h"
#include "GftSimulatedDevice.h"
#include "HeldAtState.h"
#include "HeldMachineCheck.h"
#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentDDGen.h"
#include "IS_InstrumentFactoryDDGen.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_ServerHooks.h"
#include "IS_StateMachineBase.h"
#include "IS_StateMachineDDGenSingleShot.h"
#include "IS_Status.h"
#include "MVP_FileStorageHDF5.h"
#include "ShotRequestSequence.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>
#include <QThread>

#include <hdf5.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Machine = IS_StateMachineBase;

// A delay generator whose test of the machine active holds beside another
// call, and the detection that makes it.
using HeldCheckDDGen = HeldMachineCheck<IS_InstrumentDDGen>;

class HeldCheckDDGenFactory : public IS_InstrumentFactoryDDGen
{
public:
    std::unique_ptr<IS_InstrumentBase> CreateInstrument(std::unique_ptr<IS_IdentityBase> identity) override
    {
        return std::make_unique<HeldCheckDDGen>(std::move(identity));
    }
};

class IS_StateMachineDDGenSingleShotTest : public DDGenFixture
{
protected:
    void SetUp() override
    {
        DDGenFixture::SetUp();
        QDir().mkpath(PathOf(QStringLiteral("temp")));
        if (qEnvironmentVariableIsSet("TEMP")) {
            m_keptTemp = qgetenv("TEMP");
        }
        qputenv("TEMP", PathOf(QStringLiteral("temp")).toLocal8Bit());
        m_server = Detect();
        ASSERT_NE(Instrument(), nullptr);
        ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("rnDestination"), PathOf(QStringLiteral("data"))),
                  QString());
        ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("rnExpName"), QStringLiteral("Exp1")), QString());
        SelectOutputs({1, 3});
    }
    void TearDown() override
    {
        DDGenFixture::TearDown();
        if (m_keptTemp) {
            qputenv("TEMP", *m_keptTemp);
        } else {
            qunsetenv("TEMP");
        }
    }

    // The instrument detected again by the factory whose instruments hold
    // their test of the machine active beside another call; nullptr where
    // the detection gives another.
    HeldCheckDDGen* DetectHeld()
    {
        IS_ServerHooks::SetFactoryMaker(IS_Definitions::DDGenClass,
                                        [] { return std::make_unique<HeldCheckDDGenFactory>(); });
        m_server->DetectInstruments();
        return dynamic_cast<HeldCheckDDGen*>(Instrument());
    }
    IS_StateMachineDDGenSingleShot& Shot() const
    {
        return dynamic_cast<IS_StateMachineDDGenSingleShot&>(*Instrument()->ActiveStateMachine());
    }
    void SelectOutputs(std::initializer_list<int32_t> channels)
    {
        for (int32_t channel = 1; channel <= 8; ++channel) {
            const bool on = std::find(channels.begin(), channels.end(), channel) != channels.end();
            ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("<ch%1>gft_trig").arg(channel),
                                             on ? QStringLiteral("Elec") : QStringLiteral("Inactif")),
                      QString());
            ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("<ch%1>gft_delay").arg(channel),
                                             QString::number(0.125 * channel)),
                      QString());
        }
    }
    bool WaitForArmed() const
    {
        return Eventually([&] { return Shot().StateValue() == Machine::AcquisitionRunning; });
    }
    bool WaitForIdle() const
    {
        return Eventually([&] { return Shot().StateValue() == Machine::Idle && Shot().CommandValue() == 0; });
    }
    QString RunFolder() const { return PathOf(QStringLiteral("data/Exp1")); }
    QString DelayFile() const
    {
        const QStringList files = QDir(RunFolder()).entryList({QStringLiteral("*.h5")}, QDir::Files);
        return files.size() == 1 ? QDir(RunFolder()).filePath(files.first()) : QString();
    }
    static QString TextAttribute(const QString& path, const char* groupPath, const char* name)
    {
        const hid_t file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
        const hid_t group = H5Gopen2(file, groupPath, H5P_DEFAULT);
        QString value;
        MVP_FileStorageHDF5::ReadStringAttribute(group, name, value);
        H5Gclose(group);
        H5Fclose(file);
        return value;
    }
    static QString RunParameter(const QString& path, const char* name)
    {
        return TextAttribute(path, "/Header/RunParameters", name);
    }
    // One complete shot; false when it did not end in idle without error.
    bool TakeShot()
    {
        m_server->Run(0, 5);
        if (!WaitForArmed()) {
            return false;
        }
        GftSimulation::Trigger(Serial);
        return WaitForIdle() && Shot().ErrorProperty().isEmpty();
    }

    IS_InstrumentServer* m_server = nullptr;
    std::optional<QByteArray> m_keptTemp;
};

TEST_F(IS_StateMachineDDGenSingleShotTest, AShotStoresTheDelaysOfTheActiveOutputsInBothFiles)
{
    ASSERT_TRUE(TakeShot()) << Shot().ErrorProperty().toStdString();
    EXPECT_EQ(Shot().ActiveMask(), 0b101);
    EXPECT_TRUE(QFile::exists(RunFolder() + QStringLiteral("/InstrConf_5150.MvConfig")));
    EXPECT_TRUE(QFile::exists(RunFolder() + QStringLiteral("/InstrRecoveryInfo_5150.txt")));
    const QString destination = DelayFile();
    ASSERT_FALSE(destination.isEmpty());
    const QString local = PathOf(QStringLiteral("temp/")) + QFileInfo(destination).fileName();
    QFile first(destination);
    QFile second(local);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), second.readAll());
    EXPECT_EQ(RunParameter(destination, "activeChannels"), QStringLiteral("1,3"));
    EXPECT_EQ(RunParameter(destination, "runMode"), QStringLiteral("SingleShot"));
    // Each stored output carries its name and the unit of its delay.
    for (const char* channel : {"/Header/Instrument/Channel.ch1", "/Header/Instrument/Channel.ch3"}) {
        EXPECT_EQ(TextAttribute(destination, channel, "channelName"),
                  QStringLiteral("ch%1").arg(QString::fromLatin1(channel).right(1)))
            << channel;
        EXPECT_EQ(TextAttribute(destination, channel, "unit"), QStringLiteral("s")) << channel;
    }
    const MVP_DelaySettingsRecord record = Shot().DelayRecord();
    EXPECT_EQ(record.nChannels, 2);
    EXPECT_EQ(record.triggerStatus, 0b101);
    EXPECT_DOUBLE_EQ(record.channels[2].delay, 0.375);
    EXPECT_EQ(Instrument()->AcquisitionCount(), 1);
    EXPECT_FALSE(Messages(TakeLines(), QStringLiteral("Saved delays to")).isEmpty());
    EXPECT_TRUE(m_server->GetRecoveryInfo(0).contains(QStringLiteral("[ActiveChannels=\"1,3\"]")));
}

// A fired shot leaves the generator running: the next shot, asked for
// without an unlock, starts it again and waits for its own trigger, not
// taking the outputs the last one fired for a shot already over.
TEST_F(IS_StateMachineDDGenSingleShotTest, AShotAfterAFiredOneArmsForItsOwnTrigger)
{
    ASSERT_TRUE(TakeShot()) << Shot().ErrorProperty().toStdString();
    ASSERT_EQ(Device(&GftSimulatedDevice::mode), 0);
    ASSERT_TRUE(TakeShot()) << Shot().ErrorProperty().toStdString();
    EXPECT_EQ(Instrument()->AcquisitionCount(), 2);
    EXPECT_EQ(Shot().DelayRecord().triggerStatus, 0b101);
}

TEST_F(IS_StateMachineDDGenSingleShotTest, ReadModeAfterARestartStoresTheShotAgain)
{
    ASSERT_TRUE(TakeShot()) << Shot().ErrorProperty().toStdString();
    const QString recovery = m_server->GetRecoveryInfo(0);
    QFile::remove(DelayFile());
    // A restart: the server's instruments are made again.
    m_server->DetectInstruments();
    ASSERT_EQ(m_server->SetRecoveryInfo(0, recovery), QString());
    ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("rnDestination"), PathOf(QStringLiteral("data"))),
              QString());
    ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("rnExpName"), QStringLiteral("Exp1")), QString());
    m_server->Run(0, 4);
    ASSERT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() == 1; }));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(Shot().ErrorProperty().isEmpty()) << Shot().ErrorProperty().toStdString();
    ASSERT_FALSE(DelayFile().isEmpty());
    EXPECT_EQ(RunParameter(DelayFile(), "activeChannels"), QStringLiteral("1,3"));
    EXPECT_EQ(RunParameter(DelayFile(), "runMode"), QStringLiteral("Read Mode"));
}

TEST_F(IS_StateMachineDDGenSingleShotTest, RecoveryExtrasAreChecked)
{
    struct Case
    {
        const char* info;
        int32_t status;
    };
    IS_InstrumentBase* instrument = Instrument();
    instrument->ActivateStateMachine(IS_Definitions::SingleShotStateMachine);
    for (const Case& item : {Case{"[5150=[ActiveChannels=\"2,8\"]]", 0},
                             Case{"[5150=[ActiveChannels=\"0,2\"]]", IS_Status::RecoveryInfoMissing},
                             Case{"[5150=[ActiveChannels=\"9\"]]", IS_Status::RecoveryInfoMissing},
                             Case{"[5150=[other=1]]", IS_Status::RecoveryInfoMissing}}) {
        const std::unique_ptr<Z_Property> info = Z_Property::FromText(item.info);
        ASSERT_TRUE(info);
        EXPECT_EQ(Shot().ReadRecoveryExtras(*info), item.status) << item.info;
        if (item.status == 0) {
            // The recovered outputs are the shot's again; no shot is armed
            // for them.
            Z_Property written(Z_String("5150"));
            EXPECT_EQ(Shot().WriteRecoveryExtras(written), 0);
            const Z_String* channels = written.StringChild(Z_String("ActiveChannels"), 2);
            ASSERT_NE(channels, nullptr);
            EXPECT_STREQ(channels->Data(), "2,8");
            EXPECT_EQ(Shot().ActiveMask(), 0);
            EXPECT_EQ(Shot().DelayRecord().nChannels, 2);
        }
    }
}

// A read arms nothing: after reads of a shot recovered from a restart, the
// generator, stopped since, reads as unlocked, and a live run is taken
// without an unlock. The mask of the recovered outputs read the stopped
// generator as armed from the next read's idle step on.
TEST_F(IS_StateMachineDDGenSingleShotTest, ReadsAfterARestartLeaveTheGeneratorUnlocked)
{
    ASSERT_TRUE(TakeShot()) << Shot().ErrorProperty().toStdString();
    const QString recovery = m_server->GetRecoveryInfo(0);
    m_server->DetectInstruments();
    ASSERT_EQ(m_server->SetRecoveryInfo(0, recovery), QString());
    ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("rnDestination"), PathOf(QStringLiteral("data"))),
              QString());
    ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("rnExpName"), QStringLiteral("Exp1")), QString());
    for (int32_t read = 1; read <= 2; ++read) {
        QFile::remove(DelayFile());
        m_server->Run(0, 4);
        ASSERT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() == read; })) << read;
        ASSERT_TRUE(WaitForIdle()) << read;
        EXPECT_TRUE(Shot().ErrorProperty().isEmpty()) << Shot().ErrorProperty().toStdString();
        EXPECT_EQ(RunParameter(DelayFile(), "activeChannels"), QStringLiteral("1,3")) << read;
        EXPECT_FALSE(Shot().IsLocked()) << read;
    }
    EXPECT_FALSE(Instrument()->IsAcquisitionArmed());
    const QString reply = m_server->Run(0, 2);
    EXPECT_FALSE(reply.contains(QStringLiteral("unlocked"))) << reply.toStdString();
    EXPECT_TRUE(Instrument()->IsStateMachineActive(IS_Definitions::LiveStateMachine));
    m_server->Stop(0);
}

// A trigger that fires only some of the shot's outputs (output 3 left
// unselected on the device, so that only output 1 fires) does not end the
// shot: it keeps waiting for every active output, protected, and counts no
// acquisition.
TEST_F(IS_StateMachineDDGenSingleShotTest, AShotWaitsUntilEveryActiveOutputFired)
{
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    const int32_t counted = Instrument()->AcquisitionCount();
    GftSimulation::WithDevice(Serial, [](GftSimulatedDevice& device) { device.selections[2] = 0; });
    std::atomic<int32_t> polls{0};
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208CrRead") == 0) {
            ++polls;
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhook(&polls,
                                                        [](void*) { GftSimulation::SetCallHook(nullptr); });
    GftSimulation::Trigger(Serial);
    // Two polls that both began after the trigger.
    const int32_t before = polls;
    ASSERT_TRUE(Eventually([&] { return polls >= before + 3; }));
    EXPECT_EQ(Shot().StateValue(), Machine::AcquisitionRunning);
    EXPECT_TRUE(Instrument()->IsProtected());
    EXPECT_EQ(Instrument()->AcquisitionCount(), counted);
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Shot().ErrorProperty(), QString());
    EXPECT_FALSE(Instrument()->IsProtected());
}

TEST_F(IS_StateMachineDDGenSingleShotTest, ATriggerBeforeArmingIsUnexpected)
{
    GftSimulation::TriggerAtNextStart(Serial);
    m_server->Run(0, 5);
    ASSERT_TRUE(Eventually([&] { return !Shot().ErrorProperty().isEmpty(); }));
    ASSERT_TRUE(WaitForIdle());
    const QString error = Shot().ErrorProperty();
    EXPECT_TRUE(error.contains(QStringLiteral("Unexpected trigger occured!"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("\nTrigger status: 5\"]"))) << error.toStdString();
}

TEST_F(IS_StateMachineDDGenSingleShotTest, UnlockWhileWaitingStopsTheDevice)
{
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    EXPECT_TRUE(Instrument()->IsAcquisitionArmed());
    EXPECT_TRUE(Instrument()
                    ->ActivateStateMachine(IS_Definitions::LiveStateMachine)
                    .contains(QStringLiteral("Instrument must be unlocked before changing a State Machine")));
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(Eventually([&] { return Device(&GftSimulatedDevice::mode) == 1 && !Shot().IsLocked(); }));
    ASSERT_TRUE(WaitForIdle());
    // A stop and unlock that succeed leave no error behind.
    EXPECT_EQ(Shot().ErrorProperty(), QString());
    EXPECT_EQ(Shot().ActiveMask(), 0);
    EXPECT_FALSE(Instrument()
                     ->ActivateStateMachine(IS_Definitions::LiveStateMachine)
                     .contains(QStringLiteral("unlocked")));
}

// A shot stopped while it waited leaves the generator running, with no
// unlock. The next shot waits for the outputs active when it is asked for:
// output 3, turned off since, is not waited for, and the shot ends with the
// trigger that fires output 1.
TEST_F(IS_StateMachineDDGenSingleShotTest, AShotAfterAStoppedOneWaitsOnlyForTheOutputsActiveNow)
{
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    EXPECT_EQ(Shot().ActiveMask(), 0b101);
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
    SelectOutputs({1});
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed()) << Shot().ErrorProperty().toStdString();
    EXPECT_EQ(Shot().ActiveMask(), 0b1);
    GftSimulation::Trigger(Serial);
    const bool ended = WaitForIdle();
    if (!ended) {
        m_server->Stop(0);
        ASSERT_TRUE(WaitForIdle());
    }
    ASSERT_TRUE(ended) << "state " << Shot().StateValue();
    EXPECT_EQ(Shot().ErrorProperty(), QString());
    EXPECT_EQ(Instrument()->AcquisitionCount(), 1);
    EXPECT_EQ(RunParameter(DelayFile(), "activeChannels"), QStringLiteral("1"));
}

// A shot stopped while it waited leaves the generator armed until an
// unlock: a live run asked for meanwhile gets the refusal of the switch, not
// a "Running ()" of the shot's machine, which runs no live mode. After the
// unlock the run starts the generation.
TEST_F(IS_StateMachineDDGenSingleShotTest, ALiveRunWhileTheShotIsArmedIsRefused)
{
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
    ASSERT_TRUE(Shot().IsLocked());
    for (const int32_t mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        const QString reply = m_server->Run(0, mode);
        EXPECT_TRUE(
            reply.contains(QStringLiteral("Instrument must be unlocked before changing a State Machine")))
            << reply.toStdString();
        EXPECT_EQ(Instrument()->ActiveStateMachine(), &Shot());
    }
    EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(Eventually([&] { return !Shot().IsLocked(); }));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(m_server->Run(0, 2).contains(QStringLiteral("Running (Normal Mode)")));
    EXPECT_TRUE(Eventually(
        [&] { return Instrument()->ActiveStateMachine()->StateValue() == Machine::GenerationRunning; }));
    m_server->Stop(0);
    EXPECT_TRUE(
        Eventually([&] { return Instrument()->ActiveStateMachine()->StateValue() == Machine::Idle; }));
}

// The read of the generator that the single-shot machine's worker makes
// as it starts, run out of memory inside the call, leaves the worker
// running: the next shot arms, fires and stores.
TEST_F(IS_StateMachineDDGenSingleShotTest, AStartReadThatRunsOutOfMemoryLeavesTheWorkerToTakeTheNextShot)
{
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<bool> thrown{false};
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208CrRead") == 0 && std::this_thread::get_id() != testThread &&
            !thrown.exchange(true)) {
            throw std::bad_alloc();
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhook(&thrown,
                                                        [](void*) { GftSimulation::SetCallHook(nullptr); });
    m_server->DetectInstruments();
    ASSERT_NE(Instrument(), nullptr);
    // The worker's start waits for its first read no longer than a moment.
    ASSERT_TRUE(Eventually([&] { return thrown.load(); }));
    ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("rnDestination"), PathOf(QStringLiteral("data"))),
              QString());
    ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("rnExpName"), QStringLiteral("Exp1")), QString());
    SelectOutputs({1, 3});
    EXPECT_TRUE(TakeShot()) << Shot().ErrorProperty().toStdString();
}

// An unlock that stopped the generator leaves it unlocked even when the
// status read that follows the stop fails: the armed flag does not wait for
// a later read to drop, and a machine switch is not refused meanwhile.
TEST_F(IS_StateMachineDDGenSingleShotTest, AnUnlockWhoseStatusReadFailsLeavesTheGeneratorUnlocked)
{
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
    ASSERT_TRUE(Shot().IsLocked());
    GftSimulation::SetCallHook([](const char* function) {
        if (std::strcmp(function, "Gft1208Stop") == 0) {
            GftSimulation::SetFailure(Serial, "Gft1208CrRead", 1005);
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhook(this,
                                                        [](void*) { GftSimulation::SetCallHook(nullptr); });
    EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(Eventually([&] { return Device(&GftSimulatedDevice::mode) == 1; }));
    ASSERT_TRUE(WaitForIdle());
    GftSimulation::ClearFailures();
    EXPECT_FALSE(Shot().IsLocked());
    EXPECT_EQ(Shot().ActiveMask(), 0);
    EXPECT_FALSE(Instrument()
                     ->ActivateStateMachine(IS_Definitions::LiveStateMachine)
                     .contains(QStringLiteral("unlocked")));
}

// A shot asked for while the generator is unlocked (here: inside its stop
// call) is answered "Running (SingleShot)": it arms once the unlock ends.
TEST_F(IS_StateMachineDDGenSingleShotTest, AShotAskedForWhileUnlockingArmsAfterTheUnlock)
{
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
    std::atomic<bool> asked{false};
    std::atomic<bool> answered{false};
    QString reply;
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208Stop") == 0 && !asked.exchange(true)) {
            reply = Shot().Run(5);
            answered = true;
        }
    });
    EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(Eventually([&] { return answered.load(); }));
    GftSimulation::SetCallHook(nullptr);
    EXPECT_EQ(reply, QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"));
    ASSERT_TRUE(WaitForArmed()) << "state " << Shot().StateValue() << ", command " << Shot().CommandValue();
    GftSimulation::Trigger(Serial);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Shot().ErrorProperty(), QString());
    // The stopped shot never triggered: only this one counts.
    EXPECT_EQ(Instrument()->AcquisitionCount(), 1);
}

TEST_F(IS_StateMachineDDGenSingleShotTest, AFailedDelayReadKeepsTheEarlierChannels)
{
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    GftSimulation::SetFailure(Serial, "Gft1208DelayRead", 1005, 4);
    GftSimulation::Trigger(Serial);
    ASSERT_TRUE(Eventually([&] { return !Shot().ErrorProperty().isEmpty(); }));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(Shot().ErrorProperty().contains(QStringLiteral("Device not responding")));
    const MVP_DelaySettingsRecord record = Shot().DelayRecord();
    for (size_t index = 0; index < 4; ++index) {
        EXPECT_DOUBLE_EQ(record.channels[index].delay, 0.125 * static_cast<double>(index + 1)) << index;
    }
    EXPECT_DOUBLE_EQ(record.channels[4].delay, 0.0);
}

// A failing poll ends the shot: the instrument no longer reports an
// acquisition running, and the shot after an unlock runs whole.
TEST_F(IS_StateMachineDDGenSingleShotTest, AFailedPollEndsTheRunningAcquisition)
{
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    EXPECT_TRUE(Shot().IsAcquisitionRunning());
    GftSimulation::SetFailure(Serial, "Gft1208CrRead", 1005);
    ASSERT_TRUE(Eventually([&] { return !Shot().ErrorProperty().isEmpty(); }));
    ASSERT_TRUE(WaitForIdle());
    GftSimulation::ClearFailures();
    EXPECT_FALSE(Shot().IsAcquisitionRunning());
    EXPECT_FALSE(Instrument()->IsProtected());
    EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(Eventually([&] { return !Shot().IsLocked(); }));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_FALSE(Shot().IsAcquisitionRunning());
    EXPECT_TRUE(TakeShot());
    EXPECT_FALSE(Shot().IsAcquisitionRunning());
}

// The library's failure codes are positive: the failure that ended a shot
// is logged as an error entry, and as no warning entry.
TEST_F(IS_StateMachineDDGenSingleShotTest, AFailureThatEndsTheShotIsLoggedAsAnError)
{
    struct Case
    {
        const char* function;
        int32_t code;
        char severity;
        bool logged;
    };
    for (const Case& item : {Case{"Gft1208CrRead", 1005, 'E', true}, Case{"Gft1208CrRead", 1005, 'W', false},
                             Case{"Gft1208CrRead", GFT_ERROR_INVALID_HANDLE, 'E', true},
                             Case{"Gft1208CrRead", GFT_ERROR_INVALID_HANDLE, 'W', false}}) {
        SCOPED_TRACE(std::string(item.function) + " " + item.severity);
        m_server->Run(0, 5);
        ASSERT_TRUE(WaitForArmed());
        TakeLines();
        GftSimulation::SetFailure(Serial, item.function, item.code);
        ASSERT_TRUE(Eventually([&] { return !Shot().ErrorProperty().isEmpty(); }));
        ASSERT_TRUE(WaitForIdle());
        GftSimulation::ClearFailures();
        const QString marker = QStringLiteral("Error code: 0x") +
                               QString::number(item.code, 16).toUpper().rightJustified(8, '0');
        const QStringList entries = TakeMessagesOf(QLatin1Char(item.severity));
        EXPECT_EQ(!Messages(entries, marker).isEmpty(), item.logged) << entries.join('|').toStdString();
        m_server->Unlock(0);
        ASSERT_TRUE(Eventually([&] { return !Shot().IsLocked(); }));
        ASSERT_TRUE(WaitForIdle());
    }
}

TEST_F(IS_StateMachineDDGenSingleShotTest, AttributeWritesWhileAShotWaits)
{
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    std::thread writer([this] {
        for (int32_t round = 0; round < 50; ++round) {
            Z_String text(QString::number(0.001 * round).toLatin1().constData());
            double value = 0.0;
            Instrument()->Settings()->SetValueByName(Instrument(), Instrument()->Handle(), "<ch2>gft_delay",
                                                     &value, &text);
            m_server->State(0);
        }
    });
    GftSimulation::Trigger(Serial);
    writer.join();
    ASSERT_TRUE(WaitForIdle());
}

// While the shot waits for its trigger the server refuses to change the
// generator, by each service and through the network: the shot stores the
// delays and outputs it was armed with, and a stop still ends it.
TEST_F(IS_StateMachineDDGenSingleShotTest, AWaitingShotRefusesChangesAndStoresItsArmedSettings)
{
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    ASSERT_TRUE(Instrument()->IsProtected());
    const QString protectedError =
        QStringLiteral("[error=[status=-2146817783][msg=\"Instrument is protected.\"]]");
    EXPECT_EQ(m_server->SetAttribute(0, QStringLiteral("<ch3>gft_delay"), QStringLiteral("1.5")),
              protectedError);
    EXPECT_EQ(m_server->SetAttrValues(0, {QStringLiteral("<ch2>gft_trig"), QStringLiteral("<ch3>gft_delay")},
                                      {QStringLiteral("Elec"), QStringLiteral("1.5")}),
              protectedError);
    EXPECT_EQ(m_server->Configure(0, QStringLiteral("[rnExpName=\"Exp2\"]")), protectedError);
    QStringList values;
    m_server->GetAttrValues(
        0, {QStringLiteral("<ch3>gft_delay"), QStringLiteral("<ch2>gft_trig"), QStringLiteral("rnExpName")},
        values);
    EXPECT_EQ(values,
              (QStringList{QStringLiteral("0.375"), QStringLiteral("Inactif"), QStringLiteral("Exp1")}));
    GftSimulation::Trigger(Serial);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Shot().ErrorProperty(), QString());
    EXPECT_EQ(Shot().ActiveMask(), 0b101);
    EXPECT_DOUBLE_EQ(Shot().DelayRecord().channels[2].delay, 0.375);
    EXPECT_FALSE(DelayFile().isEmpty());

    // Once the shot is over the generator takes changes again.
    EXPECT_FALSE(Instrument()->IsProtected());
    EXPECT_EQ(m_server->SetAttribute(0, QStringLiteral("<ch3>gft_delay"), QStringLiteral("1.5")), QString());
}

// Random delays of random outputs reach the stored file as the settings
// hold them, each under its own output; a shot after an unlock stores the
// new ones.
TEST_F(IS_StateMachineDDGenSingleShotTest, TheStoredDelaysAreTheSettingsOfEachOutput)
{
    std::mt19937 random(15);
    std::uniform_real_distribution<double> delays(0.0, 2.0);
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::array<double, 8> expected{};
        std::vector<int32_t> active;
        for (int32_t channel = 1; channel <= 8; ++channel) {
            const bool on = (random() & 1) != 0 || channel == round + 1;
            if (on) {
                active.push_back(channel);
            }
            const QString text = QString::number(delays(random), 'g', 12);
            expected[static_cast<size_t>(channel - 1)] = text.toDouble();
            ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("<ch%1>gft_trig").arg(channel),
                                             on ? QStringLiteral("Elec") : QStringLiteral("Inactif")),
                      QString());
            ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("<ch%1>gft_delay").arg(channel), text),
                      QString());
        }
        ASSERT_TRUE(TakeShot()) << Shot().ErrorProperty().toStdString();
        const QString destination = DelayFile();
        ASSERT_FALSE(destination.isEmpty());
        QStringList numbers;
        for (const int32_t channel : active) {
            numbers << QString::number(channel);
        }
        EXPECT_EQ(RunParameter(destination, "activeChannels"), numbers.join(QLatin1Char(',')));
        const hid_t file = H5Fopen(QFile::encodeName(destination).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
        ASSERT_LE(0, file);
        for (int32_t channel = 1; channel <= 8; ++channel) {
            SCOPED_TRACE(channel);
            const QByteArray path = QStringLiteral("/Header/Instrument/Channel.ch%1").arg(channel).toLatin1();
            const bool on = std::find(active.begin(), active.end(), channel) != active.end();
            ASSERT_EQ(on, H5Lexists(file, path.constData(), H5P_DEFAULT) > 0);
            if (!on) {
                continue;
            }
            const hid_t group = H5Gopen2(file, path.constData(), H5P_DEFAULT);
            double delay = -1.0;
            EXPECT_EQ(0, MVP_FileStorageHDF5::ReadDoubleAttribute(group, "delay", delay));
            EXPECT_EQ(expected[static_cast<size_t>(channel - 1)], delay);
            H5Gclose(group);
        }
        H5Fclose(file);
        QFile::remove(destination);
        QDir(PathOf(QStringLiteral("temp"))).removeRecursively();
        QDir().mkpath(PathOf(QStringLiteral("temp")));
        EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
        ASSERT_TRUE(Eventually([&] { return !Shot().IsLocked(); }));
        ASSERT_TRUE(WaitForIdle());
    }
}

// Each request and short sequence of requests, given from inside each call
// of the generator's library that the idle step makes to read the device's
// state before it starts the shot a client asked for, ends as the replies
// promised: a shot asked for after a stop is armed and stores its delays,
// a stop after the last run leaves the generator idle.
TEST_F(IS_StateMachineDDGenSingleShotTest, RequestsFromInsideTheIdleStepsCallsEndAsTheRepliesPromised)
{
    ASSERT_TRUE(Instrument()
                    ->ActivateStateMachine(IS_Definitions::SingleShotStateMachine)
                    .startsWith(QStringLiteral("[info=")));
    for (const char* call : {"Gft1208CrRead", "Gft1208ModeRead"}) {
        for (const ShotRequestSequence& sequence : ShotRequestSequence::All()) {
            SCOPED_TRACE(testing::Message() << "inside " << call << ": " << sequence.name);
            ASSERT_TRUE(WaitForIdle());
            const int32_t shots = Instrument()->AcquisitionCount();
            std::atomic<bool> given{false};
            std::atomic<bool> answered{false};
            QStringList replies;
            GftSimulation::SetCallHook([&](const char* function) {
                if (std::strcmp(function, call) == 0 && Shot().StateValue() == Machine::Idle &&
                    Shot().CommandValue() == Machine::SingleShot && !given.exchange(true)) {
                    replies = sequence.GiveTo(Shot());
                    answered = true;
                }
            });
            const QString first = m_server->Run(0, 5);
            const bool came = Eventually([&] { return answered.load(); });
            GftSimulation::SetCallHook(nullptr);
            ASSERT_TRUE(came) << "the call did not come";
            replies.prepend(first);
            EXPECT_TRUE(ShotRequestSequence::AllTaken(replies))
                << replies.join(QLatin1Char(' ')).toStdString();
            const auto where = [&] {
                return testing::Message()
                       << "state " << Shot().StateValue() << ", command " << Shot().CommandValue();
            };
            // The shot asked for first stands unless a stop follows it.
            const bool served = sequence.served || sequence.requests.empty();
            if (served) {
                ASSERT_TRUE(WaitForArmed()) << where();
                GftSimulation::Trigger(Serial);
                ASSERT_TRUE(WaitForIdle()) << where();
                EXPECT_EQ(Shot().ErrorProperty(), QString());
                EXPECT_EQ(Instrument()->AcquisitionCount(), shots + 1);
                EXPECT_FALSE(DelayFile().isEmpty());
                QFile::remove(DelayFile());
                EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
                ASSERT_TRUE(Eventually([&] { return !Shot().IsLocked() && Shot().ActiveMask() == 0; }));
            } else {
                QThread::msleep(50);
                EXPECT_EQ(Shot().StateValue(), Machine::Idle) << where();
                EXPECT_EQ(Shot().CommandValue(), Machine::NoCommand) << where();
                EXPECT_FALSE(Shot().IsAcquisitionRunning());
                EXPECT_EQ(Instrument()->AcquisitionCount(), shots);
            }
        }
    }
}

// A stop given from inside each call of the generator's library that the
// shot makes before it waits for its trigger ends the shot in idle without
// an error, with no delays stored; one given inside its reading of the
// delays, once every output fired, comes too late: the shot is stored.
TEST_F(IS_StateMachineDDGenSingleShotTest, AStopFromInsideEachCallOfTheShotEndsItOrComesAfterItsData)
{
    struct Case
    {
        const char* call;
        Machine::State state;
        bool stored;
    };
    const Case cases[] = {{"Gft1208TrigModeWrite", Machine::PreparingAcquisition, false},
                          {"Gft1208TrigSourceWrite", Machine::PreparingAcquisition, false},
                          {"Gft1208TrigModeRead", Machine::PreparingAcquisition, false},
                          {"Gft1208Start", Machine::PreparingAcquisition, false},
                          {"Gft1208IsArmed", Machine::CheckingArm, false},
                          {"Gft1208CrRead", Machine::AcquisitionRunning, false},
                          {"Gft1208DelayRead", Machine::AcquisitionComplete, true}};
    ASSERT_TRUE(Instrument()
                    ->ActivateStateMachine(IS_Definitions::SingleShotStateMachine)
                    .startsWith(QStringLiteral("[info=")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(WaitForIdle());
        const int32_t shots = Instrument()->AcquisitionCount();
        std::atomic<bool> given{false};
        std::atomic<bool> answered{false};
        QString reply;
        GftSimulation::SetCallHook([&](const char* function) {
            if (std::strcmp(function, c.call) == 0 && Shot().StateValue() == c.state &&
                !given.exchange(true)) {
                reply = m_server->Stop(0);
                answered = true;
            }
        });
        m_server->Run(0, 5);
        if (c.stored) {
            ASSERT_TRUE(WaitForArmed());
            GftSimulation::Trigger(Serial);
        }
        const bool came = Eventually([&] { return answered.load(); });
        GftSimulation::SetCallHook(nullptr);
        ASSERT_TRUE(came) << "the call did not come";
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
        ASSERT_TRUE(WaitForIdle()) << "state " << Shot().StateValue() << ", command "
                                   << Shot().CommandValue();
        EXPECT_EQ(Shot().ErrorProperty(), QString());
        EXPECT_FALSE(Shot().IsAcquisitionRunning());
        EXPECT_EQ(Instrument()->AcquisitionCount(), shots + (c.stored ? 1 : 0));
        if (c.stored) {
            EXPECT_NE(Shot().DelayRecord().triggerStatus, 0);
            ASSERT_FALSE(DelayFile().isEmpty());
            EXPECT_DOUBLE_EQ(Shot().DelayRecord().channels[2].delay, 0.375);
        }
        QDir(RunFolder()).removeRecursively();
        EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
        ASSERT_TRUE(Eventually([&] { return !Shot().IsLocked() && Shot().ActiveMask() == 0; }));
    }
}

// Changes given once every output fired, while the shot reads the delays it
// stores, are refused as during the wait: the stored delays and names are
// those the outputs fired with, and the generator takes the changes once the
// shot is over.
TEST_F(IS_StateMachineDDGenSingleShotTest, ChangesGivenAsTheFiredShotReadsItsDelaysAreRefused)
{
    ASSERT_TRUE(Instrument()
                    ->ActivateStateMachine(IS_Definitions::SingleShotStateMachine)
                    .startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(WaitForIdle());
    std::atomic<bool> given{false};
    std::atomic<bool> answered{false};
    const QStringList names{QStringLiteral("<ch3>gft_delay"), QStringLiteral("<ch3>channelName")};
    const QStringList values{QStringLiteral("1.5"), QStringLiteral("late")};
    QStringList replies;
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208DelayRead") == 0 &&
            Shot().StateValue() == Machine::AcquisitionComplete && !given.exchange(true)) {
            for (qsizetype index = 0; index < names.size(); ++index) {
                replies << m_server->SetAttribute(0, names[index], values[index]);
            }
            answered = true;
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhook(&given,
                                                        [](void*) { GftSimulation::SetCallHook(nullptr); });
    m_server->Run(0, 5);
    ASSERT_TRUE(WaitForArmed());
    GftSimulation::Trigger(Serial);
    ASSERT_TRUE(Eventually([&] { return answered.load(); })) << "the read did not come";
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Shot().ErrorProperty(), QString());
    const QString protectedError =
        QStringLiteral("[error=[status=-2146817783][msg=\"Instrument is protected.\"]]");
    EXPECT_EQ(replies, (QStringList{protectedError, protectedError}));
    EXPECT_DOUBLE_EQ(Shot().DelayRecord().channels[2].delay, 0.375);
    const QString destination = DelayFile();
    ASSERT_FALSE(destination.isEmpty());
    EXPECT_EQ(TextAttribute(destination, "/Header/Instrument/Channel.ch3", "channelName"),
              QStringLiteral("ch3"));
    const hid_t file = H5Fopen(QFile::encodeName(destination).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_LE(0, file);
    const hid_t group = H5Gopen2(file, "/Header/Instrument/Channel.ch3", H5P_DEFAULT);
    double stored = -1.0;
    EXPECT_EQ(0, MVP_FileStorageHDF5::ReadDoubleAttribute(group, "delay", stored));
    H5Gclose(group);
    H5Fclose(file);
    EXPECT_EQ(0.375, stored);

    EXPECT_FALSE(Instrument()->IsProtected());
    for (qsizetype index = 0; index < names.size(); ++index) {
        EXPECT_EQ(m_server->SetAttribute(0, names[index], values[index]), QString())
            << names[index].toStdString();
    }
}

// A read asked for while the shot waits for its trigger, or in the poll that
// sees every output fired, is answered as taken (a run is accepted in any
// state) and ends with the shot: the shot's file still names the run mode the
// shot was prepared in.
TEST_F(IS_StateMachineDDGenSingleShotTest, AReadAskedForBeforeTheFiredShotIsStoredLeavesItsRunMode)
{
    ASSERT_TRUE(Instrument()
                    ->ActivateStateMachine(IS_Definitions::SingleShotStateMachine)
                    .startsWith(QStringLiteral("[info=")));
    for (const bool inTheFiringPoll : {false, true}) {
        SCOPED_TRACE(inTheFiringPoll ? "in the poll that sees the firing" : "while armed");
        ASSERT_TRUE(WaitForIdle());
        QFile::remove(DelayFile());
        std::atomic<bool> armed{false};
        std::atomic<bool> given{false};
        QString reply;
        if (inTheFiringPoll) {
            // The trigger is given from the poll itself, just before its
            // read: given from the test, a poll between the trigger and the
            // hook's arming could see the firing and end the shot first.
            GftSimulation::SetCallHook([&](const char* function) {
                if (std::strcmp(function, "Gft1208CrRead") == 0 && armed &&
                    Shot().StateValue() == Machine::AcquisitionRunning && !given.exchange(true)) {
                    GftSimulation::Trigger(Serial);
                    reply = m_server->Run(0, IS_Definitions::RunRead);
                }
            });
        }
        const std::unique_ptr<void, void (*)(void*)> unhook(
            &given, [](void*) { GftSimulation::SetCallHook(nullptr); });
        m_server->Run(0, IS_Definitions::RunSingleShot);
        ASSERT_TRUE(WaitForArmed());
        if (inTheFiringPoll) {
            armed = true;
        } else {
            reply = m_server->Run(0, IS_Definitions::RunRead);
            given = true;
            GftSimulation::Trigger(Serial);
        }
        ASSERT_TRUE(Eventually([&] { return given.load(); }));
        ASSERT_TRUE(WaitForIdle());
        EXPECT_EQ(reply, QStringLiteral("[info=[status=663554][msg=\"Running (Read Mode)\"]]"));
        EXPECT_EQ(Shot().ErrorProperty(), QString());
        const QString destination = DelayFile();
        ASSERT_FALSE(destination.isEmpty());
        EXPECT_EQ(RunParameter(destination, "runMode"), QStringLiteral("SingleShot"));
        EXPECT_EQ(Shot().DelayRecord().runMode, QStringLiteral("SingleShot"));
        EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
        ASSERT_TRUE(Eventually([&] { return !Shot().IsLocked(); }));
    }
}

// A client's unlock after a shot and its next shot, the shot given while the
// idle step reads the status for the unlock: the unlock stops the generator
// first (clearing the outputs that fired and the mask), then the shot arms.
// The shot replaced the unlock: the outputs of the shot before still read as
// fired, and the shot failed as not armed (0x800A291E).
TEST_F(IS_StateMachineDDGenSingleShotTest, AShotGivenRightAfterAnUnlockArmsOnceTheGeneratorStopped)
{
    ASSERT_TRUE(TakeShot()) << Shot().ErrorProperty().toStdString();
    QDir(RunFolder()).removeRecursively();
    std::atomic<bool> given{false};
    QString reply;
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208CrRead") == 0 && Shot().StateValue() == Machine::Idle &&
            Shot().CommandValue() == Machine::Unlocking && !given.exchange(true)) {
            reply = m_server->Run(0, 5);
        }
    });
    EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(Eventually([&] { return given.load(); }));
    GftSimulation::SetCallHook(nullptr);
    EXPECT_EQ(reply, QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"));
    ASSERT_TRUE(Eventually([&] {
        return Shot().StateValue() == Machine::AcquisitionRunning || !Shot().ErrorProperty().isEmpty();
    }));
    ASSERT_EQ(Shot().ErrorProperty(), QString());
    EXPECT_EQ(Shot().ActiveMask(), 0b101);
    GftSimulation::Trigger(Serial);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Shot().ErrorProperty(), QString());
    EXPECT_EQ(Instrument()->AcquisitionCount(), 2);
    EXPECT_FALSE(DelayFile().isEmpty());
}

// An Unlock taken in idle is pending while the idle step reads the device;
// a live run given then (here from inside that read) makes the live machine
// the active one at once (the single-shot machine rests in idle), and its
// generation starts before the unlock is begun. The unlock's device stop
// must not end that generation: the client was told it runs, and the live
// machine would poll a stopped device for ever.
TEST_F(IS_StateMachineDDGenSingleShotTest, ALiveRunGivenAsTheIdleStepBeginsAnUnlockKeepsGenerating)
{
    // A shot taken and unlocked: a live run is not refused for a lock.
    ASSERT_TRUE(TakeShot()) << Shot().ErrorProperty().toStdString();
    EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(Eventually([&] { return !Shot().IsLocked() && Shot().ActiveMask() == 0; }));
    ASSERT_TRUE(WaitForIdle());
    IS_StateMachineBase* const shot = Instrument()->ActiveStateMachine();
    std::atomic<bool> given{false};
    std::atomic<bool> started{false};
    QString reply;
    GftSimulation::SetCallHook([&](const char* function) {
        if (QThread::currentThread() == shot && std::strcmp(function, "Gft1208CrRead") == 0 &&
            shot->StateValue() == Machine::Idle && shot->CommandValue() == Machine::Unlocking &&
            !given.exchange(true)) {
            reply = m_server->Run(0, 3);
            IS_StateMachineBase* const live = Instrument()->ActiveStateMachine();
            started = live != shot &&
                      Eventually([live] { return live->StateValue() == Machine::GenerationRunning; });
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhook(&given,
                                                        [](void*) { GftSimulation::SetCallHook(nullptr); });
    EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(Eventually([&] { return given.load(); }));
    ASSERT_TRUE(
        Eventually([&] { return shot->CommandValue() == Machine::NoCommand && shot->WaitForRest(1); }));
    EXPECT_EQ(reply, QStringLiteral("[info=[status=663554][msg=\"Running (Auto Mode)\"]]"));
    ASSERT_TRUE(started.load());
    EXPECT_EQ(shot->ErrorProperty(), QString());
    IS_StateMachineBase* const live = Instrument()->ActiveStateMachine();
    const int32_t fired = Instrument()->AcquisitionCount();
    // The auto mode fires on its own, re-armed after each firing.
    EXPECT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() > fired + 2; }));
    EXPECT_EQ(live->StateValue(), Machine::GenerationRunning);
    EXPECT_EQ(live->CommandValue(), Machine::AutoMode);
    EXPECT_TRUE(m_server->Stop(0).contains(QStringLiteral("Stopped")));
    EXPECT_TRUE(
        Eventually([&] { return live->CommandValue() == Machine::NoCommand && live->WaitForRest(1); }));
    EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1);
}

// An Unlock makes the single-shot machine active without waiting for the
// live generation, which may still be inside a library call and then has
// its device stop or its restart to make: a shot armed right after the
// unlock must not lose its generation to them (it never fired and waited
// for ever). The generation left so leaves the device to the shot; a
// device stop under way when the unlock comes (of a client's stop) ends
// before the shot arms.
TEST_F(IS_StateMachineDDGenSingleShotTest, AShotArmedAfterAnUnlockOutlivesTheLeftGeneration)
{
    IS_StateMachineBase* const live = Instrument()->ActiveStateMachine();
    ASSERT_NE(live, nullptr);
    QThread* const worker = live;
    struct Case
    {
        const char* call;
        // Held until the shot is armed; else (a call under the instrument
        // mutex, which the shot arms under) for a while.
        bool untilArmed;
        // The call comes of a client's stop given to the running generation.
        bool ofAStop;
        // The shot fires while the call is held: the poll, let go, finds the
        // shot's firing, which is no acquisition of the generation.
        bool firedWhileHeld;
    };
    for (const Case& c :
         {Case{"Gft1208CrRead", true, false, false}, Case{"Gft1208CrRead", true, false, true},
          Case{"Gft1208TrigModeWrite", false, false, false}, Case{"Gft1208Stop", false, false, false},
          Case{"Gft1208Stop", false, true, false}}) {
        SCOPED_TRACE(std::string(c.call) + (c.firedWhileHeld ? ", fired while held" : ""));
        ASSERT_TRUE(
            Instrument()->ActivateStateMachine(IS_Definitions::LiveStateMachine).startsWith("[info="));
        // The poll and a stop's device stop once the generation runs; the
        // start's write at once.
        std::atomic<bool> armed{!c.untilArmed && !c.ofAStop};
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        GftSimulation::SetCallHook([&](const char* function) {
            if (armed && QThread::currentThread() == worker && std::strcmp(function, c.call) == 0 &&
                !held.exchange(true)) {
                for (int ms = 0; !release && ms < 5000; ++ms) {
                    QThread::msleep(1);
                }
            }
        });
        const std::unique_ptr<void, void (*)(void*)> unhook(
            &held, [](void*) { GftSimulation::SetCallHook(nullptr); });
        ASSERT_TRUE(m_server->Run(0, 2).contains(QStringLiteral("Running")));
        if (c.untilArmed || c.ofAStop) {
            ASSERT_TRUE(Eventually([&] { return live->StateValue() == Machine::GenerationRunning; }));
            armed = true;
        }
        if (c.ofAStop) {
            EXPECT_TRUE(m_server->Stop(0).contains(QStringLiteral("Stopped")));
        }
        ASSERT_TRUE(Eventually([&] { return held.load(); }));
        EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
        ASSERT_NE(Instrument()->ActiveStateMachine(), live);
        ASSERT_TRUE(WaitForIdle());
        const int32_t shots = Instrument()->AcquisitionCount();
        ASSERT_TRUE(m_server->Run(0, 5).contains(QStringLiteral("Running")));
        if (c.untilArmed) {
            ASSERT_TRUE(WaitForArmed());
        } else {
            QThread::msleep(200);
        }
        if (c.firedWhileHeld) {
            GftSimulation::Trigger(Serial);
        }
        release = true;
        if (!c.firedWhileHeld) {
            ASSERT_TRUE(WaitForArmed());
        }
        // The left generation has made every call it had to.
        ASSERT_TRUE(Eventually([&] { return live->CommandValue() == 0 && live->WaitForRest(1); }));
        EXPECT_EQ(live->StateValue(), Machine::Idle);
        if (!c.firedWhileHeld) {
            GftSimulation::Trigger(Serial);
        }
        ASSERT_TRUE(WaitForIdle()) << "state " << Shot().StateValue();
        EXPECT_EQ(Shot().ErrorProperty(), QString());
        EXPECT_EQ(Instrument()->AcquisitionCount(), shots + 1);
        EXPECT_FALSE(DelayFile().isEmpty());
        QDir(RunFolder()).removeRecursively();
        EXPECT_TRUE(m_server->Unlock(0).contains(QStringLiteral("Unlocking")));
        ASSERT_TRUE(Eventually([&] { return !Shot().IsLocked() && Shot().ActiveMask() == 0; }));
    }
}

} // namespace

// Requests given while a failed shot ends (held as its error step begins) end
// as their replies promised: a shot answered as running arms once the failed
// shot ended, unless a stop follows it.
TEST_F(IS_StateMachineDDGenSingleShotTest, AShotGivenWhileAFailedShotEndsIsMadeUnlessAStopFollowsIt)
{
    using HeldError = HeldAtState<IS_StateMachineDDGenSingleShot, Machine::Error>;
    IS_StateMachineBase* const own = Instrument()->ActiveStateMachine();
    HeldError machine(*Instrument());
    ASSERT_TRUE(QDir().mkpath(RunFolder()));
    machine.SetRunDirectory(RunFolder());
    ASSERT_TRUE(Instrument()->SetActiveStateMachine(&machine).contains(QLatin1String("Activated")));
    const auto restore = qScopeGuard([&] { Instrument()->SetActiveStateMachine(own); });
    for (const ShotRequestSequence& sequence : ShotRequestSequence::All()) {
        SCOPED_TRACE(sequence.name);
        ASSERT_TRUE(machine.WaitForRest(5000));
        machine.reached = false;
        machine.release = false;
        machine.hold = true;
        // The first shot fails before the device is armed.
        GftSimulation::SetFailure(Serial, "Gft1208TrigModeWrite", 1005);
        machine.Run(5);
        ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
        GftSimulation::ClearFailures();
        QStringList replies;
        ASSERT_TRUE(sequence.GiveWhileHeld(machine, machine, 5000, replies))
            << replies.join(QLatin1Char(' ')).toStdString();
        if (!sequence.served) {
            ASSERT_TRUE(WaitForIdle());
            EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1) << "no shot armed";
            continue;
        }
        ASSERT_TRUE(WaitForArmed()) << "state " << machine.StateValue() << ", command "
                                    << machine.CommandValue();
        GftSimulation::Trigger(Serial);
        ASSERT_TRUE(WaitForIdle());
        EXPECT_EQ(Shot().ErrorProperty(), QString());
        EXPECT_FALSE(DelayFile().isEmpty());
        EXPECT_TRUE(machine.Unlock().contains(QStringLiteral("Unlocking")));
        ASSERT_TRUE(Eventually([&] { return !machine.IsLocked(); }));
        ASSERT_TRUE(WaitForIdle());
    }
}

// A shot given after the wait saw a stop and before the shot ends for it is
// the later request: it is answered as running and arms once the stopped
// shot is over, as one given a moment later does, and not dropped with the
// stopped shot's command.
TEST_F(IS_StateMachineDDGenSingleShotTest, AShotGivenAsTheWaitEndsItsShotForAStopIsMade)
{
    // The shot given as the wait goes to end the shot for the stop it saw.
    class RunAtStop : public IS_StateMachineDDGenSingleShot
    {
    public:
        using IS_StateMachineDDGenSingleShot::IS_StateMachineDDGenSingleShot;
        ~RunAtStop() override { StopThread(); }
        int32_t StopAcquisition() override
        {
            if (StateValue() == AcquisitionRunning && !given.exchange(true)) {
                reply = Run(5);
            }
            const int32_t status = IS_StateMachineDDGenSingleShot::StopAcquisition();
            stopped = given.load();
            return status;
        }
        std::atomic<bool> given{false};
        std::atomic<bool> stopped{false};
        QString reply;
    };
    IS_StateMachineBase* const own = Instrument()->ActiveStateMachine();
    RunAtStop machine(*Instrument());
    ASSERT_TRUE(QDir().mkpath(RunFolder()));
    machine.SetRunDirectory(RunFolder());
    ASSERT_TRUE(Instrument()->SetActiveStateMachine(&machine).contains(QLatin1String("Activated")));
    const auto restore = qScopeGuard([&] { Instrument()->SetActiveStateMachine(own); });
    machine.Run(5);
    ASSERT_TRUE(WaitForArmed());
    machine.RequestStop();
    ASSERT_TRUE(Eventually([&] { return machine.stopped.load(); }));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"), machine.reply);
    ASSERT_TRUE(WaitForArmed()) << "state " << machine.StateValue() << ", command " << machine.CommandValue();
    GftSimulation::Trigger(Serial);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(machine.ErrorProperty(), QString());
    EXPECT_EQ(Instrument()->AcquisitionCount(), 1);
    EXPECT_FALSE(DelayFile().isEmpty());
}

// A shot given from another thread while a normal run has found the live
// machine active: the run and the shot take turns, and the run is the live
// machine's. The shot armed in between, and the run, refused the switch
// back, was handed to the shot's machine, which answered "Running ()".
TEST_F(IS_StateMachineDDGenSingleShotTest, AShotArmedWhileALiveRunFoundItsMachineLeavesTheRunToIt)
{
    HeldCheckDDGen* const instrument = DetectHeld();
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("rnDestination"), PathOf(QStringLiteral("data"))),
              QString());
    ASSERT_EQ(m_server->SetAttribute(0, QStringLiteral("rnExpName"), QStringLiteral("Exp1")), QString());
    SelectOutputs({1, 3});
    QString runReply;
    QString shotReply;
    bool armed = false;
    instrument->beside.Run([&] { runReply = instrument->Run(IS_Definitions::RunNormal); },
                           [&] {
                               shotReply = instrument->Run(IS_Definitions::RunSingleShot);
                               armed = Eventually([&] { return instrument->IsAcquisitionArmed(); });
                           });
    EXPECT_EQ(runReply, QStringLiteral("[info=[status=663554][msg=\"Running (Normal Mode)\"]]"));
    EXPECT_EQ(shotReply, QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"));
    ASSERT_TRUE(armed);
    GftSimulation::Trigger(Serial);
    EXPECT_TRUE(WaitForIdle());
}

// A client's switch to the live machine while a normal run is given from
// another thread, as the digitizer's: the switch and the run's activation
// take turns, and the run goes on. The switch found the live machine
// inactive, and once the run had activated it, switched to it again and
// stopped the run.
TEST_F(IS_StateMachineDDGenSingleShotTest, ASwitchToTheMachineARunActivatesMeanwhileLeavesTheRunGoing)
{
    HeldCheckDDGen* const instrument = DetectHeld();
    ASSERT_NE(instrument, nullptr);
    ASSERT_TRUE(instrument->ActivateStateMachine(IS_Definitions::SingleShotStateMachine)
                    .contains(QLatin1String("Activated the State Machine")));
    EXPECT_EQ(instrument->SwitchBesideANormalRunLeavesItGoing(), QString());
    instrument->Stop();
    EXPECT_TRUE(Eventually([&] {
        return instrument->ActiveStateMachine()->StateName(Machine::CurrentState) == QLatin1String("idle");
    }));
}

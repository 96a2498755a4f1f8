#include "DictionarySettings.h"
#include "IS_AttributeSoftwareString.h"
#include "IS_InstrumentStateBase.h"
#include "ProbeInstrument.h"
#include "ServerFixture.h"
#include "Z_Property.h"

#include <atomic>
#include <string>
#include <thread>

class IS_InstrumentStateTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        probe = std::make_unique<ProbeInstrument>();
    }

    void TearDown() override
    {
        probe.reset();
        ServerFixture::TearDown();
    }

    std::unique_ptr<ProbeInstrument> probe;
};

TEST_F(IS_InstrumentStateTest, AFullUpdateTakesTheMachinesFlagsAndTheCounts)
{
    probe->Machine().SetLocked(true);
    probe->Machine().SetRunning(true);
    probe->Machine().SetCommandName(QStringLiteral("Normal Mode"));
    probe->Machine().SetStateName(QStringLiteral("acquiring"));
    probe->CountAcquisition();
    probe->CountAcquisition();
    probe->CountTriggeredAcquisition();
    IS_InstrumentStateBase copy(0);
    probe->CopyState(copy, 1);
    Z_Property tree(Z_String("state"));
    copy.AsProperty(tree);
    EXPECT_STREQ("2", tree.ValueAsString("", "acq", -1).Data());
    EXPECT_STREQ("1", tree.ValueAsString("", "trigger", -1).Data());
    EXPECT_STREQ("Normal Mode", tree.ValueAsString("", "runMode", -1).Data());
    EXPECT_STREQ("1", tree.ValueAsString("", "Locked", -1).Data());
    EXPECT_STREQ("1", tree.ValueAsString("", "ArmedWithLock", -1).Data());
    EXPECT_STREQ("acquiring", tree.ValueAsString("", "CurrentState", -1).Data());
    EXPECT_STREQ("1", tree.ValueAsString("", "configChangedEventCounter", -1).Data());
    EXPECT_EQ(2, copy.NbrModules());
    EXPECT_EQ(probe->LastAcquisitionTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")).toStdString(),
              tree.ValueAsString("", "lastAcq", -1).Data());
}

TEST_F(IS_InstrumentStateTest, CalibrationInformationLeadsWithItsOwnKeys)
{
    probe->Machine().SetErrorProperty(QStringLiteral("[error=[status=-1][msg=\"lost\"]]"));
    probe->SetCalibrationFailed();
    Z_Property tree(Z_String("calInfo"));
    probe->CalibrationInfoAsProperty(tree);
    const Z_Property* first = tree.Children();
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("sn", first->Name().Data());
    EXPECT_STREQ("4242", first->ValueAsString().Data());
    EXPECT_EQ(0, tree.ValueAsInteger(-1, "hasFreshCalibration", -1));
    EXPECT_EQ(1, tree.ValueAsInteger(-1, "lastCalInError", -1));
    EXPECT_STREQ("lost", tree.ValueAsString("", "error.msg", -1).Data());
    EXPECT_STREQ("0", tree.ValueAsString("", "lastCal", -1).Data());
}

// The machine's error record is UTF-8 text like every text the server
// sends: a message that names a folder beyond ASCII reaches the calibration
// information as the machine wrote it.
TEST_F(IS_InstrumentStateTest, AnErrorLogBeyondAsciiKeepsItsLetters)
{
    const QString log = QStringLiteral("Cannot open /tmp/r\u00e9glages \u00b5V \u4e2d");
    probe->Machine().SetErrorProperty(
        QStringLiteral("[ServerOnError=[state=3][status=-1][log=\"%1\"]]").arg(log));
    Z_Property tree(Z_String("calInfo"));
    probe->CalibrationInfoAsProperty(tree);
    EXPECT_EQ(QString::fromUtf8(tree.ValueAsString("", "ServerOnError.log", -1).Data()), log);
}

TEST_F(IS_InstrumentStateTest, RecoveryInformationIsKeptAsACopy)
{
    Z_Property info(Z_String("RecoveryInfo"));
    info.AddProperty("file", Z_String("a.h5"));
    probe->SetRecoveryInfo(info);
    info.AddProperty("more", 1);
    const Z_Property kept = probe->RecoveryInfo();
    EXPECT_STREQ("a.h5", kept.ValueAsString("", "file", -1).Data());
    EXPECT_EQ(nullptr, kept.Property("more", -1));
}

// The worker threads write the counts, temperatures, calibration
// bookkeeping and recovery information while the server thread copies and
// prints the state; the date-time and property members were shared
// unlocked (ThreadSanitizer shows it).
TEST_F(IS_InstrumentStateTest, WorkersWriteWhileTheServerCopies)
{
    Z_Property info(Z_String("RecoveryInfo"));
    const auto work = [&](int round) {
        probe->CountAcquisition();
        probe->CountTriggeredAcquisition();
        probe->SetModuleTemperature(round % 2, 40.0 + round % 5);
        probe->SetCalibrationTime(QDateTime::currentDateTime(), round % 2 == 0);
        info.AddProperty("round", round);
        probe->SetRecoveryInfo(info);
    };
    const auto copy = [&] {
        IS_InstrumentStateBase state(0);
        probe->CopyState(state, 1);
        Z_Property tree(Z_String("calInfo"));
        probe->CalibrationInfoAsProperty(tree);
        const Z_Property recovery = probe->RecoveryInfo();
        (void)probe->LastAcquisitionTime();
    };
    // The C library sets its time zone up on the first local times, under a
    // lock ThreadSanitizer does not see.
    work(0);
    copy();
    std::atomic<bool> done = false;
    std::thread worker([&] {
        for (int round = 1; round <= 300; ++round) {
            work(round);
        }
        done = true;
    });
    int copies = 0;
    while (!done || copies == 0) {
        copy();
        ++copies;
    }
    worker.join();
    EXPECT_EQ(301, probe->AcquisitionCount());
}

// A machine's worker marks its failed calibration while the server thread
// prints the calibration information a client polls and starts the next
// calibration, which clears the mark.
TEST_F(IS_InstrumentStateTest, AFailedCalibrationMarkedWhileTheServerPrintsTheState)
{
    const auto lastCalInError = [&] {
        Z_Property tree(Z_String("calInfo"));
        probe->CalibrationInfoAsProperty(tree);
        return tree.ValueAsInteger(-1, "lastCalInError", -1);
    };
    std::atomic<bool> done = false;
    std::thread worker([&] {
        for (int round = 0; round < 300; ++round) {
            probe->SetCalibrationFailed();
        }
        done = true;
    });
    int prints = 0;
    while (!done || prints == 0) {
        EXPECT_NE(-1, lastCalInError());
        probe->StartCalibration(false);
        ++prints;
    }
    worker.join();
    probe->SetCalibrationFailed();
    EXPECT_EQ(1, lastCalInError());
    probe->StartCalibration(false);
    EXPECT_EQ(0, lastCalInError());
}

// A worker writes settings (the auto-store thread its buffer blocks, a
// machine thread an auto-setup's results) while the server thread fills the
// state a client asked for, which notes whether the configuration changed:
// the change count was shared unlocked (ThreadSanitizer shows it).
TEST_F(IS_InstrumentStateTest, SettingsWrittenByAWorkerWhileTheServerUpdatesTheState)
{
    probe = std::make_unique<ProbeInstrument>(2, [] {
        auto settings = std::make_unique<DictionarySettings>();
        settings->Insert(
            std::make_unique<IS_AttributeSoftwareString>("instrComment", &IS_InstrumentBase::SetInstrComment,
                                                         &IS_InstrumentBase::InstrComment, nullptr, nullptr));
        return settings;
    });
    constexpr int rounds = 300;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        for (int round = 1; round <= rounds; ++round) {
            probe->SetAttributeValueText(QStringLiteral("instrComment"), QString::number(round));
        }
        done = true;
    });
    int updates = 0;
    while (!done || updates == 0) {
        probe->UpdateState(true);
        ++updates;
    }
    worker.join();
    probe->UpdateState(true);
    IS_InstrumentStateBase state(0);
    probe->CopyState(state, 1);
    Z_Property tree(Z_String("state"));
    state.AsProperty(tree);
    EXPECT_STREQ(std::to_string(rounds + 1).c_str(),
                 tree.ValueAsString("", "configChangedEventCounter", -1).Data());
}

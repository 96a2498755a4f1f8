#include "DictionarySettings.h"
#include "DiskSpaceHold.h"
#include "FailingAllocations.h"
#include "IS_AttributeBase.h"
#include "IS_AttributeInfoString.h"
#include "IS_AttributeSecondaryNumeric.h"
#include "IS_AttributeSoftwareString.h"
#include "IS_ChannelInfo.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentStateBase.h"
#include "IS_MemoryManager.h"
#include "IS_Options.h"
#include "IS_Status.h"
#include "IS_TrSrcInfo.h"
#include "MakeMeanwhile.h"
#include "MissingTool.h"
#include "MovingPerformanceCounter.h"
#include "MV_StatusEmitter.h"
#include "ProbeInstrument.h"
#include "RecordingSettings.h"
#include "ScriptedIdentity.h"
#include "ServerFixture.h"
#include "TurkishLocale.h"
#include "WaitOptions.h"
#include "Watchdog.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <array>
#include <cfloat>
#include <climits>
#include <functional>
#include <limits>
#include <new>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class IS_InstrumentBaseTest : public ServerFixture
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

    RecordingSettings& Recording() { return *dynamic_cast<RecordingSettings*>(probe->Settings()); }

    QString Configure(const char* text) { return probe->ConfigureFromText(QString::fromLatin1(text)); }

    // A switch to another machine while the probe's own stays busy for that
    // many state questions: taken, or refused with the probe's kept active.
    void ExpectSwitch(int busyQuestions, bool switched)
    {
        ScriptedStateMachine next(*probe);
        probe->Machine().SetStateName(QStringLiteral("acq started"), busyQuestions);
        const QString reply = probe->SetActiveStateMachine(&next);
        if (switched) {
            EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Activated the State Machine\"]]"), reply);
            EXPECT_EQ(&next, probe->ActiveStateMachine());
        } else {
            EXPECT_EQ(QStringLiteral("[error=[status=-2146820095][msg=\"Cannot change State Machine\"]]"),
                      reply);
            EXPECT_EQ(&probe->Machine(), probe->ActiveStateMachine());
        }
        probe->DetachMachine();
        probe->SetActiveStateMachine(&probe->Machine());
    }

    // A probe whose settings hold the scale factor (changes the hardware),
    // the instrument comment (software) and a read-only setup name.
    void WithDictionary()
    {
        probe = std::make_unique<ProbeInstrument>(2, [] {
            auto settings = std::make_unique<DictionarySettings>();
            settings->Insert(std::make_unique<IS_AttributeSecondaryNumeric>(
                "chScaleFactor", &IS_InstrumentBase::SetChScaleFactor, &IS_InstrumentBase::ChScaleFactor,
                nullptr, nullptr));
            settings->Insert(std::make_unique<IS_AttributeSoftwareString>(
                "instrComment", &IS_InstrumentBase::SetInstrComment, &IS_InstrumentBase::InstrComment,
                nullptr, nullptr));
            settings->Insert(std::make_unique<IS_AttributeInfoString>("tbSetupName",
                                                                      &IS_InstrumentBase::TimebaseSetupName));
            return settings;
        });
    }

    std::unique_ptr<ProbeInstrument> probe;
};

TEST_F(IS_InstrumentBaseTest, AMissingIdentityIsReportedAndRefused)
{
    try {
        ScriptedInstrument instrument(nullptr);
        FAIL() << "constructed without identity";
    } catch (const Z_Exception& error) {
        EXPECT_EQ(IS_Status::MissingIdentity, error.ErrorCode());
    }
    EXPECT_EQ(1, Messages(TakeLines(), QStringLiteral("No identity for the instrument")).size());
}

TEST_F(IS_InstrumentBaseTest, ANewInstrumentHasTheDocumentedDefaults)
{
    EXPECT_STREQ("Run1", probe->RunNameText().Data());
    double unused = 0.0;
    for (const auto getter : {&IS_InstrumentBase::InstrumentSetupName, &IS_InstrumentBase::TimebaseSetupName,
                              &IS_InstrumentBase::TriggerSetupName}) {
        Z_String text;
        EXPECT_EQ(0, (probe.get()->*getter)(0, &unused, &text));
        EXPECT_STREQ("none", text.Data());
    }
    for (const auto getter :
         {&IS_InstrumentBase::InstrComment, &IS_InstrumentBase::TbComment, &IS_InstrumentBase::TrComment}) {
        Z_String text;
        EXPECT_EQ(0, (probe.get()->*getter)(0, &unused, &text));
        EXPECT_STREQ("-", text.Data());
    }
    EXPECT_EQ(3, probe->NbrBufferBlocksValue());
    EXPECT_EQ(0u, probe->StoreFormatValue());
    EXPECT_FALSE(probe->IsAutoStoreEnabled());
    EXPECT_EQ(-1, probe->InstrumentId());
    EXPECT_TRUE(probe->UpdatesEnabled());
    const QString data = QDir::toNativeSeparators(HomePath() + QStringLiteral("/MvData"));
    EXPECT_EQ(data, QString::fromLatin1(probe->DataDirectoryPath().Data()));
    EXPECT_TRUE(QDir(data).exists());
    EXPECT_EQ(QStringLiteral("PROBE 4242"), probe->Emitter()->objectName());
}

// Two programs of the user start at the same moment and both find no data
// folder: the other one makes it first. This one's make then fails as the
// folder is there, and the folder is its data folder all the same, not the
// home folder.
TEST_F(IS_InstrumentBaseTest, ADataFolderMadeMeanwhileByAnotherProgramIsTheDataFolder)
{
    const QString data = QDir::cleanPath(HomePath() + QStringLiteral("/MvData"));
    ASSERT_TRUE(QDir(data).removeRecursively());
    const QByteArray path = QFile::encodeName(data);
    BeforeNextMake(path, [&path] { ::mkdir(path.constData(), 0777); });
    const auto instrument = std::make_unique<ProbeInstrument>();
    EXPECT_TRUE(MadeMeanwhile());
    EXPECT_EQ(QDir::toNativeSeparators(data), QFile::decodeName(instrument->DataDirectoryPath().Data()));
}

// The data folder is made in the home folder, never the home folder with
// it: a home that is missing (a service account's) leaves the home itself as
// the destination, as one where the folder cannot be made does.
TEST_F(IS_InstrumentBaseTest, AMissingHomeIsNotMadeForTheDataFolder)
{
    const QByteArray keptHome = qgetenv("HOME");
    const QString missing = HomePath() + QStringLiteral("/nonexistent");
    qputenv("HOME", QFile::encodeName(missing));
    const auto instrument = std::make_unique<ProbeInstrument>();
    qputenv("HOME", keptHome);
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(QDir::toNativeSeparators(missing + QLatin1Char('/')),
              QFile::decodeName(instrument->DataDirectoryPath().Data()));
}

// A home named relative to the working folder (HOME=user) gives the data
// folder below the working folder of the moment, for good: a destination
// that stayed relative would be taken below itself when a configuration
// saved with it is loaded (the run then stored in user/MvData/user/MvData).
TEST_F(IS_InstrumentBaseTest, AHomeNamedRelativelyGivesADestinationThatReadsBackAsItself)
{
    ASSERT_TRUE(QDir(HomePath()).mkdir(QStringLiteral("user")));
    const QString data = HomePath() + QStringLiteral("/user/MvData");
    const QByteArray keptHome = qgetenv("HOME");
    const QString keptFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(HomePath()));
    qputenv("HOME", "user");
    const auto instrument = std::make_unique<ProbeInstrument>();
    qputenv("HOME", keptHome);
    double unused = 0.0;
    Z_String saved = instrument->DataDirectoryPath();
    EXPECT_EQ(0, instrument->SetDataDirectory(0, &unused, &saved));
    QDir::setCurrent(keptFolder);
    EXPECT_EQ(QDir::toNativeSeparators(data), QFile::decodeName(instrument->DataDirectoryPath().Data()));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/user")));
}

// A home that HOME does not name (unset or empty, as a service or a job may
// start) is the user's own from the password database: Qt takes the root
// folder for it, and the data folder was made in the root folder.
TEST_F(IS_InstrumentBaseTest, AHomeThatHomeDoesNotNameIsTheUsersOwn)
{
    const struct passwd* const user = ::getpwuid(::getuid());
    const QString own = user != nullptr ? QDir::cleanPath(QFile::decodeName(user->pw_dir)) : QString();
    if (own.isEmpty() || own == QDir::rootPath() || !QFileInfo(own).isDir() || !QFileInfo(own).isWritable()) {
        GTEST_SKIP() << "the user has no writable home of its own";
    }
    const QString rootData = QDir::rootPath() + QStringLiteral("MvData");
    const QString ownData = own + QStringLiteral("/MvData");
    const bool rootDataWas = QFileInfo::exists(rootData);
    const bool ownDataWas = QFileInfo::exists(ownData);
    const QByteArray keptHome = qgetenv("HOME");
    for (const bool set : {false, true}) {
        if (set) {
            qputenv("HOME", QByteArray());
        } else {
            qunsetenv("HOME");
        }
        const auto instrument = std::make_unique<ProbeInstrument>();
        qputenv("HOME", keptHome);
        EXPECT_EQ(QDir::toNativeSeparators(ownData),
                  QFile::decodeName(instrument->DataDirectoryPath().Data()))
            << "set " << set;
    }
    EXPECT_EQ(rootDataWas, QFileInfo::exists(rootData));
    if (!rootDataWas) {
        QDir().rmdir(rootData);
    }
    if (!ownDataWas) {
        QDir().rmdir(ownData);
    }
}

// The model is the text the instrument or its driver gives: what looks like
// a placeholder in it stays in the name of its log lines.
TEST_F(IS_InstrumentBaseTest, TheLogLinesNameTheModelAsItStands)
{
    for (const char* model : {"M%1", "%2x", "A%1%2", "50%"}) {
        SCOPED_TRACE(model);
        ScriptedIdentity::Record record;
        record.serialNumber = 7;
        record.model = model;
        ScriptedInstrument instrument(std::make_unique<ScriptedIdentity>(record));
        const QString name = QStringLiteral("%1 7").arg(QLatin1String(model));
        EXPECT_EQ(name, instrument.Emitter()->objectName());
        TakeLines();
        instrument.Emitter()->Info(QStringLiteral("hello"));
        EXPECT_EQ(QStringList{QStringLiteral("hello\t") + name}, TakeLines());
    }
}

TEST_F(IS_InstrumentBaseTest, SwitchingStateMachines)
{
    ScriptedStateMachine next(*probe);
    EXPECT_EQ(
        QStringLiteral("[error=[status=-2146819831][msg=\"Cannot change to an invalid State Machine\"]]"),
        probe->SetActiveStateMachine(nullptr));
    probe->Machine().SetStateName(QStringLiteral("calibrating"));
    EXPECT_EQ(
        QStringLiteral("[error=[status=-2146820095][msg=\"Instrument is calibrating - Cannot change State "
                       "Machine\"]]"),
        probe->SetActiveStateMachine(&next));
    EXPECT_EQ(0, probe->Machine().StopCount());
    probe->Machine().SetStateName(QStringLiteral("running"), 2);
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Activated the State Machine\"]]"),
              probe->SetActiveStateMachine(&next));
    EXPECT_EQ(1, probe->Machine().StopCount());
    EXPECT_EQ(&next, probe->ActiveStateMachine());
    probe->DetachMachine();
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Initialized the State Machine\"]]"),
              probe->SetActiveStateMachine(&probe->Machine()));
    EXPECT_EQ(1, probe->Machine().StopCount());
}

TEST_F(IS_InstrumentBaseTest, AMachineThatStaysBusyAfterTheStopKeepsItsPlace)
{
    ScriptedStateMachine next(*probe);
    probe->Machine().SetStateName(QStringLiteral("running"), -1);
    EXPECT_EQ(QStringLiteral("[error=[status=-2146820095][msg=\"Cannot change State Machine\"]]"),
              probe->SetActiveStateMachine(&next));
    EXPECT_EQ(&probe->Machine(), probe->ActiveStateMachine());
    EXPECT_EQ(1, probe->Machine().StopCount());
}

// A machine waiting in the driver for the end of an acquisition sees the
// stop only when its interrupt wait runs out: the switch waits 360 ms and
// the interrupt time-out (here 400 ms: ten more questions 40 ms apart), and
// a negative time-out adds nothing.
TEST_F(IS_InstrumentBaseTest, TheSwitchWaitsOutTheInterruptTimeOut)
{
    struct Case
    {
        int irqTimeoutMs;
        int busyQuestions;
        bool switched;
    };
    for (const Case& item : {Case{400, 19, true}, Case{400, 20, false}, Case{-400, 10, false}}) {
        SCOPED_TRACE(::testing::Message() << item.irqTimeoutMs << " ms, busy for " << item.busyQuestions);
        IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), item.irqTimeoutMs);
        ExpectSwitch(item.busyQuestions, item.switched);
    }
}

// A machine that sleeps before each wait for an acquisition sees the stop
// only when its sleep ends: with sleeping enabled the switch waits the sleep
// (here 400 ms: ten more questions 40 ms apart) on top of 360 ms and the
// interrupt time-out; a sleep not enabled adds nothing.
TEST_F(IS_InstrumentBaseTest, TheSwitchWaitsOutTheSleepBeforeAWait)
{
    struct Case
    {
        int enableSleep;
        int irqTimeoutMs;
        int busyQuestions;
        bool switched;
    };
    for (const Case& item : {Case{1, 0, 19, true}, Case{1, 0, 20, false}, Case{1, 400, 29, true},
                             Case{1, 400, 30, false}, Case{0, 0, 10, false}}) {
        SCOPED_TRACE(::testing::Message() << "sleep " << item.enableSleep << ", " << item.irqTimeoutMs
                                          << " ms, busy for " << item.busyQuestions);
        IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableSleep"), item.enableSleep);
        IS_Options::instance()->SetValue(QStringLiteral("Performance/SleepValue"), 400);
        IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), item.irqTimeoutMs);
        ExpectSwitch(item.busyQuestions, item.switched);
    }
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableSleep"), 0);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/SleepValue"), 1);
}

// An interrupt time-out or a sleep of weeks (the largest the options hold,
// which an infinity in the host's options text becomes) does not hold the
// caller for weeks: a machine that never rests ends the switch's wait after
// 2000 s. The performance counter stands for the clock, moved on until the
// call returns; a watchdog lets the machine rest after a bound that only a
// wait without end reaches, so the test ends either way.
TEST_F(IS_InstrumentBaseTest, ATimeOutOrSleepOfWeeksEndsTheSwitchsWaitAfter2000Seconds)
{
    for (const WaitOptions& item : WaitOptions::OfWeeks()) {
        SCOPED_TRACE(::testing::Message() << item.irqTimeout << " ms, sleep " << item.sleepValue);
        item.Give();
        ScriptedStateMachine next(*probe);
        probe->Machine().SetStateName(QStringLiteral("acq started"), -1);
        Watchdog watchdog(std::chrono::seconds(60),
                          [this] { probe->Machine().SetStateName(QStringLiteral("idle")); });
        QString reply;
        {
            const MovingPerformanceCounter clock(100.0);
            reply = probe->SetActiveStateMachine(&next);
        }
        watchdog.End();
        EXPECT_EQ(QStringLiteral("[error=[status=-2146820095][msg=\"Cannot change State Machine\"]]"), reply);
        EXPECT_EQ(&probe->Machine(), probe->ActiveStateMachine());
        probe->Machine().SetStateName(QStringLiteral("idle"));
        probe->DetachMachine();
        probe->SetActiveStateMachine(&probe->Machine());
    }
    WaitOptions::Restore();
}

class IS_InstrumentFreshnessTest : public IS_InstrumentBaseTest
{
protected:
    // A full calibration that old, and one later fast one when asked, with
    // the module temperatures at each; the state update stores the newest.
    // The fast one is dated fastAfterSeconds after the full one: a negative
    // value is a wall clock set back between the two.
    void Calibrate(int64_t ageSeconds, std::array<int32_t, 2> fullTemperatures,
                   std::optional<std::array<int32_t, 2>> fastTemperatures = std::nullopt,
                   int64_t fastAfterSeconds = 1)
    {
        const QDateTime full = QDateTime::currentDateTime().addSecs(-ageSeconds);
        probe->SetCalibrationTime(full, false);
        for (int32_t module = 0; module < 2; ++module) {
            probe->SetCalibrationTemperature(module, fullTemperatures[static_cast<size_t>(module)], false);
        }
        if (fastTemperatures) {
            probe->SetCalibrationTime(full.addSecs(fastAfterSeconds), true);
            for (int32_t module = 0; module < 2; ++module) {
                probe->SetCalibrationTemperature(module, (*fastTemperatures)[static_cast<size_t>(module)],
                                                 true);
            }
        }
        probe->UpdateState(1);
    }

    void Now(int32_t first, int32_t second)
    {
        probe->SetModuleTemperature(0, first);
        probe->SetModuleTemperature(1, second);
    }
};

TEST_F(IS_InstrumentFreshnessTest, FreshForADayWithinThreeDegrees)
{
    Now(40, 42);
    Calibrate(86398, {41, 40});
    EXPECT_TRUE(probe->IsCalibrationFresh(true, true));
    Calibrate(86400, {41, 40});
    EXPECT_FALSE(probe->IsCalibrationFresh(true, true));
    Calibrate(10, {41, 38});
    EXPECT_FALSE(probe->IsCalibrationFresh(true, true));
    EXPECT_TRUE(probe->IsCalibrationFresh(true, false));
    EXPECT_TRUE(probe->IsCalibrationFresh(false, true));
}

TEST_F(IS_InstrumentFreshnessTest, ALaterFastCalibrationGivesTheReferenceTemperatures)
{
    Now(50, 50);
    Calibrate(100, {40, 40}, std::array<int32_t, 2>{49, 51});
    EXPECT_TRUE(probe->IsCalibrationFresh(true, true));
    Calibrate(100, {50, 50}, std::array<int32_t, 2>{40, 40});
    EXPECT_FALSE(probe->IsCalibrationFresh(true, true));
    // The clock set back an hour between the two: the fast one still came
    // last, and it alone was made at today's temperatures.
    Calibrate(100, {40, 40}, std::array<int32_t, 2>{49, 51}, -3600);
    EXPECT_TRUE(probe->IsCalibrationFresh(true, true));
    // The state time is the fast one's, an hour before the full one's.
    EXPECT_GT(probe->StateTime().secsTo(QDateTime::currentDateTime()), 3600);
}

// The clock set back after the calibration: a calibration dated a day or
// more ahead of the clock is as unknown as one a day old. It used to count
// as fresh until the clock caught up with it.
TEST_F(IS_InstrumentFreshnessTest, ACalibrationDatedADayAheadOfTheClockIsNotFresh)
{
    Now(40, 40);
    struct Case
    {
        int64_t ageSeconds;
        bool fresh;
    };
    for (const Case& item : {Case{-60, true}, Case{-86300, true}, Case{-86500, false},
                             Case{-365LL * 86400, false}, Case{-30LL * 365 * 86400, false}}) {
        SCOPED_TRACE(::testing::Message() << "age " << item.ageSeconds << " s");
        Calibrate(item.ageSeconds, {40, 40});
        EXPECT_EQ(item.fresh, probe->IsCalibrationFresh(true, false));
        EXPECT_EQ(item.fresh, probe->IsCalibrationFresh(true, true));
    }
}

// A calibration time never set used to read as age 0: the instrument that
// never calibrated counted as freshly calibrated.
TEST_F(IS_InstrumentFreshnessTest, ANeverCalibratedInstrumentIsNotFresh)
{
    Now(IS_InstrumentStateBase::NoTemperature, IS_InstrumentStateBase::NoTemperature);
    probe->UpdateState(1);
    EXPECT_FALSE(probe->IsCalibrationFresh(true, true));
    EXPECT_FALSE(probe->IsCalibrationFresh(true, false));
    Calibrate(5, {40, 40});
    probe->SetCalibrationFailed();
    probe->UpdateState(1);
    EXPECT_FALSE(probe->IsCalibrationFresh(true, false));
    EXPECT_TRUE(probe->HasLastCalibrationError());
    probe->StartCalibration(1);
    EXPECT_FALSE(probe->HasLastCalibrationError());
    EXPECT_EQ(QStringList{QStringLiteral("Calibrate 1")}, probe->Machine().Calls());
}

// A calibration that failed leaves no fresh calibration at once, before any
// client's state request updates the state: a single shot's check (with or
// without the temperature check) asked right after it used to find the
// calibration before it fresh and take the shot.
TEST_F(IS_InstrumentFreshnessTest, AFailedCalibrationIsNotFreshBeforeTheNextStateUpdate)
{
    Now(40, 40);
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "after a fast calibration" : "after a full calibration");
        if (fast) {
            Calibrate(5, {40, 40}, std::array<int32_t, 2>{40, 40});
        } else {
            Calibrate(5, {40, 40});
        }
        ASSERT_TRUE(probe->IsCalibrationFresh(true, false));
        probe->SetCalibrationFailed();
        EXPECT_FALSE(probe->IsCalibrationFresh(true, false));
        EXPECT_FALSE(probe->IsCalibrationFresh(true, true));
        EXPECT_FALSE(probe->IsCalibrationFresh(false, false));
    }
}

// A configuration change ends the fast calibration at once, before any
// client's state request updates the state: the freshness is judged by the
// full calibration from then on. A shot asked for right after the change
// used to pass its check on the fast calibration no longer valid, however
// old the full one was.
TEST_F(IS_InstrumentFreshnessTest, AFastCalibrationAConfigurationEndedIsNotFreshBeforeTheNextStateUpdate)
{
    Now(40, 40);
    struct Case
    {
        int64_t fullAgeSeconds;
        // A second fast calibration after the state update that took the
        // first one's time: the time held is not the latest fast one's.
        bool fastAgain;
        bool fresh;
    };
    for (const Case& item : {Case{2 * 86400, false, false}, Case{10, false, true},
                             Case{2 * 86400, true, false}, Case{10, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "full calibration " << item.fullAgeSeconds << " s old"
                                          << (item.fastAgain ? ", fast calibration again" : ""));
        Calibrate(item.fullAgeSeconds, {40, 40}, std::array<int32_t, 2>{40, 40}, item.fullAgeSeconds - 5);
        if (item.fastAgain) {
            probe->SetCalibrationTime(QDateTime::currentDateTime().addSecs(-2), true);
        }
        ASSERT_TRUE(probe->IsCalibrationFresh(true, false));
        probe->InvalidateFastCal();
        EXPECT_EQ(item.fresh, probe->IsCalibrationFresh(true, false));
        EXPECT_EQ(item.fresh, probe->IsCalibrationFresh(true, true));
        probe->UpdateState(1);
        EXPECT_EQ(item.fresh, probe->IsCalibrationFresh(true, true));
    }
}

TEST_F(IS_InstrumentBaseTest, ValueChangingWritesTellTheMachineAndEndTheFastCalibrationOnce)
{
    WithDictionary();
    // The instrument's name stands in the line as it is, "%" and all.
    probe->Identity().SetNameText(Z_String("Rig %4"));
    probe->SetCalibrationTime(QDateTime::currentDateTime(), true);
    TakeLines();
    probe->reading = 1.0;
    EXPECT_EQ(0, probe->SetAttributeValueText("instrComment", "new comment"));
    EXPECT_EQ(0, probe->Machine().SettingsChangeCount());
    EXPECT_TRUE(probe->StateTime().isValid());
    EXPECT_EQ(0, probe->SetAttributeValueText("<ch1>chScaleFactor", "1"));
    EXPECT_EQ(0, probe->Machine().SettingsChangeCount());
    EXPECT_EQ(0, probe->SetAttributeValueText("<ch1>chScaleFactor", "2"));
    EXPECT_EQ(1, probe->Machine().SettingsChangeCount());
    probe->reading = 2.0;
    EXPECT_EQ(0, probe->SetAttributeValueText("<ch1>chScaleFactor", "3"));
    EXPECT_EQ(2, probe->Machine().SettingsChangeCount());
    EXPECT_EQ(1, Messages(TakeLines(), QStringLiteral("PROBE 4242 (Rig %4): FastCal (timestamp ")).size());
    EXPECT_FALSE(probe->StateTime().isValid());
}

namespace {

// A setting the instrument adapts on every write (a warning) and reads back
// as a long text, one that takes memory to copy.
class AdaptingAttribute : public IS_AttributeBase
{
public:
    AdaptingAttribute() : IS_AttributeBase("adapted", nullptr, nullptr, nullptr, nullptr) {}
    Z_Property& PropertyOf(Z_Property& out, IS_InstrumentBase*, uint32_t, int32_t) override { return out; }
    using IS_AttributeBase::Get;
    using IS_AttributeBase::Set;
    int32_t Set(IS_InstrumentBase*, uint32_t, const Z_String&, double* value, Z_String*) override
    {
        held = *value + 0.5;
        return 1;
    }
    int32_t Get(IS_InstrumentBase*, uint32_t, const Z_String&, double* value, Z_String* text) override
    {
        *value = held;
        *text = Z_String(QStringLiteral("adapted to the nearest step: %1").arg(held).toLatin1().constData());
        return 0;
    }
    double held = 1.0;
};

} // namespace

// A value the instrument took is a change however the write ends: running
// out of memory as the write tells the change apart (copying a long text,
// reading an adapted value back) or reports the fast calibration it drops
// left the change uncounted, so clients never read the settings again and a
// saved configuration kept the setup names of the former values.
TEST_F(IS_InstrumentBaseTest, AValueTakenIsCountedWhenTheRestOfTheWriteRunsOutOfMemory)
{
    WithDictionary();
    auto adapting = std::make_unique<AdaptingAttribute>();
    AdaptingAttribute& adapted = *adapting;
    dynamic_cast<DictionarySettings&>(*probe->Settings()).Insert(std::move(adapting));
    IS_InstrumentSettingsBase& settings = *probe->Settings();
    const QString comment = QStringLiteral("a comment longer than a short text holds");
    struct Case
    {
        const char* name;
        QString text;
        bool software;
        std::function<void()> reset;
        std::function<bool()> taken;
    };
    const Case cases[] = {
        {"<ch1>chScaleFactor", QStringLiteral("2"), false,
         [&] {
             probe->reading = 1.0;
             probe->written = 0.0;
         },
         [&] { return probe->written == 2.0; }},
        {"instrComment", comment, true,
         [&] { probe->SetAttributeValueText(QStringLiteral("instrComment"), QStringLiteral("-")); },
         [&] { return probe->SoftwareAttributeValueText(QStringLiteral("instrComment")) == comment; }},
        {"adapted", QStringLiteral("2"), false, [&] { adapted.held = 1.0; },
         [&] { return adapted.held == 2.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (long number = 1;; ++number) {
            c.reset();
            probe->SetCalibrationTime(QDateTime::currentDateTime(), true);
            settings.MarkUnchanged();
            int32_t seen = settings.ChangeCounter();
            const int told = probe->Machine().SettingsChangeCount();
            bool failed = false;
            {
                const failing_allocations::FailingAllocations failing(number, true);
                try {
                    probe->SetAttributeValueText(QLatin1String(c.name), c.text);
                } catch (const std::bad_alloc&) {
                }
                failed = failing_allocations::failed;
            }
            if (c.taken()) {
                EXPECT_TRUE(settings.ChangedSince(seen)) << number;
                EXPECT_TRUE(settings.IsChangedSinceMark()) << number;
                EXPECT_EQ(c.software ? told : told + 1, probe->Machine().SettingsChangeCount()) << number;
                EXPECT_EQ(c.software, probe->StateTime().isValid()) << number;
            }
            if (!failed) {
                break;
            }
        }
    }
}

TEST_F(IS_InstrumentBaseTest, TheChangeCounterCountsValueChangesOnly)
{
    WithDictionary();
    IS_InstrumentSettingsBase& settings = *probe->Settings();
    int32_t seen = 0;
    EXPECT_TRUE(settings.ChangedSince(seen));
    EXPECT_EQ(1, seen);
    EXPECT_FALSE(settings.ChangedSince(seen));
    EXPECT_EQ(0, probe->SetAttributeValueText("instrComment", "-"));
    EXPECT_EQ(0, probe->SetAttributeValueText("instrComment", "ON"));
    EXPECT_EQ(0, probe->SetAttributeValueText("instrComment", "on"));
    EXPECT_EQ(2, settings.ChangeCounter());
    EXPECT_EQ(IS_Status::UnknownAttribute, probe->SetAttributeValueText("nothing", "1"));
    EXPECT_EQ(IS_Status::UnknownAttribute, probe->SetAttributeValueText("<ch1chScaleFactor", "1"));
    EXPECT_EQ(IS_Status::AttributeReadOnly, probe->SetAttributeValueText("tbSetupName", "x"));
    EXPECT_EQ(2, settings.ChangeCounter());
    probe->answer = -3;
    EXPECT_EQ(-3, probe->SetAttributeValueText("<ch1>chScaleFactor", "4"));
    EXPECT_EQ(1, probe->calls);
    EXPECT_EQ(2, settings.ChangeCounter());
}

// Letters of another case are the same text in a Turkish locale too, whose
// case tables pair 'i' with the dotless letter: the comparison pairs them as
// the "C" locale does. (The sanitizers' own strcasecmp compares ASCII
// letters whatever the locale: a build without them shows the difference.)
TEST_F(IS_InstrumentBaseTest, ATextInOtherCaseCountsNoChangeInATurkishLocale)
{
    WithDictionary();
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    IS_InstrumentSettingsBase& settings = *probe->Settings();
    ASSERT_EQ(0, probe->SetAttributeValueText("instrComment", "Line in use"));
    const int32_t counter = settings.ChangeCounter();
    for (const char* again : {"LINE IN USE", "line in use", "Line In Use"}) {
        EXPECT_EQ(0, probe->SetAttributeValueText("instrComment", again)) << again;
        EXPECT_EQ(counter, settings.ChangeCounter()) << again;
    }
}

// A value text stands for a number only when the whole of it is one; read
// up to the first character that does not fit, "12abc" would be written as
// 12 and a decimal comma ("1,5e9") as 1 to an attribute that takes the
// number.
TEST_F(IS_InstrumentBaseTest, AValueTextThatIsNoWholeNumberWritesTheNumberZero)
{
    struct Case
    {
        const char* text;
        double number;
    };
    const Case cases[] = {{"12abc", 0.0}, {"1,5e9", 0.0},      {"2.5 V", 0.0}, {"abc", 0.0},
                          {"", 0.0},      {" 2.5e3 ", 2500.0}, {"+7", 7.0},    {"-0.25", -0.25},
                          {"0x10", 16.0}, {"1e3", 1000.0},     {"4e9", 4e9}};
    for (const Case& c : cases) {
        double written = -1.0;
        QString writtenText;
        Recording().SetOnNamedWrite([&](const QString&, double value, const QString& text) {
            written = value;
            writtenText = text;
        });
        EXPECT_EQ(0, probe->SetAttributeValueText("samplingFreq", QString::fromLatin1(c.text))) << c.text;
        EXPECT_EQ(c.number, written) << c.text;
        EXPECT_EQ(QString::fromLatin1(c.text), writtenText) << c.text;
    }
}

TEST_F(IS_InstrumentBaseTest, ReadsGiveTextsNaErrorOrThePresetValue)
{
    WithDictionary();
    probe->reading = 123.4567890123456;
    EXPECT_EQ(QStringLiteral("123.456789012"), probe->AttributeValueText("<ch1>chScaleFactor"));
    EXPECT_EQ(QStringLiteral("n/a"), probe->AttributeValueText("missing"));
    EXPECT_EQ(INT32_MIN, probe->AttributeLong("missing", 1));
    EXPECT_EQ(-DBL_MAX, probe->AttributeDouble("missing", 1));
    EXPECT_FALSE(probe->AttributeReadable("missing", 1));
    EXPECT_TRUE(probe->AttributeReadable("chScaleFactor", 1));
    EXPECT_EQ(QStringLiteral("-"), probe->SoftwareAttributeValueText("instrComment"));
    EXPECT_EQ(QStringLiteral("error"), probe->SoftwareAttributeValueText("chScaleFactor"));
    probe->answer = IS_Status::NotSupported;
    EXPECT_EQ(QStringLiteral("n/a"), probe->AttributeValueText("chScaleFactor"));
    EXPECT_EQ(QStringLiteral("error"), probe->ChannelAttributeValueText("chScaleFactor", 1));
    EXPECT_EQ(QStringLiteral("[attrRange=\n [rangeType=\"invalid\"]]"), probe->AttributeRangeText("missing"));
}

// A textual attribute holding an empty text reads as that text: its getter
// gives no number, and the preset is no value of the attribute.
TEST_F(IS_InstrumentBaseTest, AnEmptyTextReadsAsItselfNotAsThePresetNumber)
{
    WithDictionary();
    double unused = 0.0;
    Z_String empty;
    probe->SetTimebaseSetupName(0, &unused, &empty);
    EXPECT_EQ(QString(), probe->AttributeValueText("tbSetupName"));
    EXPECT_EQ(QString(), probe->ChannelAttributeValueText("tbSetupName", 0));
    Z_String named("Tb 1");
    probe->SetTimebaseSetupName(0, &unused, &named);
    EXPECT_EQ(QStringLiteral("Tb 1"), probe->AttributeValueText("tbSetupName"));
    // A number still reads as its text, zero included.
    probe->reading = 0.0;
    EXPECT_EQ(QStringLiteral("0"), probe->AttributeValueText("<ch1>chScaleFactor"));
}

TEST_F(IS_InstrumentBaseTest, ChannelTestsAndTheirReport)
{
    EXPECT_TRUE(probe->IsChannelValid(1));
    EXPECT_FALSE(probe->IsChannelValid(0));
    probe->ChannelInfo(2)->SetUsed(false);
    EXPECT_FALSE(probe->IsChannelValid(2));
    for (const char* text : {"disabled", ""}) {
        probe->SetChannelEnableText(text);
        EXPECT_FALSE(probe->IsChannelUsed(1)) << text;
    }
    probe->SetChannelEnableText("enabled", -1);
    EXPECT_FALSE(probe->IsChannelUsed(1));
    TakeLines();
    EXPECT_FALSE(probe->ChannelExists(9));
    EXPECT_EQ(1, Messages(TakeLines(), QStringLiteral("No channel info for ch9")).size());
}

TEST_F(IS_InstrumentBaseTest, ReleasingTheChannelArraysFreesOneArrayPerChannelRecord)
{
    probe = std::make_unique<ProbeInstrument>(4);
    const std::array<uint8_t, 480> header{};
    for (int channel = 1; channel <= 5; ++channel) {
        ASSERT_NE(nullptr,
                  IS_MemoryManager::instance()->DataArray(QStringLiteral("CHS::4242::ch%1").arg(channel), 100,
                                                          1, 1, 16, header.data(), 1));
    }
    probe->ReleaseChannelArrays();
    for (int channel = 1; channel <= 4; ++channel) {
        EXPECT_EQ(nullptr, IS_MemoryManager::instance()->FindDataArray(
                               QStringLiteral("CHS::4242::ch%1").arg(channel)));
    }
    EXPECT_NE(nullptr, IS_MemoryManager::instance()->FindDataArray(QStringLiteral("CHS::4242::ch5")));
    IS_MemoryManager::instance()->Release(QStringLiteral("CHS::4242::ch5"));
}

TEST_F(IS_InstrumentBaseTest, InstrumentLevelAccessors)
{
    double unused = 0.0;
    Z_String empty;
    probe->SetInstrComment(0, &unused, &empty);
    Z_String text;
    probe->InstrComment(0, &unused, &text);
    EXPECT_STREQ("-", text.Data());
    struct Case
    {
        const char* given;
        const char* stored;
    };
    for (const Case& item :
         {Case{"ON", "on"}, Case{"1", "on"}, Case{"true", "off"}, Case{"On", "on"}, Case{"yes", "off"}}) {
        Z_String given = item.given;
        probe->SetAutoStoreEnable(0, &unused, &given);
        probe->AutoStoreEnable(0, &unused, &text);
        EXPECT_STREQ(item.stored, text.Data()) << item.given;
    }
    Z_String name = "renamed";
    probe->SetInstrumentName(0, &unused, &name);
    EXPECT_STREQ("renamed", probe->Identity().Name().Data());
}

TEST_F(IS_InstrumentBaseTest, RecordAccessorsByNumber)
{
    probe->AddTrSrcInfo(std::make_unique<IS_TrSrcInfo>(-1, true, true));
    double unused = 0.0;
    Z_String name = "first input";
    EXPECT_EQ(0, probe->SetChannelName(-1, &unused, &name));
    EXPECT_STREQ("first input", probe->TrSrcInfo(-1)->Name().Data());
    name = "second";
    EXPECT_EQ(0, probe->SetChannelName(2, &unused, &name));
    EXPECT_STREQ("second", probe->ChannelInfo(2)->Name().Data());
    EXPECT_EQ(IS_Status::NoRecord, probe->SetChannelName(9, &unused, &name));
    EXPECT_EQ(IS_Status::NoRecord, probe->ChannelName(-5, &unused, &name));
    for (const auto getter : {&IS_InstrumentBase::ChannelSetupName, &IS_InstrumentBase::ChannelComment,
                              &IS_InstrumentBase::ChannelUseText, &IS_InstrumentBase::ChUnits}) {
        Z_String text;
        EXPECT_EQ(0, (probe.get()->*getter)(0, &unused, &text));
        EXPECT_STREQ("n/a", text.Data());
    }
    Z_String off = "off";
    EXPECT_EQ(0, probe->SetChannelUse(0, &unused, &off));
    EXPECT_EQ(0, probe->SetChannelComment(0, &unused, &off));
    EXPECT_TRUE(probe->ChannelInfo(1)->IsUsed());
    EXPECT_EQ(0, probe->SetChannelUse(1, &unused, &off));
    EXPECT_FALSE(probe->ChannelInfo(1)->IsUsed());
    probe->TrSrcInfo(2)->SetModuleSerialNumber(17);
    EXPECT_EQ(0, probe->ModuleSerialNumber(2, &unused, &name));
    EXPECT_EQ(17.0, unused);
    EXPECT_EQ(IS_Status::NoRecord, probe->ModuleSerialNumber(-7, &unused, &name));
    EXPECT_EQ(IS_Status::NegativeChannel, probe->VRange(-1, &unused, &name));
    EXPECT_EQ(IS_Status::NegativeChannel, probe->SetVRange(-1, &unused, &name));
}

// Setup names become node names of the settings tree, whose text form does
// not escape them: brackets and "=" would forge entries clients read. Its
// look-ups take a "." for a step into a list and its reader drops the
// spaces around a name, so such a node was not found again in the tree
// read back.
TEST_F(IS_InstrumentBaseTest, SetupNamesAreStoredWithoutTheTreesSyntax)
{
    double unused = 0.0;
    Z_String forged = "a][rnDestination=/etc][b";
    probe->SetChannelSetupName(1, &unused, &forged);
    EXPECT_STREQ("a__rnDestination_/etc__b", probe->ChannelInfo(1)->SetupName().Data());
    Z_String dotted = " \tv1.2 fast. \n";
    probe->SetChannelSetupName(1, &unused, &dotted);
    EXPECT_STREQ("v1_2 fast_", probe->ChannelInfo(1)->SetupName().Data());
    Z_String text;
    for (const auto setter :
         {&IS_InstrumentBase::SetInstrumentSetupName, &IS_InstrumentBase::SetTimebaseSetupName,
          &IS_InstrumentBase::SetTriggerSetupName, &IS_InstrumentBase::SetTrSrcSetupName}) {
        Z_String name = "x=[y]";
        EXPECT_EQ(0, (probe.get()->*setter)(1, &unused, &name));
    }
    probe->InstrumentSetupName(0, &unused, &text);
    EXPECT_STREQ("x__y_", text.Data());
    EXPECT_STREQ("x__y_", probe->TrSrcInfo(1)->SetupName().Data());
}

TEST_F(IS_InstrumentBaseTest, TheDataDestination)
{
    double unused = 0.0;
    const QString data = QString::fromLatin1(probe->DataDirectoryPath().Data());
    QFile file(data + QStringLiteral("/file.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Z_String path = (data + QStringLiteral("/file.txt")).toLatin1().constData();
    probe->SetDataDirectory(0, &unused, &path);
    EXPECT_EQ(data, QString::fromLatin1(probe->DataDirectoryPath().Data()));
    TakeLines();
    Z_String relative = "runs//";
    probe->SetDataDirectory(0, &unused, &relative);
    EXPECT_EQ(data + QStringLiteral("/runs"), QString::fromLatin1(probe->DataDirectoryPath().Data()));
    EXPECT_TRUE(QDir(data + QStringLiteral("/runs")).exists());
    EXPECT_EQ(1, Messages(TakeLines(), QStringLiteral("New data destination directory")).size());
    Z_String blocked = (data + QStringLiteral("/file.txt/below")).toLatin1().constData();
    probe->SetDataDirectory(0, &unused, &blocked);
    EXPECT_EQ(data + QStringLiteral("/runs"), QString::fromLatin1(probe->DataDirectoryPath().Data()));
    EXPECT_EQ(1, Messages(TakeLines(), QStringLiteral("Creation of directory")).size());
}

// The separators a path ends with are dropped, but not the one that is the
// root folder itself: the destination asked for is taken, not the former.
TEST_F(IS_InstrumentBaseTest, TheDataDestinationMayBeTheRootFolder)
{
    double unused = 0.0;
    const QString data = QString::fromLatin1(probe->DataDirectoryPath().Data());
    for (const char* root : {"/", "//", "///"}) {
        Z_String path = root;
        EXPECT_EQ(0, probe->SetDataDirectory(0, &unused, &path));
        EXPECT_STREQ("/", probe->DataDirectoryPath().Data()) << root;
        Z_String back = data.toLatin1().constData();
        probe->SetDataDirectory(0, &unused, &back);
        ASSERT_EQ(data, QString::fromLatin1(probe->DataDirectoryPath().Data()));
    }
}

TEST_F(IS_InstrumentBaseTest, TheChannelsValueSpanFollowsItsFactors)
{
    Recording().SetStored(QStringLiteral("<ch1>chFullScale"), 2.0);
    Recording().SetStored(QStringLiteral("<ch1>chOffset"), 0.5);
    probe->ChannelInfo(1)->SetAttenuation(20.0);
    probe->ChannelInfo(1)->SetScaleOffset(1.0);
    EXPECT_EQ(-4.0, probe->ChannelMinValue(1));
    EXPECT_EQ(16.0, probe->ChannelMaxValue(1));
    EXPECT_EQ(-1.0, probe->ChannelMinValue(7));
    EXPECT_EQ(1.0, probe->ChannelMaxValue(7));
}

// A scale factor below zero inverts the channel: its lowest value is the
// scaled top of the converter's range, and the span keeps its lower end
// first whatever the signs of the factors.
TEST_F(IS_InstrumentBaseTest, TheChannelsValueSpanKeepsItsLowerEndFirstUnderNegativeFactors)
{
    struct Case
    {
        double scaleFactor;
        double scale2ndFactor;
        double offset;
        double min;
        double max;
    };
    const Case cases[] = {
        {1.0, 1.0, 0.5, -0.5, 1.5},   {-1.0, 1.0, 0.5, -1.5, 0.5}, {1.0, -2.0, 0.5, -3.0, 1.0},
        {-2.0, -1.0, 0.5, -1.0, 3.0}, {-1.0, 1.0, -3.0, 2.0, 4.0}, {0.0, 1.0, 0.5, 0.0, 0.0},
        {-0.5, 1.0, 0.0, -0.5, 0.5},
    };
    Recording().SetStored(QStringLiteral("<ch1>chFullScale"), 2.0);
    for (const Case& c : cases) {
        Recording().SetStored(QStringLiteral("<ch1>chOffset"), c.offset);
        probe->ChannelInfo(1)->SetScaleFactor(c.scaleFactor);
        probe->ChannelInfo(1)->SetScale2ndFactor(c.scale2ndFactor);
        EXPECT_EQ(c.min, probe->ChannelMinValue(1))
            << c.scaleFactor << " " << c.scale2ndFactor << " " << c.offset;
        EXPECT_EQ(c.max, probe->ChannelMaxValue(1))
            << c.scaleFactor << " " << c.scale2ndFactor << " " << c.offset;
        EXPECT_LE(probe->ChannelMinValue(1), probe->ChannelMaxValue(1));
    }
}

class IS_InstrumentVRangeTest : public IS_InstrumentBaseTest
{
protected:
    // The offset reads as set only once the full scale reached `holds`.
    void OffsetHoldsFrom(double holds)
    {
        Recording().SetStored(QStringLiteral("<ch1>chOffset"), 0.25);
        auto fullScale = std::make_shared<double>(0.0);
        Recording().SetOnWrite([this, holds, fullScale](int32_t, const QString& name, double value) {
            if (name == QLatin1String("chFullScale")) {
                *fullScale = value;
            }
            Recording().SetStored(QStringLiteral("<ch1>chOffset"), *fullScale >= holds ? 0.25 : 0.0);
        });
    }

    void Set(double fullScale)
    {
        double value = fullScale;
        Z_String text;
        EXPECT_EQ(0, probe->SetVRange(1, &value, &text));
    }
};

TEST_F(IS_InstrumentVRangeTest, TheFullScaleStepsUpUntilTheOffsetHolds)
{
    OffsetHoldsFrom(2.0);
    Recording().SetNext([](double value) { return value < 1.0 ? 1.0 : value < 2.0 ? 2.0 : 5.0; });
    Set(0.5);
    EXPECT_EQ((QStringList{QStringLiteral("<ch1>chFullScale=0.5|"), QStringLiteral("<ch1>chFullScale=1|"),
                           QStringLiteral("<ch1>chOffset=0.25|"), QStringLiteral("<ch1>chFullScale=2|"),
                           QStringLiteral("<ch1>chOffset=0.25|")}),
              Recording().Writes());
}

// Without a range table the next allowed value is the value asked
// (+0.001 a pass, up to 1.8e308), and the scopes answer 0.0: the loop held
// the server thread for good. It ends when the next value brings nothing.
TEST_F(IS_InstrumentVRangeTest, StepsEndWhenTheNextValueBringsNothing)
{
    OffsetHoldsFrom(DBL_MAX);
    Set(1.0);
    EXPECT_EQ(1, Recording().NextCalls());
    Recording().SetNext([](double) { return 0.0; });
    OffsetHoldsFrom(DBL_MAX);
    Set(1.0);
    EXPECT_EQ(2, Recording().NextCalls());
    Recording().SetNext([](double value) { return value + 1.0; });
    OffsetHoldsFrom(DBL_MAX);
    Set(1.0);
    EXPECT_EQ(2 + IS_InstrumentBase::MaxVRangeSteps, Recording().NextCalls());
}

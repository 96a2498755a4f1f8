#include "ChildTempFolder.h"
#include "CountedRelease.h"
#include "DeepMissingFile.h"
#include "DiskSpaceHold.h"
#include "EnvironmentVariableHold.h"
#include "FileSizeLimit.h"
#include "HeldAtState.h"
#include "HeldCalibration.h"
#include "IS_Collector.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentStateBase.h"
#include "IS_MemoryManager.h"
#include "IS_Options.h"
#include "IS_StateMachineMvD1Live.h"
#include "IS_StateMachineMvD1SingleShot.h"
#include "IS_Status.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_FileStorage.h"
#include "MVP_FileStorageHDF5.h"
#include "MVP_WaveformFileSummary.h"
#include "MvDriverDouble.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "ShotRequestSequence.h"
#include "SingleShotFixture.h"
#include "WorkingFolderHold.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using GetAcqStatus = decltype(MorvnD1_getAcqStatus);
using ReadData = decltype(MorvnD1_readData);

// The digitizer's single shot whose arm state a test gives (-1: the
// driver's), for the states a simulated module never reports.
class ArmedD1SingleShot : public IS_StateMachineMvD1SingleShot
{
public:
    using IS_StateMachineMvD1SingleShot::IS_StateMachineMvD1SingleShot;

    int32_t ReadAcquisitionStatus() override
    {
        const int32_t status = IS_StateMachineMvD1SingleShot::ReadAcquisitionStatus();
        if (armState >= 0) {
            m_acquisitionStatus = armState.load();
        }
        return status;
    }
    void SetArm(int32_t state, bool locked)
    {
        m_acquisitionStatus = state;
        m_locked = locked;
    }

    std::atomic<int32_t> armState{-1};
};

// A machine whose temperature reading or unlock waits on a latch, for a
// shot asked for during that step.
class HeldStepD1SingleShot : public ArmedD1SingleShot
{
public:
    HeldStepD1SingleShot(IS_InstrumentBase& instrument, bool holdUnlock)
        : ArmedD1SingleShot(instrument), m_holdUnlock(holdUnlock)
    {}

    int32_t ReadTemperature() override
    {
        if (!m_holdUnlock) {
            Hold();
        }
        return ArmedD1SingleShot::ReadTemperature();
    }
    int32_t UnlockAcquisition() override
    {
        if (m_holdUnlock) {
            Hold();
        }
        return ArmedD1SingleShot::UnlockAcquisition();
    }

    std::atomic<bool> hold{true};
    std::atomic<bool> holding{false};

private:
    void Hold()
    {
        holding = true;
        while (hold) {
            QThread::msleep(1);
        }
    }

    const bool m_holdUnlock;
};

// Every getAcqStatus answers the lock flag given.
void AnswerLocked(bool locked)
{
    MvDriverDouble::Replace<GetAcqStatus>("MorvnD1_getAcqStatus", 0,
                                          [locked](ViSession, ViInt32* state, ViBoolean* isLocked, ViInt32*) {
                                              *state = 3;
                                              *isLocked = locked ? 1 : 0;
                                              return VI_SUCCESS;
                                          });
}

} // namespace

class IS_StateMachineMvD1SingleShotTest : public SingleShotFixture
{
protected:
    void SetUp() override
    {
        SingleShotFixture::SetUp();
        kx823 = Open("KX823");
        ASSERT_NE(nullptr, kx823);
        ASSERT_TRUE(kx823->ConfigureFromText(QStringLiteral("[samples=200][segments=2]"))
                        .startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Calibrate(*kx823));
        serial = QString::number(kx823->Identity().SerialNumber());
        ASSERT_TRUE(kx823->Identity().IsSimulated());
    }

    // A machine of the test's own on the instrument, started idle.
    std::unique_ptr<ArmedD1SingleShot> OwnMachine()
    {
        auto machine = std::make_unique<ArmedD1SingleShot>(*kx823);
        machine->SetRunDirectory(QDir::toNativeSeparators(RunPath()));
        return machine;
    }

    // An own machine at rest for a case of a walk: the driver double
    // forgotten, the digitizer unlocked (a shot served by the case before
    // leaves it locked) and no data file left by that case.
    std::unique_ptr<ArmedD1SingleShot> FreshMachine()
    {
        MvDriverDouble::Reset();
        MvDriverDouble::Driver<decltype(MorvnD1_acquireExUnlock)>("MorvnD1_acquireExUnlock")(kx823->Handle());
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
        auto machine = OwnMachine();
        EXPECT_TRUE(Finished(*machine));
        return machine;
    }

    void ExpectBothFilesEqual()
    {
        const QString destination = DataFile(RunPath());
        const QString local = DataFile(TempPath());
        ASSERT_FALSE(destination.isEmpty());
        ASSERT_EQ(QFileInfo(destination).fileName(), QFileInfo(local).fileName());
        EXPECT_EQ(FileContents(destination), FileContents(local));
        EXPECT_LT(1000, FileContents(destination).size());
    }

    // A shot asked for while the machine reads the temperature or unlocks
    // the digitizer is answered as taken: it starts once that step ends,
    // and a stop asked for after it still cancels it.
    void ExpectAShotAskedForDuringAHeldStepStartsAfterIt(bool unlock)
    {
        for (const bool stopAfterRun : {false, true}) {
            SCOPED_TRACE(stopAfterRun ? "run, then stop" : "run");
            MvDriverDouble::Reset();
            auto machine = std::make_unique<HeldStepD1SingleShot>(*kx823, unlock);
            machine->SetRunDirectory(QDir::toNativeSeparators(RunPath()));
            ASSERT_TRUE(Finished(*machine));
            if (unlock) {
                EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Unlocking\"]]"), machine->Unlock());
            } else {
                EXPECT_TRUE(machine->UpdateTemperature().startsWith(QStringLiteral("[info=")));
            }
            const std::atomic<bool>& holding = machine->holding;
            ASSERT_TRUE(Eventually([&holding] { return holding.load(); }));
            EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"),
                      machine->Run(5));
            if (stopAfterRun) {
                machine->RequestStop();
            }
            machine->hold = false;
            ASSERT_TRUE(Finished(*machine));
            EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
            if (unlock) {
                EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_acquireExUnlock"));
            }
            EXPECT_EQ(stopAfterRun ? 0 : 1, MvDriverDouble::Calls("MorvnD1_acquireEx"));
            EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
            if (!stopAfterRun) {
                ExpectBothFilesEqual();
            }
        }
    }

    IS_InstrumentBase* kx823 = nullptr;
    QString serial;
};

TEST_F(IS_StateMachineMvD1SingleShotTest, AShotWritesItsFilesAndARecoveryReadsAndComparesAgain)
{
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_NE(nullptr, machine);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_FALSE(machine->IsAcquisitionRunning());
    const QDir run(RunPath());
    EXPECT_TRUE(run.exists(QStringLiteral("InstrConf_%1.MvConfig").arg(serial)));
    EXPECT_TRUE(run.exists(QStringLiteral("InstrRecoveryInfo_%1.txt").arg(serial)));
    ExpectBothFilesEqual();
    EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_acquireEx"));
    EXPECT_EQ(1, Messages(TakeLines(), QStringLiteral("Compared data file(s) successfully")).size());
    MVP_FileStorageHDF5 written(DataFile(RunPath()), false);
    ASSERT_TRUE(written.IsOpen());

    // The recovery information of the shot restores the registers and
    // reads what the instrument holds, with the recovery pad.
    const Z_Property recovery = kx823->RecoveryInfo();
    ASSERT_NE(nullptr, recovery.RealChild(Z_String("delay scale"), 2));
    QFile::remove(DataFile(RunPath()));
    QFile::remove(DataFile(TempPath()));
    machine = Shoot(*kx823, 4);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_restoreInternalRegisters"));
    EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_acquireEx"));
    ExpectBothFilesEqual();
    const auto* digitizer = dynamic_cast<IS_StateMachineMvD1SingleShot*>(machine);
    ASSERT_NE(nullptr, digitizer);
    EXPECT_EQ(IS_StateMachineMvD1SingleShot::RecoveryPad, digitizer->Readout().SegmentPad());
}

// The temperature check is on by default: a simulated digitizer's
// calibration keeps the temperature its state update reads, so right after
// it, and after the temperature is read anew, the calibration is fresh and
// a shot is not refused for it.
TEST_F(IS_StateMachineMvD1SingleShotTest, ACalibrationIsFreshUnderTheTemperatureCheckAndAShotGoesThrough)
{
    ASSERT_TRUE(IS_Options::instance()->Value(QStringLiteral("hasFreshCalibTempCheck")).toBool());
    EXPECT_TRUE(kx823->IsCalibrationFresh(true, true));
    EXPECT_EQ(0, kx823->ReadTemperature());
    auto state = kx823->CreateState();
    kx823->CopyState(*state, true);
    EXPECT_NE(IS_InstrumentStateBase::NoTemperature, state->Temperature(0));
    EXPECT_EQ(state->Temperature(0), state->LastCalTemperature(0));
    EXPECT_TRUE(kx823->IsCalibrationFresh(true, true));
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_NE(nullptr, machine);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    ExpectBothFilesEqual();
}

// An arm the driver answers with a warning has armed and locked the
// acquisition all the same (a module without its offset calibration codes
// its setups anyway): the shot reports the warning and saves its files.
TEST_F(IS_StateMachineMvD1SingleShotTest, AnArmThatWarnsIsReportedAndSaved)
{
    using AcquireEx = decltype(MorvnD1_acquireEx);
    MvDriverDouble::Replace<AcquireEx>(
        "MorvnD1_acquireEx", 0,
        [](ViSession handle, ViInt32 mode, ViInt32 flags, ViInt32 parameters, ViInt32 reserved) {
            const ViStatus armed = MvDriverDouble::Driver<AcquireEx>("MorvnD1_acquireEx")(
                handle, mode, flags, parameters, reserved);
            return armed == VI_SUCCESS ? MORVANE_WARN_NOT_CALIBRATED : armed;
        });
    TakeMessagesOf(QLatin1Char('W'));
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_NE(nullptr, machine);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    ExpectBothFilesEqual();
    EXPECT_TRUE(
        TakeMessagesOf(QLatin1Char('W')).contains(QStringLiteral("AcquireEx: WARNING: Not calibrated")));
}

// A shot writes the settings tree and reads it back before it arms. After
// these configurations the tree did not read back as it was written, and
// every shot failed until another configuration: a setup left unnamed
// (written as a number with a "."), names with a "." or surrounding spaces
// (lost to the tree's look-ups and reader), an infinite software value
// (written as a text that reads back as a string) and a name in quote marks
// (the text form drops them).
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotSavesAConfigurationThatReadsBackWhateverAClientConfigured)
{
    // Each case from the server's own tree, whose setup names all read back.
    const QString own = kx823->SettingsText();
    for (const char* configuration :
         {"[channelConfig=[channel=1]]", "[channelConfig=[channel=2][channelSetup=[v1.2=[chOffset=0.]]]]",
          "[channelConfig=[channel=3][chSetupName=\" padded \"]]", "[instrumentSetup=[setup.A=[segments=2]]]",
          "[timebaseConfig=[tbSetupName=\"\"]][triggerConfig=[triggerSetup=[edge.1=[trClass=\"Edge\"]]]]",
          "[channelConfig=[channel=4][channelSetup=[s=[chScaleFactor=1e999]]]]",
          "[channelConfig=[channel=1][channelName=\"'x'\"]]",
          "[channelConfig=[channel=2][channelName='\"x\"']]"}) {
        SCOPED_TRACE(configuration);
        ASSERT_TRUE(kx823->ConfigureFromText(own).startsWith(QStringLiteral("[info=")));
        ASSERT_FALSE(
            kx823->ConfigureFromText(QString::fromLatin1(configuration)).contains(QLatin1String("error")));
        IS_StateMachineBase* machine = Shoot(*kx823, 5);
        ASSERT_NE(nullptr, machine);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        machine->Unlock();
        ASSERT_TRUE(Finished(*machine));
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
    }
    EXPECT_EQ(1.0, kx823->AttributeDouble("chScaleFactor", 4));
}

// The recovery values come from clients: each must be there and finite.
TEST_F(IS_StateMachineMvD1SingleShotTest, ARecoveryWithoutItsValuesFailsBeforeTouchingTheInstrument)
{
    struct Case
    {
        const char* name;
        bool startTime;
        std::optional<double> offset;
        std::optional<double> scale;
        const char* scaleText = nullptr;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c :
         {Case{"no start time", false, 1e-9, 1.0}, Case{"no scale", true, 1e-9, std::nullopt},
          Case{"no offset", true, std::nullopt, 1.0}, Case{"infinite scale", true, 1e-9, inf},
          Case{"offset not a number", true, nan, 1.0}, Case{"infinite offset", true, -inf, 1.0},
          Case{"scale as a text", true, 1e-9, std::nullopt, "1.0"}}) {
        SCOPED_TRACE(c.name);
        Z_Property recovery(Z_String(serial.toLatin1().constData()));
        if (c.startTime) {
            recovery.AddProperty(Z_String("start time last run"), Z_String("2026-01-02T03:04:05"));
        }
        if (c.offset) {
            recovery.AddProperty(Z_String("delay offset"), *c.offset);
        }
        if (c.scale) {
            recovery.AddProperty(Z_String("delay scale"), *c.scale);
        }
        if (c.scaleText != nullptr) {
            recovery.AddProperty(Z_String("delay scale"), Z_String(c.scaleText));
        }
        kx823->SetRecoveryInfo(recovery);
        IS_StateMachineBase* machine = Shoot(*kx823, 4);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(IS_Status::RecoveryInfoMissing, ErrorStatus(*machine));
        EXPECT_TRUE(machine->ErrorProperty().contains(QLatin1String("Unable to find recovery information!")));
    }
    EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_restoreInternalRegisters"));
}

// A time per TDC bin a client loaded that lies far beyond any converter's
// (an edited or damaged recovery file) is finite, so the recovery takes it:
// the shot is still read, written and compared.
TEST_F(IS_StateMachineMvD1SingleShotTest, ARecoveryWithAScaleBeyondAnyConverterIsReadAndSaved)
{
    for (const double scale : {1e300, -1e300}) {
        SCOPED_TRACE(scale);
        Z_Property recovery(Z_String(serial.toLatin1().constData()));
        recovery.AddProperty(Z_String("start time last run"), Z_String("2026-01-02T03:04:05"));
        recovery.AddProperty(Z_String("delay offset"), -1e-7);
        recovery.AddProperty(Z_String("delay scale"), scale);
        kx823->SetRecoveryInfo(recovery);
        IS_StateMachineBase* machine = Shoot(*kx823, 4);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        ExpectBothFilesEqual();
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
    }
}

// The delay values of a shot's recovery information come from the
// digitizer: a read of either that fails leaves no value of this shot. The
// value left from before (an earlier shot's, or one a recovery loaded) was
// saved as this shot's and the save answered success, so a recovery of the
// shot would restore the registers with it.
TEST_F(IS_StateMachineMvD1SingleShotTest, ARecoveryInformationWhoseDelayCannotBeReadIsNotSaved)
{
    const auto machine = OwnMachine();
    ASSERT_TRUE(machine->WaitForRest(PatienceMs));
    const QString recoveryFile =
        QDir(RunPath()).filePath(QStringLiteral("InstrRecoveryInfo_%1.txt").arg(serial));
    for (const char* failing : {"delayOffset", "delayScale"}) {
        SCOPED_TRACE(failing);
        MvDriverDouble::Reset();
        // The values a recovery loaded, unlike the digitizer's own.
        Z_Property loaded(Z_String(serial.toLatin1().constData()));
        loaded.AddProperty(Z_String("start time last run"), Z_String("2026-01-02T03:04:05"));
        loaded.AddProperty(Z_String("delay offset"), 7e-9);
        loaded.AddProperty(Z_String("delay scale"), 3.5);
        ASSERT_EQ(0, machine->ReadRecoveryExtras(loaded));
        ASSERT_EQ(0, machine->SaveRecoveryInfo());
        const QByteArray former = FileContents(recoveryFile);
        const Z_Property formerInfo = kx823->RecoveryInfo();
        const Z_String* formerStart = formerInfo.StringChild(Z_String("start time last run"), 2);
        ASSERT_NE(nullptr, formerStart);
        const std::string formerStartText = formerStart->Data();
        const double* ownOffset = formerInfo.RealChild(Z_String("delay offset"), 2);
        ASSERT_NE(nullptr, ownOffset);
        EXPECT_NE(7e-9, *ownOffset);

        ASSERT_EQ(0, machine->ReadRecoveryExtras(loaded));
        MvDriverDouble::Replace<decltype(Morvn_getInstrumentInfo)>(
            "Morvn_getInstrumentInfo", 0, [failing](ViSession handle, ViConstString query, ViAddr value) {
                if (std::string_view(query) == failing) {
                    return static_cast<ViStatus>(MORVANE_ERROR_IO_READ);
                }
                return MvDriverDouble::Driver<decltype(Morvn_getInstrumentInfo)>("Morvn_getInstrumentInfo")(
                    handle, query, value);
            });
        EXPECT_EQ(IS_Status::RecoverySaveFailed, machine->SaveRecoveryInfo());
        EXPECT_EQ(former, FileContents(recoveryFile));
        const Z_Property kept = kx823->RecoveryInfo();
        const Z_String* keptStart = kept.StringChild(Z_String("start time last run"), 2);
        ASSERT_NE(nullptr, keptStart);
        EXPECT_EQ(formerStartText, std::string(keptStart->Data()));
        const double* keptOffset = kept.RealChild(Z_String("delay offset"), 2);
        ASSERT_NE(nullptr, keptOffset);
        EXPECT_EQ(*ownOffset, *keptOffset);
    }
    MvDriverDouble::Reset();
}

TEST_F(IS_StateMachineMvD1SingleShotTest, AShotFailsOnTheDoubleAtEachCheck)
{
    struct Case
    {
        const char* name;
        std::function<void()> script;
        int32_t status;
        int32_t acquireExCalls;
    };
    const std::vector<Case> cases = {
        {"already locked", [] { AnswerLocked(true); }, IS_Status::AlreadyLocked, 0},
        {"armed but not locked", [] { AnswerLocked(false); }, IS_Status::NotLocked, 1},
        {"a free-space hold under the minimum", [] {}, IS_Status::NoDiskSpace, 1},
        {"the arm refused by the driver",
         [] { MvDriverDouble::ReplaceStatus("MorvnD1_acquireEx", 0, MORVANE_ERROR_INSTRUMENT_RUNNING); },
         MORVANE_ERROR_INSTRUMENT_RUNNING, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MvDriverDouble::Reset();
        c.script();
        std::optional<DiskSpaceHold> hold;
        if (c.status == IS_Status::NoDiskSpace) {
            hold.emplace(uint64_t{9999999});
        }
        IS_StateMachineBase* machine = Shoot(*kx823, 5);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(c.status, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(c.acquireExCalls, MvDriverDouble::Calls("MorvnD1_acquireEx"));
        EXPECT_FALSE(machine->IsAcquisitionRunning());
        // A failed shot leaves the acquisition locked until a client
        // unlocks it.
        MvDriverDouble::Reset();
        machine->Unlock();
        ASSERT_TRUE(Finished(*machine));
    }
    // The files of the failed shots were closed: a shot goes through.
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
}

// Past 2 GB a channel's data no longer fit the 32-bit size of its read
// request: the room a shot asks of the disk is that of the whole data. The
// instrument answers three segments of a gigabyte each; no disk has room,
// so the shot ends at its first check, having reserved what it asked for.
TEST_F(IS_StateMachineMvD1SingleShotTest, TheDiskCheckOfAShotPastTwoGigabytesCountsTheWholeData)
{
    MvDriverDouble::Reset();
    using GetLong = decltype(Morvn_getAttributeLong);
    MvDriverDouble::Replace<GetLong>(
        "Morvn_getAttributeLong", 0,
        [](ViSession handle, ViInt32 channel, ViConstString name, ViInt32* value) {
            const std::string_view attribute(name);
            if (attribute == "segments" || attribute == "samples") {
                *value = attribute == "segments" ? 3 : 1 << 30;
                return ViStatus{0};
            }
            return MvDriverDouble::Driver<GetLong>("Morvn_getAttributeLong")(handle, channel, name, value);
        });
    const DiskSpaceHold hold(uint64_t{0});
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_TRUE(Finished(*machine));
    ASSERT_EQ(IS_Status::NoDiskSpace, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    const auto* shot = dynamic_cast<const IS_StateMachineMvD1SingleShot*>(machine);
    ASSERT_NE(nullptr, shot);
    const IS_D1Readout& readout = shot->Readout();
    ASSERT_EQ(std::numeric_limits<int32_t>::max(), readout.Descriptor(1).readParameters.dataArraySize);
    int64_t wanted = 0;
    for (int32_t channel = 1; channel <= kx823->Identity().NbrChannels(); ++channel) {
        const IS_D1ReadoutDescriptor& descriptor = readout.Descriptor(channel);
        wanted += int64_t{descriptor.nbrSegments} * readout.SegmentLength() * readout.SampleSize() +
                  descriptor.readParameters.segDescArraySize +
                  IS_StateMachineMvD1SingleShot::FileOverheadBytes;
    }
    const int64_t reserved =
        -IS_InstrumentServer::instance()->CheckDiskSpace(QDir::toNativeSeparators(RunPath()), 0);
    EXPECT_EQ(static_cast<int64_t>(static_cast<double>(wanted) * 1.5), reserved);
    MvDriverDouble::Reset();
    machine->Unlock();
    ASSERT_TRUE(Finished(*machine));
}

// The settings and the recovery information of a shot replace the former
// shot's whole or not at all: a write that fails half-way (as when the
// process ends there) leaves the former files as they were, and says so.
TEST_F(IS_StateMachineMvD1SingleShotTest, AFailedRewriteOfTheShotsFilesKeepsTheFormerOnes)
{
    const auto machine = OwnMachine();
    ASSERT_TRUE(machine->WaitForRest(PatienceMs));
    ASSERT_EQ(0, machine->SaveConfiguration());
    ASSERT_EQ(0, machine->SaveRecoveryInfo());
    const QDir run(RunPath());
    const QString configuration = run.filePath(QStringLiteral("InstrConf_%1.MvConfig").arg(serial));
    const QString recovery = run.filePath(QStringLiteral("InstrRecoveryInfo_%1.txt").arg(serial));
    const QByteArray formerConfiguration = FileContents(configuration);
    const QByteArray formerRecovery = FileContents(recovery);
    ASSERT_LT(64, formerConfiguration.size());
    ASSERT_LT(64, formerRecovery.size());

    const auto statuses = UnderFileSizeLimit(
        32, [&] { return std::make_pair(machine->SaveConfiguration(), machine->SaveRecoveryInfo()); });
    EXPECT_EQ(IS_Status::ConfigurationNotWritten, statuses.first);
    EXPECT_EQ(IS_Status::RecoverySaveFailed, statuses.second);
    EXPECT_EQ(formerConfiguration, FileContents(configuration));
    EXPECT_EQ(formerRecovery, FileContents(recovery));
    EXPECT_EQ(QStringList({QFileInfo(configuration).fileName(), QFileInfo(recovery).fileName()}),
              run.entryList(QDir::Files, QDir::Name));
}

// A shot whose waveforms do not reach the disk keeps its acquisition locked
// and closes its files: once there is room, a read stores that acquisition
// in both files, and after an unlock the next shot goes through whole. In a
// child process, as HDF5 crashes at the exit of a process in which the close
// of a file failed.
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotThatFilledTheDiskIsReadAgainAndTheNextShotGoesThrough)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    const auto recovered = [this] {
        const auto machine = OwnMachine();
        if (!machine->WaitForRest(PatienceMs)) {
            return 1;
        }
        const int32_t failed = UnderFileSizeLimit(9000, [&] {
            machine->Run(5);
            return Finished(*machine) ? ErrorStatus(*machine) : 0;
        });
        if (failed != IS_Status::HeaderNotStored && failed != IS_Status::DataNotStored) {
            return 2;
        }
        const auto stored = [&](int32_t mode) {
            QFile::remove(DataFile(RunPath()));
            QFile::remove(DataFile(TempPath()));
            machine->Run(mode);
            if (!Finished(*machine) || ErrorStatus(*machine) != 0) {
                return false;
            }
            const QString destination = DataFile(RunPath());
            return !destination.isEmpty() && FileContents(destination) == FileContents(DataFile(TempPath()));
        };
        if (!stored(4)) {
            return 3;
        }
        machine->Unlock();
        return Finished(*machine) && stored(5) ? 0 : 4;
    };
    EXPECT_EXIT(std::_Exit(recovered()), ::testing::ExitedWithCode(0), "");
}

TEST_F(IS_StateMachineMvD1SingleShotTest, AnArmEndedBeforeItsCheckIsAnUnexpectedTrigger)
{
    const auto machine = OwnMachine();
    ASSERT_TRUE(machine->WaitForRest(PatienceMs));
    machine->armState = 1;
    machine->Run(5);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(IS_Status::UnexpectedTrigger, ErrorStatus(*machine));
    EXPECT_TRUE(machine->ErrorProperty().contains(QLatin1String("Unexpected trigger occured!")));
    EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_stopAcquisition"));
}

TEST_F(IS_StateMachineMvD1SingleShotTest, CheckArmedWantsTheArmStateAndTheLock)
{
    const auto machine = OwnMachine();
    struct Case
    {
        int32_t state;
        bool locked;
        int32_t status;
    };
    for (const Case& c : {Case{1, true, IS_Status::NotArmed}, Case{0, false, IS_Status::NotArmed},
                          Case{3, false, IS_Status::NotLocked}, Case{3, true, 0}}) {
        machine->SetArm(c.state, c.locked);
        EXPECT_EQ(c.status, machine->CheckArmed()) << c.state << " " << c.locked;
    }
}

TEST_F(IS_StateMachineMvD1SingleShotTest, OneDataFileThatCannotBeMadeFailsTheShotNamingIt)
{
    // The local folder is a file.
    QFile blocker(PathOf(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("TEMP", QFile::encodeName(blocker.fileName()));
    const auto machine = OwnMachine();
    qputenv("TEMP", QFile::encodeName(TempPath()));
    ASSERT_TRUE(machine->WaitForRest(PatienceMs));
    machine->Run(5);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(IS_Status::LocalFileNotCreated, ErrorStatus(*machine));
    EXPECT_TRUE(machine->ErrorProperty().contains(QLatin1String("Unable to create HDF local data file !")));
    EXPECT_TRUE(machine->ErrorProperty().contains(QFileInfo(blocker.fileName()).fileName()));
}

// With TEMP and TMP unset the local copy goes to the current folder. One
// that was deleted has no path any more: the shot is refused naming the
// file, and no copy lands in the root folder in its place.
TEST_F(IS_StateMachineMvD1SingleShotTest, ADeletedCurrentFolderRefusesTheLocalFileRatherThanTheRoot)
{
    std::unique_ptr<ArmedD1SingleShot> machine;
    {
        const EnvironmentVariableHold noTemp("TEMP", nullptr);
        const EnvironmentVariableHold noTmp("TMP", nullptr);
        const QString gone = PathOf(QStringLiteral("gone"));
        ASSERT_TRUE(QDir().mkpath(gone));
        const WorkingFolderHold inGone(QFile::encodeName(gone).toStdString());
        ASSERT_TRUE(QDir().rmdir(gone));
        machine = OwnMachine();
    }
    ASSERT_TRUE(machine->WaitForRest(PatienceMs));
    machine->Run(5);
    ASSERT_TRUE(Finished(*machine));
    const QString local = QDir::fromNativeSeparators(machine->LocalPath());
    const bool inRoot = QFileInfo(local).absolutePath() == QDir::rootPath();
    if (inRoot) {
        QFile::remove(local);
    }
    EXPECT_FALSE(inRoot) << local.toStdString();
    EXPECT_EQ(IS_Status::LocalFileNotCreated, ErrorStatus(*machine));
    EXPECT_TRUE(machine->ErrorProperty().contains(QLatin1String("Unable to create HDF local data file !")));
    EXPECT_TRUE(local.endsWith(QLatin1String(".h5"))) << local.toStdString();
    EXPECT_TRUE(machine->ErrorProperty().contains(QFileInfo(local).fileName()));
}

// The local folder is the temporary one, where other users may place
// entries under the name the local copy takes: a link there must not lead
// the copy into a file of the server's user, nor a second name of such a
// file. The copy takes a file of its own and the other file stays as it was.
TEST_F(IS_StateMachineMvD1SingleShotTest, AnEntryPlacedUnderTheLocalNameLeadsTheCopyNowhereElse)
{
    const QString local =
        QDir(TempPath())
            .filePath(IS_InstrumentServer::instance()->GeneratedFileName(kx823->Identity()) +
                      QStringLiteral(".h5"));
    const QString other = PathOf(QStringLiteral("other.data"));
    const QByteArray kept("the other file's own content");
    struct Case
    {
        const char* name;
        bool otherExists;
        std::function<bool()> place;
    };
    const Case cases[] = {
        {"link to a file", true, [&] { return QFile::link(other, local); }},
        {"link to a missing file", false, [&] { return QFile::link(other, local); }},
        {"second name of a file", true,
         [&] {
             return ::link(QFile::encodeName(other).constData(), QFile::encodeName(local).constData()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto machine = FreshMachine();
        QFile::remove(local);
        QFile::remove(other);
        if (c.otherExists) {
            QFile file(other);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kept);
            file.close();
        }
        ASSERT_TRUE(c.place());
        machine->Run(5);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(c.otherExists, QFileInfo::exists(other));
        if (c.otherExists) {
            EXPECT_EQ(kept, FileContents(other));
        }
        EXPECT_FALSE(QFileInfo(local).isSymLink());
        ExpectBothFilesEqual();
    }
}

// A recovery file that does not read back as written (here: it leads
// nowhere) fails the preparation.
TEST_F(IS_StateMachineMvD1SingleShotTest, ARecoveryFileThatDoesNotReadBackFailsTheShot)
{
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/dev/null"),
                    QDir(RunPath()).filePath(QStringLiteral("InstrRecoveryInfo_%1.txt").arg(serial))));
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(IS_Status::RecoverySaveFailed, ErrorStatus(*machine));
    EXPECT_TRUE(machine->ErrorProperty().contains(QLatin1String("Unable so save recovery information!")));
}

TEST_F(IS_StateMachineMvD1SingleShotTest, FilesThatDifferInOneByteFailTheComparison)
{
    std::atomic<IS_StateMachineBase*> machine{nullptr};
    MvDriverDouble::Replace<ReadData>(
        "MorvnD1_readData", 0,
        [&machine](ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                   MvDataDescriptor* descriptor, ViAddr segments) {
            const ViStatus status = MvDriverDouble::Driver<ReadData>("MorvnD1_readData")(
                handle, channel, parameters, data, descriptor, segments);
            IS_StateMachineBase* const reading = machine;
            if (reading != nullptr && reading->StateValue() == IS_StateMachineBase::ForceSecondReading) {
                const int32_t sampleSize = parameters->dataType == 0 ? 1 : parameters->dataType == 1 ? 2 : 4;
                static_cast<uint8_t*>(data)[descriptor->indexFirstPoint * sampleSize] ^= 1;
            }
            return status;
        });
    ASSERT_TRUE(kx823->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
    machine = kx823->ActiveStateMachine();
    ASSERT_EQ(machine.load(), Shoot(*kx823, 5));
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(IS_Status::FilesDiffer, ErrorStatus(*machine));
    EXPECT_TRUE(
        machine.load()->ErrorProperty().contains(QLatin1String("Waveform files comparaison failed!")));
}

TEST_F(IS_StateMachineMvD1SingleShotTest, WhileArmedItAnswersByStateAndAStopClosesTheFiles)
{
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[simTrigRate=0]")).startsWith(QStringLiteral("[info=")));
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_TRUE(
        Eventually([machine] { return machine->StateValue() == IS_StateMachineBase::AcquisitionRunning; }));
    EXPECT_TRUE(machine->IsAcquisitionRunning());
    EXPECT_TRUE(kx823->IsProtected());
    EXPECT_EQ(QStringLiteral("[warning=[status=-2146817783][msg=\"Instrument is currently busy in the "
                             "'acquisition running' state\"]]"),
              machine->Unlock());
    EXPECT_EQ(QStringLiteral("[warning=[status=663555][msg=\"Instrument Finder command not supported in "
                             "Single Shot\"]]"),
              kx823->InstrumentFinder(2));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (Read Mode)\"]]"), machine->Run(4));
    EXPECT_EQ(IS_StateMachineBase::ReadMode, machine->CommandValue());
    machine->RequestStop();
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_FALSE(machine->IsAcquisitionRunning());
    EXPECT_EQ(0, ErrorStatus(*machine));
    EXPECT_LE(1, MvDriverDouble::Calls("MorvnD1_stopAcquisition"));
    // The stopped shot stays locked until it is unlocked (from idle); its
    // files are closed: the next shot makes its own.
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Unlocking\"]]"), machine->Unlock());
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_acquireExUnlock"));
    EXPECT_FALSE(machine->IsLocked());
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[simTrigRate=1000]")).startsWith(QStringLiteral("[info=")));
    machine = Shoot(*kx823, 5);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
}

// A shot asked for while the machine reads the temperature is answered as
// taken: it starts once the reading ends, and a stop asked for after it
// still cancels it.
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotAskedForWhileTheTemperatureIsReadStartsAfterTheReading)
{
    ExpectAShotAskedForDuringAHeldStepStartsAfterIt(false);
}

// A shot asked for while the machine calibrates is answered as taken as
// well: it starts once the calibration ends, and a stop asked for after it
// still cancels it.
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotAskedForWhileTheMachineCalibratesStartsAfterTheCalibration)
{
    // The stop first: a shot leaves the simulated digitizer locked, and a
    // locked machine does not calibrate.
    for (const bool stopAfterRun : {true, false}) {
        SCOPED_TRACE(stopAfterRun ? "run, then stop" : "run");
        MvDriverDouble::Reset();
        auto machine = OwnMachine();
        HeldCalibration calibration;
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Calibrating\"]]"), machine->Calibrate(false));
        ASSERT_TRUE(Eventually([&] { return calibration.Calls() > 0; }));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"), machine->Run(5));
        if (stopAfterRun) {
            machine->RequestStop();
        }
        calibration.Release();
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(stopAfterRun ? 0 : 1, MvDriverDouble::Calls("MorvnD1_acquireEx"));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        if (!stopAfterRun) {
            ExpectBothFilesEqual();
        }
        machine.reset();
    }
    MvDriverDouble::Reset();
}

// A shot asked for while the machine unlocks the digitizer is answered as
// taken too: it starts once the unlock ends, and a stop asked for after it
// still cancels it.
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotAskedForWhileTheMachineUnlocksStartsAfterTheUnlock)
{
    ExpectAShotAskedForDuringAHeldStepStartsAfterIt(true);
}

TEST_F(IS_StateMachineMvD1SingleShotTest, ALostModuleEndsInHardwareFailureReportedTwice)
{
    MvDriverDouble::ReplaceStatus("MorvnD1_acqDone", 0, MORVANE_ERROR_IO_READ);
    TakeLines();
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_TRUE(
        Eventually([machine] { return machine->StateValue() == IS_StateMachineBase::HardwareFailure; }));
    ASSERT_TRUE(machine->WaitForRest(PatienceMs));
    EXPECT_FALSE(machine->IsAcquisitionRunning());
    EXPECT_EQ(MORVANE_ERROR_IO_READ, ErrorStatus(*machine));
    EXPECT_EQ(2, Messages(TakeLines(), QStringLiteral("Error code: 0xBFFA48A1")).size());
}

// A failed shot whose stop fails too reports its own error a second time,
// then the stop's error, wherever the shot failed.
TEST_F(IS_StateMachineMvD1SingleShotTest, AFailedShotWhoseStopFailsReportsItsErrorTwice)
{
    struct Case
    {
        const char* refused;
        ViStatus status;
    };
    for (const Case& c : {Case{"MorvnD1_acquireEx", MORVANE_ERROR_NOT_SUPPORTED},
                          Case{"MorvnD1_acqDone", MORVANE_ERROR_OVERLOAD},
                          Case{"MorvnD1_readData", MORVANE_ERROR_NOT_SUPPORTED}}) {
        SCOPED_TRACE(c.refused);
        auto machine = FreshMachine();
        if (std::string_view(c.refused) == "MorvnD1_acqDone") {
            MvDriverDouble::Replace<decltype(MorvnD1_acqDone)>(
                "MorvnD1_acqDone", 0, [status = c.status](ViSession, ViBoolean* done) {
                    *done = 1;
                    return status;
                });
        } else {
            MvDriverDouble::ReplaceStatus(c.refused, 1, c.status);
        }
        MvDriverDouble::ReplaceStatus("MorvnD1_stopAcquisition", 0, MORVANE_ERROR_INSTRUMENT_RUNNING);
        TakeLines();
        ASSERT_TRUE(machine->Run(5).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*machine));
        const QStringList lines = TakeLines();
        const QString code = QStringLiteral("Error code: 0x%1")
                                 .arg(QString::number(static_cast<uint32_t>(c.status), 16).toUpper());
        EXPECT_EQ(2, Messages(lines, code).size()) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(1, Messages(lines, QStringLiteral("Error code: 0xBFFA48C5")).size());
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_RUNNING, ErrorStatus(*machine));
        MvDriverDouble::Reset();
    }
}

// The poll may say the acquisition ended and fail at once (an overload):
// the shot fails with that status and is not counted.
TEST_F(IS_StateMachineMvD1SingleShotTest, AnAcquisitionEndingWithAnErrorFailsTheShot)
{
    MvDriverDouble::Replace<decltype(MorvnD1_acqDone)>("MorvnD1_acqDone", 0, [](ViSession, ViBoolean* done) {
        *done = 1;
        return MORVANE_ERROR_OVERLOAD;
    });
    const int32_t counted = kx823->AcquisitionCount();
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(MORVANE_ERROR_OVERLOAD, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    EXPECT_FALSE(machine->IsAcquisitionRunning());
    EXPECT_EQ(counted, kx823->AcquisitionCount());
}

// A lost module leaves the machine in hardware failure, where every step
// does nothing: a read mode accepted there must not keep the worker
// stepping that state for ever; it rests again, still failed, and the
// instrument is not touched.
TEST_F(IS_StateMachineMvD1SingleShotTest, ARunGivenInHardwareFailureLeavesTheWorkerResting)
{
    MvDriverDouble::ReplaceStatus("MorvnD1_acqDone", 0, MORVANE_ERROR_IO_READ);
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_TRUE(Finished(*machine));
    ASSERT_EQ(QStringLiteral("hardware failure"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (Read Mode)\"]]"), machine->Run(4));
    EXPECT_TRUE(Finished(*machine));
    EXPECT_EQ(QStringLiteral("hardware failure"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(QStringLiteral("Stop"), machine->CommandName());
    EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_restoreInternalRegisters"));
}

// A shot takes the channel arrays under the names the live run had
// registered, with a layout of its own (two blocks where the live run
// stores automatically into more; the recovery's pad when read again): the
// live run after it reads into the arrays that clients find, not into the
// ones it had before.
TEST_F(IS_StateMachineMvD1SingleShotTest, ALiveRunAfterAShotReadsIntoTheArraysClientsFind)
{
    // Where the first segment of channel 1 was last read to.
    std::atomic<const void*> readTo{nullptr};
    MvDriverDouble::Replace<ReadData>(
        "MorvnD1_readData", 0,
        [&readTo](ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                  MvDataDescriptor* descriptor, ViAddr segments) {
            if (channel == 1 && parameters->firstSegment == 0) {
                readTo = data;
            }
            return MvDriverDouble::Driver<ReadData>("MorvnD1_readData")(handle, channel, parameters, data,
                                                                        descriptor, segments);
        });
    const auto liveRun = [this] {
        EXPECT_TRUE(kx823->ActivateStateMachine(0).startsWith(QStringLiteral("[info=")));
        IS_StateMachineBase* const live = kx823->ActiveStateMachine();
        live->Run(1);
        EXPECT_TRUE(Finished(*live));
        EXPECT_EQ(0, ErrorStatus(*live)) << live->ErrorProperty().toStdString();
    };
    struct Case
    {
        const char* name;
        bool autoStore;
        bool readAgain;
    };
    for (const Case& c : {Case{"auto-store, a shot", true, false}, Case{"a shot read again", false, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0,
                  kx823->SetAttributeValueText(QStringLiteral("rnAutoStoreEnable"),
                                               c.autoStore ? QStringLiteral("on") : QStringLiteral("off")));
        kx823->SetChannelAttributeLong(Z_String("nbBufferBlocks"), 4, 0);
        liveRun();
        IS_StateMachineBase* machine = Shoot(*kx823, 5);
        ASSERT_NE(nullptr, machine);
        ASSERT_TRUE(Finished(*machine));
        ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
        if (c.readAgain) {
            machine = Shoot(*kx823, 4);
            ASSERT_TRUE(Finished(*machine));
            ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
            QFile::remove(DataFile(RunPath()));
            QFile::remove(DataFile(TempPath()));
        }
        EXPECT_TRUE(machine->Unlock().startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*machine));
        readTo = nullptr;
        liveRun();
        const auto array =
            IS_MemoryManager::instance()->FindWaveform(QStringLiteral("CHS::%1::ch1").arg(serial));
        const auto pool = IS_MemoryManager::instance()->FindPool(serial);
        ASSERT_NE(nullptr, array);
        ASSERT_NE(nullptr, pool);
        ASSERT_NE(nullptr, readTo.load());
        int32_t filled = -1;
        for (int32_t block = 0; block < pool->BlockCount(); ++block) {
            if (pool->StateOf(block) == IS_WaveformProducerConsumerBase::Filled) {
                filled = block;
            }
        }
        ASSERT_LE(0, filled);
        EXPECT_EQ(static_cast<const void*>(array->Data(0, filled)), readTo.load());
        EXPECT_EQ(c.autoStore ? 4 : 2, pool->BlockCount());
    }
}

namespace {

using D1AcqDone = decltype(MorvnD1_acqDone);
using D1DeviceCall = decltype(MorvnD1_stopAcquisition);

} // namespace

// The stop of the shot (of a stop request, or of a failed arm check) is
// where requests come while the device stops, in the machine's own thread
// here: a run given then is served from idle once the digitizer stopped; a
// stop given after that run ends it there, and is not forgotten by the idle
// step, which would start the shot the client had cancelled. The double's
// stop also unlocks, so that a shot served after it goes through.
TEST_F(IS_StateMachineMvD1SingleShotTest, ARunGivenWhileTheDigitizerStopsIsServedUnlessAStopFollowsIt)
{
    for (const bool failedArm : {false, true}) {
        for (const ShotRequestSequence& sequence : ShotRequestSequence::All()) {
            SCOPED_TRACE(std::string(failedArm ? "the stop after a failed arm check: " : "a stop: ") +
                         sequence.name);
            auto machine = FreshMachine();
            machine->armState = failedArm ? 1 : -1;
            std::atomic<bool> holdTrigger{!failedArm};
            std::atomic<bool> given{false};
            QStringList replies;
            MvDriverDouble::Replace<D1AcqDone>("MorvnD1_acqDone", 0, [&](ViSession handle, ViBoolean* done) {
                if (holdTrigger) {
                    *done = 0;
                    return VI_SUCCESS;
                }
                return MvDriverDouble::Driver<D1AcqDone>("MorvnD1_acqDone")(handle, done);
            });
            MvDriverDouble::Replace<D1DeviceCall>("MorvnD1_stopAcquisition", 0, [&](ViSession handle) {
                if (!given.exchange(true)) {
                    replies = sequence.GiveTo(*machine);
                    machine->armState = -1;
                    holdTrigger = false;
                }
                const ViStatus status =
                    MvDriverDouble::Driver<D1DeviceCall>("MorvnD1_stopAcquisition")(handle);
                MvDriverDouble::Driver<D1DeviceCall>("MorvnD1_acquireExUnlock")(handle);
                return status;
            });
            EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"),
                      machine->Run(5));
            if (!failedArm) {
                ASSERT_TRUE(Eventually(
                    [&] { return machine->StateValue() == IS_StateMachineBase::AcquisitionRunning; }));
                machine->RequestStop();
            }
            ASSERT_TRUE(Finished(*machine))
                << "state " << machine->StateValue() << ", command " << machine->CommandValue();
            ASSERT_TRUE(given);
            EXPECT_TRUE(ShotRequestSequence::AllTaken(replies))
                << replies.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
            EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
            EXPECT_FALSE(machine->IsAcquisitionRunning());
            EXPECT_EQ(sequence.served ? 2 : 1, MvDriverDouble::Calls("MorvnD1_acquireEx"));
            EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_restoreInternalRegisters"));
            if (sequence.served) {
                EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
                ExpectBothFilesEqual();
            } else {
                EXPECT_EQ(failedArm ? IS_Status::UnexpectedTrigger : 0, ErrorStatus(*machine))
                    << machine->ErrorProperty().toStdString();
            }
            machine.reset();
        }
    }
    MvDriverDouble::Reset();
}

// A shot given after the wait saw a stop and before it ends the shot is
// the later request: the armed shot is stopped, and the one given is made
// from idle once the digitizer stopped, as one given while it stops. The
// double's stop also unlocks, so that the shot made after it goes through.
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotGivenAsTheWaitEndsItsShotForAStopIsMade)
{
    // The shot given as the wait goes to stop the shot for the stop it saw.
    class RunAtStop : public ArmedD1SingleShot
    {
    public:
        using ArmedD1SingleShot::ArmedD1SingleShot;
        int32_t StopAcquisition() override
        {
            if (StateValue() == AcquisitionRunning && !given.exchange(true)) {
                reply = Run(5);
            }
            return ArmedD1SingleShot::StopAcquisition();
        }
        std::atomic<bool> given{false};
        QString reply;
    };
    MvDriverDouble::Reset();
    MvDriverDouble::Driver<D1DeviceCall>("MorvnD1_acquireExUnlock")(kx823->Handle());
    RunAtStop machine(*kx823);
    machine.SetRunDirectory(QDir::toNativeSeparators(RunPath()));
    ASSERT_TRUE(Finished(machine));
    std::atomic<bool> holdTrigger{true};
    MvDriverDouble::Replace<D1AcqDone>("MorvnD1_acqDone", 0, [&](ViSession handle, ViBoolean* done) {
        if (holdTrigger) {
            *done = 0;
            return VI_SUCCESS;
        }
        return MvDriverDouble::Driver<D1AcqDone>("MorvnD1_acqDone")(handle, done);
    });
    MvDriverDouble::Replace<D1DeviceCall>("MorvnD1_stopAcquisition", 0, [&](ViSession handle) {
        holdTrigger = false;
        const ViStatus status = MvDriverDouble::Driver<D1DeviceCall>("MorvnD1_stopAcquisition")(handle);
        MvDriverDouble::Driver<D1DeviceCall>("MorvnD1_acquireExUnlock")(handle);
        return status;
    });
    machine.Run(5);
    ASSERT_TRUE(Eventually([&] { return machine.StateValue() == IS_StateMachineBase::AcquisitionRunning; }));
    machine.RequestStop();
    ASSERT_TRUE(Eventually([&] { return machine.given.load(); }));
    ASSERT_TRUE(Finished(machine)) << "state " << machine.StateValue() << ", command "
                                   << machine.CommandValue();
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"), machine.reply);
    EXPECT_EQ(IS_StateMachineBase::NoCommand, machine.CommandValue());
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_stopAcquisition"));
    EXPECT_EQ(2, MvDriverDouble::Calls("MorvnD1_acquireEx"));
    ExpectBothFilesEqual();
    MvDriverDouble::Reset();
}

// Requests given from inside each driver call of a shot, in the machine's
// own thread (the moment a request meets the machine in the middle of that
// call): the commands that need an idle machine are refused with their
// statuses and leave the shot to complete; a stop before the data are
// complete ends the shot at its wait and leaves no complete data, a stop
// once they are is answered but the shot is kept whole. Every case ends
// idle, without a command.
TEST_F(IS_StateMachineMvD1SingleShotTest, RequestsFromInsideEachCallOfAShotAreRefusedOrServedAsAnswered)
{
    struct Point
    {
        const char* call;
        int32_t state;
        bool dataComplete;
    };
    const std::vector<Point> points = {
        {"MorvnD1_getAcqStatus", IS_StateMachineBase::CheckInstrument, false},
        {"MorvnD1_acquireEx", IS_StateMachineBase::PreparingAcquisition, false},
        {"MorvnD1_getAcqStatus", IS_StateMachineBase::CheckingArm, false},
        {"MorvnD1_readData", IS_StateMachineBase::AcquisitionComplete, true},
        {"MorvnD1_readData", IS_StateMachineBase::ForceSecondReading, true}};
    struct Request
    {
        const char* name;
        std::function<QString(IS_StateMachineBase&)> give;
        // The reply's start, "%1" the state's name; empty for "Stopped".
        const char* refusal;
    };
    const std::vector<Request> requests = {
        {"stop", [](IS_StateMachineBase& m) { return m.RequestStop(); }, ""},
        {"unlock", [](IS_StateMachineBase& m) { return m.Unlock(); },
         "[warning=[status=-2146817783][msg=\"Instrument is currently busy in the '%1' state\"]]"},
        {"calibrate", [](IS_StateMachineBase& m) { return m.Calibrate(true); },
         "[warning=[status=-2146817783][msg=\"Instrument is currently busy\"]]"},
        {"temperature", [](IS_StateMachineBase& m) { return m.UpdateTemperature(); },
         "[warning=[status=-2146817782][msg=\"Single shot state machine is busy\"]]"},
        {"finder", [](IS_StateMachineBase& m) { return m.InstrumentFinder(2); },
         "[warning=[status=663555][msg=\"Instrument Finder command not supported in Single Shot\"]]"}};
    for (const Point& point : points) {
        for (const Request& request : requests) {
            SCOPED_TRACE(testing::Message()
                         << request.name << " in " << point.call << " of state " << point.state);
            auto machine = FreshMachine();
            std::atomic<bool> given{false};
            QString reply;
            QString stateName;
            const auto in = [&](const char* call) {
                if (call == std::string(point.call) && machine->StateValue() == point.state &&
                    !given.exchange(true)) {
                    stateName = machine->StateName(IS_StateMachineBase::CurrentState);
                    reply = request.give(*machine);
                }
            };
            MvDriverDouble::Replace<GetAcqStatus>(
                "MorvnD1_getAcqStatus", 0,
                [&](ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third) {
                    in("MorvnD1_getAcqStatus");
                    return MvDriverDouble::Driver<GetAcqStatus>("MorvnD1_getAcqStatus")(handle, state, locked,
                                                                                        third);
                });
            MvDriverDouble::Replace<decltype(MorvnD1_acquireEx)>(
                "MorvnD1_acquireEx", 0,
                [&](ViSession handle, ViInt32 mode, ViInt32 flags, ViInt32 parameters, ViInt32 reserved) {
                    in("MorvnD1_acquireEx");
                    return MvDriverDouble::Driver<decltype(MorvnD1_acquireEx)>("MorvnD1_acquireEx")(
                        handle, mode, flags, parameters, reserved);
                });
            MvDriverDouble::Replace<ReadData>(
                "MorvnD1_readData", 0,
                [&](ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                    MvDataDescriptor* descriptor, ViAddr segments) {
                    in("MorvnD1_readData");
                    return MvDriverDouble::Driver<ReadData>("MorvnD1_readData")(handle, channel, parameters,
                                                                                data, descriptor, segments);
                });
            machine->Run(5);
            ASSERT_TRUE(Finished(*machine))
                << "state " << machine->StateValue() << ", command " << machine->CommandValue();
            ASSERT_TRUE(given);
            const bool stop = std::string(request.name) == "stop";
            EXPECT_EQ(stop ? QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]")
                           : QString::fromLatin1(request.refusal).arg(stateName),
                      reply);
            EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
            EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
            EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
            EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_acquireEx"));
            EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_acquireExUnlock"));
            EXPECT_EQ(0, MvDriverDouble::Calls("Morvn_calibrateEx"));
            const bool kept = !stop || point.dataComplete;
            EXPECT_EQ(kept ? 0 : 1, MvDriverDouble::Calls("MorvnD1_stopAcquisition"));
            if (kept) {
                ExpectBothFilesEqual();
            } else {
                // No data reach the destination (an empty file at most).
                EXPECT_GT(1000, FileContents(DataFile(RunPath())).size());
            }
            machine.reset();
        }
    }
    MvDriverDouble::Reset();
}

// A stop and then a shot given from inside a driver call while a shot is
// prepared or armed, or while the machine unlocks, calibrates or reads the
// temperature (in the machine's own thread, before it acts on the stop):
// both are answered as taken, and the later request is the one served. The
// shot under way goes on and is saved, or the shot is made once the command
// under way ends; nothing is stopped.
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotGivenAfterAStopNotYetActedOnIsMade)
{
    struct Point
    {
        const char* call;
        int32_t state;
        std::function<QString(IS_StateMachineBase&)> begin;
    };
    const auto shot = [](IS_StateMachineBase& m) { return m.Run(5); };
    const std::vector<Point> points = {{"MorvnD1_getAcqStatus", IS_StateMachineBase::CheckInstrument, shot},
                                       {"MorvnD1_acquireEx", IS_StateMachineBase::PreparingAcquisition, shot},
                                       {"MorvnD1_getAcqStatus", IS_StateMachineBase::CheckingArm, shot},
                                       {"MorvnD1_acqDone", IS_StateMachineBase::AcquisitionRunning, shot},
                                       {"MorvnD1_acquireExUnlock", IS_StateMachineBase::UnlockInstrument,
                                        [](IS_StateMachineBase& m) { return m.Unlock(); }},
                                       {"Morvn_calibrateEx", IS_StateMachineBase::Calibrating,
                                        [](IS_StateMachineBase& m) { return m.Calibrate(false); }},
                                       {"Morvn_getInstrumentInfo", IS_StateMachineBase::ReadingTemperature,
                                        [](IS_StateMachineBase& m) { return m.UpdateTemperature(); }}};
    for (const Point& point : points) {
        SCOPED_TRACE(testing::Message() << "inside " << point.call << " in state " << point.state);
        auto machine = FreshMachine();
        std::atomic<bool> given{false};
        QStringList replies;
        // True for the call in which the requests were given.
        const auto in = [&](const char* call) {
            if (call != std::string(point.call) || machine->StateValue() != point.state ||
                given.exchange(true)) {
                return false;
            }
            replies = ShotRequestSequence{"stop, run 5", {{true, 0}, {false, 5}}, true}.GiveTo(*machine);
            return true;
        };
        MvDriverDouble::Before<GetAcqStatus>("MorvnD1_getAcqStatus", [&] { in("MorvnD1_getAcqStatus"); });
        MvDriverDouble::Before<decltype(MorvnD1_acquireEx)>("MorvnD1_acquireEx",
                                                            [&] { in("MorvnD1_acquireEx"); });
        MvDriverDouble::Before<D1DeviceCall>("MorvnD1_acquireExUnlock",
                                             [&] { in("MorvnD1_acquireExUnlock"); });
        MvDriverDouble::Before<decltype(Morvn_calibrateEx)>("Morvn_calibrateEx",
                                                            [&] { in("Morvn_calibrateEx"); });
        MvDriverDouble::Before<decltype(Morvn_getInstrumentInfo)>("Morvn_getInstrumentInfo",
                                                                  [&] { in("Morvn_getInstrumentInfo"); });
        // The poll the requests were given in finds no trigger yet: the
        // machine sees the requests at its next step of the wait.
        MvDriverDouble::Replace<D1AcqDone>("MorvnD1_acqDone", 0, [&](ViSession handle, ViBoolean* done) {
            if (in("MorvnD1_acqDone")) {
                *done = 0;
                return VI_SUCCESS;
            }
            return MvDriverDouble::Driver<D1AcqDone>("MorvnD1_acqDone")(handle, done);
        });
        EXPECT_TRUE(point.begin(*machine).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*machine))
            << "state " << machine->StateValue() << ", command " << machine->CommandValue();
        ASSERT_TRUE(given);
        EXPECT_EQ(QStringList({QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]"),
                               QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]")}),
                  replies);
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_acquireEx"));
        EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_stopAcquisition"));
        ExpectBothFilesEqual();
        machine.reset();
    }
    MvDriverDouble::Reset();
}

// The instrument goes (the server's instruments go at a restart or the
// exit) while its shot is read after the trigger: the shot's files, made
// at its preparation under the names of the shot and of an earlier one,
// are either whole when the worker ends, or the shot was never taken. A
// worker that ended between the read and the save left the destination
// file half written.
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotReadWhenItsInstrumentGoesIsSavedWhole)
{
    for (const int32_t heldRead : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "read " << heldRead << " held");
        if (kx823 == nullptr) {
            kx823 = Open("KX823");
            ASSERT_NE(nullptr, kx823);
            ASSERT_TRUE(Calibrate(*kx823));
        }
        MvDriverDouble::Reset();
        const auto reached = std::make_shared<std::atomic<int32_t>>(0);
        MvDriverDouble::Replace<decltype(MorvnD1_readData)>(
            "MorvnD1_readData", 0,
            [reached, heldRead](ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                                MvDataDescriptor* descriptor, ViAddr segments) {
                // Each reading of the shot reads every channel once.
                static constexpr int32_t Channels = 4;
                if (++*reached == (heldRead - 1) * Channels + 1) {
                    QThread::msleep(300);
                }
                return MvDriverDouble::Driver<decltype(MorvnD1_readData)>("MorvnD1_readData")(
                    handle, channel, parameters, data, descriptor, segments);
            });
        IS_StateMachineBase* machine = Shoot(*kx823, 5);
        ASSERT_NE(nullptr, machine);
        ASSERT_TRUE(Eventually([&] { return reached->load() > (heldRead - 1) * 4; }));
        list.TakeAll();
        kx823 = nullptr;
        MvDriverDouble::Reset();
        ExpectBothFilesEqual();
        MVP_WaveformFileSummary summary;
        EXPECT_EQ(QString(), summary.Open(DataFile(RunPath())));
        EXPECT_EQ(1, summary.acquisitionCount);
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
    }
}

// A client's next requests can come while the idle step reads the status
// for a command it took a moment ago (an unlock, then the next shot): the
// command taken first is not dropped unseen. A shot asked for then runs once
// the unlock, calibration or temperature reading before it ended, as one
// asked for while they run, unless a stop follows it; an unlock asked for
// after a shot not yet begun is refused, as a calibration is. Before, the
// shot replaced the unlock (the digitizer stayed locked and the shot failed)
// or the calibration, and the unlock the shot.
TEST_F(IS_StateMachineMvD1SingleShotTest, RequestsBeforeTheIdleStepBeginsACommandDropNeither)
{
    using Request = std::function<QString(IS_StateMachineBase&)>;
    const Request shot = [](IS_StateMachineBase& m) { return m.Run(5); };
    const Request stop = [](IS_StateMachineBase& m) { return m.RequestStop(); };
    const Request unlock = [](IS_StateMachineBase& m) { return m.Unlock(); };
    const QString running = QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]");
    struct Case
    {
        const char* name;
        Request first;
        int32_t pending;
        std::vector<std::pair<Request, QString>> next;
        int32_t unlocks;
        int32_t calibrations;
        int32_t temperatures;
        int32_t shots;
    };
    const Case cases[] = {
        {"an unlock, then a shot", unlock, IS_StateMachineBase::Unlocking, {{shot, running}}, 1, 0, 0, 1},
        {"an unlock, then a shot and a stop",
         unlock,
         IS_StateMachineBase::Unlocking,
         {{shot, running}, {stop, QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]")}},
         1,
         0,
         0,
         0},
        {"an unlock, then another",
         unlock,
         IS_StateMachineBase::Unlocking,
         {{unlock, QStringLiteral("[info=[status=663554][msg=\"Unlocking\"]]")}},
         1,
         0,
         0,
         0},
        // The calibration reads the temperature it is made at.
        {"a calibration, then a shot",
         [](IS_StateMachineBase& m) { return m.Calibrate(false); },
         IS_StateMachineBase::Calibration,
         {{shot, running}},
         0,
         1,
         1,
         1},
        {"a temperature reading, then a shot",
         [](IS_StateMachineBase& m) { return m.UpdateTemperature(); },
         IS_StateMachineBase::Temperature,
         {{shot, running}},
         0,
         0,
         1,
         1},
        {"a shot, then an unlock",
         shot,
         IS_StateMachineBase::SingleShot,
         {{unlock,
           QStringLiteral(
               "[warning=[status=-2146817783][msg=\"Instrument is currently busy in the 'idle' state\"]]")}},
         0,
         0,
         0,
         1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto machine = FreshMachine();
        if (c.unlocks > 0) {
            // The digitizer as a shot leaves it: locked, stopped.
            MvDriverDouble::Driver<decltype(MorvnD1_acquireEx)>("MorvnD1_acquireEx")(kx823->Handle(), 1, 1, 0,
                                                                                     0);
            MvDriverDouble::Driver<D1DeviceCall>("MorvnD1_stopAcquisition")(kx823->Handle());
        }
        std::atomic<bool> given{false};
        QStringList replies;
        MvDriverDouble::Replace<GetAcqStatus>(
            "MorvnD1_getAcqStatus", 0,
            [&](ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third) {
                if (machine->StateValue() == IS_StateMachineBase::Idle &&
                    machine->CommandValue() == c.pending && !given.exchange(true)) {
                    for (const auto& request : c.next) {
                        replies.append(request.first(*machine));
                    }
                }
                return MvDriverDouble::Driver<GetAcqStatus>("MorvnD1_getAcqStatus")(handle, state, locked,
                                                                                    third);
            });
        std::atomic<int32_t> temperatures{0};
        MvDriverDouble::Replace<decltype(Morvn_getInstrumentInfo)>(
            "Morvn_getInstrumentInfo", 0, [&](ViSession handle, ViConstString query, ViAddr value) {
                if (std::string_view(query).starts_with("Temperature")) {
                    ++temperatures;
                }
                return MvDriverDouble::Driver<decltype(Morvn_getInstrumentInfo)>("Morvn_getInstrumentInfo")(
                    handle, query, value);
            });
        EXPECT_TRUE(c.first(*machine).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*machine))
            << "state " << machine->StateValue() << ", command " << machine->CommandValue();
        ASSERT_TRUE(given);
        ASSERT_EQ(c.next.size(), static_cast<size_t>(replies.size()));
        for (size_t index = 0; index < c.next.size(); ++index) {
            EXPECT_EQ(c.next[index].second, replies[static_cast<qsizetype>(index)]);
        }
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(c.unlocks, MvDriverDouble::Calls("MorvnD1_acquireExUnlock"));
        EXPECT_EQ(c.calibrations, MvDriverDouble::Calls("Morvn_calibrateEx"));
        EXPECT_EQ(c.temperatures, temperatures.load());
        EXPECT_EQ(c.shots, MvDriverDouble::Calls("MorvnD1_acquireEx"));
        if (c.shots > 0) {
            ExpectBothFilesEqual();
        }
        machine.reset();
    }
    MvDriverDouble::Reset();
}

// A stop given just after the idle step read a shot or a read, before the
// step begins it, and a calibration given after the stop: the client was
// told "Stopped" and "Calibrating", so the digitizer is neither armed nor
// read back, and the calibration is made.
TEST_F(IS_StateMachineMvD1SingleShotTest, AStopAndACalibrationAsTheIdleStepBeginsAShotEndAsAnswered)
{
    class StoppedAsBegun : public ArmedD1SingleShot
    {
    public:
        using ArmedD1SingleShot::ArmedD1SingleShot;

        int32_t EnterCheckInstrument() override
        {
            StopAndCalibrate();
            return ArmedD1SingleShot::EnterCheckInstrument();
        }
        int32_t EnterReadyForRecovery() override
        {
            StopAndCalibrate();
            return ArmedD1SingleShot::EnterReadyForRecovery();
        }

        std::atomic<bool> given{false};
        QString stop;
        QString calibration;

    private:
        void StopAndCalibrate()
        {
            if (!given.exchange(true)) {
                stop = RequestStop();
                calibration = Calibrate(false);
            }
        }
    };
    struct Case
    {
        const char* name;
        int32_t mode;
    };
    const Case cases[] = {{"a shot", 5}, {"a read", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MvDriverDouble::Reset();
        MvDriverDouble::Driver<decltype(MorvnD1_acquireExUnlock)>("MorvnD1_acquireExUnlock")(kx823->Handle());
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
        auto machine = std::make_unique<StoppedAsBegun>(*kx823);
        machine->SetRunDirectory(QDir::toNativeSeparators(RunPath()));
        ASSERT_TRUE(Finished(*machine));
        EXPECT_TRUE(machine->Run(c.mode).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Eventually([&machine] { return machine->given.load(); }));
        ASSERT_TRUE(Finished(*machine))
            << "state " << machine->StateValue() << ", command " << machine->CommandValue();
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]"), machine->stop);
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Calibrating\"]]"), machine->calibration);
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(1, MvDriverDouble::Calls("Morvn_calibrateEx"));
        EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_acquireEx"));
        EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_restoreInternalRegisters"));
        EXPECT_EQ(QString(), DataFile(RunPath()));
        EXPECT_EQ(IS_StateMachineBase::Idle, machine->StateValue());
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        machine.reset();
    }
    MvDriverDouble::Reset();
}

// A run given while the shot is prepared, after the experiment was renamed:
// the shot takes it, and keeps the folder it began with for all its files.
// Before, the configuration stayed in the first folder while the recovery
// information and the data went to the second.
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotKeepsItsFolderWhenARunDuringItsPreparationNamesAnother)
{
    ASSERT_EQ(0,
              kx823->SetAttributeValueText(QStringLiteral("rnDestination"), PathOf(QStringLiteral("data"))));
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("first")));
    ASSERT_TRUE(kx823->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
    IS_StateMachineBase* const machine = kx823->ActiveStateMachine();
    std::atomic<bool> renamed{false};
    std::atomic<bool> given{false};
    QString reply;
    // As the instrument is checked (the experiment's name may change then).
    MvDriverDouble::Replace<GetAcqStatus>(
        "MorvnD1_getAcqStatus", 0, [&](ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third) {
            if (machine->StateValue() == IS_StateMachineBase::CheckInstrument && !renamed.exchange(true)) {
                kx823->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("second"));
            }
            return MvDriverDouble::Driver<GetAcqStatus>("MorvnD1_getAcqStatus")(handle, state, locked, third);
        });
    // Before the configuration's save.
    std::atomic<bool> givenFirst{false};
    QString firstReply;
    MvDriverDouble::Replace<decltype(MorvnD1_acquireEx)>(
        "MorvnD1_acquireEx", 0, [&](ViSession handle, ViInt32 a, ViInt32 b, ViInt32 c, ViInt32 d) {
            if (machine->StateValue() == IS_StateMachineBase::PreparingAcquisition &&
                !givenFirst.exchange(true)) {
                firstReply = kx823->Run(5);
            }
            return MvDriverDouble::Driver<decltype(MorvnD1_acquireEx)>("MorvnD1_acquireEx")(handle, a, b, c,
                                                                                            d);
        });
    // Between the configuration's save and the recovery information's.
    MvDriverDouble::Replace<decltype(Morvn_getInstrumentInfo)>(
        "Morvn_getInstrumentInfo", 0, [&](ViSession handle, ViConstString query, ViAddr value) {
            if (machine->StateValue() == IS_StateMachineBase::PreparingAcquisition && !given.exchange(true)) {
                reply = kx823->Run(5);
            }
            return MvDriverDouble::Driver<decltype(Morvn_getInstrumentInfo)>("Morvn_getInstrumentInfo")(
                handle, query, value);
        });
    EXPECT_TRUE(kx823->Run(5).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(Finished(*machine));
    ASSERT_TRUE(renamed);
    ASSERT_TRUE(given);
    ASSERT_TRUE(givenFirst);
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"), firstReply);
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"), reply);
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    const QString data =
        IS_InstrumentServer::instance()->GeneratedFileName(kx823->Identity()) + QStringLiteral(".h5");
    EXPECT_EQ((QStringList{QStringLiteral("InstrConf_%1.MvConfig").arg(serial),
                           QStringLiteral("InstrRecoveryInfo_%1.txt").arg(serial), data}),
              QDir(PathOf(QStringLiteral("data/first"))).entryList(QDir::Files, QDir::Name));
    EXPECT_TRUE(QDir(PathOf(QStringLiteral("data/second"))).entryList(QDir::Files).isEmpty());
    MvDriverDouble::Reset();
}

// A recovery keeps the folder it began with: a run given as its step begins
// (which this recovery takes) names another folder, and the recovery's data
// file must not go there, where that folder's own shot writes its files.
TEST_F(IS_StateMachineMvD1SingleShotTest, ARecoveryKeepsItsFolderWhenARunAsItBeginsNamesAnother)
{
    IS_StateMachineBase* const shot = Shoot(*kx823, 5);
    ASSERT_NE(nullptr, shot);
    ASSERT_TRUE(Finished(*shot));
    ASSERT_EQ(0, ErrorStatus(*shot)) << shot->ErrorProperty().toStdString();
    QFile::remove(DataFile(RunPath()));
    QFile::remove(DataFile(TempPath()));
    const QString other = PathOf(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    HeldAtState<ArmedD1SingleShot, IS_StateMachineBase::ReadyForRecovery> machine(*kx823);
    ASSERT_TRUE(Finished(machine));
    machine.SetRunDirectory(QDir::toNativeSeparators(RunPath()));
    machine.hold = true;
    EXPECT_TRUE(machine.Run(4).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
    machine.SetRunDirectory(QDir::toNativeSeparators(other));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (Read Mode)\"]]"), machine.Run(4));
    machine.release = true;
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_restoreInternalRegisters"));
    EXPECT_NE(QString(), DataFile(RunPath()));
    EXPECT_EQ(QStringList(), QDir(other).entryList(QDir::Files));
}

// A stop given before the idle step begins the unlock it took (with the shot
// given after that unlock) cancels the shot: the idle step forgets the stop
// request as it begins, so the shot kept for the unlock's end must go with
// the stop itself.
TEST_F(IS_StateMachineMvD1SingleShotTest, AStopBeforeTheIdleStepBeginsAnUnlockCancelsTheShotKeptForIt)
{
    MvDriverDouble::Reset();
    // The digitizer as a shot leaves it: locked, stopped.
    MvDriverDouble::Driver<decltype(MorvnD1_acquireEx)>("MorvnD1_acquireEx")(kx823->Handle(), 1, 1, 0, 0);
    MvDriverDouble::Driver<D1DeviceCall>("MorvnD1_stopAcquisition")(kx823->Handle());
    HeldAtState<ArmedD1SingleShot, IS_StateMachineBase::Idle> machine(*kx823);
    machine.SetRunDirectory(QDir::toNativeSeparators(RunPath()));
    ASSERT_TRUE(Finished(machine));
    machine.hold = true;
    EXPECT_TRUE(machine.Unlock().startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"), machine.Run(5));
    EXPECT_TRUE(machine.RequestStop().startsWith(QStringLiteral("[info=")));
    machine.release = true;
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_acquireExUnlock"));
    EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_acquireEx"));
    MvDriverDouble::Reset();
}

// An Unlock leaves the live machine at once; the stop it asks for is served
// by the live machine's next step, held here as it begins (in a run, a
// temperature reading or an auto-setup), or after the poll of an auto run's
// wait under way, which answers as read before the trigger came. A shot
// armed meanwhile holds the digitizer locked: the left machine's stop, or
// its forced trigger, would end the shot's acquisition before the shot's
// trigger came, and the shot would read and save it as taken; the start of
// the run, refused by the lock, would fail into a stop as well, and the
// auto-setup would acquire and read over the shot's acquisition.
TEST_F(IS_StateMachineMvD1SingleShotTest, TheLiveMachineLeftByAnUnlockEndsNoShotArmedSince)
{
    using Live = IS_StateMachineMvD1Live;
    // Passed by the live machine's poll in the auto run's case.
    StepLatch pollLatch;
    std::atomic<bool> holdPoll{false};
    struct Case
    {
        const char* name;
        HeldMachineMaker<Live> make;
        std::function<QString(Live&)> start;
        // A live acquisition was started: its trigger comes before the
        // Unlock, so that the shot can arm.
        bool started;
    };
    const auto run = [](Live& m) { return m.Run(2); };
    const Case cases[] = {
        {"a run's start", HeldMachineAt<Live, IS_StateMachineBase::StartingAcquisition>(), run, false},
        {"a run's wait", HeldMachineAt<Live, IS_StateMachineBase::AcquisitionStarted>(), run, true},
        {"a run's read", HeldMachineAt<Live, IS_StateMachineBase::AcquisitionComplete>(), run, true},
        {"a run's reading", HeldMachineAt<Live, IS_StateMachineBase::ReadingTemperature>(), run, true},
        {"a temperature reading", HeldMachineAt<Live, IS_StateMachineBase::ReadingTemperature>(),
         [](Live& m) { return m.UpdateTemperature(); }, false},
        {"an auto-setup", HeldMachineAt<Live, IS_StateMachineBase::InAutoSetup>(),
         [](Live& m) { return m.AutoSetup(0, 0); }, false},
        {"an auto run's poll",
         [&](IS_InstrumentBase& instrument, StepLatch*& latch) {
             latch = &pollLatch;
             holdPoll = true;
             return std::make_unique<Live>(instrument);
         },
         [](Live& m) { return m.Run(3); }, true}};
    IS_StateMachineBase* const live = kx823->ActiveStateMachine();
    ASSERT_NE(nullptr, live);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MvDriverDouble::Reset();
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
        pollLatch.reached = false;
        pollLatch.release = false;
        holdPoll = false;
        StepLatch* latch = nullptr;
        const std::unique_ptr<Live> machine = test.make(*kx823, latch);
        const ActiveGuard restored = ActiveUntilEnd(*kx823, *machine, *latch, live);
        ASSERT_NE(nullptr, restored);
        // The shot's acquisition ends when the test lets it.
        std::atomic<bool> shotWaits{true};
        // The replaced poll refers to this case's locals: it goes with them,
        // also when a check ends the case early, before the restored live
        // machine polls again.
        const std::unique_ptr<void, void (*)(void*)> unreplaced(&shotWaits,
                                                                [](void*) { MvDriverDouble::Reset(); });
        MvDriverDouble::Replace<D1AcqDone>("MorvnD1_acqDone", 0, [&](ViSession handle, ViBoolean* done) {
            const ViStatus status = MvDriverDouble::Driver<D1AcqDone>("MorvnD1_acqDone")(handle, done);
            if (QThread::currentThread() == machine.get()) {
                if (holdPoll && !pollLatch.reached) {
                    pollLatch.Pass();
                    *done = 0;
                }
            } else if (shotWaits) {
                *done = 0;
            }
            return status;
        });
        latch->hold = true;
        ASSERT_TRUE(test.start(*machine).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Eventually([&] { return latch->reached.load(); }));
        if (test.started) {
            ASSERT_TRUE(Eventually([&] {
                ViBoolean done = 0;
                MvDriverDouble::Driver<D1AcqDone>("MorvnD1_acqDone")(kx823->Handle(), &done);
                return done != 0;
            }));
        }
        IS_StateMachineBase* shot = nullptr;
        ASSERT_NO_FATAL_FAILURE(ShootPastALeftMachine(
            *kx823, *machine, *latch,
            {"MorvnD1_stopAcquisition", "MorvnD1_acquire", "MorvnD1_forceTrig", "MorvnD1_readData"}, shot,
            [&] {
                if (holdPoll) {
                    // Past the time auto mode forces a trigger after.
                    QThread::msleep(static_cast<unsigned long>(Live::ForcedTriggerSeconds * 1000) + 50);
                }
            }));
        shotWaits = false;
        ASSERT_TRUE(Finished(*shot));
        EXPECT_EQ(0, ErrorStatus(*shot)) << shot->ErrorProperty().toStdString();
        ExpectBothFilesEqual();
        EXPECT_TRUE(shot->Unlock().startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*shot));
    }
}

// Left by an Unlock with no shot armed since, the live machine serves the
// stop the Unlock asked for on the digitizer, held here as its start or its
// wait begins: its acquisition must not go on under the single-shot machine.
TEST_F(IS_StateMachineMvD1SingleShotTest, TheLiveMachineLeftByAnUnlockWithNoShotStopsTheDigitizer)
{
    using Live = IS_StateMachineMvD1Live;
    const HeldMachineMaker<Live> makers[] = {HeldMachineAt<Live, IS_StateMachineBase::StartingAcquisition>(),
                                             HeldMachineAt<Live, IS_StateMachineBase::AcquisitionStarted>()};
    IS_StateMachineBase* const live = kx823->ActiveStateMachine();
    ASSERT_NE(nullptr, live);
    for (const HeldMachineMaker<Live>& make : makers) {
        StepLatch* latch = nullptr;
        const std::unique_ptr<Live> machine = make(*kx823, latch);
        const ActiveGuard restored = ActiveUntilEnd(*kx823, *machine, *latch, live);
        ASSERT_NE(nullptr, restored);
        ASSERT_NO_FATAL_FAILURE(UnlockPastALeftMachine(
            *kx823, *machine, *latch, [&machine] { return machine->Run(2); }, "MorvnD1_stopAcquisition"));
    }
}

// With the interrupt option the shot waits in the driver's interrupt wait
// and never polls, with or without the sleep before each wait, and saves
// its files as a polling shot does.
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotThatWaitsForItsInterruptIsSaved)
{
    IS_Options* options = IS_Options::instance();
    for (const bool sleep : {false, true}) {
        SCOPED_TRACE(sleep ? "sleeping" : "not sleeping");
        // The machine takes its way of waiting as it is made.
        options->SetValue(QStringLiteral("Performance/EnableIRQ"), 1);
        options->SetValue(QStringLiteral("Performance/EnableSleep"), sleep ? 1 : 0);
        auto machine = FreshMachine();
        options->SetValue(QStringLiteral("Performance/EnableIRQ"), 0);
        options->SetValue(QStringLiteral("Performance/EnableSleep"), 0);
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (SingleShot)\"]]"), machine->Run(5));
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(1, MvDriverDouble::Calls("MorvnD1_acquireEx"));
        EXPECT_LE(1, MvDriverDouble::Calls("MorvnD1_waitForEndOfAcquisition"));
        EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_acqDone"));
        ExpectBothFilesEqual();
    }
}

// An Unlock and a shot, or a stop, given while the auto-setup waits for one
// of its acquisitions (it always waits for the digitizer's interrupt; held
// here): the auto-setup measures on to its end under the instrument's mutex,
// then the left machine rests without an error and stops no shot armed
// since, and the shot arms; or the machine rests with no command.
TEST_F(IS_StateMachineMvD1SingleShotTest, RequestsGivenWhileTheAutoSetupWaitsEndAsAnswered)
{
    using Wait = decltype(MorvnD1_waitForEndOfAcquisition);
    IS_StateMachineBase* const live = kx823->ActiveStateMachine();
    ASSERT_NE(nullptr, live);
    for (const bool shoot : {false, true}) {
        SCOPED_TRACE(shoot ? "an unlock and a shot" : "a stop");
        MvDriverDouble::Reset();
        QFile::remove(DataFile(RunPath()));
        std::atomic<bool> held{true};
        std::atomic<bool> inside{false};
        MvDriverDouble::Replace<Wait>(
            "MorvnD1_waitForEndOfAcquisition", 0, [&](ViSession handle, ViInt32 timeout) {
                while (QThread::currentThread() == live && held) {
                    inside = true;
                    QThread::msleep(1);
                }
                return MvDriverDouble::Driver<Wait>("MorvnD1_waitForEndOfAcquisition")(handle, timeout);
            });
        ASSERT_TRUE(kx823->AutoSetup(0, 0).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Eventually([&] { return inside.load(); }));
        if (shoot) {
            EXPECT_TRUE(kx823->Unlock().contains(QLatin1String("Unlocking")));
            IS_StateMachineBase* const shot = kx823->ActiveStateMachine();
            ASSERT_NE(shot, live);
            ASSERT_EQ(shot, Shoot(*kx823, 5));
            held = false;
            EXPECT_TRUE(Eventually([shot] {
                return shot->StateValue() == IS_StateMachineBase::AcquisitionRunning ||
                       shot->CommandValue() == IS_StateMachineBase::NoCommand;
            }));
            ASSERT_TRUE(Finished(*live));
            EXPECT_EQ(0, ErrorStatus(*live)) << live->ErrorProperty().toStdString();
            EXPECT_EQ(0, ErrorStatus(*shot)) << shot->ErrorProperty().toStdString();
            ASSERT_TRUE(Finished(*shot));
            EXPECT_FALSE(DataFile(RunPath()).isEmpty());
            EXPECT_TRUE(shot->Unlock().startsWith(QStringLiteral("[info=")));
            ASSERT_TRUE(Finished(*shot));
            ASSERT_TRUE(kx823->ActivateStateMachine(0).startsWith(QStringLiteral("[info=")));
        } else {
            EXPECT_TRUE(kx823->Stop().contains(QLatin1String("Stopped")));
            held = false;
            ASSERT_TRUE(Finished(*live));
            EXPECT_EQ(0, ErrorStatus(*live)) << live->ErrorProperty().toStdString();
            EXPECT_EQ(IS_StateMachineBase::NoCommand, live->CommandValue());
            EXPECT_EQ(QStringLiteral("idle"), live->StateName(IS_StateMachineBase::CurrentState));
        }
        MvDriverDouble::Reset();
    }
}

// A digitizer's shot is no longer protected once its acquisition ended, and
// clients may change its settings while it reads and saves: the driver
// reads with the settings the acquisition was made with, so both files
// still hold the shot as it was acquired (its record length, gain and
// offsets), and the changes describe the next shot.
TEST_F(IS_StateMachineMvD1SingleShotTest, SettingsWrittenOnceAShotEndedLeaveItsStoredDataAsAcquired)
{
    IS_InstrumentServer& server = HandToServer();
    const int32_t id = kx823->InstrumentId();
    // The first channel's header in the destination file of the last shot,
    // once both files are equal.
    const auto stored = [this]() -> std::optional<MVP_FileStorageHDF5::TraceMetaData> {
        const QString destination = DataFile(RunPath());
        if (destination.isEmpty() || FileContents(destination) != FileContents(DataFile(TempPath()))) {
            return std::nullopt;
        }
        MVP_FileStorageHDF5 file(destination, false);
        QString traceId;
        MVP_FileStorageHDF5::TraceMetaData header{};
        if (!file.IsOpen() || !file.ReadChannelHeader(1, false, traceId, header, 1).isEmpty()) {
            return std::nullopt;
        }
        return header;
    };
    const QString arm = QStringLiteral("[samples=200][segments=2]");
    const QString fullScale = kx823->AttributeValueText(QStringLiteral("<ch1>chFullScale"));
    const auto shoot = [&](const std::function<void()>& inReading, int32_t reading) {
        MvDriverDouble::Reset();
        MvDriverDouble::Driver<decltype(MorvnD1_acquireExUnlock)>("MorvnD1_acquireExUnlock")(kx823->Handle());
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
        std::atomic<bool> given{!inReading};
        ASSERT_TRUE(kx823->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
        IS_StateMachineBase* const shooting = kx823->ActiveStateMachine();
        MvDriverDouble::Replace<ReadData>(
            "MorvnD1_readData", 0,
            [&](ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                MvDataDescriptor* descriptor, ViAddr segments) {
                if (shooting->StateValue() == reading && !given.exchange(true)) {
                    inReading();
                }
                return MvDriverDouble::Driver<ReadData>("MorvnD1_readData")(handle, channel, parameters, data,
                                                                            descriptor, segments);
            });
        IS_StateMachineBase* const machine = Shoot(*kx823, 5);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_TRUE(given);
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        MvDriverDouble::Reset();
    };
    ASSERT_NO_FATAL_FAILURE(shoot(nullptr, 0));
    const std::optional<MVP_FileStorageHDF5::TraceMetaData> acquired = stored();
    ASSERT_TRUE(acquired.has_value());
    ASSERT_EQ(200, acquired->nbrSamples);
    ASSERT_EQ(2, acquired->nbrSegments);
    struct Change
    {
        const char* name;
        const char* value;
    };
    for (const Change change :
         {Change{"<ch1>chFullScale", "0.5"}, Change{"<ch1>chOffset", "0.1"}, Change{"samples", "100"},
          Change{"segments", "1"}, Change{"<ch1>chTimeOffset", "3.5"}}) {
        for (const int32_t reading :
             {IS_StateMachineBase::AcquisitionComplete, IS_StateMachineBase::ForceSecondReading}) {
            SCOPED_TRACE(testing::Message() << change.name << " written in the reading of state " << reading);
            ASSERT_TRUE(kx823->ConfigureFromText(arm).startsWith(QStringLiteral("[info=")));
            ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chFullScale"), fullScale));
            ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chOffset"), QStringLiteral("0")));
            ASSERT_EQ(0,
                      kx823->SetAttributeValueText(QStringLiteral("<ch1>chTimeOffset"), QStringLiteral("0")));
            QString reply = QStringLiteral("none");
            ASSERT_NO_FATAL_FAILURE(shoot(
                [&] {
                    reply = server.SetAttribute(id, QString::fromLatin1(change.name),
                                                QString::fromLatin1(change.value));
                },
                reading));
            EXPECT_EQ(QString(), reply);
            const std::optional<MVP_FileStorageHDF5::TraceMetaData> shot = stored();
            ASSERT_TRUE(shot.has_value()) << "no equal files";
            EXPECT_EQ(acquired->nbrSamples, shot->nbrSamples);
            EXPECT_EQ(acquired->nbrSegments, shot->nbrSegments);
            EXPECT_EQ(acquired->gain, shot->gain);
            EXPECT_EQ(acquired->offset, shot->offset);
            EXPECT_EQ(acquired->timeOffset, shot->timeOffset);
            ASSERT_TRUE(kx823->ActiveStateMachine()->Unlock().startsWith(QStringLiteral("[info=")));
            ASSERT_TRUE(Finished(*kx823->ActiveStateMachine()));
            // The change stands for the next shot.
            ASSERT_NO_FATAL_FAILURE(shoot(nullptr, 0));
            const std::optional<MVP_FileStorageHDF5::TraceMetaData> next = stored();
            ASSERT_TRUE(next.has_value());
            EXPECT_TRUE(next->nbrSamples != acquired->nbrSamples ||
                        next->nbrSegments != acquired->nbrSegments || next->gain != acquired->gain ||
                        next->offset != acquired->offset || next->timeOffset != acquired->timeOffset);
            ASSERT_TRUE(kx823->ActiveStateMachine()->Unlock().startsWith(QStringLiteral("[info=")));
            ASSERT_TRUE(Finished(*kx823->ActiveStateMachine()));
        }
    }
}

// The blocks a shot saved are published: a calibration that fails after
// the shot (once unlocked: a locked digitizer is not calibrated) passes the
// error step, which must leave the newest block to the reader (a client's
// trace read) that holds it.
TEST_F(IS_StateMachineMvD1SingleShotTest, AFailedCalibrationAfterAShotLeavesTheBlockAReaderHoldsToIt)
{
    IS_StateMachineBase* machine = Shoot(*kx823, 5);
    ASSERT_NE(nullptr, machine);
    ASSERT_TRUE(Finished(*machine));
    ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    ASSERT_TRUE(machine->Unlock().startsWith(QLatin1String("[info=")));
    ASSERT_TRUE(Finished(*machine));
    ASSERT_FALSE(machine->IsLocked());
    const auto pool = IS_MemoryManager::instance()->FindPool(serial);
    ASSERT_NE(nullptr, pool);
    ExpectARefusedCalibrationToLeaveTheHeldBlock(*machine, *pool);
}

// The driver's message of a failed file operation names the file: however
// long the path, the error is recorded with the driver's whole message,
// not with the machine's own word for the status.
TEST_F(IS_StateMachineMvD1SingleShotTest, AnErrorIsRecordedWithTheDriversWholeMessage)
{
    const auto machine = OwnMachine();
    ASSERT_TRUE(Finished(*machine));
    for (const std::string& file :
         MissingFiles(QDir(RunPath()).filePath(QStringLiteral("gone")).toStdString(),
                      {size_t{100}, size_t{199}, size_t{200}, size_t{256}, size_t{300}, size_t{4000}})) {
        SCOPED_TRACE(file.size());
        const ViStatus status = Morvn_calLoad(kx823->Handle(), file.c_str(), 2);
        ASSERT_EQ(MORVANE_ERROR_FILE_NOT_FOUND, status);
        const QString message = WholeDriverMessage(status);
        ASSERT_TRUE(message.endsWith(QString::fromStdString(file) + "' (No such file or directory)"))
            << message.toStdString();
        machine->HandleError(status);
        EXPECT_EQ(status, ErrorStatus(*machine));
        EXPECT_TRUE(machine->ErrorProperty().contains(message)) << machine->ErrorProperty().toStdString();
    }
}

// Requests given while a failed shot ends (held as its error step begins) end
// as their replies promised: a shot answered as running is made once the
// failed shot stopped, unless a stop follows it.
TEST_F(IS_StateMachineMvD1SingleShotTest, AShotGivenWhileAFailedShotEndsIsMadeUnlessAStopFollowsIt)
{
    for (const ShotRequestSequence& sequence : ShotRequestSequence::All()) {
        SCOPED_TRACE(sequence.name);
        MvDriverDouble::Reset();
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
        HeldAtState<ArmedD1SingleShot, IS_StateMachineBase::Error> machine(*kx823);
        machine.SetRunDirectory(QDir::toNativeSeparators(RunPath()));
        ASSERT_TRUE(Finished(machine));
        // The first shot fails before anything is armed.
        MvDriverDouble::ReplaceStatus("MorvnD1_acquireEx", 1, MORVANE_ERROR_INSTRUMENT_RUNNING);
        machine.hold = true;
        machine.Run(5);
        QStringList replies;
        ASSERT_TRUE(sequence.GiveWhileHeld(machine, machine, PatienceMs, replies))
            << replies.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(Finished(machine))
            << "state " << machine.StateValue() << ", command " << machine.CommandValue();
        EXPECT_EQ(sequence.served ? 2 : 1, MvDriverDouble::Calls("MorvnD1_acquireEx"));
        if (sequence.served) {
            EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
            ExpectBothFilesEqual();
            MvDriverDouble::Driver<decltype(MorvnD1_acquireExUnlock)>("MorvnD1_acquireExUnlock")(
                kx823->Handle());
        }
    }
    MvDriverDouble::Reset();
}

// The error step gives the machine's block back first. The release built
// the pool's name, a string that on a machine out of memory found none: its
// failure ended the step, "Memory allocation failed!" took the place of the
// failure the step followed, and the block the shot's read had taken, given
// up before the name was built, stayed in use for good, so the next shot
// found none. The release allocates nothing; the failure keeps its status,
// the block goes back and the next run goes through.
TEST_F(IS_StateMachineMvD1SingleShotTest, TheErrorStepGivesTheBlockBackWithoutAllocating)
{
    if (!counted_allocations::Available()) {
        GTEST_SKIP() << "allocations are counted through a sanitizer's allocator";
    }
    const std::vector<FailedRunCase> cases = {
        {"a shot whose read fails", CountedReleaseOn<ArmedD1SingleShot>(*kx823, RunPath()),
         "MorvnD1_readData", MORVANE_ERROR_READ_TIMEOUT, 5, true},
        {"a live run whose start is refused", CountedReleaseOn<IS_StateMachineMvD1Live>(*kx823),
         "MorvnD1_acquire", MORVANE_ERROR_INSTRUMENT_RUNNING, 1, false}};
    ExpectTheErrorStepToGiveTheBlockBackWithoutAllocating(cases, serial, [] {});
}

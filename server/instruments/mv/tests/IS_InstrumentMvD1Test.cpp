#include "CallBeside.h"
#include "HeldMachineCheck.h"
#include "IS_ChannelInfo.h"
#include "IS_Definitions.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentMvD1.h"
#include "IS_InstrumentServer.h"
#include "IS_ServerHooks.h"
#include "IS_InstrumentStateBase.h"
#include "IS_RoundToDigits.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "IS_TrSrcInfo.h"
#include "MachineWaits.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "MvDrvT3.h"
#include "MvDriverDouble.h"
#include "MvInstrumentFixture.h"
#include "MvStatusCodes.h"
#include "ScriptedStateMachine.h"
#include "ServerSignalRecorder.h"
#include "Z_Property.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A digitizer whose active machine a test may replace by a scripted one.
class SwitchableKX823 : public IS_InstrumentMvD1
{
public:
    using IS_InstrumentMvD1::IS_InstrumentMvD1;
    using IS_InstrumentMvD1::SetStateMachine;
};

// A digitizer whose activations hold beside another call, which knocks as
// it unlocks.
class HeldActivationKX823 : public IS_InstrumentMvD1
{
public:
    using IS_InstrumentMvD1::IS_InstrumentMvD1;

    QString ActivateStateMachine(int32_t kind) override
    {
        const QString reply = IS_InstrumentMvD1::ActivateStateMachine(kind);
        beside.Hold();
        return reply;
    }
    QString Unlock() override
    {
        beside.Knock(MachineMutex());
        return IS_InstrumentMvD1::Unlock();
    }

    CallBeside beside;
};

using HeldCheckKX823 = HeldMachineCheck<IS_InstrumentMvD1>;

int32_t StatusOf(const QString& reply)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("status=(-?\\d+)")).match(reply);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Whether the instrument's active machine reaches the state named within
// 10 s.
bool ActiveStateBecomes(IS_InstrumentBase& instrument, const char* name)
{
    return MachineWaits::Eventually(
        [&] {
            return instrument.ActiveStateMachine()->StateName(IS_StateMachineBase::CurrentState) ==
                   QLatin1String(name);
        },
        10000);
}

// Whether the instrument's acquisition started since the count and its
// machine shows it started: the machine shows a stopped acquisition's state
// for a while after the stop.
bool AcquiringSince(IS_InstrumentBase& instrument, int32_t starts)
{
    return MachineWaits::Eventually([&] { return MvDriverDouble::Calls("MorvnD1_acquire") > starts; },
                                    10000) &&
           ActiveStateBecomes(instrument, "acq started");
}

// Gives the instrument a run of the mode and waits until it acquires.
bool RunsAcquiring(IS_InstrumentServer& server, IS_InstrumentBase& instrument, int32_t mode)
{
    const int32_t starts = MvDriverDouble::Calls("MorvnD1_acquire");
    return !server.Run(instrument.InstrumentId(), mode).contains(QLatin1String("error")) &&
           AcquiringSince(instrument, starts);
}

// Morvn_getAttributeDouble fails for the attribute named, as a driver that
// cannot read it; the other reads reach the driver.
void FailDoubleReadsOf(const std::string& failing)
{
    using GetDouble = decltype(Morvn_getAttributeDouble);
    MvDriverDouble::Replace<GetDouble>(
        "Morvn_getAttributeDouble", 0,
        [failing](ViSession handle, ViInt32 channel, ViConstString attribute, ViReal64* value) {
            if (attribute == failing) {
                return MORVANE_ERROR_IO_READ;
            }
            return MvDriverDouble::Driver<GetDouble>("Morvn_getAttributeDouble")(handle, channel, attribute,
                                                                                 value);
        });
}

} // namespace

// Every MorvnD1_acqDone is held inside the driver call until the latch
// opens, so that the machine cannot take a stop in time. The latch outlives
// the test's frame for a late call.
struct AcqDoneLatch
{
    std::atomic<bool> shut{true};
    std::atomic<int32_t> reached{0};
};

std::shared_ptr<AcqDoneLatch> HoldAcqDone()
{
    const auto latch = std::make_shared<AcqDoneLatch>();
    using AcqDone = ViStatus(ViSession, ViBoolean*);
    MvDriverDouble::Replace<AcqDone>("MorvnD1_acqDone", 0, [latch](ViSession handle, ViBoolean* done) {
        ++latch->reached;
        while (latch->shut) {
            QThread::msleep(1);
        }
        return MvDriverDouble::Driver<AcqDone>("MorvnD1_acqDone")(handle, done);
    });
    return latch;
}

// After a while the instrument runs in normal mode and acquires; then it is
// stopped.
void ExpectRestsRunningInNormalMode(IS_InstrumentServer& server, IS_InstrumentBase& instrument)
{
    QThread::msleep(500);
    EXPECT_TRUE(MachineWaits::Eventually(
        [&] { return instrument.CommandName() == QLatin1String("Normal Mode"); }, 10000))
        << instrument.CommandName().toStdString();
    EXPECT_TRUE(ActiveStateBecomes(instrument, "acq started"));
    server.Stop(instrument.InstrumentId());
    EXPECT_TRUE(ActiveStateBecomes(instrument, "idle"));
}

class IS_InstrumentMvD1Test : public MvInstrumentFixture
{
protected:
    void SetUp() override
    {
        MvInstrumentFixture::SetUp();
        kx823 = dynamic_cast<IS_InstrumentMvD1*>(Open("KX823"));
        ASSERT_NE(nullptr, kx823);
    }

    double Read(const char* qualifiedName) { return kx823->AttributeValueText(qualifiedName).toDouble(); }

    using Items = std::vector<std::pair<QString, QString>>;

    // The items written as one configuration end as the same items written
    // one after the other: the state read after each way is the same.
    void ExpectConfiguredAsWrittenInTurn(const Items& items, const std::function<void()>& reset,
                                         const std::function<std::vector<double>()>& state)
    {
        QString configuration;
        for (const auto& [name, value] : items) {
            configuration += QStringLiteral("[%1=%2]").arg(name, value);
        }
        SCOPED_TRACE(configuration.toStdString());
        reset();
        for (const auto& [name, value] : items) {
            ASSERT_LE(kx823->SetAttributeValueText(name, value), MORVANE_WARN_SETUP_ADAPTED);
        }
        const std::vector<double> inTurn = state();
        reset();
        const QString reply = kx823->ConfigureFromText(configuration);
        ASSERT_FALSE(reply.startsWith(QLatin1String("[error="))) << reply.toStdString();
        const std::vector<double> configured = state();
        ASSERT_EQ(inTurn.size(), configured.size());
        for (size_t i = 0; i < inTurn.size(); ++i) {
            EXPECT_NEAR(inTurn[i], configured[i], 1e-9 * std::max(1.0, std::fabs(inTurn[i]))) << i;
        }
    }

    // The KX823 handed to the server without triggers: its acquisitions
    // never end by themselves.
    IS_InstrumentServer& ServeWithoutTriggers()
    {
        IS_InstrumentServer& server = HandToServer();
        EXPECT_EQ(VI_SUCCESS, Morvn_setAttributeDouble(kx823->Handle(), 0, "simTrigRate", 0.0));
        return server;
    }

    // A normal run given through the server, until the instrument has
    // acquired once more.
    static void RunNormallyUntilItAcquires(IS_InstrumentServer& server, IS_InstrumentBase& instrument)
    {
        const int32_t acquisitions = instrument.AcquisitionCount();
        ASSERT_FALSE(server.Run(instrument.InstrumentId(), IS_Definitions::RunNormal)
                         .contains(QLatin1String("error")));
        ASSERT_TRUE(
            MachineWaits::Eventually([&] { return instrument.AcquisitionCount() > acquisitions; }, 10000));
    }

    IS_InstrumentMvD1* kx823 = nullptr;
};

TEST_F(IS_InstrumentMvD1Test, TheLiveMachineIsActiveAndOnlyKindsZeroAndOneSwitch)
{
    EXPECT_TRUE(kx823->IsStateMachineActive(IS_Definitions::LiveStateMachine));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"No need to change the State Machine\"]]"),
              kx823->ActivateStateMachine(0));
    EXPECT_EQ(kx823->ActivateStateMachine(0), kx823->ActivateStateMachine(7));
    EXPECT_TRUE(kx823->IsStateMachineActive(IS_Definitions::LiveStateMachine));
    EXPECT_TRUE(kx823->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
    EXPECT_TRUE(kx823->IsStateMachineActive(IS_Definitions::SingleShotStateMachine));
    EXPECT_FALSE(kx823->IsStateMachineActive(IS_Definitions::LiveStateMachine));
    EXPECT_FALSE(kx823->IsStateMachineActive(2));
    // The shared run: modes 1-3 on the live machine; other modes are
    // refused.
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (Normal Mode)\"]]"), kx823->Run(2));
    EXPECT_TRUE(kx823->IsStateMachineActive(IS_Definitions::LiveStateMachine));
    kx823->Stop();
    EXPECT_EQ(static_cast<int32_t>(0x800A210Au), StatusOf(kx823->Run(9)));
}

TEST_F(IS_InstrumentMvD1Test, AutoSetupGoesToTheLiveMachineForAllOrUsedChannelsOnly)
{
    const QString done = QStringLiteral("[info=[status=663554][msg=\"Auto Setup done\"]]");
    // An auto-setup goes on in auto mode; the next one stops that run once
    // it acquires.
    const auto acquiresAgain = [this] {
        const int32_t count = kx823->AcquisitionCount();
        QElapsedTimer timer;
        timer.start();
        while (kx823->AcquisitionCount() <= count && timer.elapsed() < 10000) {
            std::this_thread::yield();
        }
        return kx823->AcquisitionCount() > count;
    };
    EXPECT_EQ(done, kx823->AutoSetup(0, 0));
    ASSERT_TRUE(acquiresAgain());
    EXPECT_EQ(done, kx823->AutoSetup(0, 3));
    ASSERT_TRUE(acquiresAgain());
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch3>channelUse"), QStringLiteral("off")));
    EXPECT_EQ(done, kx823->AutoSetup(0, 0));
    ASSERT_TRUE(acquiresAgain());
    EXPECT_EQ(QStringLiteral("[warning=[status=-2146819834][msg=\"Channel is not active\"]]"),
              kx823->AutoSetup(0, 3));
    EXPECT_EQ(static_cast<int32_t>(0x800A2106u), StatusOf(kx823->AutoSetup(0, 9)));
    // The change of machine waits for idle only a bounded while: under load
    // the stopped auto run may take longer to get there.
    kx823->Stop();
    ASSERT_TRUE(ActiveStateBecomes(*kx823, "idle"));
    ASSERT_TRUE(kx823->ActivateStateMachine(IS_Definitions::SingleShotStateMachine)
                    .startsWith(QStringLiteral("[info=")));
    EXPECT_EQ(-2146819835, StatusOf(kx823->AutoSetup(0, 0)));
}

TEST_F(IS_InstrumentMvD1Test, UnlockLeavesACalibratingMachineAndOtherwiseStopsItForTheSingleShotMachine)
{
    std::unique_ptr<IS_IdentityBase> identity = std::make_unique<IS_IdentityMv>(kx823->Handle(), 1);
    SwitchableKX823 second(std::move(identity));
    ScriptedStateMachine scripted(second);
    second.SetStateMachine(&scripted);
    scripted.SetCommandName(QStringLiteral("Calibration"));
    EXPECT_EQ(QStringLiteral("[error=[status=-2146817789][msg=\"Instrument is currently Calibrating.\"]]"),
              second.Unlock());
    EXPECT_EQ(&scripted, second.ActiveStateMachine());
    EXPECT_EQ(0, scripted.StopCount());
    scripted.SetCommandName(QStringLiteral("Normal Mode"));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Unlocking\"]]"), second.Unlock());
    EXPECT_EQ(1, scripted.StopCount());
    EXPECT_TRUE(second.IsStateMachineActive(IS_Definitions::SingleShotStateMachine));
    second.SetStateMachine(nullptr);
}

// An unlock from another thread right after a normal run activated the
// live machine: the run is the live machine's, and the unlock follows it,
// stopping it for the single-shot machine. The unlock switched in between
// and the run, reading the active machine again, went to the single-shot
// machine, which answered "Running ()" with nothing set.
TEST_F(IS_InstrumentMvD1Test, AnUnlockFromAnotherThreadFollowsTheRunThatActivatedTheLiveMachine)
{
    HeldActivationKX823 second(std::make_unique<IS_IdentityMv>(kx823->Handle(), 1));
    QString reply;
    QString unlockReply;
    second.beside.Run([&] { reply = second.Run(IS_Definitions::RunNormal); },
                      [&] { unlockReply = second.Unlock(); });
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (Normal Mode)\"]]"), reply);
    EXPECT_FALSE(unlockReply.contains(QLatin1String("error"))) << unlockReply.toStdString();
    EXPECT_TRUE(second.IsStateMachineActive(IS_Definitions::SingleShotStateMachine));
}

// A client's switch to the live machine while a normal run is given from
// another thread: the switch and the run's activation take turns, and the
// run goes on. The switch found the live machine inactive, and once the run
// had activated it, switched to it again: it stopped the run nobody stopped
// and answered "Activated the State Machine" for that.
TEST_F(IS_InstrumentMvD1Test, ASwitchToTheMachineARunActivatesMeanwhileLeavesTheRunGoing)
{
    HeldCheckKX823 second(std::make_unique<IS_IdentityMv>(kx823->Handle(), 1));
    ASSERT_TRUE(second.ActivateStateMachine(IS_Definitions::SingleShotStateMachine)
                    .contains(QLatin1String("Activated the State Machine")));
    EXPECT_EQ(QString(), second.SwitchBesideANormalRunLeavesItGoing());
    second.Stop();
    EXPECT_TRUE(ActiveStateBecomes(second, "idle"));
}

// A client's switch to the single-shot machine while an auto-setup is
// given from another thread: the switch follows the auto-setup and stops
// it, and the live machine rests once the auto-setup ends. The auto-setup
// found the live machine active before the switch and was given to it
// after: the live machine, no longer active, went on in auto mode beside
// the single-shot machine, and no switch back stopped it.
TEST_F(IS_InstrumentMvD1Test, AnAutoSetupGivenAsTheMachineSwitchesEndsWithTheLiveMachineResting)
{
    HeldCheckKX823 second(std::make_unique<IS_IdentityMv>(kx823->Handle(), 1));
    QString reply;
    second.beside.Run([&] { reply = second.AutoSetup(0, 0); },
                      [&] { second.ActivateStateMachine(IS_Definitions::SingleShotStateMachine); });
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Auto Setup done\"]]"), reply);
    // Back to the live machine, refused or not, it rests.
    second.ActivateStateMachine(IS_Definitions::LiveStateMachine);
    ASSERT_TRUE(second.IsStateMachineActive(IS_Definitions::LiveStateMachine));
    EXPECT_TRUE(MachineWaits::Eventually(
        [&] {
            return second.CommandName() == QLatin1String("Stop") &&
                   second.ActiveStateMachine()->StateName(IS_StateMachineBase::CurrentState) ==
                       QLatin1String("idle");
        },
        10000))
        << second.CommandName().toStdString();
    second.Stop();
    EXPECT_TRUE(ActiveStateBecomes(second, "idle"));
}

// A run given right after a calibration (before the idle step began it, or
// while it runs) waits for the calibration's end as its command: the live
// machine then names its command "Normal Mode" while it still calibrates.
// An unlock given then must still be refused, or the single-shot machine
// takes the instrument over in the middle of the calibration.
TEST_F(IS_InstrumentMvD1Test, UnlockIsRefusedWhileTheLiveMachineCalibratesWithARunToFollow)
{
    std::atomic<bool> hold{true};
    std::atomic<bool> inside{false};
    MvDriverDouble::Before<decltype(Morvn_calibrateEx)>("Morvn_calibrateEx", [&] {
        inside = true;
        while (hold) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::unique_ptr<void, std::function<void(void*)>> release(&hold, [&](void*) {
        hold = false;
        kx823->Stop();
        ActiveStateBecomes(*kx823, "idle");
        MvDriverDouble::Reset();
    });
    ASSERT_TRUE(kx823->StartCalibration(false).contains(QLatin1String("\"Calibrating\"")));
    // Kept before the idle step begins the calibration ("Running"), or
    // taken while it runs ("Run mode changed to"): either way it follows.
    ASSERT_TRUE(kx823->Run(IS_Definitions::RunNormal).contains(QLatin1String("(Normal Mode)")));
    ASSERT_TRUE(MachineWaits::Eventually([&] { return inside.load(); }, 10000));
    EXPECT_EQ(QStringLiteral("[error=[status=-2146817789][msg=\"Instrument is currently Calibrating.\"]]"),
              kx823->Unlock());
    EXPECT_TRUE(kx823->IsStateMachineActive(IS_Definitions::LiveStateMachine));
    hold = false;
    // The run follows the calibration.
    const int32_t acquisitions = kx823->AcquisitionCount();
    EXPECT_TRUE(MachineWaits::Eventually([&] { return kx823->AcquisitionCount() > acquisitions; }, 10000));
}

TEST(IS_InstrumentMvD1Input, TheInputTextNamesAChannelNotFollowedByADigit)
{
    struct Case
    {
        const char* input;
        int32_t channel;
        bool named;
    };
    for (const Case& item :
         {Case{"ch1ch3", 1, true}, Case{"ch1ch3", 2, false}, Case{"ch1ch3", 3, true},
          Case{"ch1ch3", 4, false}, Case{"ch10", 1, false}, Case{"ch10", 10, true}, Case{"CH2", 2, true},
          Case{"Ch1Ch2Ch3Ch4", 4, true}, Case{"ch12", 2, false}, Case{"ch2 ", 2, true}, Case{"", 1, false}}) {
        EXPECT_EQ(item.named,
                  IS_InstrumentMvD1::InputNamesChannel(QString::fromLatin1(item.input), item.channel))
            << item.input << " " << item.channel;
    }
}

TEST_F(IS_InstrumentMvD1Test, ThresholdsInVoltsBecomeLevelsInPercentOrMillivolts)
{
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("0.5")));
    double value = 0.25;
    Z_String text;
    EXPECT_EQ(0, kx823->SetThreshold1(2, &value, &text));
    EXPECT_EQ(0.25, kx823->TrSrcInfo(2)->Threshold1());
    EXPECT_EQ(50.0, kx823->AttributeDouble("trLevel1", 2));
    EXPECT_EQ(0.25, Read("<ch2>trThres1"));
    // A new full scale keeps the threshold in volts: the level follows.
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
    EXPECT_EQ(25.0, kx823->AttributeDouble("trLevel1", 2));
    EXPECT_EQ(0.25, Read("<ch2>trThres1"));

    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chFullScale"), QStringLiteral("1")));
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chOffset"), QStringLiteral("0.1")));
    value = 12.345678;
    EXPECT_EQ(0, kx823->SetRelThreshold1(1, &value, &text));
    EXPECT_EQ(12.3457, kx823->AttributeDouble("trLevel1", 1));
    EXPECT_EQ(0.223457, kx823->TrSrcInfo(1)->Threshold1());
    EXPECT_EQ(12.3457, Read("<ch1>trRelThres1"));
    EXPECT_EQ(static_cast<int32_t>(0x800A2104u), kx823->SetRelThreshold1(-1, &value, &text));
    EXPECT_EQ(static_cast<int32_t>(0x800A2102u), kx823->SetThreshold1(7, &value, &text));

    value = 0.3;
    EXPECT_EQ(0, kx823->SetThreshold1(-1, &value, &text));
    EXPECT_EQ(0.3, kx823->TrSrcInfo(-1)->Threshold1());
    EXPECT_EQ(kx823->AttributeDouble("trLevel1", -1) / 1000.0, Read("<ext1>trThres1"));
}

// The second level has attributes of its own: what they write goes to the
// driver's second level and leaves the first alone, and their ranges are
// those of the levels, in volts for the absolute one.
TEST_F(IS_InstrumentMvD1Test, TheSecondLevelsThresholdsWriteTheSecondLevelOnly)
{
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chFullScale"), QStringLiteral("1")));
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chOffset"), QStringLiteral("0.1")));
    const double firstLevel = kx823->AttributeDouble("trLevel1", 1);
    EXPECT_EQ(0,
              kx823->SetAttributeValueText(QStringLiteral("<ch1>trRelThres2"), QStringLiteral("-20.123456")));
    EXPECT_EQ(-20.1235, kx823->AttributeDouble("trLevel2", 1));
    EXPECT_EQ(firstLevel, kx823->AttributeDouble("trLevel1", 1));
    EXPECT_EQ(-20.1235, Read("<ch1>trRelThres2"));
    EXPECT_EQ(-0.101235, Read("<ch1>trThres2"));
    EXPECT_EQ(-0.101235, kx823->TrSrcInfo(1)->Threshold2());
    EXPECT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>trThres2"), QStringLiteral("0.35")));
    EXPECT_EQ(25.0, kx823->AttributeDouble("trLevel2", 1));
    EXPECT_EQ(firstLevel, kx823->AttributeDouble("trLevel1", 1));
    EXPECT_EQ(0.35, Read("<ch1>trThres2"));

    // The same ranges under the names asked for.
    const auto rangeOf = [&](const char* name) {
        return kx823->AttributeRangeText(QStringLiteral("<ch1>%1").arg(QLatin1String(name)))
            .replace(QLatin1String(name), QLatin1String("level"));
    };
    EXPECT_EQ(rangeOf("trRelThres2"), rangeOf("trRelThres1"));
    EXPECT_EQ(rangeOf("trThres2"), rangeOf("trThres1"));
    EXPECT_NE(rangeOf("trThres2"), rangeOf("trRelThres2"));
    // The levels' -50 % to 50 % of a 1 V full scale about 0.1 V.
    const QString volts = rangeOf("trThres2").simplified();
    EXPECT_TRUE(volts.contains(QStringLiteral("[min=-0.4] [max=0.6]"))) << volts.toStdString();
}

// A configuration holds the driver's updates back: an external clock
// frequency it writes waits there, and an external sampling rate written
// after it asks for its sparsing on that frequency, as it does written
// alone after the frequency.
TEST_F(IS_InstrumentMvD1Test, AnExternalRateConfiguredAfterItsClockFrequencyTakesTheSparsingOfThatFrequency)
{
    const double before = kx823->AttributeDouble("extInputFreq", 0);
    ASSERT_GT(before, 0.0);
    for (const double factor : {0.5, 2.0}) {
        SCOPED_TRACE(factor);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("extInputFreq"), QString::number(before)));
        const double frequency = before * factor;
        const double rate = frequency * kx823->AttributeDouble("extCkRatio", 0) *
                            kx823->AttributeDouble("convertersPerChan", 0) / 4.0;
        const QString configuration =
            QStringLiteral("[extInputFreq=%1][extSamplingRate=%2]")
                .arg(QString::number(frequency, 'g', 17), QString::number(rate, 'g', 17));
        const QString reply = kx823->ConfigureFromText(configuration);
        ASSERT_FALSE(reply.startsWith(QLatin1String("[error="))) << reply.toStdString();
        ASSERT_EQ(frequency, kx823->AttributeDouble("extInputFreq", 0));
        EXPECT_EQ(4.0, kx823->AttributeDouble("extSparsing", 0)) << reply.toStdString();
        EXPECT_NEAR(rate, Read("extSamplingRate"), 1e-9 * rate);
    }
}

// A sparsing or clock frequency configured after an external sampling rate
// ends as written alone after it: the sparsing written is the one kept, and
// a new frequency keeps the sparsing the rate asked for.
TEST_F(IS_InstrumentMvD1Test, ASparsingOrFrequencyConfiguredAfterAnExternalRateEndsAsWrittenInTurn)
{
    const double frequency = kx823->AttributeDouble("extInputFreq", 0);
    ASSERT_GT(frequency, 0.0);
    const double product =
        frequency * kx823->AttributeDouble("extCkRatio", 0) * kx823->AttributeDouble("convertersPerChan", 0);
    const QString rate = QString::number(product / 4.0, 'g', 17);
    const QString half = QString::number(frequency / 2.0, 'g', 17);
    const auto reset = [&] {
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("extInputFreq"),
                                                  QString::number(frequency, 'g', 17)));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("extSparsing"), QStringLiteral("1")));
    };
    const auto state = [&] {
        return std::vector<double>{kx823->AttributeDouble("extSparsing", 0),
                                   kx823->AttributeDouble("extInputFreq", 0), Read("extSamplingRate")};
    };
    for (const Items& items : std::vector<Items>{
             {{"extSamplingRate", rate}, {"extSparsing", "8"}},
             {{"extSamplingRate", rate}, {"extInputFreq", half}},
             {{"extInputFreq", half}, {"extSamplingRate", rate}, {"extSparsing", "8"}},
             {{"extSparsing", "8"}, {"extSamplingRate", rate}},
         }) {
        ExpectConfiguredAsWrittenInTurn(items, reset, state);
    }
}

// The external sampling rate counts the converters that the input combines:
// an input written after the rate leaves the sparsing the rate asked for, as
// written alone after it, and one written before the rate gives its
// converters to it.
TEST_F(IS_InstrumentMvD1Test, AnInputConfiguredAfterAnExternalRateEndsAsWrittenInTurn)
{
    const double frequency = kx823->AttributeDouble("extInputFreq", 0);
    ASSERT_GT(frequency, 0.0);
    const QString rate = QString::number(frequency * kx823->AttributeDouble("extCkRatio", 0) / 4.0, 'g', 17);
    const auto reset = [&] {
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("input"), QStringLiteral("Ch1Ch2Ch3Ch4")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("extSparsing"), QStringLiteral("1")));
    };
    const auto state = [&] {
        return std::vector<double>{kx823->AttributeDouble("convertersPerChan", 0),
                                   kx823->AttributeDouble("extSparsing", 0), Read("extSamplingRate")};
    };
    for (const Items& items : std::vector<Items>{
             {{"extSamplingRate", rate}, {"input", "Ch1Ch2"}},
             {{"input", "Ch1Ch2"}, {"extSamplingRate", rate}},
         }) {
        ExpectConfiguredAsWrittenInTurn(items, reset, state);
    }
}

// A time window asks for the fastest sampling whose record fits the
// memory, which an input of two channels doubles by combining converters: a
// configuration that gives the input before the window ends as written in
// that order. An input, sampling frequency or number of samples written
// after the window is the one that stands, as written alone after it.
TEST_F(IS_InstrumentMvD1Test, ATimeWindowConfiguredAfterAnInputEndsAsWrittenInTurn)
{
    const auto reset = [&] {
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("input"), QStringLiteral("Ch1Ch2Ch3Ch4")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("samplingFreq"), QStringLiteral("1e7")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("samples"), QStringLiteral("10000")));
    };
    const auto state = [&] {
        return std::vector<double>{kx823->AttributeDouble("convertersPerChan", 0),
                                   kx823->AttributeDouble("samplingFreq", 0),
                                   static_cast<double>(kx823->AttributeLong("samples", 0))};
    };
    for (const Items& items : std::vector<Items>{
             {{"input", "Ch1Ch2"}, {"timeWindow", "0.001"}},
             {{"timeWindow", "0.001"}, {"input", "Ch1Ch2"}},
             {{"input", "Ch1Ch2"}, {"timeWindow", "0.001"}, {"samples", "50000"}},
             {{"input", "Ch1Ch2"}, {"timeWindow", "0.001"}, {"samplingFreq", "5e8"}},
             {{"input", "Ch1Ch2"}, {"timeWindow", "0.001"}, {"samplingIntv", "2e-9"}},
             {{"input", "Ch1Ch2"}, {"timeWindow", "0.001"}, {"input", "Ch1Ch2Ch3Ch4"}},
             {{"timeWindow", "0.001"}, {"input", "Ch1Ch2"}, {"timeWindow", "0.002"}},
         }) {
        ExpectConfiguredAsWrittenInTurn(items, reset, state);
    }
    // The window written after the input takes the doubled memory.
    reset();
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("input"), QStringLiteral("Ch1Ch2")));
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("timeWindow"), QStringLiteral("0.001")));
    EXPECT_EQ(2.5e8, kx823->AttributeDouble("samplingFreq", 0));
    EXPECT_EQ(250000, kx823->AttributeLong("samples", 0));
}

// A sparsing halfway between two the driver offers (3 between 4 and 2)
// takes the smaller one, configured as written alone: the configuration
// holds the driver's updates back.
TEST_F(IS_InstrumentMvD1Test, AHalfwaySparsingConfiguresAsWrittenAlone)
{
    const auto reset = [&] {
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("extSparsing"), QStringLiteral("1")));
    };
    const auto state = [&] { return std::vector<double>{kx823->AttributeDouble("extSparsing", 0)}; };
    for (const auto& [asked, chosen] : {std::pair{"3", 2.0}, std::pair{"6", 4.0}, std::pair{"1.5", 1.0}}) {
        ExpectConfiguredAsWrittenInTurn({{"extSparsing", QLatin1String(asked)}}, reset, state);
        EXPECT_EQ(chosen, kx823->AttributeDouble("extSparsing", 0)) << asked;
    }
}

// The external sampling rate is the external clock's rate divided by the
// sparsing: a rate written sets the sparsing, and its range lists the rate
// of every sparsing the driver offers. An external trigger input offers
// only the unit "V".
TEST_F(IS_InstrumentMvD1Test, TheExternalSamplingRateFollowsTheSparsingAndItsRangeListsEveryOne)
{
    const double product = kx823->AttributeDouble("extInputFreq", 0) *
                           kx823->AttributeDouble("extCkRatio", 0) *
                           kx823->AttributeDouble("convertersPerChan", 0);
    ASSERT_GT(product, 0.0);
    const std::unique_ptr<Z_Property> rates = Z_Property::FromText(
        kx823->AttributeRangeText(QStringLiteral("extSamplingRate")).toLatin1().constData());
    const std::unique_ptr<Z_Property> sparsings =
        Z_Property::FromText(kx823->AttributeRangeText(QStringLiteral("extSparsing")).toLatin1().constData());
    ASSERT_NE(rates, nullptr);
    ASSERT_NE(sparsings, nullptr);
    // The rates are the range appended behind the attribute's own.
    ASSERT_NE(rates->Children(), nullptr);
    ASSERT_NE(sparsings->Children(), nullptr);
    const Z_Property* converted = rates->Children()->Property(Z_String("attrRange"), 0);
    ASSERT_NE(converted, nullptr);
    ASSERT_NE(converted->Children(), nullptr);
    const auto entryOf = [](const Z_Property& range, int32_t entry) {
        const Z_Property* node = range.Children()->Property(Z_String(entry), 0);
        return node != nullptr ? QString::fromLatin1(node->ValueAsString().Data()).toDouble() : -1.0;
    };
    const int32_t count = converted->Children()->ValueAsInteger(0, Z_String("count"), 0);
    ASSERT_GT(count, 1);
    EXPECT_EQ(count, sparsings->Children()->ValueAsInteger(0, Z_String("count"), 0));
    for (int32_t entry = 1; entry <= count; ++entry) {
        const double rate = entryOf(*converted, entry);
        EXPECT_NEAR(product / entryOf(*sparsings, entry), rate, 1e-12 * rate) << entry;
    }

    EXPECT_EQ(0,
              kx823->SetAttributeValueText(QStringLiteral("extSamplingRate"), QString::number(product / 4)));
    EXPECT_EQ(4.0, kx823->AttributeDouble("extSparsing", 0));
    EXPECT_EQ(kx823->AttributeDouble("extSamplingFreq", 0), Read("extSamplingRate"));

    EXPECT_TRUE(
        kx823->AttributeRangeText(QStringLiteral("<ext1>trThresUnit")).contains(QStringLiteral("[count=1]")));
    EXPECT_TRUE(
        kx823->AttributeRangeText(QStringLiteral("<ch1>trThresUnit")).contains(QStringLiteral("[count=2]")));
}

// The driver adapts a full scale or offset it cannot take and says so with a
// warning; the setting changed all the same, so the thresholds in volts must
// follow it as after an exact one.
TEST_F(IS_InstrumentMvD1Test, AnAdaptedFullScaleOrOffsetKeepsTheThresholdsInVolts)
{
    struct Case
    {
        const char* name;
        const char* value;
        double startOffset;
        double threshold;
        double fullScale;
        double offset;
    };
    for (const Case& item :
         {Case{"chFullScale", "3", 0.0, 0.05, 2.0, 0.0}, Case{"chFullScale", "0.3", 0.0, 0.05, 0.2, 0.0},
          Case{"chOffset", "100", 4.9, 5.0, 1.0, 5.0}}) {
        SCOPED_TRACE(std::string(item.name) + "=" + item.value);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chOffset"),
                                                  QString::number(item.startOffset)));
        double value = item.threshold;
        Z_String text;
        ASSERT_EQ(0, kx823->SetThreshold1(2, &value, &text));

        EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED,
                  kx823->SetAttributeValueText(QStringLiteral("<ch2>%1").arg(QLatin1String(item.name)),
                                               QString::fromLatin1(item.value)));
        ASSERT_EQ(item.fullScale, kx823->AttributeDouble("chFullScale", 2));
        ASSERT_EQ(item.offset, kx823->AttributeDouble("chOffset", 2));
        EXPECT_NEAR(item.threshold, Read("<ch2>trThres1"), 1e-9);
        EXPECT_NEAR((item.threshold - item.offset) / item.fullScale * 100.0,
                    kx823->AttributeDouble("trLevel1", 2), 1e-9);
    }
}

// A threshold the driver's level range cannot hold is taken at its edge: the
// threshold read back is that edge, and a new full scale keeps that one in
// volts, not the one asked for and never in force.
TEST_F(IS_InstrumentMvD1Test, AThresholdTakenAtTheEdgeOfItsRangeKeepsTheEdgeAfterANewFullScale)
{
    struct Case
    {
        const char* name;
        const char* asked;
    };
    for (const Case& item :
         {Case{"<ch2>trThres1", "50"}, Case{"<ch2>trThres2", "-50"}, Case{"<ch2>trRelThres1", "5000"}}) {
        SCOPED_TRACE(item.name);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chOffset"), QStringLiteral("0")));
        EXPECT_EQ(
            0, kx823->SetAttributeValueText(QString::fromLatin1(item.name), QString::fromLatin1(item.asked)));
        const bool second = std::string(item.name).find("Thres2") != std::string::npos;
        const char* absolute = second ? "<ch2>trThres2" : "<ch2>trThres1";
        const double taken = Read(absolute);
        ASSERT_LT(std::fabs(taken), 10.0);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("2")));
        EXPECT_NEAR(taken, Read(absolute), 1e-9);
    }
    // A full scale that holds the threshold at the edge only for a while
    // gives it back.
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres1"), QStringLiteral("0.4")));
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("0.5")));
    EXPECT_NEAR(0.25, Read("<ch2>trThres1"), 1e-9);
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
    EXPECT_NEAR(0.4, Read("<ch2>trThres1"), 1e-9);
}

// While the thresholds are given in percent of the full scale their level
// is in force, whatever the source's record held in volts: once the unit is
// volts again a new full scale keeps the threshold read back then.
TEST_F(IS_InstrumentMvD1Test, AThresholdSetInPercentKeepsItsVoltsAfterTheUnitTurnsToVolts)
{
    struct Case
    {
        const char* name;
        int32_t level;
        const char* percent;
        double fullScaleInPercent;
        double volts;
        double fullScaleInVolts;
    };
    // A level written directly, a relative threshold whose full scale moved
    // while in percent, and the same for the second level.
    for (const Case& item :
         {Case{"<ch2>trLevel1", 1, "20", 1.0, 0.2, 2.0}, Case{"<ch2>trRelThres1", 1, "20", 2.0, 0.4, 1.0},
          Case{"<ch2>trRelThres2", 2, "-10", 2.0, -0.2, 1.0}}) {
        SCOPED_TRACE(item.name);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThresUnit"), QStringLiteral("V")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chOffset"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres1"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres2"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThresUnit"), QStringLiteral("%FS")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QString::fromLatin1(item.name),
                                                  QString::fromLatin1(item.percent)));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"),
                                                  QString::number(item.fullScaleInPercent)));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThresUnit"), QStringLiteral("V")));
        const bool second = item.level == 2;
        const char* absolute = second ? "<ch2>trThres2" : "<ch2>trThres1";
        ASSERT_NEAR(item.volts, Read(absolute), 1e-9);

        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"),
                                                  QString::number(item.fullScaleInVolts)));
        EXPECT_NEAR(item.volts, Read(absolute), 1e-9);
        EXPECT_NEAR(item.volts / item.fullScaleInVolts * 100.0,
                    kx823->AttributeDouble(second ? "trLevel2" : "trLevel1", 2), 1e-9);
    }
}

// A level written as the driver takes it (the way a configuration gives an
// external input its levels) is the threshold in force: a new full scale
// keeps it in volts instead of the volts the source's record held before.
// A configuration that turns the unit to volts keeps the thresholds in
// force, as a client's switch does, for each level it gives no threshold in
// volts: the levels in percent stayed in force meanwhile, and a threshold it
// gives is the one kept.
TEST_F(IS_InstrumentMvD1Test, AConfigurationTurningTheUnitToVoltsKeepsTheThresholdsInForce)
{
    struct Case
    {
        const char* configuration;
        double first;
        double second;
    };
    for (const Case& item : {Case{"[<ch2>trThresUnit=\"V\"]", 0.4, -0.2},
                             Case{"[<ch2>trThres1=0.3][<ch2>trThresUnit=\"V\"]", 0.3, -0.2},
                             Case{"[<ch2>trThresUnit=\"V\"][<ch2>trThres2=-0.3]", 0.4, -0.3}}) {
        SCOPED_TRACE(item.configuration);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThresUnit"), QStringLiteral("V")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chOffset"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres1"), QStringLiteral("0.2")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres2"), QStringLiteral("-0.1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThresUnit"), QStringLiteral("%FS")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("2")));
        ASSERT_NEAR(0.4, Read("<ch2>trThres1"), 1e-9);
        ASSERT_NEAR(-0.2, Read("<ch2>trThres2"), 1e-9);

        const QString reply = kx823->ConfigureFromText(QLatin1String(item.configuration));
        ASSERT_FALSE(reply.startsWith(QLatin1String("[error="))) << reply.toStdString();
        ASSERT_EQ(QStringLiteral("V"), kx823->AttributeValueText("<ch2>trThresUnit"));
        EXPECT_NEAR(item.first, Read("<ch2>trThres1"), 1e-9);
        EXPECT_NEAR(item.second, Read("<ch2>trThres2"), 1e-9);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        EXPECT_NEAR(item.first, Read("<ch2>trThres1"), 1e-9);
        EXPECT_NEAR(item.second, Read("<ch2>trThres2"), 1e-9);
    }
}

// A configuration holds the driver's updates back: a full scale or offset
// it writes waits there, and a level in percent written after it stands for
// a threshold on the new full scale and offset. Its volts, taken from the
// full scale and offset still in force, were written back in volts once the
// updates resumed and moved the level (30 % at 2 V became 15 %).
TEST_F(IS_InstrumentMvD1Test, ALevelInPercentConfiguredAfterAFullScaleKeepsItsPercent)
{
    struct Case
    {
        const char* configuration;
        double level1;
        double level2;
        double threshold1;
        double threshold2;
    };
    // The levels the configuration leaves alone keep their thresholds.
    for (const Case& item :
         {Case{"[<ch2>chFullScale=2][<ch2>trLevel1=30]", 30.0, -5.0, 0.6, -0.1},
          Case{"[<ch2>chOffset=0.1][<ch2>trLevel2=20]", -10.0, 20.0, 0.0, 0.3},
          Case{"[<ch2>chFullScale=2][<ch2>trRelThres1=30][<ch2>trRelThres2=-20]", 30.0, -20.0, 0.6, -0.4},
          Case{"[<ch2>chFullScale=2][<ch2>trLevel1=30][<ch2>trThres1=0.2]", 10.0, -5.0, 0.2, -0.1}}) {
        SCOPED_TRACE(item.configuration);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThresUnit"), QStringLiteral("V")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chOffset"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres1"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres2"), QStringLiteral("-0.1")));

        const QString reply = kx823->ConfigureFromText(QLatin1String(item.configuration));
        ASSERT_FALSE(reply.startsWith(QLatin1String("[error="))) << reply.toStdString();
        EXPECT_NEAR(item.level1, kx823->AttributeDouble("trLevel1", 2), 1e-9);
        EXPECT_NEAR(item.level2, kx823->AttributeDouble("trLevel2", 2), 1e-9);
        EXPECT_NEAR(item.threshold1, Read("<ch2>trThres1"), 1e-9);
        EXPECT_NEAR(item.threshold2, Read("<ch2>trThres2"), 1e-9);
    }
}

// A configuration holds the driver's updates back, yet a level in percent
// written before a full scale or offset keeps its volts across that change,
// as written alone, while one written after it keeps its percent.
TEST_F(IS_InstrumentMvD1Test, ALevelConfiguredBeforeAFullScaleKeepsItsVolts)
{
    const auto reset = [&] {
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThresUnit"), QStringLiteral("V")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chOffset"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres1"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres2"), QStringLiteral("-0.1")));
    };
    const auto state = [&] {
        return std::vector<double>{kx823->AttributeDouble("trLevel1", 2),
                                   kx823->AttributeDouble("trLevel2", 2), Read("<ch2>trThres1"),
                                   Read("<ch2>trThres2")};
    };
    for (const Items& items : std::vector<Items>{
             {{"<ch2>trLevel1", "30"}, {"<ch2>chFullScale", "2"}},
             {{"<ch2>trLevel2", "20"}, {"<ch2>chOffset", "0.1"}},
             {{"<ch2>trRelThres1", "30"}, {"<ch2>chFullScale", "0.5"}},
             {{"<ch2>trLevel1", "30"}, {"<ch2>trLevel2", "-20"}, {"<ch2>chOffset", "-0.1"}},
             {{"<ch2>chFullScale", "2"}, {"<ch2>trLevel1", "30"}},
             {{"<ch2>chFullScale", "2"}, {"<ch2>trLevel1", "150"}},
             {{"<ch2>trThresUnit", "%FS"},
              {"<ch2>trLevel1", "30"},
              {"<ch2>chFullScale", "2"},
              {"<ch2>trThresUnit", "V"}},
         }) {
        ExpectConfiguredAsWrittenInTurn(items, reset, state);
    }
}

// While the unit is percent of the full scale a threshold in volts becomes
// its level at the full scale and offset of the moment: a configuration
// that gives the full scale or offset before the threshold ends as written
// in turn, and a full scale or offset given after it leaves the level in
// percent, as written alone.
TEST_F(IS_InstrumentMvD1Test, AThresholdInVoltsConfiguredInPercentUnitEndsAsWrittenInTurn)
{
    const auto reset = [&] {
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThresUnit"), QStringLiteral("V")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chOffset"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres1"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres2"), QStringLiteral("-0.1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThresUnit"), QStringLiteral("%FS")));
    };
    const auto state = [&] {
        return std::vector<double>{kx823->AttributeDouble("trLevel1", 2),
                                   kx823->AttributeDouble("trLevel2", 2),
                                   Read("<ch2>trThres1"),
                                   Read("<ch2>trThres2"),
                                   kx823->TrSrcInfo(2)->Threshold1(),
                                   kx823->TrSrcInfo(2)->Threshold2()};
    };
    for (const Items& items : std::vector<Items>{
             {{"<ch2>chFullScale", "2"}, {"<ch2>trThres1", "0.3"}},
             {{"<ch2>chOffset", "0.1"}, {"<ch2>trThres2", "0.2"}},
             {{"<ch2>chFullScale", "0.5"}, {"<ch2>chOffset", "-0.1"}, {"<ch2>trThres1", "0.1"}},
             {{"<ch2>trThres1", "0.3"}, {"<ch2>chFullScale", "2"}},
             {{"<ch2>trThres1", "0.3"}, {"<ch2>chOffset", "0.1"}},
             {{"<ch2>chFullScale", "2"}, {"<ch2>trThres1", "0.3"}, {"<ch2>trThresUnit", "V"}},
             {{"<ch2>chFullScale", "2"}, {"<ch2>trThres1", "0.3"}, {"<ch2>trRelThres1", "10"}},
         }) {
        ExpectConfiguredAsWrittenInTurn(items, reset, state);
    }
}

// A full scale or offset written while the unit is volts keeps the
// threshold's volts: a configuration that turns the unit to percent after
// it ends as written in turn, with the level that holds those volts.
TEST_F(IS_InstrumentMvD1Test, AUnitInPercentConfiguredAfterAFullScaleOrOffsetKeepsTheVolts)
{
    const auto reset = [&] {
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThresUnit"), QStringLiteral("V")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chOffset"), QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres1"), QStringLiteral("0.1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres2"), QStringLiteral("-0.1")));
    };
    const auto state = [&] {
        return std::vector<double>{kx823->AttributeDouble("trLevel1", 2),
                                   kx823->AttributeDouble("trLevel2", 2), Read("<ch2>trThres1"),
                                   Read("<ch2>trThres2")};
    };
    for (const Items& items : std::vector<Items>{
             {{"<ch2>chOffset", "0.2"}, {"<ch2>trThresUnit", "%FS"}},
             {{"<ch2>chFullScale", "2"}, {"<ch2>trThresUnit", "%FS"}},
             {{"<ch2>chFullScale", "0.5"}, {"<ch2>chOffset", "-0.1"}, {"<ch2>trThresUnit", "%FS"}},
             {{"<ch2>chOffset", "0.2"}, {"<ch2>trThresUnit", "%FS"}, {"<ch2>trRelThres1", "10"}},
             {{"<ch2>chOffset", "0.2"}, {"<ch2>trThresUnit", "%FS"}, {"<ch2>trThres2", "0.3"}},
             {{"<ch2>trThresUnit", "%FS"}, {"<ch2>chOffset", "0.2"}},
         }) {
        ExpectConfiguredAsWrittenInTurn(items, reset, state);
    }
}

// A vertical range that the channel reaches only by moving its offset
// takes the next larger full scale until the offset holds: a configuration
// holds the driver's updates back, yet it ends as the items written in
// turn, whether the offset to hold was configured before the range or was
// in force; a full scale or offset written after the range stands as
// written alone.
TEST_F(IS_InstrumentMvD1Test, AVerticalRangeConfiguredKeepsTheOffsetAsWrittenInTurn)
{
    const auto reset = [&] {
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chFullScale"), QStringLiteral("5")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chOffset"), QStringLiteral("0")));
    };
    const auto state = [&] {
        return std::vector<double>{kx823->AttributeDouble("chFullScale", 1),
                                   kx823->AttributeDouble("chOffset", 1)};
    };
    for (const Items& items : std::vector<Items>{
             {{"<ch1>chOffset", "4.5"}, {"<ch1>chVRange", "0.05"}},
             {{"<ch1>chOffset", "-4"}, {"<ch1>chVRange", "0.5"}},
             {{"<ch1>chOffset", "2"}, {"<ch1>chVRange", "0.05"}},
             {{"<ch1>chVRange", "0.05"}, {"<ch1>chOffset", "4.5"}},
             {{"<ch1>chOffset", "4.5"}, {"<ch1>chVRange", "0.05"}, {"<ch1>chFullScale", "0.2"}},
             // The offset written between two ranges is the one the first
             // range's full scale takes, and the second range holds that.
             {{"<ch1>chVRange", "0.05"}, {"<ch1>chOffset", "4.5"}, {"<ch1>chVRange", "0.05"}},
             {{"<ch1>chOffset", "4.5"},
              {"<ch1>chVRange", "0.05"},
              {"<ch1>chOffset", "4.6"},
              {"<ch1>chVRange", "0.05"}},
             {{"<ch1>chOffset", "9"}, {"<ch1>chVRange", "0.05"}},
         }) {
        ExpectConfiguredAsWrittenInTurn(items, reset, state);
    }
    // An offset the full scale in force cannot take is the one the driver
    // gives, and the range holds that one.
    const auto smallFullScale = [&] {
        reset();
        ASSERT_EQ(0,
                  kx823->SetAttributeValueText(QStringLiteral("<ch1>chFullScale"), QStringLiteral("0.05")));
    };
    ExpectConfiguredAsWrittenInTurn({{"<ch1>chOffset", "4.5"}, {"<ch1>chVRange", "0.05"}}, smallFullScale,
                                    state);
    EXPECT_EQ(0.05, kx823->AttributeDouble("chFullScale", 1));
    // The offset in force is the one a range configured alone holds.
    const auto offsetInForce = [&] {
        reset();
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chOffset"), QStringLiteral("4.5")));
    };
    ExpectConfiguredAsWrittenInTurn({{"<ch1>chVRange", "0.05"}}, offsetInForce, state);
    EXPECT_EQ(4.5, kx823->AttributeDouble("chOffset", 1));
}

// What the digitizer derives and writes again once the driver's updates
// resume (the levels a new offset implies, the vertical ranges held back)
// belongs to the configuration: read back, it keeps the setup names it gave,
// as one that changes the full scale alone does, instead of naming its
// setups afresh as after a client's change.
TEST_F(IS_InstrumentMvD1Test, AConfigurationReadBackKeepsTheSetupNamesItGave)
{
    for (const char* setup :
         {"[chOffset=1.5]", "[chVRange=2]", "[chOffset=4.5][chVRange=0.05]", "[chFullScale=2]"}) {
        SCOPED_TRACE(setup);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chFullScale"), QStringLiteral("5")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch1>chOffset"), QStringLiteral("0")));
        const QString reply =
            kx823->ConfigureFromText(QStringLiteral("[channelConfig=[channel=1][channelSetup=[RigSetup=%1]]]")
                                         .arg(QLatin1String(setup)));
        ASSERT_TRUE(reply.startsWith(QLatin1String("[info="))) << reply.toStdString();
        EXPECT_TRUE(kx823->SettingsText().contains(QLatin1String("[RigSetup=")));
    }
}

TEST_F(IS_InstrumentMvD1Test, ALevelWrittenDirectlyKeepsItsVoltsAfterANewFullScale)
{
    struct Case
    {
        const char* source;
        int32_t level;
        const char* written;
        double volts;
        const char* fullScale;
        double levelAfter;
    };
    for (const Case& item :
         {Case{"ext1", 1, "300", 0.3, "2", 300.0}, Case{"ext1", 2, "-400", -0.4, "1", -400.0},
          Case{"ch2", 1, "30", 0.3, "2", 15.0}, Case{"ch2", 2, "-20", -0.2, "0.5", -40.0}}) {
        const QString source = QLatin1String(item.source);
        const QString levelName = QStringLiteral("trLevel%1").arg(item.level);
        SCOPED_TRACE((source + QLatin1Char(' ') + levelName).toStdString());
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<%1>chFullScale").arg(source),
                                                  QStringLiteral("1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<%1>trThres%2").arg(source).arg(item.level),
                                                  QStringLiteral("0")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<%1>%2").arg(source, levelName),
                                                  QString::fromLatin1(item.written)));
        const std::string absolute =
            QStringLiteral("<%1>trThres%2").arg(source).arg(item.level).toStdString();
        ASSERT_NEAR(item.volts, Read(absolute.c_str()), 1e-9);

        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<%1>chFullScale").arg(source),
                                                  QString::fromLatin1(item.fullScale)));
        EXPECT_NEAR(item.volts, Read(absolute.c_str()), 1e-9);
        const int32_t channel = source.startsWith(QLatin1String("ext")) ? -1 : 2;
        EXPECT_NEAR(item.levelAfter, kx823->AttributeDouble(levelName.toLatin1().constData(), channel), 1e-9);
    }
    // A configuration gives the external input's level back the same way.
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ext1>trLevel1"), QStringLiteral("250")));
    const QString saved = kx823->SettingsText();
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ext1>trThres1"), QStringLiteral("0")));
    const QString reply = kx823->ConfigureFromText(saved);
    ASSERT_FALSE(reply.startsWith(QLatin1String("[error="))) << reply.toStdString();
    ASSERT_NEAR(250.0, kx823->AttributeDouble("trLevel1", -1), 1e-9);
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ext1>chFullScale"), QStringLiteral("2")));
    EXPECT_NEAR(0.25, Read("<ext1>trThres1"), 1e-9);
}

namespace {

// A value the range text offers: one of its discrete entries or a point in
// one of its ranges; empty when it offers none.
QString OfferedValue(const QString& rangeText, std::mt19937& random)
{
    const std::unique_ptr<Z_Property> range = Z_Property::FromText(rangeText.toUtf8().constData());
    const int32_t count = range ? range->ValueAsInteger(0, Z_String("count"), -1) : 0;
    if (count <= 0) {
        return QString();
    }
    const Z_String entry(std::uniform_int_distribution<int32_t>(1, count)(random));
    const Z_String type = range->ValueAsString(Z_String(), Z_String("rangeType"), -1);
    if (type == Z_String("discrete")) {
        return QString::fromUtf8(range->ValueAsString(Z_String(), entry, -1).Data());
    }
    const Z_Property* interval = range->MetaProperty(entry, -1);
    const double low = interval != nullptr ? interval->ValueAsReal(0.0, Z_String("min"), -1) : 0.0;
    const double high = interval != nullptr ? interval->ValueAsReal(-1.0, Z_String("max"), -1) : -1.0;
    if (type != Z_String("ranges") || !(high >= low) || high - low > 1e12) {
        return QString();
    }
    return QString::number(std::uniform_real_distribution<double>(low, high)(random), 'g', 17);
}

// A name or comment with the characters the tree's text syntax gives a
// meaning to.
QString AnyText(std::mt19937& random)
{
    static const QString alphabet = QStringLiteral("aZ09 _-.,;:!?/\\'\"[]=<>()%&#@~^`{}|+*$");
    QString text;
    for (int32_t length = std::uniform_int_distribution<int32_t>(0, 12)(random); length > 0; --length) {
        text += alphabet[std::uniform_int_distribution<int32_t>(0, alphabet.size() - 1)(random)];
    }
    return text;
}

} // namespace

// A saved configuration, configured back over other settings, gives the
// same configuration again: every visible attribute of the module, two
// channels and the external input set to a value its range offers, and
// the names and comments to texts of the tree's special characters.
TEST_F(IS_InstrumentMvD1Test, ASavedConfigurationConfiguresBackAsSavedOnRandomSettings)
{
    std::mt19937 random(20270101);
    QStringList names;
    kx823->AttributeNames(names);
    // The folders and the acquisition mode would move the instrument off
    // what the test is about.
    for (const char* left : {"name", "rnDestination", "mode", "CALPATH"}) {
        names.removeAll(QLatin1String(left));
    }
    const auto setAtRandom = [&] {
        for (const QString& prefix :
             {QString(), QStringLiteral("<ch1>"), QStringLiteral("<ch2>"), QStringLiteral("<ext1>")}) {
            for (const QString& name : names) {
                const QString value = OfferedValue(kx823->AttributeRangeText(prefix + name), random);
                if (!value.isEmpty()) {
                    kx823->SetAttributeValueText(prefix + name, value);
                }
            }
            for (const char* text : {"channelName", "chComment", "chUnits", "trSrcComment"}) {
                kx823->SetAttributeValueText(prefix + QLatin1String(text), AnyText(random));
            }
        }
        for (const char* text : {"instrComment", "tbComment", "trComment"}) {
            kx823->SetAttributeValueText(QLatin1String(text), AnyText(random));
        }
    };
    for (int32_t round = 0; round < 10; ++round) {
        setAtRandom();
        const QString saved = kx823->SettingsText();
        setAtRandom();
        const QString reply = kx823->ConfigureFromText(saved);
        ASSERT_EQ(saved.toStdString(), kx823->SettingsText().toStdString()) << reply.toStdString();
    }
}

TEST_F(IS_InstrumentMvD1Test, TheThresholdRangeIsTheLevelRangeInVoltsUnderTheAskingName)
{
    const QString text = kx823->AttributeRangeText(QStringLiteral("<ch1>trThres1"));
    const std::unique_ptr<Z_Property> range = Z_Property::FromText(text.toLatin1().constData());
    ASSERT_TRUE(range);
    const Z_Property* outer = range->MetaProperty(Z_String("attrRange"), -1);
    const Z_Property* inner =
        outer != nullptr ? outer->Children()->MetaProperty(Z_String("attrRange"), 0) : nullptr;
    ASSERT_NE(nullptr, inner) << text.toStdString();
    EXPECT_EQ(Z_String("trThres1"), inner->Children()->ValueAsString(Z_String(), Z_String("name"), 0));
    const double fullScale = kx823->AttributeDouble("chFullScale", 1);
    EXPECT_EQ(-fullScale / 2.0, inner->ValueAsReal(0.0, Z_String("min"), -1));
    EXPECT_EQ(fullScale / 2.0, inner->ValueAsReal(0.0, Z_String("max"), -1));
}

// A threshold asked for a source the digitizer has no record of, and a
// relative threshold asked for an external input, has no range: the answer
// keeps the attribute's name, type and prefix, without the descriptor's
// range entries.
TEST_F(IS_InstrumentMvD1Test, AThresholdRangeOfASourceWithoutOneOffersNoEntries)
{
    for (const char* name : {"<ch9>trThres1", "<ext5>trThres2", "<ext1>trRelThres1", "<ch9>trRelThres2"}) {
        const QString attribute = QString::fromLatin1(name).section(QLatin1Char('>'), 1);
        EXPECT_EQ(
            QStringLiteral("[attrRange=\n [name=\"%1\"]\n [attrType=\"double\"]\n [prefix=\"channel\"]]")
                .arg(attribute)
                .toStdString(),
            kx823->AttributeRangeText(QString::fromLatin1(name)).toStdString());
    }
}

TEST_F(IS_InstrumentMvD1Test, StoreFormatTimeWindowAndSamplingIntervalFollowTheirTexts)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    for (const Case& item : {Case{"Single File", "Single File"}, Case{"1 Acquisition/File", "1 Acq per File"},
                             Case{"Other", "1 Acq per File"}, Case{"SINGLE", "Single File"}}) {
        EXPECT_EQ(
            0, kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QString::fromLatin1(item.text)));
        EXPECT_EQ(QString::fromLatin1(item.expected),
                  kx823->AttributeValueText(QStringLiteral("rnStoreFormat")));
    }
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("samplingFreq"), QStringLiteral("1e9")));
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("samples"), QStringLiteral("1000")));
    EXPECT_EQ(1e-6, Read("timeWindow"));
    EXPECT_EQ(1e-9, Read("samplingIntv"));
    // The time window ranges from one interval to ten records.
    const std::unique_ptr<Z_Property> window =
        Z_Property::FromText(kx823->AttributeRangeText(QStringLiteral("timeWindow")).toLatin1().constData());
    ASSERT_TRUE(window);
    EXPECT_EQ(1e-9, window->ValueAsReal(0.0, Z_String("min"), -1));
    EXPECT_EQ(1e-5, window->ValueAsReal(0.0, Z_String("max"), -1));
    EXPECT_EQ(1e-9, window->ValueAsReal(0.0, Z_String("step"), -1));
    EXPECT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("samplingIntv"), QStringLiteral("2e-9")));
    EXPECT_EQ(5e8, kx823->AttributeDouble("samplingFreq", 0));
    double value = 1.5;
    Z_String text;
    EXPECT_EQ(0, kx823->SetChTimeOffset(0, &value, &text));
    EXPECT_EQ(0.0, kx823->ChannelInfo(1)->TimeOffset());
    EXPECT_EQ(0, kx823->SetChTimeOffset(1, &value, &text));
    EXPECT_EQ(1.5, Read("<ch1>chTimeOffset"));
}

// An interval or external rate below every one the digitizer has (negative,
// a negative zero, no length) takes its shortest interval or lowest rate,
// as the driver's edge of the setting it becomes; one above every one takes
// the longest interval or highest rate.
TEST_F(IS_InstrumentMvD1Test, AnIntervalOrRateOutsideEveryOneTakesTheNearestEnd)
{
    // The ends of the driver's settings, as the driver takes them.
    const auto edgeOf = [this](const char* name, const char* value) {
        EXPECT_LE(kx823->SetAttributeValueText(QString::fromLatin1(name), QString::fromLatin1(value)),
                  MORVANE_WARN_SETUP_ADAPTED);
        return kx823->AttributeDouble(name, 0);
    };
    const double highestFrequency = edgeOf("samplingFreq", "1e308");
    const double lowestFrequency = edgeOf("samplingFreq", "-1e308");
    const double largestSparsing = edgeOf("extSparsing", "1e308");
    const double smallestSparsing = edgeOf("extSparsing", "-1e308");
    ASSERT_LT(lowestFrequency, highestFrequency);
    ASSERT_LT(smallestSparsing, largestSparsing);
    struct Case
    {
        const char* attribute;
        const char* value;
        const char* driverAttribute;
        double driverValue;
    };
    for (const Case& item : {Case{"samplingIntv", "-1e308", "samplingFreq", highestFrequency},
                             Case{"samplingIntv", "-1", "samplingFreq", highestFrequency},
                             Case{"samplingIntv", "-1e-12", "samplingFreq", highestFrequency},
                             Case{"samplingIntv", "-0", "samplingFreq", highestFrequency},
                             Case{"samplingIntv", "0", "samplingFreq", highestFrequency},
                             Case{"samplingIntv", "1e308", "samplingFreq", lowestFrequency},
                             Case{"extSamplingRate", "-1e308", "extSparsing", largestSparsing},
                             Case{"extSamplingRate", "-1", "extSparsing", largestSparsing},
                             Case{"extSamplingRate", "-0", "extSparsing", largestSparsing},
                             Case{"extSamplingRate", "0", "extSparsing", largestSparsing},
                             Case{"extSamplingRate", "1e308", "extSparsing", smallestSparsing}}) {
        SCOPED_TRACE(std::string(item.attribute) + "=" + item.value);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("samplingFreq"), QStringLiteral("1e7")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("extSparsing"), QStringLiteral("4")));
        EXPECT_EQ(0, kx823->SetAttributeValueText(QString::fromLatin1(item.attribute),
                                                  QString::fromLatin1(item.value)));
        EXPECT_EQ(item.driverValue, kx823->AttributeDouble(item.driverAttribute, 0));
    }
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("samplingIntv"), QStringLiteral("-1")));
    EXPECT_EQ(IS_RoundToDigits(1.0 / highestFrequency, IS_ReportedDigits), Read("samplingIntv"));
}

// The auto-store's thread reads the store format and the channels in use
// as its run starts and switches the auto-store and the buffer blocks of
// its instruments on and off, while a client reads and writes them in the
// server's thread.
TEST_F(IS_InstrumentMvD1Test, StorageAttributesWrittenInOneThreadReadInAnother)
{
    struct Case
    {
        const char* name;
        QStringList values;
    };
    for (const Case& test :
         {Case{"rnStoreFormat", {"Single File", "1 Acq per File"}}, Case{"rnAutoStoreEnable", {"off", "on"}},
          Case{"nbBufferBlocks", {"3", "7"}}, Case{"<ch1>channelUse", {"on", "off"}}}) {
        const QString name = QLatin1String(test.name);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int round = 1; round <= 300; ++round) {
                kx823->SetAttributeValueText(name, test.values[round % 2]);
            }
            done = true;
        });
        int unexpected = 0;
        while (!done) {
            unexpected += test.values.contains(kx823->AttributeValueText(name)) ? 0 : 1;
        }
        writer.join();
        EXPECT_EQ(0, unexpected) << test.name;
        EXPECT_EQ(test.values[0], kx823->AttributeValueText(name)) << test.name;
    }
}

TEST_F(IS_InstrumentMvD1Test, ModuleSerialAndDataFormatAnswerForSourcesAndChannelsOnly)
{
    EXPECT_EQ(QString::number(kx823->Identity().SerialNumber()),
              kx823->AttributeValueText(QStringLiteral("<ext1>snModule")));
    EXPECT_EQ(QStringLiteral("n/a"), kx823->AttributeValueText(QStringLiteral("<ch9>snModule")));
    EXPECT_EQ(QStringLiteral("8"), kx823->AttributeValueText(QStringLiteral("<ch1>dataFormat")));
    EXPECT_EQ(QStringLiteral("n/a"), kx823->AttributeValueText(QStringLiteral("<ext1>dataFormat")));
    EXPECT_EQ(static_cast<int32_t>(0x800A2304u),
              kx823->SetAttributeValueText(QStringLiteral("<ch1>snModule"), QStringLiteral("3")));
}

TEST_F(IS_InstrumentMvD1Test, ATimeWindowWriteGivesTheDriversStatus)
{
    // Every successful write answered failure before.
    EXPECT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("timeWindow"), QStringLiteral("2e-6")));
    EXPECT_NEAR(2e-6, Read("timeWindow"), 1e-9);
    double value = std::nan("");
    Z_String text;
    const ViInt32 before = kx823->AttributeLong("samples", 0);
    EXPECT_EQ(static_cast<int32_t>(0xBFFC0003u), kx823->SetTimeWindow(0, &value, &text));
    EXPECT_EQ(before, kx823->AttributeLong("samples", 0));
}

// The settings that write other attributes answer the failure of those
// writes: a refused driver write is no success, and the instrument keeps
// its former sampling and vertical range, also when a configuration writes
// them.
TEST_F(IS_InstrumentMvD1Test, ASettingWhoseDriverWriteFailsAnswersTheFailure)
{
    struct Case
    {
        const char* name;
        const char* value;
        const char* configuration;
    };
    for (const Case& item : {Case{"samplingIntv", "2e-9", "[samplingIntv=2e-9]"},
                             Case{"extSamplingRate", "1e8", "[extSamplingRate=1e8]"},
                             Case{"timeWindow", "4e-6", "[timeWindow=4e-6]"},
                             Case{"<ch2>chVRange", "0.5",
                                  "[channelConfig=[channel=2][channelSetup=[ranged=[chVRange=0.5]]]]"}}) {
        SCOPED_TRACE(item.name);
        const double frequency = kx823->AttributeDouble("samplingFreq", 0);
        const ViInt32 samples = kx823->AttributeLong("samples", 0);
        const double sparsing = kx823->AttributeDouble("extSparsing", 0);
        const double fullScale = kx823->AttributeDouble("chFullScale", 2);
        const auto expectKept = [&] {
            EXPECT_EQ(frequency, kx823->AttributeDouble("samplingFreq", 0));
            EXPECT_EQ(samples, kx823->AttributeLong("samples", 0));
            EXPECT_EQ(sparsing, kx823->AttributeDouble("extSparsing", 0));
            EXPECT_EQ(fullScale, kx823->AttributeDouble("chFullScale", 2));
        };
        const auto refuseWrites = [] {
            MvDriverDouble::Reset();
            MvDriverDouble::ReplaceStatus("Morvn_setAttributeDouble", 0, MORVANE_ERROR_IO_WRITE);
            MvDriverDouble::ReplaceStatus("Morvn_setAttributeLong", 0, MORVANE_ERROR_IO_WRITE);
        };
        refuseWrites();
        EXPECT_GT(
            0, kx823->SetAttributeValueText(QString::fromLatin1(item.name), QString::fromLatin1(item.value)));
        MvDriverDouble::Reset();
        expectKept();

        refuseWrites();
        const QString reply = kx823->ConfigureFromText(QLatin1String(item.configuration));
        MvDriverDouble::Reset();
        EXPECT_TRUE(reply.contains(QStringLiteral(", 1 failed ("))) << reply.toStdString();
        expectKept();
    }
}

// The external sampling rate is a sparsing of the external clock read from
// the driver: a clock that cannot be read, when the rate is written or asked
// again as a configuration's updates resume, writes no sparsing, and the
// rate and its range answer the failure.
TEST_F(IS_InstrumentMvD1Test, AnExternalRateWhoseClockCannotBeReadWritesNoSparsing)
{
    using GetDouble = decltype(Morvn_getAttributeDouble);
    struct Case
    {
        const char* configuration;
        bool failsOnlyOnceResumed;
        double sparsing;
    };
    for (const Case& item : {Case{nullptr, false, 4.0}, Case{"[extSamplingRate=5e7]", false, 4.0},
                             Case{"[extSamplingRate=5e7]", true, 2.0}}) {
        SCOPED_TRACE(std::string(item.configuration != nullptr ? item.configuration : "written") +
                     (item.failsOnlyOnceResumed ? ", failing once resumed" : ""));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("extSparsing"), QStringLiteral("4")));
        ASSERT_EQ(2.5e7, Read("extSamplingRate"));
        MvDriverDouble::Reset();
        MvDriverDouble::Replace<GetDouble>(
            "Morvn_getAttributeDouble", 0,
            [this, item](ViSession handle, ViInt32 channel, ViConstString name, ViReal64* value) {
                if (std::string(name) == "extInputFreq" &&
                    (!item.failsOnlyOnceResumed || kx823->UpdatesEnabled())) {
                    return MORVANE_ERROR_IO_READ;
                }
                return MvDriverDouble::Driver<GetDouble>("Morvn_getAttributeDouble")(handle, channel, name,
                                                                                     value);
            });
        if (item.configuration == nullptr) {
            EXPECT_EQ(MORVANE_ERROR_IO_READ,
                      kx823->SetAttributeValueText(QStringLiteral("extSamplingRate"), QStringLiteral("5e7")));
            Z_Property range(Z_String("attrRange"));
            EXPECT_EQ(MORVANE_ERROR_IO_READ, kx823->ExtSamplingRateRange(0, &range));
        } else {
            const QString reply = kx823->ConfigureFromText(QLatin1String(item.configuration));
            EXPECT_EQ(!item.failsOnlyOnceResumed, reply.contains(QStringLiteral(", 1 failed (")))
                << reply.toStdString();
        }
        MvDriverDouble::Reset();
        EXPECT_EQ(item.sparsing, kx823->AttributeDouble("extSparsing", 0));
    }
}

// The time window writes the sampling frequency and the samples: either
// write refused alone is the setting's failure too, and the instrument
// keeps the sampling and the samples it had.
TEST_F(IS_InstrumentMvD1Test, ATimeWindowWithOneOfItsWritesRefusedAnswersTheFailure)
{
    for (const char* function : {"Morvn_setAttributeDouble", "Morvn_setAttributeLong"}) {
        SCOPED_TRACE(function);
        const double frequency = kx823->AttributeDouble("samplingFreq", 0);
        const ViInt32 samples = kx823->AttributeLong("samples", 0);
        MvDriverDouble::Reset();
        MvDriverDouble::ReplaceStatus(function, 0, MORVANE_ERROR_IO_WRITE);
        EXPECT_GT(0, kx823->SetAttributeValueText(QStringLiteral("timeWindow"), QStringLiteral("4e-6")));
        MvDriverDouble::Reset();
        EXPECT_EQ(frequency, kx823->AttributeDouble("samplingFreq", 0));
        EXPECT_EQ(samples, kx823->AttributeLong("samples", 0));
    }
}

// A window whose samples run out of memory as they are written puts the
// sampling frequency it had written back before the exception goes on, as
// for samples the driver refuses.
TEST_F(IS_InstrumentMvD1Test, ATimeWindowWhoseSamplesRunOutOfMemoryLeavesTheSamplingAsItWas)
{
    const double frequency = kx823->AttributeDouble("samplingFreq", 0);
    const ViInt32 samples = kx823->AttributeLong("samples", 0);
    MvDriverDouble::Reset();
    using SetLong = decltype(Morvn_setAttributeLong);
    MvDriverDouble::Replace<SetLong>(
        "Morvn_setAttributeLong", 0,
        [](ViSession, ViInt32, ViConstString, ViInt32) -> ViStatus { throw std::bad_alloc(); });
    EXPECT_THROW(kx823->SetAttributeValueText(QStringLiteral("timeWindow"), QStringLiteral("4e-6")),
                 std::bad_alloc);
    MvDriverDouble::Reset();
    EXPECT_EQ(frequency, kx823->AttributeDouble("samplingFreq", 0));
    EXPECT_EQ(samples, kx823->AttributeLong("samples", 0));
}

// The thresholds write a driver level of their own: refused, they answer
// the failure, and a refused threshold stays out of the level written again
// when the full scale changes later.
TEST_F(IS_InstrumentMvD1Test, AThresholdWhoseDriverWriteFailsAnswersTheFailure)
{
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres1"), QStringLiteral("0.25")));
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres2"), QStringLiteral("0.2")));
    for (const char* name : {"<ch2>trThres1", "<ch2>trThres2", "<ch2>trRelThres1", "<ch2>trRelThres2"}) {
        SCOPED_TRACE(name);
        const double level1 = kx823->AttributeDouble("trLevel1", 2);
        const double level2 = kx823->AttributeDouble("trLevel2", 2);
        const double fullScale = kx823->AttributeDouble("chFullScale", 2);
        MvDriverDouble::Reset();
        MvDriverDouble::ReplaceStatus("Morvn_setAttributeDouble", 0, MORVANE_ERROR_IO_WRITE);
        EXPECT_GT(0, kx823->SetAttributeValueText(QString::fromLatin1(name), QStringLiteral("0.1")));
        MvDriverDouble::Reset();
        EXPECT_EQ(level1, kx823->AttributeDouble("trLevel1", 2));
        EXPECT_EQ(level2, kx823->AttributeDouble("trLevel2", 2));
        EXPECT_EQ(fullScale, kx823->AttributeDouble("chFullScale", 2));
    }
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("0.5")));
    EXPECT_EQ(0.25, Read("<ch2>trThres1"));
    EXPECT_EQ(0.2, Read("<ch2>trThres2"));
}

// A channel's thresholds in volts are levels in percent of its full scale
// above its offset: while either cannot be read a threshold writes no level,
// reads no value and leaves the record its volts, and each answers the
// failed read.
TEST_F(IS_InstrumentMvD1Test, AThresholdWhoseFullScaleOrOffsetCannotBeReadAnswersTheFailure)
{
    for (const char* failing : {"chFullScale", "chOffset"}) {
        for (const char* name : {"<ch2>trThres1", "<ch2>trRelThres1"}) {
            SCOPED_TRACE(std::string(name) + " while " + failing + " cannot be read");
            ASSERT_EQ(0,
                      kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
            ASSERT_EQ(0,
                      kx823->SetAttributeValueText(QStringLiteral("<ch2>trRelThres1"), QStringLiteral("10")));
            MvDriverDouble::Reset();
            FailDoubleReadsOf(failing);
            EXPECT_EQ(MORVANE_ERROR_IO_READ,
                      kx823->SetAttributeValueText(QString::fromLatin1(name), QStringLiteral("0.25")));
            double threshold = 0.0;
            Z_String text;
            EXPECT_EQ(MORVANE_ERROR_IO_READ, kx823->Threshold1(2, &threshold, &text));
            MvDriverDouble::Reset();
            EXPECT_EQ(10.0, kx823->AttributeDouble("trLevel1", 2));
            ASSERT_EQ(
                0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("0.5")));
            EXPECT_EQ(0.1, Read("<ch2>trThres1"));
        }
    }
}

// A level written directly becomes the record's volts at the channel's full
// scale and offset: while either cannot be read the record keeps the volts it
// had, which the next full scale writes again, not the preset of the failed
// read, which would move the threshold to the edge of its range.
TEST_F(IS_InstrumentMvD1Test, ALevelWrittenWhileTheFullScaleOrOffsetCannotBeReadLeavesTheRecord)
{
    for (const char* failing : {"chFullScale", "chOffset"}) {
        for (const char* level : {"<ch2>trLevel1", "<ch2>trLevel2"}) {
            SCOPED_TRACE(std::string(level) + " while " + failing + " cannot be read");
            ASSERT_EQ(0,
                      kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
            ASSERT_EQ(0,
                      kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres1"), QStringLiteral("0.1")));
            ASSERT_EQ(0,
                      kx823->SetAttributeValueText(QStringLiteral("<ch2>trThres2"), QStringLiteral("0.1")));
            MvDriverDouble::Reset();
            FailDoubleReadsOf(failing);
            EXPECT_EQ(0, kx823->SetAttributeValueText(QString::fromLatin1(level), QStringLiteral("30")));
            MvDriverDouble::Reset();
            EXPECT_EQ(0.1, kx823->TrSrcInfo(2)->Threshold1());
            EXPECT_EQ(0.1, kx823->TrSrcInfo(2)->Threshold2());
            ASSERT_EQ(
                0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("0.5")));
            EXPECT_EQ(0.1, Read("<ch2>trThres1"));
            EXPECT_EQ(0.1, Read("<ch2>trThres2"));
        }
    }
}

// A channel's threshold range in volts comes from its full scale and offset,
// its threshold in percent is its level: one that cannot be read is the
// answer, not a range or a percent made of the preset of the failed read.
TEST_F(IS_InstrumentMvD1Test, AThresholdRangeOrPercentWhoseReadFailsAnswersTheFailure)
{
    using Accessor = std::function<int32_t()>;
    double value = 0.0;
    Z_String text;
    Z_Property range(Z_String("attrRange"));
    struct Case
    {
        const char* failing;
        const char* what;
        Accessor accessor;
    };
    const std::vector<Case> cases = {
        {"chFullScale", "trThres1 range", [&] { return kx823->Threshold1Range(2, &range); }},
        {"chOffset", "trThres2 range", [&] { return kx823->Threshold2Range(2, &range); }},
        {"trLevel1", "trRelThres1", [&] { return kx823->RelThreshold1(2, &value, &text); }},
        {"trLevel2", "trRelThres2", [&] { return kx823->RelThreshold2(2, &value, &text); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.what) + " while " + item.failing + " cannot be read");
        MvDriverDouble::Reset();
        ASSERT_EQ(0, item.accessor());
        FailDoubleReadsOf(item.failing);
        EXPECT_EQ(MORVANE_ERROR_IO_READ, item.accessor());
    }
    MvDriverDouble::Reset();
}

// A configuration's vertical range is written again from the full scale and
// offset in force before it once the updates resume: an offset that could
// not be read then is not written again, and the range ends as written on
// the offset in force, not on the bottom of the offsets, where the preset of
// the failed read would put it.
TEST_F(IS_InstrumentMvD1Test, AConfiguredRangeWhoseOffsetCouldNotBeReadEndsOnTheOffsetInForce)
{
    using GetDouble = decltype(Morvn_getAttributeDouble);
    for (const char* configuration :
         {"[channelConfig=[channel=2][channelSetup=[s=[chVRange=0.5]]]]",
          "[channelConfig=[channel=2][channelSetup=[s=[chOffset=0.3][chVRange=0.5]]]]"}) {
        SCOPED_TRACE(configuration);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chOffset"), QStringLiteral("0")));
        MvDriverDouble::Reset();
        MvDriverDouble::Replace<GetDouble>(
            "Morvn_getAttributeDouble", 0,
            [this](ViSession handle, ViInt32 channel, ViConstString attribute, ViReal64* value) {
                if (std::string(attribute) == "chOffset" && !kx823->UpdatesEnabled()) {
                    return MORVANE_ERROR_IO_READ;
                }
                return MvDriverDouble::Driver<GetDouble>("Morvn_getAttributeDouble")(handle, channel,
                                                                                     attribute, value);
            });
        kx823->ConfigureFromText(QLatin1String(configuration));
        MvDriverDouble::Reset();
        EXPECT_EQ(0.5, kx823->AttributeDouble("chFullScale", 2));
        EXPECT_EQ(0.0, kx823->AttributeDouble("chOffset", 2));
    }
}

// A driver write that went through with a warning (a value adapted) is the
// setting's success: the setting answers as it did, and a threshold's record
// takes the level the full scale later writes again.
TEST_F(IS_InstrumentMvD1Test, ASettingWhoseDriverWriteWarnsAnswersSuccess)
{
    const auto warnAfterWriting = [] {
        MvDriverDouble::Reset();
        MvDriverDouble::Replace<decltype(Morvn_setAttributeDouble)>(
            "Morvn_setAttributeDouble", 0,
            [](ViSession handle, ViInt32 channel, ViConstString name, ViReal64 value) {
                const ViStatus status = MvDriverDouble::Driver<decltype(Morvn_setAttributeDouble)>(
                    "Morvn_setAttributeDouble")(handle, channel, name, value);
                return status < 0 ? status : MORVANE_WARN_SETUP_ADAPTED;
            });
        MvDriverDouble::Replace<decltype(Morvn_setAttributeLong)>(
            "Morvn_setAttributeLong", 0,
            [](ViSession handle, ViInt32 channel, ViConstString name, ViInt32 value) {
                const ViStatus status = MvDriverDouble::Driver<decltype(Morvn_setAttributeLong)>(
                    "Morvn_setAttributeLong")(handle, channel, name, value);
                return status < 0 ? status : MORVANE_WARN_SETUP_ADAPTED;
            });
    };
    struct Case
    {
        const char* name;
        const char* value;
    };
    for (const Case& item :
         {Case{"samplingIntv", "2e-9"}, Case{"extSamplingRate", "1e8"}, Case{"timeWindow", "4e-6"},
          Case{"<ch2>chVRange", "0.5"}, Case{"<ch2>trThres1", "0.25"}, Case{"<ch2>trThres2", "0.2"},
          Case{"<ch2>trRelThres1", "10"}, Case{"<ch2>trRelThres2", "15"}}) {
        SCOPED_TRACE(item.name);
        ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("1")));
        warnAfterWriting();
        EXPECT_EQ(
            0, kx823->SetAttributeValueText(QString::fromLatin1(item.name), QString::fromLatin1(item.value)));
        MvDriverDouble::Reset();
    }
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("<ch2>chFullScale"), QStringLiteral("0.5")));
    EXPECT_DOUBLE_EQ(0.1, Read("<ch2>trThres1"));
    EXPECT_DOUBLE_EQ(0.15, Read("<ch2>trThres2"));
}

TEST_F(IS_InstrumentMvD1Test, AFailedTemperatureQueryStoresNoTemperature)
{
    IS_InstrumentStateBase state(1);
    kx823->CopyState(state, true);
    ASSERT_NE(-999, state.Temperature(0));
    std::unique_ptr<IS_IdentityBase> identity = std::make_unique<IS_IdentityMv>(kx823->Handle(), 1);
    IS_InstrumentMvD1 second(std::move(identity));
    Morvn_close(kx823->Handle());
    EXPECT_NE(0, second.ReadTemperature());
    second.CopyState(state, true);
    EXPECT_EQ(-999, state.Temperature(0));
    EXPECT_EQ(0, second.CalibrationTime());
}

// A chain whose module fails its temperature query answers the failure,
// whichever module it is: the later modules' successes do not cover it.
TEST_F(IS_InstrumentMvD1Test, AChainAnswersTheFailedTemperatureQueryOfAnyModule)
{
    using InstrumentInfo = decltype(Morvn_getInstrumentInfo);
    IS_InstrumentBase* chain = Open("KX823", 1, 3);
    ASSERT_NE(nullptr, chain);
    ASSERT_EQ(2, chain->NbrSlaveModules());
    for (const int32_t failing : {0, 1, 2}) {
        SCOPED_TRACE(failing);
        const std::string failingItem = "Temperature " + std::to_string(failing);
        MvDriverDouble::Reset();
        MvDriverDouble::Replace<InstrumentInfo>(
            "Morvn_getInstrumentInfo", 0, [failingItem](ViSession handle, ViConstString query, ViAddr value) {
                if (failingItem == query) {
                    return MORVANE_ERROR_IO_READ;
                }
                return MvDriverDouble::Driver<InstrumentInfo>("Morvn_getInstrumentInfo")(handle, query,
                                                                                         value);
            });
        EXPECT_EQ(MORVANE_ERROR_IO_READ, chain->ReadTemperature());
        EXPECT_EQ(3, MvDriverDouble::Calls("Morvn_getInstrumentInfo"));
        IS_InstrumentStateBase state(3);
        chain->CopyState(state, true);
        for (int32_t module = 0; module < 3; ++module) {
            EXPECT_EQ(module == failing, state.Temperature(module) == -999) << module;
        }
    }
    MvDriverDouble::Reset();
}

// The server stops a running digitizer before it queues the calibration;
// the machine names its command "Stop" as it takes the request, before its
// device stop returns. The calibration must wait for the stop and run.
TEST_F(IS_InstrumentMvD1Test, TheServerCalibratesARunningDigitizerOnceItsDeviceStopped)
{
    IS_InstrumentServer& server = HandToServer();
    EXPECT_EQ(QString(),
              CalibratesThroughAHeldStop(server, kx823->InstrumentId(), "MorvnD1_stopAcquisition"));
    MvDriverDouble::Reset();
}

// The server's calibration of a running digitizer puts back the run mode it
// found once done, a single run's too (without triggers it never ends).
TEST_F(IS_InstrumentMvD1Test, ACalibrationOfARunningDigitizerResumesTheRunModeItFound)
{
    IS_InstrumentServer& server = ServeWithoutTriggers();
    const int32_t id = kx823->InstrumentId();
    struct Case
    {
        int32_t mode;
        const char* command;
    };
    for (const Case& c :
         {Case{IS_Definitions::RunSingle, "Single Mode"}, Case{IS_Definitions::RunNormal, "Normal Mode"},
          Case{IS_Definitions::RunAuto, "Auto Mode"}}) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(ActiveStateBecomes(*kx823, "idle"));
        ASSERT_TRUE(RunsAcquiring(server, *kx823, c.mode));
        const int32_t calibrations = MvDriverDouble::Calls("Morvn_calibrateEx");
        const QString reply = server.Calibrate(id, false);
        ASSERT_TRUE(reply.isEmpty()) << reply.toStdString();
        ASSERT_TRUE(MachineWaits::Eventually(
            [&] {
                if (!kx823->IsMachineBusy()) {
                    CalibrationShot(server);
                }
                return server.PendingCalibrations() == 0;
            },
            30000));
        EXPECT_LT(calibrations, MvDriverDouble::Calls("Morvn_calibrateEx"));
        EXPECT_TRUE(
            MachineWaits::Eventually([&] { return kx823->CommandName() == QLatin1String(c.command); }, 10000))
            << kx823->CommandName().toStdString();
        server.Stop(id);
    }
    EXPECT_TRUE(ActiveStateBecomes(*kx823, "idle"));
}

// A configuration reaching a digitizer whose live acquisition runs (without
// triggers it never ends) while it changes the acquisition mode, which the
// driver keeps as an acquisition runs: the server stops the run, configures
// it whole and lets it go on. A configuration that keeps the mode goes in
// without a stop, and one refused under an auto-store run stays refused.
TEST_F(IS_InstrumentMvD1Test, AConfigurationChangingTheModeOfARunningDigitizerReachesItAndTheRunGoesOn)
{
    IS_InstrumentServer& server = ServeWithoutTriggers();
    const int32_t id = kx823->InstrumentId();
    ASSERT_TRUE(kx823->ConfigureFromText(QStringLiteral("[modeOption=\"Normal\"][samples=1000]"))
                    .startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(RunsAcquiring(server, *kx823, IS_Definitions::RunNormal));

    // The live run starts again with the settings by itself.
    int32_t starts = MvDriverDouble::Calls("MorvnD1_acquire");
    const QString kept = server.Configure(id, QStringLiteral("[modeOption=\"Normal\"][samples=2000]"));
    EXPECT_TRUE(kept.startsWith(QStringLiteral("[info="))) << kept.toStdString();
    EXPECT_EQ(2000, Read("samples"));
    ASSERT_TRUE(AcquiringSince(*kx823, starts));

    // The mode flag written last, as text, whose write does not update: the
    // updates after it refuse it; then written before a number, whose
    // write's update refuses it; then written alone, which only the end of
    // the suspended updates refuses.
    struct Case
    {
        const char* text;
        const char* flag;
        double samples;
    };
    for (const Case& c : {Case{"[samples=3000][modeOption=\"SequenceWrap\"]", "SequenceWrap", 3000},
                          Case{"[modeOption=\"StartOnTrig\"][samples=4000]", "StartOnTrig", 4000},
                          Case{"[modeOption=\"SequenceWrap\"]", "SequenceWrap", 4000},
                          Case{"[modeOption=\"StartOnTrig\"]", "StartOnTrig", 4000}}) {
        SCOPED_TRACE(c.text);
        const int32_t stops = MvDriverDouble::Calls("MorvnD1_stopAcquisition");
        starts = MvDriverDouble::Calls("MorvnD1_acquire");
        const QString changed = server.Configure(id, QLatin1String(c.text));
        EXPECT_TRUE(changed.startsWith(QStringLiteral("[info="))) << changed.toStdString();
        EXPECT_EQ(QLatin1String(c.flag), kx823->AttributeValueText(QStringLiteral("modeOption")));
        EXPECT_EQ(c.samples, Read("samples"));
        EXPECT_EQ(QStringLiteral("Normal Mode"), kx823->CommandName());
        EXPECT_LT(stops, MvDriverDouble::Calls("MorvnD1_stopAcquisition"));
        ASSERT_TRUE(AcquiringSince(*kx823, starts));
    }

    // A run the auto-store holds is the auto-store's: the refusal stands.
    const IS_ServerHooks::AutoStoreOperations before = IS_ServerHooks::AutoStore();
    IS_ServerHooks::AutoStoreOperations holding = before;
    holding.held = [this] { return QList<IS_InstrumentBase*>{kx823}; };
    // Also where only the end of the suspended updates refuses it. The
    // refused configuration counts as a change of the settings, for which
    // the live run starts again: with no acquisition running for a moment,
    // where the next configuration would be taken.
    for (const char* text : {"[modeOption=\"SequenceWrap\"]", "[modeOption=\"Normal\"][samples=5000]"}) {
        SCOPED_TRACE(text);
        starts = MvDriverDouble::Calls("MorvnD1_acquire");
        IS_ServerHooks::SetAutoStoreOperations(holding);
        const QString refused = server.Configure(id, QLatin1String(text));
        IS_ServerHooks::SetAutoStoreOperations(before);
        EXPECT_TRUE(refused.startsWith(QStringLiteral("[warning="))) << refused.toStdString();
        EXPECT_EQ(QStringLiteral("StartOnTrig"), kx823->AttributeValueText(QStringLiteral("modeOption")));
        EXPECT_EQ(QStringLiteral("Normal Mode"), kx823->CommandName());
        ASSERT_TRUE(AcquiringSince(*kx823, starts));
    }
    // An invalid configuration after it is no refusal by the run.
    EXPECT_TRUE(server.Configure(id, QStringLiteral("")).startsWith(QStringLiteral("[error=")));
    EXPECT_FALSE(kx823->ConfigurationRefusedByARun());
    EXPECT_EQ(QStringLiteral("Normal Mode"), kx823->CommandName());
    server.Stop(id);
    EXPECT_TRUE(ActiveStateBecomes(*kx823, "idle"));
}

// The run stopped for a configuration the running acquisition refuses goes
// on in the mode it ran in.
TEST_F(IS_InstrumentMvD1Test, ARunStoppedForAConfigurationGoesOnInItsMode)
{
    IS_InstrumentServer& server = ServeWithoutTriggers();
    const int32_t id = kx823->InstrumentId();
    struct Case
    {
        int32_t mode;
        const char* command;
        const char* flag;
    };
    for (const Case& c : {Case{IS_Definitions::RunSingle, "Single Mode", "SequenceWrap"},
                          Case{IS_Definitions::RunAuto, "Auto Mode", "StartOnTrig"}}) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(ActiveStateBecomes(*kx823, "idle"));
        ASSERT_TRUE(RunsAcquiring(server, *kx823, c.mode));
        const int32_t stops = MvDriverDouble::Calls("MorvnD1_stopAcquisition");
        const QString text = QStringLiteral("[modeOption=\"%1\"]").arg(QLatin1String(c.flag));
        const QString reply = server.Configure(id, text);
        EXPECT_LT(stops, MvDriverDouble::Calls("MorvnD1_stopAcquisition")) << "refused under the run";
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
        EXPECT_EQ(QLatin1String(c.flag), kx823->AttributeValueText(QStringLiteral("modeOption")));
        EXPECT_EQ(QLatin1String(c.command), kx823->CommandName());
        server.Stop(id);
    }
    EXPECT_TRUE(ActiveStateBecomes(*kx823, "idle"));
}

// The run stopped for a configuration the running acquisition refuses goes
// on in its mode also when an exception (out of memory) ends the
// configuration given again: the server answers the exception as the
// request's error and goes on serving.
TEST_F(IS_InstrumentMvD1Test, ARunStoppedForAConfigurationAnExceptionEndsGoesOn)
{
    IS_InstrumentServer& server = ServeWithoutTriggers();
    const int32_t id = kx823->InstrumentId();
    ASSERT_TRUE(RunsAcquiring(server, *kx823, IS_Definitions::RunNormal));
    // The option's first write once the run is stopped runs out of memory.
    using SetString = decltype(Morvn_setAttributeString);
    auto thrown = std::make_shared<std::atomic<bool>>(false);
    IS_InstrumentBase* const instrument = kx823;
    MvDriverDouble::Replace<SetString>(
        "Morvn_setAttributeString", 0,
        [thrown, instrument](ViSession handle, ViInt32 channel, ViConstString name, ViConstString value) {
            if (std::string(name) == "modeOption" && instrument->CommandName() == QLatin1String("Stop") &&
                !thrown->exchange(true)) {
                throw std::bad_alloc();
            }
            return MvDriverDouble::Driver<SetString>("Morvn_setAttributeString")(handle, channel, name,
                                                                                 value);
        });
    const int32_t starts = MvDriverDouble::Calls("MorvnD1_acquire");
    EXPECT_THROW(server.Configure(id, QStringLiteral("[modeOption=\"SequenceWrap\"]")), std::bad_alloc);
    EXPECT_TRUE(thrown->load());
    EXPECT_EQ(QStringLiteral("Normal Mode"), kx823->CommandName());
    EXPECT_TRUE(AcquiringSince(*kx823, starts));
    MvDriverDouble::Reset();
    server.Stop(id);
    EXPECT_TRUE(ActiveStateBecomes(*kx823, "idle"));
}

// A digitizer lost under a run (every poll answers that the read failed)
// leaves its live machine in hardware failure, where nothing runs any more.
// A run asked for there is refused as busy, as a calibration or a finder
// is, and leaves no command standing: a stop cannot end one there, and the
// lost digitizer would read as running in that mode.
TEST_F(IS_InstrumentMvD1Test, ARunAskedOfADigitizerLostUnderARunIsRefusedAsBusy)
{
    IS_InstrumentServer& server = ServeWithoutTriggers();
    const int32_t id = kx823->InstrumentId();
    ASSERT_TRUE(RunsAcquiring(server, *kx823, IS_Definitions::RunNormal));
    MvDriverDouble::ReplaceStatus("MorvnD1_acqDone", 0, MORVANE_ERROR_IO_READ);
    MvDriverDouble::ReplaceStatus("MorvnD1_waitForEndOfAcquisition", 0, MORVANE_ERROR_IO_READ);
    ASSERT_TRUE(ActiveStateBecomes(*kx823, "hardware failure"));
    ASSERT_TRUE(
        MachineWaits::Eventually([&] { return kx823->CommandName() == QLatin1String("Stop"); }, 10000));
    const QString busy =
        QStringLiteral("[warning=[status=-2146817783][msg=\"Instrument is currently busy\"]]");
    for (const int32_t mode :
         {IS_Definitions::RunSingle, IS_Definitions::RunNormal, IS_Definitions::RunAuto}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(busy, server.Run(id, mode));
        EXPECT_EQ(QStringLiteral("Stop"), kx823->CommandName());
        server.Stop(id);
        EXPECT_EQ(QStringLiteral("Stop"), kx823->CommandName());
        EXPECT_EQ(QStringLiteral("hardware failure"),
                  kx823->ActiveStateMachine()->StateName(IS_StateMachineBase::CurrentState));
    }
    EXPECT_EQ(busy, kx823->InstrumentFinder(2));
    MvDriverDouble::Reset();
}

// A run given while a live machine ends a failed run (in "error", between
// the failure and the stop of the acquisition) is told the run mode
// changed: the end of the failed run leaves it standing, and the instrument
// goes on acquiring in that mode, a digitizer's and a converter's common
// start alike. The failure is a read that timed out, whose check for a lost
// instrument (a status read) is held until the run is given.
struct HeldLostCheck
{
    std::atomic<bool> failed{false};
    std::atomic<bool> reached{false};
    std::atomic<bool> shut{true};
};

template <typename Read, typename GetAcqStatus>
std::shared_ptr<HeldLostCheck> HoldLostCheckAfterATimedOutRead(const char* read, const char* getAcqStatus)
{
    const auto hold = std::make_shared<HeldLostCheck>();
    MvDriverDouble::Replace<Read>(read, 1, [hold](auto...) {
        hold->failed = true;
        return MORVANE_ERROR_READ_TIMEOUT;
    });
    MvDriverDouble::Replace<GetAcqStatus>(
        getAcqStatus, 0,
        [hold, getAcqStatus](ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third) {
            if (hold->failed.exchange(false)) {
                hold->reached = true;
                while (hold->shut) {
                    QThread::msleep(1);
                }
            }
            return MvDriverDouble::Driver<GetAcqStatus>(getAcqStatus)(handle, state, locked, third);
        });
    return hold;
}

TEST_F(IS_InstrumentMvD1Test, ARunGivenWhileAFailedRunEndsGoesOn)
{
    IS_InstrumentBase* const jr596 = Open("JR596", IS_Definitions::T3Class);
    ASSERT_NE(nullptr, jr596);
    IS_InstrumentServer& server = HandToServer();
    struct Case
    {
        IS_InstrumentBase* instrument;
        std::function<std::shared_ptr<HeldLostCheck>()> hold;
    };
    for (const Case& c : {Case{kx823,
                               [] {
                                   return HoldLostCheckAfterATimedOutRead<decltype(MorvnD1_readData),
                                                                          decltype(MorvnD1_getAcqStatus)>(
                                       "MorvnD1_readData", "MorvnD1_getAcqStatus");
                               }},
                          Case{jr596, [] {
                                   return HoldLostCheckAfterATimedOutRead<decltype(MorvnT3_readDataReal64),
                                                                          decltype(MorvnT3_getAcqStatus)>(
                                       "MorvnT3_readDataReal64", "MorvnT3_getAcqStatus");
                               }}}) {
        IS_InstrumentBase& instrument = *c.instrument;
        SCOPED_TRACE(instrument.Identity().Model().Data());
        const int32_t id = instrument.InstrumentId();
        MvDriverDouble::Reset();
        const auto hold = c.hold();
        ASSERT_FALSE(server.Run(id, IS_Definitions::RunNormal).contains(QLatin1String("error")));
        ASSERT_TRUE(MachineWaits::Eventually([&] { return hold->reached.load(); }, 10000));
        ASSERT_EQ(QStringLiteral("error"),
                  instrument.ActiveStateMachine()->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run mode changed to (Normal Mode)\"]]"),
                  server.Run(id, IS_Definitions::RunNormal));
        const int32_t acquisitions = instrument.AcquisitionCount();
        hold->shut = false;
        EXPECT_TRUE(
            MachineWaits::Eventually([&] { return instrument.AcquisitionCount() > acquisitions + 2; }, 10000))
            << instrument.ActiveStateMachine()->StateName(IS_StateMachineBase::CurrentState).toStdString();
        EXPECT_EQ(QStringLiteral("Normal Mode"), instrument.CommandName());
        server.Stop(id);
        EXPECT_TRUE(ActiveStateBecomes(instrument, "idle"));
    }
    MvDriverDouble::Reset();
}

// A step of the machine that runs out of memory (the start of the
// acquisition) fails as a step that answers it, on the machine's own thread:
// the server goes on, the run ends stopped with the failure as the
// machine's error, and the next run acquires.
TEST_F(IS_InstrumentMvD1Test, ARunWhoseStartRunsOutOfMemoryEndsStoppedAndTheNextRunAcquires)
{
    IS_InstrumentServer& server = ServeWithoutTriggers();
    const int32_t id = kx823->InstrumentId();
    using Acquire = decltype(MorvnD1_acquire);
    auto thrown = std::make_shared<std::atomic<bool>>(false);
    MvDriverDouble::Replace<Acquire>("MorvnD1_acquire", 0, [thrown](ViSession handle) {
        if (!thrown->exchange(true)) {
            throw std::bad_alloc();
        }
        return MvDriverDouble::Driver<Acquire>("MorvnD1_acquire")(handle);
    });
    ASSERT_FALSE(server.Run(id, IS_Definitions::RunNormal).contains(QLatin1String("error")));
    ASSERT_TRUE(MachineWaits::Eventually([&] { return thrown->load(); }, 10000));
    EXPECT_TRUE(
        MachineWaits::Eventually([&] { return kx823->CommandName() == QLatin1String("Stop"); }, 10000));
    EXPECT_TRUE(ActiveStateBecomes(*kx823, "idle"));
    EXPECT_TRUE(kx823->StateMachineErrorText().contains(QLatin1String("Memory allocation failed")))
        << kx823->StateMachineErrorText().toStdString();
    EXPECT_TRUE(RunsAcquiring(server, *kx823, IS_Definitions::RunNormal));
    MvDriverDouble::Reset();
    server.Stop(id);
}

// A run whose machine does not take the stop in time (it is inside a driver
// call) is asked for again, which withdraws the stop: the refused
// configuration is answered so and the run goes on.
TEST_F(IS_InstrumentMvD1Test, ARunThatCannotStopForAConfigurationGoesOn)
{
    IS_InstrumentServer& server = ServeWithoutTriggers();
    const int32_t id = kx823->InstrumentId();
    ASSERT_TRUE(RunsAcquiring(server, *kx823, IS_Definitions::RunNormal));
    const auto latch = HoldAcqDone();
    ASSERT_TRUE(MachineWaits::Eventually([&] { return latch->reached > 0; }, 10000));
    const QString reply = server.Configure(id, QStringLiteral("[modeOption=\"SequenceWrap\"]"));
    latch->shut = false;
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[warning="))) << reply.toStdString();
    // The machine takes the stop and the run after the call (the device may
    // be stopped and started again): it rests running.
    ExpectRestsRunningInNormalMode(server, *kx823);
    MvDriverDouble::Reset();
}

// A calibration asked of a run whose machine does not take the stop in time
// (it is inside a driver call) is refused, and the run is asked for again,
// which withdraws the stop: no calibration is queued to put the run back.
TEST_F(IS_InstrumentMvD1Test, ARunThatCannotStopForACalibrationGoesOn)
{
    IS_InstrumentServer& server = ServeWithoutTriggers();
    const int32_t id = kx823->InstrumentId();
    ASSERT_TRUE(RunsAcquiring(server, *kx823, IS_Definitions::RunNormal));
    const auto latch = HoldAcqDone();
    ASSERT_TRUE(MachineWaits::Eventually([&] { return latch->reached > 0; }, 10000));
    const QString reply = server.Calibrate(id, false);
    latch->shut = false;
    EXPECT_EQ(QStringLiteral("[error=[status=-2146819068][msg=\"Cannot exit from Calibration mode.\"]]"),
              reply);
    EXPECT_EQ(0, server.PendingCalibrations());
    // The machine takes the stop and the run after the call (the device may
    // be stopped and started again): it rests running.
    ExpectRestsRunningInNormalMode(server, *kx823);
    MvDriverDouble::Reset();
}

// A configuration suspends the driver's updates for its writes and resumes
// them whatever its end, also when it gives up before its walk: a text
// write after it, which updates only while the updates run, takes effect
// at once.
TEST_F(IS_InstrumentMvD1Test, AConfigurationLeavesTheDriversUpdatesRunningWhateverItsEnd)
{
    struct Case
    {
        const char* configuration;
        const char* reply;
        const char* flag;
    };
    for (const Case& c :
         {Case{"[samples=2000]", "[info=", "SequenceWrap"}, Case{"", "[error=", "StartOnTrig"}}) {
        SCOPED_TRACE(c.configuration);
        const QString reply = kx823->ConfigureFromText(QLatin1String(c.configuration));
        EXPECT_TRUE(reply.startsWith(QLatin1String(c.reply))) << reply.toStdString();
        EXPECT_EQ(VI_SUCCESS, Morvn_setAttributeString(kx823->Handle(), 0, "modeOption", c.flag));
        std::array<char, 64> flag{};
        ASSERT_EQ(VI_SUCCESS, Morvn_getAttributeString(kx823->Handle(), 0, "modeOption", flag.data(),
                                                       static_cast<ViInt32>(flag.size())));
        EXPECT_STREQ(c.flag, flag.data());
    }
}

// A mode whose firmware is missing is refused by the driver's update, which
// a configuration meets only when its suspended updates apply: the
// configuration answers that write as failed, as the write given alone
// answers it, and the mode read back is the former one. Once the firmware
// is there the same configuration takes.
TEST_F(IS_InstrumentMvD1Test, AConfigurationWhoseModeTheResumedUpdateRefusesAnswersTheFailure)
{
    const QString firmware = PathOf(QStringLiteral("driver/firmware/HQ896_HQ810_HQ836_HQ860%1.bit"));
    const auto write = [&firmware](const char* suffix) {
        QByteArray stream(1000, '\x5a');
        stream.replace(0, 4, QByteArray(4, '\xff'));
        QFile file(firmware.arg(QLatin1String(suffix)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stream);
    };
    for (const char* suffix : {"", "_SSR", "_AdvTDC"}) {
        write(suffix);
    }
    IS_InstrumentBase* hq896 = Open("HQ896", IS_Definitions::D1Class, 1, {QStringLiteral("Avg")});
    ASSERT_NE(nullptr, hq896);
    const QString averager = QStringLiteral("[mode=\"Averager\"]");
    ASSERT_GT(0, hq896->SetAttributeValueText(QStringLiteral("mode"), QStringLiteral("Averager")));

    const QString refused = hq896->ConfigureFromText(averager);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("[warning="))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("1 attributes set, 1 failed"))) << refused.toStdString();
    EXPECT_EQ(QStringLiteral("Digitizer"), hq896->AttributeValueText(QStringLiteral("mode")));

    write("_Averager");
    const QString taken = hq896->ConfigureFromText(averager);
    EXPECT_TRUE(taken.startsWith(QStringLiteral("[info="))) << taken.toStdString();
    EXPECT_EQ(QStringLiteral("Averager"), hq896->AttributeValueText(QStringLiteral("mode")));
}

// A configuration that an exception (out of memory) ends part-way resumes
// the driver's updates all the same: a text write after it, which updates
// only while the updates run, takes effect at once.
TEST_F(IS_InstrumentMvD1Test, AConfigurationEndedByAnExceptionLeavesTheDriversUpdatesRunning)
{
    using SetLong = decltype(Morvn_setAttributeLong);
    using SetDouble = decltype(Morvn_setAttributeDouble);
    MvDriverDouble::Replace<SetLong>(
        "Morvn_setAttributeLong", 0,
        [](ViSession, ViInt32, ViConstString, ViInt32) -> ViStatus { throw std::bad_alloc(); });
    MvDriverDouble::Replace<SetDouble>(
        "Morvn_setAttributeDouble", 0,
        [](ViSession, ViInt32, ViConstString, ViReal64) -> ViStatus { throw std::bad_alloc(); });
    EXPECT_THROW(kx823->ConfigureFromText(QStringLiteral("[samples=2000]")), std::bad_alloc);
    MvDriverDouble::Reset();
    EXPECT_EQ(VI_SUCCESS, Morvn_setAttributeString(kx823->Handle(), 0, "modeOption", "SequenceWrap"));
    std::array<char, 64> flag{};
    ASSERT_EQ(VI_SUCCESS, Morvn_getAttributeString(kx823->Handle(), 0, "modeOption", flag.data(),
                                                   static_cast<ViInt32>(flag.size())));
    EXPECT_STREQ("SequenceWrap", flag.data());
}

// A stored configuration of a logical trigger class configures back the
// sources it holds, also on a clock that lets the class combine one channel
// only (its rule chosen at the acquisition made there) and on which the
// enabled channel moves: the configuration switches one source off before
// the next one is on, and the integer settings written between them applied
// the writes held back so far, so that the channel enabled before stayed.
TEST_F(IS_InstrumentMvD1Test, AStoredLogicalTriggerConfiguresBackTheChannelItHolds)
{
    constexpr ViInt32 classAnd = 5;
    constexpr ViInt32 continuousClock = 1;
    struct Case
    {
        const char* model;
        const char* what;
        std::function<ViStatus(ViSession)> clock;
        ViInt32 stored;
        ViInt32 before;
    };
    const auto continuous = [](ViReal64 sampling) {
        return [=](ViSession handle) {
            return MorvnD1_configExtClock(handle, continuousClock, 0.0, 1, 1e9, sampling);
        };
    };
    const auto fourConverters = [](ViSession handle) {
        const ViStatus status = MorvnD1_configChannelCombination(handle, 4, 1);
        return status < 0 ? status : MorvnD1_configHorizontal(handle, 1.25e-10, 0.0);
    };
    const auto internal = [](ViSession) { return VI_SUCCESS; };
    const Case cases[] = {
        {"R3659E663", "one channel, to a lower one", continuous(5e8), 0x1, 0x2},
        {"R3659E663", "one channel, to a higher one", continuous(5e8), 0x2, 0x1},
        {"R3629E", "one channel and the input", continuous(2.5e8), static_cast<ViInt32>(0x80000001u), 0x2},
        {"KX858", "one channel of four converters", fourConverters, 0x1, 0x2},
        {"R3659E663", "two channels, to one", internal, 0x1, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + ", " + c.what);
        IS_InstrumentBase* instrument = Open(c.model);
        ASSERT_NE(nullptr, instrument);
        const ViSession handle = instrument->Handle();
        ASSERT_FALSE(c.clock(handle) < 0);
        ASSERT_FALSE(MorvnD1_acquire(handle) < 0);
        MorvnD1_waitForEndOfAcquisition(handle, 10);
        EXPECT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(handle));
        const auto pattern = [handle, classAnd] {
            ViInt32 trigClass = -1;
            ViInt32 sources = 0;
            ViInt32 unused = 0;
            ViReal64 holdOff = 0.0;
            EXPECT_EQ(VI_SUCCESS, MorvnD1_getTrigClassEx(handle, &trigClass, &sources, &unused, &unused,
                                                         &holdOff, &unused));
            EXPECT_EQ(trigClass, classAnd);
            return sources;
        };
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configTrigClass(handle, classAnd, c.stored, 0, 0, 0.0, 0.0));
        const QString stored = instrument->SettingsText();
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configTrigClass(handle, classAnd, c.before, 0, 0, 0.0, 0.0));
        ASSERT_EQ(pattern(), c.before);

        const QString reply = instrument->ConfigureFromText(stored);
        EXPECT_TRUE(reply.startsWith(QLatin1String("[info="))) << reply.toStdString();
        EXPECT_EQ(pattern(), c.stored) << std::hex << pattern();
    }
}

namespace {

// One driver call of the double held for a while each time it comes, once
// armed: the machine's worker is inside the call while the test tears the
// instrument down. The latch outlives the test's frame for a late call.
struct HeldCall
{
    std::atomic<bool> armed{true};
    std::atomic<int32_t> reached{0};
};

template <typename Signature> void Hold(const std::string& name, const std::shared_ptr<HeldCall>& held)
{
    static constexpr auto heldFor = std::chrono::milliseconds(400);
    MvDriverDouble::Replace<Signature>(name, 0, [held, name](auto... arguments) {
        if (held->armed) {
            ++held->reached;
            std::this_thread::sleep_for(heldFor);
        }
        return MvDriverDouble::Driver<Signature>(name.c_str())(arguments...);
    });
}

} // namespace

// The server's instruments go (ClearInstruments, as at a restart or the
// exit) while a digitizer's machine is inside a driver call: calibrating,
// waiting for or reading an acquisition, stopping its device. The teardown
// waits for the call and ends in bounded time, with the calibration queue
// dropping the request of the instrument gone, and no part of the
// instrument used after it went.
TEST_F(IS_InstrumentMvD1Test, InstrumentsGoWhileTheirMachineIsInsideADriverCall)
{
    struct Case
    {
        const char* call;
        const char* activity;
    };
    const Case cases[] = {{"Morvn_calibrateEx", "calibrate"},
                          {"MorvnD1_acqDone", "live"},
                          {"MorvnD1_readData", "live"},
                          {"MorvnD1_stopAcquisition", "stop"}};
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.activity << " held in " << c.call);
        MvDriverDouble::Reset();
        IS_InstrumentBase* instrument = kx823 != nullptr ? kx823 : Open("KX823");
        kx823 = nullptr;
        ASSERT_NE(nullptr, instrument);
        HandToServer();
        const int32_t id = instrument->InstrumentId();
        const auto held = std::make_shared<HeldCall>();
        const std::string call(c.call);
        if (call == "Morvn_calibrateEx") {
            Hold<decltype(Morvn_calibrateEx)>(call, held);
        } else if (call == "MorvnD1_acqDone") {
            Hold<decltype(MorvnD1_acqDone)>(call, held);
        } else if (call == "MorvnD1_readData") {
            Hold<decltype(MorvnD1_readData)>(call, held);
        } else {
            Hold<decltype(MorvnD1_stopAcquisition)>(call, held);
        }
        const QString activity = QLatin1String(c.activity);
        if (activity == QLatin1String("calibrate")) {
            ASSERT_EQ(QString(), server.Calibrate(id, false));
            CalibrationShot(server);
        } else {
            ASSERT_FALSE(server.Run(id, IS_Definitions::RunNormal).contains(QLatin1String("error")));
            if (activity == QLatin1String("stop")) {
                ASSERT_TRUE(MachineWaits::Eventually(
                    [&] { return MvDriverDouble::Calls("MorvnD1_acqDone") > 0; }, 10000));
                server.Stop(id);
            }
        }
        ASSERT_TRUE(MachineWaits::Eventually([&] { return held->reached > 0; }, 10000));
        QElapsedTimer timer;
        timer.start();
        server.ClearInstruments();
        EXPECT_GT(5000, timer.elapsed());
        held->armed = false;
        EXPECT_EQ(0, server.NbrInstruments(IS_Definitions::AllClasses));
        CalibrationShot(server);
        EXPECT_EQ(0, server.PendingCalibrations());
    }
    MvDriverDouble::Reset();
}

// A client's swap to the single-shot machine, given while the server
// calibrates the running digitizer (queued, or calibrated with the end not
// seen yet), is the later request: the calibration's end must not run the
// live mode it found over it and swap back.
TEST_F(IS_InstrumentMvD1Test, AMachineSwapGivenWhileACalibrationIsPendingStands)
{
    IS_InstrumentServer& server = HandToServer();
    const int32_t id = kx823->InstrumentId();
    for (const CalibrationMoment moment : {CalibrationMoment::Queued, CalibrationMoment::EndNotSeen}) {
        SCOPED_TRACE(moment == CalibrationMoment::Queued ? "queued" : "end not seen");
        ASSERT_TRUE(server.SetActiveStateMachine(id, IS_Definitions::LiveStateMachine).startsWith("[info="));
        ASSERT_NO_FATAL_FAILURE(RunNormallyUntilItAcquires(server, *kx823));
        ServerSignalRecorder recorder(server);
        ASSERT_EQ(QString(), server.Calibrate(id, false));
        ASSERT_TRUE(ReachCalibrationMoment(server, *kx823, moment));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Activated the State Machine\"]]"),
                  server.SetActiveStateMachine(id, IS_Definitions::SingleShotStateMachine));
        ASSERT_TRUE(FinishCalibrations(server));
        EXPECT_EQ(QStringList{QStringLiteral("Calibrated")}, CalibrationOutcomes(recorder));
        EXPECT_TRUE(kx823->IsStateMachineActive(IS_Definitions::SingleShotStateMachine));
        EXPECT_EQ(QStringLiteral("Stop"), kx823->CommandName());
    }
    MvDriverDouble::Reset();
}

// An activation of the machine already active, given while a calibration
// is pending, changes nothing: the calibration's end still puts back the
// run it found.
TEST_F(IS_InstrumentMvD1Test, AnActivationOfTheActiveMachineWhileACalibrationIsPendingKeepsTheRun)
{
    IS_InstrumentServer& server = HandToServer();
    const int32_t id = kx823->InstrumentId();
    for (const CalibrationMoment moment : {CalibrationMoment::Queued, CalibrationMoment::EndNotSeen}) {
        SCOPED_TRACE(moment == CalibrationMoment::Queued ? "queued" : "end not seen");
        ASSERT_TRUE(server.SetActiveStateMachine(id, IS_Definitions::LiveStateMachine).startsWith("[info="));
        ASSERT_NO_FATAL_FAILURE(RunNormallyUntilItAcquires(server, *kx823));
        ASSERT_EQ(QString(), server.Calibrate(id, false));
        ASSERT_TRUE(ReachCalibrationMoment(server, *kx823, moment));
        EXPECT_TRUE(server.SetActiveStateMachine(id, IS_Definitions::LiveStateMachine).startsWith("[info="));
        ASSERT_TRUE(FinishCalibrations(server));
        EXPECT_TRUE(kx823->IsStateMachineActive(IS_Definitions::LiveStateMachine));
        EXPECT_EQ(QStringLiteral("Normal Mode"), kx823->CommandName());
        ASSERT_FALSE(server.Stop(id).contains(QLatin1String("error")));
        ASSERT_TRUE(
            MachineWaits::Eventually([&] { return kx823->CommandName() == QLatin1String("Stop"); }, 10000));
    }
    MvDriverDouble::Reset();
}

// A client's run of one instrument, given while the calibrations of two
// running instruments are queued, is that instrument's later request only:
// the other's calibration still puts back the run it found.
TEST_F(IS_InstrumentMvD1Test, ARunOfOneInstrumentWhileTwoCalibrationsArePendingKeepsTheOthersRun)
{
    IS_InstrumentBase* const other = Open("KX808");
    ASSERT_NE(nullptr, other);
    IS_InstrumentServer& server = HandToServer();
    const int32_t id = kx823->InstrumentId();
    const int32_t otherId = other->InstrumentId();
    ASSERT_NE(id, otherId);
    for (IS_InstrumentBase* instrument : {static_cast<IS_InstrumentBase*>(kx823), other}) {
        ASSERT_NO_FATAL_FAILURE(RunNormallyUntilItAcquires(server, *instrument));
    }
    ASSERT_EQ(QString(), server.Calibrate(id, false));
    ASSERT_EQ(QString(), server.Calibrate(otherId, false));
    ASSERT_TRUE(ReachCalibrationMoment(server, *kx823, CalibrationMoment::Queued));
    ASSERT_FALSE(server.Run(otherId, IS_Definitions::RunAuto).contains(QLatin1String("error")));
    ASSERT_TRUE(FinishCalibrations(server));
    EXPECT_EQ(QStringLiteral("Normal Mode"), kx823->CommandName());
    EXPECT_EQ(QStringLiteral("Auto Mode"), other->CommandName());
    for (const int32_t stopped : {id, otherId}) {
        ASSERT_FALSE(server.Stop(stopped).contains(QLatin1String("error")));
    }
    MvDriverDouble::Reset();
}

// A second calibration of the same digitizer, asked for while the first
// is queued or before its end is seen, calibrates too (the first's end must
// not run the mode it found, which the second's start then finds busy),
// and the last end puts back the mode found before the first. Each end is
// judged by its own calibration: a second one that a client's run kept from
// starting is not announced as calibrated by the first's new time.
TEST_F(IS_InstrumentMvD1Test, ASecondCalibrationAskedWhileOneIsPendingIsServedAndJudgedByItself)
{
    struct Case
    {
        CalibrationMoment moment;
        bool runBetween;
        int32_t calibrations;
        QStringList outcomes;
    };
    const QString done = QStringLiteral("Calibrated");
    const QString failed = QStringLiteral("Calibration failed!");
    const Case cases[] = {{CalibrationMoment::Queued, false, 2, {done, done}},
                          {CalibrationMoment::EndNotSeen, false, 2, {done, done}},
                          {CalibrationMoment::Queued, true, 1, {done, failed}}};
    IS_InstrumentServer& server = HandToServer();
    const int32_t id = kx823->InstrumentId();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.moment == CalibrationMoment::Queued ? "queued" : "end not seen")
                                        << (c.runBetween ? ", a run between the two" : ""));
        MvDriverDouble::Reset();
        ASSERT_NO_FATAL_FAILURE(RunNormallyUntilItAcquires(server, *kx823));
        ServerSignalRecorder recorder(server);
        ASSERT_EQ(QString(), server.Calibrate(id, false));
        ASSERT_TRUE(ReachCalibrationMoment(server, *kx823, c.moment));
        ASSERT_EQ(QString(), server.Calibrate(id, true));
        EXPECT_EQ(2, server.PendingCalibrations());
        if (c.runBetween) {
            // The first ends; the client runs before the second starts.
            ASSERT_TRUE(MachineWaits::Eventually(
                [&] {
                    CalibrationShot(server);
                    return server.PendingCalibrations() == 1;
                },
                30000));
            ASSERT_FALSE(server.Run(id, IS_Definitions::RunNormal).contains(QLatin1String("error")));
        }
        ASSERT_TRUE(FinishCalibrations(server));
        EXPECT_EQ(c.calibrations, MvDriverDouble::Calls("Morvn_calibrateEx"));
        EXPECT_EQ(c.outcomes, CalibrationOutcomes(recorder));
        EXPECT_EQ(QStringLiteral("Normal Mode"), kx823->CommandName());
        server.Stop(id);
        ASSERT_TRUE(ActiveStateBecomes(*kx823, "idle"));
    }
    MvDriverDouble::Reset();
}

// The wall clock set back after a full calibration dates the fast one that
// follows before it: the fast one is still the instrument's latest, and its
// end is announced as calibrated.
TEST_F(IS_InstrumentMvD1Test, AFastCalibrationDatedBeforeTheFullOneIsAnnouncedCalibrated)
{
    IS_InstrumentServer& server = HandToServer();
    const int32_t id = kx823->InstrumentId();
    MvDriverDouble::Reset();
    ASSERT_TRUE(server.SetActiveStateMachine(id, IS_Definitions::LiveStateMachine).startsWith("[info="));
    // The clock was set back an hour after the full calibration.
    kx823->SetCalibrationTime(QDateTime::currentDateTime().addSecs(3600), false);
    ServerSignalRecorder recorder(server);
    ASSERT_EQ(QString(), server.Calibrate(id, true));
    ASSERT_TRUE(FinishCalibrations(server));
    EXPECT_EQ(1, MvDriverDouble::Calls("Morvn_calibrateEx"));
    EXPECT_EQ(QStringList{QStringLiteral("Calibrated")}, CalibrationOutcomes(recorder));
    MvDriverDouble::Reset();
}

// The server's calibration asked for right after each ordinary request of
// a client (a single acquisition, a read, a run and its stop, the auto mode
// an auto-setup goes on in, a finder just taken or blinking): whatever that
// request left behind, the calibration's stop ends it, the calibration
// starts once the machine rests, calibrates once and is announced so.
TEST_F(IS_InstrumentMvD1Test, ACalibrationAskedRightAfterAClientsRequestCalibrates)
{
    IS_InstrumentServer& server = HandToServer();
    const int32_t id = kx823->InstrumentId();
    struct Case
    {
        const char* name;
        std::function<void()> request;
    };
    const Case cases[] = {
        {"single mode", [&] { server.Run(id, IS_Definitions::RunSingle); }},
        {"read mode", [&] { server.Run(id, IS_Definitions::RunRead); }},
        {"run then stop",
         [&] {
             server.Run(id, IS_Definitions::RunNormal);
             server.Stop(id);
         }},
        {"auto-setup ended",
         [&] {
             server.AutoSetup(id, 1, 1);
             MachineWaits::Eventually([&] { return kx823->CommandName() == QLatin1String("Auto Mode"); },
                                      10000);
         }},
        {"finder", [&] { server.InstrumentFinder(id, 2); }},
        {"finder blinking",
         [&] {
             server.InstrumentFinder(id, 2);
             ActiveStateBecomes(*kx823, "blinking");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MvDriverDouble::Reset();
        ASSERT_TRUE(server.SetActiveStateMachine(id, IS_Definitions::LiveStateMachine).startsWith("[info="));
        ServerSignalRecorder recorder(server);
        c.request();
        ASSERT_EQ(QString(), server.Calibrate(id, false));
        ASSERT_TRUE(FinishCalibrations(server));
        EXPECT_EQ(1, MvDriverDouble::Calls("Morvn_calibrateEx"));
        EXPECT_EQ(QStringList{QStringLiteral("Calibrated")}, CalibrationOutcomes(recorder));
        server.Stop(id);
        ASSERT_TRUE(ActiveStateBecomes(*kx823, "idle"));
    }
    MvDriverDouble::Reset();
}

#include "CallBeside.h"
#include "FailingAllocations.h"
#include "IS_Collector.h"
#include "IS_Definitions.h"
#include "IS_InstrumentServer.h"
#include "IS_Options.h"
#include "IS_ServiceReply.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "MV_StatusEmitter.h"
#include "MovingPerformanceCounter.h"
#include "PerformanceCounterHold.h"
#include "ProgressRecorder.h"
#include "ScriptedInstrument.h"
#include "ServerFixture.h"
#include "ServerSignalRecorder.h"
#include "WaitOptions.h"
#include "Watchdog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

// Scripted instruments that can calibrate (5 s expected) on a server that
// did not start; the test fires the timers itself.
class CalibrationQueueTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        server = IS_InstrumentServer::instance();
        first = &Calibrating(11);
        second = &Calibrating(12);
        recorder = std::make_unique<ServerSignalRecorder>(*server);
    }

    void TearDown() override
    {
        recorder.reset();
        ServerFixture::TearDown();
    }

    ScriptedInstrument& Calibrating(int32_t serial)
    {
        ScriptedInstrument& instrument = ScriptedInstrument::AppendTo(*server, serial);
        instrument.Scripted().supportsCalibration = true;
        instrument.Scripted().calibrationTime = 5000;
        instrument.Scripted().reply = QStringLiteral("[info=[status=663554][msg=\"Normal\"]]");
        return instrument;
    }

    QTimer* ProcessingTimer() const
    {
        return server->findChild<QTimer*>(QStringLiteral("CalibrationProcessingTimer"));
    }
    QTimer* OnStartTimer() const
    {
        return server->findChild<QTimer*>(QStringLiteral("CalibrationOnStartTimer"));
    }

    void Shot()
    {
        QMetaObject::invokeMethod(server, "slot_CalibrationProcessingTimer", Qt::DirectConnection);
    }

    QStringList Tasks()
    {
        QStringList tasks;
        for (const QString& signal : recorder->Take()) {
            if (signal.startsWith(QLatin1String("sig_ServerTask")) ||
                signal.startsWith(QLatin1String("sig_SetInstrumentCalibState"))) {
                tasks.append(signal);
            }
        }
        return tasks;
    }

    IS_InstrumentServer* server = nullptr;
    ScriptedInstrument* first = nullptr;
    ScriptedInstrument* second = nullptr;
    std::unique_ptr<ServerSignalRecorder> recorder;
};

TEST_F(CalibrationQueueTest, ACalibrationCountsDownUntilTheMachineIsIdleAndResumesTheRunMode)
{
    first->Machine().SetCommandName(QStringLiteral("Normal Mode"));
    // The name stands in the countdown as the user wrote it.
    first->Identity().SetNameText("Rig %2");
    EXPECT_EQ(QString(), server->Calibrate(0, true));
    EXPECT_EQ(1, first->Machine().StopCount());
    ASSERT_TRUE(ProcessingTimer()->isActive());
    EXPECT_EQ(50, ProcessingTimer()->interval());
    Shot();
    EXPECT_EQ((QStringList{"Calibrate 1"}), first->Recorded().calls);
    EXPECT_EQ(1000, ProcessingTimer()->interval());
    EXPECT_EQ(QStringLiteral(
                  "[error=[status=-2146817783][msg=\"Cannot access instrument while busy. Calibration\"]]"),
              server->Calibrate(0, false));
    Tasks();
    for (int shot = 0; shot < 5; ++shot) {
        Shot();
    }
    const QStringList countdown = Tasks();
    ASSERT_EQ(5, countdown.size());
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(countdown[k].contains(
            QStringLiteral("Calibrating instrument Rig %2 [11]: %1 s remaining").arg(std::max(4 - k, 1))))
            << countdown[k].toStdString();
    }
    first->FinishCalibration(QDateTime::currentDateTime());
    Shot();
    const QStringList ended = Tasks();
    EXPECT_TRUE(ended.contains(QStringLiteral("sig_SetInstrumentCalibState(11,Calibrated,0)")))
        << ended.join('|').toStdString();
    EXPECT_EQ(QStringLiteral("Run 2"), first->Recorded().calls.last());
    EXPECT_EQ(0, server->PendingCalibrations());
    Shot();
    EXPECT_EQ(QStringLiteral("Run 2"), first->Recorded().calls.last());
}

// Each run mode the instrument was in before the calibration is taken up
// again by its own mode number; any other command ends in a stop.
TEST_F(CalibrationQueueTest, TheEndResumesEveryRunModeByItsOwnNumber)
{
    struct Case
    {
        const char* previous;
        const char* resumed;
    };
    for (const Case& c : {Case{"Single Mode", "Run 1"}, Case{"Normal Mode", "Run 2"},
                          Case{"Auto Mode", "Run 3"}, Case{"Read Mode", nullptr}, Case{"Stop", nullptr}}) {
        SCOPED_TRACE(c.previous);
        first->Machine().SetCommandName(QString::fromLatin1(c.previous));
        ASSERT_EQ(QString(), server->Calibrate(0, false));
        Shot();
        ASSERT_EQ(QStringLiteral("Calibrate 0"), first->Recorded().calls.last());
        const int stops = first->Machine().StopCount();
        first->FinishCalibration(QDateTime::currentDateTime().addSecs(first->Recorded().calls.size()));
        Shot();
        EXPECT_EQ(0, server->PendingCalibrations());
        if (c.resumed != nullptr) {
            EXPECT_EQ(QString::fromLatin1(c.resumed), first->Recorded().calls.last());
            EXPECT_EQ(stops, first->Machine().StopCount());
        } else {
            EXPECT_EQ(QStringLiteral("Calibrate 0"), first->Recorded().calls.last());
            EXPECT_EQ(stops + 1, first->Machine().StopCount());
        }
    }
}

// A client sees the new calibration at once, the server its end only at
// its next shot: a run or stop the client gives in between stands.
TEST_F(CalibrationQueueTest, ARunOrStopGivenBeforeTheEndIsSeenStands)
{
    server->Calibrate(0, false);
    Shot();
    first->FinishCalibration(QDateTime::currentDateTime());
    server->Run(0, 5);
    const int stops = first->Machine().StopCount();
    Shot();
    EXPECT_TRUE(Tasks().contains(QStringLiteral("sig_SetInstrumentCalibState(11,Calibrated,0)")));
    EXPECT_EQ(stops, first->Machine().StopCount());
    EXPECT_EQ(QStringLiteral("Run 5"), first->Recorded().calls.last());

    second->Machine().SetCommandName(QStringLiteral("Normal Mode"));
    server->Calibrate(1, false);
    Shot();
    second->FinishCalibration(QDateTime::currentDateTime());
    server->Stop(1);
    Shot();
    EXPECT_EQ(0, server->PendingCalibrations());
    EXPECT_FALSE(second->Recorded().calls.contains(QStringLiteral("Run 2")))
        << second->Recorded().calls.join('|').toStdString();
}

// A listener of the shot that sees the end (the countdown's last line,
// the "Calibrated" state) may give a run at once: it is the client's later
// request, and the end must not put back the mode it found over it.
TEST_F(CalibrationQueueTest, ARunGivenFromAListenerOfTheEndingShotStands)
{
    struct Case
    {
        const char* signal;
        std::function<QMetaObject::Connection(std::function<void()>)> listen;
    };
    IS_InstrumentServer* const s = server;
    const Case cases[] = {
        {"countdown",
         [s](std::function<void()> act) {
             return QObject::connect(s, &IS_InstrumentServer::sig_ServerTask, [act](const QString& task) {
                 if (task.startsWith(QLatin1String("Calibrating"))) {
                     act();
                 }
             });
         }},
        {"calibration state",
         [s](std::function<void()> act) {
             return QObject::connect(s, &IS_InstrumentServer::sig_SetInstrumentCalibState,
                                     [act](IS_IdentityBase, const QString&, bool) { act(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        first->Machine().SetCommandName(QStringLiteral("Normal Mode"));
        ASSERT_EQ(QString(), server->Calibrate(0, false));
        Shot();
        ASSERT_EQ(QStringLiteral("Calibrate 0"), first->Recorded().calls.last());
        first->FinishCalibration(QDateTime::currentDateTime().addSecs(first->Recorded().calls.size()));
        bool given = false;
        const QMetaObject::Connection listener = c.listen([this, &given]() {
            if (!given) {
                given = true;
                server->Run(0, 5);
            }
        });
        Shot();
        QObject::disconnect(listener);
        ASSERT_TRUE(given);
        EXPECT_EQ(0, server->PendingCalibrations());
        EXPECT_EQ(QStringLiteral("Run 5"), first->Recorded().calls.last())
            << first->Recorded().calls.join('|').toStdString();
    }
}

// A finder or an auto-setup a client gives between the end of a
// calibration and the shot that sees it stands too: the end neither runs
// the mode it found nor stops over it.
TEST_F(CalibrationQueueTest, AFinderOrAnAutoSetupGivenBeforeTheEndIsSeenStands)
{
    struct Case
    {
        const char* call;
        std::function<QString()> give;
    };
    const Case cases[] = {{"Finder 2", [this] { return server->InstrumentFinder(0, 2); }},
                          {"AutoSetup 0 0", [this] { return server->AutoSetup(0, 0, 0); }}};
    for (qsizetype k = 0; k < static_cast<qsizetype>(std::size(cases)); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.call);
        first->Machine().SetCommandName(QStringLiteral("Normal Mode"));
        ASSERT_EQ(QString(), server->Calibrate(0, false));
        Shot();
        first->FinishCalibration(QDateTime::currentDateTime().addSecs(k + 1));
        const int stops = first->Machine().StopCount();
        EXPECT_FALSE(c.give().contains(QLatin1String("error")));
        Shot();
        EXPECT_TRUE(Tasks().contains(QStringLiteral("sig_SetInstrumentCalibState(11,Calibrated,0)")));
        EXPECT_EQ(0, server->PendingCalibrations());
        EXPECT_EQ(stops, first->Machine().StopCount());
        EXPECT_EQ(QLatin1String(c.call), first->Recorded().calls.last())
            << first->Recorded().calls.join('|').toStdString();
    }
}

// An unlock a client gives between the end of a calibration and the shot
// that sees it makes the single-shot machine the active one: the end must
// not run the live mode it found over it. A refused unlock leaves the mode
// to be put back.
TEST_F(CalibrationQueueTest, AnUnlockGivenBeforeTheEndIsSeenStands)
{
    const QString refused = IS_ServiceReply::Warning(IS_Status::MachineNotReady,
                                                     QStringLiteral("SingleShot State Machine is not ready"));
    const QString taken = IS_ServiceReply::Info(IS_Status::Information, QStringLiteral("Unlocking"));
    for (const QString& reply : {taken, refused}) {
        SCOPED_TRACE(reply.toStdString());
        first->Machine().SetCommandName(QStringLiteral("Normal Mode"));
        first->Scripted().reply = QStringLiteral("[info=[status=663554][msg=\"Normal\"]]");
        ASSERT_EQ(QString(), server->Calibrate(0, false));
        Shot();
        first->FinishCalibration(QDateTime::currentDateTime().addSecs(reply == taken ? 1 : 2));
        first->Scripted().reply = reply;
        EXPECT_TRUE(server->Unlock(0).contains(reply == taken ? QStringLiteral("Unlocking")
                                                              : QStringLiteral("not ready")));
        Shot();
        EXPECT_EQ(0, server->PendingCalibrations());
        EXPECT_EQ(reply == taken ? QStringLiteral("Unlock") : QStringLiteral("Run 2"),
                  first->Recorded().calls.last())
            << first->Recorded().calls.join('|').toStdString();
    }
}

// An instrument with a live and a single-shot machine whose switch tests
// the machine active under the switches' lock, as the families' do, and
// whose unlock makes the single-shot machine the active one even when that
// machine refuses it, as theirs does. The switch holds beside another call
// once it has answered; the unlock knocks first.
namespace {

class SwitchingInstrument : public ScriptedInstrument
{
public:
    explicit SwitchingInstrument(int32_t serial) : ScriptedInstrument(IdentityOf(serial)) {}
    ~SwitchingInstrument() override { SetStateMachine(&Machine()); }

    QString ActivateStateMachine(int32_t kind) override
    {
        QString reply;
        {
            const std::lock_guard lock(MachineMutex());
            IS_StateMachineBase* const machine = kind == IS_Definitions::LiveStateMachine
                                                     ? &Machine()
                                                     : static_cast<IS_StateMachineBase*>(&single);
            reply = ActiveStateMachine() == machine
                        ? Reply("info", IS_Status::Information,
                                QStringLiteral("No need to change the State Machine"))
                        : SetActiveStateMachine(machine);
        }
        beside.Hold();
        return reply;
    }
    QString Unlock() override
    {
        beside.Knock(MachineMutex());
        const std::lock_guard lock(MachineMutex());
        SetStateMachine(&single);
        return IS_ServiceReply::Warning(IS_Status::MachineNotReady,
                                        QStringLiteral("SingleShot State Machine is not ready"));
    }

    CallBeside beside;
    ScriptedStateMachine single{*this};
};

} // namespace

// A client's switch to the machine already active ("No need to change")
// while another client's unlock, which the single-shot machine refuses,
// makes that machine the active one from another thread, between the end
// of a calibration and the shot that sees it: neither request is a later
// command of the clients', and the end puts back the mode it found. The
// switch compared the active machine before and after it outside the
// switches' lock, took the unlock's swap for its own and kept the end from
// resuming the run.
TEST_F(CalibrationQueueTest, ASwitchThatChangesNothingBesideARefusedUnlockLeavesTheModeToBePutBack)
{
    auto owned = std::make_unique<SwitchingInstrument>(13);
    SwitchingInstrument& instrument = *owned;
    instrument.Scripted().supportsCalibration = true;
    instrument.Scripted().calibrationTime = 5000;
    instrument.Scripted().reply = QStringLiteral("[info=[status=663554][msg=\"Normal\"]]");
    server->AppendInstrument(std::move(owned));
    const int32_t id = instrument.InstrumentId();
    instrument.Machine().SetCommandName(QStringLiteral("Normal Mode"));
    ASSERT_EQ(QString(), server->Calibrate(id, false));
    Shot();
    instrument.FinishCalibration(QDateTime::currentDateTime());
    QString switchReply;
    QString unlockReply;
    instrument.beside.Run(
        [&] { switchReply = server->SetActiveStateMachine(id, IS_Definitions::LiveStateMachine); },
        [&] { unlockReply = server->Unlock(id); });
    EXPECT_TRUE(switchReply.contains(QLatin1String("No need"))) << switchReply.toStdString();
    EXPECT_TRUE(unlockReply.contains(QLatin1String("not ready"))) << unlockReply.toStdString();
    // The clients' threads tell the queue through the server's thread.
    QCoreApplication::sendPostedEvents(server);
    Shot();
    EXPECT_EQ(0, server->PendingCalibrations());
    EXPECT_EQ(QStringLiteral("Run 2"), instrument.Recorded().calls.last())
        << instrument.Recorded().calls.join('|').toStdString();
}

// A finder or an auto-setup that the instrument does not take is no later
// command of the client's: a family without auto-setup (a converter) answers
// "Not supported", a machine without a finder "Not implemented", the
// single-shot machine refuses the finder with a status that is no error.
// The end of the calibration then puts back the mode it found, as it does
// after a refused run.
TEST_F(CalibrationQueueTest, AFinderOrAnAutoSetupNotTakenLeavesTheModeToBePutBack)
{
    struct Case
    {
        const char* call;
        QString reply;
        std::function<QString()> give;
    };
    const Case cases[] = {
        {"AutoSetup 0 0", QStringLiteral("Not supported"), [this] { return server->AutoSetup(0, 0, 0); }},
        {"Finder 2", QStringLiteral("Not implemented"), [this] { return server->InstrumentFinder(0, 2); }},
        {"Finder 2",
         IS_ServiceReply::Warning(IS_Status::FinderRefused,
                                  QStringLiteral("Instrument Finder command not supported in Single Shot")),
         [this] { return server->InstrumentFinder(0, 2); }},
    };
    for (qsizetype k = 0; k < static_cast<qsizetype>(std::size(cases)); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.reply.toStdString());
        first->Machine().SetCommandName(QStringLiteral("Normal Mode"));
        first->Scripted().reply = QStringLiteral("[info=[status=663554][msg=\"Normal\"]]");
        ASSERT_EQ(QString(), server->Calibrate(0, false));
        Shot();
        first->FinishCalibration(QDateTime::currentDateTime().addSecs(k + 1));
        first->Scripted().reply = c.reply;
        EXPECT_EQ(c.reply, c.give());
        EXPECT_EQ(QLatin1String(c.call), first->Recorded().calls.last());
        Shot();
        EXPECT_EQ(0, server->PendingCalibrations());
        EXPECT_EQ(QStringLiteral("Run 2"), first->Recorded().calls.last())
            << first->Recorded().calls.join('|').toStdString();
    }
}

// A machine refuses a run with a warning that carries an error status (not
// ready, mode not supported) as well as with an error: either way the run
// did not take, and the end of the calibration puts back the mode it found.
TEST_F(CalibrationQueueTest, ARunRefusedBeforeTheEndIsSeenLeavesTheModeToBePutBack)
{
    const QStringList refusals{
        IS_ServiceReply::Warning(IS_Status::MachineNotReady,
                                 QStringLiteral("Instrument state machine is not ready")),
        IS_ServiceReply::Warning(static_cast<int32_t>(IS_Status::InvalidReplyText),
                                 QStringLiteral("Run mode not supported")),
        IS_ServiceReply::Error(IS_Status::UnsupportedMode, QStringLiteral("Unsupported mode '5'")),
    };
    for (qsizetype k = 0; k < refusals.size(); ++k) {
        first->Machine().SetCommandName(QStringLiteral("Normal Mode"));
        first->Scripted().reply = QStringLiteral("[info=[status=663554][msg=\"Normal\"]]");
        ASSERT_EQ(QString(), server->Calibrate(0, false));
        Shot();
        first->FinishCalibration(QDateTime::currentDateTime().addSecs(k + 1));
        first->Scripted().reply = refusals[k];
        EXPECT_EQ(refusals[k], server->Run(0, 5));
        Shot();
        EXPECT_EQ(0, server->PendingCalibrations());
        EXPECT_EQ(QStringLiteral("Run 2"), first->Recorded().calls.last())
            << refusals[k].toStdString() << " " << first->Recorded().calls.join('|').toStdString();
    }
}

// A machine names its command "Stop" as it takes the request, before its
// device stop returns, and refuses a calibration until it is idle again: the
// request is queued once it is, whether the server or a client stopped it.
// One that rests elsewhere (a hardware failure) is queued all the same.
TEST_F(CalibrationQueueTest, TheRequestIsQueuedOnceTheStoppedMachineIsIdle)
{
    first->Machine().SetCommandName(QStringLiteral("Normal Mode"));
    first->Machine().SetStateName(QStringLiteral("acq started"), 3);
    ASSERT_EQ(QString(), server->Calibrate(0, false));
    EXPECT_EQ(QStringLiteral("idle"), first->Machine().StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(1, server->PendingCalibrations());

    second->Machine().SetStateName(QStringLiteral("acq started"), 3);
    second->Machine().RequestStop();
    ASSERT_EQ(QString(), server->Calibrate(1, false));
    EXPECT_EQ(QStringLiteral("idle"), second->Machine().StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(2, server->PendingCalibrations());

    ScriptedInstrument& failed = Calibrating(13);
    failed.Machine().SetStateName(QStringLiteral("hardware failure"), -1);
    EXPECT_EQ(QString(), server->Calibrate(2, false));
    EXPECT_EQ(3, server->PendingCalibrations());
}

TEST_F(CalibrationQueueTest, TwoRequestsRunInTurnAndAFailedStartIsDropped)
{
    first->Scripted().calibrationReply = QStringLiteral("[error=[status=-1][msg=\"no\"]]");
    server->Calibrate(0, false);
    server->Calibrate(1, false);
    EXPECT_EQ(2, server->PendingCalibrations());
    Shot();
    EXPECT_EQ(1, server->PendingCalibrations());
    EXPECT_TRUE(Tasks().contains(QStringLiteral("sig_SetInstrumentCalibState(11,Calibration failed!,1)")));
    EXPECT_EQ(20, ProcessingTimer()->interval());
    EXPECT_FALSE(Messages(TakeLines(), QStringLiteral("Unable to calibrate instrument s/n: 11")).isEmpty());
    Shot();
    EXPECT_EQ((QStringList{"Calibrate 0"}), second->Recorded().calls);
    // Ends without a new calibration time: failed, the stop resumed.
    second->Machine().SetBusy(false);
    Shot();
    EXPECT_TRUE(Tasks().contains(QStringLiteral("sig_SetInstrumentCalibState(12,Calibration failed!,1)")));
    EXPECT_EQ(1, second->Machine().StopCount());
}

// A calibration that cannot start leaves the instrument as it found it:
// the run it stopped for the calibration goes on, a stopped one stays
// stopped.
TEST_F(CalibrationQueueTest, AFailedStartResumesTheRunItStopped)
{
    struct Case
    {
        const char* previous;
        const char* resumed;
    };
    first->Scripted().calibrationReply = QStringLiteral("[error=[status=-1][msg=\"no\"]]");
    for (const Case& c : {Case{"Single Mode", "Run 1"}, Case{"Normal Mode", "Run 2"},
                          Case{"Auto Mode", "Run 3"}, Case{"Stop", nullptr}}) {
        SCOPED_TRACE(c.previous);
        first->Machine().SetCommandName(QString::fromLatin1(c.previous));
        ASSERT_EQ(QString(), server->Calibrate(0, false));
        const int stops = first->Machine().StopCount();
        Shot();
        EXPECT_EQ(0, server->PendingCalibrations());
        EXPECT_TRUE(
            Tasks().contains(QStringLiteral("sig_SetInstrumentCalibState(11,Calibration failed!,1)")));
        if (c.resumed != nullptr) {
            EXPECT_EQ(QString::fromLatin1(c.resumed), first->Recorded().calls.last());
        } else {
            EXPECT_EQ(QStringLiteral("Calibrate 0"), first->Recorded().calls.last());
        }
        EXPECT_EQ(stops, first->Machine().StopCount());
    }
}

// A request that runs out of memory ends the request, not the run it
// stopped: whichever allocation of the request fails (memory then coming
// back), a run it stopped with no calibration queued to put it back goes on
// in its mode.
TEST_F(CalibrationQueueTest, ARequestThatRunsOutOfMemoryLeavesTheRunItStoppedGoingOn)
{
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        first->Machine().SetCommandName(QStringLiteral("Normal Mode"));
        const int stops = first->Machine().StopCount();
        bool thrown = false;
        {
            const failing_allocations::FailingAllocations failure(number, true);
            try {
                server->Calibrate(0, false);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        const bool reached = failing_allocations::failed;
        const auto lastCall = [this] {
            const QStringList calls = first->Recorded().calls;
            return calls.isEmpty() ? QString() : calls.last();
        };
        if (thrown) {
            EXPECT_EQ(0, server->PendingCalibrations());
            if (first->Machine().StopCount() != stops) {
                EXPECT_EQ(QStringLiteral("Run 2"), lastCall());
            }
        } else {
            // Queued: its end puts the run back.
            ASSERT_EQ(1, server->PendingCalibrations());
            Shot();
            first->FinishCalibration(QDateTime::currentDateTime());
            Shot();
            ASSERT_EQ(0, server->PendingCalibrations());
            EXPECT_EQ(QStringLiteral("Run 2"), lastCall());
        }
        if (!reached) {
            break;
        }
    }
}

// The processing timer fires from the host's event loop, which no exception
// may pass through: a shot that runs out of memory, as it starts the
// calibration or counts it down, is followed by the next, and the
// calibration ends as every other does once memory comes back.
TEST_F(CalibrationQueueTest, AShotThatRunsOutOfMemoryLetsNoExceptionOutAndIsArmedAgain)
{
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        ASSERT_EQ(QString(), server->Calibrate(0, false));
        bool thrown = false;
        bool reached = false;
        // The start, then the first count-down.
        for (int shot = 0; shot < 2; ++shot) {
            ProcessingTimer()->stop();
            {
                const failing_allocations::FailingAllocations failure(number, true);
                try {
                    QMetaObject::invokeMethod(ProcessingTimer(), "timeout");
                } catch (...) {
                    thrown = true;
                }
            }
            reached = reached || failing_allocations::failed;
            EXPECT_FALSE(thrown);
            EXPECT_TRUE(ProcessingTimer()->isActive());
        }
        for (int shot = 0; shot < 3 && server->PendingCalibrations() != 0; ++shot) {
            first->FinishCalibration(QDateTime::currentDateTime());
            Shot();
        }
        ASSERT_EQ(0, server->PendingCalibrations());
        if (!reached) {
            break;
        }
    }
}

// A run or stop a client gave while the request waited stands when its
// calibration cannot start.
TEST_F(CalibrationQueueTest, AFailedStartKeepsARunOrStopGivenWhileQueued)
{
    first->Scripted().calibrationReply = QStringLiteral("[error=[status=-1][msg=\"no\"]]");
    first->Machine().SetCommandName(QStringLiteral("Normal Mode"));
    ASSERT_EQ(QString(), server->Calibrate(0, false));
    server->Run(0, 1);
    ASSERT_EQ(QStringLiteral("Run 1"), first->Recorded().calls.last());
    Shot();
    EXPECT_EQ(0, server->PendingCalibrations());
    EXPECT_EQ(QStringLiteral("Calibrate 0"), first->Recorded().calls.last());
}

TEST_F(CalibrationQueueTest, ARequestWhoseInstrumentWentIsDroppedAndTheNextOneRuns)
{
    server->Calibrate(1, false);
    server->Calibrate(0, false);
    server->ClearInstruments();
    ScriptedInstrument& only = Calibrating(21);
    Shot();
    EXPECT_EQ((QStringList{"Calibrate 0"}), only.Recorded().calls);
    EXPECT_EQ(1, server->PendingCalibrations());
}

// The instruments cleared while a calibration counts down take it with
// them: the host's count-down and task line end as at the calibration's own
// end, not left showing a calibration that no longer runs.
TEST_F(CalibrationQueueTest, ACalibrationWhoseInstrumentWentWhileItRanEndsItsCountdown)
{
    const ProgressRecorder progress;
    ASSERT_EQ(QString(), server->Calibrate(0, false));
    Shot();
    Shot();
    ASSERT_EQ(QStringList{QStringLiteral("1000")}, progress.Seen());
    server->ClearInstruments();
    Tasks();
    Shot();
    EXPECT_EQ(0, server->PendingCalibrations());
    EXPECT_EQ(QStringList({QStringLiteral("1000"), QStringLiteral("reset")}), progress.Seen());
    const QStringList told = Tasks();
    ASSERT_EQ(1, told.size());
    EXPECT_TRUE(told.first().startsWith(QLatin1String("sig_ServerTask(Server ready on ")))
        << told.first().toStdString();
    // A queue that went idle without one running tells nothing more.
    Shot();
    EXPECT_EQ(QStringList({QStringLiteral("1000"), QStringLiteral("reset")}), progress.Seen());
    EXPECT_TRUE(Tasks().isEmpty());
}

// A detection while a calibration counts down drops it with its instrument:
// the count-down and the task line end as at the calibration's own end,
// whether the host detects again between two shots or a receiver of the
// count-down's progress does within one.
TEST_F(CalibrationQueueTest, ADetectionDuringACountdownEndsItsTaskLine)
{
    struct Case
    {
        const char* name;
        bool withinTheShot;
    };
    const Case cases[] = {{"between two shots", false}, {"within a shot", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (server->NbrInstruments(IS_Definitions::AllClasses) == 0) {
            Calibrating(11);
        }
        ASSERT_EQ(QString(), server->Calibrate(0, false));
        Shot();
        Shot();
        Tasks();
        const ProgressRecorder progress;
        if (c.withinTheShot) {
            QObject context;
            QObject::connect(IS_Collector::instance(), &MV_StatusEmitter::sig_progress, &context,
                             [this, &context] {
                                 QObject::disconnect(IS_Collector::instance(), nullptr, &context, nullptr);
                                 server->DetectInstruments();
                             });
            Shot();
        } else {
            server->DetectInstruments();
        }
        EXPECT_EQ(0, server->PendingCalibrations());
        ASSERT_FALSE(progress.Seen().isEmpty());
        EXPECT_EQ(QStringLiteral("reset"), progress.Seen().last());
        QStringList told = Tasks();
        told.removeIf(
            [](const QString& signal) { return !signal.startsWith(QLatin1String("sig_ServerTask")); });
        EXPECT_TRUE(!told.isEmpty() &&
                    told.last().startsWith(QLatin1String("sig_ServerTask(Server ready on ")))
            << told.join('|').toStdString();
    }
}

TEST_F(CalibrationQueueTest, UnsupportedOrProtectedInstrumentsAreNotQueued)
{
    first->Scripted().supportsCalibration = false;
    EXPECT_EQ(
        QStringLiteral("[warning=[status=663557][msg=\"Calibration not supported on instrument s/n 11\"]]"),
        server->Calibrate(0, false));
    second->Scripted().isProtected = true;
    EXPECT_EQ(QStringLiteral("[error=[status=-2146817783][msg=\"Instrument is protected.\"]]"),
              server->Calibrate(1, false));
    second->Scripted().isProtected = false;
    second->Machine().SetCommandName(QStringLiteral("Normal Mode"));
    second->Machine().SetStubborn(true);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 0);
    EXPECT_EQ(QStringLiteral("[error=[status=-2146819068][msg=\"Cannot exit from Calibration mode.\"]]"),
              server->Calibrate(1, false));
    EXPECT_EQ(0, server->PendingCalibrations());
}

// A machine that does not take the stop in time (it is inside a driver
// call) takes it later; with no calibration queued to put the run back, the
// run is asked for again, which withdraws the stop. A command that is no
// run is left as it was.
TEST_F(CalibrationQueueTest, ARunThatCannotStopForTheCalibrationGoesOn)
{
    struct Case
    {
        const char* previous;
        const char* asked;
    };
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 0);
    int32_t id = 1;
    for (const Case& c : {Case{"Single Mode", "Run 1"}, Case{"Normal Mode", "Run 2"},
                          Case{"Auto Mode", "Run 3"}, Case{"Read Mode", nullptr}}) {
        SCOPED_TRACE(c.previous);
        ScriptedInstrument& busy = Calibrating(31 + id);
        ++id;
        busy.Machine().SetCommandName(QLatin1String(c.previous));
        busy.Machine().SetStubborn(true);
        EXPECT_EQ(QStringLiteral("[error=[status=-2146819068][msg=\"Cannot exit from Calibration mode.\"]]"),
                  server->Calibrate(id, false));
        EXPECT_EQ(1, busy.Machine().StopCount());
        EXPECT_EQ(c.asked != nullptr ? QStringList{QLatin1String(c.asked)} : QStringList(),
                  busy.Recorded().calls);
        EXPECT_EQ(0, server->PendingCalibrations());
    }
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 250);
}

// Without a performance counter the timer of the stop's wait measures
// nothing; a machine that never stops must still end the wait. A watchdog
// gives the stop after a bound that only a wait without end reaches, so the
// test ends either way.
TEST_F(CalibrationQueueTest, AStopNeverAnsweredEndsTheWaitWithoutAPerformanceCounter)
{
    ScriptedStateMachine& machine = second->Machine();
    machine.SetCommandName(QStringLiteral("Normal Mode"));
    machine.SetStubborn(true);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 0);
    Watchdog watchdog(std::chrono::seconds(60), [&] { machine.SetCommandName(QStringLiteral("Stop")); });
    QString reply;
    {
        const PerformanceCounterHold outage(0, false);
        reply = server->Calibrate(1, false);
    }
    watchdog.End();
    EXPECT_EQ(QStringLiteral("[error=[status=-2146819068][msg=\"Cannot exit from Calibration mode.\"]]"),
              reply);
    EXPECT_EQ(0, server->PendingCalibrations());
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 250);
}

// An interrupt time-out or a sleep of weeks (the largest the options hold,
// which an infinity in the host's options text becomes) does not hold the
// server's thread for weeks: a machine that never stops ends the stop's
// wait after 2000 s. The performance counter stands for the clock, moved
// on until the call returns; a watchdog gives the stop after a bound that
// only a wait without end reaches, so the test ends either way.
TEST_F(CalibrationQueueTest, ATimeOutOrSleepOfWeeksEndsTheStopsWaitAfter2000Seconds)
{
    for (const WaitOptions& item : WaitOptions::OfWeeks()) {
        SCOPED_TRACE(std::to_string(item.irqTimeout) + " " + std::to_string(item.sleepValue));
        ScriptedStateMachine& machine = second->Machine();
        machine.SetCommandName(QStringLiteral("Normal Mode"));
        machine.SetStubborn(true);
        item.Give();
        Watchdog watchdog(std::chrono::seconds(60), [&] { machine.SetCommandName(QStringLiteral("Stop")); });
        QString reply;
        {
            const MovingPerformanceCounter clock(100.0);
            reply = server->Calibrate(1, false);
        }
        watchdog.End();
        EXPECT_EQ(QStringLiteral("[error=[status=-2146819068][msg=\"Cannot exit from Calibration mode.\"]]"),
                  reply);
        EXPECT_EQ(0, server->PendingCalibrations());
    }
    WaitOptions::Restore();
}

// The driver waits for an interrupt at least 0 ms, however far below 0 the
// option goes: a machine that takes a moment to see the stop has the 2 s of
// the stop's wait all the same, instead of none.
TEST_F(CalibrationQueueTest, ANegativeInterruptTimeOutLeavesTheStopItsTwoSeconds)
{
    ScriptedStateMachine& machine = second->Machine();
    for (const int32_t irqTimeout : {-2000, -60000, std::numeric_limits<int32_t>::min()}) {
        machine.SetCommandName(QStringLiteral("Normal Mode"));
        machine.SetStubborn(true);
        IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), irqTimeout);
        std::thread stopper([&machine] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            machine.SetCommandName(QStringLiteral("Stop"));
        });
        const QString reply = server->Calibrate(1, false);
        stopper.join();
        EXPECT_EQ(QString(), reply) << irqTimeout;
        EXPECT_EQ(1, server->PendingCalibrations()) << irqTimeout;
        Shot();
        second->FinishCalibration(QDateTime::currentDateTime());
        second->Machine().SetBusy(false);
        Shot();
        EXPECT_EQ(0, server->PendingCalibrations()) << irqTimeout;
    }
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 250);
}

// A machine that sleeps before each wait for an acquisition sees the stop
// only when its sleep ends: with sleeping enabled the stop's wait covers
// the sleep (here 4 s) on top of its 2 s, so a machine that stops after
// 3 s lets the calibration be queued.
TEST_F(CalibrationQueueTest, TheStopWaitsOutTheSleepBeforeAWait)
{
    ScriptedStateMachine& machine = second->Machine();
    machine.SetCommandName(QStringLiteral("Normal Mode"));
    machine.SetStubborn(true);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 0);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableSleep"), 1);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/SleepValue"), 4000);
    std::thread stopper([&machine] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        machine.SetCommandName(QStringLiteral("Stop"));
    });
    const QString reply = server->Calibrate(1, false);
    stopper.join();
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableSleep"), 0);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/SleepValue"), 1);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 250);
    EXPECT_EQ(QString(), reply);
    EXPECT_EQ(1, server->PendingCalibrations());
    Shot();
    second->FinishCalibration(QDateTime::currentDateTime());
    second->Machine().SetBusy(false);
    Shot();
    EXPECT_EQ(0, server->PendingCalibrations());
}

// The driver answers a calibration time its ini file gives as it stands,
// anywhere in 32 bits: the countdown goes on from it a second at a time
// without leaving them (a time already past shows its last second).
TEST_F(CalibrationQueueTest, TheCountdownGoesOnFromACalibrationTimeAtEitherEndOfItsRange)
{
    const struct
    {
        int32_t expectedMs;
        const char* remaining;
    } cases[] = {{std::numeric_limits<int32_t>::min(), "1"},
                 {std::numeric_limits<int32_t>::min() + 999, "1"},
                 {std::numeric_limits<int32_t>::max(), "2147481"}};
    for (const auto& item : cases) {
        first->Scripted().calibrationTime = item.expectedMs;
        EXPECT_EQ(QString(), server->Calibrate(0, false)) << item.expectedMs;
        Shot();
        Tasks();
        Shot();
        Shot();
        const QStringList countdown = Tasks();
        ASSERT_EQ(2, countdown.size()) << item.expectedMs;
        EXPECT_TRUE(countdown.last().contains(QStringLiteral("[11]: %1 s remaining").arg(item.remaining)))
            << countdown.last().toStdString();
        first->FinishCalibration(QDateTime::currentDateTime());
        Shot();
        EXPECT_EQ(0, server->PendingCalibrations()) << item.expectedMs;
    }
}

TEST_F(CalibrationQueueTest, CalibrationOnStartAsksEveryInstrumentOnceAndACalibrateCancelsIt)
{
    IS_Options::instance()->SetValue(QStringLiteral("StartUp/CalOnStartDelay"), 2);
    server->ScheduleCalibrationOnStart();
    ASSERT_NE(nullptr, OnStartTimer());
    EXPECT_EQ(120000, OnStartTimer()->interval());
    EXPECT_FALSE(
        Messages(TakeLines(), QStringLiteral("Calibration on start will be started in 2 minutes")).isEmpty());
    server->Calibrate(0, false);
    EXPECT_EQ(nullptr, OnStartTimer());
    EXPECT_FALSE(
        Messages(TakeLines(), QStringLiteral("Calibration on start has been cancelled by Calibrate/FastCal"))
            .isEmpty());

    IS_Options::instance()->SetValue(QStringLiteral("StartUp/CalOnStartDelay"), 0);
    server->ScheduleCalibrationOnStart();
    ASSERT_NE(nullptr, OnStartTimer());
    EXPECT_EQ(3000, OnStartTimer()->interval());
    QMetaObject::invokeMethod(server, "slot_delayedCalibrationOnStart", Qt::DirectConnection);
    EXPECT_EQ(nullptr, OnStartTimer());
    EXPECT_EQ(3, server->PendingCalibrations());
}

// The calibration on start fires from the host's event loop, which no
// exception may pass through: a request that runs out of memory ends that
// instrument's request alone, and the instruments after it are still asked.
TEST_F(CalibrationQueueTest, ACalibrationOnStartThatRunsOutOfMemoryLetsNoExceptionOutAndAsksTheNext)
{
    server->ScheduleCalibrationOnStart();
    QTimer* onStart = OnStartTimer();
    ASSERT_NE(nullptr, onStart);
    TakeLines();
    bool thrown = false;
    {
        const failing_allocations::FailingAllocations failure(1, true);
        try {
            QMetaObject::invokeMethod(onStart, "timeout");
        } catch (...) {
            thrown = true;
        }
    }
    EXPECT_TRUE(failing_allocations::failed);
    EXPECT_FALSE(thrown);
    EXPECT_EQ(nullptr, OnStartTimer());
    EXPECT_FALSE(Messages(TakeLines(), QStringLiteral("Unable to calibrate instrument s/n: 11")).isEmpty());
    // The second instrument's request is queued.
    ASSERT_EQ(1, server->PendingCalibrations());
    Shot();
    EXPECT_EQ(QStringLiteral("Calibrate 0"), second->Recorded().calls.last());
}

// The calibration on start is every instrument's: a calibration the
// protected instrument refuses calibrates nothing and gives it up for none.
TEST_F(CalibrationQueueTest, ACalibrationTheProtectedInstrumentRefusesKeepsTheCalibrationOnStart)
{
    IS_Options::instance()->SetValue(QStringLiteral("StartUp/CalOnStartDelay"), 2);
    server->ScheduleCalibrationOnStart();
    TakeLines();
    second->Scripted().isProtected = true;
    EXPECT_EQ(QStringLiteral("[error=[status=-2146817783][msg=\"Instrument is protected.\"]]"),
              server->Calibrate(1, false));
    EXPECT_NE(nullptr, OnStartTimer());
    EXPECT_TRUE(
        Messages(TakeLines(), QStringLiteral("Calibration on start has been cancelled by Calibrate/FastCal"))
            .isEmpty());
    EXPECT_EQ(0, server->PendingCalibrations());
    IS_Options::instance()->SetValue(QStringLiteral("StartUp/CalOnStartDelay"), 0);
}

TEST_F(CalibrationQueueTest, ACalibrationOnStartDelayPastTheTimersRangeWaitsTheLongestInterval)
{
    struct Case
    {
        int32_t minutes;
        int interval;
    };
    for (const Case& item : {Case{35791, 2147460000}, Case{35792, std::numeric_limits<int>::max()},
                             Case{std::numeric_limits<int32_t>::max(), std::numeric_limits<int>::max()}}) {
        IS_Options::instance()->SetValue(QStringLiteral("StartUp/CalOnStartDelay"), item.minutes);
        server->ScheduleCalibrationOnStart();
        const QList<QTimer*> timers =
            server->findChildren<QTimer*>(QStringLiteral("CalibrationOnStartTimer"));
        ASSERT_FALSE(timers.isEmpty());
        EXPECT_EQ(item.interval, timers.last()->interval()) << item.minutes;
        EXPECT_FALSE(
            Messages(TakeLines(),
                     QStringLiteral("Calibration on start will be started in %1 minutes").arg(item.minutes))
                .isEmpty())
            << item.minutes;
    }
    IS_Options::instance()->SetValue(QStringLiteral("StartUp/CalOnStartDelay"), 0);
}

// A host may show a box when a calibration ends or fails to start; its event
// loop serves the clients meanwhile, and one of them may queue another
// instrument, whose timer then fires inside the box. The shot that showed
// the box still ends its own request, and the one queued meanwhile waits its
// turn.
TEST_F(CalibrationQueueTest, AShotFiredInsideABoxOfTheEndOrAFailedStartLeavesTheQueueToTheShotThatShowsIt)
{
    struct Case
    {
        const char* state;
        bool startFails;
    };
    for (const Case& c : {Case{"Calibrated", false}, Case{"Calibration failed!", true}}) {
        SCOPED_TRACE(c.state);
        first->Scripted().calibrationReply =
            c.startFails ? QStringLiteral("[error=[status=-1][msg=\"no\"]]") : QString();
        const qsizetype firstCalls = first->Recorded().calls.count(QStringLiteral("Calibrate 0"));
        const qsizetype secondCalls = second->Recorded().calls.count(QStringLiteral("Calibrate 0"));
        ASSERT_EQ(QString(), server->Calibrate(0, false));
        if (!c.startFails) {
            Shot();
            first->FinishCalibration(QDateTime::currentDateTime().addSecs(first->Recorded().calls.size()));
        }
        bool shown = false;
        const QMetaObject::Connection box = QObject::connect(
            server, &IS_InstrumentServer::sig_SetInstrumentCalibState,
            [&](const IS_IdentityBase& identity, const QString& text, bool) {
                if (shown || identity.SerialNumber() != 11 || text != QLatin1String(c.state)) {
                    return;
                }
                shown = true;
                EXPECT_EQ(QString(), server->Calibrate(1, false));
                int fired = 0;
                const QMetaObject::Connection shot =
                    QObject::connect(ProcessingTimer(), &QTimer::timeout, [&fired] { ++fired; });
                EXPECT_TRUE(QTest::qWaitFor([&fired] { return fired > 0; }, 5000));
                QObject::disconnect(shot);
            });
        Shot();
        QObject::disconnect(box);
        ASSERT_TRUE(shown);
        EXPECT_EQ(firstCalls + 1, first->Recorded().calls.count(QStringLiteral("Calibrate 0")))
            << first->Recorded().calls.join('|').toStdString();
        EXPECT_EQ(1, server->PendingCalibrations());
        if (server->PendingCalibrations() != 1) {
            continue;
        }
        Shot();
        EXPECT_EQ(secondCalls + 1, second->Recorded().calls.count(QStringLiteral("Calibrate 0")))
            << second->Recorded().calls.join('|').toStdString();
        second->FinishCalibration(QDateTime::currentDateTime().addSecs(second->Recorded().calls.size()));
        Shot();
        EXPECT_EQ(0, server->PendingCalibrations());
    }
}

// A receiver of what a shot tells (the end, a start that failed, the count
// down and its progress) may detect the instruments again, as a restart does: that deletes
// the instrument and empties the queue under the shot, which ends there. A
// calibration asked of the instruments found then runs as any other.
TEST_F(CalibrationQueueTest, AShotWhoseReceiverDetectsTheInstrumentsAgainEndsThere)
{
    struct Case
    {
        const char* told;
        bool startFails;
        bool finished;
    };
    const Case cases[] = {
        {"sig_SetInstrumentCalibState(11,Calibrated,0)", false, true},
        {"sig_SetInstrumentCalibState(11,Calibration failed!,1)", true, false},
        {"sig_ServerTask(Calibrating instrument", false, false},
        {"sig_progress(1000", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        ScriptedInstrument& instrument = Calibrating(11);
        instrument.Scripted().calibrationReply =
            c.startFails ? QStringLiteral("[error=[status=-1][msg=\"no\"]]") : QString();
        const int32_t id = instrument.InstrumentId();
        ASSERT_EQ(QString(), server->Calibrate(id, false));
        if (!c.startFails) {
            Shot();
            if (c.finished) {
                instrument.FinishCalibration(QDateTime::currentDateTime().addSecs(1));
            }
        }
        recorder->Take();
        bool detected = false;
        const auto detectOnce = [&](const QString& signal) {
            if (!detected && signal.startsWith(QLatin1String(c.told))) {
                detected = true;
                server->DetectInstruments();
            }
        };
        const QList<QMetaObject::Connection> receivers{
            QObject::connect(server, &IS_InstrumentServer::sig_SetInstrumentCalibState,
                             [&](const IS_IdentityBase& identity, const QString& text, bool failed) {
                                 detectOnce(QStringLiteral("sig_SetInstrumentCalibState(%1,%2,%3)")
                                                .arg(identity.SerialNumber())
                                                .arg(text)
                                                .arg(failed ? 1 : 0));
                             }),
            QObject::connect(
                server, &IS_InstrumentServer::sig_ServerTask,
                [&](const QString& task) { detectOnce(QStringLiteral("sig_ServerTask(") + task); }),
            // The server's progress reaches the host through the collector.
            QObject::connect(IS_Collector::instance(), &MV_StatusEmitter::sig_progress,
                             [&](int value, const QString&) {
                                 detectOnce(QStringLiteral("sig_progress(%1)").arg(value));
                             }),
        };
        Shot();
        for (const QMetaObject::Connection& receiver : receivers) {
            QObject::disconnect(receiver);
        }
        EXPECT_TRUE(detected);
        EXPECT_EQ(0, server->NbrInstruments(IS_Definitions::AllClasses));
        EXPECT_EQ(0, server->PendingCalibrations());
        Shot();
        EXPECT_EQ(0, server->PendingCalibrations());

        ScriptedInstrument& found = Calibrating(21);
        ASSERT_EQ(QString(), server->Calibrate(found.InstrumentId(), false));
        Shot();
        EXPECT_EQ(QStringLiteral("Calibrate 0"), found.Recorded().calls.last());
        found.FinishCalibration(QDateTime::currentDateTime().addSecs(2));
        recorder->Take();
        Shot();
        EXPECT_TRUE(
            recorder->Take().contains(QStringLiteral("sig_SetInstrumentCalibState(21,Calibrated,0)")));
        EXPECT_EQ(0, server->PendingCalibrations());
        server->ClearInstruments();
    }
}

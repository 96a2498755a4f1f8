#include "DeadStreamChild.h"
#include "FailingAllocationsScope.h"
#include "IS_Definitions.h"
#include "IS_InstrumentServer.h"
#include "IS_Options.h"
#include "IS_ServiceReply.h"
#include "ScriptedIdentity.h"
#include "ScriptedInstrument.h"
#include "ServerFixture.h"
#include "ServerSignalRecorder.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

// Two scripted instruments (serial numbers 11 and 12) on a server that did
// not start; every call is in-process (client 0).
class IS_ServicesTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        server = IS_InstrumentServer::instance();
        first = &Add(11);
        second = &Add(12);
    }

    ScriptedInstrument& Add(int32_t serial) { return ScriptedInstrument::AppendTo(*server, serial); }

    static QString InvalidId()
    {
        return QStringLiteral("[error=[status=-2146819583][msg=\"Invalid instrument ID\"]]");
    }

    IS_InstrumentServer* server = nullptr;
    ScriptedInstrument* first = nullptr;
    ScriptedInstrument* second = nullptr;
};

TEST_F(IS_ServicesTest, EveryServiceNamingAnInstrumentRefusesIdsOutsideTheList)
{
    QStringList list;
    Z_Property property("top");
    for (const int32_t id : {-1, 2}) {
        SCOPED_TRACE(id);
        const QStringList replies = {server->Identity(id),
                                     server->Configuration(id),
                                     server->Configure(id, QStringLiteral("[a=1]")),
                                     server->GetAttrRanges(id, {}, list),
                                     server->GetAttrValues(id, {}, list),
                                     server->SetAttrValues(id, {}, {}),
                                     server->GetAttribute(id, QStringLiteral("a")),
                                     server->SetAttribute(id, QStringLiteral("a"), QStringLiteral("1")),
                                     server->StoredAttributeValue(id, QStringLiteral("a")),
                                     server->SetActiveStateMachine(id, 0),
                                     server->Run(id, 2),
                                     server->Stop(id),
                                     server->Continue(id),
                                     server->InstrumentFinder(id, 1),
                                     server->Unlock(id),
                                     server->LockFrontPanel(id, true),
                                     server->AutoSetup(id, 0, 0),
                                     server->Calibrate(id, false),
                                     server->State(id),
                                     server->GetRecoveryInfo(id),
                                     server->SetRecoveryInfo(id, QStringLiteral("[a=1]"))};
        for (const QString& reply : replies) {
            EXPECT_EQ(InvalidId(), reply);
        }
        EXPECT_EQ(static_cast<int32_t>(0x800A2201u), server->AttributesList(id, list));
    }
    EXPECT_TRUE(first->Recorded().calls.isEmpty());
}

TEST_F(IS_ServicesTest, ABusyInstrumentRefusesLookupsWithItsCommandButStillAnswersState)
{
    first->Scripted().attributes = {{QStringLiteral("a"), QStringLiteral("1.5")}};
    first->Machine().SetBusy(true);
    first->Machine().SetCommandName(QStringLiteral("Calibration"));
    const QString busy = QStringLiteral(
        "[error=[status=-2146817783][msg=\"Cannot access instrument while busy. Calibration\"]]");
    EXPECT_EQ(busy, server->Stop(0));
    EXPECT_EQ(busy, server->Identity(0));
    EXPECT_EQ(QStringLiteral("1.5"), server->GetAttribute(0, QStringLiteral("a")));
    EXPECT_EQ(QStringLiteral("[error=[status=-2146817783][msg=\"Cannot access instrument while busy.\"]]"),
              server->GetAttribute(0, QStringLiteral("missing")));
    EXPECT_TRUE(server->State(0).contains(QLatin1String("clientRightState")));
    QStringList names;
    EXPECT_EQ(0, server->AttributesList(0, names));
    EXPECT_EQ((QStringList{"a"}), names);
}

// While busy the stored value answers; only a read that failed ("error",
// "n/a") gives the busy error, not a value whose text holds those words.
TEST_F(IS_ServicesTest, ABusyInstrumentAnswersStoredTextsThatHoldTheFailureWords)
{
    const QStringList texts = {QStringLiteral("error budget run"), QStringLiteral("/data/errors"),
                               QStringLiteral("Terror"), QStringLiteral("Lan/a"), QStringLiteral("n/a b")};
    for (qsizetype index = 0; index < texts.size(); ++index) {
        first->Scripted().attributes[QStringLiteral("t%1").arg(index)] = texts[index];
    }
    first->Machine().SetBusy(true);
    for (qsizetype index = 0; index < texts.size(); ++index) {
        EXPECT_EQ(texts[index], server->GetAttribute(0, QStringLiteral("t%1").arg(index)));
    }
    EXPECT_EQ(QStringLiteral("[error=[status=-2146817783][msg=\"Cannot access instrument while busy.\"]]"),
              server->GetAttribute(0, QStringLiteral("missing")));
}

// A read that fails is reported with a debug message on standard error; a
// host whose standard error is a pipe nobody reads any more keeps serving,
// where a SIGPIPE would end it at any client's request for such a value.
TEST_F(IS_ServicesTest, AFailedReadReportedToADeadStandardErrorDoesNotEndTheHost)
{
    first->Scripted().attributes = {{QStringLiteral("b"), QStringLiteral("two")}};
    first->Scripted().failingReads = {QStringLiteral("b")};
    EXPECT_EQ(DeadStreamChild::Run(
                  STDERR_FILENO,
                  [this] {
                      QStringList values;
                      server->GetAttrValues(0, {QStringLiteral("b")}, values);
                      if (values != QStringList{QStringLiteral("n/a")}) {
                          return 1;
                      }
                      return server->GetAttribute(0, QStringLiteral("b")) == QLatin1String("n/a") ? 0 : 2;
                  }),
              "exit code 0");
}

TEST_F(IS_ServicesTest, AttributeServicesReadWriteAndReport)
{
    first->Scripted().attributes = {{QStringLiteral("a"), QStringLiteral("1")},
                                    {QStringLiteral("b"), QStringLiteral("two")}};
    first->Scripted().failingReads = {QStringLiteral("b")};
    QStringList values;
    EXPECT_EQ(QString(), server->GetAttrValues(
                             0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, values));
    EXPECT_EQ((QStringList{"1", "n/a", "n/a"}), values);
    QStringList ranges;
    EXPECT_EQ(
        QStringLiteral("[info=[status=0][msg=\"3 ranges read\"]]"),
        server->GetAttrRanges(0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, ranges));
    EXPECT_EQ(3, ranges.size());
    EXPECT_EQ(QString(), server->SetAttribute(0, QStringLiteral("a"), QStringLiteral("5")));
    EXPECT_EQ(QStringLiteral("5"), server->GetAttribute(0, QStringLiteral("a")));

    struct Case
    {
        int32_t status;
        QString reply;
    };
    for (const Case& c :
         {Case{5, QStringLiteral("[warning=[status=5][msg=\"Failed to set value 7 to attribute a\"]]")},
          Case{-3, QStringLiteral("[error=[status=-3][msg=\"Failed to set value 7 to attribute a\"]]")}}) {
        first->Scripted().writeStatus = c.status;
        EXPECT_EQ(c.reply, server->SetAttribute(0, QStringLiteral("a"), QStringLiteral("7")));
    }
}

TEST_F(IS_ServicesTest, FewerValuesThanNamesWritesNothing)
{
    const QString reply =
        server->SetAttrValues(0, {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("1")});
    EXPECT_EQ(QStringLiteral("[error=[status=-2146819582][msg=\"The request 'SetAttrValues' is invalid.\"]]"),
              reply);
    EXPECT_TRUE(first->Recorded().writes.isEmpty());
    EXPECT_EQ(QString(),
              server->SetAttrValues(0, {QStringLiteral("a"), QStringLiteral("b")},
                                    {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ((QStringList{"a=1", "b=2"}), first->Recorded().writes);
}

// Every position is written whatever the others gave; a write the instrument
// refused is the answer (the first one refused), while an adapted value is a
// write that took place.
TEST_F(IS_ServicesTest, SetAttrValuesAnswersAWriteTheInstrumentRefused)
{
    struct Case
    {
        int32_t status;
        QString reply;
    };
    for (const Case& c :
         {Case{0, QString()}, Case{5, QString()},
          Case{-3, QStringLiteral("[error=[status=-3][msg=\"Failed to set value 7 to attribute a\"]]")},
          Case{-2146818815,
               QStringLiteral(
                   "[error=[status=-2146818815][msg=\"Failed to set value 7 to attribute a\"]]")}}) {
        SCOPED_TRACE(c.status);
        const qsizetype before = first->Recorded().writes.size();
        first->Scripted().writeStatus = c.status;
        EXPECT_EQ(c.reply, server->SetAttrValues(0, {QStringLiteral("a"), QStringLiteral("b")},
                                                 {QStringLiteral("7"), QStringLiteral("8")}));
        EXPECT_EQ((QStringList{"a=7", "b=8"}), first->Recorded().writes.mid(before));
    }
}

TEST_F(IS_ServicesTest, ValuesAndNamesInRepliesCannotChangeTheirShape)
{
    first->Scripted().writeStatus = -1;
    const QString reply = server->SetAttribute(0, QStringLiteral("a]][x=[y"), QStringLiteral("]"));
    const std::unique_ptr<Z_Property> tree =
        Z_Property::FromCStringPrivate(reply.toUtf8().constData(), nullptr);
    ASSERT_TRUE(tree);
    EXPECT_EQ(nullptr, tree->Next());
    const Z_String* message = tree->StringChild("msg", 1);
    ASSERT_NE(nullptr, message);
    EXPECT_STREQ("Failed to set value ] to attribute a]][x=[y", message->Data());
}

TEST_F(IS_ServicesTest, UnlockPutsNameAndSerialInsideTheMessageOrInFront)
{
    first->Identity().SetNameText("KX996");
    first->Scripted().reply =
        QStringLiteral("[error=[status=-2146817789][msg=\"Instrument is currently Calibrating.\"]]");
    EXPECT_EQ(QStringLiteral(
                  "[error=[status=-2146817789][msg=\"KX996 11: Instrument is currently Calibrating.\"]]"),
              server->Unlock(0));
    first->Scripted().reply = QStringLiteral("Function not supported in Live mode");
    EXPECT_EQ(QStringLiteral("KX996 11: Function not supported in Live mode"), server->Unlock(0));
    // The name stands as the user wrote it.
    first->Identity().SetNameText("Rig %2");
    EXPECT_EQ(QStringLiteral("Rig %2 11: Function not supported in Live mode"), server->Unlock(0));
}

TEST_F(IS_ServicesTest, UnlockKeepsTheBracketsOfTheNameInBothForms)
{
    // Escaped inside a reply form, so that its reader gives the name back;
    // as written in front of a plain text, which no reader unescapes.
    const char* names[] = {"Rig [2]", "a]][x=[y", "end\\", "back\\[slash"};
    for (const char* name : names) {
        first->Identity().SetNameText(name);
        const QString expected = QStringLiteral("%1 11: ").arg(QString::fromUtf8(name));
        first->Scripted().reply =
            QStringLiteral("[error=[status=-2146817789][msg=\"Instrument is currently Calibrating.\"]]");
        const QString reply = server->Unlock(0);
        const std::unique_ptr<Z_Property> tree =
            Z_Property::FromCStringPrivate(reply.toUtf8().constData(), nullptr);
        ASSERT_TRUE(tree) << reply.toStdString();
        EXPECT_EQ(nullptr, tree->Next()) << reply.toStdString();
        const Z_String* message = tree->StringChild("msg", 1);
        ASSERT_NE(nullptr, message) << reply.toStdString();
        EXPECT_EQ(expected + QStringLiteral("Instrument is currently Calibrating."),
                  QString::fromUtf8(message->Data()));
        first->Scripted().reply = QStringLiteral("Function not supported in Live mode");
        EXPECT_EQ(expected + QStringLiteral("Function not supported in Live mode"), server->Unlock(0));
    }
}

TEST_F(IS_ServicesTest, RunOutOfFinderStopsFirst)
{
    first->Machine().SetCommandName(QStringLiteral("Finder"));
    EXPECT_EQ(QString(), server->Run(0, 2));
    EXPECT_EQ(1, first->Machine().StopCount());
    EXPECT_EQ((QStringList{"Run 2"}), first->Recorded().calls);
}

// A run, a finder or an auto-setup the instrument took is answered with the
// instrument's reply, also when memory runs out as soon as it took it: the
// server reads from that reply whether it was taken without taking memory,
// and does not report a failure for an acquisition that goes on.
TEST_F(IS_ServicesTest, ARequestTheInstrumentTookIsAnsweredAsTakenWhenMemoryRunsOutRightAfter)
{
    const QString taken = QStringLiteral("[info=[status=663554][msg=\"Running (Normal Mode)\"]]");
    first->Scripted().reply = taken;
    first->Scripted().during = [] {
        failing_allocations::failed = false;
        failing_allocations::failsAlone = false;
        failing_allocations::allocationsUntilFailure = 1;
    };
    const std::vector<std::pair<const char*, std::function<QString()>>> requests = {
        {"run", [&] { return server->Run(0, 2); }},
        {"finder", [&] { return server->InstrumentFinder(0, 1); }},
        {"auto-setup", [&] { return server->AutoSetup(0, 0, 0); }},
    };
    for (const auto& [name, request] : requests) {
        SCOPED_TRACE(name);
        QString reply;
        bool thrown = false;
        try {
            reply = request();
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        failing_allocations::allocationsUntilFailure = 0;
        EXPECT_FALSE(thrown);
        EXPECT_EQ(taken, reply);
    }
    EXPECT_EQ((QStringList{"Run 2", "Finder 1", "AutoSetup 0 0"}), first->Recorded().calls);
}

// The stop-and-wait holds the server's thread: it gives up after 2 s plus
// the interrupt wait, not 2000 s.
TEST_F(IS_ServicesTest, AMachineThatNeverStopsEndsTheWaitAfterTwoSecondsAndTheInterruptWait)
{
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 100);
    first->Machine().SetCommandName(QStringLiteral("Finder"));
    first->Machine().SetStubborn(true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(
        QStringLiteral("[error=[status=-2146819068][msg=\"Cannot exit from Instrument Finder mode.\"]]"),
        server->Run(0, 2));
    EXPECT_GE(clock.elapsed(), 2100);
    EXPECT_LT(clock.elapsed(), 3500);
    EXPECT_TRUE(first->Recorded().calls.isEmpty());
    EXPECT_EQ(0, server->PendingCalibrations());
}

TEST_F(IS_ServicesTest, AutoSetupOfAnArmedInstrumentIsLocked)
{
    first->Scripted().armed = true;
    EXPECT_EQ(QStringLiteral("Instrument locked"), server->AutoSetup(0, 1, 2));
    first->Scripted().armed = false;
    first->Scripted().reply = QStringLiteral("Not supported");
    EXPECT_EQ(QStringLiteral("Not supported"), server->AutoSetup(0, 1, 2));
    EXPECT_EQ((QStringList{"AutoSetup 1 2"}), first->Recorded().calls);
}

TEST_F(IS_ServicesTest, RecoveryInformationRoundTripsAndABadTextIsRefused)
{
    EXPECT_EQ(QString(), server->SetRecoveryInfo(0, QStringLiteral("[RecoveryInfo=[run=\"r1\"][count=3]]")));
    const QString saved = server->GetRecoveryInfo(0);
    EXPECT_TRUE(saved.contains(QLatin1String("count=3"))) << saved.toStdString();
    const QString refused = QStringLiteral(
        "[error=[status=-2146819067][msg=\"Unable to load recovery info for instrument 11.\"]]");
    EXPECT_EQ(refused, server->SetRecoveryInfo(0, QString()));
    EXPECT_EQ(refused, server->SetRecoveryInfo(0, QStringLiteral("[[a=1]")));
    EXPECT_EQ(saved, server->GetRecoveryInfo(0));
}

// The recovery text is the text of the recovery file the server wrote
// whole; one cut short just after a bracket would replace the information
// kept with the entries before the cut.
TEST_F(IS_ServicesTest, RecoveryInformationCutJustAfterABracketIsRefused)
{
    const QString whole = QStringLiteral("[123=\n [start time last run=\"2026-12-31T10:00:00\"]\n"
                                         " [delay offset=1.5]\n [delay scale=2.]]");
    ASSERT_EQ(QString(), server->SetRecoveryInfo(0, QStringLiteral("[RecoveryInfo=[run=\"r1\"][count=3]]")));
    const QString saved = server->GetRecoveryInfo(0);
    const QString refused = QStringLiteral(
        "[error=[status=-2146819067][msg=\"Unable to load recovery info for instrument 11.\"]]");
    int open = 0;
    for (qsizetype end = 0; end < whole.size(); ++end) {
        const QChar c = whole[end];
        if (c != QLatin1Char('[') && c != QLatin1Char(']')) {
            continue;
        }
        open += c == QLatin1Char('[') ? 1 : -1;
        if (open == 0) {
            continue;
        }
        const QString cut = whole.left(end + 1);
        SCOPED_TRACE(cut.toStdString());
        EXPECT_EQ(refused, server->SetRecoveryInfo(0, cut));
        EXPECT_EQ(saved, server->GetRecoveryInfo(0));
    }
    EXPECT_EQ(QString(), server->SetRecoveryInfo(0, whole));
    EXPECT_TRUE(server->GetRecoveryInfo(0).contains(QLatin1String("delay scale=2.")))
        << server->GetRecoveryInfo(0).toStdString();
}

TEST_F(IS_ServicesTest, StatesListTheAskedInstrumentsWithTheirChannels)
{
    Z_Property all("Param1");
    server->InstrumentsState(0, {}, all);
    Z_Property some("Param1");
    server->InstrumentsState(0, {QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("x")}, some);
    auto count = [](const Z_Property& property) {
        int n = 0;
        for (const Z_Property* child = property.MetaProperty("instrumentsState", 1)->Children();
             child != nullptr; child = child->Next()) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(2, count(all));
    EXPECT_EQ(1, count(some));
    const QString state = server->State(1);
    EXPECT_TRUE(state.contains(QLatin1String("[sn=\"12\"]"))) << state.toStdString();
    EXPECT_TRUE(state.contains(QLatin1String("[clientRightState=\"NO_RW_CLIENT\"]"))) << state.toStdString();
    EXPECT_TRUE(state.contains(QLatin1String("[nbChannels=2]")));
    EXPECT_TRUE(state.contains(QLatin1String("[channel2=-4]")));
}

TEST_F(IS_ServicesTest, AutoStoreAnswersNotReadyWithoutItsThreadAndChecksBusyFirst)
{
    const QString notReady =
        QStringLiteral("[warning=[status=-2146818045][msg=\"Storage State Machine is not ready.\"]]");
    EXPECT_EQ(notReady, server->AutoStoreActivate({QStringLiteral("0")}));
    EXPECT_EQ(notReady, server->AutoStoreDesactivate());
    EXPECT_EQ(notReady, server->AutoStoreState());
    EXPECT_EQ(notReady, server->AutoStoreSetParameters(3, 1));
    second->Machine().SetBusy(true);
    EXPECT_EQ(
        QStringLiteral("[error=[status=-2146817783][msg=\"At least one instrument is currently busy (e.g. "
                       "calibrating, etc.)\"]]"),
        server->AutoStoreActivate({QStringLiteral("0"), QStringLiteral("1")}));
}

// The auto-store thread's calls are in-process: they never reach the
// rights map, whatever the server's thread is dispatching.
TEST_F(IS_ServicesTest, CallsFromAnotherThreadAreTheInProcessCaller)
{
    first->Scripted().attributes = {{QStringLiteral("a"), QStringLiteral("1")}};
    QString set;
    QString stop;
    // A thread of the standard library, whose join ThreadSanitizer sees (a
    // QThread's wait is invisible to it).
    std::thread thread([&] {
        set = server->SetAttribute(0, QStringLiteral("a"), QStringLiteral("2"));
        stop = server->Stop(0);
    });
    thread.join();
    EXPECT_EQ(QString(), set);
    EXPECT_TRUE(stop.contains(QLatin1String("Stopped")));
    EXPECT_EQ(0, server->RightsManager().MasterOf(0));
}

TEST_F(IS_ServicesTest, SystemConfigurationHasOneEntryPerInstrument)
{
    const QString text = server->SystemConfiguration();
    EXPECT_EQ(2, text.count(QLatin1String("[instrumentConfig=")));
    server->ClearInstruments();
    EXPECT_EQ(QString(), server->SystemConfiguration());
}

TEST_F(IS_ServicesTest, AccessModeServicesAnswerValueReplies)
{
    EXPECT_EQ(QStringLiteral("[value=[msg=\"Access mode changed\"]]"), server->SetAccessMode(0, 0, 1, false));
    EXPECT_EQ(QStringLiteral("[value=[msg=\"Unable to change your Access Mode\"]]"),
              server->SetAccessMode(5, 0, 1, false));
    EXPECT_EQ(QStringLiteral("READ_WRITE"), server->GetAccessMode(0, 0));
    EXPECT_EQ(QStringLiteral("READ_ONLY"), server->GetAccessMode(-1, 0));
}

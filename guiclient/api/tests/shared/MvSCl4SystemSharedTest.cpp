#include "ChildTempFolder.h"
#include "CyclesLeaveNoTimer.h"
#include "EndInsideALoop.h"
#include "FailingAllocations.h"
#include "IC_Options.h"
#include "IC_IServer.h"
#include "IC_ServerList.h"
#include "MV_StatusEmitter.h"
#include "MvISl5.h"
#include "MvSCl4.h"
#include "SC_Collector.h"
#include "SC_IServer.h"
#include "SC_Identity.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_InstrumentSetup.h"
#include "SC_SystemConfiguration.h"
#include "SharedLibraryFixture.h"
#include "TestFolder.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <vector>

namespace {

// The GUI client library end to end on the shared client library and the
// driver library, with the simulated KX823 and JR596 of the host's
// in-process server.
using MvSCl4SystemSharedTest = SharedLibraryFixture;

QByteArray LogOf(const TestFolder& folder)
{
    QFile file(folder.PathOf(QStringLiteral("MvSC_.MvLog")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void CheckCycle(const TestFolder& folder)
{
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ASSERT_NE(MvSC_StatusCollector(), nullptr);
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    SC_SystemConfiguration& system = *SC_SystemConfiguration::instance();
    ASSERT_EQ(system.InstrumentCount(), 2);
    EXPECT_EQ(system.ServerNames(), QStringList{QStringLiteral("local")});
    QStringList models;
    for (const QString& name : system.InstrumentNames()) {
        SC_InstrumentConfiguration* configuration = system.InstrumentConfiguration(name);
        ASSERT_NE(configuration->Identity(-1), nullptr);
        EXPECT_EQ(name, QString::number(configuration->Identity(-1)->SerialNumber()));
        models.append(configuration->Identity(-1)->Model());
    }
    EXPECT_EQ(models, QStringList({QStringLiteral("KX823"), QStringLiteral("JR596")}));
    const QString jr = system.InstrumentNames().last();
    const QStringList inputs = system.ChannelNames(jr, true, true, false);
    EXPECT_TRUE(inputs.contains(jr + QStringLiteral("<common>")));
    EXPECT_TRUE(inputs.contains(jr + QStringLiteral("<veto>")));

    // A second start polls nothing at once.
    QSignalSpy polled(&system, qOverload<>(&SC_SystemConfiguration::sig_instrumentsState));
    EXPECT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    EXPECT_EQ(polled.size(), 0);
    EXPECT_EQ(MvSC_AddServer("bench-host", 0, 1), static_cast<ViStatus>(0x800A5003));
    EXPECT_EQ(MvSC_RestoreServerConnection(), static_cast<ViStatus>(0x800A3047));

    for (const QString& name : system.InstrumentNames()) {
        SC_InstrumentConfiguration* configuration = system.InstrumentConfiguration(name);
        ASSERT_TRUE(configuration->ReadConfiguration()) << name.toStdString();
        SC_InstrumentSetup* setup = configuration->Setup();
        ASSERT_NE(setup, nullptr);
        for (int32_t position = 1; position <= setup->ChannelCount(); ++position) {
            EXPECT_NE(setup->ChannelSetup(position), nullptr) << name.toStdString() << " " << position;
        }
        EXPECT_EQ(configuration->SendSetup(), 0) << name.toStdString();
        ASSERT_TRUE(configuration->ReadConfiguration());
        EXPECT_EQ(configuration->Setup(), setup) << name.toStdString();
    }

    SC_IServer& server = *system.Servers().first();
    QString reply;
    EXPECT_EQ(server.AutoStoreSetParameters(2, static_cast<IS_Definitions::StorageMode>(0)), 0);
    EXPECT_EQ(server.AutoStoreState(reply), 0);
    EXPECT_EQ(server.AutoStoreActivate(QStringList()), 0);
    EXPECT_EQ(server.AutoStoreDesactivate(QStringList()), 0);

    EXPECT_EQ(MvSC_Status(0x11), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    const QByteArray log = LogOf(folder);
    EXPECT_TRUE(log.contains("   Instrument setup count = 2")) << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains("Selected uids count = "));
    EXPECT_FALSE(log.contains("bench-host"));
}

TEST_F(MvSCl4SystemSharedTest, TwoCyclesFindTheSameServerAndInstruments)
{
    TestFolder folder;
    CheckCycle(folder);
    EXPECT_EQ(MvIC_NumServers(), 1) << "the host's client library still runs";
    CheckCycle(folder);
}

// The run name names the folder of each run below the destination: the
// caller names it as the file system spells its names, and the instrument
// keeps that name.
TEST_F(MvSCl4SystemSharedTest, TheRunNameIsTheNameTheCallerGave)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    MvSC_Identity record;
    ASSERT_EQ(MvSC_InstrumentIdentity(0, &record), MVSC_SUCCESS);
    SC_InstrumentConfiguration* configuration =
        SC_SystemConfiguration::instance()->InstrumentConfiguration(QString::number(record.serialNumber));
    ASSERT_NE(configuration, nullptr);
    for (const char* name : {"Run1", "Messung J\xC3\xBCrgen", "\xD0\x9C\xD0\xB5\xD1\x80\xD0\xB0"}) {
        ASSERT_EQ(MvSC_SetAttributeValue(record.serialNumber, "rnExpName", name), MVSC_SUCCESS) << name;
        QString held;
        ASSERT_TRUE(configuration->GetAttrValue(QStringLiteral("rnExpName"), held)) << name;
        EXPECT_EQ(held, QString::fromUtf8(name));
        char buffer[64] = {};
        ASSERT_EQ(MvSC_GetAttributeValue(record.serialNumber, "rnExpName", buffer, 63), MVSC_SUCCESS) << name;
        EXPECT_STREQ(buffer, name);
    }
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
}

// The news of a written input come 100 ms later from a single-shot timer: a
// host that writes an input and ends the library without running its event
// loop between must not leave that timer under the thread's event
// dispatcher, one more each cycle.
TEST_F(MvSCl4SystemSharedTest, CyclesThatWriteAnInputLeaveNoTimerBehind)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    const auto cycle = [&base] {
        ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
        ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
        MvSC_Identity record;
        ASSERT_EQ(MvSC_InstrumentIdentity(0, &record), MVSC_SUCCESS);
        SC_SystemConfiguration& system = *SC_SystemConfiguration::instance();
        const QString resource = QStringLiteral("%1<ch1>").arg(record.serialNumber);
        QSignalSpy updated(&system, &SC_SystemConfiguration::sig_updateInstruments);
        ASSERT_TRUE(system.SetAttributeValues({resource}, QStringLiteral("input"), QStringLiteral("Ch1")));
        ASSERT_EQ(updated.size(), 1);
        ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    };
    ExpectCyclesLeaveNoTimer(cycle);
}

// A host may start the local server again from a listener of the first
// poll: polling has started, so that start runs no poll of its own (which
// would arm a second chain of polls beside the first).
TEST_F(MvSCl4SystemSharedTest, AStartFromAListenerOfTheFirstPollPollsNoMore)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    SC_SystemConfiguration& system = *SC_SystemConfiguration::instance();
    int updates = 0;
    QObject::connect(&system, &SC_SystemConfiguration::sig_initWidgets, [&updates] {
        if (++updates == 1) {
            EXPECT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
        }
    });
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
}

// A host may end the library from a listener of the first poll of a server
// start: the start ends with it, and makes no option store of its own,
// which would write the ended run's log anew.
TEST_F(MvSCl4SystemSharedTest, AnExitFromAListenerOfTheFirstPollEndsTheStart)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    int ended = 0;
    QObject::connect(SC_SystemConfiguration::instance(), &SC_SystemConfiguration::sig_initWidgets, [&ended] {
        ++ended;
        EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    });
    EXPECT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(LogOf(folder).contains("Connected to local"));
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_TRUE(LogOf(folder).contains("Connected to local"));
}

// A host that shows the busy mark of the library's status collector in a box
// runs the event loop inside each request, where the user may close the
// application and the host end the library: the request ends there with its
// failure, and nothing of the ended library is touched (the collector that
// told the mark goes with the end too).
TEST_F(MvSCl4SystemSharedTest, AnExitFromAListenerOfARequestsBusyMarkEndsTheRequest)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    const ViInt32 serial = SC_SystemConfiguration::instance()->InstrumentNames().first().toInt();
    int ended = 0;
    QObject::connect(MvSC_StatusCollector(), &MV_StatusEmitter::sig_animate, [&ended](int busy) {
        if (busy != 0 && ended++ == 0) {
            EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
        }
    });
    ViChar value[64] = {};
    EXPECT_EQ(MvSC_GetAttributeValue(serial, "name", value, 63), static_cast<ViStatus>(0x800A306F));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(SC_SystemConfiguration::Exists());
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
}

// An exit saves the last configuration, whose progress the host may show in
// a modal dialog; the user may close the application there once more, and
// the host end the library from inside its exit: the exit under way ends it
// once the save is over, and puts back the prompt option it turned off for
// the save.
TEST_F(MvSCl4SystemSharedTest, AnExitFromInsideTheExitsOwnSaveLeavesTheEndToThatExit)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    // Every resource selected, and the last configuration saved at the exit
    // (not restored at the start).
    ASSERT_EQ(MvSC_SetOptions(3, 1), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetOptions(2, 1), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetOptions(7, 1), MVSC_SUCCESS);
    MV_StatusEmitter* emitter = SC_SystemConfiguration::instance()->StatusEmitter();
    int steps = 0;
    QObject::connect(emitter, &MV_StatusEmitter::sig_progress, emitter, [&steps] {
        if (++steps == 1) {
            EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
            EXPECT_TRUE(SC_SystemConfiguration::Exists());
        }
    });
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_GT(steps, 1) << "the save ended at its first step";
    EXPECT_FALSE(SC_SystemConfiguration::Exists());
    EXPECT_TRUE(LogOf(folder).contains("Saved configuration(s) in"));
    // Started again: the prompt is on as the host left it, and the end puts
    // the other options back.
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ViInt32 prompt = 0;
    EXPECT_EQ(MvSC_Options(7, &prompt), MVSC_SUCCESS);
    EXPECT_EQ(prompt, 1);
    EXPECT_EQ(MvSC_SetOptions(2, 0), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_SetOptions(3, 0), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
}

// Runs a host's steps in a child process of its own, where no application
// object was made before; the child's exit code names the first check that
// failed.
void ExpectTheHostEndsCleanly(int (*host)())
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(std::_Exit(host()), testing::ExitedWithCode(0), "");
}

// A host without an application object of its own that shows the client
// library's options page: the end of the library destroys the page and the
// application object the library made, the page first, as a widget cannot
// be destroyed once the application is gone. The exit code names the first
// check that failed.
int ShowTheClientPageThenEnd()
{
    delete QCoreApplication::instance();
    const TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    if (MvSC_Initialize(base.constData()) != MVSC_SUCCESS) {
        return 2;
    }
    QWidget* page = MvIC_InstantiateOptionsWidget(nullptr, 0);
    if (page == nullptr) {
        return 3;
    }
    page->show();
    if (MvSC_Exit() != MVSC_SUCCESS) {
        return 4;
    }
    return QCoreApplication::instance() == nullptr ? 0 : 5;
}

TEST(MvSCl4SystemSharedDeathTest, TheEndOfTheLibrarysOwnApplicationDestroysAShownClientPageFirst)
{
    ExpectTheHostEndsCleanly(ShowTheClientPageThenEnd);
}

// A host without an application object of its own that also started the
// client library itself and shows its options page: the end of the GUI
// library leaves the application object it made to the client library the
// host still runs, and the host's own end of that library destroys the
// page. The exit code names the first check that failed.
int EndTheLibraryWhileTheHostStillRunsTheClient()
{
    delete QCoreApplication::instance();
    const TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    if (MvSC_Initialize(base.constData()) != MVSC_SUCCESS || MvIC_Initialize(base.constData()) != 0) {
        return 2;
    }
    const QPointer<QWidget> page = MvIC_InstantiateOptionsWidget(nullptr, 0);
    if (page.isNull()) {
        return 3;
    }
    page->show();
    if (MvSC_Exit() != MVSC_SUCCESS) {
        return 4;
    }
    if (QCoreApplication::instance() == nullptr || page.isNull()) {
        return 5;
    }
    if (MvIC_Exit() != 0) {
        return 6;
    }
    return page.isNull() ? 0 : 7;
}

TEST(MvSCl4SystemSharedDeathTest, TheEndOfTheLibraryKeepsItsApplicationForTheHostsClientStart)
{
    ExpectTheHostEndsCleanly(EndTheLibraryWhileTheHostStillRunsTheClient);
}

// A host without an application object of its own that made the in-process
// server through the client library while the GUI library ran: the end of
// the GUI library leaves the application object it made to the server,
// which lives on with its timers and sockets; gone, they would never fire
// again under a later application. The exit code names the first check
// that failed.
int EndTheLibraryUnderTheServerTheHostMade()
{
    delete QCoreApplication::instance();
    const TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    if (MvSC_SetStringOptions(6, "MvServer") != MVSC_SUCCESS ||
        MvSC_Initialize(base.constData()) != MVSC_SUCCESS || MvIC_Initialize(base.constData()) != 0 ||
        MvIC_StartLocalServer("[o=[simulation=1]]") != 0) {
        return 2;
    }
    IC_ServerIdentity identity;
    if (MvIC_ServerID(0, &identity) != 0 || !IC_IServer(identity).Connect().isEmpty()) {
        return 3;
    }
    if (MvIC_Exit() != 0 || MvSC_Exit() != MVSC_SUCCESS) {
        return 4;
    }
    return QCoreApplication::instance() != nullptr ? 0 : 5;
}

// The home and the server's loopback network options of the fixture, with
// no client library started around the test.
class MvSCl4HostServerDeathTest : public SharedLibraryFixture
{
protected:
    void SetUp() override {}
    void TearDown() override {}
};

TEST_F(MvSCl4HostServerDeathTest, TheEndOfTheLibraryKeepsItsApplicationForTheServerTheHostMade)
{
    ExpectTheHostEndsCleanly(EndTheLibraryUnderTheServerTheHostMade);
}

// A host without an application object of its own whose timer ends the
// library inside an event loop: the loop goes on with the application's
// event dispatcher once the timer returns, so the application object the
// library made must outlive it. The call of the library that ran the loop
// deletes the object once the loop is left, as the exit gives; after the
// host's loop the object stays the library's, and the next start takes it
// again. A start after either works as the first did, and its exit deletes
// the object. The exit code names the first check that failed.
int EndTheLibraryInside(LoopOfTheEnd loop, bool (*call)())
{
    delete QCoreApplication::instance();
    const TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    if (MvSC_Initialize(base.constData()) != MVSC_SUCCESS) {
        return 2;
    }
    ViStatus exitStatus = -7;
    bool applicationInTheLoop = false;
    const auto end = [&exitStatus, &applicationInTheLoop] {
        exitStatus = MvSC_Exit();
        applicationInTheLoop = QCoreApplication::instance() != nullptr;
    };
    if (!EndInsideALoop(loop, end, call)) {
        return 3;
    }
    QCoreApplication* const left = QCoreApplication::instance();
    if (exitStatus != MVSC_SUCCESS || !applicationInTheLoop) {
        return 4;
    }
    if ((left == nullptr) != (loop == LoopOfTheEnd::TheLibrarysCall)) {
        return 5;
    }
    if (MvSC_Initialize(base.constData()) != MVSC_SUCCESS || QCoreApplication::instance() == nullptr ||
        (left != nullptr && QCoreApplication::instance() != left)) {
        return 6;
    }
    return MvSC_Exit() == MVSC_SUCCESS && QCoreApplication::instance() == nullptr ? 0 : 7;
}

// The report of module versions, a modal dialog that the exit deletes.
bool ShowTheModalReport()
{
    return MvSC_ShowModulesVersions("Viewer", "1.0", "libMvSCl4.so") == MVSC_SUCCESS;
}

// The box that reports a call that ran out of memory.
bool ShowTheBoxOfAFailedCall()
{
    failing_allocations::uncountedObject = "libQt6";
    const failing_allocations::FailingAllocations failure(1, true);
    MvSC_Widget* widget = MvSC_InstantiateModulesVersionsWidget(nullptr, "Viewer", "1.0", "libMvSCl4.so");
    failing_allocations::uncountedObject = nullptr;
    return widget == nullptr;
}

TEST(MvSCl4SystemSharedDeathTest, AnEndOfTheLibraryInsideItsModalReportDeletesItsApplicationAfterTheReport)
{
    ExpectTheHostEndsCleanly(
        [] { return EndTheLibraryInside(LoopOfTheEnd::TheLibrarysCall, ShowTheModalReport); });
}

TEST(MvSCl4SystemSharedDeathTest, AnEndOfTheLibraryInsideAnEventLoopLeavesItsApplicationToTheLoop)
{
    {
        SCOPED_TRACE("the library's box");
        ExpectTheHostEndsCleanly(
            [] { return EndTheLibraryInside(LoopOfTheEnd::TheLibrarysCall, ShowTheBoxOfAFailedCall); });
    }
    {
        SCOPED_TRACE("the host's loop");
        ExpectTheHostEndsCleanly([] { return EndTheLibraryInside(LoopOfTheEnd::TheHostsLoop, nullptr); });
    }
}

// Fails one allocation of the project's code, counted from the moment the
// system configuration joins the application object: the first step of a
// start after the start of the client library. Qt's own allocations are
// not counted; Qt does not survive their failure.
class FailingAfterTheClientStart : public QObject
{
public:
    explicit FailingAfterTheClientStart(long number) : m_number(number)
    {
        failing_allocations::failed = false;
        failing_allocations::uncountedObject = "libQt6";
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FailingAfterTheClientStart() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        failing_allocations::allocationsUntilFailure = 0;
        failing_allocations::failsAlone = false;
        failing_allocations::uncountedObject = nullptr;
    }
    FailingAfterTheClientStart(const FailingAfterTheClientStart&) = delete;
    FailingAfterTheClientStart& operator=(const FailingAfterTheClientStart&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_number > 0 && watched == QCoreApplication::instance() && event->type() == QEvent::ChildAdded) {
            failing_allocations::failsAlone = true;
            failing_allocations::allocationsUntilFailure = m_number;
            m_number = 0;
        }
        return false;
    }

private:
    long m_number;
};

// A start of the library that runs out of memory after it started the
// client library, in a host that never starts that library itself, is tried
// again: the one exit that ends the retried start ends the client library
// too (its options go), as after a start that never failed. The report of
// each failure, a box, is closed as it opens.
TEST(MvSCl4StartFailureTest, ARetryAfterAStartThatRanOutOfMemoryLeavesOneEndForTheClientLibrary)
{
    const TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    closer.start();
    std::vector<long> leftStarted;
    long number = 1;
    for (;; ++number) {
        ViStatus status = MVSC_SUCCESS;
        {
            const FailingAfterTheClientStart failing(number);
            status = MvSC_Initialize(base.constData());
        }
        if (!failing_allocations::failed) {
            ASSERT_EQ(status, MVSC_SUCCESS);
            break;
        }
        if (status != MVSC_SUCCESS) {
            ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS) << number;
        }
        ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS) << number;
        if (IC_Options::exists()) {
            leftStarted.push_back(number);
            for (int extra = 0; extra < 4 && IC_Options::exists(); ++extra) {
                MvIC_Exit();
            }
        }
    }
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_GT(number, 1);
    EXPECT_EQ(leftStarted, std::vector<long>{}) << "of " << number - 1 << " failed allocations";
}

} // namespace

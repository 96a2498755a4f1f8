#include "ChildTempFolder.h"
#include "CyclesLeaveNoTimer.h"
#include "FailingAllocations.h"
#include "IC_ServerIdentity.h"
#include "IC_ServerList.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentSettingsBase.h"
#include "LeakCheck.h"
#include "MVP_AttributeRange.h"
#include "MV_StatusEmitter.h"
#include "MvDrvD1Config.h"
#include "SC_IInstrument.h"
#include "SC_Collector.h"
#include "SC_IServer.h"
#include "SC_Identity.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_InstrumentSetup.h"
#include "SC_Options.h"
#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"
#include "SC_SystemFixture.h"
#include "SC_Text.h"
#include "ScriptedIdentity.h"
#include "ScriptedInstrument.h"
#include "TempFolderLeftovers.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

class SC_SystemConfigurationTest : public SC_SystemFixture
{
protected:
    static SC_Options& Options() { return *SC_Options::instance(); }

    static QStringList Resources(const QString& name)
    {
        return System().ChannelNames(name, true, true, false);
    }

    // The next poll announces the instrument's configuration change, once;
    // the poll after it, nothing.
    static void ExpectAnnouncedByTheNextPollOnly(QSignalSpy& updated, const QString& name)
    {
        System().slot_instrumentsStateUpdate();
        ASSERT_EQ(updated.size(), 1);
        EXPECT_EQ(updated.first().first().toStringList(), QStringList{name});
        updated.clear();
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(updated.size(), 0);
    }

    // A second server of the host of the first server listed: the two
    // differ by their ports only.
    static IC_ServerIdentity SecondServerOfTheHost()
    {
        const IC_ServerIdentity first = IC_ServerList::TheServerList()->List().first();
        Z_Property tree(Z_String("Identity"));
        tree.AddProperty(Z_String("Hostname"), SC_ZText(first.Name()));
        tree.AddProperty(Z_String("TCP Port"), first.TCPCommunicationPort() + 1);
        return IC_ServerIdentity(&tree);
    }

    // The order of the named signals of the system configuration, as they
    // were emitted.
    struct SignalOrder
    {
        explicit SignalOrder(SC_SystemConfiguration& system)
        {
            QObject::connect(&system, &SC_SystemConfiguration::sig_uidsChecked,
                             [this](const QStringList& resources) {
                                 names.append(QStringLiteral("checked ") + resources.join(QLatin1Char(',')));
                             });
            QObject::connect(&system, &SC_SystemConfiguration::sig_F5,
                             [this]() { names.append(QStringLiteral("F5")); });
        }
        QStringList names;
    };
};

TEST_F(SC_SystemConfigurationTest, TheFirstPollConnectsTheLocalServerAndBuildsEveryInstrument)
{
    QSignalSpy added(&System(), &SC_SystemConfiguration::sig_addedInstruments);
    QSignalSpy initialised(&System(), &SC_SystemConfiguration::sig_initWidgets);
    // An unchanged server list only polls states: nothing is connected yet.
    System().slot_instrumentsStateUpdate();
    EXPECT_EQ(System().InstrumentCount(), 0);
    StartLocal();
    ASSERT_EQ(System().InstrumentCount(), 2);
    ASSERT_EQ(added.size(), 1);
    const QStringList names = added.first().first().toStringList();
    EXPECT_EQ(names, System().InstrumentNames());
    EXPECT_EQ(initialised.size(), 1);
    for (const QString& name : names) {
        const SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(name);
        ASSERT_NE(configuration->Identity(-1), nullptr);
        EXPECT_EQ(name, QString::number(configuration->Identity(-1)->SerialNumber()));
        EXPECT_EQ(System().InstrumentById(configuration->Index()), configuration);
        EXPECT_EQ(System().InstrumentConfiguration(name + QStringLiteral("<ch1>")), configuration);
    }
    const SC_InstrumentConfiguration* jr = System().InstrumentConfiguration(names.last());
    EXPECT_EQ(jr->Identity(-1)->Model(), QStringLiteral("JR596"));
    EXPECT_TRUE(Resources(names.last()).contains(names.last() + QStringLiteral("<common>")));
    EXPECT_TRUE(Resources(names.last()).contains(names.last() + QStringLiteral("<veto>")));
    EXPECT_EQ(System().ServerNames(), QStringList{QStringLiteral("local")});
    EXPECT_EQ(Options().Value(QStringLiteral("Servers")).toStringList(),
              QStringList{QStringLiteral("local")});
    EXPECT_EQ(System().InstrumentConfiguration(QString()), nullptr);

    QSignalSpy states(&System(), qOverload<>(&SC_SystemConfiguration::sig_instrumentsState));
    System().slot_instrumentsStateUpdate();
    EXPECT_EQ(states.size(), 1);
    EXPECT_EQ(System().InstrumentCount(), 2);
}

// The attribute list of the system is the union of its instruments' lists,
// each name once, in the order the instruments and their lists give them;
// it is signalled as such.
TEST_F(SC_SystemConfigurationTest, TheCurrentAttributeListIsTheUnionOfTheInstruments)
{
    StartLocal();
    ASSERT_EQ(System().InstrumentCount(), 2);
    QStringList expected;
    for (const QString& name : System().InstrumentNames()) {
        QStringList attributes;
        ASSERT_TRUE(System().InstrumentConfiguration(name)->AttributesList(attributes)) << name.toStdString();
        ASSERT_FALSE(attributes.isEmpty()) << name.toStdString();
        for (const QString& attribute : attributes) {
            if (!expected.contains(attribute)) {
                expected.append(attribute);
            }
        }
    }
    QStringList names{QStringLiteral("left over")};
    EXPECT_TRUE(System().CurrentAttributeList(names));
    EXPECT_EQ(names, expected);
    QSignalSpy announced(&System(), &SC_SystemConfiguration::sig_currentAttributeList);
    System().slot_emitCurrentAttributeList();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.first().first().toStringList(), expected);
}

TEST_F(SC_SystemConfigurationTest, TwoServersOfOneHostKeepTheirOwnInstrumentWrappers)
{
    // Two servers of one host differ by their ports only: connecting the
    // second, or dropping it, must leave the first one's instruments a
    // wrapper to send their requests through.
    StartLocal();
    ASSERT_EQ(IC_ServerList::TheServerList()->NbrServer(), 1);
    const IC_ServerIdentity first = IC_ServerList::TheServerList()->List().first();
    const IC_ServerIdentity second = SecondServerOfTheHost();
    ASSERT_EQ(second.Name(), first.Name());
    ASSERT_FALSE(second == first);
    const int32_t count = System().InstrumentCount();
    IC_ServerList::TheServerList()->Add(second);
    UpdateServers();
    ASSERT_EQ(System().ServerNames().size(), 2);
    ASSERT_EQ(System().InstrumentCount(), 2 * count);

    // A look-up by index finds the first server's instruments.
    const int32_t index = System().InstrumentConfiguration(System().InstrumentNames().first())->Index();
    const auto answers = [index]() {
        SC_InstrumentConfiguration* configuration = System().InstrumentById(index);
        QString name;
        return configuration != nullptr && configuration->GetAttrValue(QStringLiteral("name"), name) &&
               !name.isEmpty();
    };
    EXPECT_TRUE(answers());
    IC_ServerList::TheServerList()->Remove(second);
    UpdateServers();
    ASSERT_EQ(System().ServerNames().size(), 1);
    ASSERT_EQ(System().InstrumentCount(), count);
    EXPECT_TRUE(answers());
}

TEST_F(SC_SystemConfigurationTest, EachServerGivesItsStatesToItsOwnInstruments)
{
    // Two servers may report instruments of one serial number: a state
    // polled from one server belongs to that server's instrument, not to
    // the last instrument of that name.
    ScriptedInstrument& instrument = AddScripted(23);
    StartLocal();
    IC_ServerList::TheServerList()->Add(SecondServerOfTheHost());
    UpdateServers();
    ASSERT_EQ(System().Servers().size(), 2);
    const int32_t index = System().InstrumentConfiguration(QStringLiteral("23"))->Index();

    instrument.Machine().SetCommandName(QStringLiteral("Calibration"));
    System().slot_instrumentsStateUpdate();
    for (SC_IServer* server : System().Servers()) {
        SC_InstrumentConfiguration* configuration = System().InstrumentById(index, server);
        ASSERT_NE(configuration, nullptr);
        ASSERT_EQ(configuration->Name(), QStringLiteral("23"));
        EXPECT_EQ(configuration->State().RunMode(), QStringLiteral("Calibration"))
            << server->identity().TCPCommunicationPort();
    }
}

TEST_F(SC_SystemConfigurationTest, DisplayNamesSkipUnknownInstrumentsAndFollowTheFormat)
{
    StartLocal();
    const QString kx = System().InstrumentNames().first();
    const SC_Identity& identity = *System().InstrumentConfiguration(kx)->Identity(-1);
    Options().SetValue(QStringLiteral("General/ResourceFormat/ChannelFormat"), 1);
    const QStringList shown =
        System().DisplayNames({kx + QStringLiteral("<ch1>"), QStringLiteral("999<ch1>")}, false);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), QStringLiteral("%1 %2::ch1").arg(identity.Model(), kx));
    Options().SetValue(QStringLiteral("General/ResourceFormat/InstrumentFormat"), 3);
    Options().SetValue(QStringLiteral("General/ResourceFormat/DisplayServersNames"), 1);
    EXPECT_EQ(System().DisplayNames({kx + QStringLiteral("<ch2>")}, true).first(),
              QStringLiteral("%1<ch2>::local::%2::%3 %4::ch2")
                  .arg(kx)
                  .arg(identity.Bus())
                  .arg(identity.PosInCrate())
                  .arg(System().InstrumentConfiguration(kx)->IdentityName()));
}

TEST_F(SC_SystemConfigurationTest, AnEmptyConfigurationForgetsTheHeldSelection)
{
    Options().SetSelectedResources({QStringLiteral("1<ch1>")});
    EXPECT_TRUE(System().InstrumentNames().isEmpty());
    EXPECT_TRUE(Options().SelectedResources(true).isEmpty());
}

TEST_F(SC_SystemConfigurationTest, ACalibratingInstrumentLeavesTheSelectionAloneAndComesBackWhole)
{
    ScriptedInstrument& calibrating = AddScripted(23);
    calibrating.Scripted().attributes["mode"] = QStringLiteral("1");
    AddScripted(123);
    StartLocal();
    const QStringList all = System().ResourceNames(true, true, false);
    Options().SetSelectedResources(all);

    calibrating.Machine().SetCommandName(QStringLiteral("Calibration"));
    System().slot_instrumentsStateUpdate();
    UpdateServers();
    const QStringList taken = {QStringLiteral("23<ch1>"), QStringLiteral("23<ch2>")};
    for (const QString& resource : taken) {
        EXPECT_FALSE(Options().SelectedResources(true).contains(resource)) << resource.toStdString();
    }
    // Another instrument whose name holds "23" keeps its resources.
    EXPECT_TRUE(Options().SelectedResources(true).contains(QStringLiteral("123<ch1>")));
    EXPECT_EQ(Options().CalibratingInstruments(), QStringList{QStringLiteral("23")});

    // A second server update during the calibration keeps what is held.
    UpdateServers();
    EXPECT_EQ(Options().CalibratingInstruments(), QStringList{QStringLiteral("23")});
    const QStringList held = Options().CalibrationDeselected();
    EXPECT_EQ(QSet<QString>(held.begin(), held.end()), QSet<QString>(taken.begin(), taken.end()));

    // The end gives every taken resource back, then asks the windows to
    // refresh; the refused configuration of the scripted instrument is
    // reported and ends nothing.
    SignalOrder order(System());
    calibrating.Machine().SetCommandName(QStringLiteral("Stop"));
    CollectedLines();
    System().slot_instrumentsStateUpdate();
    ASSERT_EQ(order.names.size(), 2);
    EXPECT_TRUE(order.names.first().startsWith(QStringLiteral("checked ")));
    EXPECT_EQ(order.names.last(), QStringLiteral("F5"));
    for (const QString& resource : taken) {
        EXPECT_TRUE(Options().SelectedResources(true).contains(resource)) << resource.toStdString();
    }
    EXPECT_TRUE(Options().CalibratingInstruments().isEmpty());
    EXPECT_TRUE(Options().CalibrationDeselected().isEmpty());
    EXPECT_TRUE(CollectedLines().join(QLatin1Char('\n')).contains(QStringLiteral("0x800A3019")));
}

// An instrument whose server goes while it calibrates takes its held
// resources with it: the one built anew when the server comes back never
// had them taken out, so the end of a calibration has nothing to give it,
// and it comes back unselected like the server's other instruments.
TEST_F(SC_SystemConfigurationTest, AnInstrumentThatLeftWhileCalibratingComesBackWithoutItsHeldSelection)
{
    ScriptedInstrument& calibrating = AddScripted(23);
    calibrating.Scripted().attributes["mode"] = QStringLiteral("1");
    AddScripted(123);
    StartLocal();
    const int32_t count = System().InstrumentCount();
    Options().SetSelectedResources(System().ResourceNames(true, true, false));
    calibrating.Machine().SetCommandName(QStringLiteral("Calibration"));
    System().slot_instrumentsStateUpdate();
    UpdateServers();
    ASSERT_EQ(Options().CalibratingInstruments(), QStringList{QStringLiteral("23")});
    const QStringList held = Options().CalibrationDeselected();
    ASSERT_FALSE(held.isEmpty());

    // A second server of the host reports an instrument of the same name:
    // while one of them stays, what is held for the calibration stays.
    const IC_ServerIdentity first = IC_ServerList::TheServerList()->List().first();
    const IC_ServerIdentity second = SecondServerOfTheHost();
    IC_ServerList::TheServerList()->Add(second);
    UpdateServers();
    ASSERT_EQ(System().InstrumentCount(), 2 * count);
    IC_ServerList::TheServerList()->Remove(second);
    UpdateServers();
    ASSERT_EQ(System().InstrumentCount(), count);
    EXPECT_EQ(Options().CalibratingInstruments(), QStringList{QStringLiteral("23")});
    EXPECT_EQ(Options().CalibrationDeselected(), held);

    IC_ServerList::TheServerList()->Remove(first);
    UpdateServers();
    ASSERT_EQ(System().InstrumentCount(), 0);
    EXPECT_TRUE(Options().SelectedResources(true).isEmpty());
    EXPECT_TRUE(Options().CalibratingInstruments().isEmpty());
    EXPECT_TRUE(Options().CalibrationDeselected().isEmpty());

    calibrating.Machine().SetCommandName(QStringLiteral("Stop"));
    IC_ServerList::TheServerList()->Add(first);
    UpdateServers();
    ASSERT_EQ(System().InstrumentCount(), count);
    SignalOrder order(System());
    System().slot_instrumentsStateUpdate();
    EXPECT_TRUE(order.names.isEmpty()) << order.names.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Options().SelectedResources(true).isEmpty())
        << Options().SelectedResources(true).join(QLatin1Char(',')).toStdString();
}

// A host that shows the states a server gives in a box runs the event loop
// in it, where the next poll comes and ends a calibration the poll around it
// has still to see ended; the user then takes the resources it gave back
// out of the selection. The end is told once, and the user's selection
// stands.
TEST_F(SC_SystemConfigurationTest, ACalibrationEndedByAPollInsideTheStatesIsEndedOnce)
{
    ScriptedInstrument& calibrating = AddScripted(23);
    calibrating.Scripted().attributes["mode"] = QStringLiteral("1");
    StartLocal();
    Options().SetSelectedResources(System().ResourceNames(true, true, false));
    calibrating.Machine().SetCommandName(QStringLiteral("Calibration"));
    System().slot_instrumentsStateUpdate();
    UpdateServers();
    ASSERT_EQ(Options().CalibratingInstruments(), QStringList{QStringLiteral("23")});
    calibrating.Machine().SetCommandName(QStringLiteral("Stop"));
    int shown = 0;
    const QMetaObject::Connection box = QObject::connect(
        &System(), qOverload<const Z_Property*>(&SC_SystemConfiguration::sig_instrumentsState), &System(),
        [&shown] {
            if (shown++ > 0) {
                return;
            }
            PollInANestedLoop();
            Options().SetSelectedResources({});
        });
    SignalOrder order(System());
    System().slot_instrumentsStateUpdate();
    QObject::disconnect(box);
    EXPECT_EQ(order.names, QStringList({QStringLiteral("checked 23<ch1>,23<ch2>"), QStringLiteral("F5")}));
    EXPECT_TRUE(Options().SelectedResources(true).isEmpty())
        << Options().SelectedResources(true).join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(Options().CalibratingInstruments().isEmpty());
    EXPECT_TRUE(Options().CalibrationDeselected().isEmpty());
}

// A host that shows the states a server gives, or the end of a calibration,
// in a box runs the event loop in it, where an instrument stops calibrating
// and the next poll comes, which gives it its newer state and ends the
// calibration. The poll around it must not give the instrument back the
// state it read before: shown calibrating again, a server update would hold
// its resources again, and the poll after it would end the calibration a
// second time.
TEST_F(SC_SystemConfigurationTest, StatesThatAPollInsideTheirTellingRenewedAreNotGivenAfterIt)
{
    ScriptedInstrument& first = AddScripted(23);
    ScriptedInstrument& second = AddScripted(24);
    for (ScriptedInstrument* instrument : {&first, &second}) {
        instrument->Scripted().attributes["mode"] = QStringLiteral("1");
    }
    StartLocal();
    const QStringList selected = System().ResourceNames(true, true, false);
    const auto shownIn = [&second](bool& shown) {
        return [&shown, &second] {
            if (std::exchange(shown, true)) {
                return;
            }
            second.Machine().SetCommandName(QStringLiteral("Stop"));
            PollInANestedLoop();
        };
    };
    using Listen = std::function<QMetaObject::Connection(bool&)>;
    const std::pair<const char*, Listen> boxes[] = {
        {"the states",
         [&shownIn](bool& shown) {
             return QObject::connect(
                 &System(), qOverload<const Z_Property*>(&SC_SystemConfiguration::sig_instrumentsState),
                 &System(), shownIn(shown));
         }},
        {"a calibration end", [&shownIn](bool& shown) {
             return QObject::connect(&System(), &SC_SystemConfiguration::sig_F5, &System(), shownIn(shown));
         }}};
    SignalOrder order(System());
    for (const auto& [where, listen] : boxes) {
        SCOPED_TRACE(where);
        Options().SetSelectedResources(selected);
        for (ScriptedInstrument* instrument : {&first, &second}) {
            instrument->Machine().SetCommandName(QStringLiteral("Calibration"));
        }
        System().slot_instrumentsStateUpdate();
        UpdateServers();
        ASSERT_EQ(Options().CalibratingInstruments(),
                  QStringList({QStringLiteral("23"), QStringLiteral("24")}));
        first.Machine().SetCommandName(QStringLiteral("Stop"));
        bool shown = false;
        const QMetaObject::Connection box = listen(shown);
        order.names.clear();
        System().slot_instrumentsStateUpdate();
        QObject::disconnect(box);
        ASSERT_TRUE(shown);
        EXPECT_NE(System().InstrumentConfiguration(QStringLiteral("24"))->State().RunMode(),
                  QStringLiteral("Calibration"));
        UpdateServers();
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(order.names,
                  QStringList({QStringLiteral("checked 23<ch1>,23<ch2>"), QStringLiteral("F5"),
                               QStringLiteral("checked 24<ch1>,24<ch2>"), QStringLiteral("F5")}));
        EXPECT_TRUE(Options().CalibratingInstruments().isEmpty());
        EXPECT_EQ(Options().SelectedResources(true), selected);
    }
}

TEST_F(SC_SystemConfigurationTest, APollThatMeetsAnExceptionIsArmedAgain)
{
    ScriptedInstrument& calibrating = AddScripted(23);
    calibrating.Scripted().attributes["mode"] = QStringLiteral("1");
    StartLocal();
    calibrating.Machine().SetCommandName(QStringLiteral("Calibration"));
    System().slot_instrumentsStateUpdate();
    UpdateServers();
    calibrating.Machine().SetCommandName(QStringLiteral("Stop"));
    QSignalSpy f5(&System(), &SC_SystemConfiguration::sig_F5);
    QSignalSpy states(&System(), qOverload<>(&SC_SystemConfiguration::sig_instrumentsState));
    EXPECT_NO_THROW(System().slot_instrumentsStateUpdate());
    EXPECT_EQ(f5.size(), 1);
    // The next poll comes from the timer.
    EXPECT_TRUE(states.wait(3000));
    EXPECT_GE(states.size(), 2);
}

// The poll's timer fires from the event loop, which no exception may pass
// through: a poll that runs out of memory, whether it builds the servers
// anew or updates the states, is followed by the next, which runs whole
// once memory comes back. Qt's own allocations are served (Qt does not
// survive their failure).
TEST_F(SC_SystemConfigurationTest, APollFromItsTimerThatRunsOutOfMemoryIsArmedAgain)
{
    AddScripted(23);
    StartLocal();
    QTimer* poll = nullptr;
    for (QTimer* timer : System().findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        if (timer->isActive()) {
            poll = timer;
        }
    }
    ASSERT_NE(poll, nullptr);
    for (const bool serversChanged : {false, true}) {
        SCOPED_TRACE(serversChanged ? "servers changed" : "states only");
        if (serversChanged) {
            System().slot_serverListChanged();
        }
        poll->stop();
        bool thrown = false;
        {
            failing_allocations::uncountedObject = "libQt6";
            const failing_allocations::FailingAllocations failing(1);
            try {
                QMetaObject::invokeMethod(poll, "timeout");
            } catch (...) {
                thrown = true;
            }
            failing_allocations::uncountedObject = nullptr;
        }
        EXPECT_TRUE(failing_allocations::failed);
        EXPECT_FALSE(thrown);
        EXPECT_TRUE(poll->isActive());
        QSignalSpy states(&System(), qOverload<>(&SC_SystemConfiguration::sig_instrumentsState));
        // The change of the servers is still to be built first.
        if (serversChanged) {
            System().slot_instrumentsStateUpdate();
        }
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(states.size(), 1);
        EXPECT_EQ(System().InstrumentCount(), 3);
    }
}

// An update of the instruments' states cut short by an exception while it
// hands the servers' states out frees the states it had not reached:
// whichever allocation of the update fails, memory then coming back,
// nothing of it stays behind. In a process of its own, so that only what
// this test leaves is counted.
TEST_F(SC_SystemConfigurationTest, AnUpdateCutShortLeavesNoStatesBehind)
{
#if defined(MV_TEST_LEAK_CHECK)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AddScripted(23);
    AddScripted(24);
    StartLocal();
    System().slot_instrumentsStateUpdate();
    const auto updatesCutShort = [] {
        for (long number = 1;; ++number) {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                System().UpdateInstrumentStates();
            } catch (const std::bad_alloc&) {
                // Only what the update left behind counts here.
            }
            if (!failing_allocations::failed) {
                break;
            }
        }
        std::_Exit(__lsan_do_recoverable_leak_check() != 0 ? 1 : 0);
    };
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(updatesCutShort(), ::testing::ExitedWithCode(0), "");
#else
    GTEST_SKIP() << "the leak checker comes with AddressSanitizer";
#endif
}

// The child of the test above runs the program's set-up and the test
// again, fixture and all, and ends with _Exit: the folders it made go with
// the test. The run here is a child with an environment of its own.
TEST(SC_SystemConfigurationLeftovers, AnUpdateCutShortLeavesNothingInTheTemporaryFolder)
{
    EXPECT_EQ(MV_TempFolderLeftovers("SC_SystemConfigurationTest.AnUpdateCutShortLeavesNoStatesBehind",
                                     {"XDG_RUNTIME_DIR", "MV_QT_TEST_FOLDER"}),
              std::vector<std::string>{});
}

// Two instruments of one serial number share their name: each takes the
// state the server gives for its place, so the lock or the run of one is
// never shown as the other's.
TEST_F(SC_SystemConfigurationTest, EachOfTwoSameSerialInstrumentsTakesTheStateOfItsPlace)
{
    ScriptedInstrument& first = AddScripted(23, 3);
    ScriptedInstrument& second = AddScripted(23, 4);
    StartLocal();
    SC_InstrumentConfiguration* firstTwin = System().InstrumentById(first.InstrumentId());
    SC_InstrumentConfiguration* secondTwin = System().InstrumentById(second.InstrumentId());
    ASSERT_NE(firstTwin, nullptr);
    ASSERT_NE(secondTwin, nullptr);
    ASSERT_NE(firstTwin, secondTwin);
    struct Case
    {
        bool firstLocked;
        bool secondLocked;
        const char* firstMode;
        const char* secondMode;
    };
    const std::vector<Case> cases = {
        {true, false, "Normal Mode", "Stop"},
        {false, true, "Stop", "Normal Mode"},
        {true, true, "Single Mode", "Auto Mode"},
        {false, false, "Stop", "Stop"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.firstMode << " / " << test.secondMode);
        first.Machine().SetLocked(test.firstLocked);
        second.Machine().SetLocked(test.secondLocked);
        first.Machine().SetCommandName(QLatin1String(test.firstMode));
        second.Machine().SetCommandName(QLatin1String(test.secondMode));
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(firstTwin->State().IsLocked(), test.firstLocked);
        EXPECT_EQ(secondTwin->State().IsLocked(), test.secondLocked);
        EXPECT_EQ(firstTwin->State().RunMode(), QLatin1String(test.firstMode));
        EXPECT_EQ(secondTwin->State().RunMode(), QLatin1String(test.secondMode));
    }
}

TEST_F(SC_SystemConfigurationTest, AHardwareFailureSticks)
{
    ScriptedInstrument& failing = AddScripted(23);
    StartLocal();
    failing.Machine().SetStateName(QStringLiteral("hardware failure"));
    System().slot_instrumentsStateUpdate();
    SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(QStringLiteral("23"));
    EXPECT_TRUE(configuration->State().IsHardwareFailure());
    failing.Machine().SetStateName(QStringLiteral("idle"));
    System().slot_instrumentsStateUpdate();
    EXPECT_TRUE(configuration->State().IsHardwareFailure());
    SC_InstrumentState copy;
    EXPECT_EQ(configuration->RefreshState(copy), static_cast<int32_t>(SC_Status::HardwareFailure));
    EXPECT_TRUE(copy.IsHardwareFailure());
}

// The windows hear of a configuration that changed behind them once, at the
// next poll, whether a network client masters the instrument or nobody
// does; a poll that finds nothing new says nothing.
TEST_F(SC_SystemConfigurationTest, AConfigurationChangedElsewhereIsAnnouncedOnceAtTheNextPoll)
{
    ScriptedInstrument& instrument = AddScripted(23);
    StartLocal();
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    const int32_t client = server.NewClient(QStringLiteral("10.1.2.9"));
    QSignalSpy updated(&System(), &SC_SystemConfiguration::sig_updateInstruments);
    for (const bool mastered : {false, true}) {
        if (mastered) {
            ASSERT_TRUE(
                server
                    .SetAccessMode(client, instrument.InstrumentId(), IS_Definitions::AccessReadWrite, false)
                    .contains(QStringLiteral("Access mode changed")));
        }
        System().slot_instrumentsStateUpdate();
        updated.clear();
        instrument.Settings()->NoteConfigurationChange();
        System().slot_instrumentsStateUpdate();
        ASSERT_EQ(updated.size(), 1) << mastered;
        EXPECT_EQ(updated.first().first().toStringList(), QStringList{QStringLiteral("23")});
        updated.clear();
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(updated.size(), 0) << mastered;
    }
    server.ClientDisconnected(client);
}

// A state read between a detection and the poll that builds the server
// anew (a run's lock and failure check) must not take the state of the
// instrument now at the place of one that went: a failure taken so would
// stick to the instrument, and a lock refuse its runs. One found again at
// its place is read as before.
TEST_F(SC_SystemConfigurationTest, AStateReadAfterADetectionIsNotThatOfTheInstrumentNowAtThePlace)
{
    AddScripted(23);
    StartLocal();
    SC_InstrumentConfiguration* gone = System().InstrumentConfiguration(QStringLiteral("23"));
    ASSERT_NE(gone, nullptr);
    const QString runMode = gone->State().RunMode();
    ASSERT_NE(runMode, QStringLiteral("Calibration"));

    IS_InstrumentServer::instance()->DetectInstruments();
    ScriptedInstrument& other = AddScripted(77);
    ASSERT_EQ(other.InstrumentId(), gone->Index());
    other.Machine().SetStateName(QStringLiteral("hardware failure"));
    other.Machine().SetLocked(true);
    other.Machine().SetCommandName(QStringLiteral("Calibration"));
    SC_InstrumentState read;
    EXPECT_EQ(gone->RefreshState(read), SC_Status::NoSuchInstrument);
    EXPECT_FALSE(gone->State().IsHardwareFailure());
    EXPECT_FALSE(gone->State().IsLocked());
    EXPECT_EQ(gone->State().RunMode(), runMode);
    EXPECT_FALSE(read.IsHardwareFailure());
    EXPECT_NE(read.RunMode(), QStringLiteral("Calibration"));

    // The same instrument detected again at its place.
    IS_InstrumentServer::instance()->DetectInstruments();
    ScriptedInstrument& again = AddScripted(23);
    ASSERT_EQ(again.InstrumentId(), gone->Index());
    again.Machine().SetLocked(true);
    EXPECT_EQ(gone->RefreshState(read), SC_Status::Success);
    EXPECT_TRUE(gone->State().IsLocked());
    EXPECT_TRUE(read.IsLocked());
}

// A configuration changed after the client took the instrument in and
// before its first poll is announced by that poll, once: the windows were
// made with the values from before the change.
TEST_F(SC_SystemConfigurationTest, AChangeBeforeTheFirstPollIsAnnouncedByIt)
{
    ScriptedInstrument& instrument = AddScripted(23);
    StartLocal();
    QSignalSpy updated(&System(), &SC_SystemConfiguration::sig_updateInstruments);
    instrument.Settings()->NoteConfigurationChange();
    ExpectAnnouncedByTheNextPollOnly(updated, QStringLiteral("23"));
}

// A state read between two polls (a run's lock check, the auto-store's
// stop check) takes the change into the instrument's record first: the
// next poll must still announce it, or the windows keep the values from
// before it for good.
TEST_F(SC_SystemConfigurationTest, AStateReadBetweenPollsLeavesTheChangeToTheNextPoll)
{
    ScriptedInstrument& instrument = AddScripted(23);
    StartLocal();
    SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(QStringLiteral("23"));
    ASSERT_NE(configuration, nullptr);
    System().slot_instrumentsStateUpdate();
    QSignalSpy updated(&System(), &SC_SystemConfiguration::sig_updateInstruments);
    instrument.Settings()->NoteConfigurationChange();
    SC_InstrumentState read;
    ASSERT_EQ(configuration->RefreshState(read), SC_Status::Success);
    ASSERT_EQ(configuration->ReadState(), SC_Status::Success);
    ExpectAnnouncedByTheNextPollOnly(updated, QStringLiteral("23"));
}

// The poll's other announcements follow what the state says now, not what
// changed since the record's last tree: a state read between two polls
// must leave each of them to the next poll, once.
TEST_F(SC_SystemConfigurationTest, AStateReadBetweenPollsLeavesTheOtherAnnouncementsToTheNextPoll)
{
    ScriptedInstrument& instrument = AddScripted(23);
    StartLocal();
    SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(QStringLiteral("23"));
    ASSERT_NE(configuration, nullptr);
    const QString resources = Resources(QStringLiteral("23")).join(QLatin1Char(','));
    SignalOrder order(System());
    QObject::connect(
        &System(), &SC_SystemConfiguration::sig_enableConfigurables,
        [&order](const QStringList& names, bool enable) {
            order.names.append(
                QStringLiteral("enable %1 %2").arg(names.join(QLatin1Char(','))).arg(enable ? 1 : 0));
        });
    struct Case
    {
        const char* name;
        std::function<void()> before;
        std::function<void()> change;
        QStringList announced;
    };
    const std::vector<Case> cases = {
        {"a lock",
         [] {},
         [&] { instrument.Machine().SetLocked(true); },
         {QStringLiteral("enable %1 0").arg(resources)}},
        {"an unlock",
         [&] { instrument.Machine().SetLocked(true); },
         [&] { instrument.Machine().SetLocked(false); },
         {QStringLiteral("enable %1 1").arg(resources)}},
        {"a calibration's end",
         [&] {
             // What a server update during the calibration leaves.
             instrument.Machine().SetCommandName(QStringLiteral("Calibration"));
             Options().SetCalibratingInstruments({QStringLiteral("23")});
             Options().SetCalibrationDeselected(Resources(QStringLiteral("23")));
         },
         [&] { instrument.Machine().SetCommandName(QStringLiteral("Stop")); },
         // The calibration held the attributes read-only.
         {QStringLiteral("checked ") + resources, QStringLiteral("F5"),
          QStringLiteral("enable %1 1").arg(resources)}},
    };
    for (const Case& c : cases) {
        c.before();
        System().slot_instrumentsStateUpdate();
        order.names.clear();
        c.change();
        SC_InstrumentState read;
        ASSERT_EQ(configuration->RefreshState(read), SC_Status::Success) << c.name;
        ASSERT_EQ(configuration->ReadState(), SC_Status::Success) << c.name;
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(order.names, c.announced) << c.name;
        order.names.clear();
        System().slot_instrumentsStateUpdate();
        EXPECT_TRUE(order.names.isEmpty())
            << c.name << ": " << order.names.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(SC_SystemConfigurationTest, ReadOnlyInstrumentsAreAnnouncedTogetherAndGivenBack)
{
    ScriptedInstrument& first = AddScripted(23);
    ScriptedInstrument& second = AddScripted(24);
    StartLocal();
    QSignalSpy enable(&System(), &SC_SystemConfiguration::sig_enableConfigurables);
    first.Machine().SetLocked(true);
    second.Machine().SetLocked(true);
    System().slot_instrumentsStateUpdate();
    ASSERT_EQ(enable.size(), 1);
    const QStringList both = Resources(QStringLiteral("23")) + Resources(QStringLiteral("24"));
    EXPECT_EQ(enable.first().at(0).toStringList(), both);
    EXPECT_FALSE(enable.first().at(1).toBool());
    EXPECT_EQ(System().ReadOnlyCuids(), both);

    // A locked instrument refuses runs but the single-shot one.
    SC_InstrumentConfiguration* locked = System().InstrumentConfiguration(QStringLiteral("23"));
    EXPECT_EQ(locked->Run(static_cast<IS_Definitions::RunMode>(2)), SC_Status::InstrumentLocked);
    EXPECT_EQ(locked->SetActiveStateMachine(IS_Definitions::LiveStateMachine), SC_Status::InstrumentLocked);
    EXPECT_FALSE(first.Recorded().calls.contains(QStringLiteral("Run 2")));
    locked->Run(static_cast<IS_Definitions::RunMode>(4));
    EXPECT_TRUE(first.Recorded().calls.contains(QStringLiteral("Run 4")));

    enable.clear();
    first.Machine().SetLocked(false);
    System().slot_instrumentsStateUpdate();
    ASSERT_EQ(enable.size(), 1);
    EXPECT_EQ(enable.first().at(0).toStringList(), Resources(QStringLiteral("23")));
    EXPECT_TRUE(enable.first().at(1).toBool());
    EXPECT_EQ(System().ReadOnlyCuids(), Resources(QStringLiteral("24")));
}

// A host that shows a box as instruments go runs the event loop in it,
// where the next poll comes and drops the server the update is dropping:
// the update goes on without it, and the server comes back when it is
// listed again.
TEST_F(SC_SystemConfigurationTest, AServerDroppedByAPollInsideItsRemovalIsGoneOnce)
{
    AddScripted(23);
    StartLocal();
    ASSERT_EQ(System().Servers().size(), 1);
    int shown = 0;
    const QMetaObject::Connection box =
        QObject::connect(&System(), &SC_SystemConfiguration::sig_removedInstruments, &System(), [&shown] {
            if (shown++ == 0) {
                DropTheLocalServerInANestedPoll();
            }
        });
    IC_ServerList::TheServerList()->Store({});
    UpdateServers();
    QObject::disconnect(box);
    EXPECT_GE(shown, 1);
    EXPECT_TRUE(System().Servers().isEmpty());
    EXPECT_EQ(System().InstrumentCount(), 0);

    StartLocal();
    EXPECT_EQ(System().Servers().size(), 1);
    EXPECT_NE(System().InstrumentConfiguration(QStringLiteral("23")), nullptr);
}

// A host that shows a box as instruments go runs the event loop in it, where
// the server that goes is listed again and the next poll comes, which finds
// it still connected: the drop goes on, and the poll after it connects the
// server again, as it is listed.
TEST_F(SC_SystemConfigurationTest, AServerListedAgainWhileItsDropIsToldIsConnectedByTheNextPoll)
{
    AddScripted(23);
    StartLocal();
    const int32_t count = System().InstrumentCount();
    const IC_ServerIdentity first = IC_ServerList::TheServerList()->List().first();
    bool polled = false;
    const QMetaObject::Connection box = QObject::connect(
        &System(), &SC_SystemConfiguration::sig_removedInstruments, &System(), [&polled, &first] {
            if (polled) {
                return;
            }
            polled = true;
            IC_ServerList::TheServerList()->Add(first);
            IC_ServerList::TheServerList()->Update();
            PollInANestedLoop();
        });
    IC_ServerList::TheServerList()->Remove(first);
    UpdateServers();
    QObject::disconnect(box);
    EXPECT_TRUE(polled);
    System().slot_instrumentsStateUpdate();
    EXPECT_EQ(System().Servers().size(), 1);
    EXPECT_EQ(System().InstrumentCount(), count);
}

// A host that shows the states a server gives in a box runs the event loop
// in it, where the next poll comes and drops a server: the one whose states
// these are, or another one the states update has still to ask. The update
// goes on with the servers that stay, the poll after it only updates their
// states, and the dropped one comes back when it is listed again.
TEST_F(SC_SystemConfigurationTest, AServerDroppedByAPollInsideTheStatesIsNotAskedOrNotedAgain)
{
    AddScripted(23);
    StartLocal();
    IC_ServerList::TheServerList()->Add(SecondServerOfTheHost());
    UpdateServers();
    ASSERT_EQ(System().Servers().size(), 2);
    const int32_t count = System().InstrumentCount();
    for (const bool whoseStates : {true, false}) {
        SCOPED_TRACE(whoseStates ? "the server whose states these are" : "a server still to be asked");
        // The servers are asked in the order they were connected.
        const IC_ServerIdentity dropped =
            (whoseStates ? System().Servers().first() : System().Servers().last())->identity();
        int shown = 0;
        const QMetaObject::Connection box = QObject::connect(
            &System(), qOverload<const Z_Property*>(&SC_SystemConfiguration::sig_instrumentsState), &System(),
            [&shown, &dropped] {
                if (shown++ > 0) {
                    return;
                }
                IC_ServerList* list = IC_ServerList::TheServerList();
                list->Remove(dropped);
                list->Update();
                PollInANestedLoop();
            });
        System().slot_instrumentsStateUpdate();
        QObject::disconnect(box);
        ASSERT_EQ(System().Servers().size(), 1);
        EXPECT_FALSE(System().Servers().first()->identity() == dropped);
        EXPECT_EQ(System().InstrumentCount(), count / 2);
        QSignalSpy initialised(&System(), &SC_SystemConfiguration::sig_initWidgets);
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(initialised.size(), 0) << "the poll after it updated the servers";

        IC_ServerList::TheServerList()->Add(dropped);
        UpdateServers();
        EXPECT_EQ(System().Servers().size(), 2);
        EXPECT_EQ(System().InstrumentCount(), count);
    }
}

// A host that shows a connection's log lines or its instruments' progress
// in a box runs the event loop in it, where the next poll comes after the
// server list changed: the server being connected is connected once, with
// one wrapper and one configuration per instrument.
TEST_F(SC_SystemConfigurationTest, AServerBeingConnectedIsNotConnectedAgainByAPollInsideItsConnection)
{
    AddScripted(23);
    StartLocal();
    const int32_t count = System().InstrumentCount();
    const IC_ServerIdentity first = IC_ServerList::TheServerList()->List().first();
    bool polled = false;
    const auto nestedPoll = [&polled] {
        if (polled) {
            return;
        }
        polled = true;
        IC_ServerList::TheServerList()->Update();
        PollInANestedLoop();
    };
    using Listen = std::function<QMetaObject::Connection()>;
    const std::pair<const char*, Listen> boxes[] = {
        {"progress",
         [&nestedPoll] {
             return QObject::connect(System().StatusEmitter(), &MV_StatusEmitter::sig_progress, &System(),
                                     nestedPoll);
         }},
        {"log line", [&nestedPoll] {
             return QObject::connect(System().StatusEmitter(), &MV_StatusEmitter::sig_log, &System(),
                                     [&nestedPoll](const QString& line) {
                                         if (line.contains(QStringLiteral("Request configuration from"))) {
                                             nestedPoll();
                                         }
                                     });
         }}};
    for (const auto& [where, listen] : boxes) {
        SCOPED_TRACE(where);
        IC_ServerList::TheServerList()->Remove(first);
        UpdateServers();
        ASSERT_TRUE(System().Servers().isEmpty());
        IC_ServerList::TheServerList()->Add(first);
        polled = false;
        const QMetaObject::Connection box = listen();
        UpdateServers();
        QObject::disconnect(box);
        EXPECT_TRUE(polled);
        EXPECT_EQ(System().Servers().size(), 1);
        EXPECT_EQ(System().InstrumentCount(), count);
    }
}

// A server that detects its instruments again may come back with others at
// the places the client knows: a command for the instrument that went must
// not reach the one now at its place, and the one that came is built.
TEST_F(SC_SystemConfigurationTest, AServerThatDetectedOtherInstrumentsIsBuiltAgain)
{
    AddScripted(23);
    StartLocal();
    const SC_InstrumentConfiguration* gone = System().InstrumentConfiguration(QStringLiteral("23"));
    ASSERT_NE(gone, nullptr);
    const int32_t place = gone->Index();
    const QStringList before = System().InstrumentNames();

    IS_InstrumentServer::instance()->DetectInstruments();
    ScriptedInstrument& other = AddScripted(77);
    ASSERT_EQ(other.InstrumentId(), place);
    QSignalSpy removed(&System(), &SC_SystemConfiguration::sig_removedInstruments);
    QSignalSpy added(&System(), &SC_SystemConfiguration::sig_addedInstruments);
    System().slot_instrumentsStateUpdate();
    System().slot_instrumentsStateUpdate();

    // A write for the instrument that went reaches no instrument.
    System().SetAttributeValues(QStringList{QStringLiteral("23<ch1>")}, QStringLiteral("chOffset"),
                                QStringLiteral("0.5"));
    EXPECT_TRUE(other.Recorded().writes.isEmpty())
        << other.Recorded().writes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(System().InstrumentConfiguration(QStringLiteral("23")), nullptr);
    const SC_InstrumentConfiguration* came = System().InstrumentConfiguration(QStringLiteral("77"));
    ASSERT_NE(came, nullptr);
    EXPECT_EQ(came->Index(), place);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first().first().toStringList(), before);
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added.first().first().toStringList().contains(QStringLiteral("77")));
    // The instruments that stayed are known at their places as before.
    for (const QString& name : before) {
        if (name != QStringLiteral("23")) {
            EXPECT_NE(System().InstrumentConfiguration(name), nullptr) << name.toStdString();
        }
    }
}

// After the server detected its instruments again, the system holds the
// instruments found at their places: a server whose instruments stayed
// where they were is kept as it is, one that lost an instrument's place or
// found one more is built anew, and one left without instruments goes.
TEST_F(SC_SystemConfigurationTest, AServerThatDetectedItsInstrumentsAgainHoldsThoseFound)
{
    struct Case
    {
        const char* name;
        bool scriptedBefore;
        QByteArray simulation;
        int removals;
    };
    const QByteArray same = SimulationText();
    const std::vector<Case> cases = {
        {"the same instruments at their places", false, same, 0},
        {"an instrument gone from the last place", true, same, 1},
        {"no instrument left", false, QByteArrayLiteral("[IS_Simulation=[n=0]]"), 1},
        {"an instrument more behind those that stayed", false,
         QByteArrayLiteral("[IS_Simulation=[n=3][instr1=\"KX823\"][instr2=\"JR596\"][instr3=\"JR596\"]]"), 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.scriptedBefore) {
            AddScripted(23);
        }
        StartLocal();
        ASSERT_EQ(System().Servers().size(), 1);
        const QStringList before = System().InstrumentNames();
        std::vector<const SC_InstrumentConfiguration*> kept;
        for (const QString& name : before) {
            kept.push_back(System().InstrumentConfiguration(name));
        }
        ASSERT_TRUE(WriteSimulationFile(test.simulation));
        IS_InstrumentServer::instance()->DetectInstruments();
        QStringList found;
        for (int32_t k = 0; k < IS_InstrumentServer::instance()->NbrInstruments(IS_Definitions::AllClasses);
             ++k) {
            found.append(
                QString::number(IS_InstrumentServer::instance()->InstrumentAt(k)->Identity().SerialNumber()));
        }
        QSignalSpy removed(&System(), &SC_SystemConfiguration::sig_removedInstruments);
        System().slot_instrumentsStateUpdate();
        System().slot_instrumentsStateUpdate();
        System().slot_instrumentsStateUpdate();

        EXPECT_EQ(removed.size(), test.removals);
        QStringList held = System().InstrumentNames();
        held.sort();
        found.sort();
        EXPECT_EQ(held, found);
        for (const QString& name : found) {
            const SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(name);
            ASSERT_NE(configuration, nullptr) << name.toStdString();
            EXPECT_EQ(IS_InstrumentServer::instance()
                          ->InstrumentAt(configuration->Index())
                          ->Identity()
                          .SerialNumber(),
                      name.toInt());
        }
        if (test.removals == 0) {
            for (size_t k = 0; k < kept.size(); ++k) {
                EXPECT_EQ(System().InstrumentConfiguration(before.at(static_cast<qsizetype>(k))), kept[k]);
            }
        }

        // Back to the server as the fixture made it, for the next case.
        IC_ServerList::TheServerList()->Remove(IC_ServerIdentity());
        UpdateServers();
        ASSERT_TRUE(WriteSimulationFile(same));
        IS_InstrumentServer::instance()->DetectInstruments();
        ASSERT_EQ(System().InstrumentCount(), 0);
    }
}

// A server built anew after it detected its instruments again keeps the
// selection of the instruments that stayed: its drop leaves the system
// without instruments for a moment, which must not forget what the user
// selected.
TEST_F(SC_SystemConfigurationTest, AServerBuiltAgainKeepsTheSelectionOfTheInstrumentsThatStayed)
{
    struct Case
    {
        const char* name;
        bool scriptedBefore;
        QByteArray simulation;
    };
    const QByteArray same = SimulationText();
    const std::vector<Case> cases = {
        {"an instrument gone from the last place", true, same},
        {"an instrument more behind those that stayed", false,
         QByteArrayLiteral("[IS_Simulation=[n=3][instr1=\"KX823\"][instr2=\"JR596\"][instr3=\"JR596\"]]")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.scriptedBefore) {
            AddScripted(23);
        }
        StartLocal();
        // The setups read from the instruments are held, as after a save
        // (the scripted instrument has none to give).
        for (const QString& name : System().InstrumentNames()) {
            System().InstrumentConfiguration(name)->ReadConfiguration();
        }
        ASSERT_GT(SC_SetupManager::instance()->Count(QStringLiteral("SC_InstrumentSetup")), 0);
        // All but the first resource: one the user left out stays out.
        Options().SetSelectedResources(System().ResourceNames(true, true, false).mid(1));
        const QStringList selected = Options().SelectedResources(true);
        ASSERT_TRUE(WriteSimulationFile(test.simulation));
        IS_InstrumentServer::instance()->DetectInstruments();
        QSignalSpy removed(&System(), &SC_SystemConfiguration::sig_removedInstruments);
        System().slot_instrumentsStateUpdate();
        System().slot_instrumentsStateUpdate();
        System().slot_instrumentsStateUpdate();
        ASSERT_EQ(removed.size(), 1) << "the server is built anew";

        const QStringList existing = System().ResourceNames(true, true, false);
        QStringList stayed;
        for (const QString& resource : selected) {
            if (existing.contains(resource)) {
                stayed.append(resource);
            }
        }
        ASSERT_FALSE(stayed.isEmpty());
        EXPECT_EQ(Options().SelectedResources(true), stayed);
        EXPECT_EQ(Options().Value(QStringLiteral("SelectedConfigurables")).toStringList(), stayed);

        // Back to the server as the fixture made it, for the next case.
        IC_ServerList::TheServerList()->Remove(IC_ServerIdentity());
        UpdateServers();
        ASSERT_TRUE(WriteSimulationFile(same));
        IS_InstrumentServer::instance()->DetectInstruments();
        ASSERT_EQ(System().InstrumentCount(), 0);
    }
}

// An instrument that stays while its server is built anew keeps the
// resources held back for its calibration: the end gives them back, also
// when the calibration ended during the build.
TEST_F(SC_SystemConfigurationTest, AServerBuiltAgainKeepsWhatIsHeldForTheCalibrationOfAnInstrumentThatStayed)
{
    struct Case
    {
        const char* name;
        bool stillCalibrating;
    };
    const std::vector<Case> cases = {
        {"a calibration that goes on", true},
        {"a calibration ended during the build", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedInstrument& before = AddScripted(23);
        before.Scripted().attributes["mode"] = QStringLiteral("1");
        StartLocal();
        Options().SetSelectedResources(System().ResourceNames(true, true, false));
        before.Machine().SetCommandName(QStringLiteral("Calibration"));
        System().slot_instrumentsStateUpdate();
        UpdateServers();
        ASSERT_EQ(Options().CalibratingInstruments(), QStringList{QStringLiteral("23")});
        const QStringList held = Options().CalibrationDeselected();
        ASSERT_EQ(held, Resources(QStringLiteral("23")));

        // The same instrument at its place and one more behind it: the
        // server is built anew.
        IS_InstrumentServer::instance()->DetectInstruments();
        ScriptedInstrument& after = AddScripted(23);
        after.Scripted().attributes["mode"] = QStringLiteral("1");
        after.Machine().SetCommandName(QStringLiteral("Calibration"));
        AddScripted(77);
        QSignalSpy removed(&System(), &SC_SystemConfiguration::sig_removedInstruments);
        // The states tell of the instrument more; the build follows.
        System().slot_instrumentsStateUpdate();
        if (!test.stillCalibrating) {
            after.Machine().SetCommandName(QStringLiteral("Stop"));
        }
        System().slot_instrumentsStateUpdate();
        System().slot_instrumentsStateUpdate();
        ASSERT_EQ(removed.size(), 1) << "the server is built anew";
        ASSERT_NE(System().InstrumentConfiguration(QStringLiteral("23")), nullptr);
        if (test.stillCalibrating) {
            EXPECT_EQ(Options().CalibratingInstruments(), QStringList{QStringLiteral("23")});
            EXPECT_EQ(Options().CalibrationDeselected(), held);
            after.Machine().SetCommandName(QStringLiteral("Stop"));
            System().slot_instrumentsStateUpdate();
        }
        for (const QString& resource : held) {
            EXPECT_TRUE(Options().SelectedResources(true).contains(resource)) << resource.toStdString();
        }
        EXPECT_TRUE(Options().CalibratingInstruments().isEmpty());
        EXPECT_TRUE(Options().CalibrationDeselected().isEmpty());

        // Back to the server as the fixture made it, for the next case.
        IC_ServerList::TheServerList()->Remove(IC_ServerIdentity());
        UpdateServers();
        IS_InstrumentServer::instance()->DetectInstruments();
        ASSERT_EQ(System().InstrumentCount(), 0);
    }
}

// The windows drop an instrument's widgets when its server goes and build
// them anew, editable, when it comes back: an instrument still read-only
// then is announced disabled again, and the resources of a server that has
// gone are read-only no longer.
TEST_F(SC_SystemConfigurationTest, AReadOnlyInstrumentIsAnnouncedAgainWhenItsServerComesBack)
{
    ScriptedInstrument& instrument = AddScripted(23);
    StartLocal();
    const QStringList resources = Resources(QStringLiteral("23"));
    ASSERT_FALSE(resources.isEmpty());
    const int32_t count = System().InstrumentCount();
    instrument.Machine().SetLocked(true);
    QSignalSpy enable(&System(), &SC_SystemConfiguration::sig_enableConfigurables);
    System().slot_instrumentsStateUpdate();
    ASSERT_EQ(enable.size(), 1);
    EXPECT_FALSE(enable.first().at(1).toBool());

    IC_ServerList::TheServerList()->Remove(IC_ServerIdentity());
    UpdateServers();
    ASSERT_EQ(System().InstrumentCount(), 0);
    EXPECT_TRUE(System().ReadOnlyCuids().isEmpty());

    enable.clear();
    IC_ServerList::TheServerList()->Add(IC_ServerIdentity());
    UpdateServers();
    ASSERT_EQ(System().InstrumentCount(), count);
    ASSERT_EQ(Resources(QStringLiteral("23")), resources);
    System().slot_instrumentsStateUpdate();
    ASSERT_EQ(enable.size(), 1);
    EXPECT_EQ(enable.first().at(0).toStringList(), resources);
    EXPECT_FALSE(enable.first().at(1).toBool());
    EXPECT_EQ(System().ReadOnlyCuids(), resources);
}

TEST_F(SC_SystemConfigurationTest, AutoSetupSendsOneRequestForTheExactChannelList)
{
    ScriptedInstrument& scripted = AddScripted(23);
    StartLocal();
    SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(QStringLiteral("23"));
    struct Case
    {
        QStringList resources;
        QStringList calls;
    };
    const Case cases[] = {
        {{QStringLiteral("23<ch1>"), QStringLiteral("23<ch2>")}, {QStringLiteral("AutoSetup 0 0")}},
        {{QStringLiteral("23<ch2>"), QStringLiteral("23<ch1>")},
         {QStringLiteral("AutoSetup 0 2"), QStringLiteral("AutoSetup 0 1")}},
        {{QStringLiteral("23<veto>")}, {QStringLiteral("AutoSetup 0 -1")}},
        {{}, {}},
    };
    for (const Case& entry : cases) {
        const qsizetype before = scripted.Recorded().calls.size();
        EXPECT_EQ(configuration->AutoSetup(entry.resources), 0);
        EXPECT_EQ(scripted.Recorded().calls.mid(before), entry.calls)
            << entry.resources.join(',').toStdString();
    }
}

TEST_F(SC_SystemConfigurationTest, AConfigurationReadTwiceGivesTheSameSetupAndIsSentBack)
{
    StartLocal();
    SC_InstrumentConfiguration* kx = System().InstrumentConfiguration(System().InstrumentNames().first());
    EXPECT_EQ(kx->SendSetup(), 0);
    ASSERT_TRUE(kx->ReadConfiguration());
    SC_InstrumentSetup* setup = kx->Setup();
    ASSERT_NE(setup, nullptr);
    for (int32_t position = 1; position <= setup->ChannelCount(); ++position) {
        EXPECT_NE(setup->ChannelSetup(position), nullptr) << position;
    }
    EXPECT_EQ(setup->ChannelCount(), kx->Identity(-1)->Channels());
    EXPECT_EQ(kx->SendSetup(), 0);
    ASSERT_TRUE(kx->ReadConfiguration());
    EXPECT_EQ(kx->Setup(), setup);
    EXPECT_EQ(System().InstrumentUsingSetup(setup->Name()), kx->IdentityName());
    EXPECT_EQ(System().SetupOwner(QStringLiteral("SC_ChannelSetup"), setup->ChannelSetupName(1)),
              setup->Name());

    // Unused setups go unless marked; the one in use stays.
    SC_SetupManager& manager = *SC_SetupManager::instance();
    auto unused = new SC_TimebaseSetup(Z_Property("x"), QStringLiteral("spare"));
    manager.Add(unused);
    unused->SetOrigin(2);
    System().ForAllSetupClasses(true);
    EXPECT_NE(manager.Find(QStringLiteral("SC_TimebaseSetup"), QStringLiteral("spare")), nullptr);
    System().ForAllSetupClasses(false);
    EXPECT_EQ(manager.Find(QStringLiteral("SC_TimebaseSetup"), QStringLiteral("spare")), nullptr);
    EXPECT_EQ(manager.Find(QStringLiteral("SC_InstrumentSetup"), setup->Name()), setup);
}

TEST_F(SC_SystemConfigurationTest, ASetupInUseStaysWhateverTheServerSaysOfItsInstrument)
{
    // A server may report two instruments of one serial number (a look-up
    // by that name finds the second) and one without identity (its name and
    // identity name are empty). Each uses a setup of its own.
    class Anonymous : public ScriptedInstrument
    {
    public:
        using ScriptedInstrument::ScriptedInstrument;
        Z_Property& IdentityAsProperty(Z_Property& property) const override
        {
            property.AddProperty("index", InstrumentId());
            return property;
        }
    };
    AddScripted(23);
    AddScripted(23);
    ScriptedIdentity::Record record;
    record.handle = 31;
    record.serialNumber = 31;
    IS_InstrumentServer::instance()->AppendInstrument(
        std::make_unique<Anonymous>(std::make_unique<ScriptedIdentity>(record)));
    StartLocal();
    std::vector<SC_InstrumentConfiguration*> users;
    for (int32_t index = 0; index < System().InstrumentCount(); ++index) {
        SC_InstrumentConfiguration* configuration = System().InstrumentById(index);
        if (configuration != nullptr &&
            (configuration->Name() == QStringLiteral("23") || configuration->Identity(-1) == nullptr)) {
            users.push_back(configuration);
        }
    }
    ASSERT_EQ(users.size(), 3u);
    ASSERT_EQ(System().InstrumentConfiguration(QStringLiteral("23")), users[1]);
    EXPECT_TRUE(users[2]->IdentityName().isNull());

    std::vector<SC_InstrumentSetup*> setups;
    for (const char* name : {"first", "second", "anonymous"}) {
        const QByteArray text =
            QStringLiteral("[instrumentSetup=[%1=[channels=1][model=\"KX996\"][instrComment=\"%1\"]"
                           "[channelConfig=[channel=1][channelSetup=[C=[fs=5]]]]"
                           "[timebaseConfig=[timebaseSetup=[T=[sr=1.0]]]]"
                           "[triggerConfig=[triggerSetup=[R=[trSources=1]"
                           "[trSourceConfig=[trSource=\"ext1\"][trSourceSetup=[S=[level=2]]]]]]]]]")
                .arg(QLatin1String(name))
                .toLatin1();
        const std::unique_ptr<Z_Property> root = Z_Property::FromText(text.constData());
        const Z_Property* definition = root->MetaProperty("instrumentSetup", -1)->Children();
        setups.push_back(
            SC_InstrumentSetup::instantiate(*root, *definition, QLatin1String(name), 0, nullptr));
        ASSERT_NE(setups.back(), nullptr) << name;
        ASSERT_EQ(users[setups.size() - 1]->SetSetup(setups.back()), 0) << name;
    }

    // The clean-up of a refused load keeps every setup in use.
    System().ForAllSetupClasses(false);
    for (size_t user = 0; user < users.size(); ++user) {
        const QString name = setups[user]->Name();
        EXPECT_FALSE(System().InstrumentUsingSetup(name).isNull()) << name.toStdString();
        EXPECT_EQ(SC_SetupManager::instance()->Find(QStringLiteral("SC_InstrumentSetup"), name), setups[user])
            << name.toStdString();
        EXPECT_EQ(users[user]->SendSetup(), 0) << name.toStdString();
        Z_Property description("top");
        users[user]->WriteDescription(description);
        EXPECT_EQ(QString::fromLatin1(description.Children()->FindString("instrSetupName")->Data()), name);
    }
}

// Setup names are the users': a channel setup named "error" or "warning" is
// configured, and the instrument's configuration, which carries it as a
// node of that name, still reads without a report (the manager folds the
// second, equal to the first, into it).
TEST_F(SC_SystemConfigurationTest, SetupsNamedLikeReportsReadBack)
{
    StartLocal();
    SC_InstrumentConfiguration* kx = System().InstrumentConfiguration(System().InstrumentNames().first());
    ASSERT_NE(kx, nullptr);
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    const QRegularExpression firstSetup(QStringLiteral("(\\[channelSetup=\\s*\\[)[^=\\[\\]]+="));
    for (const char* name : {"error", "warning"}) {
        QString text = server->Configuration(kx->Index());
        text.replace(firstSetup, QStringLiteral("\\1%1=").arg(QLatin1String(name)));
        ASSERT_TRUE(server->Configure(kx->Index(), text).startsWith(QStringLiteral("[info="))) << name;
        ASSERT_TRUE(
            server->Configuration(kx->Index()).contains(QStringLiteral("[%1=").arg(QLatin1String(name))))
            << name;
        CollectedLines();
        EXPECT_TRUE(kx->ReadConfiguration()) << name;
        ASSERT_NE(kx->Setup(), nullptr) << name;
        EXPECT_NE(kx->Setup()->ChannelSetup(1), nullptr) << name;
        EXPECT_TRUE(CollectedLines().isEmpty()) << name;
    }
}

TEST_F(SC_SystemConfigurationTest, ReadConfigurationRefusesTextsWithoutAnInstrumentSetup)
{
    ScriptedInstrument& scripted = AddScripted(23);
    StartLocal();
    SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(QStringLiteral("23"));
    EXPECT_FALSE(configuration->ReadConfiguration());
    struct Case
    {
        const char* value;
        uint32_t code;
    };
    const Case cases[] = {
        {"1", SC_Status::NoInstrumentSetup},
    };
    for (const Case& entry : cases) {
        scripted.Scripted().attributes["mode"] = QString::fromLatin1(entry.value);
        try {
            configuration->ReadConfiguration();
            ADD_FAILURE() << "no exception";
        } catch (const Z_Exception& error) {
            EXPECT_EQ(error.ErrorCode(), entry.code);
            EXPECT_EQ(std::string(error.File().Data()), "SC_InstrumentConfiguration");
        }
        EXPECT_EQ(configuration->Setup(), nullptr);
    }
}

TEST_F(SC_SystemConfigurationTest, StatusWritesTheSetupCountsAndTheSelection)
{
    QStringList lines;
    QObject::connect(System().StatusEmitter(), &MV_StatusEmitter::sig_log,
                     [&lines](const QString& line) { lines.append(line.section(QLatin1Char('\t'), 2, 2)); });
    Options().SetSelectedResources({QStringLiteral("1<ch1>"), QStringLiteral("1<ch2>")});
    struct Case
    {
        int mask;
        int lines;
    };
    for (const Case& entry : {Case{0x11, 7}, Case{0x10, 1}, Case{0x01, 6}, Case{0, 0}, Case{0x20, 0}}) {
        lines.clear();
        System().slot_status(entry.mask);
        EXPECT_EQ(lines.size(), entry.lines) << entry.mask;
    }
    System().slot_status(0x11);
    EXPECT_EQ(lines.first(), QStringLiteral("*** Setup Manager status ***"));
    EXPECT_EQ(lines.at(1), QStringLiteral("   Instrument setup count = 0"));
    EXPECT_EQ(lines.last(), QStringLiteral("Selected uids count = 2"));
}

TEST_F(SC_SystemConfigurationTest, SelectionSlotsSignalOnlyTheChanges)
{
    QSignalSpy checked(&System(), &SC_SystemConfiguration::sig_uidsChecked);
    QSignalSpy unchecked(&System(), &SC_SystemConfiguration::sig_uidsUnchecked);
    System().slot_uidsChecked({QStringLiteral("1<ch1>"), QStringLiteral("1<ch2>")});
    System().slot_uidsChecked({QStringLiteral("1<ch1>")});
    System().slot_uidsUnchecked({QStringLiteral("1<ch2>"), QStringLiteral("2<ch1>")});
    ASSERT_EQ(checked.size(), 2);
    EXPECT_EQ(checked.at(0).first().toStringList().size(), 2);
    EXPECT_TRUE(checked.at(1).first().toStringList().isEmpty());
    EXPECT_EQ(unchecked.first().first().toStringList(), QStringList{QStringLiteral("1<ch2>")});
}

// A listener of the server update may change the server list itself (a
// program that lists a second server once the first one's instruments are
// there, or takes one off when the widgets are built): that change is to be
// served by the next poll, not forgotten with the change being served.
TEST_F(SC_SystemConfigurationTest, AServerListChangedDuringAServerUpdateIsServedByTheNextPoll)
{
    StartLocal();
    ASSERT_EQ(System().ServerNames().size(), 1);
    const IC_ServerIdentity first = IC_ServerList::TheServerList()->List().first();
    const IC_ServerIdentity second = SecondServerOfTheHost();
    const int32_t count = System().InstrumentCount();

    // Listed while the first server's instruments are announced: the
    // update connects the servers it listed first, so the next poll must
    // connect this one.
    {
        const QMetaObject::Connection listing =
            QObject::connect(&System(), &SC_SystemConfiguration::sig_addedInstruments, [&]() {
                IC_ServerList::TheServerList()->Store({first, second});
            });
        IC_ServerList::TheServerList()->Store({});
        UpdateServers();
        ASSERT_TRUE(System().ServerNames().isEmpty());
        IC_ServerList::TheServerList()->Store({first});
        System().slot_instrumentsStateUpdate();
        QObject::disconnect(listing);
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(System().ServerNames().size(), 2);
        EXPECT_EQ(System().InstrumentCount(), 2 * count);
    }

    // Taken off the list as the widgets are built, after the update read
    // the list it keeps.
    {
        const QMetaObject::Connection removing =
            QObject::connect(&System(), &SC_SystemConfiguration::sig_initWidgets,
                             [&]() { IC_ServerList::TheServerList()->Store({first}); });
        UpdateServers();
        QObject::disconnect(removing);
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(System().ServerNames().size(), 1);
        EXPECT_EQ(System().InstrumentCount(), count);
    }
}

// A host that ends the client library once more than it started it (its
// MvIC_Exit beside the GUI library's start) deletes the server list under
// the system configuration, whose list changed just before: the next poll
// finds no list, so no server is listed any more.
TEST_F(SC_SystemConfigurationTest, AServerListDeletedUnderTheSystemListsNoServer)
{
    StartLocal();
    ASSERT_EQ(System().ServerNames().size(), 1);
    IC_ServerList::TheServerList()->Update();
    IC_ServerList::Delete();
    QSignalSpy removed(&System(), &SC_SystemConfiguration::sig_removedInstruments);
    System().slot_instrumentsStateUpdate();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(System().InstrumentCount(), 0);
    EXPECT_TRUE(System().ServerNames().isEmpty());
    System().SetServerList(IC_ServerList::TheServerList());
}

TEST_F(SC_SystemConfigurationTest, AConnectionErrorIsSignalledBeforeTheServerLeavesTheList)
{
    StartLocal();
    int listedAtSignal = -1;
    QObject::connect(&System(), &SC_SystemConfiguration::sig_ServerConnectionError,
                     [&listedAtSignal]() { listedAtSignal = IC_ServerList::TheServerList()->NbrServer(); });
    System().slot_ServerConnectionError(IC_ServerIdentity());
    EXPECT_EQ(listedAtSignal, 1);
    EXPECT_EQ(IC_ServerList::TheServerList()->NbrServer(), 0);
    QSignalSpy removed(&System(), &SC_SystemConfiguration::sig_removedInstruments);
    System().slot_instrumentsStateUpdate();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(System().InstrumentCount(), 0);
    EXPECT_TRUE(System().ServerNames().isEmpty());
}

// Runs the call that many frames below this one: the failing allocations
// look a few frames up for a Qt library, and the announcement's frames would
// leave the library's own allocations under it uncounted.
[[gnu::noinline]] void BelowFrames(int frames, const std::function<void()>& call)
{
    if (frames == 0) {
        call();
        return;
    }
    BelowFrames(frames - 1, call);
    // Not a tail call: an optimised build keeps each frame.
    asm volatile("" ::: "memory");
}

// A server's connection error or warning comes queued, from the host's
// event loop, where an exception let out ends the program: one whose
// telling runs out of memory, at any of the library's own allocations, told
// at once or kept for after the request under way, lets none out, and the
// next error is told and takes the server out of the list.
TEST_F(SC_SystemConfigurationTest, AConnectionTellingThatRunsOutOfMemoryLetsNoExceptionOut)
{
    StartLocal();
    MV_StatusEmitter request(QStringLiteral("request"));
    for (const bool announcing : {false, true}) {
        for (const bool error : {false, true}) {
            for (long number = 1;; ++number) {
                SCOPED_TRACE(std::string(announcing ? "in a request, " : "") + (error ? "error" : "warning") +
                             ", allocation " + std::to_string(number));
                bool thrown = false;
                bool reached = false;
                const auto tell = [&] {
                    failing_allocations::uncountedObject = "libQt6";
                    const failing_allocations::FailingAllocations failing(number, true);
                    try {
                        error ? System().slot_ServerConnectionError(IC_ServerIdentity())
                              : System().slot_ServerConnectionWarning(IC_ServerIdentity());
                    } catch (...) {
                        thrown = true;
                    }
                    reached = failing_allocations::failed;
                    failing_allocations::uncountedObject = nullptr;
                };
                if (announcing) {
                    const QMetaObject::Connection inside = QObject::connect(
                        &request, &MV_StatusEmitter::sig_animate, [&tell] { BelowFrames(32, tell); });
                    SC_IServer::Announce(request, 1, QString());
                    QObject::disconnect(inside);
                } else {
                    tell();
                }
                EXPECT_FALSE(thrown);
                if (!reached) {
                    break;
                }
            }
        }
    }
    IC_ServerList::TheServerList()->Store({IC_ServerIdentity()});
    QSignalSpy told(&System(), &SC_SystemConfiguration::sig_ServerConnectionError);
    System().slot_ServerConnectionError(IC_ServerIdentity());
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(IC_ServerList::TheServerList()->NbrServer(), 0);
}

TEST_F(SC_SystemConfigurationTest, AConfigurationWithoutInstrumentsIsAnError)
{
    CollectedLines();
    std::unique_ptr<Z_Property> tree = Z_Property::FromText("[other=[a=1]]");
    EXPECT_EQ(System().InstantiateConfigurations(nullptr, *tree), 0);
    EXPECT_TRUE(CollectedLines()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("No instruments configuration found.")));
    EXPECT_EQ(System().RequestConfiguration(nullptr, nullptr),
              QStringLiteral("[error=[status=-2146815950][msg=\"Null pointer.\"]]"));
}

TEST_F(SC_SystemConfigurationTest, ValuesOfAnUnknownInstrumentAreAnErrorAndNoValue)
{
    StartLocal();
    CollectedLines();
    const QString unknown = QStringLiteral("999999<ch1>");
    QString value = QStringLiteral("kept");
    EXPECT_FALSE(System().AttributeValue(unknown, QStringLiteral("name"), value));
    EXPECT_TRUE(CollectedLines()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("Cannot retrieve attribute value.")));
    QStringList values{QStringLiteral("left over")};
    EXPECT_FALSE(System().AttributeValues(unknown, QStringList{QStringLiteral("name")}, values));
    EXPECT_TRUE(values.isEmpty());
    EXPECT_TRUE(CollectedLines()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("Cannot retrieve attributes values.")));
}

TEST_F(SC_SystemConfigurationTest, AnInstrumentDescriptionThatCannotBeReadAddsNoInstrumentOfItsServer)
{
    // The caller deletes the server's wrapper when the instantiation throws:
    // an instrument kept from before the bad description would be left
    // without it, and the announced progress would stay.
    Z_Property tree(Z_String("Identity"));
    tree.AddProperty(Z_String("Hostname"), Z_String("elsewhere.invalid"));
    SC_IServer server(IC_ServerIdentity(&tree), nullptr);
    SC_IInstrument probe(&server);
    std::unique_ptr<Z_Property> reply =
        Z_Property::FromText("[instrumentConfig=[identity=[sn=7][name=\"Seven\"]][index=0]]"
                             "[instrumentConfig=[identity=[sn=\"eight\"]][index=1]]");
    ASSERT_NE(reply, nullptr);
    QSignalSpy reset(System().StatusEmitter(), &MV_StatusEmitter::sig_resetProgress);
    EXPECT_THROW(System().InstantiateConfigurations(&probe, *reply), Z_Exception);
    EXPECT_EQ(System().InstrumentCount(), 0);
    EXPECT_EQ(System().InstrumentConfiguration(QStringLiteral("7")), nullptr);
    EXPECT_EQ(reset.size(), 1);
}

TEST_F(SC_SystemConfigurationTest, AServerWhoseDescriptionCannotBeReadHoldsUpNoOtherServer)
{
    // The server that has gone is dropped and the update ends as any other
    // does, though the server that came instead reports an instrument whose
    // description cannot be read.
    class Unreadable : public ScriptedInstrument
    {
    public:
        using ScriptedInstrument::ScriptedInstrument;
        Z_Property& IdentityAsProperty(Z_Property& property) const override
        {
            property.AddProperty("identity")->AddProperty("sn", Z_String("eight"));
            property.AddProperty("index", InstrumentId());
            return property;
        }
    };
    StartLocal();
    ASSERT_EQ(System().Servers().size(), 1);
    ScriptedIdentity::Record record;
    record.handle = 8;
    record.serialNumber = 8;
    IS_InstrumentServer::instance()->AppendInstrument(
        std::make_unique<Unreadable>(std::make_unique<ScriptedIdentity>(record)));
    IC_ServerList& list = *IC_ServerList::TheServerList();
    const IC_ServerIdentity first = list.List().first();
    list.Store({SecondServerOfTheHost()});
    QSignalSpy initialised(&System(), &SC_SystemConfiguration::sig_initWidgets);
    CollectedLines();
    UpdateServers();
    EXPECT_TRUE(System().Servers().isEmpty());
    EXPECT_EQ(System().InstrumentCount(), 0);
    EXPECT_EQ(initialised.size(), 1);
    const QString lines = CollectedLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Disconnected from %1").arg(first.Name())))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(": code=0x"))) << lines.toStdString();

    // The next poll asks for states, not for that server again.
    CollectedLines();
    System().slot_instrumentsStateUpdate();
    EXPECT_FALSE(CollectedLines().join(QLatin1Char('\n')).contains(QStringLiteral("Connecting to")));
}

TEST_F(SC_SystemConfigurationTest, ASecondCreateKeepsTheFirstObject)
{
    SC_SystemConfiguration* first = &System();
    QObject parent;
    SC_SystemConfiguration::Create(&parent);
    EXPECT_EQ(&System(), first);
    EXPECT_EQ(first->parent(), nullptr);
    SC_SystemConfiguration::Destroy();
    EXPECT_THROW(SC_SystemConfiguration::instance(), Z_Exception);
    SC_SystemConfiguration::Create(nullptr);
    System().SetServerList(IC_ServerList::TheServerList());
}

// A host may end the library from a listener of any announcement the system
// configuration makes while it works (the library's exit deletes it): the
// call the announcement was made in ends there and touches nothing of the
// ended system.
TEST_F(SC_SystemConfigurationTest, AListenerThatEndsTheLibraryEndsTheCallItListensTo)
{
    ScriptedInstrument& first = AddScripted(23);
    ScriptedInstrument& second = AddScripted(24);
    StartLocal();
    IC_ServerList& list = *IC_ServerList::TheServerList();
    const QList<IC_ServerIdentity> servers = list.List();
    const auto poll = [] { System().slot_instrumentsStateUpdate(); };
    const auto dropAll = [&list] {
        list.Store({});
        UpdateServers();
    };
    const auto connectAll = [&list, servers] {
        list.Store(servers);
        UpdateServers();
    };
    int ended = 0;
    const auto end = [&ended] {
        ++ended;
        SC_SystemConfiguration::Destroy();
    };
    using Listen = std::function<void()>;
    const auto on = [&end](auto signal) -> Listen {
        return [signal, &end] { QObject::connect(&System(), signal, end); };
    };
    // A host that shows the progress in a modal dialog, where the user
    // closes the application.
    const Listen onProgress = [&end] {
        QObject::connect(System().StatusEmitter(), &MV_StatusEmitter::sig_progress, end);
    };
    // The same dialog as it opens, and as it closes.
    const Listen onOpening = [&end] {
        QObject::connect(System().StatusEmitter(), &MV_StatusEmitter::sig_setProgress, end);
    };
    const Listen onClosing = [&end] {
        QObject::connect(System().StatusEmitter(), &MV_StatusEmitter::sig_resetProgress, end);
    };
    // A host's box over the log, at the first line that holds the text.
    const auto onLine = [&end](const char* text) -> Listen {
        return [text, &end] {
            QObject::connect(System().StatusEmitter(), &MV_StatusEmitter::sig_log,
                             [text, &end](const QString& line) {
                                 if (line.contains(QLatin1String(text))) {
                                     end();
                                 }
                             });
        };
    };
    struct Case
    {
        const char* what;
        std::function<void()> before;
        Listen listen;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"attribute written", [] {}, on(&SC_SystemConfiguration::sig_updateInstruments),
         [] {
             System().SetAttributeValues({QStringLiteral("23<ch1>")}, QStringLiteral("chUnits"),
                                         QStringLiteral("V"));
         }},
        {"front panel locked", [] {}, on(&SC_SystemConfiguration::sig_enableConfigurables),
         [] { System().LockFrontPanel(QStringLiteral("23"), true); }},
        {"states received", [] {},
         on(qOverload<const Z_Property*>(&SC_SystemConfiguration::sig_instrumentsState)), poll},
        {"configuration changed elsewhere", [&first] { first.Settings()->NoteConfigurationChange(); },
         on(&SC_SystemConfiguration::sig_updateInstruments), poll},
        {"calibration ended",
         [&first, poll] {
             first.Machine().SetCommandName(QStringLiteral("Calibration"));
             poll();
             UpdateServers();
             first.Machine().SetCommandName(QStringLiteral("Stop"));
         },
         on(&SC_SystemConfiguration::sig_uidsChecked), poll},
        {"read-only instruments changed",
         [&first, &second, poll] {
             first.Machine().SetLocked(true);
             poll();
             first.Machine().SetLocked(false);
             second.Machine().SetLocked(true);
         },
         on(&SC_SystemConfiguration::sig_enableConfigurables), poll},
        {"server dropped", [] {}, on(&SC_SystemConfiguration::sig_removedInstruments), dropAll},
        {"server connected", dropAll, on(&SC_SystemConfiguration::sig_addedInstruments), connectAll},
        {"attributes of a server connected", dropAll, on(&SC_SystemConfiguration::sig_currentAttributeList),
         connectAll},
        {"instruments of a server taken", dropAll, onProgress, connectAll},
        {"instruments of a server cleaned up", [] {}, onProgress, dropAll},
        {"cleanup of a server's instruments opened", [] {}, onOpening, dropAll},
        {"instruments of a server all taken", dropAll, onClosing, connectAll},
        {"cleanup of a server's instruments over", [] {}, onClosing, dropAll},
        {"connection announced", dropAll, onLine("Connecting to"), connectAll},
        {"connection made", dropAll, onLine("Connected to"), connectAll},
        {"configuration asked", dropAll, onLine("Request configuration from"), connectAll},
        {"disconnection told", [] {}, onLine("Disconnected from"), dropAll},
        {"status reported", [] {}, onLine("Setup Manager status"), [] { System().slot_status(0x11); }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        if (!SC_SystemConfiguration::Exists()) {
            SC_SystemConfiguration::Create(nullptr);
            System().SetServerList(&list);
        }
        connectAll();
        poll();
        Options().SetSelectedResources(System().ResourceNames(true, true, false));
        entry.before();
        ended = 0;
        entry.listen();
        entry.call();
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(SC_SystemConfiguration::Exists());
    }
    SC_SystemConfiguration::Create(nullptr);
    System().SetServerList(&list);
}

// A host that shows a request's busy mark in a box runs the event loop inside
// it, where the connection error of a reply before comes: the request that
// announced itself goes on with the server, probe and instrument a listener
// of the error may delete (it ends the library). The write of a name reads
// the name back, a request of its own (as a host's write of a name through
// the C interface does).
TEST_F(SC_SystemConfigurationTest, AConnectionErrorWaitsOutTheBusyMarkOfTheRequestAfterIt)
{
    ScriptedInstrument& first = AddScripted(23);
    StartLocal();
    IC_ServerList& list = *IC_ServerList::TheServerList();
    first.Scripted().writeStatus = static_cast<int32_t>(0x800A500Du);
    int ended = 0;
    const QMetaObject::Connection listener =
        QObject::connect(&System(), &SC_SystemConfiguration::sig_ServerConnectionError, &System(), [&ended] {
            ++ended;
            SC_SystemConfiguration::Destroy();
        });
    const QMetaObject::Connection box = RunTheLoopAtEachBusyMark();
    SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(QStringLiteral("23"));
    ASSERT_NE(configuration, nullptr);
    EXPECT_FALSE(configuration->SetAttrValue(QStringLiteral("name"), QStringLiteral("renamed")));
    QObject::disconnect(box);
    first.Scripted().writeStatus = 0;
    EXPECT_EQ(ended, 0);
    // The error is told once no request is announcing, at the latest with
    // the next poll.
    for (int round = 0; round < 50 && ended == 0; ++round) {
        QEventLoop pass;
        QTimer::singleShot(100, &pass, &QEventLoop::quit);
        pass.exec();
    }
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(SC_SystemConfiguration::Exists());
    QObject::disconnect(listener);
    if (!SC_SystemConfiguration::Exists()) {
        SC_SystemConfiguration::Create(nullptr);
        System().SetServerList(&list);
    }
}

// A connection error told later waits on a timer: a host whose box ran the
// event loop inside the request, where the error came, and that ends the
// library before the timer fires, without running its event loop, must not
// leave that timer under the thread's event dispatcher, one more each cycle.
TEST_F(SC_SystemConfigurationTest, CyclesThatEndTheLibraryBeforeAConnectionErrorIsToldLeaveNoTimer)
{
    ScriptedInstrument& first = AddScripted(23);
    IC_ServerList& list = *IC_ServerList::TheServerList();
    const auto cycle = [this, &first, &list] {
        if (!SC_SystemConfiguration::Exists()) {
            SC_SystemConfiguration::Create(nullptr);
            System().SetServerList(&list);
        }
        StartLocal();
        SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(QStringLiteral("23"));
        ASSERT_NE(configuration, nullptr);
        QSignalSpy told(&System(), &SC_SystemConfiguration::sig_ServerConnectionError);
        first.Scripted().writeStatus = static_cast<int32_t>(0x800A500Du);
        const QMetaObject::Connection box = RunTheLoopAtEachBusyMark();
        EXPECT_FALSE(configuration->SetAttrValue(QStringLiteral("name"), QStringLiteral("renamed")));
        QObject::disconnect(box);
        first.Scripted().writeStatus = 0;
        EXPECT_EQ(told.size(), 0);
        SC_SystemConfiguration::Destroy();
    };
    ExpectCyclesLeaveNoTimer(cycle);
    SC_SystemConfiguration::Create(nullptr);
    System().SetServerList(&list);
}

// A reply that tells of a lost connection comes inside a request, which goes
// on with its server, probe and instruments once the reply is parsed. A
// host's listener of the system's connection error may end the library or
// drop the server (a poll in its message box): it hears of the error once
// the request is over, and the request answers its failure.
TEST_F(SC_SystemConfigurationTest, AConnectionErrorIsToldOnceTheRequestThatFoundItIsOver)
{
    ScriptedInstrument& first = AddScripted(23);
    AddScripted(24);
    StartLocal();
    IC_ServerList& list = *IC_ServerList::TheServerList();
    const QList<IC_ServerIdentity> servers = list.List();
    struct Case
    {
        const char* what;
        std::function<void()> listener;
        // Whether the system is there once the listener has run.
        bool exists;
    };
    const Case cases[] = {
        {"the library ended", [] { SC_SystemConfiguration::Destroy(); }, false},
        {"the server dropped in a nested poll", [] { DropTheLocalServerInANestedPoll(); }, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        if (!SC_SystemConfiguration::Exists()) {
            SC_SystemConfiguration::Create(nullptr);
            System().SetServerList(&list);
        }
        list.Store(servers);
        UpdateServers();
        ASSERT_NE(System().InstrumentConfiguration(QStringLiteral("24")), nullptr);
        first.Scripted().writeStatus = static_cast<int32_t>(0x800A500Du);
        int heard = 0;
        QObject::connect(&System(), &SC_SystemConfiguration::sig_ServerConnectionError, &System(),
                         [&heard, &entry] {
                             ++heard;
                             entry.listener();
                         });
        EXPECT_FALSE(System().SetAttributeValues({QStringLiteral("23<ch1>"), QStringLiteral("24<ch1>")},
                                                 QStringLiteral("chUnits"), QStringLiteral("V")));
        first.Scripted().writeStatus = 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_EQ(heard, 1);
        ASSERT_EQ(SC_SystemConfiguration::Exists(), entry.exists);
        if (entry.exists) {
            EXPECT_EQ(System().InstrumentCount(), 0);
            EXPECT_TRUE(System().Servers().isEmpty());
        }
    }
    if (!SC_SystemConfiguration::Exists()) {
        SC_SystemConfiguration::Create(nullptr);
        System().SetServerList(&list);
    }
}

} // namespace

namespace {

// A real setting of a setup's configuration chain; NaN when absent.
double RecordReal(const Z_Property& chain, const char* name)
{
    for (const Z_Property* node = &chain; node != nullptr; node = node->Next()) {
        if (node->Name() == Z_String(name)) {
            return node->ValueAsReal();
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// A host that shows the busy mark of a request runs the event loop inside
// it: a poll that comes then must not delete the server, probe and
// instrument the request goes on with, and drops them at the next poll.
TEST_F(SC_SystemConfigurationTest, APollInsideARequestsBusyMarkLeavesTheDroppedServerToTheNextPoll)
{
    StartLocal();
    const QString kx = System().InstrumentNames().first();
    bool dropped = false;
    const QMetaObject::Connection listener = QObject::connect(
        SC_Collector::instance(), &MV_StatusEmitter::sig_animate, SC_Collector::instance(), [&](int busy) {
            if (busy == 0 || std::exchange(dropped, true)) {
                return;
            }
            DropTheLocalServerInANestedPoll();
        });
    QStringList values;
    const bool read =
        System().AttributeValues(kx + QStringLiteral("<ch1>"), {QStringLiteral("chFullScale")}, values);
    QObject::disconnect(listener);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(read);
    EXPECT_EQ(values.size(), 1);
    EXPECT_EQ(System().InstrumentCount(), 2);
    System().slot_instrumentsStateUpdate();
    EXPECT_EQ(System().InstrumentCount(), 0);
    EXPECT_TRUE(System().Servers().isEmpty());
}

// A host that shows a request's busy mark in a box may end the library
// there (the user closes the application while the box runs the event
// loop), or drop the server: the request, and the instrument configuration,
// command or poll it was made for, end there, answer as a library that is
// not started and touch nothing of the ended system or the dropped
// instruments. Each case ends the request at the given busy mark of
// the call (1 as a request begins, 0 as its reply is handled).
TEST_F(SC_SystemConfigurationTest, ARequestWhoseBusyMarkListenerEndedTheLibraryOrDroppedTheServerEndsThere)
{
    // Listed after the local server's own instruments.
    ScriptedInstrument& calibrated = AddScripted(23);
    const QTemporaryDir saved;
    ASSERT_TRUE(saved.isValid());
    IC_ServerList& list = *IC_ServerList::TheServerList();
    const auto kx = [] { return System().InstrumentNames().first(); };
    const auto configuration = [kx] { return System().InstrumentConfiguration(kx()); };
    const auto failed = [](bool done) { return done ? 0 : 1; };
    const auto nothing = [](const QStringList& names) { return names.isEmpty() ? 1 : 0; };
    // The first channel of each of two instruments.
    const auto channels = [] {
        const QStringList names = System().InstrumentNames();
        return QStringList{names.at(0) + QStringLiteral("<ch1>"), names.at(1) + QStringLiteral("<ch1>")};
    };
    QList<IC_ServerIdentity> servers;
    const auto poll = [] {
        System().slot_instrumentsStateUpdate();
        return 0;
    };
    const auto dropAll = [&list] {
        list.Store({});
        UpdateServers();
    };
    const auto connectAll = [&list, &servers, poll] {
        list.Store(servers);
        System().slot_serverListChanged();
        return poll();
    };
    struct Case
    {
        const char* what;
        int busy;
        int mark;
        std::function<void()> before;
        std::function<int32_t()> call;
        int32_t expected;
    };
    const auto refused = static_cast<int32_t>(SC_Status::NotInitialised);
    const auto readValues = [kx, failed] {
        QStringList values;
        return failed(System().AttributeValues(kx() + QStringLiteral("<ch1>"),
                                               {QStringLiteral("chFullScale")}, values));
    };
    const auto readConfiguration = [configuration, failed] {
        return failed(configuration()->ReadConfiguration());
    };
    const auto renamed = [configuration, failed] {
        return failed(configuration()->SetAttrValue(QStringLiteral("name"), QStringLiteral("renamed")));
    };
    const Case cases[] = {
        {"attribute values read", 1, 1, [] {}, readValues, 1},
        {"attribute values read, reply handled", 0, 1, [] {}, readValues, 1},
        {"configuration read", 1, 1, [] {}, readConfiguration, 1},
        {"name read back after the configuration", 1, 2, [] {}, readConfiguration, 1},
        {"name written", 1, 1, [] {}, renamed, 1},
        {"name read back after its write", 1, 2, [] {}, renamed, 0},
        {"state refreshed", 1, 1, [] {},
         [configuration] {
             SC_InstrumentState state;
             return configuration()->RefreshState(state);
         },
         refused},
        {"setup sent", 1, 1, [configuration] { ASSERT_TRUE(configuration()->ReadConfiguration()); },
         [configuration] { return configuration()->SetSetup(configuration()->Setup()); }, refused},
        {"destination read for a save", 1, 3,
         [] { Options().SetSelectedResources(System().ResourceNames(true, true, false)); },
         [&saved, failed] {
             return failed(System().SaveConfiguration(saved.filePath(QStringLiteral("saved.MvConfig"))) ==
                           SC_Status::Success);
         },
         1},
        {"states polled", 1, 1, [] {}, poll, 0},
        {"states polled, reply handled", 0, 1, [] {}, poll, 0},
        {"configuration read at a calibration's end", 1, 2,
         [&calibrated, poll] {
             calibrated.Machine().SetCommandName(QStringLiteral("Calibration"));
             poll();
             UpdateServers();
             calibrated.Machine().SetCommandName(QStringLiteral("Stop"));
         },
         poll, 0},
        {"server connected", 1, 1, dropAll, connectAll, 0},
        {"server connected, reply handled", 0, 1, dropAll, connectAll, 0},
        {"instruments of a server connected asked", 1, 2, dropAll, connectAll, 0},
        {"state of a connected server's first instrument read", 1, 3, dropAll, connectAll, 0},
        {"connector of a connected server's first instrument read", 1, 4, dropAll, connectAll, 0},
        {"attribute written on two instruments", 1, 1, [] {},
         [failed, channels] {
             return failed(
                 System().SetAttributeValues(channels(), QStringLiteral("chUnits"), QStringLiteral("V")));
         },
         1},
        {"two instruments calibrated", 1, 1, [] {},
         [failed, channels] { return failed(System().Calibrate(channels(), true)); }, 1},
        {"two instruments set up", 1, 1, [] {},
         [failed, channels] { return failed(System().VerticalAutoSetup(channels())); }, 1},
        {"range of two instruments read", 1, 1, [] {},
         [failed, channels] {
             MVP_AttributeRange range;
             return failed(System().AttributeRange(channels(), QStringLiteral("chFullScale"), range));
         },
         1},
        {"front panel locked", 1, 1, [] {},
         [failed, kx] { return failed(System().LockFrontPanel(kx(), true)); }, 1},
        {"enabled channels listed", 1, 1, [] {},
         [nothing] { return nothing(System().ResourceNames(true, true, true)); }, 1},
        {"enabled channels listed, second read", 1, 2, [] {},
         [nothing] { return nothing(System().ResourceNames(true, false, true)); }, 1},
        {"disabled channels listed", 1, 1, [] {},
         [nothing] { return nothing(System().DisabledChannelNames()); }, 1},
        {"channel labels read", 1, 1, [] {},
         [configuration, nothing] { return nothing(configuration()->ChannelLabels()); }, 1},
        {"display names read", 1, 1, [] {},
         [nothing] {
             return nothing(System().DisplayNames(System().ResourceNames(true, true, false), true));
         },
         1},
        {"attribute lists of a system snapshot read", 1, 1,
         [] { Options().SetSelectedResources(System().ResourceNames(true, true, false)); },
         [&saved] {
             // Whatever it wrote of the instruments that stayed.
             System().Snapshot(saved.filePath(QStringLiteral("snapshot.txt")), {});
             return 0;
         },
         0},
        {"setup of another model read back", 1, 2,
         [configuration] { ASSERT_TRUE(configuration()->ReadConfiguration()); },
         [configuration] {
             // The second instrument is no digitizer of the first one's model.
             SC_InstrumentConfiguration* other =
                 System().InstrumentConfiguration(System().InstrumentNames().at(1));
             return other->SetSetup(configuration()->Setup());
         },
         refused},
        {"setup of another model read back in a walk", 1, 3,
         [configuration] { ASSERT_TRUE(configuration()->ReadConfiguration()); },
         [configuration] {
             auto copy = std::make_unique<SC_InstrumentSetup>();
             *copy = *configuration()->Setup();
             const QString name = SC_SetupManager::instance()->Keep(std::move(copy))->Name();
             System().SetSetup(QStringLiteral("SC_InstrumentSetup"), name, System().InstrumentNames());
             return 0;
         },
         0},
        {"attribute lists announced, second list read", 1, 2, [] {},
         [] {
             System().slot_emitCurrentAttributeList();
             return 0;
         },
         0},
        {"attribute lists read", 1, 1, [] {},
         [failed] {
             QStringList names;
             return failed(System().CurrentAttributeList(names));
         },
         0},
    };
    StartLocal();
    servers = list.List();
    for (const bool drops : {false, true}) {
        for (const Case& entry : cases) {
            SCOPED_TRACE(entry.what);
            SCOPED_TRACE(drops ? "the listener dropped the server" : "the listener ended the library");
            if (!SC_SystemConfiguration::Exists()) {
                SC_SystemConfiguration::Create(nullptr);
                System().SetServerList(&list);
            }
            list.Store(servers);
            UpdateServers();
            ASSERT_GT(System().InstrumentNames().size(), 1);
            entry.before();
            int marks = 0;
            int ended = 0;
            const QMetaObject::Connection listener =
                QObject::connect(SC_Collector::instance(), &MV_StatusEmitter::sig_animate,
                                 SC_Collector::instance(), [&entry, &marks, &ended, &list, drops](int busy) {
                                     if (busy != entry.busy || ++marks != entry.mark) {
                                         return;
                                     }
                                     ++ended;
                                     if (drops) {
                                         list.Store({});
                                         System().UpdateServers();
                                     } else {
                                         SC_SystemConfiguration::Destroy();
                                     }
                                 });
            const int32_t result = entry.call();
            QObject::disconnect(listener);
            EXPECT_EQ(result, entry.expected);
            EXPECT_EQ(ended, 1);
            ASSERT_EQ(SC_SystemConfiguration::Exists(), drops);
            if (drops) {
                // A server connected meanwhile goes at the next update.
                list.Store({});
                UpdateServers();
                EXPECT_EQ(System().InstrumentCount(), 0);
            }
        }
    }
    list.Store(servers);
    SC_SystemConfiguration::Create(nullptr);
    System().SetServerList(&list);
}

// Random vertical settings and trigger delays set through the client reach
// its configuration record as the server's tree holds them, and the driver
// holds the same values (its offset with the caller's sign, the tree's
// negated).
TEST_F(SC_SystemConfigurationTest, TheRecordHoldsTheServersAndTheDriversSettings)
{
    StartLocal();
    SC_InstrumentConfiguration* kx = System().InstrumentConfiguration(System().InstrumentNames().first());
    ASSERT_NE(kx, nullptr);
    IS_InstrumentBase* instrument = nullptr;
    for (int32_t id = 0; id < 4 && instrument == nullptr; ++id) {
        IS_InstrumentBase* candidate = IS_InstrumentServer::instance()->InstrumentAt(id);
        if (candidate != nullptr && candidate->Identity().Model() == Z_String("KX823")) {
            instrument = candidate;
        }
    }
    ASSERT_NE(instrument, nullptr);
    std::mt19937 random(15);
    const double scales[] = {0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0};
    for (int32_t round = 0; round < 40; ++round) {
        const int32_t channel = 1 + static_cast<int32_t>(random() % 4);
        const double fullScale = scales[random() % std::size(scales)];
        const double offset = std::uniform_real_distribution<double>(-fullScale, fullScale)(random);
        const double delay = std::uniform_real_distribution<double>(-1e-6, 1e-5)(random);
        const QString label =
            QStringLiteral("ch%1 %2 V, %3 V, %4 s").arg(channel).arg(fullScale).arg(offset).arg(delay);
        SCOPED_TRACE(label.toStdString());
        const QString prefix = QStringLiteral("<ch%1>").arg(channel);
        ASSERT_TRUE(
            kx->SetAttrValue(prefix + QStringLiteral("chFullScale"), QString::number(fullScale, 'g', 17)));
        ASSERT_TRUE(kx->SetAttrValue(prefix + QStringLiteral("chOffset"), QString::number(offset, 'g', 17)));
        ASSERT_TRUE(kx->SetAttrValue(QStringLiteral("trDelay"), QString::number(delay, 'g', 17)));
        ASSERT_TRUE(kx->ReadConfiguration());
        const Z_Property& record = kx->Setup()->ChannelSetup(channel)->Configuration();
        const double treeFullScale =
            instrument->AttributeValueText(prefix + QStringLiteral("chFullScale")).toDouble();
        const double treeOffset =
            instrument->AttributeValueText(prefix + QStringLiteral("chOffset")).toDouble();
        EXPECT_EQ(RecordReal(record, "chFullScale"), treeFullScale);
        EXPECT_EQ(RecordReal(record, "chOffset"), treeOffset);
        QString clientDelay;
        ASSERT_TRUE(kx->GetAttrValue(QStringLiteral("trDelay"), clientDelay));
        EXPECT_EQ(clientDelay, instrument->AttributeValueText(QStringLiteral("trDelay")));
        ViReal64 driverFullScale = 0.0;
        ViReal64 driverOffset = 0.0;
        ViInt32 coupling = 0;
        ViInt32 bandwidth = 0;
        ASSERT_EQ(MorvnD1_getVertical(instrument->Handle(), channel, &driverFullScale, &driverOffset,
                                      &coupling, &bandwidth),
                  0);
        EXPECT_EQ(driverFullScale, treeFullScale);
        EXPECT_EQ(driverOffset, -treeOffset);
        ViReal64 interval = 0.0;
        ViReal64 driverDelay = 0.0;
        ASSERT_EQ(MorvnD1_getHorizontal(instrument->Handle(), &interval, &driverDelay), 0);
        EXPECT_EQ(driverDelay, clientDelay.toDouble());
    }
}

} // namespace

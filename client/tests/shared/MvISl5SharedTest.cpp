#include "IS_Definitions.h"
#include "MvISl5.h"
#include "ChildTempFolder.h"
#include "SC_Identity.h"
#include "SC_InstrumentState.h"
#include "SharedLibraryFixture.h"
#include "TestFolder.h"
#include "Z_Property.h"

#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Freed memory is filled, so that reading an object that exit() already
// destroyed also goes wrong inside the libraries the address sanitizer does
// not instrument (Qt), instead of reading the freed object's old contents:
// the exit test's store then stops.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "max_free_fill_size=4096:free_fill_byte=255";
}

namespace {

const QString invalidId = QStringLiteral("[status=-2146819583]"); // 0x800A2201

std::unique_ptr<Z_Property> Tree(const QString& text)
{
    return Z_Property::FromText(text.toLatin1().constData());
}

// Where the test's auto-store writes; never destroyed, as it is read in an
// exit handler.
std::string& StoreFolder()
{
    static std::string& folder = *new std::string;
    return folder;
}

std::size_t FilesStored()
{
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::recursive_directory_iterator it(StoreFolder(), error), end; !error && it != end;
         it.increment(error))
        count += it->is_regular_file(error) ? 1 : 0;
    return count;
}

// Registered before the run, so it runs after the destructors of every static
// the run made: it lets the machines store a few more acquisitions, then ends
// the process before the older statics go, among which the test environment
// deletes its application, which Qt does not bear at that point. A store that
// stopped at the exit ends the process with 4.
void EndOnceTheStoreWentOn()
{
    const std::size_t before = FilesStored();
    for (int polls = 0; polls < 20000 && FilesStored() < before + 3; ++polls)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::_Exit(FilesStored() >= before + 3 ? 0 : 4);
}

} // namespace

// The client library and its classes through libMvISl5.so alone.
using MvISl5SharedTest = SharedLibraryFixture;

TEST_F(MvISl5SharedTest, TheLocalServerIsListedOnceAndStartsOnce)
{
    ASSERT_EQ(MvIC_StartLocalServer("[o=[simulation=1]]"), MVIC_SUCCESS);
    EXPECT_EQ(MvIC_NumServers(), 1);
    EXPECT_EQ(MvIC_ServerListChangeCounter(), 2);
    IC_ServerIdentity identity;
    ASSERT_EQ(MvIC_ServerID(0, &identity), MVIC_SUCCESS);
    EXPECT_EQ(identity.Name(), QStringLiteral("local"));
    EXPECT_EQ(MvIC_ServerID(1, &identity), MVIC_ERR_SERVER_INDEX);

    IC_IServer other(identity);
    EXPECT_EQ(other.Connect(), QString());
    EXPECT_EQ(other.Server(), Server().Server()) << "one server in the process";
    const std::vector<std::pair<IS_Definitions::Class, int32_t>> counts = {
        {IS_Definitions::D1Class, 1}, {IS_Definitions::T3Class, 1}, {IS_Definitions::AllClasses, 2}};
    for (const auto& [instrumentClass, expected] : counts) {
        int32_t count = -1;
        EXPECT_EQ(Server().NbrInstruments(count, instrumentClass), QString());
        EXPECT_EQ(count, expected) << instrumentClass;
    }
}

TEST_F(MvISl5SharedTest, ConfigurationStatesAndIdentityParse)
{
    const auto configuration = Tree(Server().SystemConfiguration());
    ASSERT_NE(configuration, nullptr);
    EXPECT_NE(configuration->Property("instrumentConfig", 1), nullptr);
    const auto states = Tree(Server().InstrumentsState({}));
    ASSERT_NE(states, nullptr);
    EXPECT_NE(states->Property("instrumentState", 1), nullptr);

    const auto identity = Tree(Instrument().Identity(0));
    ASSERT_NE(identity, nullptr);
    const SC_Identity record(*identity);
    EXPECT_EQ(record.Model(), QStringLiteral("KX823"));
    // The driver's own serial number of the server's instrument.
    QStringList driverSerial;
    ASSERT_EQ(Instrument().GetAttrValues(0, {QStringLiteral("SERIALNB")}, driverSerial), QString());
    EXPECT_EQ(driverSerial, QStringList{QString::number(record.SerialNumber())});
}

TEST_F(MvISl5SharedTest, ConfiguringWithTheTreeReadLeavesItAsItWas)
{
    const QString configuration = Instrument().Configuration(0);
    ASSERT_NE(Tree(configuration), nullptr) << configuration.toStdString();
    EXPECT_TRUE(Instrument().Configure(0, configuration).contains(QStringLiteral("configured")));
    EXPECT_EQ(Instrument().Configuration(0), configuration);
    EXPECT_TRUE(Instrument().Configure(99, configuration).contains(invalidId));
}

TEST_F(MvISl5SharedTest, AttributesWrittenReadBack)
{
    QStringList names;
    ASSERT_EQ(Instrument().AttributesList(0, names), QString());
    ASSERT_FALSE(names.isEmpty());
    QStringList values;
    ASSERT_EQ(Instrument().GetAttrValues(0, names, values), QString());
    ASSERT_EQ(values.size(), names.size());
    // A value read as "n/a" names none the instrument has: written back it
    // is refused, and that refusal is the answer. The first other value is
    // written back as it stands.
    for (qsizetype index = 0; index < names.size(); ++index) {
        const QString reply = Instrument().SetAttrValues(0, names.mid(index, 1), values.mid(index, 1));
        if (values[index] != QStringLiteral("n/a")) {
            EXPECT_EQ(reply, QString()) << names[index].toStdString();
            break;
        }
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[error="))) << names[index].toStdString();
    }
    QStringList again;
    ASSERT_EQ(Instrument().GetAttrValues(0, names, again), QString());
    EXPECT_EQ(again, values);
}

TEST_F(MvISl5SharedTest, SingleRunsGiveNewAcquisitionsAndARate)
{
    SC_InstrumentState state;
    const auto acquireOnce = [&] {
        state.SetProperty(Tree(Instrument().State(0)));
        const QString reply = Instrument().Run(0, IS_Definitions::RunSingle);
        EXPECT_TRUE(reply.contains(QStringLiteral("msg=\"Running"))) << reply.toStdString();
        return WaitFor(
            [&] {
                SC_InstrumentState next = state;
                next.SetProperty(Tree(Instrument().State(0)));
                if (next.NewAcquisitions() == 0) {
                    return false;
                }
                state = next;
                return true;
            },
            20000);
    };
    ASSERT_TRUE(acquireOnce());
    // The single acquisition waits for its reader; going on frees the
    // machine for the next.
    EXPECT_TRUE(Instrument().Continue(0).contains(QStringLiteral("Continue")));
    ASSERT_TRUE(WaitFor(
        [&] { return Instrument().State(0).contains(QStringLiteral("[CurrentState=\"idle\"]")); }, 20000));
    const QDateTime first = state.LastAcquisition();
    ASSERT_TRUE(acquireOnce());
    EXPECT_EQ(state.NewAcquisitions(), 1);
    // One acquisition over the time between the two, in whole acquisitions a
    // second: how far apart they came is the machine's and the load's.
    const qint64 apart = first.msecsTo(state.LastAcquisition());
    ASSERT_GT(apart, 0);
    EXPECT_EQ(state.AcquisitionRate(), 1000 / apart)
        << "over the two acquisitions' times, " << apart << " ms";
    Instrument().Stop(0);
    for (const QString& reply : {Instrument().Run(99, IS_Definitions::RunSingle), Instrument().Stop(99),
                                 Instrument().State(99), Instrument().Identity(99)})
        EXPECT_TRUE(reply.contains(invalidId)) << reply.toStdString();
}

TEST_F(MvISl5SharedTest, ACalibrationIsQueuedThenDoneOnTheServersTimers)
{
    const auto stateOf = [&](const char* key) {
        const auto tree = Tree(Instrument().State(0));
        return tree ? QString::fromLatin1(tree->ValueAsString(Z_String(""), Z_String(key)).Data())
                    : QString();
    };
    const QString before = stateOf("lastFastCal");
    EXPECT_EQ(Instrument().Calibrate(0, true), QString()) << "queued";
    EXPECT_EQ(stateOf("lastFastCal"), before) << "the queue runs on the server's timers";
    EXPECT_TRUE(WaitFor(
        [&] { return stateOf("lastFastCal") != before && stateOf("CurrentState") == QStringLiteral("idle"); },
        60000))
        << stateOf("lastFastCal").toStdString();
    EXPECT_TRUE(Instrument().Calibrate(99, true).contains(invalidId));
}

// The in-process server outlives the client library's last exit, so its
// machines still read while exit() destroys the statics of the libraries.
using MvISl5SharedDeathTest = SharedLibraryFixture;

TEST_F(MvISl5SharedDeathTest, TheProcessEndsCleanlyWhileTheAutoStoreGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestFolder destination;
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(
        {
            StoreFolder() = destination.Path().toStdString();
            std::atexit(EndOnceTheStoreWentOn);
            Instrument().SetAttrValues(
                0,
                {QStringLiteral("rnDestination"), QStringLiteral("rnExpName"),
                 QStringLiteral("rnStoreFormat")},
                {destination.Path(), QStringLiteral("exp"), QStringLiteral("1 Acquisition/File")});
            Server().AutoStoreSetParameters(1000, IS_Definitions::StoreOnTheFly);
            Server().AutoStoreActivate({QStringLiteral("0")});
            // The child's own checks do not reach the parent: a store that
            // never started or never stored ends it with a code of its own.
            if (!WaitFor([&] { return Server().AutoStoreState().contains(QStringLiteral("Running")); },
                         20000)) {
                std::_Exit(2);
            }
            Instrument().Run(0, IS_Definitions::RunMode(2));
            // A few acquisitions stored: whatever the readers make on first use exists.
            if (!WaitFor([] { return FilesStored() >= 3; }, 20000)) {
                std::_Exit(3);
            }
            MvIC_Exit();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

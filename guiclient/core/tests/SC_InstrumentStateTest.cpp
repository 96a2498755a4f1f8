#include "FailingAllocations.h"
#include "SC_Collector.h"
#include "SC_InstrumentState.h"
#include "TimeZoneHold.h"
#include "Z_Property.h"

#include <QByteArray>
#include <QChar>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

std::unique_ptr<Z_Property> Tree(const QString& text)
{
    return Z_Property::FromText(text.toLatin1().constData());
}

// A state tree with the counters and the last acquisition time; the other
// keys are fixed unless given.
QString StateText(const char* acq, const char* trigger, const char* lastAcq, const char* extra = "")
{
    QString text = QStringLiteral("[state=[Locked=0][FrontPanelLock=0][ReadOnlyAttrs=0]");
    if (acq != nullptr) {
        text += QStringLiteral("[acq=%1]").arg(QString::fromLatin1(acq));
    }
    if (trigger != nullptr) {
        text += QStringLiteral("[trigger=%1]").arg(QString::fromLatin1(trigger));
    }
    if (lastAcq != nullptr) {
        text += QStringLiteral("[lastAcq='%1']").arg(QString::fromLatin1(lastAcq));
    }
    return text + QString::fromLatin1(extra) + QStringLiteral("]");
}

QStringList TakeLines()
{
    QStringList lines;
    SC_Collector::instance()->TakeMessages(lines);
    return lines;
}

QString Degrees()
{
    return QStringLiteral(" ") + QChar(0xB0) + QStringLiteral("C");
}

} // namespace

TEST(SC_InstrumentStateTest, FirstTreeSetsNoChangeCounterOrRate)
{
    SC_InstrumentState state;
    state.SetProperty(Tree(StateText("50", "60", "2026-01-01T10:00:00",
                                     "[clientRightState=master][runMode=Live][hasFreshCalibration=1]")));
    EXPECT_FALSE(state.IsClientRightStateChanged());
    EXPECT_FALSE(state.IsConfigChanged());
    EXPECT_FALSE(state.IsRunModeChanged());
    EXPECT_FALSE(state.HasFreshCalibration());
    EXPECT_EQ(state.NewAcquisitions(), 0);
    EXPECT_EQ(state.NewTriggers(), 0);
    EXPECT_EQ(state.AcquisitionRate(), 0);
    EXPECT_EQ(state.AcquisitionCount(), QStringLiteral("50"));
}

TEST(SC_InstrumentStateTest, SequencesOfTreesGiveCountersAndRates)
{
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    struct Step
    {
        const char* acq;
        const char* trigger;
        const char* lastAcq;
        int32_t newAcquisitions = 0;
        int32_t newTriggers = 0;
        int32_t rate = 0;
    };
    struct Sequence
    {
        const char* name;
        Step first;
        Step second;
    };
    const Sequence sequences[] = {
        {"two seconds", {"10", "10", "2026-01-01T10:00:00"}, {"20", "25", "2026-01-01T10:00:02", 10, 15, 5}},
        {"same time", {"10", "10", "2026-01-01T10:00:00"}, {"30", "30", "2026-01-01T10:00:00", 20, 20, 0}},
        {"no acquisitions",
         {"10", "10", "2026-01-01T10:00:00"},
         {"10", "11", "2026-01-01T10:00:05", 0, 1, 0}},
        {"acq missing",
         {"30", "5", "2026-01-01T10:00:00"},
         {nullptr, nullptr, "2026-01-01T10:00:01", -31, -6, -31}},
        {"not numbers", {"x", "y", "0"}, {"4", "z", "0", 4, 0, 0}},
        {"across midnight",
         {"0", "0", "2026-01-01T23:59:59"},
         {"1000000", "0", "2026-01-02T00:00:01", 1000000, 0, 500000}},
        {"across days",
         {"0", "0", "2026-01-01T10:00:00"},
         {"86400", "0", "2026-01-02T10:00:00", 86400, 0, 1}},
        {"clamped high",
         {"0", "0", "2026-01-01T10:00:00.000"},
         {"2147483647", "0", "2026-01-01T10:00:00.001", max, 0, max}},
        {"clamped low",
         {"2147483647", "0", "2026-01-01T10:00:00.000"},
         {"0", "0", "2026-01-01T10:00:00.001", -max, 0, min}},
        {"difference held in 32 bits", {"1", "1", "0"}, {"-2147483648", "-2147483648", "0", max, max, 0}},
        {"clock set back a second",
         {"10", "10", "2026-01-01T10:00:02"},
         {"20", "20", "2026-01-01T10:00:01", 10, 10, 0}},
        {"clock set back a day",
         {"0", "0", "2026-01-02T10:00:00"},
         {"86400", "0", "2026-01-01T10:00:00", 86400, 0, 0}},
        {"clock set back, counter gone down",
         {"30", "5", "2026-01-01T10:00:01"},
         {"10", "5", "2026-01-01T10:00:00", -20, 0, 0}},
    };
    for (const Sequence& s : sequences) {
        SC_InstrumentState state;
        state.SetProperty(Tree(StateText(s.first.acq, s.first.trigger, s.first.lastAcq)));
        state.SetProperty(Tree(StateText(s.second.acq, s.second.trigger, s.second.lastAcq)));
        EXPECT_EQ(state.NewAcquisitions(), s.second.newAcquisitions) << s.name;
        EXPECT_EQ(state.NewTriggers(), s.second.newTriggers) << s.name;
        EXPECT_EQ(state.AcquisitionRate(), s.second.rate) << s.name;
    }
}

// The server's counters go on from the bottom of their 32 bits past the
// top: the acquisitions and triggers between two trees are counted across
// that wrap as on either side of it.
TEST(SC_InstrumentStateTest, CountersThatWrapPastTheTopCountTheStepsTaken)
{
    struct Case
    {
        const char* name;
        const char* before;
        const char* after;
        int32_t counted;
        int32_t rate;
    };
    const Case cases[] = {
        {"one past the top", "2147483647", "-2147483648", 1, 1},
        {"a hundred across the top", "2147483600", "-2147483596", 100, 100},
        {"from the bottom up", "-2147483648", "-2147483647", 1, 1},
        {"through zero", "-3", "4", 7, 7},
    };
    for (const Case& c : cases) {
        SC_InstrumentState state;
        state.SetProperty(Tree(StateText(c.before, c.before, "2026-01-01T10:00:00")));
        state.SetProperty(Tree(StateText(c.after, c.after, "2026-01-01T10:00:01")));
        EXPECT_EQ(state.NewAcquisitions(), c.counted) << c.name;
        EXPECT_EQ(state.NewTriggers(), c.counted) << c.name;
        EXPECT_EQ(state.AcquisitionRate(), c.rate) << c.name;
    }
    // A counter anywhere in its range, stepped by a count the server's
    // counters may make between two polls, gives that count.
    std::mt19937 random(20261230);
    std::uniform_int_distribution<int32_t> start(std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max());
    std::uniform_int_distribution<uint32_t> step(0, 10000000);
    for (int round = 0; round < 200; ++round) {
        const int32_t before = start(random);
        const uint32_t taken = step(random);
        const auto after = static_cast<int32_t>(static_cast<uint32_t>(before) + taken);
        const QByteArray beforeText = QByteArray::number(before);
        const QByteArray afterText = QByteArray::number(after);
        SC_InstrumentState state;
        state.SetProperty(Tree(StateText(beforeText.constData(), beforeText.constData(), "0")));
        state.SetProperty(Tree(StateText(afterText.constData(), afterText.constData(), "0")));
        EXPECT_EQ(state.NewAcquisitions(), static_cast<int32_t>(taken)) << before << " + " << taken;
        EXPECT_EQ(state.NewTriggers(), static_cast<int32_t>(taken)) << before << " + " << taken;
    }
}

TEST(SC_InstrumentStateTest, ChangeFlagsKeepThePreviousValues)
{
    SC_InstrumentState state;
    state.SetProperty(Tree(
        StateText("1", "1", "0", "[clientRightState=master][runMode=Live][configChangedEventCounter=3]")));
    state.SetProperty(Tree(
        StateText("1", "1", "0", "[clientRightState=master][runMode=Live][configChangedEventCounter=3]")));
    EXPECT_FALSE(state.IsClientRightStateChanged());
    EXPECT_FALSE(state.IsRunModeChanged());
    EXPECT_FALSE(state.IsConfigChanged());
    state.SetProperty(Tree(StateText("1", "1", "0",
                                     "[clientRightState=viewer][runMode=Single][configChangedEventCounter=4]"
                                     "[hasFreshCalibration=1]")));
    EXPECT_TRUE(state.IsClientRightStateChanged());
    EXPECT_TRUE(state.IsRunModeChanged());
    EXPECT_TRUE(state.IsConfigChanged());
    EXPECT_TRUE(state.HasFreshCalibration());
    EXPECT_EQ(state.PreviousClientRightState(), QStringLiteral("master"));
    EXPECT_EQ(state.PreviousRunMode(), QStringLiteral("Live"));
    // Missing keys differ from a held value and from each other's defaults.
    state.SetProperty(Tree(StateText("1", "1", "0")));
    EXPECT_TRUE(state.IsClientRightStateChanged());
    EXPECT_EQ(state.PreviousClientRightState(), QStringLiteral("viewer"));
    state.SetProperty(Tree(StateText("1", "1", "0")));
    EXPECT_TRUE(state.IsRunModeChanged());
    EXPECT_EQ(state.PreviousRunMode(), QStringLiteral("?"));
    EXPECT_FALSE(state.IsConfigChanged());
}

TEST(SC_InstrumentStateTest, TemperatureListsDropEmptyPartsAndMissAsMinus999)
{
    SC_InstrumentState state;
    state.SetProperty(Tree(StateText("1", "1", "0", "[lastCalTemp='41,,42,'][lastFastCalTemp='x']")));
    EXPECT_EQ(state.Temperatures(), QStringList{QStringLiteral("-999")});
    EXPECT_EQ(state.Temperature(0), -999);
    EXPECT_EQ(state.Temperature(1), -999);
    EXPECT_EQ(state.LastCalTemperatures(), (QStringList{QStringLiteral("41"), QStringLiteral("42")}));
    EXPECT_EQ(state.LastCalTemperature(1), 42);
    EXPECT_EQ(state.LastCalTemperature(2), -999);
    EXPECT_EQ(state.LastCalTemperature(-1), -999);
    EXPECT_EQ(state.LastFastCalTemperature(0), 0);
    EXPECT_TRUE(state.SummaryText().contains(QStringLiteral("Board(s) temp: -999") + Degrees() +
                                             QStringLiteral("<br>")));
}

TEST(SC_InstrumentStateTest, MissingLockFlagsReportTheTree)
{
    struct Case
    {
        const char* tree;
        bool locked;
        bool reported;
    };
    const Case cases[] = {
        {"[error=[status=5][msg='no state'][Locked=1]]", true, false},
        {"[error=[status=5][msg='no state'][Locked=0]]", false, false},
        {"[error=[status=5][msg='no state'][Locked=yes]]", false, false},
        {"[error=[status=5][msg='no state'][Locked='?']]", false, true},
        {"[error=[status=5][msg='no state']]", false, true},
    };
    TakeLines();
    for (const Case& c : cases) {
        SC_InstrumentState state;
        state.SetProperty(Tree(QString::fromLatin1(c.tree)));
        EXPECT_EQ(state.IsLocked(), c.locked) << c.tree;
        EXPECT_EQ(TakeLines().join(QString()).contains(QStringLiteral("no state")), c.reported) << c.tree;
    }
    SC_InstrumentState state;
    state.SetProperty(Tree(QStringLiteral("[error=[status=5][msg='no state']]")));
    EXPECT_FALSE(state.IsArmedWithLock());
    EXPECT_TRUE(TakeLines().isEmpty());
    EXPECT_FALSE(state.IsFrontPanelLocked());
    EXPECT_FALSE(TakeLines().isEmpty());
    EXPECT_FALSE(state.AreAttributesReadOnly());
    EXPECT_FALSE(TakeLines().isEmpty());
}

TEST(SC_InstrumentStateTest, EmptyRecordAnswersEmptyValues)
{
    const SC_InstrumentState state;
    EXPECT_EQ(state.CurrentState(), QString());
    EXPECT_EQ(state.RunMode(), QString());
    EXPECT_FALSE(state.IsLocked());
    EXPECT_FALSE(state.IsHardwareFailure());
    EXPECT_FALSE(state.LastCalInError());
    EXPECT_EQ(state.ChannelState(0), 0);
    EXPECT_EQ(state.ServerOnErrorStatus(), 0);
    EXPECT_EQ(state.ModuleStatusCrDec(), 0);
    EXPECT_FALSE(state.LastAcquisition().isValid());
    EXPECT_EQ(state.Temperature(0), -999);
}

TEST(SC_InstrumentStateTest, KeysReadWithTheirDefaults)
{
    SC_InstrumentState state;
    state.SetProperty(
        Tree(QStringLiteral("[state=[CurrentState='hardware "
                            "failure'][channelsState=[channel2=7]][ServerOnError=[status=-5][log='bad']]"
                            "[lastCal='None'][lastFastCal='2026-03-04T05:06:07'][lastCalInError=1][GFT1208=["
                            "cr_dec=74565][ps=-1]]]")));
    EXPECT_TRUE(state.IsHardwareFailure());
    EXPECT_FALSE(state.IsAcqIncompleteAck());
    EXPECT_EQ(state.ChannelState(2), 7);
    EXPECT_EQ(state.ChannelState(3), -4);
    EXPECT_EQ(state.ServerOnErrorStatus(), -5);
    EXPECT_EQ(state.ServerOnErrorLog(), QStringLiteral("bad"));
    EXPECT_EQ(state.ServerOnErrorState(), QStringLiteral("unknown"));
    EXPECT_EQ(state.Timestamp(), QStringLiteral("0"));
    EXPECT_EQ(state.ClientMasterName(), QStringLiteral("?"));
    EXPECT_EQ(state.NbChannels(), QStringLiteral("0"));
    EXPECT_FALSE(state.LastAcquisition().isValid());
    EXPECT_FALSE(state.LastCalibration().isValid());
    EXPECT_EQ(state.LastFastCalibration(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_TRUE(state.LastCalInError());
    EXPECT_TRUE(state.HasGft1208Status());
    EXPECT_EQ(state.ModuleStatusCrDec(), 0x2345);
    EXPECT_EQ(state.ModuleStatusPs(), 0xFFFF);
    EXPECT_EQ(state.ModuleStatusBrdArmed(), 0);
}

TEST(SC_InstrumentStateTest, AssignmentCopiesDeepAndIgnoresEmptyRecords)
{
    SC_InstrumentState filled;
    filled.SetProperty(Tree(StateText("5", "6", "2026-01-01T10:00:00", "[runMode=Live]")));
    filled.SetProperty(Tree(StateText("9", "6", "2026-01-01T10:00:02", "[runMode=Live]")));
    const SC_InstrumentState empty;
    SC_InstrumentState target = filled;
    target = empty;
    EXPECT_EQ(target.AcquisitionCount(), QStringLiteral("9"));
    EXPECT_EQ(target.AcquisitionRate(), 2);
    EXPECT_TRUE(target == filled);
    filled.SetProperty(Tree(StateText("20", "6", "2026-01-01T10:00:03", "[runMode=Live]")));
    EXPECT_EQ(target.AcquisitionCount(), QStringLiteral("9"));
    EXPECT_FALSE(target == filled);
    SC_InstrumentState copy(empty);
    EXPECT_EQ(copy.AcquisitionCount(), QString());
}

TEST(SC_InstrumentStateTest, SummaryTexts)
{
    const QString degrees = Degrees();
    SC_InstrumentState plain;
    plain.SetProperty(Tree(QStringLiteral(
        "[state=[clientRightState=master][acq=12][trigger=13][CurrentState=Running][runMode=Live]"
        "[lastAcq='2026-01-02T03:04:05'][lastCal='2026-01-01T00:00:00'][lastCalTemp='40,41']"
        "[temperature='45,46'][timestamp=99]]")));
    const QDateTime acquisition(QDate(2026, 1, 2), QTime(3, 4, 5));
    EXPECT_EQ(plain.SummaryText(),
              QStringLiteral("Access rights: master<br>12 acquisitions<br>13 triggers<br>State: Running<br>"
                             "Run mode: Live<br>Last acq: ") +
                  acquisition.toString(Qt::TextDate) +
                  QStringLiteral("<br>Calibration: 2026-01-01T00:00:00, 40, 41") + degrees +
                  QStringLiteral("<br>FastCal: None<br>Board(s) temp: 45,46") + degrees +
                  QStringLiteral("<br>Timestamp: 99"));

    SC_InstrumentState generator;
    generator.SetProperty(Tree(QStringLiteral(
        "[state=[CurrentState='hardware failure'][GFT1208=[cr_dec=10][ps=1][opt_rcv=2][opt_sync=3]"
        "[brd_inhib=4][opt_los=5][brd_armed=6]]]")));
    EXPECT_EQ(
        generator.SummaryText(),
        QStringLiteral("Access rights: ?<br>Trigger status: 0xa <br>Power supply: 1<br>Optical receive: 2<br>"
                       "Optical sync: 3<br>Board inhibited: 4<br>Optical loss of signal: 5<br>"
                       "Board is armed: 6<br>0 triggers<br>State: <b>hardware failure</b><br>Run mode: ?<br>"
                       "Board(s) temp: -999") +
            degrees + QStringLiteral("<br>Timestamp: 0"));
}

// A server in another zone (or in none with daylight saving time) stamps
// wall times that the client's zone skips when its clocks go forward. Such
// a time is a calibration or an acquisition all the same: it is read as
// the instant the clocks of the client's zone would have shown had they not
// jumped, and the acquisition rate runs over it.
TEST(SC_InstrumentStateTest, TimesThatTheClientsZoneSkipsStayDates)
{
    struct Case
    {
        const char* zone;
        const char* before; // the last acquisition before the jump
        const char* skipped;
        QDateTime instant;
        int32_t rate; // two acquisitions from before to skipped
    };
    const Case cases[] = {
        {"America/Los_Angeles", "2026-03-08T01:59:59.000", "2026-03-08T02:00:01.000",
         QDateTime(QDate(2026, 3, 8), QTime(10, 0, 1), Qt::UTC), 1},
        {"Europe/Berlin", "2026-03-29T01:59:58.000", "2026-03-29T02:59:58.000",
         QDateTime(QDate(2026, 3, 29), QTime(1, 59, 58), Qt::UTC), 0},
        {"Pacific/Chatham", "2026-09-27T02:44:59.500", "2026-09-27T03:00:00.500",
         QDateTime(QDate(2026, 9, 26), QTime(14, 15, 0, 500), Qt::UTC), 0},
    };
    for (const Case& c : cases) {
        const TimeZoneHold zone(c.zone);
        SC_InstrumentState state;
        state.SetProperty(Tree(StateText("1", "1", c.before)));
        state.SetProperty(Tree(StateText("3", "3", c.skipped,
                                         QStringLiteral("[lastCal='%1'][lastFastCal='%1']")
                                             .arg(QLatin1String(c.skipped))
                                             .toLatin1()
                                             .constData())));
        for (const QDateTime& read :
             {state.LastAcquisition(), state.LastCalibration(), state.LastFastCalibration()}) {
            EXPECT_TRUE(read.isValid()) << c.zone;
            EXPECT_EQ(read, c.instant) << c.zone << " " << qPrintable(read.toString(Qt::ISODateWithMs));
        }
        EXPECT_EQ(state.AcquisitionRate(), c.rate) << c.zone;
        const QString summary = state.SummaryText();
        const QString shown = c.instant.toLocalTime().toString(Qt::ISODate);
        EXPECT_TRUE(summary.contains(QStringLiteral("Calibration: ") + shown)) << qPrintable(summary);
        EXPECT_TRUE(summary.contains(QStringLiteral("FastCal: ") + shown)) << qPrintable(summary);
        EXPECT_TRUE(
            summary.contains(QStringLiteral("Last acq: ") + c.instant.toLocalTime().toString(Qt::TextDate)))
            << qPrintable(summary);
    }
}

// Equality looks at the first module's temperatures only: a change of the
// second module's board, calibration or fast-calibration temperature leaves
// two states equal, one of the first module's makes them differ.
TEST(SC_InstrumentStateTest, EqualityWeighsTheFirstModulesTemperaturesOnly)
{
    const auto state = [](const char* board, const char* cal, const char* fast) {
        SC_InstrumentState made;
        made.SetProperty(
            Tree(StateText("5", "6", "2026-01-01T10:00:00",
                           QStringLiteral("[runMode=Live][temperature='%1'][lastCalTemp='%2']"
                                          "[lastFastCalTemp='%3']")
                               .arg(QLatin1String(board), QLatin1String(cal), QLatin1String(fast))
                               .toLatin1()
                               .constData())));
        return made;
    };
    const SC_InstrumentState base = state("30,31", "40,41", "50,51");
    EXPECT_TRUE(base == state("30,31", "40,41", "50,51"));
    EXPECT_TRUE(base == state("30,39", "40,49", "50,59"));
    EXPECT_FALSE(base == state("39,31", "40,41", "50,51"));
    EXPECT_FALSE(base == state("30,31", "49,41", "50,51"));
    EXPECT_FALSE(base == state("30,31", "40,41", "59,51"));
}

namespace {

// Everything the record tells of the instrument and of its last change.
std::string Everything(const SC_InstrumentState& state)
{
    const auto flag = [](bool set) { return set ? QStringLiteral("1") : QStringLiteral("0"); };
    const QStringList values = {flag(state.IsClientRightStateChanged()),
                                flag(state.IsConfigChanged()),
                                flag(state.IsRunModeChanged()),
                                flag(state.HasFreshCalibration()),
                                flag(state.HasGft1208Status()),
                                QString::number(state.NewAcquisitions()),
                                QString::number(state.NewTriggers()),
                                QString::number(state.AcquisitionRate()),
                                state.PreviousClientRightState(),
                                state.PreviousRunMode(),
                                state.ClientRightState(),
                                state.RunMode(),
                                state.AcquisitionCount(),
                                state.TriggerCount(),
                                state.Temperatures().join(QLatin1Char('|')),
                                state.LastCalTemperatures().join(QLatin1Char('|')),
                                state.LastFastCalTemperatures().join(QLatin1Char('|'))};
    return values.join(QLatin1Char(';')).toStdString();
}

} // namespace

// A new tree whose reading runs out of memory, at whichever allocation,
// leaves the record as it was: the changes and the temperatures it tells
// stay those of the tree it still holds.
TEST(SC_InstrumentStateTest, ATreeWhoseReadingRunsOutOfMemoryLeavesTheRecordAsItWas)
{
    const QString first = StateText("10", "10", "2026-01-01T10:00:00",
                                    "[clientRightState=READ_ONLY][runMode=Stop][configChangedEventCounter=1]"
                                    "[temperature='30,31'][lastCalTemp='40'][lastFastCalTemp='50']");
    const QString second =
        StateText("20", "25", "2026-01-01T10:00:02",
                  "[clientRightState=READ_WRITE][runMode=Live][configChangedEventCounter=2]"
                  "[hasFreshCalibration=1][temperature='32,33'][lastCalTemp='41']"
                  "[lastFastCalTemp='51'][GFT1208=[ps=1]]");
    // Two updates, so that the change of the first is what stays.
    SC_InstrumentState before;
    before.SetProperty(Tree(first));
    before.SetProperty(Tree(first));
    const std::string unchanged = Everything(before);
    SC_InstrumentState after = before;
    after.SetProperty(Tree(second));
    const std::string updated = Everything(after);
    ASSERT_NE(unchanged, updated);
    for (long number = 1;; ++number) {
        SCOPED_TRACE(number);
        SC_InstrumentState state = before;
        std::unique_ptr<Z_Property> tree = Tree(second);
        bool thrown = false;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                state.SetProperty(std::move(tree));
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        EXPECT_EQ(Everything(state), thrown ? unchanged : updated);
        if (!thrown) {
            break;
        }
    }
}

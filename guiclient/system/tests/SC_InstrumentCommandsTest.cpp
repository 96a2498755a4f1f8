#include "SC_InstrumentConfiguration.h"
#include "SC_SystemConfiguration.h"
#include "SC_SystemFixture.h"
#include "ScriptedInstrument.h"
#include "Z_Property.h"

#include <QHash>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

// Commands and attribute writes over the scripted instruments "23" and
// "123", whose names make a bare substring test mix them up.
class SC_InstrumentCommandsTest : public SC_SystemFixture
{
protected:
    void SetUp() override
    {
        SC_SystemFixture::SetUp();
        m_short = &AddScripted(23);
        m_long = &AddScripted(123);
        StartLocal();
        CollectedLines();
    }

    // The calls each instrument got since the last look.
    QStringList CallsOf(ScriptedInstrument& instrument)
    {
        const qsizetype seen = m_seen[&instrument];
        m_seen[&instrument] = instrument.Recorded().calls.size();
        return instrument.Recorded().calls.mid(seen);
    }

    ScriptedInstrument* m_short = nullptr;
    ScriptedInstrument* m_long = nullptr;
    QHash<const ScriptedInstrument*, qsizetype> m_seen;
};

TEST_F(SC_InstrumentCommandsTest, CalibrationWalksTheWholeListAndReportsTheMissingNames)
{
    // Instruments without calibration answer at once, each with its serial
    // number: the replies show who was asked.
    struct Case
    {
        const char* what;
        QStringList names;
        bool fast;
        bool supported;
        bool result;
        int shortAsked;
        int longAsked;
        QString error; // empty: none
    };
    const Case cases[] = {
        {"twice on one name",
         {QStringLiteral("23"), QStringLiteral("123<ch1>"), QStringLiteral("23")},
         false,
         false,
         false,
         2,
         1,
         QString()},
        {"an unknown name among known ones",
         {QStringLiteral("999"), QStringLiteral("123"), QStringLiteral("23<ch2>")},
         true,
         false,
         false,
         1,
         1,
         QStringLiteral("Cannot execute FastCal command.")},
        {"an unknown name alone",
         {QStringLiteral("3")},
         false,
         false,
         false,
         0,
         0,
         QStringLiteral("Cannot execute Calibrate command.")},
        {"an unknown name beside a calibrated one",
         {QStringLiteral("3"), QStringLiteral("23")},
         false,
         true,
         false,
         0,
         0,
         QStringLiteral("Cannot execute Calibrate command.")},
        {"every name calibrated",
         {QStringLiteral("23"), QStringLiteral("123")},
         true,
         true,
         true,
         0,
         0,
         QString()},
    };
    for (const Case& entry : cases) {
        for (ScriptedInstrument* instrument : {m_short, m_long}) {
            instrument->Scripted().supportsCalibration = entry.supported;
        }
        EXPECT_EQ(System().Calibrate(entry.names, entry.fast), entry.result) << entry.what;
        const QString lines = CollectedLines().join(QLatin1Char('\n'));
        EXPECT_EQ(lines.count(QStringLiteral("instrument s/n 23")), entry.shortAsked) << entry.what;
        EXPECT_EQ(lines.count(QStringLiteral("instrument s/n 123")), entry.longAsked) << entry.what;
        if (entry.error.isEmpty()) {
            EXPECT_FALSE(lines.contains(QStringLiteral("Cannot "))) << entry.what;
        } else {
            EXPECT_EQ(lines.count(entry.error), 1) << entry.what << ": " << lines.toStdString();
        }
    }
}

TEST_F(SC_InstrumentCommandsTest, FinderAndLockReachTheNamedInstrumentAndReportAMissingOne)
{
    struct Case
    {
        const char* what;
        std::function<bool()> command;
        bool result;
        QStringList shortCalls;
        QStringList longCalls;
        QString error; // empty: none
    };
    const Case cases[] = {
        {"finder on a bare name",
         [] { return System().InstrumentFinder(QStringLiteral("23")); },
         true,
         {QStringLiteral("Finder 1")},
         {},
         QString()},
        {"finder on a channel",
         [] { return System().InstrumentFinder(QStringLiteral("123<ch2>")); },
         true,
         {},
         {QStringLiteral("Finder 2")},
         QString()},
        {"finder on an external input",
         [] { return System().InstrumentFinder(QStringLiteral("123<ext1>")); },
         true,
         {},
         {QStringLiteral("Finder 1")},
         QString()},
        {"finder on an unknown name",
         [] { return System().InstrumentFinder(QStringLiteral("3<ch1>")); },
         false,
         {},
         {},
         QStringLiteral("Cannot execute InstrumentFinder command.")},
        {"lock",
         [] { return System().LockFrontPanel(QStringLiteral("123"), true); },
         true,
         {},
         {QStringLiteral("LockFrontPanel 1")},
         QString()},
        {"unlock",
         [] { return System().LockFrontPanel(QStringLiteral("23"), false); },
         true,
         {QStringLiteral("LockFrontPanel 0")},
         {},
         QString()},
        {"lock of an unknown name",
         [] { return System().LockFrontPanel(QStringLiteral("3"), true); },
         false,
         {},
         {},
         QStringLiteral("Cannot lock/unlock the Front Panel for '3'")},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(entry.command(), entry.result) << entry.what;
        EXPECT_EQ(CallsOf(*m_short), entry.shortCalls) << entry.what;
        EXPECT_EQ(CallsOf(*m_long), entry.longCalls) << entry.what;
        const QString lines = CollectedLines().join(QLatin1Char('\n'));
        if (entry.error.isEmpty()) {
            EXPECT_FALSE(lines.contains(QStringLiteral("Cannot ")))
                << entry.what << ": " << lines.toStdString();
        } else {
            EXPECT_TRUE(lines.contains(entry.error)) << entry.what << ": " << lines.toStdString();
        }
    }
}

TEST_F(SC_InstrumentCommandsTest, LockingTellsTheWindowsAndUnlockingOnlyEnablesAgain)
{
    QSignalSpy enable(&System(), &SC_SystemConfiguration::sig_enableConfigurables);
    QSignalSpy updated(&System(), &SC_SystemConfiguration::sig_updateInstruments);
    const QStringList resources = System().ChannelNames(QStringLiteral("123"), true, true, false);
    ASSERT_FALSE(resources.isEmpty());
    for (const bool lock : {true, false}) {
        enable.clear();
        updated.clear();
        ASSERT_TRUE(System().LockFrontPanel(QStringLiteral("123"), lock));
        ASSERT_EQ(enable.size(), 1) << lock;
        EXPECT_EQ(enable.first().at(0).toStringList(), resources);
        EXPECT_EQ(enable.first().at(1).toBool(), lock);
        EXPECT_EQ(updated.size(), lock ? 1 : 0);
    }
    enable.clear();
    EXPECT_FALSE(System().LockFrontPanel(QStringLiteral("12"), true));
    EXPECT_EQ(enable.size(), 0);
}

TEST_F(SC_InstrumentCommandsTest, AttributeWritesSignalTheUpdatedInstrumentsAndTheAttributesOwnNews)
{
    struct Case
    {
        const char* what;
        QStringList resources;
        QString attribute;
        bool longBusy; // a busy instrument refuses the write
        bool result;
        QStringList updated; // empty: no signal
        bool unitsChanged;
        bool inputChanged;
        qsizetype shortWrites;
    };
    const QStringList both{QStringLiteral("23<ch1>"), QStringLiteral("123<ch1>"), QStringLiteral("123<ch2>")};
    const QString units = QStringLiteral("chUnits");
    const Case cases[] = {
        {"units on both",
         both,
         units,
         false,
         true,
         {QStringLiteral("23"), QStringLiteral("123")},
         true,
         false,
         1},
        // The failing second instrument is the last asked: the first one is
        // still updated.
        {"units, the second instrument failing",
         both,
         units,
         true,
         false,
         {QStringLiteral("23")},
         true,
         false,
         1},
        // A failed server is asked nothing more.
        {"units, the first instrument failing",
         {QStringLiteral("123<ch1>"), QStringLiteral("23<ch1>")},
         units,
         true,
         false,
         {},
         false,
         false,
         0},
        {"input",
         {QStringLiteral("123<ch1>")},
         QStringLiteral("input"),
         false,
         true,
         {QStringLiteral("123")},
         false,
         true,
         0},
        {"another attribute",
         {QStringLiteral("23<ch2>")},
         QStringLiteral("chOffset"),
         false,
         true,
         {QStringLiteral("23")},
         false,
         false,
         1},
        {"only unknown instruments", {QStringLiteral("3<ch1>")}, units, false, true, {}, false, false, 0},
        {"a bare instrument name",
         {QStringLiteral("23<ch1>"), QStringLiteral("123")},
         units,
         false,
         false,
         {},
         false,
         false,
         1},
    };
    for (const Case& entry : cases) {
        m_long->Machine().SetBusy(entry.longBusy);
        const qsizetype shortWrites = m_short->Recorded().writes.size();
        QSignalSpy updated(&System(), &SC_SystemConfiguration::sig_updateInstruments);
        QSignalSpy units(&System(), &SC_SystemConfiguration::sig_channelUnitsChanged);
        QSignalSpy input(&System(), &SC_SystemConfiguration::sig_inputAttributeValueChanged);
        EXPECT_EQ(System().SetAttributeValues(entry.resources, entry.attribute, QStringLiteral("V")),
                  entry.result)
            << entry.what;
        if (entry.updated.isEmpty()) {
            EXPECT_EQ(updated.size(), 0) << entry.what;
        } else {
            ASSERT_EQ(updated.size(), 1) << entry.what;
            EXPECT_EQ(updated.first().first().toStringList(), entry.updated) << entry.what;
        }
        ASSERT_EQ(units.size(), entry.unitsChanged ? 1 : 0) << entry.what;
        if (entry.unitsChanged) {
            // Every resource given, also those of the instrument that failed.
            EXPECT_EQ(units.first().at(0).toStringList(), entry.resources) << entry.what;
            EXPECT_EQ(units.first().at(1).toString(), QStringLiteral("V"));
        }
        EXPECT_EQ(m_short->Recorded().writes.size() - shortWrites, entry.shortWrites) << entry.what;
        // The input's news come later, from the event loop.
        EXPECT_EQ(input.size(), 0) << entry.what;
        if (entry.inputChanged) {
            EXPECT_TRUE(input.wait(5000)) << entry.what;
        }
    }
    EXPECT_TRUE(CollectedLines()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("Attribute can't be set, some cuids are invalid.")));
}

// The commands of the single-shot procedure reach only the instrument of
// their configuration, and its recovery information goes to the server
// and comes back as it was sent; a text that is no tree is refused and
// leaves the stored information.
TEST_F(SC_InstrumentCommandsTest, ProcedureCommandsAndRecoveryInformationReachTheirInstrumentOnly)
{
    SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(QStringLiteral("23"));
    ASSERT_NE(configuration, nullptr);
    // The server puts the instrument's name in front of an unlock's message.
    m_short->Scripted().reply = QStringLiteral("[info=[status=663554][msg=\"Unlocking\"]]");
    const int stops = m_short->Machine().StopCount();
    const int otherStops = m_long->Machine().StopCount();
    EXPECT_EQ(configuration->Continue(), 0);
    EXPECT_EQ(configuration->Unlock(), 0);
    EXPECT_EQ(configuration->Stop(), 0);
    EXPECT_EQ(CallsOf(*m_short), (QStringList{QStringLiteral("Continue"), QStringLiteral("Unlock")}));
    EXPECT_EQ(m_short->Machine().StopCount(), stops + 1);
    EXPECT_EQ(CallsOf(*m_long), QStringList());
    EXPECT_EQ(m_long->Machine().StopCount(), otherStops);

    const QString information = QStringLiteral(
        "[Rig 23=[start time last run=\"2026-12-21 04:41:00\"][delay offset=1.5e-09][delay scale=2]"
        "[ActiveChannels=\"1,2\"]]");
    EXPECT_EQ(configuration->SetRecoveryInfo(information), 0);
    QString read;
    EXPECT_EQ(configuration->GetRecoveryInfo(read), 0);
    const std::unique_ptr<Z_Property> sent = Z_Property::FromText(information.toLatin1().constData());
    const std::unique_ptr<Z_Property> back = Z_Property::FromText(read.toLatin1().constData());
    ASSERT_NE(back, nullptr) << read.toStdString();
    Z_String sentText;
    Z_String backText;
    sent->AsString(sentText);
    back->AsString(backText);
    EXPECT_STREQ(sentText.Data(), backText.Data());
    QString other;
    EXPECT_EQ(System().InstrumentConfiguration(QStringLiteral("123"))->GetRecoveryInfo(other), 0);
    EXPECT_FALSE(other.contains(QStringLiteral("Rig 23"))) << other.toStdString();

    EXPECT_NE(configuration->SetRecoveryInfo(QStringLiteral("no tree")), 0);
    EXPECT_EQ(configuration->GetRecoveryInfo(read), 0);
    EXPECT_TRUE(read.contains(QStringLiteral("delay scale"))) << read.toStdString();
}

} // namespace

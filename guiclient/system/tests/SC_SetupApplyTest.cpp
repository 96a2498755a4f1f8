#include "SC_ChannelSetup.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_InstrumentSetup.h"
#include "SC_SetupManager.h"
#include "SC_SystemConfiguration.h"
#include "SC_SystemFixture.h"
#include "SC_TimebaseSetup.h"
#include "SC_TriggerSetup.h"
#include "SC_TriggerSourceSetup.h"
#include "ScriptedInstrument.h"
#include "Z_Property.h"

#include <QApplication>
#include <QErrorMessage>
#include <QSignalSpy>
#include <QTextEdit>

#include <array>
#include <memory>
#include <optional>

namespace {

// Two channels sharing channel setup "C", a timebase and a trigger whose
// two external inputs share the source setup "S".
const char* const baseSetup =
    "[instrumentSetup=[I=[channels=2][model=\"KX996\"][instrComment=\"c\"]"
    "[channelConfig=[channel=1][channelSetup=[C=[fs=5][chComment=\"x\"]]]]"
    "[channelConfig=[channel=2][chSetupName=\"C\"]]"
    "[timebaseConfig=[timebaseSetup=[T=[sr=1.0]]]]"
    "[triggerConfig=[triggerSetup=[R=[trSources=2]"
    "[trSourceConfig=[trSource=\"ext1\"][trSourceSetup=[S=[trSrcEnabled=\"Off\"][level=2]]]]"
    "[trSourceConfig=[trSource=\"ext2\"][trSrcSetupName=\"S\"]]]]]]]";

// The setups of the scripted instruments "23" and "123" (a bare substring
// test mixes them up) applied through the system configuration.
class SC_SetupApplyTest : public SC_SystemFixture
{
protected:
    void SetUp() override
    {
        SC_SystemFixture::SetUp();
        m_instruments = {&AddScripted(23), &AddScripted(123)};
        StartLocal();
        m_base = Instantiate(baseSetup);
        ASSERT_NE(m_base, nullptr);
        Keep(std::make_unique<SC_ChannelSetup>(*Tree("[x=[fs=2][chComment=\"d\"]]")->Children(),
                                               QStringLiteral("D")));
        Keep(std::make_unique<SC_TriggerSourceSetup>(
            *Tree("[x=[trSrcEnabled=\"Off\"][level=7][trSrcComment=\"n\"]]")->Children(),
            QStringLiteral("N")));
        Keep(std::make_unique<SC_TriggerSourceSetup>(
            *Tree("[x=[trSrcEnabled=\"On\"][level=9][trSrcComment=\"e\"]]")->Children(),
            QStringLiteral("E")));
        Keep(std::make_unique<SC_TimebaseSetup>(*Tree("[x=[sr=2.0][tbComment=\"t\"]]")->Children(),
                                                QStringLiteral("T2")));
        auto* source = static_cast<SC_TriggerSourceSetup*>(
            SC_SetupManager::instance()->Find(QStringLiteral("SC_TriggerSourceSetup"), QStringLiteral("N")));
        Keep(std::make_unique<SC_TriggerSetup>(
            *Tree("[x=[trSources=1][trComment=\"r\"]]")->Children(), QStringLiteral("R2"),
            QList<SC_TriggerSetup::Entry>{{QStringLiteral("ext1"), source}}));
        // Kept through the removal of the unused setups between cases.
        SC_SetupManager& manager = *SC_SetupManager::instance();
        manager.Find(QStringLiteral("SC_TimebaseSetup"), QStringLiteral("T2"))->SetOrigin(2);
        manager.Find(QStringLiteral("SC_TriggerSetup"), QStringLiteral("R2"))->SetOrigin(2);
        manager.Find(QStringLiteral("SC_ChannelSetup"), QStringLiteral("D"))->SetOrigin(2);
        manager.Find(QStringLiteral("SC_TriggerSourceSetup"), QStringLiteral("N"))->SetOrigin(2);
        manager.Find(QStringLiteral("SC_TriggerSourceSetup"), QStringLiteral("E"))->SetOrigin(2);
        ResetSetups();
    }

    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->hide();
        }
        SC_SystemFixture::TearDown();
    }

    static std::unique_ptr<Z_Property> Tree(const char* text) { return Z_Property::FromText(text); }

    static SC_InstrumentSetup* Instantiate(const char* text)
    {
        std::unique_ptr<Z_Property> root = Tree(text);
        const Z_Property* definition = root->MetaProperty("instrumentSetup", -1)->Children();
        return SC_InstrumentSetup::instantiate(*root, *definition,
                                               QString::fromLatin1(definition->Name().Data()), 0, nullptr);
    }

    static void Keep(std::unique_ptr<SC_SetupA> setup)
    {
        SC_SetupManager::instance()->Keep(std::move(setup));
    }

    // Both instruments back on the base setup, the copies of former cases
    // removed; what they were asked so far is forgotten.
    void ResetSetups()
    {
        for (const char* name : {"23", "123"}) {
            ASSERT_EQ(System().InstrumentConfiguration(QLatin1String(name))->SetSetup(m_base), 0);
        }
        System().ForAllSetupClasses(true);
        ConfiguresSinceLastLook();
        CollectedLines();
    }

    // The name of the setup an instrument uses for a part: a channel
    // ("ch1") or a trigger source ("ext1").
    static QString PartOf(const QString& instrument, const QString& key)
    {
        const SC_InstrumentSetup* setup = System().InstrumentConfiguration(instrument)->Setup();
        if (key.startsWith(QLatin1String("ch"))) {
            return setup->ChannelSetupName(key.mid(2).toInt());
        }
        const SC_TriggerSourceSetup* source = setup->TriggerSetup()->TriggerSourceSetup(key);
        return source != nullptr ? source->Name() : QString();
    }

    // The configurations sent to "23" and "123" since the last look.
    QList<int> ConfiguresSinceLastLook()
    {
        QList<int> counts;
        for (int index = 0; index < 2; ++index) {
            const QStringList calls = m_instruments[index]->Recorded().calls;
            counts.append(
                static_cast<int>(calls.mid(m_seen[index]).filter(QStringLiteral("Configure ")).size()));
            m_seen[index] = calls.size();
        }
        return counts;
    }

    std::array<ScriptedInstrument*, 2> m_instruments{};
    std::array<qsizetype, 2> m_seen{};
    SC_InstrumentSetup* m_base = nullptr;
};

TEST_F(SC_SetupApplyTest, PartSetupsGoToTheInstrumentTheirWholeNameNames)
{
    struct Case
    {
        const char* what;
        const char* className;
        const char* setup;
        QStringList resources;
        // "instrument:part=setup" after the apply.
        QStringList parts;
        std::optional<QStringList> updated; // no value: no signal
        QList<int> configures;
        int successLines;
        int badChannels;
    };
    const Case cases[] = {
        {"channel setup on both",
         "SC_ChannelSetup",
         "D",
         {QStringLiteral("23<ch1>"), QStringLiteral("123<ch2>")},
         {QStringLiteral("23:ch1=D"), QStringLiteral("23:ch2=C"), QStringLiteral("123:ch1=C"),
          QStringLiteral("123:ch2=D")},
         QStringList{QStringLiteral("23"), QStringLiteral("123")},
         {1, 1},
         2,
         0},
        {"trigger source setup on both",
         "SC_TriggerSourceSetup",
         "N",
         {QStringLiteral("23<ext1>"), QStringLiteral("123<ext2>")},
         {QStringLiteral("23:ext1=N"), QStringLiteral("23:ext2=S"), QStringLiteral("123:ext1=S"),
          QStringLiteral("123:ext2=N")},
         QStringList{QStringLiteral("23"), QStringLiteral("123")},
         {1, 1},
         2,
         0},
        {"trigger source setup on both, the longer name first",
         "SC_TriggerSourceSetup",
         "N",
         {QStringLiteral("123<ext1>"), QStringLiteral("23<ext2>"), QStringLiteral("123<ext2>")},
         {QStringLiteral("23:ext1=S"), QStringLiteral("23:ext2=N"), QStringLiteral("123:ext1=N"),
          QStringLiteral("123:ext2=N")},
         QStringList{QStringLiteral("123"), QStringLiteral("23")},
         {1, 1},
         2,
         0},
        {"channel setup the instrument already has",
         "SC_ChannelSetup",
         "C",
         {QStringLiteral("23<ch1>")},
         {QStringLiteral("23:ch1=C")},
         QStringList{QStringLiteral("23")},
         {0, 0},
         0,
         0},
        {"channel setup on bad channels beside a good one",
         "SC_ChannelSetup",
         "D",
         {QStringLiteral("23<ch0>"), QStringLiteral("23<ch3>"), QStringLiteral("23<ch2>")},
         {QStringLiteral("23:ch1=C"), QStringLiteral("23:ch2=D")},
         QStringList{QStringLiteral("23")},
         {1, 0},
         1,
         2},
        {"channel setup after an unknown instrument",
         "SC_ChannelSetup",
         "D",
         {QStringLiteral("999<ch1>"), QStringLiteral("123<ch1>")},
         {QStringLiteral("123:ch1=D")},
         QStringList{QStringLiteral("123")},
         {0, 1},
         1,
         0},
        // An unknown instrument ends the trigger source walk where it is.
        {"trigger source setup after an unknown instrument",
         "SC_TriggerSourceSetup",
         "N",
         {QStringLiteral("999<ext1>"), QStringLiteral("23<ext1>")},
         {QStringLiteral("23:ext1=S")},
         std::nullopt,
         {0, 0},
         0,
         0},
        {"unknown setup name",
         "SC_ChannelSetup",
         "Z",
         {QStringLiteral("23<ch1>")},
         {QStringLiteral("23:ch1=C")},
         std::nullopt,
         {0, 0},
         0,
         0},
    };
    for (const Case& entry : cases) {
        ResetSetups();
        QSignalSpy updated(&System(), &SC_SystemConfiguration::sig_updateInstruments);
        System().SetSetup(QLatin1String(entry.className), QLatin1String(entry.setup), entry.resources);
        for (const QString& part : entry.parts) {
            const QString instrument = part.section(QLatin1Char(':'), 0, 0);
            const QString key = part.section(QLatin1Char(':'), 1).section(QLatin1Char('='), 0, 0);
            EXPECT_EQ(instrument + QLatin1Char(':') + key + QLatin1Char('=') + PartOf(instrument, key), part)
                << entry.what;
        }
        if (entry.updated.has_value()) {
            ASSERT_EQ(updated.size(), 1) << entry.what;
            EXPECT_EQ(updated.first().first().toStringList(), *entry.updated) << entry.what;
        } else {
            EXPECT_EQ(updated.size(), 0) << entry.what;
        }
        EXPECT_EQ(ConfiguresSinceLastLook(), entry.configures) << entry.what;
        const QString lines = CollectedLines().join(QLatin1Char('\n'));
        EXPECT_EQ(lines.count(QStringLiteral(" done, instrument ")), entry.successLines)
            << entry.what << ": " << lines.toStdString();
        EXPECT_EQ(lines.count(QStringLiteral("Setup affectation failed, bad channel id.")), entry.badChannels)
            << entry.what;
    }
}

TEST_F(SC_SetupApplyTest, InstrumentsSharingASetupShareTheNewOneAfterATimebaseOrTriggerSetup)
{
    struct Case
    {
        const char* className;
        const char* setup;
        QStringList instruments;
        std::optional<QStringList> updated; // no value: no signal
        QList<int> configures;
    };
    const Case cases[] = {
        {"SC_TimebaseSetup",
         "T2",
         {QStringLiteral("23"), QStringLiteral("123")},
         QStringList{QStringLiteral("23"), QStringLiteral("123")},
         {1, 1}},
        {"SC_TriggerSetup",
         "R2",
         {QStringLiteral("123"), QStringLiteral("999"), QStringLiteral("23")},
         QStringList{QStringLiteral("123"), QStringLiteral("23")},
         {1, 1}},
        // The setup the instruments already have: nothing to send.
        {"SC_TimebaseSetup", "T", {QStringLiteral("23")}, QStringList{QStringLiteral("23")}, {0, 0}},
        {"SC_TriggerSetup", "Z", {QStringLiteral("23")}, std::nullopt, {0, 0}},
    };
    for (const Case& entry : cases) {
        ResetSetups();
        QSignalSpy updated(&System(), &SC_SystemConfiguration::sig_updateInstruments);
        System().SetSetup(QLatin1String(entry.className), QLatin1String(entry.setup), entry.instruments);
        const SC_InstrumentSetup* first = System().InstrumentConfiguration(QStringLiteral("23"))->Setup();
        const SC_InstrumentSetup* second = System().InstrumentConfiguration(QStringLiteral("123"))->Setup();
        if (entry.configures == QList<int>{1, 1}) {
            EXPECT_EQ(first, second) << entry.setup;
            EXPECT_NE(first, m_base) << entry.setup;
            const SC_SetupA* part = QLatin1String(entry.className) == QLatin1String("SC_TimebaseSetup")
                                        ? static_cast<const SC_SetupA*>(first->TimebaseSetup())
                                        : static_cast<const SC_SetupA*>(first->TriggerSetup());
            EXPECT_EQ(part->Name(), QLatin1String(entry.setup));
            // The base setup the instruments shared is left as it was.
            EXPECT_EQ(m_base->TimebaseSetup()->Name(), QStringLiteral("T"));
            EXPECT_EQ(m_base->TriggerSetup()->Name(), QStringLiteral("R"));
        } else {
            EXPECT_EQ(first, m_base) << entry.setup;
        }
        if (entry.updated.has_value()) {
            ASSERT_EQ(updated.size(), 1) << entry.setup;
            EXPECT_EQ(updated.first().first().toStringList(), *entry.updated) << entry.setup;
        } else {
            EXPECT_EQ(updated.size(), 0) << entry.setup;
        }
        EXPECT_EQ(ConfiguresSinceLastLook(), entry.configures) << entry.setup;
        EXPECT_EQ(CollectedLines().join(QLatin1Char('\n')).count(QStringLiteral(" done, instrument ")),
                  entry.configures.first() + entry.configures.last())
            << entry.setup;
    }
}

TEST_F(SC_SetupApplyTest, SendingConfigurationsSkipsUnknownNamesAndStopsAtTheFirstRefusal)
{
    struct Case
    {
        const char* what;
        QStringList names;
        bool longBusy; // a busy instrument refuses its configuration
        bool refresh;
        bool succeeds;
        QList<int> configures;
    };
    const Case cases[] = {
        {"unknown names only", {QStringLiteral("999"), QStringLiteral("3")}, false, false, true, {0, 0}},
        {"unknown among known",
         {QStringLiteral("999"), QStringLiteral("123"), QStringLiteral("23")},
         false,
         true,
         true,
         {1, 1}},
        {"the first refusing", {QStringLiteral("123"), QStringLiteral("23")}, true, false, false, {0, 0}},
    };
    for (const Case& entry : cases) {
        ResetSetups();
        m_instruments[1]->Machine().SetBusy(entry.longBusy);
        QSignalSpy states(&System(), qOverload<>(&SC_SystemConfiguration::sig_instrumentsState));
        EXPECT_EQ(System().SendConfigurations(entry.names, entry.refresh) == 0, entry.succeeds) << entry.what;
        EXPECT_EQ(ConfiguresSinceLastLook(), entry.configures) << entry.what;
        EXPECT_EQ(states.size(), entry.refresh ? 1 : 0) << entry.what;
        m_instruments[1]->Machine().SetBusy(false);
    }
}

TEST_F(SC_SetupApplyTest, AnEnabledSourceSetupMovesOnADigitizerAndLeavesASwitchedOffCopyBehind)
{
    struct Case
    {
        const char* setup;
        QString firstAfterSecond; // what the first input uses once the second got the setup
        bool firstEnabled;
    };
    for (const Case& entry :
         {Case{"E", QStringLiteral("E$"), false}, Case{"N", QStringLiteral("N"), false}}) {
        ResetSetups();
        const QString name = QLatin1String(entry.setup);
        System().SetSetup(QStringLiteral("SC_TriggerSourceSetup"), name, {QStringLiteral("23<ext1>")});
        EXPECT_EQ(PartOf(QStringLiteral("23"), QStringLiteral("ext1")), name);
        System().SetSetup(QStringLiteral("SC_TriggerSourceSetup"), name, {QStringLiteral("23<ext2>")});
        EXPECT_EQ(PartOf(QStringLiteral("23"), QStringLiteral("ext2")), name) << entry.setup;
        EXPECT_EQ(PartOf(QStringLiteral("23"), QStringLiteral("ext1")), entry.firstAfterSecond)
            << entry.setup;
        const SC_TriggerSourceSetup* first = System()
                                                 .InstrumentConfiguration(QStringLiteral("23"))
                                                 ->Setup()
                                                 ->TriggerSourceSetup(QStringLiteral("ext1"));
        EXPECT_EQ(first->IsEnabled(), entry.firstEnabled) << entry.setup;
        // The other instrument keeps its setup.
        EXPECT_EQ(System().InstrumentConfiguration(QStringLiteral("123"))->Setup(), m_base);
    }
}

TEST_F(SC_SetupApplyTest, AnInstrumentSetupOfAnotherModelIsShownInTheModelCheckBox)
{
    SC_InstrumentSetup* other = Instantiate(QByteArray(baseSetup)
                                                .replace("[I=", "[J=")
                                                .replace("\"KX996\"", "\"KX823\"")
                                                .replace("level=2", "level=3")
                                                .constData());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->Model(), QStringLiteral("KX823"));
    other->SetOrigin(2);
    const auto entryOf = [](const char* name) {
        return QStringLiteral("%1 (KX996)")
            .arg(System().InstrumentConfiguration(QLatin1String(name))->IdentityName());
    };
    struct Case
    {
        const char* setup;
        QStringList instruments;
        QString text; // empty: no box
    };
    const QString head = QStringLiteral("Applied setup is from a different instrument model! Coercions are "
                                        "likely in the following instrument");
    const Case cases[] = {
        {"J", {QStringLiteral("23")}, head + QStringLiteral(":\n") + entryOf("23")},
        {"J",
         {QStringLiteral("23"), QStringLiteral("999"), QStringLiteral("123")},
         head + QStringLiteral("s:\n") + entryOf("23") + QLatin1Char('\n') + entryOf("123")},
        {"I", {QStringLiteral("23"), QStringLiteral("123")}, QString()},
    };
    for (const Case& entry : cases) {
        ResetSetups();
        System().SetSetup(QStringLiteral("SC_InstrumentSetup"), QLatin1String(entry.setup),
                          entry.instruments);
        const QString lines = CollectedLines().join(QLatin1Char('\n'));
        EXPECT_EQ(lines.count(QStringLiteral("Set instrument setup (%1) to instrument ").arg(entry.setup)),
                  entry.instruments.size() - entry.instruments.count(QStringLiteral("999")));
        QErrorMessage* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QStringLiteral("Instrument model check")) {
                box = qobject_cast<QErrorMessage*>(widget);
            }
        }
        if (entry.text.isEmpty()) {
            EXPECT_FALSE(lines.contains(head)) << entry.setup;
            EXPECT_TRUE(box == nullptr || !box->isVisible());
            continue;
        }
        EXPECT_TRUE(lines.contains(entry.text)) << lines.toStdString();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->parent(), nullptr);
        const auto* shown = box->findChild<QTextEdit*>();
        ASSERT_NE(shown, nullptr);
        // One line per instrument, as in the log.
        EXPECT_EQ(shown->toPlainText(), entry.text);
        // The box is kept for the next mismatch.
        box->hide();
    }
}

} // namespace

#include "FailingAllocationsScope.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_ServerIdentity.h"
#include "IS_Status.h"
#include "MV_StatusEmitter.h"
#include "MvISl5.h"
#include "SC_ChannelSetup.h"
#include "SC_Collector.h"
#include "SC_FailingFromProgress.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_InstrumentSetup.h"
#include "SC_LoadConfigurationList.h"
#include "SC_Options.h"
#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"
#include "SC_SystemFixture.h"
#include "SC_TimebaseSetup.h"
#include "SC_TriggerSetup.h"
#include "SC_TriggerSourceSetup.h"
#include "ScriptedInstrument.h"
#include "SettingHold.h"
#include "Z_Property.h"

#include <QApplication>
#include <QErrorMessage>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>

#include <array>
#include <functional>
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
        KeepPartSetups();
        ResetSetups();
    }

    // The part setups no instrument uses, kept through the removal of the
    // unused setups between cases.
    static void KeepPartSetups()
    {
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
        SC_SetupManager& manager = *SC_SetupManager::instance();
        manager.Find(QStringLiteral("SC_TimebaseSetup"), QStringLiteral("T2"))->SetOrigin(2);
        manager.Find(QStringLiteral("SC_TriggerSetup"), QStringLiteral("R2"))->SetOrigin(2);
        manager.Find(QStringLiteral("SC_ChannelSetup"), QStringLiteral("D"))->SetOrigin(2);
        manager.Find(QStringLiteral("SC_TriggerSourceSetup"), QStringLiteral("N"))->SetOrigin(2);
        manager.Find(QStringLiteral("SC_TriggerSourceSetup"), QStringLiteral("E"))->SetOrigin(2);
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

    // The base setup of another model, named "J" and kept between cases.
    static SC_InstrumentSetup* OtherModelSetup()
    {
        SC_InstrumentSetup* other = Instantiate(QByteArray(baseSetup)
                                                    .replace("[I=", "[J=")
                                                    .replace("\"KX996\"", "\"KX823\"")
                                                    .replace("level=2", "level=3")
                                                    .constData());
        if (other != nullptr) {
            other->SetOrigin(2);
        }
        return other;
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
        // The instruments done before it keep their new setup, and the
        // windows must hear of them.
        {"trigger source setup before an unknown instrument",
         "SC_TriggerSourceSetup",
         "N",
         {QStringLiteral("23<ext1>"), QStringLiteral("999<ext1>"), QStringLiteral("123<ext1>")},
         {QStringLiteral("23:ext1=N"), QStringLiteral("123:ext1=S")},
         QStringList{QStringLiteral("23")},
         {1, 0},
         1,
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
        QSignalSpy shown(SC_Collector::instance(), &MV_StatusEmitter::sig_setProgress);
        QSignalSpy hidden(SC_Collector::instance(), &MV_StatusEmitter::sig_resetProgress);
        System().SetSetup(QLatin1String(entry.className), QLatin1String(entry.setup), entry.resources);
        // A walk that showed its progress hides it again, however it ends.
        EXPECT_EQ(hidden.size(), shown.size()) << entry.what;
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

// A setup whose sending runs out of memory before it reached the instrument
// is not the instrument's: the configuration keeps the one the instrument
// holds, which a save would otherwise not write, and a later send would
// send the other. Qt's own allocations are served (Qt does not survive
// their failure).
TEST_F(SC_SetupApplyTest, ASetupWhoseSendingRunsOutOfMemoryStaysOffTheInstrument)
{
    SC_InstrumentConfiguration* configuration = System().InstrumentConfiguration(QStringLiteral("23"));
    ASSERT_EQ(configuration->Setup(), m_base);
    SC_InstrumentSetup* other = OtherModelSetup();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, m_base);
    {
        failing_allocations::uncountedObject = "libQt6";
        const failing_allocations::FailingAllocations failing(1);
        EXPECT_THROW(configuration->SetSetup(other), std::bad_alloc);
        failing_allocations::uncountedObject = nullptr;
    }
    EXPECT_TRUE(failing_allocations::failed);
    EXPECT_EQ(configuration->Setup(), m_base);
    EXPECT_EQ(ConfiguresSinceLastLook(), (QList<int>{0, 0}));
}

// A setup walk that runs out of memory after it announced its progress
// ends that progress, and the instrument keeps the setup it holds.
TEST_F(SC_SetupApplyTest, ASetupWalkThatRunsOutOfMemoryLeavesNoProgressBehind)
{
    struct Case
    {
        const char* className;
        const char* setup;
        QStringList names;
    };
    for (const Case& c : {Case{"SC_InstrumentSetup", "J", {QStringLiteral("23")}},
                          Case{"SC_ChannelSetup", "D", {QStringLiteral("23<ch1>")}},
                          Case{"SC_TimebaseSetup", "T2", {QStringLiteral("23")}},
                          Case{"SC_TriggerSetup", "R2", {QStringLiteral("23")}},
                          Case{"SC_TriggerSourceSetup", "N", {QStringLiteral("23<ext1>")}}}) {
        SCOPED_TRACE(c.className);
        ResetSetups();
        ASSERT_NE(OtherModelSetup(), nullptr);
        MV_StatusEmitter* emitter = System().StatusEmitter();
        QSignalSpy announced(emitter, &MV_StatusEmitter::sig_setProgress);
        QSignalSpy reset(emitter, &MV_StatusEmitter::sig_resetProgress);
        bool outOfMemory = false;
        {
            const SC_FailingFromProgress failing(*emitter, 0);
            try {
                System().SetSetup(QLatin1String(c.className), QLatin1String(c.setup), c.names);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        }
        EXPECT_TRUE(outOfMemory);
        EXPECT_EQ(announced.size(), 1);
        EXPECT_EQ(reset.size(), 1);
        EXPECT_EQ(System().InstrumentConfiguration(QStringLiteral("23"))->Setup(), m_base);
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
    SC_InstrumentSetup* other = OtherModelSetup();
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->Model(), QStringLiteral("KX823"));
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
        // The line holds the text's line feeds escaped, as one line.
        EXPECT_TRUE(lines.contains(QString(entry.text).replace(QLatin1Char('\n'), QStringLiteral("\\n"))))
            << lines.toStdString();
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

// A listener of the setup's announcement may end the library: the model
// check after it belongs to the ended system and is not made.
TEST_F(SC_SetupApplyTest, ALibraryEndedByTheSetupsAnnouncementMakesNoModelCheck)
{
    ASSERT_NE(OtherModelSetup(), nullptr);
    int ended = 0;
    QObject::connect(&System(), &SC_SystemConfiguration::sig_updateInstruments, [&ended] {
        ++ended;
        SC_SystemConfiguration::Destroy();
    });
    System().SetSetup(QStringLiteral("SC_InstrumentSetup"), QStringLiteral("J"), {QStringLiteral("23")});
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(SC_SystemConfiguration::Exists());
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_NE(widget->windowTitle(), QStringLiteral("Instrument model check"));
    }
}

// A host that shows the progress of a walk over the instruments in a modal
// dialog runs the event loop at each step, where the lost connection that
// the instrument before told of comes. A listener of the connection error
// may end the library, whose instruments the walk goes on with: the error is
// told once the walk is over.
TEST_F(SC_SetupApplyTest, AConnectionErrorWaitsOutTheProgressOfASetupWalk)
{
    SC_InstrumentSetup* other =
        Instantiate(QByteArray(baseSetup).replace("[I=", "[J=").replace("level=2", "level=3").constData());
    ASSERT_NE(other, nullptr);
    other->SetOrigin(2);
    m_instruments[0]->Scripted().reply = QStringLiteral("[error=[status=-2146807795][msg=\"lost\"]]");
    int ended = 0;
    int steps = 0;
    const QMetaObject::Connection listener =
        QObject::connect(&System(), &SC_SystemConfiguration::sig_ServerConnectionError, [&ended] {
            ++ended;
            SC_SystemConfiguration::Destroy();
        });
    const QMetaObject::Connection dialog = QObject::connect(
        SC_Collector::instance(), &MV_StatusEmitter::sig_progress, SC_Collector::instance(), [&steps] {
            ++steps;
            QEventLoop loop;
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            loop.exec();
        });
    System().SetSetup(QStringLiteral("SC_InstrumentSetup"), QStringLiteral("J"),
                      {QStringLiteral("23"), QStringLiteral("123")});
    QObject::disconnect(dialog);
    m_instruments[0]->Scripted().reply.clear();
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(ended, 0);
    ASSERT_TRUE(SC_SystemConfiguration::Exists());
    EXPECT_EQ(System().InstrumentConfiguration(QStringLiteral("123"))->Setup()->Name(), QStringLiteral("J"));
    // Told once the walk is over, at the latest with the next poll.
    for (int round = 0; round < 50 && ended == 0; ++round) {
        QEventLoop pass;
        QTimer::singleShot(100, &pass, &QEventLoop::quit);
        pass.exec();
    }
    QObject::disconnect(listener);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(SC_SystemConfiguration::Exists());
}

// A host's dialog that shows a setup walk's progress runs the event loop,
// where another of its windows may load a configuration: a load that ends
// unapplied lets go of every setup no instrument uses, as the one the walk
// applies is before its first step. The walk applies it all the same.
TEST_F(SC_SetupApplyTest, ALoadEndedUnappliedInAWalksProgressLeavesTheSetupItApplies)
{
    // A configuration of the simulated instruments, which the scripted ones
    // cannot give.
    SC_Options& options = *SC_Options::instance();
    QStringList simulated;
    for (const QString& name : System().InstrumentNames()) {
        if (name != QLatin1String("23") && name != QLatin1String("123")) {
            simulated.append(System().ChannelNames(name, true, true, false));
        }
    }
    options.SetSelectedResources(simulated);
    const QString path = PathOf(QStringLiteral("walk.MvConfig"));
    ASSERT_EQ(System().SaveConfiguration(path), 0);
    options.SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 1);
    options.SetValue(QStringLiteral("General/SystemConfiguration/HideDialogIfExactMatch"), 0);
    const SettingHold declined(
        &SC_SystemConfiguration::SetLoadDialogHook,
        [](SC_LoadConfigurationList&, const QString&, QWidget*) { return 0; }, nullptr);
    const auto setupOf = [](const QString& instrument) {
        return System().InstrumentConfiguration(instrument)->Setup();
    };
    struct Case
    {
        const char* className;
        const char* name;
        QStringList names;
        std::function<QString()> applied;
    };
    const Case cases[] = {
        {"SC_InstrumentSetup",
         "K",
         {QStringLiteral("23"), QStringLiteral("123")},
         [setupOf] { return setupOf(QStringLiteral("123"))->Name(); }},
        {"SC_TimebaseSetup",
         "T2",
         {QStringLiteral("23"), QStringLiteral("123")},
         [setupOf] { return setupOf(QStringLiteral("123"))->TimebaseSetup()->Name(); }},
        {"SC_TriggerSetup",
         "R2",
         {QStringLiteral("23"), QStringLiteral("123")},
         [setupOf] { return setupOf(QStringLiteral("123"))->TriggerSetup()->Name(); }},
        {"SC_ChannelSetup",
         "D",
         {QStringLiteral("23<ch1>"), QStringLiteral("123<ch1>")},
         [] { return PartOf(QStringLiteral("123"), QStringLiteral("ch1")); }},
        {"SC_TriggerSourceSetup",
         "N",
         {QStringLiteral("23<ext1>"), QStringLiteral("123<ext1>")},
         [] { return PartOf(QStringLiteral("123"), QStringLiteral("ext1")); }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.className);
        // The load of a case before let go of them.
        KeepPartSetups();
        SC_InstrumentSetup* own = Instantiate(
            QByteArray(baseSetup).replace("[I=", "[K=").replace("level=2", "level=4").constData());
        ASSERT_NE(own, nullptr);
        own->SetOrigin(2);
        ResetSetups();
        // Once: the load shows its own progress.
        std::optional<int32_t> loaded;
        const QMetaObject::Connection dialog =
            QObject::connect(System().StatusEmitter(), &MV_StatusEmitter::sig_progress, [&loaded, &path] {
                if (!loaded.has_value()) {
                    loaded = -1;
                    loaded = System().LoadConfiguration(path, nullptr);
                }
            });
        System().SetSetup(QLatin1String(entry.className), QLatin1String(entry.name), entry.names);
        QObject::disconnect(dialog);
        EXPECT_EQ(loaded, SC_Status::NoFileToLoad);
        EXPECT_EQ(entry.applied(), QLatin1String(entry.name));
    }
}

// A host that shows the lines of the system configuration's log in a modal
// box runs the event loop there, whose poll may drop the server of the
// instrument a setup walk is at, and where the user may end the library.
// The walk goes on with the instruments that are left, or ends with the
// library.
struct WalkReport
{
    const char* name;
    const char* className;
    const char* setup;
    QStringList names;
    const char* line;
    bool endsLibrary;
    // The first instrument is busy and refuses the setup.
    bool refused;
    // The success lines of the walk, the one that was shown included.
    int successLines;
};

void PrintTo(const WalkReport& report, std::ostream* out)
{
    *out << report.name;
}

class SC_SetupWalkReportTest : public SC_SetupApplyTest, public ::testing::WithParamInterface<WalkReport>
{
};

TEST_P(SC_SetupWalkReportTest, AListenerOfItsLogThatDropsTheServerOrEndsTheLibraryLeavesTheWalkSound)
{
    const WalkReport& report = GetParam();
    ASSERT_NE(OtherModelSetup(), nullptr);
    int shown = 0;
    int successLines = 0;
    // The information lines "Set ... setup (...", counted before the box
    // is shown.
    const QMetaObject::Connection success = QObject::connect(
        System().StatusEmitter(), &MV_StatusEmitter::sig_log, System().StatusEmitter(),
        [&successLines](const QString& line) {
            successLines +=
                line.startsWith(QLatin1Char('I')) && line.contains(QStringLiteral("\tSet ")) ? 1 : 0;
        });
    const QMetaObject::Connection box = OnFirstLogLine(QLatin1String(report.line), report.endsLibrary, shown);
    m_instruments[0]->Machine().SetBusy(report.refused);
    System().SetSetup(QLatin1String(report.className), QLatin1String(report.setup), report.names);
    m_instruments[0]->Machine().SetBusy(false);
    QObject::disconnect(success);
    QObject::disconnect(box);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(successLines, report.successLines);
    EXPECT_EQ(SC_SystemConfiguration::Exists(), !report.endsLibrary);
    if (!report.endsLibrary) {
        EXPECT_EQ(System().InstrumentCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, SC_SetupWalkReportTest,
    ::testing::Values(
        WalkReport{"InstrumentSetupDropped",
                   "SC_InstrumentSetup",
                   "J",
                   {QStringLiteral("23"), QStringLiteral("123")},
                   "Set instrument setup",
                   false,
                   false,
                   1},
        WalkReport{"InstrumentSetupEnded",
                   "SC_InstrumentSetup",
                   "J",
                   {QStringLiteral("23"), QStringLiteral("123")},
                   "Set instrument setup",
                   true,
                   false,
                   1},
        WalkReport{"ModelCheckEnded",
                   "SC_InstrumentSetup",
                   "J",
                   {QStringLiteral("23"), QStringLiteral("123")},
                   "different instrument model",
                   true,
                   false,
                   2},
        WalkReport{"InstrumentSetupRefusedEnded",
                   "SC_InstrumentSetup",
                   "J",
                   {QStringLiteral("23"), QStringLiteral("123")},
                   "failed",
                   true,
                   true,
                   0},
        WalkReport{"BadChannelDropped",
                   "SC_ChannelSetup",
                   "D",
                   {QStringLiteral("23<ch9>"), QStringLiteral("23<ch1>"), QStringLiteral("123<ch1>")},
                   "bad channel id",
                   false,
                   false,
                   0},
        WalkReport{"BadChannelEnded",
                   "SC_ChannelSetup",
                   "D",
                   {QStringLiteral("23<ch9>"), QStringLiteral("23<ch0>"), QStringLiteral("123<ch1>")},
                   "bad channel id",
                   true,
                   false,
                   0},
        WalkReport{"TimebaseDropped",
                   "SC_TimebaseSetup",
                   "T2",
                   {QStringLiteral("23"), QStringLiteral("123")},
                   "Set timebase setup",
                   false,
                   false,
                   1},
        WalkReport{"TimebaseEnded",
                   "SC_TimebaseSetup",
                   "T2",
                   {QStringLiteral("23"), QStringLiteral("123")},
                   "Set timebase setup",
                   true,
                   false,
                   1},
        WalkReport{"TriggerSourceEnded",
                   "SC_TriggerSourceSetup",
                   "N",
                   {QStringLiteral("23<ext1>"), QStringLiteral("123<ext1>")},
                   "Set trigger source setup",
                   true,
                   false,
                   1}),
    [](const ::testing::TestParamInfo<WalkReport>& info) { return std::string(info.param.name); });

// A setup that a busy instrument refuses is not its setup: it keeps the one
// it had, which a later sending of its configuration sends again.
TEST_F(SC_SetupApplyTest, ARefusedSetupLeavesTheInstrumentTheSetupItHad)
{
    SC_InstrumentSetup* other =
        Instantiate(QByteArray(baseSetup).replace("[I=", "[J=").replace("level=2", "level=3").constData());
    ASSERT_NE(other, nullptr);
    other->SetOrigin(2);
    struct Case
    {
        const char* className;
        const char* setup;
        QStringList names;
    };
    const Case cases[] = {
        {"SC_InstrumentSetup", "J", {QStringLiteral("23"), QStringLiteral("123")}},
        {"SC_TimebaseSetup", "T2", {QStringLiteral("23"), QStringLiteral("123")}},
        {"SC_ChannelSetup", "D", {QStringLiteral("23<ch1>"), QStringLiteral("123<ch1>")}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.setup);
        ResetSetups();
        m_instruments[1]->Machine().SetBusy(true);
        System().SetSetup(QLatin1String(entry.className), QLatin1String(entry.setup), entry.names);
        m_instruments[1]->Machine().SetBusy(false);
        EXPECT_NE(System().InstrumentConfiguration(QStringLiteral("23"))->Setup(), m_base);
        EXPECT_EQ(System().InstrumentConfiguration(QStringLiteral("123"))->Setup(), m_base);
        EXPECT_EQ(ConfiguresSinceLastLook(), (QList<int>{1, 0}));
        ASSERT_EQ(System().SendConfigurations({QStringLiteral("123")}, false), 0);
        const QStringList sent = m_instruments[1]->Recorded().calls.filter(QStringLiteral("Configure "));
        ASSERT_FALSE(sent.isEmpty());
        // The base setup, whose parts are written where they are first used.
        const QString text = QString(sent.last()).remove(QRegularExpression(QStringLiteral("\\s")));
        for (const char* part :
             {"instrumentSetup=[I=", "[T=[sr=1.]]", "[C=[fs=5]", "[S=[trSrcEnabled=\"Off\"][level=2]]"}) {
            EXPECT_TRUE(text.contains(QLatin1String(part))) << part << " in " << text.toStdString();
        }
    }
}

// A simulated digitizer, whose setups the system reads from the server.
class SC_SetupOnADigitizerTest : public SC_SystemFixture
{
protected:
    void SetUp() override
    {
        SC_SystemFixture::SetUp();
        StartLocal();
        m_name = System().InstrumentNames().first();
        m_digitizer = System().InstrumentConfiguration(m_name);
        ASSERT_NE(m_digitizer, nullptr);
    }

    QString Value(const char* attribute) const
    {
        QString text;
        EXPECT_TRUE(m_digitizer->GetAttrValue(QLatin1String(attribute), text));
        return text;
    }

    // A second client of the local server.
    struct OtherClient
    {
        static IC_ServerIdentity LocalServer()
        {
            IC_ServerIdentity identity;
            EXPECT_EQ(MvIC_ServerID(0, &identity), 0);
            return identity;
        }

        IC_IServer server{LocalServer()};
        QString connected = server.Connect();
        IC_IInstrument instrument{&server};
    };

    // A copy of a part the digitizer's setup holds, with one value
    // replaced, kept by the manager; the name of the setup it holds (an
    // equal one it held before keeps its own name).
    template <typename Part>
    static QString KeepChanged(const SC_SetupA& part, const QString& name, const char* key, double value)
    {
        Z_Property configuration(part.Configuration());
        Z_Property* node = configuration.Property(key, -1);
        EXPECT_NE(node, nullptr) << key;
        if (node != nullptr) {
            node->ReplaceValue(value);
        }
        return SC_SetupManager::instance()->Keep(std::make_unique<Part>(configuration, name))->Name();
    }

    QString m_name;
    SC_InstrumentConfiguration* m_digitizer = nullptr;
};

// A part setup is sent within a whole instrument setup: the settings that
// were written to the instrument after its setup was last read, by this
// client or by another one, stay as written; only the part changes.
TEST_F(SC_SetupOnADigitizerTest, APartSetupKeepsWhatWasWrittenSinceTheSetupWasRead)
{
    OtherClient other;
    ASSERT_EQ(other.connected, QString());
    IC_IInstrument& otherClient = other.instrument;
    const std::function<void(const QString&)> writers[] = {
        [this](const QString& fullScale) {
            ASSERT_TRUE(System().SetAttributeValues({m_name + QStringLiteral("<ch1>")},
                                                    QStringLiteral("chFullScale"), fullScale));
        },
        [&](const QString& fullScale) {
            ASSERT_EQ(otherClient.SetAttrValues(m_digitizer->Index(), {QStringLiteral("<ch1>chFullScale")},
                                                {fullScale}),
                      QString());
        },
    };
    const char* const fullScales[] = {"0.5", "1", "0.2", "0.1"};
    int step = 0;
    for (const auto& write : writers) {
        for (const char* part : {"SC_TimebaseSetup", "SC_ChannelSetup"}) {
            SCOPED_TRACE(testing::Message() << "writer " << (&write - writers) << ", " << part);
            ASSERT_TRUE(m_digitizer->ReadConfiguration());
            const SC_InstrumentSetup* setup = m_digitizer->Setup();
            ASSERT_NE(setup, nullptr);
            const QString name = QStringLiteral("changed%1").arg(step);
            QString kept;
            // The part differs from the one the digitizer has.
            const double frequency = Value("samplingFreq").toDouble() == 1e8 ? 5e7 : 1e8;
            const double otherScale = Value("<ch2>chFullScale") == QStringLiteral("2") ? 1.0 : 2.0;
            const bool timebase = QLatin1String(part) == QLatin1String("SC_TimebaseSetup");
            if (timebase) {
                kept =
                    KeepChanged<SC_TimebaseSetup>(*setup->TimebaseSetup(), name, "samplingFreq", frequency);
            } else {
                kept = KeepChanged<SC_ChannelSetup>(*setup->ChannelSetup(2), name, "chFullScale", otherScale);
            }
            const QString fullScale = QLatin1String(fullScales[step++]);
            write(fullScale);
            ASSERT_EQ(Value("<ch1>chFullScale"), fullScale);
            System().SetSetup(QLatin1String(part), kept,
                              {timebase ? m_name : m_name + QStringLiteral("<ch2>")});
            if (timebase) {
                EXPECT_EQ(Value("samplingFreq").toDouble(), frequency);
            } else {
                EXPECT_EQ(Value("<ch2>chFullScale").toDouble(), otherScale);
            }
            EXPECT_EQ(Value("<ch1>chFullScale"), fullScale);
        }
    }
}

// The texts another client wrote since the setup was read (names, units)
// come back unchanged with a part: the letters of Latin-1, brackets and
// quotes survive the client's 8-bit trees.
TEST_F(SC_SetupOnADigitizerTest, APartSetupKeepsTheTextsAnotherClientWrote)
{
    OtherClient other;
    ASSERT_EQ(other.connected, QString());
    IC_IInstrument& otherClient = other.instrument;
    const QStringList names{QStringLiteral("<ch1>channelName"), QStringLiteral("<ch1>chUnits")};
    const QStringList written{QStringLiteral("K\u00e4nal [\"\u00e9t\u00e9\"] ; a=b"),
                              QStringLiteral("\u00b5V")};
    ASSERT_EQ(otherClient.SetAttrValues(m_digitizer->Index(), names, written), QString());
    ASSERT_TRUE(m_digitizer->ReadConfiguration());
    const double frequency = Value("samplingFreq").toDouble() == 1e8 ? 5e7 : 1e8;
    const QString kept = KeepChanged<SC_TimebaseSetup>(*m_digitizer->Setup()->TimebaseSetup(),
                                                       QStringLiteral("texts"), "samplingFreq", frequency);
    System().SetSetup(QStringLiteral("SC_TimebaseSetup"), kept, {m_name});
    EXPECT_EQ(Value("samplingFreq").toDouble(), frequency);
    QStringList read;
    ASSERT_EQ(otherClient.GetAttrValues(m_digitizer->Index(), names, read), QString());
    EXPECT_EQ(read, written);
}

// A setup the digitizer takes only in part: what it holds then is its
// setup, not the one it was sent.
TEST_F(SC_SetupOnADigitizerTest, ASetupTakenInPartIsReadBackAsTheDigitizerHoldsIt)
{
    ASSERT_TRUE(m_digitizer->ReadConfiguration());
    const double frequency = Value("samplingFreq").toDouble() == 1e8 ? 5e7 : 1e8;
    Z_Property top("top");
    m_digitizer->Setup()->WriteInto(top, top);
    ASSERT_NE(top.Children(), nullptr);
    Z_String text;
    top.Children()->AsString(text);
    QByteArray changed(text.Data());
    changed.replace("[samplingFreq=", "[noSuchAttribute=1][samplingFreq=");
    changed.replace(QByteArray("[") + m_digitizer->Setup()->Name().toLatin1() + "=", "[partly=");
    std::unique_ptr<Z_Property> root = Z_Property::FromText(changed.constData());
    Z_Property* definition = root->MetaProperty("instrumentSetup.partly", -1);
    ASSERT_NE(definition, nullptr) << changed.constData();
    Z_Property* sampling = definition->Property("samplingFreq", -1);
    ASSERT_NE(sampling, nullptr);
    sampling->ReplaceValue(frequency);
    SC_InstrumentSetup* partly =
        SC_InstrumentSetup::instantiate(*root, *definition, QStringLiteral("partly"), 0, nullptr);
    ASSERT_NE(partly, nullptr);
    EXPECT_EQ(m_digitizer->SetSetup(partly), IS_Status::PropertyNotWritable);
    EXPECT_EQ(Value("samplingFreq").toDouble(), frequency);
    ASSERT_NE(m_digitizer->Setup(), nullptr);
    EXPECT_NE(m_digitizer->Setup(), partly);
    EXPECT_FALSE(m_digitizer->Setup()->TimebaseSetup()->Configuration().Property("noSuchAttribute", -1));
    const Z_Property* held =
        m_digitizer->Setup()->TimebaseSetup()->Configuration().Property("samplingFreq", -1);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->ValueAsReal(), frequency) << "the setup holds the rate the digitizer took";
}

} // namespace

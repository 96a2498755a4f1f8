#include "GftSimulation.h"
#include "IS_Definitions.h"
#include "SC_Identity.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_InstrumentState.h"
#include "SC_Options.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"
#include "SC_SystemFixture.h"

#include <QDir>
#include <QTest>

#include <functional>
#include <utility>

namespace {

// The IVI stand-in's three scopes and a delay generator on the local
// server, without digitizers, reached through the system configuration.
class SC_ScopesAndDelayGeneratorTest : public SC_SystemFixture
{
protected:
    bool WithScopesAndDelayGenerator() const override { return true; }
    QByteArray SimulationText() const override { return QByteArrayLiteral("[IS_Simulation=[n=0]]"); }

    static SC_InstrumentConfiguration& Instrument(const char* name)
    {
        return *System().InstrumentConfiguration(QLatin1String(name));
    }

    // The state polled from the instrument's server.
    static SC_InstrumentState Polled(SC_InstrumentConfiguration& instrument)
    {
        SC_InstrumentState state;
        EXPECT_EQ(instrument.RefreshState(state), 0);
        return state;
    }

    // Until the polled state holds; false after twenty seconds.
    static bool PolledUntil(SC_InstrumentConfiguration& instrument,
                            const std::function<bool(const SC_InstrumentState&)>& condition)
    {
        return QTest::qWaitFor([&] { return condition(Polled(instrument)); }, 20000);
    }

    static bool RunsAs(const SC_InstrumentState& state, const char* current, const char* mode)
    {
        return state.CurrentState() == QLatin1String(current) && state.RunMode() == QLatin1String(mode);
    }
};

// Each instrument is listed by its serial number with its server's
// identity, its inputs (a scope's external input, the generator's trigger
// output as channel 9) and their connectors and labels.
TEST_F(SC_ScopesAndDelayGeneratorTest, TheInstrumentsAreListedWithTheirIdentitiesInputsAndConnectors)
{
    StartLocal();
    ASSERT_EQ(System().InstrumentNames(), (QStringList{QStringLiteral("101"), QStringLiteral("202"),
                                                       QStringLiteral("303"), QStringLiteral("5150")}));
    const QStringList scopeInputs{QStringLiteral("ch1"), QStringLiteral("ch2"), QStringLiteral("ch3"),
                                  QStringLiteral("ch4"), QStringLiteral("ext1")};
    const QStringList scopeConnectors{QStringLiteral("CH1"), QStringLiteral("CH2"), QStringLiteral("CH3"),
                                      QStringLiteral("CH4"), QStringLiteral("EXTERNAL")};
    QStringList generatorInputs;
    QStringList generatorConnectors;
    for (int channel = 1; channel <= 9; ++channel) {
        generatorInputs.append(QStringLiteral("ch%1").arg(channel));
        generatorConnectors.append(channel == 9 ? QStringLiteral("TRIG OUT")
                                                : QStringLiteral("T%1").arg(channel));
    }
    struct Case
    {
        const char* name;
        int32_t instrumentClass;
        const char* model;
        int32_t crate;
        int32_t position;
        QStringList inputs;
        QStringList connectors;
        const char* lastLabel;
    };
    SC_Options::instance()->SetValue(QStringLiteral("General/ResourceFormat/InstrumentFormat"), 0);
    SC_Options::instance()->SetValue(QStringLiteral("General/ResourceFormat/ChannelFormat"), 0);
    const Case cases[] = {
        {"101", 5, "G104", 5, 17, scopeInputs, scopeConnectors, "ext1"},
        {"202", 5, "VS104", 5, 18, scopeInputs, scopeConnectors, "ext1"},
        {"303", 5, "DPO7104", 5, 19, scopeInputs, scopeConnectors, "ext1"},
        {"5150", 7, "GFT1208", 2, 7, generatorInputs, generatorConnectors, "TrOut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SC_InstrumentConfiguration& instrument = Instrument(c.name);
        const SC_Identity* identity = instrument.Identity(-1);
        ASSERT_NE(identity, nullptr);
        EXPECT_EQ(identity->Class(), c.instrumentClass);
        EXPECT_EQ(identity->Model(), QLatin1String(c.model));
        EXPECT_EQ(identity->CrateNumber(), c.crate);
        EXPECT_EQ(identity->PosInCrate(), c.position);
        EXPECT_EQ(instrument.IdentityName(), QLatin1String(c.model));
        EXPECT_FALSE(instrument.IsSingleShotCapable());
        QStringList inputs;
        QStringList connectors;
        for (const QString& resource : instrument.ChannelNames(true, true, false)) {
            inputs.append(resource.mid(resource.indexOf(QLatin1Char('<')) + 1).chopped(1));
            connectors.append(instrument.ConnectorName(inputs.last()));
        }
        EXPECT_EQ(inputs, c.inputs);
        EXPECT_EQ(connectors, c.connectors);
        EXPECT_EQ(instrument.ChannelResourceName(instrument.ChannelNames(true, true, false).last(), false),
                  QStringLiteral("%1 %2::%3")
                      .arg(QLatin1String(c.model), QLatin1String(c.name), QLatin1String(c.lastLabel)));
    }
}

// Live runs, single shots, stops and unlocks given through the system
// configuration reach each instrument, whose polled states follow them;
// the delay generator's inputs are announced read-only while it generates.
TEST_F(SC_ScopesAndDelayGeneratorTest, RunControlAndPolledStatesFollowEachInstrument)
{
    StartLocal();
    for (const char* name : {"101", "202", "303", "5150"}) {
        SCOPED_TRACE(name);
        SC_InstrumentConfiguration& instrument = Instrument(name);
        const bool generator = QLatin1String(name) == QLatin1String("5150");
        ASSERT_EQ(instrument.SetActiveStateMachine(IS_Definitions::LiveStateMachine), 0);
        ASSERT_EQ(instrument.Run(IS_Definitions::RunNormal), 0);
        EXPECT_TRUE(PolledUntil(instrument, [&](const SC_InstrumentState& state) {
            return state.RunMode() == QLatin1String("Normal Mode") &&
                   (generator ? state.CurrentState() == QLatin1String("GenerationRunning")
                              : state.AcquisitionCount().toInt() > 0);
        })) << Polled(instrument).SummaryText().toStdString();
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(System().ReadOnlyCuids(),
                  generator ? instrument.ChannelNames(true, true, false) : QStringList());
        ASSERT_EQ(instrument.Stop(), 0);
        EXPECT_TRUE(PolledUntil(instrument, [](const SC_InstrumentState& state) {
            return RunsAs(state, "idle", "Stop");
        })) << Polled(instrument).SummaryText().toStdString();
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(System().ReadOnlyCuids(), QStringList());

        const QString folder = PathOf(QStringLiteral("shots%1").arg(QLatin1String(name)));
        ASSERT_TRUE(instrument.SetAttrValue(QStringLiteral("rnDestination"), folder));
        ASSERT_EQ(instrument.SetActiveStateMachine(IS_Definitions::SingleShotStateMachine), 0);
        const int32_t before = Polled(instrument).AcquisitionCount().toInt();
        ASSERT_EQ(instrument.Run(IS_Definitions::RunSingleShot), 0);
        if (generator) {
            ASSERT_TRUE(PolledUntil(instrument, [](const SC_InstrumentState& state) {
                return state.CurrentState() == QLatin1String("acquisition running");
            })) << Polled(instrument).SummaryText().toStdString();
            GftSimulation::Trigger(5150);
        }
        EXPECT_TRUE(PolledUntil(instrument, [&](const SC_InstrumentState& state) {
            return state.AcquisitionCount().toInt() == before + 1 && RunsAs(state, "idle", "Stop");
        })) << Polled(instrument).SummaryText().toStdString();
        EXPECT_TRUE(Polled(instrument).IsLocked());
        const QString model = instrument.Identity(-1)->Model();
        EXPECT_EQ(QDir(folder + QStringLiteral("/Run1")).entryList({QStringLiteral("*.h5")}, QDir::Files),
                  QStringList{QStringLiteral("%1_%2.h5").arg(model, QLatin1String(name))});
        // The last polled state says locked: only the shot's read is taken.
        System().slot_instrumentsStateUpdate();
        EXPECT_EQ(instrument.Run(IS_Definitions::RunNormal), SC_Status::InstrumentLocked);
        ASSERT_EQ(instrument.Unlock(), 0);
        EXPECT_TRUE(PolledUntil(instrument, [](const SC_InstrumentState& state) {
            return !state.IsLocked();
        })) << Polled(instrument).SummaryText().toStdString();
        System().slot_instrumentsStateUpdate();
    }
}

// The maker's and the Tektronix scope lock and unlock their front panels;
// a generic scope and the delay generator keep theirs reported locked.
TEST_F(SC_ScopesAndDelayGeneratorTest, FrontPanelsFollowTheLockWhereTheInstrumentHasOne)
{
    StartLocal();
    const std::pair<const char*, bool> cases[] = {
        {"101", false}, {"202", true}, {"303", true}, {"5150", false}};
    for (const auto& [name, unlockable] : cases) {
        SCOPED_TRACE(name);
        SC_InstrumentConfiguration& instrument = Instrument(name);
        EXPECT_TRUE(Polled(instrument).IsFrontPanelLocked());
        ASSERT_TRUE(System().LockFrontPanel(QLatin1String(name), false));
        EXPECT_EQ(Polled(instrument).IsFrontPanelLocked(), !unlockable);
        ASSERT_TRUE(System().LockFrontPanel(QLatin1String(name), true));
        EXPECT_TRUE(Polled(instrument).IsFrontPanelLocked());
    }
}

} // namespace

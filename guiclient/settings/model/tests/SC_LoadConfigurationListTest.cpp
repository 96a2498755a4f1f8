#include "SC_InstrumentConfiguration.h"
#include "SC_InstrumentSetup.h"
#include "SC_LoadConfigurationList.h"
#include "SC_Options.h"
#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"
#include "SC_SystemFixture.h"
#include "ScriptedInstrument.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <memory>

namespace {

// The couples of a configuration file over the scripted instruments "23"
// (selected) and "123" (known, not selected); "999" is unknown.
class SC_LoadConfigurationListTest : public SC_SystemFixture
{
protected:
    void SetUp() override
    {
        SC_SystemFixture::SetUp();
        m_selected = &AddScripted(23);
        m_other = &AddScripted(123);
        StartLocal();
        SC_Options::instance()->SetSelectedResources({QStringLiteral("23<ch1>")});
        auto setup = std::make_unique<SC_InstrumentSetup>(
            *Z_Property::FromText("[x=[model=\"KX996\"][instrComment=\"c\"]]")->Children(),
            QStringLiteral("I"), QList<SC_ChannelSetup*>(), nullptr, nullptr);
        m_setup = static_cast<SC_InstrumentSetup*>(SC_SetupManager::instance()->Keep(std::move(setup)));
    }

    // A couple as the loader makes it: the target is the instrument of that
    // name when it exists.
    std::unique_ptr<SC_LoadConfigurationCouple> Couple(const char* instrument, bool withTarget = true)
    {
        const QString name = QLatin1String(instrument);
        const SC_LoadConfigurationCouple::Info info(
            QStringLiteral("name of ") + name, QStringLiteral("dest of ") + name, QStringLiteral("KX996"),
            name, QStringLiteral("local"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
            QStringLiteral("4"));
        return std::make_unique<SC_LoadConfigurationCouple>(
            info, m_setup, withTarget ? System().InstrumentConfiguration(name) : nullptr);
    }

    static QStringList Writes(const ScriptedInstrument& instrument) { return instrument.Recorded().writes; }
    static qsizetype Configures(const ScriptedInstrument& instrument)
    {
        return instrument.Recorded().calls.filter(QStringLiteral("Configure ")).size();
    }

    ScriptedInstrument* m_selected = nullptr;
    ScriptedInstrument* m_other = nullptr;
    SC_InstrumentSetup* m_setup = nullptr;
};

TEST_F(SC_LoadConfigurationListTest, OnlyEligibleCompleteCouplesAreAppliedAndEveryCompleteOneIsListed)
{
    SC_LoadConfigurationList couples;
    couples.Append(Couple("23"));
    couples.Append(Couple("123"));
    couples.Append(Couple("999"));
    struct Expected
    {
        const char* instrument;
        bool eligible;
        bool complete;
    };
    for (const Expected& expected :
         {Expected{"23", true, true}, Expected{"123", false, true}, Expected{"999", true, false}}) {
        const SC_LoadConfigurationCouple* couple = couples.Find(QLatin1String(expected.instrument));
        ASSERT_NE(couple, nullptr);
        EXPECT_EQ(couple->IsEligible(), expected.eligible) << expected.instrument;
        EXPECT_EQ(couple->IsComplete(), expected.complete) << expected.instrument;
    }
    EXPECT_FALSE(couples.AllComplete());
    QStringList names;
    couples.InstrumentNames(names, true);
    EXPECT_EQ(names, QStringList({QStringLiteral("23"), QStringLiteral("123")}));

    // A complete couple that is not eligible is left alone.
    EXPECT_EQ(couples.Find(QStringLiteral("123"))->Apply(), 0);
    EXPECT_EQ(Configures(*m_other), 0);

    QStringList lines;
    ASSERT_EQ(couples.ApplyAll(lines), 0);
    const QString line = QStringLiteral("* [%1] %2");
    const SC_InstrumentConfiguration& selected = *System().InstrumentConfiguration(QStringLiteral("23"));
    const SC_InstrumentConfiguration& other = *System().InstrumentConfiguration(QStringLiteral("123"));
    EXPECT_EQ(lines, QStringList({line.arg(selected.Name(), selected.IdentityName()),
                                  line.arg(other.Name(), other.IdentityName())}));
    EXPECT_EQ(Configures(*m_selected), 1);
    EXPECT_EQ(Configures(*m_other), 0);
    EXPECT_EQ(Writes(*m_selected),
              QStringList({QStringLiteral("name=name of 23"), QStringLiteral("rnDestination=dest of 23")}));
    EXPECT_TRUE(Writes(*m_other).isEmpty());
    EXPECT_EQ(selected.Setup(), m_setup);

    // The unknown instrument's couple, given a target, is applied to it
    // with its own texts.
    couples.Find(QStringLiteral("999"))->SetTarget(System().InstrumentConfiguration(QStringLiteral("123")));
    EXPECT_TRUE(couples.AllComplete());
    couples.InstrumentNames(names, false);
    EXPECT_EQ(names, QStringList({QStringLiteral("23"), QStringLiteral("123"), QStringLiteral("123")}));
    ASSERT_EQ(couples.ApplyAll(lines), 0);
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(Configures(*m_other), 1);
    EXPECT_EQ(Writes(*m_other),
              QStringList({QStringLiteral("name=name of 999"), QStringLiteral("rnDestination=dest of 999")}));
}

TEST_F(SC_LoadConfigurationListTest, AFailingSetupEndsTheWalkWithTheLinesMadeBefore)
{
    SC_InstrumentConfiguration& selected = *System().InstrumentConfiguration(QStringLiteral("23"));
    SC_LoadConfigurationList couples;
    couples.Append(Couple("123"));
    couples.Append(Couple("23"));
    auto last = Couple("999");
    last->SetTarget(&selected);
    couples.Append(std::move(last));
    m_selected->Machine().SetBusy(true);
    QStringList lines{QStringLiteral("old")};
    const int32_t status = couples.ApplyAll(lines);
    EXPECT_NE(status, 0);
    EXPECT_EQ(lines,
              QStringList{QStringLiteral("* [123] %1")
                              .arg(System().InstrumentConfiguration(QStringLiteral("123"))->IdentityName())});
    // Neither "name" nor "rnDestination" follows a refused setup.
    EXPECT_TRUE(Writes(*m_selected).isEmpty());
}

TEST_F(SC_LoadConfigurationListTest, FindGivesTheFirstOfTwoCouplesAndAnEmptyListIsNeverComplete)
{
    SC_LoadConfigurationList couples;
    EXPECT_FALSE(couples.AllComplete());
    QStringList names{QStringLiteral("old")};
    couples.InstrumentNames(names, false);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(couples.Find(QStringLiteral("23")), nullptr);
    couples.Append(Couple("23", false));
    couples.Append(Couple("23"));
    EXPECT_EQ(couples.Find(QStringLiteral("23")), couples.At(0));
    EXPECT_EQ(couples.Find(QStringLiteral("2")), nullptr);
}

TEST_F(SC_LoadConfigurationListTest, ACoupleNeedsTheSystemConfiguration)
{
    SC_SystemConfiguration::Destroy();
    try {
        Couple("23", false);
        ADD_FAILURE() << "no exception";
    } catch (const Z_Exception& error) {
        EXPECT_EQ(error.ErrorCode(), static_cast<uint32_t>(SC_Status::NotInitialised));
    }
}

} // namespace

#include "IC_ServerIdentity.h"
#include "SC_IInstrument.h"
#include "SC_IServer.h"
#include "SC_Identity.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_Options.h"
#include "SC_SystemFixture.h"
#include "Z_Property.h"

#include <memory>

namespace {

// Configurations built from descriptions written here, on a server that is
// never connected: every request of theirs fails, so attribute reads give
// nothing.
class SC_InstrumentConfigurationTest : public SC_SystemFixture
{
protected:
    void SetUp() override
    {
        SC_SystemFixture::SetUp();
        m_server = std::make_unique<SC_IServer>(IC_ServerIdentity(), nullptr);
        m_instrument = std::make_unique<SC_IInstrument>(m_server.get());
    }

    void TearDown() override
    {
        m_instrument.reset();
        m_server.reset();
        SC_SystemFixture::TearDown();
    }

    std::unique_ptr<SC_InstrumentConfiguration> Make(const QString& text)
    {
        std::unique_ptr<Z_Property> description = Z_Property::FromText(text.toLatin1().constData());
        EXPECT_NE(description, nullptr) << text.toStdString();
        return std::make_unique<SC_InstrumentConfiguration>(m_instrument.get(), *description);
    }

    std::unique_ptr<SC_InstrumentConfiguration> WithIdentity(const QString& identity)
    {
        return Make(
            QStringLiteral("[instrumentConfig=[name=\"n\"][identity=[sn=7][name=\"Seven\"]%1][index=3]"
                           "[class=\"D1Class\"][ZKBus=\"isMaster\"][id=9][slaves=1]"
                           "[slave=[sn=71][moduleNumber=1][bus=4]][slave=[sn=72][moduleNumber=1][bus=5]]]")
                .arg(identity));
    }

    std::unique_ptr<SC_IServer> m_server;
    std::unique_ptr<SC_IInstrument> m_instrument;
};

TEST_F(SC_InstrumentConfigurationTest, InputsFollowTheIdentityAndNoDivisorOfZeroIsTaken)
{
    struct Case
    {
        const char* identity;
        bool channels;
        bool externals;
        QStringList expected;
    };
    const Case cases[] = {
        {"[class=3][totExtTr=0][modules=1]", true, true, {"7<common>", "7<veto>"}},
        {"[class=3][totExtTr=0][modules=1]", true, false, {}},
        {"[class=3][totExtTr=4][confExtTr=2][modules=2]",
         false,
         true,
         {"7<ext1>", "7<ext3>", "7<common>", "7<veto>"}},
        {"[class=1][channels=2][totExtTr=2][confExtTr=1][modules=1]",
         true,
         true,
         {"7<ch1>", "7<ch2>", "7<ext1>"}},
        {"[class=1][channels=2][totExtTr=2][confExtTr=2][modules=0]", true, true, {"7<ch1>", "7<ch2>"}},
        {"[class=1][totExtTr=1][confExtTr=1][modules=2]", true, true, {}},
    };
    for (const Case& entry : cases) {
        const auto configuration = WithIdentity(QString::fromLatin1(entry.identity));
        EXPECT_EQ(configuration->ChannelNames(entry.channels, entry.externals, false), entry.expected)
            << entry.identity;
    }
    // Only enabled channels: none can be read here.
    EXPECT_TRUE(WithIdentity(QStringLiteral("[channels=2]"))->ChannelNames(true, false, true).isEmpty());
    // ... so the instrument counts as having no channel in use.
    EXPECT_FALSE(WithIdentity(QStringLiteral("[channels=2]"))->HasEnabledChannels());
    EXPECT_EQ(WithIdentity(QStringLiteral("[channels=2]"))->DisabledChannelNames(),
              QStringList({QStringLiteral("7<ch1>"), QStringLiteral("7<ch2>")}));
}

TEST_F(SC_InstrumentConfigurationTest, CorruptedInputCountsListAtMostAThousandInputsOfEachKind)
{
    // Counts no instrument has, as a broken server may report them: the
    // record is built (one connector read per listed input) and lists at
    // most 1024 channels and 1024 external inputs.
    struct Case
    {
        const char* identity;
        qsizetype channels;
        qsizetype externals;
    };
    const Case cases[] = {
        {"[channels=2147483647]", 1024, 0},
        {"[channels=-5][totExtTr=-3][confExtTr=-1][modules=1]", 0, 1024},
        {"[totExtTr=4294967295][confExtTr=0][modules=1]", 0, 0},
        {"[totExtTr=4294967295][confExtTr=2147483647][modules=1]", 0, 1024},
        {"[totExtTr=4294967295][confExtTr=-1][modules=-1]", 0, 0},
        {"[channels=1030][totExtTr=2000][confExtTr=1000][modules=2]", 1024, 1000},
    };
    for (const Case& entry : cases) {
        const auto configuration = WithIdentity(QString::fromLatin1(entry.identity));
        EXPECT_EQ(configuration->ChannelNames(true, false, false).size(), entry.channels) << entry.identity;
        EXPECT_EQ(configuration->ChannelLabels().size(), entry.channels) << entry.identity;
        EXPECT_EQ(configuration->DisabledChannelNames().size(), entry.channels) << entry.identity;
        const QStringList externals = configuration->ChannelNames(false, true, false);
        EXPECT_EQ(externals.size(), entry.externals) << entry.identity;
        if (!externals.isEmpty()) {
            EXPECT_EQ(externals.first(), QStringLiteral("7<ext1>")) << entry.identity;
        }
    }
}

TEST_F(SC_InstrumentConfigurationTest, TheRecordTakesTheDescription)
{
    const auto configuration = WithIdentity(QStringLiteral("[class=5][model=\"KX9\"][bus=2][posInCrate=5]"));
    EXPECT_EQ(configuration->Name(), QStringLiteral("7"));
    EXPECT_EQ(configuration->IdentityName(), QStringLiteral("Seven"));
    EXPECT_EQ(configuration->Index(), 3);
    EXPECT_EQ(configuration->ClassText(), QStringLiteral("D1Class"));
    EXPECT_EQ(configuration->BusText(), QStringLiteral("isMaster"));
    EXPECT_EQ(configuration->Id(), 9);
    EXPECT_EQ(configuration->Slaves(), 1);
    EXPECT_EQ(configuration->Identity(1)->Bus(), 5);
    EXPECT_EQ(configuration->Identity(2), nullptr);
    EXPECT_FALSE(configuration->IsSingleShotCapable());
    EXPECT_EQ(configuration->ConnectorName(QStringLiteral("ch1")), QStringLiteral("?"));
    EXPECT_EQ(configuration->ChannelName(-1), QStringLiteral("7<common>"));
    EXPECT_EQ(configuration->ChannelName(-2), QStringLiteral("7<veto>"));
    EXPECT_EQ(configuration->SubResourceName(QStringLiteral("x")), QStringLiteral("7<x>"));
    EXPECT_EQ(configuration->Server(), m_server.get());

    struct Case
    {
        int format;
        bool server;
        const char* expected;
    };
    const Case cases[] = {
        {0, false, "KX9 7"},
        {1, false, "7"},
        {2, false, "Seven"},
        {3, false, "2::5 Seven"},
        {3, true, "local::2::5 Seven"},
        {7, false, ""},
    };
    for (const Case& entry : cases) {
        SC_Options::instance()->SetValue(QStringLiteral("General/ResourceFormat/InstrumentFormat"),
                                         entry.format);
        EXPECT_EQ(configuration->InstrumentResourceName(-1, entry.server), QLatin1String(entry.expected))
            << entry.format;
    }
    // The channel format 2 with no label (nothing can be read): the
    // sub-resource follows the empty label; the common input shows the
    // label alone.
    SC_Options::instance()->SetValue(QStringLiteral("General/ResourceFormat/InstrumentFormat"), 1);
    EXPECT_EQ(configuration->ChannelResourceName(QStringLiteral("7<ch1>"), false), QStringLiteral("7:: ch1"));
    EXPECT_EQ(configuration->ChannelResourceName(QStringLiteral("7<common>"), false), QStringLiteral("7::"));
}

TEST_F(SC_InstrumentConfigurationTest, TextsFromTheServerAreShownAsTheyAreInDisplayNames)
{
    // A model or name read from an instrument may hold what looks like a
    // placeholder; it must not take the serial number's or the slot's place.
    struct Case
    {
        const char* model;
        const char* name;
        int format;
        const char* expected;
    };
    const Case cases[] = {
        {"KX%1", "Seven", 0, "KX%1 7"},    {"A%2B", "Seven", 0, "A%2B 7"}, {"%1%2", "Seven", 0, "%1%2 7"},
        {"KX9", "N%1%3", 3, "2::5 N%1%3"}, {"KX9", "N%2", 2, "N%2"},
    };
    for (const Case& entry : cases) {
        const auto configuration =
            Make(QStringLiteral("[instrumentConfig=[identity=[sn=7][name=\"%1\"][model=\"%2\"][bus=2]"
                                "[posInCrate=5]][index=3]]")
                     .arg(QLatin1String(entry.name), QLatin1String(entry.model)));
        SC_Options::instance()->SetValue(QStringLiteral("General/ResourceFormat/InstrumentFormat"),
                                         entry.format);
        EXPECT_EQ(configuration->InstrumentResourceName(-1, false), QLatin1String(entry.expected))
            << entry.model << " " << entry.name;
        SC_Options::instance()->SetValue(QStringLiteral("General/ResourceFormat/ChannelFormat"), 1);
        EXPECT_EQ(configuration->ChannelResourceName(QStringLiteral("7<ch1>"), true),
                  QStringLiteral("local::%1::ch1").arg(QLatin1String(entry.expected)))
            << entry.model << " " << entry.name;
    }
}

TEST_F(SC_InstrumentConfigurationTest, ADescriptionWithoutIdentityIsAnEmptyInstrument)
{
    const auto configuration = Make(QStringLiteral("[instrumentConfig=[index=1]]"));
    EXPECT_TRUE(configuration->Name().isEmpty());
    EXPECT_EQ(configuration->Identity(-1), nullptr);
    EXPECT_TRUE(configuration->ChannelNames(true, true, false).isEmpty());
    EXPECT_TRUE(configuration->ChannelLabels().isEmpty());
    EXPECT_TRUE(configuration->InstrumentResourceName(-1, true).isEmpty());
    EXPECT_TRUE(configuration->IsSingleShotCapable());
    EXPECT_EQ(configuration->SendSetup(), 0);
}

TEST_F(SC_InstrumentConfigurationTest, TheDescriptionIsWrittenInItsOrder)
{
    const auto configuration = WithIdentity(QStringLiteral("[class=1][model=\"KX9\"]"));
    Z_Property tree("top");
    configuration->WriteDescription(tree);
    const Z_Property* node = tree.Children();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::string(node->Name().Data()), "instrumentConfig");
    QStringList keys;
    for (const Z_Property* child = node->Children(); child != nullptr; child = child->Next()) {
        keys.append(QString::fromLatin1(child->Name().Data()));
    }
    EXPECT_EQ(keys, QStringList({"name", "identity", "index", "class", "ZKBus", "id", "slaves", "slave",
                                 "slave", "instrSetupName", "Hostname"}));
    EXPECT_EQ(std::string(node->Children()->StringValue()->Data()), "Seven");
    EXPECT_EQ(std::string(node->FindString("instrSetupName")->Data()), "Unknown");
    EXPECT_EQ(std::string(node->FindString("Hostname")->Data()), "local");
}

} // namespace

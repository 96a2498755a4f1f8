#include "DDGenFixture.h"
#include "IS_AttributeBase.h"
#include "IS_AttributeDDGen.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_InstrumentSettingsDDGen.h"
#include "IS_Status.h"
#include "MissingTool.h"
#include "TurkishLocale.h"
#include "Z_Property.h"

#include <QRegularExpression>

#include <string>

#include <gtest/gtest.h>

namespace {

// The configuration of a GFT1208 as detected, setup numbers written "#".
const char* const GoldenConfiguration = R"([instrumentSetup=
 [instrumentSetup #=
  [channels=9]
  [modules=1]
  [model="GFT1208"]
  [gft_amplitude=5.]
  [instrComment="-"]
  [channelConfig=
   [channel=9]
   [channelName="TrOut"]
   [channelSetup=
    [channelSetup #=
     [gft_trig="Elec"]
     [gft_width=5e-07]
     [chUnits="s"]
     [chComment="-"]]]]
  [channelConfig=
   [channel=8]
   [channelName="ch8"]
   [channelSetup=
    [channelSetup #=
     [gft_delay=0.]
     [gft_trig="Elec"]
     [gft_width=5e-07]
     [chUnits="s"]
     [chComment="-"]]]]
  [channelConfig=
   [channel=7]
   [channelName="ch7"]
   [channelSetup=
    [channelSetup #=
     [gft_delay=0.]
     [gft_trig="Elec"]
     [gft_width=5e-07]
     [chUnits="s"]
     [chComment="-"]]]]
  [channelConfig=
   [channel=6]
   [channelName="ch6"]
   [channelSetup=
    [channelSetup #=
     [gft_delay=0.]
     [gft_trig="Elec"]
     [gft_width=5e-07]
     [chUnits="s"]
     [chComment="-"]]]]
  [channelConfig=
   [channel=5]
   [channelName="ch5"]
   [channelSetup=
    [channelSetup #=
     [gft_delay=0.]
     [gft_trig="Elec"]
     [gft_width=5e-07]
     [chUnits="s"]
     [chComment="-"]]]]
  [channelConfig=
   [channel=4]
   [channelName="ch4"]
   [channelSetup=
    [channelSetup #=
     [gft_delay=0.]
     [gft_trig="Elec"]
     [gft_width=5e-07]
     [chUnits="s"]
     [chComment="-"]]]]
  [channelConfig=
   [channel=3]
   [channelName="ch3"]
   [channelSetup=
    [channelSetup #=
     [gft_delay=0.]
     [gft_trig="Elec"]
     [gft_width=5e-07]
     [chUnits="s"]
     [chComment="-"]]]]
  [channelConfig=
   [channel=2]
   [channelName="ch2"]
   [channelSetup=
    [channelSetup #=
     [gft_delay=0.]
     [gft_trig="Elec"]
     [gft_width=5e-07]
     [chUnits="s"]
     [chComment="-"]]]]
  [channelConfig=
   [channel=1]
   [channelName="ch1"]
   [channelSetup=
    [channelSetup #=
     [gft_delay=0.]
     [gft_trig="Elec"]
     [gft_width=5e-07]
     [chUnits="s"]
     [chComment="-"]]]]
  [timebaseConfig=
   [reserved=""]
   [timebaseSetup=
    [timebaseSetup #=
     [gft_frequency=1000.]
     [tbComment="-"]]]]
  [triggerConfig=
   [reserved=""]
   [triggerSetup=
    [triggerSetup #=
     [gft_trigCmd="Trig in"]
     [gft_trigInput="Local"]
     [gft_trigOutput="T0 GDR"]
     [trComment="-"]
     [trSourceConfig=
      [trSource="ext1"]
      [channelName="ext1"]
      [trSourceSetup=
       [trSourceSetup #=
        [trSrcComment="-"]]]]
     [trSources=1]]]]]])";

class IS_InstrumentSettingsDDGenTest : public DDGenFixture
{
protected:
    void SetUp() override
    {
        DDGenFixture::SetUp();
        m_server = Detect();
        ASSERT_NE(Instrument(), nullptr);
    }

    IS_InstrumentSettingsBase& Settings() const { return *Instrument()->Settings(); }

    IS_InstrumentServer* m_server = nullptr;
};

TEST_F(IS_InstrumentSettingsDDGenTest, ConfigurationTreeIsTheGoldenOne)
{
    const QString configuration = m_server->Configuration(0);
    QString normalized = configuration;
    normalized.replace(QRegularExpression(QStringLiteral("(Setup) [0-9]+=")), QStringLiteral("\\1 #="));
    EXPECT_EQ(normalized.trimmed().toStdString(), GoldenConfiguration);
    // Changed since last saved: every setup is named after the one counter,
    // in the order the tree is written.
    const QRegularExpression number(QStringLiteral("(instrumentSetup|channelSetup) ([0-9]+)="));
    auto match = number.globalMatch(configuration);
    ASSERT_TRUE(match.hasNext());
    const int first = match.next().captured(2).toInt();
    ASSERT_TRUE(match.hasNext());
    EXPECT_EQ(match.next().captured(2).toInt(), first + 1);
}

TEST_F(IS_InstrumentSettingsDDGenTest, OneAttributePerNameAndNoInformationItems)
{
    QStringList names;
    m_server->AttributesList(0, names);
    for (const char* name : {"gft_trig", "gft_delay", "gft_width", "chUnits", "chConnectorName"}) {
        EXPECT_EQ(names.count(QLatin1String(name)), 1) << name;
        const auto* attribute = dynamic_cast<IS_AttributeDDGen*>(Settings().FindAttribute(name));
        ASSERT_NE(attribute, nullptr) << name;
        EXPECT_TRUE(attribute->IsPerChannel()) << name;
    }
    EXPECT_EQ(names.count(QStringLiteral("SERIALNBSTR")), 1);
    EXPECT_EQ(m_server->GetAttribute(0, QStringLiteral("SERIALNBSTR")), QStringLiteral("5150"));
    double value = 0.0;
    Z_String text;
    for (const char* name : {"<0>NbrModulesInInstrument", "<info>VERSIONUSERDRIVER"}) {
        EXPECT_EQ(Settings().GetValueByName(Instrument(), Instrument()->Handle(), name, &value, &text),
                  IS_Status::NotSupported)
            << name;
    }
    EXPECT_DOUBLE_EQ(Settings().NextAllowedValue(Instrument(), 1, "gft_delay", 0.3), 0.0);
    EXPECT_FALSE(Settings().IsAllowedValue(Instrument(), 1, "gft_delay", 0.3));
}

TEST_F(IS_InstrumentSettingsDDGenTest, HiddenNames)
{
    for (const char* name :
         {"myBUSNBx", "serialnb", "TemperatureBoard", "calSomething", "ZKBUS_A", "trLevel1"}) {
        EXPECT_TRUE(IS_InstrumentSettingsDDGen::IsHiddenName(name)) << name;
    }
    for (const char* name : {"gft_trig", "gft_delay", "Cal", "zkbus_a", "chConnectorName", "trlevel1"}) {
        EXPECT_FALSE(IS_InstrumentSettingsDDGen::IsHiddenName(name)) << name;
    }
}

// Qt sets the locale of the user in the server's program: a Turkish one,
// whose case tables pair the dotted and the dotless i, upper-cases a name
// as any other for the parts that hide it.
TEST(IS_InstrumentSettingsDDGenNamesTest, HiddenNamesIgnoreTheProcessLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    for (const char* name : {"serialnb", "instrumentId", "isMaster", "posincrate", "versionUserDriver",
                             "is_high_res_sr", "nbrAdcBits"}) {
        EXPECT_TRUE(IS_InstrumentSettingsDDGen::IsHiddenName(name)) << name;
    }
    for (const char* name : {"gft_trig", "issimulated", "trlevel1"}) {
        EXPECT_FALSE(IS_InstrumentSettingsDDGen::IsHiddenName(name)) << name;
    }
}

TEST_F(IS_InstrumentSettingsDDGenTest, DescriptionsOfTheAttributes)
{
    QStringList ranges;
    m_server->GetAttrRanges(
        0, {QStringLiteral("gft_trig"), QStringLiteral("gft_frequency"), QStringLiteral("chConnectorName")},
        ranges);
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_TRUE(ranges[0].contains(QStringLiteral("[1=\"Inactif\"]")));
    EXPECT_TRUE(ranges[0].contains(QStringLiteral("[8=\"Optique7\"]")));
    EXPECT_TRUE(ranges[0].contains(QStringLiteral("[count=8]")));
    EXPECT_TRUE(ranges[1].contains(QStringLiteral("[rangeType=\"ranges\"]")));
    EXPECT_TRUE(ranges[1].contains(QStringLiteral("[min=0.05]")));
    EXPECT_TRUE(ranges[1].contains(QStringLiteral("[count=1]")));
    EXPECT_TRUE(ranges[2].contains(QStringLiteral("[rangeType=\"readOnly\"]")));
}

TEST_F(IS_InstrumentSettingsDDGenTest, AttributesByNameAndChannelPrefix)
{
    EXPECT_EQ(m_server->SetAttribute(0, QStringLiteral("<ch3>gft_delay"), QStringLiteral("0.25")), QString());
    EXPECT_EQ(m_server->GetAttribute(0, QStringLiteral("<ch3>gft_delay")), QStringLiteral("0.25"));
    EXPECT_EQ(m_server->GetAttribute(0, QStringLiteral("<ch9>chConnectorName")), QStringLiteral("TRIG OUT"));
    EXPECT_EQ(m_server->GetAttribute(0, QStringLiteral("<ext1>gft_frequency")), QStringLiteral("n/a"));
    EXPECT_TRUE(m_server->SetAttribute(0, QStringLiteral("<ch3>gft_delay"), QStringLiteral("nan"))
                    .contains(QString::number(IS_Status::PropertyNotWritable)));
    EXPECT_TRUE(m_server->SetAttribute(0, QStringLiteral("<ch3>chConnectorName"), QStringLiteral("x"))
                    .contains(QString::number(IS_Status::AttributeReadOnly)));
    EXPECT_EQ(m_server->SetAttribute(0, QStringLiteral("gft_amplitude"), QStringLiteral("4.007")), QString());
    EXPECT_EQ(m_server->GetAttribute(0, QStringLiteral("gft_amplitude")), QStringLiteral("4.007"));
}

// The library answers a value it refuses with a positive failure code, not
// a warning: nothing was written, so nothing changed (a running generation
// would start again for nothing and the clients would see a new setup), and
// a configuration that holds such a value says that one failed.
TEST_F(IS_InstrumentSettingsDDGenTest, AValueTheLibraryRefusesIsNoChange)
{
    struct Case
    {
        const char* name;
        const char* text;
        int32_t status;
        const char* after;
    };
    for (const Case& item :
         {Case{"gft_amplitude", "20", GFT_ERROR_OUT_OF_RANGE, "5"},
          Case{"gft_frequency", "1e6", GFT_ERROR_OUT_OF_RANGE, "1000"},
          Case{"<ch3>gft_width", "2e-6", GFT_ERROR_OUT_OF_RANGE, "5e-07"},
          Case{"gft_amplitude", "4.5", 0, "4.5"}, Case{"<ch3>gft_delay", "0.25", 0, "0.25"}}) {
        SCOPED_TRACE(std::string(item.name) + " = " + item.text);
        int32_t seen = Settings().ChangeCounter();
        double value = 0.0;
        Z_String text(item.text);
        EXPECT_EQ(Settings().SetValueByName(Instrument(), Instrument()->Handle(), item.name, &value, &text),
                  item.status);
        EXPECT_EQ(Instrument()->ConfigurationChanged(seen), item.status == 0);
        EXPECT_EQ(m_server->GetAttribute(0, QLatin1String(item.name)), QLatin1String(item.after));
    }
    QString configuration = m_server->Configuration(0);
    ASSERT_TRUE(configuration.contains(QStringLiteral("[gft_amplitude=4.5]")));
    configuration.replace(QStringLiteral("[gft_amplitude=4.5]"), QStringLiteral("[gft_amplitude=20.]"));
    const QString reply = m_server->Configure(0, configuration);
    EXPECT_TRUE(reply.contains(QStringLiteral("1 failed"))) << reply.toStdString();
    EXPECT_EQ(m_server->GetAttribute(0, QStringLiteral("gft_amplitude")), QStringLiteral("4.5"));
}

// The library's texts are told apart letter for letter, so a text that
// differs from the one in force only in its case selects another code: the
// device changed, and the change is counted as any other (a running
// generation restarts on it, clients hear of it). A text that names the
// code in force is no change.
TEST_F(IS_InstrumentSettingsDDGenTest, ATextThatSelectsAnotherCodeIsAChangeWhateverItsCase)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* after;
        bool changed;
    };
    for (const Case& item :
         {Case{"<ch3>gft_trig", "elec", "Inactif", true}, Case{"<ch3>gft_trig", "Inactif", "Inactif", false},
          Case{"<ch3>gft_trig", "INACTIF", "Inactif", false}, Case{"<ch3>gft_trig", "Elec", "Elec", true},
          Case{"gft_trigInput", "local", "Optical", true}, Case{"gft_trigInput", "optical", "Optical", false},
          Case{"gft_trigOutput", "t0 gdr", "Copy trig in", true},
          Case{"gft_trigCmd", "poussoir", "Trig in", false},
          Case{"gft_trigCmd", "Poussoir", "Poussoir", true}}) {
        SCOPED_TRACE(std::string(item.name) + " = " + item.text);
        int32_t seen = Settings().ChangeCounter();
        double value = 0.0;
        Z_String text(item.text);
        EXPECT_EQ(Settings().SetValueByName(Instrument(), Instrument()->Handle(), item.name, &value, &text),
                  0);
        EXPECT_EQ(Instrument()->ConfigurationChanged(seen), item.changed);
        EXPECT_EQ(m_server->GetAttribute(0, QLatin1String(item.name)), QLatin1String(item.after));
    }
}

// A client that writes a value the library refuses hears an error: the
// value was not written, whatever the sign of the library's code.
TEST_F(IS_InstrumentSettingsDDGenTest, AValueTheLibraryRefusesIsAnErrorToTheClient)
{
    struct Case
    {
        const char* name;
        const char* text;
        int32_t status;
    };
    for (const Case& item : {Case{"gft_amplitude", "20", GFT_ERROR_OUT_OF_RANGE},
                             Case{"<ch3>gft_width", "1.3e-6", GFT_ERROR_OUT_OF_RANGE},
                             Case{"<ch2>gft_delay", "2.5", GFT_ERROR_OUT_OF_RANGE},
                             Case{"<ch12>gft_trig", "Elec", GFT_ERROR_INVALID_CHANNEL}}) {
        SCOPED_TRACE(std::string(item.name) + " = " + item.text);
        const QString reply = m_server->SetAttribute(0, QLatin1String(item.name), QLatin1String(item.text));
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[error=[status=%1]").arg(item.status)))
            << reply.toStdString();
    }
    EXPECT_EQ(m_server->SetAttribute(0, QStringLiteral("<ch2>gft_delay"), QStringLiteral("1.5")), QString());
}

// Each trigger switch the server serves names one code the library reads
// and gives every other code its second text: 1 for the command, 0 for the
// input and the output. A code outside 0 and 1 reads as that second text.
TEST_F(IS_InstrumentSettingsDDGenTest, TriggerSwitchesReadTheirNamedCodeAlone)
{
    struct Case
    {
        const char* name;
        int32_t GftSimulatedDevice::*code;
        const char* named;
        int32_t namedCode;
        const char* other;
    };
    const Case cases[] = {
        {"gft_trigCmd", &GftSimulatedDevice::triggerCommand, "Poussoir", 1, "Trig in"},
        {"gft_trigInput", &GftSimulatedDevice::triggerInput, "Local", 0, "Optical"},
        {"gft_trigOutput", &GftSimulatedDevice::triggerOutput, "T0 GDR", 0, "Copy trig in"},
    };
    for (const Case& item : cases) {
        for (const int32_t code : {0, 1, 2, -1, 0x101}) {
            SCOPED_TRACE(std::string(item.name) + " code " + std::to_string(code));
            OnDevice([&](GftSimulatedDevice& device) { device.*item.code = code; });
            EXPECT_EQ(m_server->GetAttribute(0, QLatin1String(item.name)),
                      QLatin1String(code == item.namedCode ? item.named : item.other));
        }
    }
}

} // namespace

#include "DriverInstrumentFixture.h"
#include "IS_AttributeMv.h"
#include "IS_GetInstrumentInfoValue.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentSettingsMv.h"
#include "IS_Status.h"
#include "MvAttributes.h"
#include "MvDrvGeneric.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "ScriptedInstrument.h"
#include "TurkishLocale.h"
#include "Z_Property.h"

#include <QDateTime>
#include <QFile>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace {

MvAttrDescStruct Descriptor(const char* name, int32_t type, int32_t visibility = MvAttrVisibilityPublic)
{
    MvAttrDescStruct descriptor{};
    descriptor.name = name;
    descriptor.type = type;
    descriptor.access = MvAttrAccessReadWrite;
    descriptor.category = MvAttrCategoryChannel;
    descriptor.visibility = visibility;
    return descriptor;
}

// A handle the driver does not know: no descriptors, no tables.
constexpr uint32_t UnknownHandle = 0x7FFFFFF0u;

} // namespace

class IS_InstrumentSettingsMvTest : public DriverInstrumentFixture
{
protected:
    void SetUp() override
    {
        DriverInstrumentFixture::SetUp();
        kx823 = Open("KX823");
        ASSERT_NE(nullptr, kx823);
        settings = kx823->Settings();
    }

    int32_t Write(const char* name, double value, const char* text = "")
    {
        double number = value;
        Z_String given = text;
        return settings->SetValueByName(kx823, kx823->Handle(), name, &number, &given);
    }

    ScriptedInstrument* kx823 = nullptr;
    IS_InstrumentSettingsBase* settings = nullptr;
};

TEST(IS_InstrumentSettingsMvNamesTest, HiddenNamesByCaseRuleAndBeginning)
{
    struct Case
    {
        const char* name;
        bool hidden;
    };
    for (const Case& item :
         {Case{"SERIALNB", true}, Case{"SeRiAlNb", true}, Case{"fpgapath", true}, Case{"temperature", true},
          Case{"TEMPERATURE 1", true}, Case{"Temperatures", true}, Case{"ChannelCount", true},
          Case{"channelcount", false}, Case{"trLevel1", true}, Case{"TRLEVEL1", false},
          Case{"ZKBUS_0_SLOTNB", true}, Case{"zkbus_0", false}, Case{"calProgress", true},
          Case{"Calibrate", false}, Case{"CorrectionX", true}, Case{"correction", false},
          Case{"chOffset", false}, Case{"SERIALNBSTR", false}}) {
        EXPECT_EQ(item.hidden, IS_InstrumentSettingsMv::IsHiddenName(item.name)) << item.name;
    }
}

// Qt sets the locale of the user in the server's program: a Turkish one,
// whose case tables pair the dotted and the dotless i, compares a name
// with the hidden ones as any other locale does. (The sanitizers' own
// strcasecmp compares ASCII letters whatever the locale: a build without
// them shows the difference.)
TEST(IS_InstrumentSettingsMvNamesTest, HiddenNamesIgnoreTheProcessLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    for (const char* name : {"extCkRatio", "SeRiAlNb", "instrumentId", "isMaster", "posInCrate",
                             "versionUserDriver", "is_high_res_sr", "nbrAdcBits"}) {
        EXPECT_TRUE(IS_InstrumentSettingsMv::IsHiddenName(name)) << name;
    }
    for (const char* name : {"chOffset", "issimulated", "TRLEVEL1", "SERIALNBSTR"}) {
        EXPECT_FALSE(IS_InstrumentSettingsMv::IsHiddenName(name)) << name;
    }
}

TEST_F(IS_InstrumentSettingsMvTest, DescriptorsAreStrippedOfTheirWordAndTheFirstOfANameWins)
{
    IS_InstrumentSettingsMv own(UnknownHandle);
    QStringList names;
    EXPECT_EQ(0, own.AttributeNames(names));
    own.AddDriverAttribute(Descriptor("<mod>chOffset", MvAttrTypeDouble));
    own.AddDriverAttribute(Descriptor("<other>chOffset", MvAttrTypeLong));
    own.AddDriverAttribute(Descriptor("private", MvAttrTypeLong, MvAttrVisibilityPrivate));
    own.AddDriverAttribute(Descriptor("sourcePattern", MvAttrTypeLong));
    own.AddDriverAttribute(Descriptor("validatePattern", MvAttrTypeLong));
    own.AddDriverAttribute(Descriptor("SERIALNB", MvAttrTypeLong));
    EXPECT_EQ(1, own.AttributeNames(names));
    EXPECT_EQ(QStringList{QStringLiteral("chOffset")}, names);
    const auto* offset = dynamic_cast<IS_AttributeMv*>(own.FindAttribute("chOffset"));
    ASSERT_NE(nullptr, offset);
    EXPECT_EQ(IS_AttributeMv::Real, offset->ValueTypeOf());
    EXPECT_EQ(nullptr, own.FindAttribute("private"));
    EXPECT_EQ(nullptr, own.FindAttribute("sourcePattern"));
    ASSERT_NE(nullptr, own.FindAttribute("SERIALNB"));
    EXPECT_TRUE(own.FindAttribute("SERIALNB")->IsHidden());
}

TEST_F(IS_InstrumentSettingsMvTest, ClientsSeeNoHiddenNameButHiddenAttributesAnswer)
{
    QStringList names;
    const int32_t count = kx823->AttributeNames(names);
    EXPECT_EQ(names.size(), count);
    for (const QString& name : names) {
        EXPECT_FALSE(IS_InstrumentSettingsMv::IsHiddenName(name.toLatin1().constData()))
            << name.toStdString();
    }
    EXPECT_TRUE(names.contains(QStringLiteral("chFullScale")));
    EXPECT_FALSE(names.contains(QStringLiteral("sourcePattern")));
    EXPECT_FALSE(names.contains(QStringLiteral("SERIALNB")));
    EXPECT_EQ(QStringLiteral("chConnectorName"), names.first());
    EXPECT_NE(QStringLiteral("n/a"), kx823->AttributeValueText("SERIALNB"));
    EXPECT_NE(QStringLiteral("error"), kx823->AttributeValueText("SERIALNB"));
}

TEST_F(IS_InstrumentSettingsMvTest, StringFormIntegersAreReadWrittenAndDescribedAsText)
{
    const auto* coupling = dynamic_cast<IS_AttributeMv*>(settings->FindAttribute("chCoupling"));
    ASSERT_NE(nullptr, coupling);
    EXPECT_EQ(IS_AttributeMv::Text, coupling->ValueTypeOf());
    EXPECT_EQ(QStringLiteral("DC"), kx823->AttributeValueText("<ch2>chCoupling"));
    EXPECT_EQ(0, Write("<ch2>chCoupling", 0.0, "AC"));
    EXPECT_EQ(QStringLiteral("AC"), kx823->AttributeValueText("<ch2>chCoupling"));
    EXPECT_EQ(QStringLiteral("DC"), kx823->AttributeValueText("<ch1>chCoupling"));
    EXPECT_TRUE(
        kx823->AttributeRangeText("<ch2>chCoupling").contains(QStringLiteral("[attrType=\"string\"]")));
}

TEST_F(IS_InstrumentSettingsMvTest, IntegerWritesTruncateAndRefuseWhatIsNoThirtyTwoBitNumber)
{
    EXPECT_EQ(0, Write("segments", 2.9));
    EXPECT_EQ(2, kx823->AttributeLong("segments", 0));
    EXPECT_EQ(0, Write("segments", 0.0, "3"));
    EXPECT_EQ(3, kx823->AttributeLong("segments", 0));
    for (const double bad : {5e9, -5e9, std::nan("")}) {
        EXPECT_EQ(IS_Status::PropertyNotWritable, Write("segments", bad)) << bad;
    }
    for (const char* bad : {"abc", "nan", "4 segments"}) {
        EXPECT_EQ(IS_Status::PropertyNotWritable, Write("segments", 0.0, bad)) << bad;
    }
    EXPECT_EQ(3, kx823->AttributeLong("segments", 0));
    EXPECT_EQ(IS_Status::PropertyNotWritable, Write("<ch1>chOffset", 0.0, "0.1V"));
    EXPECT_EQ(0, Write("<ch1>chOffset", 0.0, "0.5"));
    EXPECT_EQ(0.5, kx823->AttributeDouble("chOffset", 1));
}

// A value the driver adapts (answering a warning) is written all the same:
// the machine must prepare its read-out anew (a record length of its own
// would read the wrong number of samples) and a fast calibration stops
// counting, as after an exact value; a refused one changes nothing, and nor
// does one adapted to the value already in force (asking again for a full
// scale the module lacks, or a record longer than its memory).
TEST_F(IS_InstrumentSettingsMvTest, AnAdaptedWriteIsAChangeAndARefusedOneIsNot)
{
    struct Case
    {
        const char* name;
        double value;
        int32_t status;
        bool changed;
    };
    ASSERT_EQ(0, Write("<ch1>chFullScale", 1.0));
    ASSERT_EQ(0, Write("samples", 1000.0));
    for (const Case& item : {Case{"<ch1>chFullScale", 0.3, MORVANE_WARN_SETUP_ADAPTED, true},
                             Case{"<ch1>chFullScale", 0.5, 0, true},
                             Case{"<ch1>chFullScale", 3.0, MORVANE_WARN_SETUP_ADAPTED, true},
                             Case{"<ch1>chFullScale", 3.0, MORVANE_WARN_SETUP_ADAPTED, false},
                             Case{"samples", 1e7, MORVANE_WARN_SETUP_ADAPTED, true},
                             Case{"samples", 1e7, MORVANE_WARN_SETUP_ADAPTED, false},
                             Case{"samples", 2000.0, 0, true}, Case{"<ch1>chOffset", 0.0, 0, false},
                             Case{"<ch9>chOffset", 0.5, MORVANE_ERROR_ATTR_NOT_FOUND, false}}) {
        SCOPED_TRACE(std::string(item.name) + " " + std::to_string(item.value));
        int32_t seen = settings->ChangeCounter();
        const int32_t notified = kx823->Machine().SettingsChangeCount();
        kx823->SetCalibrationTime(QDateTime::currentDateTime(), true);
        EXPECT_EQ(item.status, Write(item.name, item.value));
        EXPECT_EQ(item.changed, kx823->ConfigurationChanged(seen));
        EXPECT_EQ(item.changed ? notified + 1 : notified, kx823->Machine().SettingsChangeCount());
        EXPECT_EQ(item.changed, !kx823->StateTime().isValid());
    }
    // The adapted values are the ones in force.
    EXPECT_EQ(2.0, kx823->AttributeDouble("chFullScale", 1));
    EXPECT_EQ(2000, kx823->AttributeLong("samples", 0));
}

TEST_F(IS_InstrumentSettingsMvTest, ModuleLevelAttributesReadTheModuleAndAnswerNaForSources)
{
    const QString module = kx823->ChannelAttributeValueText("samplingFreq", 0);
    EXPECT_EQ(module, kx823->ChannelAttributeValueText("samplingFreq", 3));
    EXPECT_EQ(QStringLiteral("n/a"), kx823->ChannelAttributeValueText("samplingFreq", -1));
    EXPECT_EQ(QStringLiteral("Edge"), kx823->ChannelAttributeValueText("trClass", -1));
    EXPECT_EQ(0, Write("<ch2>samples", 2000.0));
    EXPECT_EQ(2000, kx823->AttributeLong("samples", 0));
}

TEST_F(IS_InstrumentSettingsMvTest, EachTableTypeGivesItsRangeDescriptor)
{
    Z_Property coerced(Z_String("attrRange"));
    EXPECT_EQ(0, settings->GetRangeByName(kx823, kx823->Handle(), "<ch1>chFullScale", &coerced));
    EXPECT_STREQ("discrete", coerced.ValueAsString("", "rangeType", -1).Data());
    EXPECT_STREQ("5.000000000000000e-02", coerced.ValueAsString("", "1", -1).Data());
    EXPECT_EQ(7, coerced.ValueAsInteger(0, "count", -1));

    Z_Property discrete(Z_String("attrRange"));
    EXPECT_EQ(0, settings->GetRangeByName(kx823, kx823->Handle(), "<ch1>chCoupling", &discrete));
    EXPECT_STREQ("discrete", discrete.ValueAsString("", "rangeType", -1).Data());
    EXPECT_STREQ("DC", discrete.ValueAsString("", "1", -1).Data());

    Z_Property ranged(Z_String("attrRange"));
    EXPECT_EQ(0, settings->GetRangeByName(kx823, kx823->Handle(), "<ch1>chOffset", &ranged));
    EXPECT_STREQ("ranges", ranged.ValueAsString("", "rangeType", -1).Data());
    EXPECT_EQ(-5.0, ranged.ValueAsReal(0.0, "1.min", -1));
    EXPECT_EQ(5.0, ranged.ValueAsReal(0.0, "1.max", -1));

    Z_Property none(Z_String("attrRange"));
    EXPECT_EQ(IS_Status::NoRangeTable,
              settings->GetRangeByName(kx823, kx823->Handle(), "simTrigRate", &none));
    EXPECT_STREQ("noRange", none.ValueAsString("", "rangeType", -1).Data());
    Z_Property readOnly(Z_String("attrRange"));
    EXPECT_EQ(IS_Status::AttributeReadOnly,
              settings->GetRangeByName(kx823, kx823->Handle(), "<ch1>chType", &readOnly));
    EXPECT_STREQ("readOnly", readOnly.ValueAsString("", "rangeType", -1).Data());
    EXPECT_STREQ("string", readOnly.ValueAsString("", "attrType", -1).Data());
}

TEST_F(IS_InstrumentSettingsMvTest, NextAndAllowedValuesFollowTheDriversTables)
{
    EXPECT_EQ(2.0, settings->NextAllowedValue(kx823, 1, "chFullScale", 1.5));
    EXPECT_EQ(5.0, settings->NextAllowedValue(kx823, 1, "chFullScale", 5.0));
    EXPECT_EQ(DBL_MAX, settings->NextAllowedValue(kx823, 1, "chFullScale", 6.0));
    EXPECT_TRUE(settings->IsAllowedValue(kx823, 1, "chFullScale", 2.0));
    EXPECT_TRUE(settings->IsAllowedValue(kx823, 1, "chFullScale", 2.5));
    EXPECT_EQ(1.0, settings->NextAllowedValue(kx823, 1, "chOffset", 1.0));
    EXPECT_EQ(101.0, settings->NextAllowedValue(kx823, 0, "samples", 100.0));
    EXPECT_EQ(DBL_MAX, settings->NextAllowedValue(kx823, 1, "chOffset", 6.0));
    EXPECT_TRUE(settings->IsAllowedValue(kx823, 1, "chOffset", -5.0));
    EXPECT_FALSE(settings->IsAllowedValue(kx823, 1, "chOffset", 5.5));
    EXPECT_EQ(0.75, settings->NextAllowedValue(kx823, 1, "simTrigRate", 0.75));
    EXPECT_TRUE(settings->IsAllowedValue(kx823, 1, "simTrigRate", 0.75));
}

// The driver answers some information items with texts longer than the
// 32-bit storage the reads used to hand it ("VERSIONUSERDRIVER" takes 13
// bytes): AddressSanitizer reports the overrun without the 256-byte buffer.
TEST_F(IS_InstrumentSettingsMvTest, InformationItemsAreReadIntoRoomForTheLongestAnswer)
{
    double value = -1.0;
    Z_String text = "left";
    EXPECT_EQ(0, settings->GetValueByName(kx823, kx823->Handle(), "<info>VERSIONUSERDRIVER", &value, &text));
    EXPECT_TRUE(text.IsEmpty());
    int32_t word = 0;
    std::memcpy(&word, "4, 1", sizeof(word));
    EXPECT_EQ(word, value);
    EXPECT_EQ(0,
              settings->GetValueByName(kx823, kx823->Handle(), "<0>NbrModulesInInstrument", &value, &text));
    EXPECT_EQ(1.0, value);
    EXPECT_EQ(IS_Status::NotSoftwareAttribute,
              settings->GetSoftwareValueByName(kx823, kx823->Handle(), "<info>NbrModulesInInstrument", &value,
                                               &text));
    Z_String item = "SERIALNBSTR";
    EXPECT_EQ(0, IS_GetInstrumentInfoValue(kx823->Handle(), 0, &value, &item));
    EXPECT_TRUE(item.IsEmpty());
    std::memcpy(&word, "CH00", sizeof(word));
    EXPECT_EQ(word, value);
}

TEST_F(IS_InstrumentSettingsMvTest, TheTreeLayoutOfTheKX823)
{
    Z_Property top(Z_String("top"));
    settings->AppendSettings(top, kx823);
    const Z_Property* setup = top.Children()->Children();
    ASSERT_NE(nullptr, setup);
    std::vector<std::string> entries;
    for (const Z_Property* entry = setup->Children(); entry != nullptr; entry = entry->Next()) {
        entries.emplace_back(entry->Name().Data());
    }
    const std::vector<std::string> expected = {"banks",
                                               "ctrlIOTrOutLevel",
                                               "ctrlIOTrOutResync",
                                               "ctrlIOPxiRef10MHz",
                                               "ctrlIOPxiStar",
                                               "ctrlIOBSignal",
                                               "ctrlIOASignal",
                                               "modeOption",
                                               "mode",
                                               "CALPATH",
                                               "combineConfig",
                                               "channels",
                                               "modules",
                                               "model",
                                               "channelConfig",
                                               "channelConfig",
                                               "channelConfig",
                                               "channelConfig",
                                               "timebaseConfig",
                                               "triggerConfig"};
    EXPECT_EQ(expected, entries);
    EXPECT_EQ(4, setup->ValueAsInteger(0, "channelConfig.channel", -1));
    EXPECT_EQ(6, setup->ValueAsInteger(0, "trSources", -1));
    const Z_Property* trigger = setup->MetaChild("triggerConfig.triggerSetup", -1);
    ASSERT_NE(nullptr, trigger);
    std::vector<std::string> sources;
    for (const Z_Property* node = trigger->Children(); node != nullptr; node = node->Next()) {
        const Z_String* word =
            node->Children() != nullptr ? node->Children()->StringChild("trSource", 0) : nullptr;
        if (word != nullptr) {
            sources.emplace_back(word->Data());
        }
    }
    EXPECT_EQ((std::vector<std::string>{"ext2", "ext1", "ch4", "ch3", "ch2", "ch1"}), sources);
}

// The hold-off is part of the trigger a tree saves: a module takes back the
// hold-off time of its timebase setup and, with hold-off by events, the
// hold-off kind and count of its trigger setup from a tree written before
// they changed, as it takes back the trigger class that uses them.
TEST_F(IS_InstrumentSettingsMvTest, ASavedTreeGivesBackTheTriggerHoldOff)
{
    struct Item
    {
        const char* name;
        const char* saved;
        const char* changed;
    };
    struct Case
    {
        const char* model;
        const char* simulationOptions;
        std::vector<Item> items;
    };
    const Case cases[] = {
        {"KOB767", "", {{"trClass", "HoldOff", "Edge"}, {"trHoldOffTime", "2e-06", "5e-06"}}},
        {"KX858",
         "HoldOff",
         {{"trHoldOffTime", "3e-06", "1e-06"},
          {"trHoldOffType", "ByEvents", "ByTime"},
          {"trHoldOffEvents", "7", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions(c.simulationOptions));
        ScriptedInstrument* instrument = Open(c.model);
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions(""));
        ASSERT_NE(nullptr, instrument);
        const auto write = [instrument](const char* name, const char* value) {
            return instrument->SetAttributeValueText(QLatin1String(name), QLatin1String(value));
        };
        const auto read = [instrument](const char* name) {
            return instrument->AttributeValueText(QLatin1String(name));
        };
        std::vector<QString> kept;
        for (const Item& item : c.items) {
            ASSERT_EQ(0, write(item.name, item.saved)) << item.name;
            kept.push_back(read(item.name));
        }
        const QString saved = instrument->SettingsText();
        for (const Item& item : c.items) {
            ASSERT_EQ(0, write(item.name, item.changed)) << item.name;
        }

        const QString reply = instrument->ConfigureFromText(saved);
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[info=[status=0]"))) << reply.toStdString();
        for (size_t index = 0; index < c.items.size(); ++index) {
            EXPECT_EQ(kept[index], read(c.items[index].name)) << c.items[index].name;
        }
    }
}

// An averager with a time stamp clock keeps its four peak levels per
// channel: a tree holds each channel's levels, and a module configured from
// it takes back the levels of every channel as they were written, while an
// averager with instrument-wide levels gets no copy of them per channel.
TEST_F(IS_InstrumentSettingsMvTest, ASavedTreeGivesBackEachChannelsPeakLevels)
{
    const char* const levels[] = {"axValidDeltaPosPeakV", "axStartDeltaPosPeakV", "axValidDeltaNegPeakV",
                                  "axStartDeltaNegPeakV"};
    // The averagers' FPGAs take one bit file per acquisition mode.
    QByteArray stream(1000, '\x5A');
    stream.replace(0, 4, QByteArray(4, '\xFF'));
    for (const char* suffix : {"", "_Averager", "_SSR", "_AdvTDC"}) {
        QFile bits(PathOf(
            QStringLiteral("driver/firmware/HQ896_HQ810_HQ836_HQ860%1.bit").arg(QLatin1String(suffix))));
        ASSERT_TRUE(bits.open(QIODevice::WriteOnly));
        bits.write(stream);
    }
    for (const char* model : {"HQ860", "HQ896"}) {
        SCOPED_TRACE(model);
        ScriptedInstrument* averager = Open(model);
        ASSERT_NE(nullptr, averager);
        const int32_t channels = averager->Identity().NbrChannels();
        ASSERT_GE(channels, 1);
        const auto name = [](int32_t channel, const char* level) {
            return QStringLiteral("<ch%1>%2").arg(channel).arg(QLatin1String(level));
        };
        // Whole steps of the levels' scale (5 V over 256 points), so that
        // every level takes the value written.
        const auto setAll = [&](int32_t firstStep) {
            constexpr double step = 5.0 / 256.0;
            for (int32_t channel = 1; channel <= channels; ++channel) {
                for (size_t index = 0; index < std::size(levels); ++index) {
                    const double volts = step * (firstStep + 4 * channel + static_cast<int32_t>(index));
                    ASSERT_EQ(0, averager->SetAttributeValueText(name(channel, levels[index]),
                                                                 QString::number(volts, 'g', 17)))
                        << name(channel, levels[index]).toStdString();
                }
            }
        };
        setAll(10);
        std::vector<QString> kept;
        for (int32_t channel = 1; channel <= channels; ++channel) {
            for (const char* level : levels) {
                kept.push_back(averager->AttributeValueText(name(channel, level)));
            }
        }
        const QString saved = averager->SettingsText();
        setAll(40);

        const QString reply = averager->ConfigureFromText(saved);
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[info=[status=0]"))) << reply.toStdString();
        size_t entry = 0;
        for (int32_t channel = 1; channel <= channels; ++channel) {
            for (const char* level : levels) {
                EXPECT_EQ(kept[entry++], averager->AttributeValueText(name(channel, level)))
                    << name(channel, level).toStdString();
            }
        }
    }
    ScriptedInstrument* hq866 = Open("HQ866");
    ASSERT_NE(nullptr, hq866);
    const QString tree = hq866->SettingsText();
    for (const char* level : levels) {
        EXPECT_EQ(1, tree.count(QStringLiteral("[%1=").arg(QLatin1String(level)))) << level;
    }
}

// Every setting of an averager's processing is part of the tree: the
// accumulation, veto, histogram and time stamp settings of the instrument
// and the processing type, overlay, fixed samples and gate count of each
// channel come back from a tree written before they changed.
TEST_F(IS_InstrumentSettingsMvTest, ASavedTreeGivesBackTheAveragersProcessing)
{
    QByteArray stream(1000, '\x5A');
    stream.replace(0, 4, QByteArray(4, '\xFF'));
    for (const char* suffix : {"", "_Averager", "_SSR", "_AdvTDC"}) {
        QFile bits(PathOf(
            QStringLiteral("driver/firmware/HQ896_HQ810_HQ836_HQ860%1.bit").arg(QLatin1String(suffix))));
        ASSERT_TRUE(bits.open(QIODevice::WriteOnly));
        bits.write(stream);
    }
    ScriptedInstrument* hq896 = Open("HQ896");
    ASSERT_NE(nullptr, hq896);
    struct Item
    {
        const char* name;
        const char* saved;
        const char* changed;
    };
    const Item items[] = {{"chAxContinuousAccuEnable", "On", "Off"},
                          {"axStartVetoEnable", "Start Veto", "Trigger Enable"},
                          {"axTdcHistogramMode", "OverlaySegments", "PeakReadout"},
                          {"axTdcHistogramDepth", "16 bits", "32 bits"},
                          {"axTdcHistogramHorizontalResolution", "1/4", "1/1"},
                          {"axTdcHistogramVerticalResolution", "1/2", "1/1"},
                          {"axTimeStampClock", "IntRef10MHz", "PCI33MHz"},
                          {"axMarkerLatchMode", "FirstTrigger", "LastTrigger"},
                          {"<ch1>axTdcProcessType", "3", "0"},
                          {"<ch2>axTdcOverlaySegments", "1", "0"},
                          {"<ch1>chAxFixedSamples", "64", "0"},
                          {"<ch2>chAxNbrMaxGates", "5", "0"}};
    const auto write = [hq896](const char* name, const char* value) {
        return hq896->SetAttributeValueText(QLatin1String(name), QLatin1String(value));
    };
    const auto read = [hq896](const char* name) {
        return hq896->AttributeValueText(QLatin1String(name)).toStdString();
    };
    for (const Item& item : items) {
        ASSERT_EQ(0, write(item.name, item.saved)) << item.name;
        ASSERT_EQ(item.saved, read(item.name)) << item.name;
    }
    const QString saved = hq896->SettingsText();
    for (const Item& item : items) {
        ASSERT_EQ(0, write(item.name, item.changed)) << item.name;
    }

    const QString reply = hq896->ConfigureFromText(saved);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[info=[status=0]"))) << reply.toStdString();
    for (const Item& item : items) {
        EXPECT_EQ(item.saved, read(item.name)) << item.name;
    }
}

// A module's third control I/O connector is part of the tree like its
// first two: the connector of an R3659E663 comes back from a tree written
// before it changed.
TEST_F(IS_InstrumentSettingsMvTest, ASavedTreeGivesBackTheThirdControlConnector)
{
    ScriptedInstrument* r3659 = Open("R3659E663");
    ASSERT_NE(nullptr, r3659);
    const QString name = QStringLiteral("ctrlIOCSignal");
    ASSERT_EQ(0, r3659->SetAttributeValueText(name, QStringLiteral("In-GateForTriggerAND")));
    const QString saved = r3659->SettingsText();
    ASSERT_EQ(0, r3659->SetAttributeValueText(name, QStringLiteral("Disabled")));
    ASSERT_EQ("Disabled", r3659->AttributeValueText(name).toStdString());

    const QString reply = r3659->ConfigureFromText(saved);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[info=[status=0]"))) << reply.toStdString();
    EXPECT_EQ("In-GateForTriggerAND", r3659->AttributeValueText(name).toStdString());
}

// The trigger veto of an averager's control I/O connectors is part of the
// tree with the connectors' signals: the vetoes of an HQ363 come back from
// a tree written before they changed.
TEST_F(IS_InstrumentSettingsMvTest, ASavedTreeGivesBackTheConnectorsTriggerVeto)
{
    QByteArray stream(1000, '\x5A');
    stream.replace(0, 4, QByteArray(4, '\xFF'));
    for (const char* fpga : {"HQ363FPGA1_HQ863FPGA1and3", "HQ363FPGA2_HQ863FPGA2and4"}) {
        QFile bits(PathOf(QStringLiteral("driver/firmware/%1.bit").arg(QLatin1String(fpga))));
        ASSERT_TRUE(bits.open(QIODevice::WriteOnly));
        bits.write(stream);
    }
    ScriptedInstrument* hq363 = Open("HQ363");
    ASSERT_NE(nullptr, hq363);
    struct Item
    {
        const char* name;
        const char* saved;
        const char* changed;
    };
    const Item items[] = {{"ctrlIOASignal", "In-GateForTriggerAND", "Disabled"},
                          {"ctrlIOAtrigVeto", "0.001", "0"},
                          {"ctrlIOBtrigVeto", "3e-05", "0.5"}};
    const auto write = [hq363](const char* name, const char* value) {
        return hq363->SetAttributeValueText(QLatin1String(name), QLatin1String(value));
    };
    const auto read = [hq363](const char* name) {
        return hq363->AttributeValueText(QLatin1String(name)).toStdString();
    };
    for (const Item& item : items) {
        ASSERT_EQ(0, write(item.name, item.saved)) << item.name;
        ASSERT_EQ(item.saved, read(item.name)) << item.name;
    }
    const QString saved = hq363->SettingsText();
    for (const Item& item : items) {
        ASSERT_EQ(0, write(item.name, item.changed)) << item.name;
        ASSERT_EQ(item.changed, read(item.name)) << item.name;
    }

    const QString reply = hq363->ConfigureFromText(saved);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[info=[status=0]"))) << reply.toStdString();
    for (const Item& item : items) {
        EXPECT_EQ(item.saved, read(item.name)) << item.name;
    }
}

// The data rate of a module's optical data link is part of the tree: the
// link of a digitizer with serial links and of one with DDR2 links comes
// back from a tree written before it changed.
TEST_F(IS_InstrumentSettingsMvTest, ASavedTreeGivesBackTheOpticalLinksRate)
{
    QByteArray stream(1000, '\x5A');
    stream.replace(0, 4, QByteArray(4, '\xFF'));
    for (const char* fpga :
         {"HZ836", "HZ836FrqDet", "HZ836MEM", "FRT3066_FRT1066_FRT9566FPGA1", "FRT3066_FRT1066_FRT9566FPGA2",
          "FRT3066_FRT1066_FRT9566FPGA2EnhDPU", "FRT3066_FRT1066_FRT9566FPGA2L25"}) {
        QFile bits(PathOf(QStringLiteral("driver/firmware/%1.bit").arg(QLatin1String(fpga))));
        ASSERT_TRUE(bits.open(QIODevice::WriteOnly));
        bits.write(stream);
    }
    struct Case
    {
        const char* model;
        const char* saved;
        const char* changed;
    };
    const Case cases[] = {{"HZ836", "2.125G", "1.0625G"}, {"FRT3066", "DDR2_666M", "None"}};
    const QString name = QStringLiteral("odlTxBitRate");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ScriptedInstrument* instrument = Open(c.model);
        ASSERT_NE(nullptr, instrument);
        ASSERT_EQ(0, instrument->SetAttributeValueText(name, QLatin1String(c.saved)));
        ASSERT_EQ(c.saved, instrument->AttributeValueText(name).toStdString());
        const QString saved = instrument->SettingsText();
        ASSERT_EQ(0, instrument->SetAttributeValueText(name, QLatin1String(c.changed)));
        ASSERT_EQ(c.changed, instrument->AttributeValueText(name).toStdString());

        const QString reply = instrument->ConfigureFromText(saved);
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[info=[status=0]"))) << reply.toStdString();
        EXPECT_EQ(c.saved, instrument->AttributeValueText(name).toStdString());
    }
}

// A generator's outputs are part of the tree: the output mode and clock of
// a ZNT8966 and the waveform, level, timing and enable of each output come
// back from a tree written before they changed.
TEST_F(IS_InstrumentSettingsMvTest, ASavedTreeGivesBackTheGeneratorsOutputs)
{
    // A simulated generator FPGA takes a stream that starts with four 0xFF
    // bytes.
    QByteArray stream(1000, '\x5A');
    stream.replace(0, 4, QByteArray(4, '\xFF'));
    for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25"}) {
        QFile bits(PathOf(QStringLiteral("driver/firmware/ZNT8966%1.bit").arg(QLatin1String(fpga))));
        ASSERT_TRUE(bits.open(QIODevice::WriteOnly));
        bits.write(stream);
    }
    ScriptedInstrument* znt8966 = Open("ZNT8966", 4);
    ASSERT_NE(nullptr, znt8966);
    struct Item
    {
        const char* name;
        const char* saved;
        const char* changed;
    };
    const Item items[] = {{"OutputMode", "Arbitrary Waveform", "Standard Functions"},
                          {"RefClockSource", "RefClk External", "RefClk Internal"},
                          {"ExtClockFrequency", "20000000", "10000000"},
                          {"<ch2>chOperationMode", "1", "0"},
                          {"<ch1>chOutputEnabled", "1", "0"},
                          {"<ch1>chInterpolated", "1", "0"},
                          {"<ch2>chFuncWaveform", "Square", "Sine"},
                          {"<ch1>chFuncAmplitude", "0.25", "0.4"},
                          {"<ch1>chFuncDCOffset", "0.1", "0"},
                          {"<ch2>chFuncFrequency", "2000000", "1000000"},
                          {"<ch2>chFuncStartPhase", "90", "0"},
                          {"<ch1>chFuncDutyCycleHigh", "0.3", "0.5"},
                          {"<ch1>chFpgaFrequency", "1000000", "2000000"}};
    const auto write = [znt8966](const char* name, const char* value) {
        return znt8966->SetAttributeValueText(QLatin1String(name), QLatin1String(value));
    };
    const auto read = [znt8966](const char* name) {
        return znt8966->AttributeValueText(QLatin1String(name)).toStdString();
    };
    for (const Item& item : items) {
        ASSERT_EQ(0, write(item.name, item.saved)) << item.name;
        ASSERT_EQ(item.saved, read(item.name)) << item.name;
    }
    const QString saved = znt8966->SettingsText();
    for (const Item& item : items) {
        ASSERT_EQ(0, write(item.name, item.changed)) << item.name;
        ASSERT_EQ(item.changed, read(item.name)) << item.name;
    }

    const QString reply = znt8966->ConfigureFromText(saved);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[info=[status=0]"))) << reply.toStdString();
    for (const Item& item : items) {
        EXPECT_EQ(item.saved, read(item.name)) << item.name;
    }
}

// Names are generated in writing order with consecutive numbers of the
// process-wide count while the settings changed since the last mark.
TEST_F(IS_InstrumentSettingsMvTest, SetupNamesAreGeneratedInWritingOrderWhileChanged)
{
    Z_Property top(Z_String("top"));
    settings->AppendSettings(top, kx823);
    std::vector<std::string> names;
    std::vector<int> numbers;
    const std::function<void(const Z_Property*)> visit = [&](const Z_Property* node) {
        for (; node != nullptr; node = node->Next()) {
            const std::string name = node->Name().Data();
            const size_t space = name.find(' ');
            if (node->Type() == Z_Property::Z_PropertyType::Meta && space != std::string::npos) {
                names.push_back(name.substr(0, space));
                numbers.push_back(std::stoi(name.substr(space + 1)));
            }
            if (node->Type() == Z_Property::Z_PropertyType::Meta) {
                visit(node->Children());
            }
        }
    };
    visit(top.Children());
    const std::vector<std::string> kinds = {
        "instrumentSetup", "channelSetup",  "channelSetup",  "channelSetup",  "channelSetup",
        "timebaseSetup",   "triggerSetup",  "trSourceSetup", "trSourceSetup", "trSourceSetup",
        "trSourceSetup",   "trSourceSetup", "trSourceSetup"};
    EXPECT_EQ(kinds, names);
    ASSERT_EQ(kinds.size(), numbers.size());
    for (size_t index = 1; index < numbers.size(); ++index) {
        EXPECT_EQ(numbers[index - 1] + 1, numbers[index]);
    }
    settings->MarkUnchanged();
    Z_Property again(Z_String("top"));
    settings->AppendSettings(again, kx823);
    EXPECT_STREQ("n/a", again.Children()->Children()->Name().Data());
}

// A time-to-digital converter (class 3): no analog items in its channel
// setups, the common and veto sources first, and the pair "trActivated",
// "trThres1" for its channel sources.
TEST_F(IS_InstrumentSettingsMvTest, TheTreeOfATimeToDigitalConverter)
{
    ScriptedInstrument* jr596 = Open("JR596", 3);
    ASSERT_NE(nullptr, jr596);
    const QString text = jr596->SettingsText();
    for (const char* analog : {"[chOffset=", "[chFullScale=", "[chCoupling=", "[trLevel1=", "[trThres2="}) {
        EXPECT_FALSE(text.contains(QString::fromLatin1(analog))) << analog;
    }
    const std::unique_ptr<Z_Property> tree = Z_Property::FromText(text.toLatin1().constData());
    ASSERT_NE(nullptr, tree);
    const Z_Property* trigger = tree->MetaChild("triggerConfig.triggerSetup", -1);
    ASSERT_NE(nullptr, trigger);
    std::vector<std::string> sources;
    for (const Z_Property* node = trigger->Children(); node != nullptr; node = node->Next()) {
        const Z_String* word =
            node->Children() != nullptr ? node->Children()->StringChild("trSource", 0) : nullptr;
        if (word == nullptr) {
            continue;
        }
        sources.emplace_back(word->Data());
        if (word->Data()[0] == 'c' && word->Data()[1] == 'h') {
            const Z_Property* setup = node->MetaChild("trSourceSetup", 1);
            ASSERT_NE(nullptr, setup);
            EXPECT_STREQ("trActivated", setup->Children()->Name().Data());
            EXPECT_STREQ("trThres1", setup->Children()->Next()->Name().Data());
        }
    }
    const int32_t channels = jr596->Identity().NbrChannels();
    ASSERT_EQ(static_cast<size_t>(channels) + 2, sources.size());
    EXPECT_EQ("common", sources[0]);
    EXPECT_EQ("veto", sources[1]);
    EXPECT_EQ("ch" + std::to_string(channels), sources[2]);
    EXPECT_EQ(channels + 2, trigger->ValueAsInteger(0, "trSources", 1));
    const QString reply = jr596->ConfigureFromText(text);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[info=[status=0]"))) << reply.toStdString();
}

// A text attribute reads back whole however long it is: a calibration
// folder deep in a tree has more characters than most texts need.
TEST_F(IS_InstrumentSettingsMvTest, ALongTextReadsBackWhole)
{
    auto* calPath = dynamic_cast<IS_AttributeMv*>(settings->FindAttribute("CALPATH"));
    ASSERT_NE(nullptr, calPath);
    ASSERT_EQ(IS_AttributeMv::Text, calPath->ValueTypeOf());
    for (const size_t length : {size_t{255}, size_t{256}, size_t{300}, size_t{4095}, size_t{70000}}) {
        SCOPED_TRACE(length);
        const std::string path = "/" + std::string(length - 1, 'p');
        ASSERT_EQ(0, Write("CALPATH", 0.0, path.c_str()));
        double value = 0.0;
        Z_String text = "left";
        EXPECT_EQ(0, settings->GetValueByName(kx823, kx823->Handle(), "CALPATH", &value, &text));
        EXPECT_EQ(path, std::string(text.Data()));
        EXPECT_EQ(QString::fromStdString(path), kx823->AttributeValueText("CALPATH"));
        Z_Property tree(Z_String("out"));
        calPath->PropertyOf(tree, kx823, kx823->Handle(), 0);
        EXPECT_EQ(path, std::string(tree.ValueAsString("", "CALPATH", -1).Data()));
    }
}

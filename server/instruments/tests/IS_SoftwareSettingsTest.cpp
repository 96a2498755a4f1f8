#include "IS_AttributeInfoString.h"
#include "IS_AttributeSecondaryNumeric.h"
#include "IS_AttributeSoftwareNumeric.h"
#include "IS_AttributeSoftwareString.h"
#include "IS_AttributeString.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_SoftwareSettingsDigitizer.h"
#include "IS_SoftwareSettingsGenerator.h"
#include "IS_SoftwareSettingsTimeCounter.h"
#include "IS_Status.h"
#include "ProbeInstrument.h"
#include "ServerFixture.h"
#include "Z_Property.h"

#include <QStringList>

#include <memory>

namespace {

// Settings holding an attribute of their own under "name" and
// "chUnits", then the software attributes of a family.
template <typename Software> class TakingSettings : public IS_InstrumentSettingsBase
{
public:
    TakingSettings()
    {
        Insert(std::make_unique<IS_AttributeString>("name", nullptr, nullptr, nullptr, nullptr));
        Insert(std::make_unique<IS_AttributeString>("chUnits", nullptr, nullptr, nullptr, nullptr));
        Software software;
        TakeOverSoftwareAttributes(software);
    }
    Z_Property& AppendSettings(Z_Property& out, IS_InstrumentBase*) override { return out; }
    double NextAllowedValue(IS_InstrumentBase*, int32_t, const Z_String&, double value) override
    {
        return value;
    }
    bool IsAllowedValue(IS_InstrumentBase*, int32_t, const Z_String&, double) override { return true; }
};

QStringList Names(IS_SoftwareSettingsBase& software)
{
    QStringList names;
    for (const auto& attribute : software.TakeAttributes()) {
        names.append(QString::fromLatin1(attribute->Name().Data()) + (attribute->IsHidden() ? "*" : ""));
    }
    return names;
}

// A digitizer's time window kept in the instrument, for the settings'
// reaction to a changed hardware value.
class WindowInstrument : public ProbeInstrument
{
public:
    using ProbeInstrument::ProbeInstrument;
    int32_t SetTimeWindow(int32_t, double* value, Z_String*) override
    {
        window = *value;
        return 0;
    }
    int32_t GetTimeWindow(int32_t, double* value, Z_String*) override
    {
        *value = window;
        return 0;
    }
    double window = 1e-6;
};

} // namespace

class IS_SoftwareSettingsTest : public ServerFixture
{
};

TEST_F(IS_SoftwareSettingsTest, EachFamilyMakesItsAttributesInOrderWithTheCommentsHidden)
{
    const QStringList common = {
        "name",           "instrSetupName", "instrComment*", "rnExpName*",    "rnAutoStoreEnable*",
        "rnDestination",  "channelName",    "chSetupName",   "channelEnable", "chVRange*",
        "chComment*",     "tbSetupName",    "tbComment*",    "trSetupName",   "trComment*",
        "trSrcSetupName", "trSrcComment*"};
    IS_SoftwareSettingsDigitizer digitizer;
    const QStringList digitizerNames = {
        "rnStoreFormat", "nbBufferBlocks", "samplingIntv",  "extSamplingRate",  "timeWindow",
        "trThresUnit",   "trThres1",       "trThres2",      "trRelThres1",      "trRelThres2",
        "channelUse",    "chAttenuation",  "chTimeOffset",  "chTime2ndOffset",  "chTime3rdOffset",
        "chBaseline",    "chHysteresis",   "chScaleFactor", "chScale2ndFactor", "chScaleOffset",
        "chUnits"};
    EXPECT_EQ(common + digitizerNames, Names(digitizer));
    IS_SoftwareSettingsGenerator generator;
    const QStringList generatorNames = {"chUnits", "channelUse"};
    EXPECT_EQ(common + generatorNames, Names(generator));
    IS_SoftwareSettingsTimeCounter timeCounter;
    const QStringList timeCounterNames = {"chUnits", "channelUse", "chTimeOffset", "chTime2ndOffset",
                                          "chTime3rdOffset"};
    EXPECT_EQ(common + timeCounterNames, Names(timeCounter));
}

TEST_F(IS_SoftwareSettingsTest, AttributesHaveTheClassesAndDescriptorsOfTheirTables)
{
    IS_SoftwareSettingsDigitizer digitizer;
    const auto is = [&](const char* name, auto* kind) {
        return dynamic_cast<decltype(kind)>(digitizer.FindAttribute(QString::fromLatin1(name))) != nullptr;
    };
    EXPECT_TRUE(is("rnExpName", static_cast<IS_AttributeSoftwareString*>(nullptr)));
    EXPECT_TRUE(is("timeWindow", static_cast<IS_AttributeSecondaryNumeric*>(nullptr)));
    EXPECT_TRUE(is("chVRange", static_cast<IS_AttributeSecondaryNumeric*>(nullptr)));
    EXPECT_TRUE(is("nbBufferBlocks", static_cast<IS_AttributeSoftwareNumeric*>(nullptr)));
    EXPECT_TRUE(is("channelEnable", static_cast<IS_AttributeInfoString*>(nullptr)));
    EXPECT_TRUE(digitizer.FindAttribute("instrSetupName")->IsReadOnly());
    EXPECT_EQ(nullptr, digitizer.FindAttribute("noSuchName"));
    IS_SoftwareSettingsGenerator generator;
    EXPECT_TRUE(generator.FindAttribute("chUnits")->IsReadOnly());
    EXPECT_TRUE(generator.FindAttribute("channelUse")->IsReadOnly());
    IS_SoftwareSettingsTimeCounter timeCounter;
    EXPECT_TRUE(timeCounter.FindAttribute("chUnits")->IsReadOnly());
    EXPECT_FALSE(timeCounter.FindAttribute("channelUse")->IsReadOnly());

    // The ranges clients get: the descriptor, with the time offsets' nine
    // decades said to take no channel prefix.
    ProbeInstrument instrument;
    struct Case
    {
        const char* name;
        const char* expected;
    };
    for (const Case& item :
         {Case{"rnStoreFormat",
               "[rangeType=\"discrete\"][count=2][1=\"SingleFile\"][2=\"1Acquisition/File\"]"},
          Case{"chTimeOffset", "[prefix=\"none\"][rangeType=\"ranges\"][count=9]"},
          Case{"trThresUnit", "[count=2][1=\"V\"][2=\"%FS\"]"},
          Case{"nbBufferBlocks", "[attrType=\"long\"]"}}) {
        Z_Property range(Z_String("attrRange"));
        digitizer.FindAttribute(item.name)->Range(&instrument, 0, 1, &range);
        Z_String text;
        const QString flat = QString::fromLatin1(range.AsString(text).Data())
                                 .remove(QLatin1Char('\n'))
                                 .remove(QLatin1Char(' '));
        EXPECT_TRUE(flat.contains(QLatin1String(item.expected))) << item.name << ": " << flat.toStdString();
    }
}

TEST_F(IS_SoftwareSettingsTest, TheSettingsTakeOverOnlyNamesTheyDoNotHold)
{
    TakingSettings<IS_SoftwareSettingsDigitizer> settings;
    EXPECT_NE(nullptr, dynamic_cast<IS_AttributeString*>(settings.FindAttribute("name")));
    EXPECT_EQ(nullptr, dynamic_cast<IS_AttributeSoftwareString*>(settings.FindAttribute("name")));
    EXPECT_EQ(nullptr, dynamic_cast<IS_AttributeSoftwareString*>(settings.FindAttribute("chUnits")));
    EXPECT_NE(nullptr, dynamic_cast<IS_AttributeSoftwareString*>(settings.FindAttribute("rnDestination")));
    QStringList names;
    const int32_t count = settings.AttributeNames(names);
    EXPECT_EQ(names.size(), count);
    EXPECT_TRUE(names.contains("rnDestination"));
    EXPECT_TRUE(names.contains("chSetupName"));
    for (const char* hidden : {"chVRange", "instrComment", "chComment", "tbComment", "trComment",
                               "trSrcComment", "rnExpName", "rnAutoStoreEnable"}) {
        EXPECT_FALSE(names.contains(hidden)) << hidden;
        EXPECT_NE(nullptr, settings.FindAttribute(hidden)) << hidden;
    }
}

TEST_F(IS_SoftwareSettingsTest, ASoftwareStringChangesNothingOnTheHardwareAndASecondaryNumericDoes)
{
    WindowInstrument instrument(
        2, [] { return std::make_unique<TakingSettings<IS_SoftwareSettingsDigitizer>>(); });
    IS_InstrumentSettingsBase& settings = *instrument.Settings();
    const int before = instrument.Machine().SettingsChangeCount();
    double value = 0.0;
    Z_String text("Run7");
    ASSERT_EQ(0, settings.SetValueByName(&instrument, 0, "rnExpName", &value, &text));
    EXPECT_EQ(before, instrument.Machine().SettingsChangeCount());
    EXPECT_EQ(QStringLiteral("Run7"), instrument.AttributeValueText("rnExpName"));
    value = 2e-6;
    text.Clear();
    ASSERT_EQ(0, settings.SetValueByName(&instrument, 0, "timeWindow", &value, &text));
    EXPECT_EQ(before + 1, instrument.Machine().SettingsChangeCount());
    EXPECT_EQ(2e-6, instrument.window);
}

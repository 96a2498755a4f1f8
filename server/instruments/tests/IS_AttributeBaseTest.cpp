#include "CommaLocale.h"
#include "IS_AttributeInfoString.h"
#include "IS_AttributeNumeric.h"
#include "IS_AttributeSecondaryNumeric.h"
#include "IS_AttributeSoftwareNumeric.h"
#include "IS_AttributeSoftwareString.h"
#include "IS_AttributeString.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_Status.h"
#include "MissingTool.h"
#include "ProbeInstrument.h"
#include "ServerFixture.h"
#include "Z_Property.h"

#include <clocale>
#include <cmath>
#include <memory>
#include <string>

namespace {

std::string FirstChildText(const Z_Property& tree)
{
    Z_String text;
    return tree.Children() != nullptr ? tree.Children()->AsString(text).Data() : "";
}

int32_t PlainGet(uint32_t handle, int32_t channel, double* value, Z_String* text)
{
    *value = handle + channel;
    *text = "plain";
    return 0;
}

} // namespace

class IS_AttributeBaseTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        instrument = std::make_unique<ProbeInstrument>();
    }

    void TearDown() override
    {
        instrument.reset();
        ServerFixture::TearDown();
    }

    static std::unique_ptr<IS_AttributeSoftwareNumeric>
    ScaleFactor(const char* range = nullptr, IS_AttributeBase::RangeBuilder builder = nullptr)
    {
        return std::make_unique<IS_AttributeSoftwareNumeric>(
            "chScaleFactor", &IS_InstrumentBase::SetChScaleFactor, &IS_InstrumentBase::ChScaleFactor, range,
            builder);
    }

    std::unique_ptr<ProbeInstrument> instrument;
};

TEST(IS_AttributePrefixTest, PrefixWordsGiveChannelsSourcesAndZeroForAnythingElse)
{
    struct Case
    {
        const char* prefix;
        int32_t channel;
    };
    for (const Case& item :
         {Case{"<ch12>", 12}, Case{"<ext1>", -1}, Case{"<ext2>", -2}, Case{"<common>", -1},
          Case{"<veto>", -2}, Case{"<7>", 7}, Case{"", 0}, Case{"ch3", 0}, Case{"<unknown>", 0},
          Case{"<ch99999999999>", 0}, Case{"<-3>", -3}, Case{"<Common>", 0}}) {
        EXPECT_EQ(item.channel, IS_AttributeBase::ChannelOfPrefix(item.prefix)) << item.prefix;
    }
}

namespace {

void ExpectClientTextsGiveNumbersOnlyWhenTheyAreWhollyNumbers()
{
    struct Case
    {
        const char* text;
        bool accepted;
        double value;
    };
    for (const Case& item : {Case{"", true, 7.0}, Case{"2.5", true, 2.5}, Case{"-1e3", true, -1000.0},
                             Case{"abc", false, 7.0}, Case{"1.5V", false, 7.0}, Case{"nan", false, 7.0},
                             Case{"NaN", false, 7.0}, Case{"0x10", true, 16.0}, Case{"2,5", false, 7.0},
                             // With the twelve digits the settings keep.
                             Case{"0.1234567890123456", true, 0.123456789012},
                             Case{"-2.4999999999999996", true, -2.5}, Case{"+1e-15", true, 1e-15}}) {
        double value = 7.0;
        EXPECT_EQ(item.accepted, IS_AttributeBase::NumberFromText(item.text, &value)) << item.text;
        EXPECT_EQ(item.value, value) << item.text;
    }
}

} // namespace

TEST(IS_AttributePrefixTest, ClientTextsGiveNumbersOnlyWhenTheyAreWhollyNumbers)
{
    ExpectClientTextsGiveNumbersOnlyWhenTheyAreWhollyNumbers();
}

// A client's number text reads the same in a server whose program took a
// locale with a decimal comma.
TEST(IS_AttributePrefixTest, ClientTextsReadAlikeInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ExpectClientTextsGiveNumbersOnlyWhenTheyAreWhollyNumbers();
}

TEST_F(IS_AttributeBaseTest, GuardedReadsAndWritesRunBetweenOneLockAndUnlock)
{
    auto attribute = ScaleFactor();
    double value = 2.5;
    Z_String text;
    EXPECT_EQ(0, attribute->Set(instrument.get(), 77, "<ch2>", &value, &text));
    EXPECT_EQ(2.5, instrument->written);
    EXPECT_EQ(2, instrument->lastChannel);
    instrument->reading = 4.0;
    EXPECT_EQ(0, attribute->Get(instrument.get(), 77, -1, &value, &text));
    EXPECT_EQ(4.0, value);
    EXPECT_EQ(-1, instrument->lastChannel);
    EXPECT_EQ(2, instrument->locks);
    EXPECT_EQ(2, instrument->unlocks);
    EXPECT_EQ(2, instrument->calls);
}

TEST_F(IS_AttributeBaseTest, RetriesUpToTenTimesWhileTheInstrumentAsksForIt)
{
    auto attribute = ScaleFactor();
    instrument->answer = -5;
    instrument->retryAll = true;
    double value = 1.0;
    Z_String text;
    EXPECT_EQ(-5, attribute->Get(instrument.get(), 77, 1, &value, &text));
    EXPECT_EQ(IS_AttributeBase::MaxAttempts, instrument->calls);
    instrument->calls = 0;
    instrument->retryAll = false;
    EXPECT_EQ(-5, attribute->Get(instrument.get(), 77, 1, &value, &text));
    EXPECT_EQ(1, instrument->calls);
    EXPECT_EQ(2, instrument->unlocks);
}

TEST_F(IS_AttributeBaseTest, AFailedLockIsUnlockedAndReturnedWithoutCallingTheAccessor)
{
    auto attribute = ScaleFactor();
    instrument->lockStatus = -9;
    double value = 1.0;
    Z_String text;
    EXPECT_EQ(-9, attribute->Set(instrument.get(), 77, 1, &value, &text));
    EXPECT_EQ(0, instrument->calls);
    EXPECT_EQ(1, instrument->unlocks);
}

TEST_F(IS_AttributeBaseTest, ReadOnlyAndMissingAccessorsAreRefusedWithoutLocking)
{
    IS_AttributeInfoString info("tbSetupName", &IS_InstrumentBase::TimebaseSetupName);
    double value = 0.0;
    Z_String text = "x";
    EXPECT_EQ(IS_Status::AttributeReadOnly, info.Set(instrument.get(), 77, 0, &value, &text));
    EXPECT_EQ(0, instrument->locks);
    EXPECT_TRUE(info.IsReadOnly());
    // An information text made by a free function is read-only as well.
    IS_AttributeInfoString produced("instrInfo", [](uint32_t, int32_t, double*, Z_String* out) -> int32_t {
        *out = "made";
        return 0;
    });
    EXPECT_TRUE(produced.IsReadOnly());
    EXPECT_EQ(IS_Status::AttributeReadOnly, produced.Set(instrument.get(), 77, 0, &value, &text));
    EXPECT_EQ(0, instrument->locks);
    IS_AttributeSoftwareString getterOnly("trComment", nullptr, &IS_InstrumentBase::TrComment, nullptr,
                                          nullptr);
    EXPECT_EQ(IS_Status::NotSupported, getterOnly.Set(instrument.get(), 77, 0, &value, &text));
    EXPECT_EQ(0, getterOnly.Get(instrument.get(), 77, 0, &value, &text));
    EXPECT_STREQ("-", text.Data());
}

TEST_F(IS_AttributeBaseTest, RangesOfReadOnlyUndescribedAndDescribedAttributes)
{
    IS_AttributeInfoString info("tbSetupName", &IS_InstrumentBase::TimebaseSetupName);
    Z_Property readOnly(Z_String("attrRange"));
    EXPECT_EQ(IS_Status::AttributeReadOnly, info.Range(instrument.get(), 77, 0, &readOnly));
    EXPECT_EQ("[name=\"tbSetupName\"]\n[rangeType=\"readOnly\"]", FirstChildText(readOnly));

    Z_Property none(Z_String("attrRange"));
    EXPECT_EQ(IS_Status::NoRange, ScaleFactor()->Range(instrument.get(), 77, 0, &none));
    EXPECT_EQ("[name=\"chScaleFactor\"]\n[rangeType=\"noRange\"]", FirstChildText(none));

    auto described = ScaleFactor("[attrType='double'][prefix='channel'][rangeType='discrete'][count=1][1=1]",
                                 &IS_InstrumentBase::ThresholdRange);
    Z_Property range(Z_String("attrRange"));
    EXPECT_EQ(0, described->Range(instrument.get(), 77, "<ch3>", &range));
    EXPECT_EQ(3, range.ValueAsInteger(0, "builder", -1));
    EXPECT_STREQ("discrete", range.ValueAsString("", "rangeType", -1).Data());
    EXPECT_EQ(1, range.ValueAsInteger(0, "count", -1));
    EXPECT_EQ(1, instrument->locks);
    EXPECT_EQ(1, instrument->unlocks);
}

TEST_F(IS_AttributeBaseTest, PropertyOfRoundsNumbersAndLeavesOutFailedReads)
{
    auto numeric = ScaleFactor();
    instrument->reading = 1.23456789012345;
    Z_Property out(Z_String("out"));
    numeric->PropertyOf(out, instrument.get(), 77, 1);
    EXPECT_EQ(1.23456789012, out.ValueAsReal(0.0, "chScaleFactor", -1));
    instrument->answer = -1;
    Z_Property failed(Z_String("out"));
    numeric->PropertyOf(failed, instrument.get(), 77, 1);
    EXPECT_EQ(nullptr, failed.Children());
    EXPECT_EQ(0, instrument->locks);

    IS_AttributeString both("chScaleFactor", nullptr, &PlainGet);
    Z_Property plain(Z_String("out"));
    both.PropertyOf(plain, instrument.get(), 77, 1);
    EXPECT_STREQ("plain", plain.ValueAsString("", "chScaleFactor", -1).Data());
    IS_AttributeNumeric plainNumber("number", nullptr, &PlainGet);
    Z_Property number(Z_String("out"));
    plainNumber.PropertyOf(number, instrument.get(), 77, 3);
    EXPECT_EQ(80.0, number.ValueAsReal(0.0, "number", -1));
}

TEST_F(IS_AttributeBaseTest, AStringAttributeWithGetterAndFunctionAppendsTheGettersText)
{
    class Both : public IS_AttributeString
    {
    public:
        Both()
            : IS_AttributeString("chScaleFactor", nullptr, &IS_InstrumentBase::ChScaleFactor, nullptr,
                                 nullptr)
        {
            SetFunctions(nullptr, &PlainGet);
        }
    } both;
    instrument->readingText = "from getter";
    Z_Property out(Z_String("out"));
    both.PropertyOf(out, instrument.get(), 77, 1);
    EXPECT_STREQ("from getter", out.ValueAsString("", "chScaleFactor", -1).Data());
}

// A client's text that is no number used to reach the accessor as the value
// 0: the numeric classes whose text stands for their number refuse it. An
// infinity, as a text or as the real of a configuration, was kept and then
// written into the settings tree as a text that reads back as a string.
TEST_F(IS_AttributeBaseTest, NumericAttributesRefuseTextsThatAreNoNumbersAndInfiniteValues)
{
    const std::unique_ptr<IS_AttributeBase> attributes[] = {
        ScaleFactor(),
        std::make_unique<IS_AttributeSecondaryNumeric>("chScaleFactor", &IS_InstrumentBase::SetChScaleFactor,
                                                       &IS_InstrumentBase::ChScaleFactor, nullptr, nullptr)};
    for (const auto& attribute : attributes) {
        instrument->calls = 0;
        for (const char* bad : {"abc", "nan", "1.5 V", "inf", "-INF", "1e999", "-1e400"}) {
            double value = 0.0;
            Z_String text = bad;
            EXPECT_EQ(IS_Status::PropertyNotWritable, attribute->Set(instrument.get(), 77, 1, &value, &text))
                << bad;
        }
        for (const double bad : {HUGE_VAL, -HUGE_VAL}) {
            double value = bad;
            Z_String text;
            EXPECT_EQ(IS_Status::PropertyNotWritable, attribute->Set(instrument.get(), 77, 1, &value, &text))
                << bad;
        }
        EXPECT_EQ(0, instrument->calls);
        double value = 0.0;
        Z_String text = "0.25";
        EXPECT_EQ(0, attribute->Set(instrument.get(), 77, 1, &value, &text));
        EXPECT_EQ(0.25, instrument->written);
    }
    IS_AttributeNumeric general("chScaleFactor", &IS_InstrumentBase::SetChScaleFactor,
                                &IS_InstrumentBase::ChScaleFactor, nullptr, nullptr);
    double value = 3.0;
    Z_String text = "HIGH";
    EXPECT_EQ(0, general.Set(instrument.get(), 77, 1, &value, &text));
    EXPECT_EQ(3.0, instrument->written);
}

TEST(IS_RangeDescriptorTest, FromTheRangePropertyElseTheDefaultTextElseNone)
{
    const std::unique_ptr<Z_Property> file =
        Z_Property::FromText("[ranges=[chOffset=[attrType='double'][rangeType='ranges']]]");
    const auto found =
        IS_InstrumentSettingsBase::RangeDescriptor(file.get(), "chOffset", "[attrType='long']");
    ASSERT_NE(nullptr, found);
    EXPECT_STREQ("chOffset", found->Name().Data());
    EXPECT_STREQ("ranges", found->ValueAsString("", "rangeType", -1).Data());
    const auto fallback =
        IS_InstrumentSettingsBase::RangeDescriptor(file.get(), "chGain", "[attrType='long']");
    ASSERT_NE(nullptr, fallback);
    EXPECT_STREQ("long", fallback->ValueAsString().Data());
    EXPECT_EQ(nullptr, IS_InstrumentSettingsBase::RangeDescriptor(nullptr, "chGain", nullptr));
}

TEST(IS_RangeDescriptorTest, TheEntryIsCopiedWithoutTheEntriesAfterIt)
{
    // A range file lists every attribute's entry side by side: the range of
    // one of them holds only its own.
    const std::unique_ptr<Z_Property> file = Z_Property::FromText(
        "[VS104=[samplingFreq=[attrType='double']][chFullScale=[attrType='double'][rangeType='ranges']]"
        "[chOffset=[attrType='long'][rangeType='discrete']]]");
    for (const char* name : {"samplingFreq", "chFullScale", "chOffset"}) {
        const auto found = IS_InstrumentSettingsBase::RangeDescriptor(file.get(), name, nullptr);
        ASSERT_NE(nullptr, found) << name;
        EXPECT_STREQ(name, found->Name().Data());
        EXPECT_EQ(nullptr, found->Next()) << name;
        Z_Property answer(Z_String("attrRange"));
        answer.AddProperty(*found);
        ASSERT_NE(nullptr, answer.Children());
        EXPECT_EQ(nullptr, answer.Children()->Next()) << name;
    }
}

TEST(IS_SettingsNameTest, QualifiedNamesSplitAtTheFirstClosingBracket)
{
    struct Case
    {
        const char* qualified;
        const char* prefix;
        const char* name;
    };
    for (const Case& item : {Case{"<ch2>chOffset", "<ch2>", "chOffset"}, Case{"chOffset", "", "chOffset"},
                             Case{"<ch2chOffset", "", "<ch2chOffset"}, Case{"<info>a>b", "<info>", "a>b"},
                             Case{"x<0>y", "x<0>", "y"}}) {
        Z_String prefix;
        Z_String name;
        IS_InstrumentSettingsBase::SplitName(item.qualified, prefix, name);
        EXPECT_STREQ(item.prefix, prefix.Data()) << item.qualified;
        EXPECT_STREQ(item.name, name.Data()) << item.qualified;
    }
}

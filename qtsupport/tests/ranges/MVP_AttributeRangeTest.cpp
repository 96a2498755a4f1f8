#include "MVP_Attribute.h"
#include "MVP_AttributeRange.h"

#include "MV_DoubleRange.h"
#include "MV_IntRange.h"
#include "QtPrinters.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace {

constexpr double realMaximum = std::numeric_limits<float>::max();
constexpr int32_t longMinimum = std::numeric_limits<int32_t>::min();
constexpr int32_t longMaximum = std::numeric_limits<int32_t>::max();

// A range from the server's text form.
MVP_AttributeRange Range(const char* text)
{
    const std::unique_ptr<Z_Property> tree = Z_Property::FromText(text);
    EXPECT_NE(tree, nullptr) << text;
    return MVP_AttributeRange(tree.get());
}

QList<MV_DoubleRange> DoubleRangesOf(const MVP_AttributeRange& range)
{
    QList<MV_DoubleRange> ranges{MV_DoubleRange(1.0, 2.0, 0.0)};
    range.DoubleRanges(ranges);
    return ranges;
}

QList<MV_IntRange> LongRangesOf(const MVP_AttributeRange& range)
{
    QList<MV_IntRange> ranges{MV_IntRange(1, 2, 0)};
    range.LongRanges(ranges);
    return ranges;
}

const char* const eightSixteenSixtyFour = "[attrType='long'][prefix='none'][rangeType='discrete'][count=3]"
                                          "[1='16'][2='8'][3='64']";

} // namespace

TEST(MV_TRangeTest, DefaultsSpanTheirTypesAndWidthsDoNotOverflow)
{
    const MV_IntRange integers;
    EXPECT_EQ(integers.Minimum(), longMinimum);
    EXPECT_EQ(integers.Maximum(), longMaximum);
    EXPECT_EQ(integers.Step(), 0);
    EXPECT_EQ(integers.Width(), int64_t{4294967295});
    const MV_DoubleRange reals;
    EXPECT_EQ(reals.Minimum(), -realMaximum);
    EXPECT_EQ(reals.Maximum(), realMaximum);

    MV_IntRange closed(0, 10, 1);
    EXPECT_TRUE(closed.Contains(0));
    EXPECT_TRUE(closed.Contains(10));
    EXPECT_FALSE(closed.Contains(11));
    closed.SetMaximum(20);
    closed.SetStep(5);
    EXPECT_EQ(closed, MV_IntRange(0, 20, 5));
}

TEST(MVP_AttributeRangeTest, EmptyRangeGivesDefaultsAndNoIntervals)
{
    const MVP_AttributeRange empty;
    EXPECT_EQ(empty.AttrType(), QString());
    EXPECT_EQ(empty.RangeType(), QString());
    EXPECT_EQ(empty.Name(), QString());
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.Min(1), -realMaximum);
    EXPECT_EQ(empty.Max(1), realMaximum);
    EXPECT_EQ(empty.LongMin(1), longMinimum);
    EXPECT_EQ(empty.LongMax(1), longMaximum);
    EXPECT_FALSE(empty.IsValid());
    EXPECT_TRUE(DoubleRangesOf(empty).isEmpty());
    EXPECT_TRUE(LongRangesOf(empty).isEmpty());
    EXPECT_EQ(empty, MVP_AttributeRange(nullptr));
    EXPECT_FALSE(empty == Range(eightSixteenSixtyFour));
}

TEST(MVP_AttributeRangeTest, ReadsTheServersTextForm)
{
    const MVP_AttributeRange range = Range("[attrType='double'][prefix='none'][rangeType='ranges'][count=1]["
                                           "1=[min=1.0e-12][max=1.0][step=1.0e-12]]");
    EXPECT_EQ(range.AttrType(), QStringLiteral("double"));
    EXPECT_EQ(range.RangeType(), QStringLiteral("ranges"));
    EXPECT_EQ(range.Name(), QStringLiteral("not found"));
    EXPECT_EQ(range.Count(), 1);
    EXPECT_DOUBLE_EQ(range.Min(1), 1e-12);
    EXPECT_DOUBLE_EQ(range.Max(1), 1.0);
    EXPECT_DOUBLE_EQ(range.Step(1), 1e-12);
    // Entries outside 1 .. count have the defaults.
    EXPECT_EQ(range.Min(0), -realMaximum);
    EXPECT_EQ(range.Max(2), realMaximum);
    EXPECT_EQ(range.Step(2), 0.0);
    EXPECT_TRUE(range.IsValid());
    const QList<MV_DoubleRange> ranges = DoubleRangesOf(range);
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0], MV_DoubleRange(1e-12, 1.0, 1e-12));

    // The same range as a meta property holding its children.
    const MVP_AttributeRange nested = Range("[range=[attrType='double'][rangeType='ranges'][count=1]"
                                            "[1=[min=1.0e-12][max=1.0][step=1.0e-12]]]");
    EXPECT_EQ(nested.Count(), 1);
    EXPECT_DOUBLE_EQ(nested.Max(1), 1.0);
    EXPECT_TRUE(nested.IsValid());
}

TEST(MVP_AttributeRangeTest, LongLimitsAreTruncatedIntegers)
{
    const MVP_AttributeRange range =
        Range("[attrType='long'][rangeType='ranges'][count=2]"
              "[1=[min=1][max=1.0e9][step=1]][2=[min=2000000000][max=2100000000]]");
    const QList<MV_IntRange> ranges = LongRangesOf(range);
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[0], MV_IntRange(1, 1000000000, 1));
    EXPECT_EQ(ranges[1], MV_IntRange(2000000000, 2100000000, 0));
    EXPECT_TRUE(range.IsValid());
}

TEST(MVP_AttributeRangeTest, Validity)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"[attrType='string'][rangeType='readOnly']", true},
        {"[attrType='double'][rangeType='noRange']", true},
        {"[attrType='string'][rangeType='discrete'][count=1][1='a']", true},
        {"[attrType='string'][rangeType='discrete'][count=0]", false},
        {"[attrType='double'][rangeType='ranges'][count=0]", true},
        {"[attrType='double'][rangeType='ranges'][count=1][1=[min=0.0]]", false},
        {"[attrType='double'][rangeType='ranges'][count=2][1=[min=0.0][max=1.0]]", false},
        {"[attrType='long'][rangeType='ranges'][count=1][1=[min=-2147483648][max=5]]", false},
        {"[attrType='long'][rangeType='ranges'][count=1][1=[min=0][max=2147483647]]", false},
        {"[attrType='long'][rangeType='ranges'][count=1][1=[min=0][max=5]]", true},
        {"[attrType='integer'][rangeType='ranges'][count=1][1=[min=0][max=5]]", false},
        {"[attrType='long'][rangeType='steps'][count=0]", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Range(c.text).IsValid(), c.valid) << c.text;
    }
}

TEST(MVP_AttributeRangeTest, DiscreteValuesAndTheirInterval)
{
    const MVP_AttributeRange range = Range(eightSixteenSixtyFour);
    EXPECT_EQ(range.DiscreteStrings(range.Tree()),
              (QStringList{QStringLiteral("64"), QStringLiteral("8"), QStringLiteral("16")}));
    const QList<MV_DoubleRange> reals = DoubleRangesOf(range);
    ASSERT_EQ(reals.size(), 1);
    EXPECT_EQ(reals[0], MV_DoubleRange(8.0, 64.0, 0.0));
    const QList<MV_IntRange> integers = LongRangesOf(range);
    ASSERT_EQ(integers.size(), 1);
    EXPECT_EQ(integers[0], MV_IntRange(8, 64, 0));

    // A discrete range without values has no interval; a range that is not
    // discrete lists no values.
    const MVP_AttributeRange none = Range("[attrType='long'][rangeType='discrete'][count=0]");
    EXPECT_TRUE(DoubleRangesOf(none).isEmpty());
    EXPECT_TRUE(LongRangesOf(none).isEmpty());
    EXPECT_TRUE(Range("[rangeType='noRange']").DiscreteStrings(range.Tree()).isEmpty());
    EXPECT_TRUE(LongRangesOf(Range("[rangeType='noRange']")).isEmpty());
}

TEST(MVP_AttributeRangeTest, CombiningDiscreteRangesKeepsTheCommonValuesInTheSecondsOrder)
{
    MVP_AttributeRange range =
        Range("[name='a'][attrType='long'][rangeType='discrete'][count=3][1='8'][2='16'][3='64']");
    range.Combine(Range("[name='trigger'][attrType='double'][rangeType='discrete'][count=3]"
                        "[1='64'][2='32'][3='8']"));
    EXPECT_EQ(range.Name(), QStringLiteral("trigger"));
    EXPECT_EQ(range.AttrType(), QStringLiteral("double"));
    EXPECT_EQ(range.RangeType(), QStringLiteral("discrete"));
    EXPECT_EQ(range.Count(), 2);
    EXPECT_EQ(range.DiscreteStrings(range.Tree()), (QStringList{QStringLiteral("8"), QStringLiteral("64")}));

    // Texts compare exactly; nothing in common leaves no usable value.
    range.Combine(Range("[rangeType='discrete'][count=2][1='8 '][2='Single File']"));
    EXPECT_EQ(range.Count(), 0);
    EXPECT_EQ(range.Name(), QStringLiteral("not found"));
    EXPECT_FALSE(range.IsValid());
}

TEST(MVP_AttributeRangeTest, CombiningRangesWithDiscreteRanges)
{
    const MVP_AttributeRange discrete = Range(eightSixteenSixtyFour);
    const MVP_AttributeRange intervals =
        Range("[attrType='long'][rangeType='ranges'][count=1][1=[min=0][max=5]]");

    MVP_AttributeRange range = intervals;
    range.Combine(discrete);
    EXPECT_EQ(range, discrete);

    range = discrete;
    range.Combine(intervals);
    EXPECT_EQ(range, discrete);

    range = intervals;
    range.Combine(Range("[attrType='long'][rangeType='ranges'][count=1][1=[min=2][max=3]]"));
    EXPECT_EQ(range, intervals);

    MVP_AttributeRange empty;
    empty.Combine(intervals);
    EXPECT_EQ(empty, intervals);
    empty.Combine(static_cast<const Z_Property*>(nullptr));
    EXPECT_EQ(empty, intervals);
}

TEST(MVP_AttributeRangeTest, CopiesAreDeepAndStepsReplaceable)
{
    MVP_AttributeRange range =
        Range("[attrType='double'][rangeType='ranges'][count=1][1=[min=0.0][max=1.0][step=0.5]]");
    const MVP_AttributeRange copy = range;
    range.SetStep(1, 0.25);
    EXPECT_DOUBLE_EQ(range.Step(1), 0.25);
    EXPECT_DOUBLE_EQ(copy.Step(1), 0.5);
    EXPECT_FALSE(range == copy);
    range.SetStep(2, 1.0);
    EXPECT_EQ(range.Step(2), 0.0);

    const MVP_AttributeRange& self = range;
    range = self;
    EXPECT_DOUBLE_EQ(range.Step(1), 0.25);
    range.Clear();
    EXPECT_EQ(range.Count(), 0);
}

TEST(MVP_AttributeRangeTest, WrongKindsThrowThePropertyErrors)
{
    const MVP_AttributeRange textLimit =
        Range("[attrType='double'][rangeType='ranges'][count=1][1=[min='0'][max=1.0]]");
    try {
        static_cast<void>(textLimit.Min(1));
        FAIL() << "a text limit was read as a number";
    } catch (const Z_Exception& error) {
        EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertyIllegalUse);
    }
    EXPECT_THROW(static_cast<void>(Range("[rangeType='discrete'][count='2']").Count()), Z_Exception);

    MVP_AttributeRange integerStep =
        Range("[attrType='long'][rangeType='ranges'][count=1][1=[min=0][max=5][step=1]]");
    try {
        integerStep.SetStep(1, 0.5);
        FAIL() << "an integer step was replaced by a real";
    } catch (const Z_Exception& error) {
        EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertyWrongType);
    }
}

// A count the text does not back drives no loop or list past the entries
// the tree can hold; the results stay those of the entries that are there.
TEST(MVP_AttributeRangeTest, CraftedCountIsHeldToTheTree)
{
    const MVP_AttributeRange ranges =
        Range("[attrType='double'][rangeType='ranges'][count=2147483647][1=[min=0.0][max=1.0]]");
    EXPECT_LE(ranges.Count(), 8);
    EXPECT_FALSE(ranges.IsValid());
    EXPECT_LE(DoubleRangesOf(ranges).size(), 8);
    EXPECT_EQ(DoubleRangesOf(ranges).first(), MV_DoubleRange(0.0, 1.0, 0.0));
    EXPECT_EQ(ranges.Max(2147483647), realMaximum);

    const MVP_AttributeRange discrete =
        Range("[attrType='long'][rangeType='discrete'][count=2147483647][1='5'][2='7']");
    EXPECT_EQ(discrete.DiscreteStrings(discrete.Tree()),
              (QStringList{QStringLiteral("7"), QStringLiteral("5")}));
    MVP_AttributeRange combined = discrete;
    combined.Combine(Range("[rangeType='discrete'][count=2147483647][1='7']"));
    EXPECT_EQ(combined.DiscreteStrings(combined.Tree()), QStringList{QStringLiteral("7")});
}

TEST(MVP_AttributeTest, NameRangeAndValue)
{
    const MVP_Attribute unnamed;
    EXPECT_EQ(unnamed.Name(), QStringLiteral("undefined"));
    EXPECT_EQ(unnamed.Value(), QString());
    EXPECT_EQ(unnamed.AttrType(), QString());

    const MVP_AttributeRange range = Range(eightSixteenSixtyFour);
    MVP_Attribute attribute(QStringLiteral("chFullScale"), range, QStringLiteral("8"));
    EXPECT_EQ(attribute.AttrType(), QStringLiteral("long"));
    EXPECT_EQ(attribute.Range(), range);
    MVP_Attribute copy;
    copy = attribute;
    EXPECT_EQ(copy, attribute);
    EXPECT_FALSE(copy == MVP_Attribute(QStringLiteral("chFullScale"), range, QStringLiteral("16")));
    EXPECT_FALSE(copy ==
                 MVP_Attribute(QStringLiteral("chFullScale"), MVP_AttributeRange(), QStringLiteral("8")));
}

namespace {

// A server's text of count entries, numbered from 1; entry gives the text
// of one entry's value.
template <typename Entry> std::string ManyEntries(const char* head, int32_t count, Entry entry)
{
    std::string text = std::string(head) + "[count=" + std::to_string(count) + "]";
    for (int32_t index = 1; index <= count; ++index) {
        text += "[" + std::to_string(index) + "=" + entry(index) + "]";
    }
    return text;
}

} // namespace

// The server's range of an attribute comes from outside and may list very
// many entries. Reading them all must not look each one up in the whole
// tree: thirty thousand entries would take many minutes.
TEST(MVP_AttributeRangeTest, ManyEntriesAreReadInOnePass)
{
    constexpr int32_t count = 30000;
    const std::string limits = ManyEntries("[attrRange=[attrType='long'][rangeType='ranges']", count,
                                           [](int32_t index) {
                                               return "[min=" + std::to_string(index) +
                                                      "][max=" + std::to_string(index + 1) + "][step=1]";
                                           }) +
                               "]";
    const MVP_AttributeRange ranges = Range(limits.c_str());
    EXPECT_TRUE(ranges.IsValid());
    const QList<MV_IntRange> intervals = LongRangesOf(ranges);
    ASSERT_EQ(intervals.size(), count);
    EXPECT_EQ(intervals.first(), MV_IntRange(1, 2, 1));
    EXPECT_EQ(intervals.last(), MV_IntRange(count, count + 1, 1));

    const auto value = [](int32_t index) { return "'" + std::to_string(index) + "'"; };
    MVP_AttributeRange discrete =
        Range(ManyEntries("[attrType='long'][rangeType='discrete']", count, value).c_str());
    const QStringList values = discrete.DiscreteStrings(discrete.Tree());
    ASSERT_EQ(values.size(), count);
    EXPECT_EQ(values.first(), QString::number(count));
    EXPECT_EQ(values.last(), QStringLiteral("1"));
    EXPECT_EQ(DoubleRangesOf(discrete).first(), MV_DoubleRange(1.0, count, 0.0));

    // Only the other's last two values are common to both.
    discrete.Combine(Range(ManyEntries("[attrType='long'][rangeType='discrete']", count, [](int32_t index) {
                               return "'" + std::to_string(index + count - 2) + "'";
                           }).c_str()));
    EXPECT_EQ(discrete.DiscreteStrings(discrete.Tree()),
              (QStringList{QString::number(count), QString::number(count - 1)}));

    // Every value in common: the intersection holds them all, in order.
    MVP_AttributeRange shared =
        Range(ManyEntries("[attrType='long'][rangeType='discrete']", count, value).c_str());
    shared.Combine(Range(ManyEntries("[attrType='long'][rangeType='discrete']", count, value).c_str()));
    const QStringList common = shared.DiscreteStrings(shared.Tree());
    ASSERT_EQ(common.size(), count);
    EXPECT_EQ(common.first(), QString::number(count));
    EXPECT_EQ(common.last(), QStringLiteral("1"));
}

// The lists read in one pass find the entries the single look-ups find: the
// top level before the lists it holds, and within one list the first entry
// of a number.
TEST(MVP_AttributeRangeTest, ListsReadInOnePassAgreeWithSingleLookUps)
{
    const struct
    {
        const char* text;
        QStringList values;
    } cases[] = {
        {"[attrType='long'][rangeType='discrete'][count=2][1='5'][a=[1='6'][2='7']]", {"7", "5"}},
        {"[attrType='long'][rangeType='discrete'][count=2][1=[x=1]][a=[1='6'][2='7']]", {"7"}},
        {"[attrType='long'][rangeType='discrete'][count=2][a=[1=[x=1]][1='6']][b=[1='8'][2='9']]",
         {"9", "8"}},
        {"[attrType='long'][rangeType='discrete'][count=3][a=[2='1'][2='2']][b=[3='4']][c=[1='3']]",
         {"4", "1", "3"}},
    };
    for (const auto& c : cases) {
        const MVP_AttributeRange range = Range(c.text);
        EXPECT_EQ(range.DiscreteStrings(range.Tree()), c.values) << c.text;
    }

    const char* const limits[] = {
        "[attrType='long'][rangeType='ranges'][count=2][1=[min=1][max=2]][a=[1=[min=3][max=4]][2=[min=5]]]",
        ("[attrType='long'][rangeType='ranges'][count=2][a=[1='x'][1=[min=3][max=4]]][b=[1=[min=7]][2=[max=8]"
         "]"
         "]"),
        "[r=[attrType='long'][rangeType='ranges'][count=2][2=[step=3][min=1][max=9]]][s=[1=[max=6][max=7]]]",
    };
    for (const char* text : limits) {
        const MVP_AttributeRange range = Range(text);
        const QList<MV_IntRange> intervals = LongRangesOf(range);
        ASSERT_EQ(intervals.size(), range.Count()) << text;
        for (int32_t entry = 1; entry <= range.Count(); ++entry) {
            EXPECT_EQ(intervals[entry - 1],
                      MV_IntRange(range.LongMin(entry), range.LongMax(entry), range.LongStep(entry)))
                << text << " entry " << entry;
        }
    }
}

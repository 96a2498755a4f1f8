#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentEnumDouble.h"
#include "UTlAttrCoherentEnumLong.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrCoherentScale.h"
#include "UTlAttrCoherentString.h"
#include "UTlScale.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace attr_coherent_test {

using Consistency = UTlAttrA::Consistency;

const Consistency SetOnly = Consistency::SetOnly;
const Consistency UpdateAttribute = Consistency::UpdateAttribute;
const Consistency UpdateSetup = Consistency::UpdateSetup;
constexpr ViStatus Adapted = MORVANE_WARN_SETUP_ADAPTED;
const double NotANumber = std::numeric_limits<double>::quiet_NaN();

struct Notifications
{
    std::vector<std::string> events;
};

ViInt32 NoteLong(const MvAttrDescStruct*, void* user, ViInt32 value)
{
    static_cast<Notifications*>(user)->events.push_back("long " + std::to_string(value));
    return 0;
}

ViInt32 NoteDouble(const MvAttrDescStruct*, void* user, ViReal64 value)
{
    static_cast<Notifications*>(user)->events.push_back("double " + std::to_string(value));
    return 0;
}

ViInt32 NoteText(const MvAttrDescStruct*, void* user, ViConstString value)
{
    static_cast<Notifications*>(user)->events.push_back(std::string("text ") + value);
    return 0;
}

ViInt32 RefuseText(const MvAttrDescStruct*, void* user, ViConstString)
{
    static_cast<Notifications*>(user)->events.push_back("refused");
    return 1;
}

std::vector<IviRangeTableEntry> EntriesOf(const UTlAttrCoherentA& attribute, IviRangeTable& table)
{
    std::vector<IviRangeTableEntry> entries;
    EXPECT_EQ(attribute.GetRangeTable(&table).GetCode(), VI_SUCCESS);
    for (const IviRangeTableEntry* entry = table.rangeValues; entry->cmdString != IVI_RANGE_TABLE_END_STRING;
         ++entry) {
        entries.push_back(*entry);
    }
    return entries;
}

TEST(UTlAttrCoherent, SetOnlyStoresTheRequestAlone)
{
    UTlAttrCoherentLong count("m_count", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "count");
    count.Init(8, 0, 100, 4);
    Notifications notes;
    count.SetCallBackLong(NoteLong, &notes);
    EXPECT_EQ(count.Set(21, SetOnly).GetCode(), VI_SUCCESS);
    EXPECT_EQ(count.Get(), 8);
    EXPECT_EQ(count.Get(UTlVar::Status::Requested), 21);
    EXPECT_TRUE(notes.events.empty());
    EXPECT_EQ(count.Update().GetCode(), Adapted);
    EXPECT_EQ(count.Get(), 20);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"long 20"}));
}

TEST(UTlAttrCoherent, IntegerAttributeAdaptsToLimitsAndModulo)
{
    UTlAttrCoherentLong count("m_count", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "count");
    count.Init(0, 0, 100, 4);
    Notifications notes;
    count.SetCallBackLong(NoteLong, &notes);
    EXPECT_EQ(count.Set(10, UpdateAttribute).GetCode(), Adapted);
    EXPECT_EQ(count.Get(), 8);
    EXPECT_EQ(count.Get(UTlVar::Status::Requested), 10);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"long 8"}));

    EXPECT_EQ(count.SetModulo(4).GetCode(), VI_SUCCESS);
    EXPECT_EQ(count.SetLimits(0, 100).GetCode(), VI_SUCCESS);
    EXPECT_EQ(notes.events.size(), 1u);

    EXPECT_EQ(count.SetLimits(0, 6).GetCode(), Adapted);
    EXPECT_EQ(count.Get(), 6);
    EXPECT_EQ(notes.events.back(), "long 6");
    IviRangeTable table{};
    const std::vector<IviRangeTableEntry> entries = EntriesOf(count, table);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(table.type, IVI_VAL_RANGED);
    EXPECT_EQ(table.hasMin, VI_TRUE);
    EXPECT_EQ(entries[0].discreteOrMinValue, 0.0);
    EXPECT_EQ(entries[0].maxValue, 6.0);
    EXPECT_EQ(entries[0].coercedValue, 4.0);
    EXPECT_EQ(count.GetAttrDesc()->hasRangeTable, VI_TRUE);

    count.SetLimits(0, 100);
    EXPECT_EQ(count.SetModulo(3).GetCode(), Adapted);
    EXPECT_EQ(count.Get(), 9);
}

TEST(UTlAttrCoherent, RealAttributeAdaptsToItsLimitsAndRefusesNaN)
{
    UTlAttrCoherentDouble level("m_level", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "level");
    level.Init(5.0, 0.0, 10.0);
    Notifications notes;
    level.SetCallBackDouble(NoteDouble, &notes);
    EXPECT_EQ(level.Set(12.0, UpdateAttribute).GetCode(), Adapted);
    EXPECT_EQ(level.Get(), 10.0);
    EXPECT_EQ(notes.events.size(), 1u);

    EXPECT_EQ(level.Set(NotANumber, UpdateSetup).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(level.Set(NotANumber, SetOnly).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(level.Get(), 10.0);
    EXPECT_EQ(level.Get(UTlVar::Status::Requested), 12.0);
    EXPECT_EQ(level.SetLimits(NotANumber, 1.0).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(notes.events.size(), 1u);

    EXPECT_EQ(level.Set(1.0 + 1e-12, UpdateAttribute).GetCode(), VI_SUCCESS);
    level.SetLocked(true);
    EXPECT_EQ(level.Set(3.0, UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    EXPECT_EQ(level.Get(UTlVar::Status::Requested), 1.0 + 1e-12);
}

// An infinite request is always adapted to a finite setting: the tolerance
// for a request is a share of its size, which for an infinity is infinite.
TEST(UTlAttrCoherent, AnInfiniteRequestIsReportedAdapted)
{
    const double infinity = std::numeric_limits<double>::infinity();
    UTlAttrCoherentDouble level("m_level", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "level");
    level.Init(5.0, 0.0, 10.0);
    const double values[4] = {0.0, 1.0, 2.0, 4.0};
    const char* names[4] = {"off", "one", "two", "four"};
    bool available[4] = {true, true, true, true};
    UTlAttrCoherentEnumDouble gain("m_gain", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, false,
                                   "gain");
    gain.Init(0, 4, false, names, available, values);
    const UTlScale scales[2] = {UTlScale(1.0, 10.0, 10), UTlScale(20.0, 100.0, 9)};
    UTlAttrCoherentScale range("m_range", MvAttrAccessReadWrite, MvAttrCategoryChannel, 1, "range");
    range.Init(50.0, 2, scales);
    for (UTlAttrDoubleA* attribute : std::initializer_list<UTlAttrDoubleA*>{&level, &gain, &range}) {
        for (const double asked : {infinity, -infinity}) {
            EXPECT_EQ(attribute->Set(asked, UpdateAttribute).GetCode(), Adapted)
                << attribute->GetAttrDesc()->name << " " << asked;
        }
    }
    EXPECT_EQ(level.Get(), 0.0);
    EXPECT_EQ(gain.Get(), 0.0);
    EXPECT_EQ(range.Get(), 1.0);
}

class UTlAttrCoherentEnumDoubleTest : public ::testing::Test
{
protected:
    UTlAttrCoherentEnumDoubleTest() { m_attribute.Init(0, 4, false, m_names, m_available, m_values); }

    const double m_values[4] = {0.0, 1.0, 2.0, 4.0};
    const char* m_names[4] = {"off", "one", "two", "four"};
    bool m_available[4] = {true, true, true, true};
    UTlAttrCoherentEnumDouble m_attribute{"m_gain", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, false,
                                          "gain"};
};

TEST_F(UTlAttrCoherentEnumDoubleTest, RangeTableCoercesToTheNearestValue)
{
    IviRangeTable table{};
    const std::vector<IviRangeTableEntry> entries = EntriesOf(m_attribute, table);
    EXPECT_EQ(table.type, IVI_VAL_COERCED);
    EXPECT_EQ(table.hasMin, VI_FALSE);
    ASSERT_EQ(entries.size(), 4u);
    const double expected[4][3] = {
        {0.0, 0.0, 0.0}, {1e-10, 1.5, 1.0}, {1.5 + 1e-10, 3.0, 2.0}, {3.0 + 1e-10, 40000.0, 4.0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(entries[i].discreteOrMinValue, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(entries[i].maxValue, expected[i][1]) << i;
        EXPECT_DOUBLE_EQ(entries[i].coercedValue, expected[i][2]) << i;
        EXPECT_STREQ(entries[i].cmdString, m_names[i]);
    }
    EXPECT_EQ(m_attribute.GetAttrDesc()->hasStringValue, VI_TRUE);

    struct Case
    {
        double asked;
        double chosen;
        ViStatus status;
    };
    const Case cases[] = {{1.5, 1.0, Adapted},  {1.6, 2.0, Adapted},     {0.5, 1.0, Adapted},
                          {-3.0, 0.0, Adapted}, {50000.0, 4.0, Adapted}, {1.0 + 1e-11, 1.0, VI_SUCCESS}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_attribute.Set(c.asked, UpdateSetup).GetCode(), c.status) << c.asked;
        EXPECT_EQ(m_attribute.Get(), c.chosen) << c.asked;
    }
    EXPECT_EQ(m_attribute.Set(NotANumber, UpdateSetup).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(m_attribute.Get(), 1.0);
}

TEST_F(UTlAttrCoherentEnumDoubleTest, AvailabilityShapesTheTableAndMovesTheValue)
{
    Notifications notes;
    m_attribute.SetCallBackDouble(NoteDouble, &notes);
    m_attribute.SetAttrCallBackString(NoteText, &notes);
    m_attribute.Set(2.0, UpdateAttribute);
    notes.events.clear();
    bool changed = false;
    EXPECT_EQ(m_attribute.SetAvailable(2, false, &changed).GetCode(), Adapted);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_attribute.Get(), 4.0);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"text four", "double 4.000000"}));
    IviRangeTable table{};
    EXPECT_EQ(EntriesOf(m_attribute, table).size(), 3u);
    EXPECT_EQ(m_attribute.Set(2.0, UpdateSetup).GetCode(), Adapted);
    EXPECT_EQ(m_attribute.Get(), 1.0);

    EXPECT_EQ(m_attribute.SetString("four", UpdateAttribute).GetCode(), VI_SUCCESS);
    EXPECT_EQ(m_attribute.Get(), 4.0);
    EXPECT_EQ(m_attribute.SetString("two", UpdateAttribute).GetCode(), Adapted);
    EXPECT_EQ(m_attribute.SetString("three", UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(m_attribute.SetString(nullptr, UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
}

// A text choice skips the lock but reports a coherent entry other than the
// one named as adapted, also when only the request was stored.
TEST_F(UTlAttrCoherentEnumDoubleTest, TextChoicesLocksAndRefusingCallbacks)
{
    m_attribute.Set(2.0, UpdateAttribute);
    EXPECT_EQ(m_attribute.SetString("off", UpdateAttribute).GetCode(), VI_SUCCESS);
    EXPECT_EQ(m_attribute.Get(), 0.0);
    EXPECT_EQ(m_attribute.SetString("four", SetOnly).GetCode(), Adapted);
    EXPECT_EQ(m_attribute.GetEnum(UTlVar::Status::Requested), 3);
    EXPECT_EQ(m_attribute.Get(), 0.0);
    EXPECT_EQ(m_attribute.SetString("off", SetOnly).GetCode(), VI_SUCCESS);

    m_attribute.SetLocked(true);
    EXPECT_EQ(m_attribute.Set(2.0, UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    EXPECT_EQ(m_attribute.Set(2.0, SetOnly).GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    EXPECT_EQ(m_attribute.GetEnum(UTlVar::Status::Requested), 0);
    EXPECT_EQ(m_attribute.Get(), 0.0);
    EXPECT_EQ(m_attribute.SetString("one", UpdateAttribute).GetCode(), VI_SUCCESS);
    EXPECT_EQ(m_attribute.Get(), 1.0);
    m_attribute.SetLocked(false);

    Notifications notes;
    m_attribute.SetAttrCallBackString(RefuseText, &notes);
    m_attribute.SetCallBackDouble(NoteDouble, &notes);
    EXPECT_EQ(m_attribute.Set(4.0, UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_CALLBACK_STATUS);
    EXPECT_EQ(m_attribute.Get(), 4.0);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"refused", "double 4.000000"}));
    // No callback empties the text callbacks.
    m_attribute.SetAttrCallBackString(nullptr, nullptr);
    EXPECT_EQ(m_attribute.Set(2.0, UpdateAttribute).GetCode(), VI_SUCCESS);
}

TEST_F(UTlAttrCoherentEnumDoubleTest, AnotherAvailabilityArrayRebuildsTheTableAndCallsBack)
{
    m_attribute.Set(2.0, UpdateAttribute);
    Notifications notes;
    m_attribute.SetAttrCallBackString(RefuseText, &notes);
    bool same[4] = {true, true, true, true};
    bool changed = true;
    EXPECT_EQ(m_attribute.SetAvailable(same, &changed).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(notes.events.empty());

    bool fewer[4] = {true, true, false, true};
    EXPECT_EQ(m_attribute.SetAvailable(fewer, &changed).GetCode(), MORVANE_ERROR_ATTR_CALLBACK_STATUS);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_attribute.Get(), 4.0);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"refused"}));
    IviRangeTable table{};
    const std::vector<IviRangeTableEntry> entries = EntriesOf(m_attribute, table);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].coercedValue, 4.0);
    EXPECT_DOUBLE_EQ(entries[1].maxValue, 2.5);
}

TEST_F(UTlAttrCoherentEnumDoubleTest, ACopyTriesValuesWithoutTouchingTheSetting)
{
    m_attribute.Set(2.0, UpdateAttribute);
    UTlAttrCoherentEnumDouble trial(m_attribute);
    EXPECT_EQ(trial.Mod(1).GetCode(), VI_SUCCESS);
    trial.Update();
    EXPECT_EQ(trial.Get(), 4.0);
    EXPECT_EQ(m_attribute.Get(), 2.0);
    EXPECT_EQ(trial.GetName(), "m_gain");
    EXPECT_EQ(trial.FindClosestEnum_AttrIF(3.5), 3);

    // The copy's range table is its own: it outlives the original.
    auto original = std::make_unique<UTlAttrCoherentEnumDouble>("m_other", MvAttrAccessReadWrite,
                                                                MvAttrCategoryInstrument, 0, false, "other");
    original->Init(1, 4, false, m_names, m_available, m_values);
    const UTlAttrCoherentEnumDouble survivor(*original);
    original.reset();
    IviRangeTable table{};
    const std::vector<IviRangeTableEntry> entries = EntriesOf(survivor, table);
    EXPECT_EQ(table.type, IVI_VAL_COERCED);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].coercedValue, 4.0);
}

TEST(UTlAttrCoherent, InverseEnumerationPublishesReciprocals)
{
    const double periods[2] = {10.0, 20.0};
    UTlAttrCoherentEnumDouble rate("m_rate", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, true,
                                   "rate");
    rate.Init(0, 2, false, nullptr, nullptr, periods);
    EXPECT_DOUBLE_EQ(rate.Get(), 0.1);
    EXPECT_EQ(rate.Set(0.06, SetOnly).GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(rate.Get(UTlVar::Status::Requested), 0.05);
    EXPECT_DOUBLE_EQ(rate.Get(), 0.1);
    EXPECT_EQ(rate.Set(0.07, UpdateAttribute).GetCode(), Adapted);
    EXPECT_DOUBLE_EQ(rate.Get(), 0.05);
    EXPECT_EQ(rate.GetEnum(UTlVar::Status::Coherent), 1);
}

TEST(UTlAttrCoherent, EnumerationWithoutRealValuesChoosesTheFirstEntry)
{
    UTlAttrCoherentEnumDouble bare("m_bare", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, false,
                                   "bare");
    bare.Init(2, 3, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.FindClosestEnum_AttrIF(5.0), 0);
    EXPECT_EQ(bare.FindClosestEnum_AttrIF(-5.0), 0);
    bare.Set(5.0, UpdateAttribute);
    EXPECT_EQ(bare.GetEnum(UTlVar::Status::Coherent), 0);
}

TEST(UTlAttrCoherent, EnumerationTextCallbacksRunNewestFirst)
{
    const char* names[5] = {"a", "b", "c", "d", "e"};
    bool available[5] = {true, true, true, false, true};
    UTlAttrCoherentEnum choice("m_choice", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "choice");
    choice.Init(0, 5, false, names, available, nullptr);
    Notifications notes;
    choice.SetAttrCallBackString(RefuseText, &notes);
    choice.SetAttrCallBackString(NoteText, &notes);
    choice.SetCallBackLong(NoteLong, &notes);
    EXPECT_EQ(choice.Set(1, UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_CALLBACK_STATUS);
    EXPECT_EQ(choice.Get(), 1);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"text b", "refused", "long 1"}));

    choice.SetAttrCallBackString(nullptr, nullptr);
    EXPECT_EQ(choice.SetString("d", UpdateAttribute).GetCode(), Adapted);
    EXPECT_EQ(choice.GetVar().Get(UTlVar::Status::Requested), 3);
    EXPECT_EQ(choice.Get(), 4);
    EXPECT_STREQ(choice.GetAsString(), "e");
    EXPECT_EQ(choice.SetString("z", UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(choice.Set(7, SetOnly).GetCode(), Adapted);
    EXPECT_EQ(choice.GetVar().Get(UTlVar::Status::Requested), 4);
}

TEST(UTlAttrCoherent, VariadicNamesMakeAbsentEntriesUnavailable)
{
    UTlAttrCoherentEnum mode("m_mode", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "mode");
    mode.Init(3, "first", nullptr, "third");
    EXPECT_EQ(mode.Get(), 0);
    EXPECT_EQ(mode.GetNbrEnum(), 3);
    EXPECT_EQ(mode.GetNbrAvailable(), 2);
    EXPECT_TRUE(mode.IsStringCompatible());
    IviRangeTable table{};
    const std::vector<IviRangeTableEntry> entries = EntriesOf(mode, table);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].coercedValue, 0.0);
    EXPECT_STREQ(entries[0].cmdString, "first");
    EXPECT_EQ(entries[1].discreteOrMinValue, 2.0);
    EXPECT_STREQ(entries[1].cmdString, "third");
    EXPECT_EQ(table.type, IVI_VAL_DISCRETE);
    EXPECT_EQ(mode.Set(1, UpdateAttribute).GetCode(), Adapted);
    EXPECT_EQ(mode.Get(), 2);

    mode.Init(2, "x", "y");
    EXPECT_STREQ(mode.ConvertToString(1), "y");
    EXPECT_EQ(mode.GetNbrAvailable(), 2);
}

TEST(UTlAttrCoherent, IntegerListTextsNameOnlyAvailableEntries)
{
    const int32_t values[3] = {1, 2, 4};
    const char* names[3] = {"x1", "x2", "x4"};
    UTlAttrCoherentEnumLong factor("m_factor", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "factor");
    factor.Init(2, 3, values, names);
    EXPECT_EQ(factor.SetString("x4", UpdateSetup).GetCode(), VI_SUCCESS);
    EXPECT_EQ(factor.Get(), 4);
    factor.SetAvailable(1, false);
    EXPECT_EQ(factor.SetString("x1", UpdateSetup).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(factor.Get(), 4);
    EXPECT_EQ(factor.SetString(nullptr, UpdateSetup).GetCode(), VI_SUCCESS);
    EXPECT_EQ(factor.Set(1, UpdateSetup).GetCode(), Adapted);
    EXPECT_EQ(factor.Get(), 2);

    IviRangeTable table{};
    const std::vector<IviRangeTableEntry> entries = EntriesOf(factor, table);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].cmdValue, 4);
    EXPECT_STREQ(entries[1].cmdString, "x4");

    const int32_t unnamedValues[2] = {3, 5};
    factor.Init(4, 2, unnamedValues, nullptr);
    EXPECT_STREQ(factor.GetAsString(), "");
    EXPECT_EQ(EntriesOf(factor, table)[0].cmdString, nullptr);
}

TEST(UTlAttrCoherent, StringAttributeHasNoRangeTable)
{
    UTlAttrCoherentString label("m_label", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "label");
    EXPECT_EQ(label.Set("trace A", UpdateSetup).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(label.Get(), "trace A");
    EXPECT_STREQ(label.Get(UTlVar::Status::Requested), "trace A");
    EXPECT_STREQ(label.Get(UTlVar::Status::Saved), "");
    label.SaveParam();
    EXPECT_STREQ(label.Get(UTlVar::Status::Saved), "trace A");
    IviRangeTable table{};
    table.type = 77;
    EXPECT_EQ(label.GetRangeTable(&table).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(table.type, 77);
    EXPECT_EQ(label.GetAttrDesc()->hasRangeTable, VI_FALSE);
}

TEST(UTlAttrCoherent, ScaleAttributePublishesOneRangePerScale)
{
    const UTlScale scales[3] = {UTlScale(1.0, 10.0, 10), UTlScale(20.0, 100.0, 9),
                                UTlScale(200.0, 1000.0, 9)};
    UTlAttrCoherentScale range("m_range", MvAttrAccessReadWrite, MvAttrCategoryChannel, 1, "range");
    range.Init(50.0, 3, scales);
    EXPECT_EQ(range.NbrScales(), 3);
    IviRangeTable table{};
    const std::vector<IviRangeTableEntry> entries = EntriesOf(range, table);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].discreteOrMinValue, 200.0);
    EXPECT_EQ(entries[2].maxValue, 1000.0);
    EXPECT_EQ(entries[2].coercedValue, 100.0);

    EXPECT_EQ(range.Set(47.0, UpdateAttribute).GetCode(), Adapted);
    EXPECT_EQ(range.Get(), 50.0);
    EXPECT_EQ(range.Set(NotANumber, UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(range.Get(UTlVar::Status::Requested), 47.0);

    UTlAttrCoherentScale trial(range);
    trial.Mod(6);
    trial.Update();
    EXPECT_EQ(trial.Get(), 200.0);
    EXPECT_EQ(range.Get(), 50.0);
    EXPECT_EQ(EntriesOf(trial, table).size(), 3u);
}

} // namespace attr_coherent_test

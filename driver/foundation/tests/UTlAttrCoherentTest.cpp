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
#include "UTlSetupBase.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <iterator>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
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

// A value halfway between two entries lies on the range table's boundary,
// which belongs to the smaller entry: a request stored while updates wait
// comes out the same, also where the table runs downwards (sparsing
// factors) or in no order (bandwidth limits). With the inverse flag the
// rate whose period lies halfway between two periods is below the
// boundary of their rates, and takes the smaller rate.
TEST(UTlAttrCoherent, AValueHalfwayBetweenTwoEntriesTakesTheSmallerInEveryMode)
{
    const std::vector<double> downwards{4.0, 2.0, 1.0};
    const std::vector<double> unordered{0.0, 25.0, 700.0, 200.0, 20.0, 35.0};
    const std::vector<double> periods{1.0, 2.0, 4.0};
    struct Case
    {
        const std::vector<double>* values;
        bool inverse;
        double asked;
        double chosen;
    };
    const Case cases[] = {{&downwards, false, 3.0, 2.0},      {&downwards, false, 1.5, 1.0},
                          {&downwards, false, 2.5, 2.0},      {&unordered, false, 450.0, 200.0},
                          {&unordered, false, 22.5, 20.0},    {&unordered, false, 117.5, 35.0},
                          {&unordered, false, 30.0, 25.0},    {&unordered, false, 300.0, 200.0},
                          {&periods, true, 1.0 / 3.0, 0.25},  {&periods, true, 1.0 / 1.5, 0.5},
                          {&downwards, true, 1.0 / 3.0, 0.25}};
    for (const Case& c : cases) {
        for (const Consistency& mode : {SetOnly, UpdateSetup}) {
            SCOPED_TRACE(testing::Message() << "asked " << c.asked << (c.inverse ? ", inverse" : "")
                                            << (mode == SetOnly ? ", set only" : ""));
            UTlAttrCoherentEnumDouble choice("m_choice", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0,
                                             c.inverse, "choice");
            choice.Init(0, static_cast<int32_t>(c.values->size()), false, nullptr, nullptr, c.values->data());
            choice.Set(c.asked, mode);
            if (mode == SetOnly) {
                choice.Update();
            }
            EXPECT_EQ(choice.Get(), c.chosen);
        }
    }
}

// With the inverse flag the range table's boundary between two rates lies
// halfway between the rates, not at the rate of the period halfway between
// their periods: a rate stored while updates wait takes the rate nearest to
// it, as the same rate written alone does. Periods of 1, 2 and 4 give rates
// of 1, 0.5 and 0.25: 0.7 is nearer 0.5 than 1, though its period 1.43 is
// nearer 1 than 2. A rate below 0 is the slowest, as 0 is. On random
// periods and rates both ways choose alike.
TEST(UTlAttrCoherent, AnInverseValueTakesTheNearestRateInEveryMode)
{
    const double periods[] = {1.0, 2.0, 4.0};
    const auto chosen = [](const double* values, int32_t count, double asked, const Consistency& mode) {
        UTlAttrCoherentEnumDouble rate("m_rate", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, true,
                                       "rate");
        rate.Init(0, count, false, nullptr, nullptr, values);
        rate.Set(asked, mode);
        rate.Update();
        return rate.Get();
    };
    const std::pair<double, double> cases[] = {{0.7, 0.5},  {0.74, 0.5},  {0.36, 0.25}, {0.8, 1.0},
                                               {0.3, 0.25}, {-0.5, 0.25}, {0.0, 0.25},  {7.0, 1.0}};
    for (const auto& [asked, expected] : cases) {
        EXPECT_EQ(chosen(periods, 3, asked, SetOnly), expected) << asked << ", set only";
        EXPECT_EQ(chosen(periods, 3, asked, UpdateSetup), expected) << asked;
    }
    std::mt19937 random(2024);
    for (int round = 0; round < 2000; ++round) {
        std::vector<double> values(std::uniform_int_distribution<size_t>(1, 8)(random));
        for (double& value : values) {
            value = std::uniform_int_distribution<int>(1, 40)(random) * 0.5e-9;
        }
        const double asked = std::uniform_real_distribution<double>(-1e8, 3e9)(random);
        const auto count = static_cast<int32_t>(values.size());
        ASSERT_EQ(chosen(values.data(), count, asked, SetOnly),
                  chosen(values.data(), count, asked, UpdateSetup))
            << "round " << round << ", asked " << asked;
    }
}

// An entry of value 0 covers 0 alone in the range table: a positive value
// near it takes the smallest positive entry, also stored while updates
// wait, where the nearest value of all was 0 (a bandwidth limit of 5 turned
// into no limit at all).
TEST(UTlAttrCoherent, APositiveValueNearAZeroEntryTakesTheSmallestPositiveInEveryMode)
{
    const double limits[] = {0.0, 25.0, 700.0, 200.0, 20.0, 35.0};
    struct Case
    {
        double asked;
        double chosen;
    };
    const Case cases[] = {{5.0, 20.0}, {10.0, 20.0}, {1e-3, 20.0}, {0.0, 0.0}, {-3.0, 0.0}, {21.0, 20.0}};
    for (const Case& c : cases) {
        for (const Consistency& mode : {SetOnly, UpdateSetup}) {
            SCOPED_TRACE(testing::Message() << "asked " << c.asked << (mode == SetOnly ? ", set only" : ""));
            UTlAttrCoherentEnumDouble limit("m_limit", MvAttrAccessReadWrite, MvAttrCategoryChannel, 1, false,
                                            "limit");
            limit.Init(0, 6, false, nullptr, nullptr, limits);
            limit.Set(c.asked, mode);
            if (mode == SetOnly) {
                limit.Update();
            }
            EXPECT_EQ(limit.Get(), c.chosen);
        }
    }
}

// An inverse enumeration reads, publishes and chooses its rates as rounding
// to nearest does, in every rounding mode of the calling program: the rate
// of the period 8e5 s is 1.2500000000000001e-06 to nearest but read
// 1.2499999999999999e-06 rounding downward or toward zero, the range
// table's rates and boundaries moved as far, and a rate written halfway
// between two rates, or one unit of the last place beside, could take the
// other one. Periods of a sampling grid, all offered or some left out.
TEST(UTlAttrCoherent, AnInverseEnumerationIsTheSameInEveryRoundingMode)
{
    const double periods[] = {1e6,  8e5,   5e5,   4e5,   2.5e5,   2e5,   1.25e5,  1e5,
                              1e-9, 8e-10, 5e-10, 4e-10, 2.5e-10, 2e-10, 1.25e-10};
    constexpr auto count = static_cast<int32_t>(std::size(periods));
    bool every[count];
    bool some[count];
    for (int32_t index = 0; index < count; ++index) {
        every[index] = true;
        some[index] = index % 7 != 1 && index % 7 != 6;
    }
    struct Reading
    {
        std::vector<double> rates;
        std::vector<double> table;
        std::vector<int32_t> chosen;
    };
    const auto read = [&periods](bool* available, const std::vector<double>& asked) {
        Reading reading;
        UTlAttrCoherentEnumDouble rate("m_rate", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, true,
                                       "rate");
        rate.Init(0, count, false, nullptr, available, periods);
        for (int32_t index = 0; index < count; ++index) {
            reading.rates.push_back(rate.ConvertToDouble(index));
        }
        IviRangeTable table{};
        for (const IviRangeTableEntry& entry : EntriesOf(rate, table)) {
            reading.table.insert(reading.table.end(),
                                 {entry.discreteOrMinValue, entry.maxValue, entry.coercedValue});
        }
        for (const double value : asked) {
            for (const Consistency& mode : {SetOnly, UpdateSetup}) {
                rate.Set(value, mode);
                rate.Update();
                reading.chosen.push_back(rate.GetEnum(UTlVar::Status::Coherent));
            }
        }
        return reading;
    };
    for (bool* const available : {every, some}) {
        const std::vector<double> rates = read(available, {}).rates;
        std::vector<double> asked;
        for (int32_t index = 1; index < count; ++index) {
            const double halfway =
                (rates[static_cast<size_t>(index - 1)] + rates[static_cast<size_t>(index)]) / 2;
            asked.insert(asked.end(), {std::nextafter(halfway, 0.0), halfway, std::nextafter(halfway, 1.0),
                                       rates[static_cast<size_t>(index)]});
        }
        const Reading nearest = read(available, asked);
        for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            const int saved = std::fegetround();
            std::fesetround(mode);
            const Reading reading = read(available, asked);
            std::fesetround(saved);
            SCOPED_TRACE(testing::Message()
                         << "mode " << mode << (available == some ? ", some offered" : ""));
            EXPECT_EQ(nearest.rates, reading.rates);
            EXPECT_EQ(nearest.table, reading.table);
            EXPECT_EQ(nearest.chosen, reading.chosen);
        }
    }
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

// The names a variadic Init made belong to that attribute: a copy of its
// state still reads them, and chooses by them, after the attribute has
// dropped them (a later Init) and is gone.
TEST(UTlAttrCoherent, ACopyOfVariadicNamesOutlivesTheAttributeItCameFrom)
{
    UTlAttrCoherentEnum copy("m_mode", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "mode");
    copy.Init(2, "a", "b");
    {
        auto source = std::make_unique<UTlAttrCoherentEnum>("m_mode", MvAttrAccessReadWrite,
                                                            MvAttrCategoryInstrument, 0, "mode");
        source->Init(4, "first", nullptr, "third", "fourth");
        ASSERT_EQ(source->Set(3, UpdateAttribute).GetCode(), 0);
        source->SaveParam();
        ASSERT_EQ(source->Set(2, UpdateAttribute).GetCode(), 0);
        copy.CopyCoherent(*source);
        source->Init(2, "x", "y");
    }
    EXPECT_EQ(copy.GetNbrEnum(), 4);
    EXPECT_EQ(copy.GetNbrAvailable(), 3);
    EXPECT_EQ(copy.Get(), 2);
    EXPECT_EQ(copy.GetVar().Get(UTlVar::Status::Requested), 2);
    EXPECT_EQ(copy.GetVar().Get(UTlVar::Status::Saved), 3);
    EXPECT_STREQ(copy.GetAsString(), "third");
    for (const auto& [index, name] : {std::pair{0, "first"}, {1, ""}, {2, "third"}, {3, "fourth"}}) {
        EXPECT_STREQ(copy.ConvertToString(index), name) << index;
    }
    EXPECT_EQ(copy.SetString("fourth", UpdateAttribute).GetCode(), 0);
    EXPECT_EQ(copy.Get(), 3);
    EXPECT_EQ(copy.Set(1, UpdateAttribute).GetCode(), Adapted) << "the absent entry stays unavailable";
    EXPECT_NE(copy.Get(), 1);
    EXPECT_EQ(copy.SetString("x", UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);

    // Arrays that are the caller's stay shared, as before.
    static const char* const shared[] = {"p", "q"};
    bool offered[] = {true, false};
    UTlAttrCoherentEnum caller("m_pick", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "pick");
    caller.Init(0, 2, false, shared, offered, nullptr);
    copy.CopyCoherent(caller);
    EXPECT_EQ(copy.GetVar().GetAvailable(), offered);
    EXPECT_STREQ(copy.ConvertToString(1), "q");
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

// A setup whose Update runs the given step, standing for an instrument that
// moves one setting while it makes the others legal.
class SteppingSetup : public UTlSetupBase
{
public:
    explicit SteppingSetup(std::function<void()> step) : m_step(std::move(step)) {}
    void BackAnnotate() override {}
    void SaveSetup() override {}
    DDrStatus Update() override
    {
        m_step();
        return DDrStatus();
    }

private:
    std::function<void()> m_step;
};

// One attribute of each class, set up with the same handful of legal values,
// and how to ask for a value, move the request from a setup and read it back.
struct CoherentCase
{
    const char* name;
    UTlAttrA* attribute;
    UTlAttrCoherentA* coherent;
    std::function<ViStatus(const Consistency&)> setAsked;
    std::function<void()> moveRequest;
    std::function<std::string()> coherentValue;
    std::function<std::string()> requestedValue;
    std::string asked;
    std::string moved;
};

class UTlAttrCoherentFamilyTest : public ::testing::Test
{
protected:
    UTlAttrCoherentFamilyTest()
    {
        m_long.Init(8, 0, 100, 4);
        m_double.Init(5.0, 0.0, 10.0);
        m_scale.Init(50.0, 3, m_scales);
        m_enum.Init(0, 4, false, m_names, nullptr, nullptr);
        m_enumDouble.Init(0, 4, false, m_names, nullptr, m_values);
        m_enumLong.Init(1, 3, m_listValues, m_listNames);
        m_string.Set("first", UpdateAttribute);
    }

    static std::string Text(double value) { return std::to_string(value); }

    std::vector<CoherentCase> Cases()
    {
        using Status = UTlVar::Status;
        return {
            {"integer", &m_long, &m_long,
             [this](const Consistency& c) { return m_long.Set(40, c).GetCode(); },
             [this] { m_long.Set(20, SetOnly); }, [this] { return std::to_string(m_long.Get()); },
             [this] { return std::to_string(m_long.Get(Status::Requested)); }, "40", "20"},
            {"real", &m_double, &m_double,
             [this](const Consistency& c) { return m_double.Set(3.0, c).GetCode(); },
             [this] { m_double.Set(7.0, SetOnly); }, [this] { return Text(m_double.Get()); },
             [this] { return Text(m_double.Get(Status::Requested)); }, Text(3.0), Text(7.0)},
            {"scale", &m_scale, &m_scale,
             [this](const Consistency& c) { return m_scale.Set(300.0, c).GetCode(); },
             [this] { m_scale.Set(20.0, SetOnly); }, [this] { return Text(m_scale.Get()); },
             [this] { return Text(m_scale.Get(Status::Requested)); }, Text(300.0), Text(20.0)},
            {"enumeration", &m_enum, &m_enum,
             [this](const Consistency& c) { return m_enum.Set(1, c).GetCode(); },
             [this] { m_enum.Set(2, SetOnly); }, [this] { return std::to_string(m_enum.Get()); },
             [this] { return std::to_string(m_enum.GetVar().Get(Status::Requested)); }, "1", "2"},
            {"real enumeration", &m_enumDouble, &m_enumDouble,
             [this](const Consistency& c) { return m_enumDouble.Set(2.0, c).GetCode(); },
             [this] { m_enumDouble.Set(4.0, SetOnly); }, [this] { return Text(m_enumDouble.Get()); },
             [this] { return Text(m_enumDouble.Get(Status::Requested)); }, Text(2.0), Text(4.0)},
            {"integer list", &m_enumLong, &m_enumLong,
             [this](const Consistency& c) { return m_enumLong.Set(2, c).GetCode(); },
             [this] { m_enumLong.Set(4, SetOnly); }, [this] { return std::to_string(m_enumLong.Get()); },
             [this] { return std::to_string(m_enumLong.GetVar().Get(Status::Requested)); }, "2", "4"},
            {"text", &m_string, &m_string,
             [this](const Consistency& c) { return m_string.Set("asked", c).GetCode(); },
             [this] { m_string.Set("moved", SetOnly); }, [this] { return std::string(m_string.Get()); },
             [this] { return std::string(m_string.Get(Status::Requested)); }, "asked", "moved"},
        };
    }

    const UTlScale m_scales[3] = {UTlScale(1.0, 10.0, 10), UTlScale(20.0, 100.0, 9),
                                  UTlScale(200.0, 1000.0, 9)};
    const char* m_names[4] = {"off", "one", "two", "four"};
    const double m_values[4] = {0.0, 1.0, 2.0, 4.0};
    const int32_t m_listValues[3] = {1, 2, 4};
    const char* m_listNames[3] = {"x1", "x2", "x4"};
    UTlAttrCoherentLong m_long{"m_count", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "count"};
    UTlAttrCoherentDouble m_double{"m_level", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "level"};
    UTlAttrCoherentScale m_scale{"m_range", MvAttrAccessReadWrite, MvAttrCategoryChannel, 1, "range"};
    UTlAttrCoherentEnum m_enum{"m_mode", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "mode"};
    UTlAttrCoherentEnumDouble m_enumDouble{
        "m_gain", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, false, "gain"};
    UTlAttrCoherentEnumLong m_enumLong{"m_factor", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0,
                                       "factor"};
    UTlAttrCoherentString m_string{"m_label", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "label"};
};

TEST_F(UTlAttrCoherentFamilyTest, ALockedAttributeRefusesEverySetAndKeepsItsValues)
{
    for (const CoherentCase& c : Cases()) {
        const std::string coherent = c.coherentValue();
        const std::string requested = c.requestedValue();
        c.attribute->SetLocked(true);
        for (const Consistency& mode : {SetOnly, UpdateAttribute, UpdateSetup}) {
            EXPECT_EQ(c.setAsked(mode), MORVANE_ERROR_ATTR_IS_LOCKED) << c.name << " " << mode.GetLevel();
        }
        EXPECT_EQ(c.coherentValue(), coherent) << c.name;
        EXPECT_EQ(c.requestedValue(), requested) << c.name;
        c.attribute->SetLocked(false);
        EXPECT_NE(c.setAsked(UpdateAttribute), MORVANE_ERROR_ATTR_IS_LOCKED) << c.name;
        EXPECT_EQ(c.coherentValue(), c.asked) << c.name;
    }
}

// The setup may put another request in place while it makes the instrument
// coherent (a refused change goes back to the saved value): the value asked
// for is then not the one in force, and the caller must hear so, although
// the attribute's own adaptation found nothing to change.
TEST_F(UTlAttrCoherentFamilyTest, ARequestTheSetupMovesIsReportedAdapted)
{
    for (const CoherentCase& c : Cases()) {
        SteppingSetup setup(c.moveRequest);
        c.coherent->InstallCoertionSetup(&setup);
        EXPECT_EQ(c.setAsked(UpdateSetup), Adapted) << c.name;
        EXPECT_EQ(c.coherentValue(), c.moved) << c.name;
        // Without the setup's Update the request stands.
        EXPECT_EQ(c.setAsked(UpdateAttribute), VI_SUCCESS) << c.name;
        EXPECT_EQ(c.coherentValue(), c.asked) << c.name;
        c.coherent->InstallCoertionSetup(nullptr);
    }
}

// A text set only as a request is in force at once: the text needs no
// adaptation.
TEST_F(UTlAttrCoherentFamilyTest, ATextSetOnlyAsARequestIsInForce)
{
    EXPECT_EQ(m_string.Set("stored", SetOnly).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(m_string.Get(), "stored");
    EXPECT_STREQ(m_string.Get(UTlVar::Status::Requested), "stored");
}

TEST_F(UTlAttrCoherentFamilyTest, EveryRangeTableNamesItsKindAndCarriesTheEmptyInformationText)
{
    struct Expected
    {
        const char* name;
        const UTlAttrCoherentA* coherent;
        const UTlAttrA* attribute;
        ViInt32 type;
        ViBoolean hasLimits;
    };
    const Expected cases[] = {
        {"integer", &m_long, &m_long, IVI_VAL_RANGED, VI_TRUE},
        {"real", &m_double, &m_double, IVI_VAL_RANGED, VI_TRUE},
        {"scale", &m_scale, &m_scale, IVI_VAL_RANGED, VI_TRUE},
        {"enumeration", &m_enum, &m_enum, IVI_VAL_DISCRETE, VI_FALSE},
        {"real enumeration", &m_enumDouble, &m_enumDouble, IVI_VAL_COERCED, VI_FALSE},
        {"integer list", &m_enumLong, &m_enumLong, IVI_VAL_DISCRETE, VI_FALSE},
    };
    for (const Expected& e : cases) {
        IviRangeTable table{};
        const std::vector<IviRangeTableEntry> entries = EntriesOf(*e.coherent, table);
        EXPECT_FALSE(entries.empty()) << e.name;
        EXPECT_EQ(table.type, e.type) << e.name;
        EXPECT_EQ(table.hasMin, e.hasLimits) << e.name;
        EXPECT_EQ(table.hasMax, e.hasLimits) << e.name;
        ASSERT_NE(table.customInfo, nullptr) << e.name;
        EXPECT_STREQ(table.customInfo, "") << e.name;
        EXPECT_EQ(e.attribute->GetAttrDesc()->hasRangeTable, VI_TRUE) << e.name;
    }

    // The entries themselves: {minimum, maximum, step} with no text for the
    // integer and real ranges, {i, i, i, name} for an enumeration and
    // {v, v, v, name, v} for an integer list.
    IviRangeTable table{};
    std::vector<IviRangeTableEntry> entries = EntriesOf(m_long, table);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].discreteOrMinValue, 0.0);
    EXPECT_EQ(entries[0].maxValue, 100.0);
    EXPECT_EQ(entries[0].coercedValue, 4.0);
    EXPECT_EQ(entries[0].cmdString, nullptr);
    EXPECT_EQ(entries[0].cmdValue, 0);
    entries = EntriesOf(m_double, table);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].discreteOrMinValue, 0.0);
    EXPECT_EQ(entries[0].maxValue, 10.0);
    EXPECT_EQ(entries[0].coercedValue, 0.0);
    EXPECT_EQ(entries[0].cmdString, nullptr);
    EXPECT_EQ(entries[0].cmdValue, 0);
    entries = EntriesOf(m_scale, table);
    ASSERT_EQ(entries.size(), 3u);
    for (const IviRangeTableEntry& entry : entries) {
        ASSERT_NE(entry.cmdString, nullptr);
        EXPECT_STREQ(entry.cmdString, "");
        EXPECT_EQ(entry.cmdValue, 0);
    }
    entries = EntriesOf(m_enum, table);
    ASSERT_EQ(entries.size(), 4u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].discreteOrMinValue, static_cast<double>(i));
        EXPECT_EQ(entries[i].coercedValue, static_cast<double>(i));
        EXPECT_STREQ(entries[i].cmdString, m_names[i]);
        EXPECT_EQ(entries[i].cmdValue, 0) << i;
    }
    entries = EntriesOf(m_enumLong, table);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].discreteOrMinValue, 4.0);
    EXPECT_EQ(entries[2].cmdValue, 4);

    // An enumeration made without a name keeps the same table form.
    UTlAttrCoherentEnum bare;
    bare.Init(1, 2, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(EntriesOf(bare, table).size(), 2u);
    ASSERT_NE(table.customInfo, nullptr);
    EXPECT_STREQ(table.customInfo, "");
}

TEST_F(UTlAttrCoherentFamilyTest, NewLimitsModuloAndScalesRebuildTheTablesAndCallBack)
{
    Notifications notes;
    m_long.SetCallBackLong(NoteLong, &notes);
    m_double.SetCallBackDouble(NoteDouble, &notes);
    IviRangeTable table{};

    // Both integer limits move: 8 is below the new minimum.
    EXPECT_EQ(m_long.SetLimits(10, 50).GetCode(), Adapted);
    EXPECT_EQ(m_long.Get(), 10);
    std::vector<IviRangeTableEntry> entries = EntriesOf(m_long, table);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].discreteOrMinValue, 10.0);
    EXPECT_EQ(entries[0].maxValue, 50.0);
    // The request is still 8, which the new modulo also leaves below the
    // minimum.
    EXPECT_EQ(m_long.SetModulo(5).GetCode(), Adapted);
    EXPECT_EQ(m_long.Get(), 10);
    EXPECT_EQ(EntriesOf(m_long, table)[0].coercedValue, 5.0);
    // The minimum alone moves.
    EXPECT_EQ(m_long.SetLimits(20, 50).GetCode(), Adapted);
    EXPECT_EQ(m_long.Get(), 20);
    EXPECT_EQ(EntriesOf(m_long, table)[0].discreteOrMinValue, 20.0);

    EXPECT_EQ(m_double.SetLimits(6.0, 8.0).GetCode(), Adapted);
    EXPECT_EQ(m_double.Get(), 6.0);
    entries = EntriesOf(m_double, table);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].discreteOrMinValue, 6.0);
    EXPECT_EQ(entries[0].maxValue, 8.0);
    // Limits that keep the value call nobody back.
    EXPECT_EQ(m_double.SetLimits(0.0, 8.0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"long 10", "long 20", "double 6.000000"}));

    // A callback's refusal of the moved value is the caller's answer.
    m_double.SetCallBackDouble(nullptr, nullptr);
    UTlAttrCoherentDouble refusing("m_refusing", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0,
                                   "refusing");
    refusing.Init(5.0, 0.0, 10.0);
    refusing.SetCallBackDouble([](const MvAttrDescStruct*, void*, ViReal64) -> ViInt32 { return 1; },
                               nullptr);
    EXPECT_EQ(refusing.SetLimits(0.0, 2.0).GetCode(), MORVANE_ERROR_ATTR_CALLBACK_STATUS);
    EXPECT_EQ(refusing.Get(), 2.0);

    // A copy is the attribute (its name too) with a table of its own, which
    // later scales of the original leave alone.
    const UTlAttrCoherentScale copy(m_scale);
    EXPECT_EQ(copy.GetName(), "m_range");
    const UTlScale fewer[2] = {UTlScale(1.0, 10.0, 10), UTlScale(20.0, 100.0, 9)};
    m_scale.SetScales(2, fewer);
    EXPECT_EQ(m_scale.NbrScales(), 2);
    EXPECT_EQ(EntriesOf(copy, table).size(), 3u);
    entries = EntriesOf(m_scale, table);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].maxValue, 100.0);
    // No scales taken (none counted, or no list): the variable falls back to
    // its default scale and the table holds only its end.
    m_scale.SetScales(0, fewer);
    EXPECT_TRUE(EntriesOf(m_scale, table).empty());
    m_scale.SetScales(2, nullptr);
    EXPECT_TRUE(EntriesOf(m_scale, table).empty());
}

TEST_F(UTlAttrCoherentFamilyTest, AnotherAvailabilityOfAnEnumerationRebuildsItsTableAndCallsBack)
{
    m_enum.Set(2, UpdateAttribute);
    Notifications notes;
    m_enum.SetAttrCallBackString(NoteText, &notes);
    m_enum.SetCallBackLong(NoteLong, &notes);
    bool all[4] = {true, true, true, true};
    bool changed = true;
    EXPECT_EQ(m_enum.SetAvailable(all, &changed).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(notes.events.empty());

    bool withoutTwo[4] = {true, true, false, true};
    EXPECT_EQ(m_enum.SetAvailable(withoutTwo, &changed).GetCode(), Adapted);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_enum.Get(), 3);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"text four", "long 3"}));
    IviRangeTable table{};
    const std::vector<IviRangeTableEntry> entries = EntriesOf(m_enum, table);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[2].cmdString, "four");

    m_enum.SetAttrCallBackString(RefuseText, &notes);
    bool withoutThree[4] = {true, true, false, false};
    EXPECT_EQ(m_enum.SetAvailable(withoutThree, &changed).GetCode(), MORVANE_ERROR_ATTR_CALLBACK_STATUS);
    EXPECT_EQ(m_enum.Get(), 1);

    // No text names no entry.
    EXPECT_EQ(m_enum.SetString(nullptr, UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(m_enum.Get(), 1);
}

TEST_F(UTlAttrCoherentFamilyTest, AnIntegerListHandsItsNameToTheTextCallbacks)
{
    Notifications notes;
    m_enumLong.SetCallBackLong(NoteLong, &notes);
    m_enumLong.SetAttrCallBackString(NoteText, &notes);
    EXPECT_EQ(m_enumLong.Set(4, UpdateAttribute).GetCode(), VI_SUCCESS);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"text x4", "long 4"}));

    m_enumLong.SetAttrCallBackString(RefuseText, &notes);
    notes.events.clear();
    EXPECT_EQ(m_enumLong.Set(2, UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_CALLBACK_STATUS);
    EXPECT_EQ(m_enumLong.Get(), 2);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"refused", "text x2", "long 2"}));
    EXPECT_EQ(m_enumLong.SetString("x1", UpdateAttribute).GetCode(), MORVANE_ERROR_ATTR_CALLBACK_STATUS);
    EXPECT_EQ(m_enumLong.Get(), 1);

    // No callback empties the text callbacks; the integer ones stay.
    m_enumLong.SetAttrCallBackString(nullptr, nullptr);
    notes.events.clear();
    EXPECT_EQ(m_enumLong.SetString("x4", UpdateAttribute).GetCode(), VI_SUCCESS);
    EXPECT_EQ(notes.events, (std::vector<std::string>{"long 4"}));
}

} // namespace attr_coherent_test

#include "DDrStatus.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentEnumDouble.h"
#include "UTlAttrCoherentEnumLong.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrDouble.h"
#include "UTlAttrInt64.h"
#include "UTlAttrList.h"
#include "UTlAttrLong.h"
#include "UTlAttrString.h"
#include "UTlSetupBase.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace attr_list_test {

constexpr int32_t InstrumentId = 0x70000001;
const UTlAttrA::Consistency SetOnly = UTlAttrA::Consistency::SetOnly;

ViInt32 CountInt64(const MvAttrDescStruct*, void* user, ViInt64)
{
    ++*static_cast<int*>(user);
    return 0;
}

ViInt32 CountString(const MvAttrDescStruct*, void* user, ViConstString)
{
    ++*static_cast<int*>(user);
    return 0;
}

// Owners remove their attributes before destroying them: a registration
// declared after its attributes removes them first.
class Registration
{
public:
    Registration(UTlAttrList& list, std::vector<UTlAttrA*> attributes)
        : m_list(list), m_attributes(std::move(attributes))
    {
        for (UTlAttrA* attribute : m_attributes) {
            m_list.AddAttribute(attribute);
        }
    }
    ~Registration()
    {
        for (UTlAttrA* attribute : m_attributes) {
            m_list.RemoveAttribute(attribute);
        }
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    UTlAttrList& m_list;
    std::vector<UTlAttrA*> m_attributes;
};

class UTlAttrListTest : public ::testing::Test
{
protected:
    UTlAttrList m_list{InstrumentId};
};

TEST_F(UTlAttrListTest, TheFirstRegistrationOfANameWinsAndRemovalSparesTheOther)
{
    UTlAttrLong first(1, "m_first", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                      0, "shared", "firstOnly");
    UTlAttrLong second(2, "m_second", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                       0, "shared", "secondOnly");
    const Registration registration(m_list, {&first, &second});
    int32_t value = 0;
    EXPECT_EQ(m_list.GetAttrLong(0, "shared", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 1);

    // Only the entries that map to the second attribute go.
    EXPECT_EQ(m_list.RemoveAttribute(&second), 1);
    EXPECT_EQ(m_list.GetAttrLong(0, "shared", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m_list.GetAttrLong(0, "secondOnly", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_TRUE(m_list.AttributeExist(&first));
    EXPECT_EQ(m_list.RemoveAttribute(&first), 2);
    EXPECT_FALSE(m_list.AttributeExist(&first));
}

TEST_F(UTlAttrListTest, NamesAreLookedUpPerChannelExactly)
{
    UTlAttrDouble channel1(1.0, "m_fs", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                           1, "fullScale");
    UTlAttrDouble channel2(2.0, "m_fs", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                           2, "fullScale");
    const Registration registration(m_list, {&channel1, &channel2});
    double value = 0.0;
    EXPECT_EQ(m_list.GetAttrDouble(2, "fullScale", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 2.0);
    EXPECT_EQ(m_list.GetAttrDouble(3, "fullScale", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_EQ(m_list.GetAttrDouble(1, "FullScale", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_EQ(m_list.GetAttrDouble(1, "m_fs", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_EQ(value, 2.0);
    char text[16] = "kept";
    EXPECT_EQ(m_list.GetAttrString(3, "fullScale", text, sizeof text).GetCode(),
              MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_STREQ(text, "kept");
}

TEST_F(UTlAttrListTest, BadNamesAreParameterThree)
{
    UTlAttrLong attribute(1, "m_a", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                          0, "a");
    const Registration registration(m_list, {&attribute});
    const std::string tooLong(257, 'a');
    const std::string longest(256, 'a');
    int32_t value = 0;
    MvAttrDescStruct descriptor{};
    for (const char* name : {static_cast<const char*>(nullptr), "", tooLong.c_str()}) {
        EXPECT_EQ(m_list.GetAttrLong(0, name, &value).GetCode(), VI_ERROR_PARAMETER3);
        EXPECT_EQ(m_list.SetAttrLong(0, name, 1, false).GetCode(), VI_ERROR_PARAMETER3);
        EXPECT_EQ(m_list.GetAttrDescriptor(0, name, &descriptor).GetCode(), VI_ERROR_PARAMETER3);
    }
    EXPECT_EQ(m_list.GetAttrLong(0, longest.c_str(), &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
}

TEST_F(UTlAttrListTest, HiddenFirstAliasAndMasterBoardChannel)
{
    UTlAttrLong serial(77, "m_serial", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPublic,
                       5 << 24, "SERIALNB");
    serial.AddZkbusPrefix(5, true);
    const Registration registration(m_list, {&serial});
    m_list.SetMasterBoardId(5);
    int32_t value = 0;
    EXPECT_EQ(m_list.GetAttrLong(5, "SERIALNB", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_EQ(m_list.GetAttrLong(UTlAttrList::MasterBoardChannel, "ZKBUS_5_SERIALNB", &value).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(m_list.RemoveAttribute(&serial), 1);
}

TEST_F(UTlAttrListTest, ReadingChecksTheFamilyAndTheRange)
{
    UTlAttrInt64 fits(2147483647, "m_fits", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                      MvAttrVisibilityPublic, 0, "fits");
    UTlAttrInt64 wide(2147483648, "m_wide", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                      MvAttrVisibilityPublic, 0, "wide");
    UTlAttrLong integer(3, "m_int", MvAttrAccessWriteOnly, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                        0, "int");
    UTlAttrString text("m_text", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                       "text");
    text.Set("hello", SetOnly);
    const Registration registration(m_list, {&fits, &wide, &integer, &text});
    int32_t value = -1;
    EXPECT_EQ(m_list.GetAttrLong(0, "fits", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 2147483647);
    value = -1;
    EXPECT_EQ(m_list.GetAttrLong(0, "wide", &value).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(value, -1);
    // Write-only attributes can be read.
    EXPECT_EQ(m_list.GetAttrLong(0, "int", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 3);
    double real = 0.0;
    EXPECT_EQ(m_list.GetAttrDouble(0, "int", &real).GetCode(), MORVANE_ERROR_ATTR_WRONG_TYPE);
    EXPECT_EQ(m_list.GetAttrLong(0, "text", &value).GetCode(), MORVANE_ERROR_ATTR_WRONG_TYPE);

    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(m_list.GetAttrString(0, "text", buffer, 5).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(m_list.GetAttrString(0, "text", buffer, -1).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(m_list.GetAttrString(0, "text", buffer, 6).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(m_list.GetAttrString(0, "int", buffer, 8).GetCode(), MORVANE_ERROR_ATTR_WRONG_TYPE);
    EXPECT_EQ(m_list.GetAttrLong(0, "fits", nullptr).GetCode(), VI_ERROR_PARAMETER4);
}

TEST_F(UTlAttrListTest, WritingChecksAccessBeforeTheFamily)
{
    UTlAttrDouble readOnly(1.0, "m_ro", MvAttrAccessReadOnly, MvAttrCategoryInstrument,
                           MvAttrVisibilityPublic, 0, "ro");
    UTlAttrDouble real(1.0, "m_rw", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                       0, "rw");
    UTlAttrInt64 wide(5, "m_wide", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                      "wide");
    UTlAttrLong none(1, "m_none", MvAttrAccessNone, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                     "none");
    const Registration registration(m_list, {&readOnly, &real, &wide, &none});
    EXPECT_EQ(m_list.SetAttrLong(0, "ro", 1, false).GetCode(), MORVANE_ERROR_ATTR_IS_READ_ONLY);
    EXPECT_EQ(m_list.SetAttrLong(0, "none", 1, false).GetCode(), MORVANE_ERROR_ATTR_IS_READ_ONLY);
    EXPECT_EQ(m_list.SetAttrLong(0, "rw", 1, false).GetCode(), MORVANE_ERROR_ATTR_WRONG_TYPE);
    EXPECT_EQ(m_list.SetAttrLong(0, "wide", 1, false).GetCode(), MORVANE_ERROR_ATTR_WRONG_TYPE);
    EXPECT_EQ(m_list.SetAttrString(0, "rw", "1", false).GetCode(), MORVANE_ERROR_ATTR_WRONG_TYPE);
    EXPECT_EQ(m_list.SetAttrDouble(0, "rw", 4.5, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(real.Get(), 4.5);
    EXPECT_EQ(m_list.SetAttrDouble(0, "missing", 4.5, false).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);

    int calls = 0;
    EXPECT_EQ(m_list.SetAttrCallBackLong(0, "wide", nullptr, nullptr).GetCode(),
              MORVANE_ERROR_ATTR_WRONG_TYPE);
    EXPECT_EQ(m_list.SetAttrCallBackInt64(0, "wide", CountInt64, &calls).GetCode(), VI_SUCCESS);
    wide.CallUserCallBack();
    EXPECT_EQ(calls, 1);
}

TEST_F(UTlAttrListTest, AClientLockKeepsTheLibrarysWritesAway)
{
    UTlAttrLong attribute(1, "m_a", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                          0, "a");
    const Registration registration(m_list, {&attribute});
    EXPECT_EQ(m_list.SetAttrLong(0, "a", 5, true).GetCode(), VI_SUCCESS);
    EXPECT_EQ(attribute.GetAttrDesc()->locked, 1);
    EXPECT_EQ(attribute.Set(6, SetOnly).GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    // The client itself may still write, and unlocks with the write.
    EXPECT_EQ(m_list.SetAttrLong(0, "a", 7, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(attribute.GetAttrDesc()->locked, 0);
    EXPECT_EQ(attribute.Set(6, SetOnly).GetCode(), VI_SUCCESS);

    EXPECT_EQ(m_list.SetAttrLock(0, "a", 1).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(attribute.IsLocked());
    EXPECT_EQ(m_list.SetAttrLock(0, "a", 2).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(attribute.IsLocked());
    EXPECT_EQ(m_list.SetAttrLock(0, "b", 1).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
}

TEST_F(UTlAttrListTest, TheLockFollowsTheWishEvenWhenTheWriteFails)
{
    UTlAttrCoherentLong count("m_count", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "count");
    count.Init(8, 0, 100, 4);
    const Registration registration(m_list, {&count});
    EXPECT_EQ(m_list.SetAttrLong(0, "count", 10, true).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(count.Get(), 8);
    EXPECT_TRUE(count.IsLocked());
}

TEST_F(UTlAttrListTest, RegistersAreReachedByBoardAndName)
{
    UTlAttrLong reg(-1, "CTRL", MvAttrAccessReadWrite, MvAttrCategoryHardwareRegister,
                    MvAttrVisibilityPrivate, (2 << 24) + 0x40, "CTRL");
    UTlAttrLong plain(1, "m_p", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                      2 << 24, "PLAIN");
    const Registration registration(m_list, {&reg, &plain});
    uint32_t value = 0;
    uint16_t locked = 9;
    EXPECT_EQ(m_list.GetRegister(2, "CTRL", 0, &value, &locked).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(m_list.SetRegister(2, "CTRL", 0, 0x80000001u, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(reg.Get(), static_cast<int32_t>(-2147483647));
    EXPECT_EQ(m_list.GetRegister(2, "CTRL", 0, &value, nullptr).GetCode(), VI_SUCCESS);
    EXPECT_EQ(m_list.GetRegister(2, "CTRL", 0, &value, &locked).GetCode(), VI_SUCCESS);
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(m_list.GetRegister(2, "PLAIN", 0, &value, &locked).GetCode(), MORVANE_ERROR_ATTR_WRONG_TYPE);
    EXPECT_EQ(m_list.SetRegister(2, "PLAIN", 0, 1, 0).GetCode(), MORVANE_ERROR_ATTR_WRONG_TYPE);
}

TEST_F(UTlAttrListTest, DescriptorsAndThePublishedChain)
{
    UTlAttrLong zebra(1, "m_z", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPrivate, 0,
                      "zebra");
    UTlAttrLong apple(1, "m_a", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                      "apple", "Apple");
    UTlAttrLong channel(1, "m_c", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic, -1,
                        "chan");
    UTlAttrLong app(1, "m_app", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                    "app");
    EXPECT_EQ(m_list.GetAllDescriptors(), nullptr);
    m_list.Lock();
    EXPECT_EQ(m_list.GetAllDescriptors(), nullptr);
    m_list.Unlock();
    const Registration registration(m_list, {&zebra, &apple, &channel, &app});

    MvAttrDescStruct descriptor{};
    EXPECT_EQ(m_list.GetAttrDescriptor(0, "zebra", &descriptor).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(descriptor.name, "zebra");
    EXPECT_EQ(descriptor.visibility, MvAttrVisibilityPrivate);
    UTlAttrA* found = &zebra;
    EXPECT_EQ(m_list.GetAttr(0, "zebra", MvAttrVisibilityPublic, found).GetCode(),
              MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_EQ(found, nullptr);

    m_list.Lock();
    std::vector<std::string> names;
    for (const MvAttrDescStruct* record = m_list.GetAllDescriptors(); record != nullptr;
         record = record->next) {
        names.push_back(std::string(record->name) + "@" + std::to_string(record->channel));
        EXPECT_EQ(record->instrumentId, InstrumentId);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"chan@-1", "Apple@0", "app@0", "apple@0", "zebra@0"}));
    EXPECT_EQ(apple.GetAttrDesc()->instrumentId, InstrumentId);

    // A closed list takes no more attributes until it is opened again.
    UTlAttrLong late(1, "m_late", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                     "late");
    m_list.AddAttribute(&late);
    int32_t value = 0;
    EXPECT_EQ(m_list.GetAttrLong(0, "late", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
    m_list.Unlock();
    const Registration lateRegistration(m_list, {&late});
    m_list.Lock();
    int count = 0;
    for (const MvAttrDescStruct* record = m_list.GetAllDescriptors(); record != nullptr;
         record = record->next) {
        ++count;
    }
    EXPECT_EQ(count, 6);
}

// A publication that runs out of memory for its larger chain keeps the
// chain it had room for: the next one, with memory back, publishes every
// entry into a chain of that size, on a first publication as on a later one.
TEST_F(UTlAttrListTest, APublicationOutOfMemoryLeavesTheNextOneWhole)
{
    for (const size_t publishedBefore : {size_t{0}, size_t{1}}) {
        UTlAttrList list(InstrumentId);
        UTlAttrLong first(1, "m_first", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                          MvAttrVisibilityPublic, 0, "first");
        UTlAttrLong second(1, "m_second", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                           MvAttrVisibilityPublic, 0, "second");
        UTlAttrLong third(1, "m_third", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                          MvAttrVisibilityPublic, 0, "third");
        const std::vector<UTlAttrA*> attributes{&first, &second, &third};
        const Registration early(list, {attributes.begin(), attributes.begin() + publishedBefore});
        if (publishedBefore > 0) {
            list.Lock();
            list.Unlock();
        }
        const Registration late(list, {attributes.begin() + publishedBefore, attributes.end()});
        {
            const failing_allocations::FailingAllocations failing(1, true);
            EXPECT_THROW(list.Lock(), std::bad_alloc) << publishedBefore;
        }
        list.Lock();
        std::vector<std::string> names;
        for (const MvAttrDescStruct* record = list.GetAllDescriptors(); record != nullptr;
             record = record->next) {
            names.push_back(record->name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"})) << publishedBefore;
    }
}

TEST_F(UTlAttrListTest, DisableUpdateSuspendsTheCoherenceWork)
{
    UTlAttrCoherentDouble level("m_level", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "level");
    level.Init(0.5, 0.0, 1.0);
    const Registration registration(m_list, {&level});
    bool updateNeeded = true;
    EXPECT_EQ(m_list.SetAttrOption("disableUpdate", 1, &updateNeeded).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(updateNeeded);
    EXPECT_EQ(m_list.SetAttrDouble(0, "level", 3.0, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(level.Get(), 0.5);
    EXPECT_EQ(level.Get(UTlVar::Status::Requested), 3.0);
    EXPECT_EQ(m_list.SetAttrOption("disableUpdate", 0, &updateNeeded).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(updateNeeded);
    EXPECT_EQ(m_list.SetAttrOption("disableUpdate", 0, &updateNeeded).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(updateNeeded);
    EXPECT_EQ(m_list.SetAttrOption("disableUpdate", 2, &updateNeeded).GetCode(),
              MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(m_list.SetAttrOption("DisableUpdate", 1, &updateNeeded).GetCode(),
              MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_EQ(m_list.SetAttrDouble(0, "level", 3.0, false).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(level.Get(), 1.0);
}

TEST_F(UTlAttrListTest, ARateOfZeroTakesTheSlowestEntryWithOrWithoutUpdates)
{
    // The entries are intervals; the attribute shows their rates.
    const double intervals[3] = {1e-9, 1e-8, 1e-7};
    UTlAttrCoherentEnumDouble rate("m_rate", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, true,
                                   "rate");
    rate.Init(1, 3, false, nullptr, nullptr, intervals);
    const Registration registration(m_list, {&rate});
    for (const double asked : {0.0, 1e-300, 1.0}) {
        for (const int32_t disabled : {1, 0}) {
            ASSERT_EQ(m_list.SetAttrOption("disableUpdate", disabled, nullptr).GetCode(), VI_SUCCESS);
            m_list.SetAttrDouble(0, "rate", asked, false);
            EXPECT_EQ(rate.GetEnum(UTlVar::Status::Requested), 2) << asked << " disabled " << disabled;
            rate.Update();
            EXPECT_DOUBLE_EQ(rate.Get(), 1e7) << asked << " disabled " << disabled;
            rate.Set(1e8, UTlAttrA::Consistency::UpdateAttribute);
        }
    }
}

TEST_F(UTlAttrListTest, TextsReachEnumeratedAttributesByName)
{
    const char* couplingNames[3] = {"DC", "AC", "GND"};
    bool couplingAvailable[3] = {true, true, false};
    UTlAttrCoherentEnum coupling("m_coupling", MvAttrAccessReadWrite, MvAttrCategoryChannel, 1, "coupling");
    coupling.Init(0, 3, false, couplingNames, couplingAvailable, nullptr);
    const int32_t rates[2] = {100, 200};
    const char* rateNames[2] = {"slow", "fast"};
    UTlAttrCoherentEnumLong rate("m_rate", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "rate");
    rate.Init(100, 2, rates, rateNames);
    UTlAttrCoherentEnum unnamed("m_unnamed", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "unnamed");
    unnamed.Init(0, 2, false, nullptr, nullptr, nullptr);
    const Registration registration(m_list, {&coupling, &rate, &unnamed});
    char buffer[16];
    EXPECT_EQ(m_list.SetAttrString(1, "coupling", "AC", false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(m_list.GetAttrString(1, "coupling", buffer, sizeof buffer).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(buffer, "AC");
    EXPECT_EQ(m_list.SetAttrString(1, "coupling", "GND", false).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(m_list.SetAttrString(1, "coupling", "50ohm", false).GetCode(),
              MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(m_list.SetAttrString(0, "rate", "fast", false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rate.Get(), 200);
    EXPECT_EQ(m_list.GetAttrString(0, "rate", buffer, sizeof buffer).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(buffer, "fast");
    EXPECT_EQ(m_list.SetAttrString(0, "unnamed", "0", false).GetCode(), MORVANE_ERROR_ATTR_WRONG_TYPE);

    int calls = 0;
    EXPECT_EQ(m_list.SetAttrCallBackString(1, "coupling", CountString, &calls).GetCode(), VI_SUCCESS);
    EXPECT_EQ(m_list.SetAttrCallBackString(0, "unnamed", CountString, &calls).GetCode(),
              MORVANE_ERROR_ATTR_WRONG_TYPE);
    m_list.SetAttrString(1, "coupling", "DC", false);
    EXPECT_EQ(calls, 1);

    IviRangeTable table{};
    EXPECT_EQ(m_list.GetAttrRangeTable(0, "rate", &table).GetCode(), VI_SUCCESS);
    EXPECT_EQ(table.type, IVI_VAL_DISCRETE);
    EXPECT_STREQ(table.rangeValues[1].cmdString, "fast");
}

TEST_F(UTlAttrListTest, RangeTablesOnlyOfCoherentAttributes)
{
    UTlAttrLong plain(1, "m_plain", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                      0, "plain");
    const Registration registration(m_list, {&plain});
    IviRangeTable table{};
    EXPECT_EQ(m_list.GetAttrRangeTable(0, "plain", &table).GetCode(), MORVANE_ERROR_ATTR_WRONG_TYPE);
}

TEST(UTlAttrList, ADisabledListRegistersNothing)
{
    UTlAttrList list;
    UTlAttrLong attribute(1, "m_a", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                          0, "a");
    list.AddAttribute(&attribute);
    int32_t value = 0;
    EXPECT_EQ(list.GetAttrLong(0, "a", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
    list.Lock();
    EXPECT_EQ(list.GetAllDescriptors(), nullptr);
    EXPECT_EQ(list.RemoveAttribute(&attribute), 0);

    UTlAttrList privateWork(12);
    privateWork.SetEnabled(false);
    privateWork.AddAttribute(&attribute);
    EXPECT_FALSE(privateWork.AttributeExist(&attribute));
}

TEST(UTlAttrList, CoercionSetupReachesCoherentAttributesOutsideRegisters)
{
    struct CountingSetup : UTlSetupBase
    {
        void BackAnnotate() override {}
        void SaveSetup() override {}
        DDrStatus Update() override
        {
            ++updates;
            return DDrStatus();
        }
        int updates = 0;
    };
    UTlAttrList list(1);
    UTlAttrCoherentLong setting("m_setting", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "setting");
    UTlAttrCoherentLong reg("m_reg", MvAttrAccessReadWrite, MvAttrCategoryRegisterEx, 0, "reg");
    setting.Init(0, 0, 10, 1);
    reg.Init(0, 0, 10, 1);
    list.AddAttribute(&setting);
    list.AddAttribute(&reg);
    CountingSetup setup;
    list.InstallCoertionSetup(&setup);
    EXPECT_EQ(list.SetAttrLong(0, "setting", 3, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(setup.updates, 1);
    EXPECT_EQ(list.SetAttrLong(0, "reg", 3, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(setup.updates, 1);
    list.RemoveAttribute(&setting);
    list.RemoveAttribute(&reg);
}

} // namespace attr_list_test

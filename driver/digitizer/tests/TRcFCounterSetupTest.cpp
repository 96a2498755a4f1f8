#include <gtest/gtest.h>

#include "RcSetupTestSupport.h"
#include "TestListedAfterFailedMaking.h"
#include "TRcChanDesc.h"
#include "TRcFCounterSetup.h"
#include "TestRcSetups.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace fcounter_setup_test {

// A module whose counter type and digitizer channels a test sets.
class CounterDesc : public TestPartsDesc
{
public:
    FCounterType GetFCounterType() const override { return counterType; }
    int32_t GetNbrOfDigChannels() const override { return digitizers; }

    FCounterType counterType = 1;
    int32_t digitizers = 4;
};

// A module's internal trigger sources of the user numbers given.
class CounterRig
{
public:
    explicit CounterRig(const std::vector<int32_t>& users)
    {
        for (const int32_t user : users) {
            // Channel 0 of a four-channel module with user base b is user b + 3.
            channels.push_back(std::make_unique<TRcChanDesc>(desc, desc, nullptr, 0, user, -1));
            trigger.AddInternal(0, *channels.back());
        }
    }
    TRcFCounterSetup& Make()
    {
        counter.reset();
        counter = std::make_unique<TRcFCounterSetup>(list, desc, &trigger, DDrBoardId(0), RcPublish);
        return *counter;
    }

    UTlAttrList list{1};
    CounterDesc desc;
    TestTriggerSetup trigger{1};
    std::vector<std::unique_ptr<TRcChanDesc>> channels;
    std::unique_ptr<TRcFCounterSetup> counter;
};

TEST(TRcFCounterSetup, TheSignalChannelsAreTheUserNumbersOfTheModulesSources)
{
    CounterRig rig({-5, 0, 1, 3, 7, 96, 97, 500});
    TRcFCounterSetup& counter = rig.Make();
    EXPECT_EQ(counter.GetNbrSignalChannels(), 100);
    // A user number below 1 offers entry 1; one beyond the table nothing.
    std::vector<int32_t> expected;
    for (const auto& channel : rig.channels) {
        const int32_t user = channel->GetUserChanNbr();
        if (user < 100) {
            expected.push_back(user < 1 ? 1 : user);
        }
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(RcOffered(rig.list, 0, "fcSignalChannel"), expected);
    EXPECT_EQ(counter.GetSignalChannel(), 1);
    rig.list.SetAttrLong(0, "fcSignalChannel", 2, false);
    counter.Update();
    EXPECT_NE(counter.GetSignalChannel(), 2);
}

TEST(TRcFCounterSetup, ValuesAreHeldInTheirRangesAndTheReservedOnesStayZero)
{
    CounterRig rig({1});
    TRcFCounterSetup& counter = rig.Make();
    struct Case
    {
        const char* name;
        double value;
        double coherent;
    };
    for (const Case& c : {Case{"fcApertureTime", 0.0, 0.0001}, Case{"fcApertureTime", 5000.0, 1000.0},
                          Case{"fcTargetValue", -1.0, 0.0}, Case{"fcTargetValue", 2e12, 1e12}}) {
        rig.list.SetAttrDouble(0, c.name, c.value, false);
        EXPECT_EQ(counter.Update().GetCode(), 0);
        double value = -1.0;
        rig.list.GetAttrDouble(0, c.name, &value);
        EXPECT_DOUBLE_EQ(value, c.coherent) << c.name;
    }
    int32_t value = 0;
    EXPECT_NE(rig.list.GetAttrLong(0, "fcFlags", &value).GetCode(), 0);
    EXPECT_DOUBLE_EQ(counter.GetReserved(), 0.0);
    EXPECT_EQ(counter.GetFlags(), 0);
    rig.list.SetAttrLong(0, "fcMeasure", 3, false);
    counter.Update();
    counter.SaveSetup();
    counter.BackAnnotate();
    EXPECT_EQ(counter.GetMeasureType(), 3);
}

TEST(TRcFCounterSetup, OnlyCounterTypeOneHasSettingsAndAHugeChannelCountStaysBounded)
{
    CounterRig rig({1});
    rig.desc.counterType = 2;
    TRcFCounterSetup& other = rig.Make();
    EXPECT_TRUE(RcOffered(rig.list, 0, "fcMeasure").empty());
    EXPECT_EQ(other.Update().GetCode(), 0);
    EXPECT_EQ(other.GetNbrSignalChannels(), 0);

    rig.desc.counterType = 1;
    rig.desc.digitizers = 0x7FFFFFFF;
    EXPECT_EQ(rig.Make().GetNbrSignalChannels(), 1025 * 20);
    rig.desc.digitizers = -5;
    EXPECT_EQ(rig.Make().GetNbrSignalChannels(), 20);
    rig.desc.digitizers = 12;
    EXPECT_EQ(rig.Make().GetNbrSignalChannels(), 260);
}

// A setup whose making runs out of memory, whichever allocation fails,
// leaves none of its attributes in the list.
TEST(TRcFCounterSetup, AMakingThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    CounterRig rig({1, 3});
    const auto make = [&rig](UTlAttrList& list) {
        return std::make_unique<TRcFCounterSetup>(list, rig.desc, &rig.trigger, DDrBoardId(0), RcPublish);
    };
    EXPECT_EQ(
        TestWronglyListedAfterFailedMaking(
            make, {{"fcSignalChannel", 0}, {"fcMeasure", 0}, {"fcTargetValue", 0}, {"fcApertureTime", 0}}),
        std::vector<std::string>{});
}

} // namespace fcounter_setup_test

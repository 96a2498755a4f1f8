#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrDouble.h"
#include "UTlAttrInt64.h"
#include "UTlAttrLong.h"
#include "UTlAttrString.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace attr_test {

using Consistency = UTlAttrA::Consistency;

const Consistency SetOnly = Consistency::SetOnly;

struct CallLog
{
    std::vector<std::string> calls;
    std::vector<int32_t> values;
    const MvAttrDescStruct* descriptor = nullptr;
};

ViInt32 RecordA(const MvAttrDescStruct* descriptor, void* user, ViInt32 value)
{
    auto* log = static_cast<CallLog*>(user);
    log->calls.push_back("A");
    log->values.push_back(value);
    log->descriptor = descriptor;
    return 0;
}

ViInt32 RecordB(const MvAttrDescStruct*, void* user, ViInt32 value)
{
    auto* log = static_cast<CallLog*>(user);
    log->calls.push_back("B");
    log->values.push_back(value);
    return 0;
}

ViInt32 ReturnOne(const MvAttrDescStruct*, void* user, ViInt32)
{
    static_cast<CallLog*>(user)->calls.push_back("one");
    return 1;
}

ViInt32 Throw(const MvAttrDescStruct*, void* user, ViInt32)
{
    static_cast<CallLog*>(user)->calls.push_back("throw");
    throw std::runtime_error("client failure");
}

TEST(UTlAttrA, ConstructionFillsTheDescriptor)
{
    UTlAttrLong attribute(5, "m_attrCache", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                          MvAttrVisibilityPublic, 3, "Cache", "CacheAlias");
    const MvAttrDescStruct* descriptor = attribute.GetAttrDesc();
    EXPECT_STREQ(descriptor->name, "m_attrCache");
    EXPECT_EQ(descriptor->instrumentId, -1);
    EXPECT_EQ(descriptor->type, MvAttrTypeLong);
    EXPECT_EQ(descriptor->access, MvAttrAccessReadWrite);
    EXPECT_EQ(descriptor->category, MvAttrCategoryChannel);
    EXPECT_EQ(descriptor->visibility, MvAttrVisibilityPublic);
    EXPECT_EQ(descriptor->channel, 3);
    EXPECT_EQ(descriptor->numberInCategory, 3);
    EXPECT_EQ(descriptor->reserved1, 0u);
    EXPECT_EQ(descriptor->reserved3, 1);
    EXPECT_EQ(descriptor->hasStringValue, 0);
    EXPECT_EQ(descriptor->locked, 0);
    EXPECT_EQ(descriptor->next, nullptr);
    EXPECT_TRUE(attribute.IsValid());
    EXPECT_EQ(attribute.GetAliasList(), (UTlAttrA::AliasList{"Cache", "CacheAlias"}));
    EXPECT_EQ(attribute.Get(), 5);

    UTlAttrString text("m_calPath", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                       0, "CALPATH");
    EXPECT_EQ(text.GetAttrDesc()->hasStringValue, 1);
    EXPECT_EQ(text.GetAttrDesc()->type, MvAttrTypeString);
}

TEST(UTlAttrA, ChannelFollowsTheCategory)
{
    const int32_t boardThreeRegisterSixteen = (3 << 24) + 16;
    struct Case
    {
        MvAttrCategory category;
        int32_t number;
        int32_t channel;
        int32_t numberInCategory;
    };
    const Case cases[] = {
        {MvAttrCategoryInstrument, 9, 0, 9},
        {MvAttrCategoryChannel, boardThreeRegisterSixteen, boardThreeRegisterSixteen,
         boardThreeRegisterSixteen},
        {MvAttrCategoryControlIO, 2, 0, 2},
        {MvAttrCategoryHardwareRegister, boardThreeRegisterSixteen, 3, 16},
        {MvAttrCategoryProfiling, (255 << 24) + 7, 255, 7},
    };
    for (const Case& c : cases) {
        UTlAttrLong attribute("m_x", MvAttrAccessReadOnly, c.category, MvAttrVisibilityPrivate, c.number,
                              "x");
        EXPECT_EQ(attribute.GetAttrDesc()->channel, c.channel) << c.category;
        EXPECT_EQ(attribute.GetAttrDesc()->numberInCategory, c.numberInCategory) << c.category;
    }
}

TEST(UTlAttrA, ControlIOConnectorPrefixesEveryAlias)
{
    UTlAttrDouble second("m_qual2", MvAttrAccessReadWrite, MvAttrCategoryControlIO, MvAttrVisibilityPublic, 2,
                         "Signal", "trigVeto");
    EXPECT_EQ(second.GetAliasList(), (UTlAttrA::AliasList{"ctrlIOBSignal", "ctrlIOBtrigVeto"}));
    UTlAttrDouble none("m_qual2", MvAttrAccessReadWrite, MvAttrCategoryControlIO, MvAttrVisibilityPublic, 0,
                       "Signal");
    EXPECT_EQ(none.GetAliasList(), (UTlAttrA::AliasList{"Signal"}));
}

TEST(UTlAttrA, DefaultConstructionMakesAPlaceholder)
{
    UTlAttrLong placeholder;
    EXPECT_FALSE(placeholder.IsValid());
    EXPECT_EQ(placeholder.GetName(), "invalid");
    EXPECT_TRUE(placeholder.GetAliasList().empty());
    EXPECT_EQ(placeholder.GetAttrDesc()->instrumentId, -1);
    EXPECT_EQ(placeholder.GetAttrDesc()->reserved3, 1);
    EXPECT_EQ(placeholder.GetAttrDesc()->type, 0);
    EXPECT_EQ(placeholder.Get(), 0);
}

TEST(UTlAttrA, CopyTakesNameAliasesAndDescriptorButNotHideFlagOrValue)
{
    UTlAttrLong original(7, "m_serial", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPublic,
                         (2 << 24) + 4, "SERIALNB");
    original.AddZkbusPrefix(2, true);
    UTlAttrLong copy;
    copy.Copy(original);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetName(), "m_serial");
    EXPECT_EQ(copy.GetAliasList(), original.GetAliasList());
    EXPECT_FALSE(copy.GetHideOriginalAlias());
    EXPECT_EQ(copy.GetAttrDesc()->channel, 2);
    EXPECT_EQ(copy.GetAttrDesc()->numberInCategory, 4);
    EXPECT_STREQ(copy.GetAttrDesc()->name, "m_serial");
    EXPECT_NE(copy.GetAttrDesc()->name, original.GetAttrDesc()->name);
    EXPECT_EQ(copy.Get(), 0);
}

TEST(UTlAttrA, BusPrefixAddsATwinOfTheLastAliasAndIsUndone)
{
    UTlAttrLong attribute("m_serial", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPublic, 0,
                          "SERIALNB");
    attribute.AddZkbusPrefix(0, false);
    EXPECT_EQ(attribute.GetAliasList(), (UTlAttrA::AliasList{"SERIALNB", "ZKBUS_0_SERIALNB"}));
    EXPECT_FALSE(attribute.GetHideOriginalAlias());
    attribute.RemoveZkbusPrefix();
    attribute.AddZkbusPrefix(12, true);
    EXPECT_EQ(attribute.GetAliasList(), (UTlAttrA::AliasList{"SERIALNB", "ZKBUS_12_SERIALNB"}));
    EXPECT_TRUE(attribute.GetHideOriginalAlias());
    attribute.RemoveZkbusPrefix();
    EXPECT_EQ(attribute.GetAliasList(), (UTlAttrA::AliasList{"SERIALNB"}));
    EXPECT_FALSE(attribute.GetHideOriginalAlias());

    UTlAttrLong unnamed("m_none", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPublic, 0);
    unnamed.AddZkbusPrefix(1, true);
    EXPECT_TRUE(unnamed.GetAliasList().empty());
    unnamed.RemoveZkbusPrefix();
    EXPECT_TRUE(unnamed.GetAliasList().empty());
}

// An owner undoes the prefix of every attribute it meant to give one, also
// when its creation failed before it gave them all: without a twin there is
// nothing to take back, and the attribute's own name stays.
TEST(UTlAttrA, RemovingABusPrefixNeverGivenKeepsTheAliases)
{
    UTlAttrLong attribute("m_serial", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPublic, 0,
                          "SERIALNB");
    attribute.RemoveZkbusPrefix();
    EXPECT_EQ(attribute.GetAliasList(), (UTlAttrA::AliasList{"SERIALNB"}));
    attribute.AddZkbusPrefix(3, true);
    attribute.RemoveZkbusPrefix();
    attribute.RemoveZkbusPrefix();
    EXPECT_EQ(attribute.GetAliasList(), (UTlAttrA::AliasList{"SERIALNB"}));
    EXPECT_FALSE(attribute.GetHideOriginalAlias());
}

TEST(UTlAttrA, LockKeepsPlainValuesFromTheLibrarysWrites)
{
    UTlAttrLong integer(1, "m_i", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                        "i");
    UTlAttrDouble real(1.5, "m_r", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                       "r");
    UTlAttrInt64 wide(int64_t{1} << 40, "m_w", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                      MvAttrVisibilityPublic, 0, "w");
    UTlAttrString text("m_t", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                       "t");
    ASSERT_EQ(text.Set("old", SetOnly).GetCode(), VI_SUCCESS);

    for (UTlAttrA* attribute : std::vector<UTlAttrA*>{&integer, &real, &wide, &text}) {
        attribute->SetLocked(true);
        EXPECT_EQ(attribute->GetAttrDesc()->locked, 1);
    }
    EXPECT_EQ(integer.Set(2, SetOnly).GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    EXPECT_EQ(real.Set(2.5, SetOnly).GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    EXPECT_EQ(wide.Set(2, SetOnly).GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    EXPECT_EQ(text.Set("new", SetOnly).GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    EXPECT_EQ(integer.Get(), 1);
    EXPECT_EQ(real.Get(), 1.5);
    EXPECT_EQ(wide.Get(), int64_t{1} << 40);
    EXPECT_STREQ(text.Get(), "old");

    integer.SetLocked(false);
    EXPECT_EQ(integer.Set(2, SetOnly).GetCode(), VI_SUCCESS);
    EXPECT_EQ(integer.Get(), 2);
}

TEST(UTlAttrA, CallbacksRunNewestFirstWithTheDescriptorAndAreCleared)
{
    UTlAttrLong attribute(42, "m_i", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                          0, "i");
    CallLog log;
    EXPECT_EQ(attribute.SetCallBackLong(RecordA, &log).GetCode(), VI_SUCCESS);
    EXPECT_EQ(attribute.SetCallBackLong(RecordB, &log).GetCode(), VI_SUCCESS);
    // A plain Set never notifies; the owner decides when callbacks run.
    attribute.Set(43, SetOnly);
    EXPECT_TRUE(log.calls.empty());

    EXPECT_EQ(attribute.CallUserCallBack().GetCode(), VI_SUCCESS);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(log.values, (std::vector<int32_t>{43, 43}));
    EXPECT_EQ(log.descriptor, attribute.GetAttrDesc());

    EXPECT_EQ(attribute.SetCallBackLong(nullptr, nullptr).GetCode(), VI_SUCCESS);
    log.calls.clear();
    attribute.CallUserCallBack();
    EXPECT_TRUE(log.calls.empty());
}

TEST(UTlAttrA, FailingCallbacksAreReportedAndTheOthersStillRun)
{
    struct Case
    {
        MvAttrCallBackLong first;
        MvAttrCallBackLong second;
        ViStatus expected;
    };
    const Case cases[] = {
        {ReturnOne, RecordA, MORVANE_ERROR_ATTR_CALLBACK_STATUS},
        {ReturnOne, Throw, MORVANE_ERROR_ATTR_CALLBACK_EXCEPTION},
        {Throw, ReturnOne, MORVANE_ERROR_ATTR_CALLBACK_EXCEPTION},
    };
    for (const Case& c : cases) {
        UTlAttrLong attribute(1, "m_i", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                              MvAttrVisibilityPublic, 0);
        CallLog log;
        // Registered second, called first.
        attribute.SetCallBackLong(c.second, &log);
        attribute.SetCallBackLong(c.first, &log);
        EXPECT_EQ(attribute.CallUserCallBack().GetCode(), c.expected);
        EXPECT_EQ(log.calls.size(), 2u);
    }
}

// A client's thread may end inside its callback (pthread_exit, or a
// cancellation served there): that is no exception of the callback's to
// report, and kept, its unwinding would abort the whole process. The
// thread ends, its frames let go of what they held, and the process goes
// on, the attribute notifying the next thread as before.
TEST(UTlAttrA, AThreadThatEndsInsideItsCallbackEndsAlone)
{
    const auto scenario = [] {
        UTlAttrLong attribute(1, "m_i", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                              MvAttrVisibilityPublic, 0);
        static bool ending = true;
        static int unwound = 0;
        attribute.SetCallBackLong(
            [](const MvAttrDescStruct*, void*, ViInt32) -> ViInt32 {
                if (ending) {
                    ending = false;
                    pthread_exit(nullptr);
                }
                return 0;
            },
            nullptr);
        struct Notify
        {
            UTlAttrLong& attribute;
            struct Unwound
            {
                ~Unwound() { ++unwound; }
            };
            static void* Run(void* notify)
            {
                const Unwound seen;
                static_cast<Notify*>(notify)->attribute.CallUserCallBack();
                return notify;
            }
        } notify{attribute};
        pthread_t thread{};
        void* result = nullptr;
        if (pthread_create(&thread, nullptr, &Notify::Run, &notify) != 0 ||
            pthread_join(thread, &result) != 0) {
            std::_Exit(2);
        }
        const bool endedInside = result == nullptr;
        const bool notifiedAfter = attribute.CallUserCallBack().GetCode() == VI_SUCCESS;
        std::_Exit(endedInside && unwound == 1 && notifiedAfter ? 0 : 1);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

TEST(UTlAttrA, ACallbackMayRemoveTheCallbacksThatNotifyIt)
{
    static UTlAttrLong* notifying = nullptr;
    UTlAttrLong attribute(1, "m_i", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                          0);
    notifying = &attribute;
    CallLog log;
    attribute.SetCallBackLong(RecordA, &log);
    attribute.SetCallBackLong(
        [](const MvAttrDescStruct*, void*, ViInt32) -> ViInt32 {
            notifying->SetCallBackLong(nullptr, nullptr);
            return 0;
        },
        nullptr);
    EXPECT_EQ(attribute.CallUserCallBack().GetCode(), VI_SUCCESS);
    // The removal applies to the pass under way: A, removed before its turn,
    // is not called.
    EXPECT_TRUE(log.calls.empty());
    attribute.SetCallBackLong(RecordA, &log);
    attribute.CallUserCallBack();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A"}));
}

// A host that removes its callbacks from inside one of them may free the
// user data it registered with the others right away: none of them may be
// called with it afterwards (AddressSanitizer reports the read otherwise).
TEST(UTlAttrA, CallbacksRemovedDuringANotificationAreNotCalledWithTheirFreedData)
{
    struct Host
    {
        UTlAttrLong* attribute = nullptr;
        CallLog* data = nullptr;
    };
    static Host host;
    const auto removeAndFree = [](const MvAttrDescStruct*, void*, ViInt32) -> ViInt32 {
        host.attribute->SetCallBackLong(nullptr, nullptr);
        delete host.data;
        host.data = nullptr;
        return 0;
    };
    for (const int laterOnes : {1, 3}) {
        UTlAttrLong attribute(5, "m_i", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                              MvAttrVisibilityPublic, 0);
        host.attribute = &attribute;
        host.data = new CallLog;
        // Registered first, called after the one that removes them all.
        for (int i = 0; i < laterOnes; ++i) {
            attribute.SetCallBackLong(RecordA, host.data);
        }
        attribute.SetCallBackLong(removeAndFree, nullptr);
        EXPECT_EQ(attribute.CallUserCallBack().GetCode(), VI_SUCCESS);
        EXPECT_EQ(host.data, nullptr);
        EXPECT_EQ(attribute.CallUserCallBack().GetCode(), VI_SUCCESS);
    }
}

TEST(UTlAttrA, AssignVoidPointerWritesTheValue)
{
    UTlAttrLong integer(-7, "m_i", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                        0);
    UTlAttrDouble real(2.25, "m_r", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                       0);
    UTlAttrInt64 wide(-(int64_t{1} << 50), "m_w", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                      MvAttrVisibilityPublic, 0);
    int32_t integerOut = 0;
    double realOut = 0.0;
    int64_t wideOut = 0;
    integer.AssignVoidPointer(&integerOut);
    real.AssignVoidPointer(&realOut);
    wide.AssignVoidPointer(&wideOut);
    EXPECT_EQ(integerOut, -7);
    EXPECT_EQ(realOut, 2.25);
    EXPECT_EQ(wideOut, -(int64_t{1} << 50));
}

TEST(UTlAttrA, StringAssignVoidPointerCutsAt255Characters)
{
    UTlAttrString text("m_t", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0);
    const std::string long300(300, 'x');
    text.Set(long300.c_str(), SetOnly);
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    text.AssignVoidPointer(buffer);
    EXPECT_EQ(std::strlen(buffer), 255u);
    EXPECT_EQ(buffer[256], '#');

    text.Set(nullptr, SetOnly);
    EXPECT_STREQ(text.Get(), "");
}

} // namespace attr_test

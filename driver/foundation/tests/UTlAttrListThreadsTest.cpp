#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"
#include "UTlAttrLong.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace attr_list_threads_test {

// A list like the driver-wide one, which clients reach without any lock,
// holding the IVI "Cache" attribute.
class UTlAttrListThreadsTest : public testing::Test
{
protected:
    UTlAttrListThreadsTest() { m_list.AddAttribute(&m_cache); }
    ~UTlAttrListThreadsTest() override { m_list.RemoveAttribute(&m_cache); }

    UTlAttrList m_list{0};
    UTlAttrLong m_cache{
        1, "m_attrCache", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPublic, 0, "Cache"};
};

// The driver-wide list is reached without any lock: one client locks and
// unlocks an attribute by its writes while another asks for its descriptor.
// Run under ThreadSanitizer, a descriptor copied with a plain read of the
// lock flag is reported as a race with the writer.
TEST_F(UTlAttrListThreadsTest, DescriptorIsReadWhileAnotherThreadLocksTheAttribute)
{
    constexpr int Rounds = 2000;
    std::atomic<int> writeFailures{0};
    std::thread writer([&] {
        for (int round = 0; round < Rounds; ++round) {
            if (m_list.SetAttrLong(0, "Cache", round % 2, round % 2 == 0).GetCode() != VI_SUCCESS) {
                ++writeFailures;
            }
        }
    });
    int readFailures = 0;
    int badFlags = 0;
    for (int round = 0; round < Rounds; ++round) {
        MvAttrDescStruct descriptor{};
        if (m_list.GetAttrDescriptor(0, "Cache", &descriptor).GetCode() != VI_SUCCESS) {
            ++readFailures;
        }
        badFlags += descriptor.locked != 0 && descriptor.locked != 1 ? 1 : 0;
    }
    writer.join();
    EXPECT_EQ(writeFailures.load(), 0);
    EXPECT_EQ(readFailures, 0);
    EXPECT_EQ(badFlags, 0);
    MvAttrDescStruct descriptor{};
    ASSERT_EQ(m_list.GetAttrDescriptor(0, "Cache", &descriptor).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(descriptor.name, "Cache");
    EXPECT_EQ(descriptor.locked, 0);
    EXPECT_EQ(descriptor.next, nullptr);
}

ViInt32 CountCall(const MvAttrDescStruct*, void* user, ViInt32)
{
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
    return 0;
}

// Two clients register callbacks on the same driver-wide attribute at once:
// every registration is kept, and each callback is called once per pass.
TEST_F(UTlAttrListThreadsTest, CallBacksRegisteredFromTwoThreadsAreAllKept)
{
    constexpr int Registrations = 1000;
    std::atomic<int> calls{0};
    const auto registerAll = [&] {
        for (int registration = 0; registration < Registrations; ++registration) {
            EXPECT_EQ(m_list.SetAttrCallBackLong(0, "Cache", CountCall, &calls).GetCode(), VI_SUCCESS);
        }
    };
    std::thread other(registerAll);
    registerAll();
    other.join();
    EXPECT_EQ(m_cache.CallUserCallBack().GetCode(), VI_SUCCESS);
    EXPECT_EQ(calls.load(), 2 * Registrations);
}

} // namespace attr_list_threads_test

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"
#include "UTlAttrLong.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace attr_list_threads_test {

// The driver-wide list is reached without any lock: one client locks and
// unlocks an attribute by its writes while another asks for its descriptor.
// Run under ThreadSanitizer, a descriptor copied with a plain read of the
// lock flag is reported as a race with the writer.
TEST(UTlAttrListThreadsTest, DescriptorIsReadWhileAnotherThreadLocksTheAttribute)
{
    UTlAttrList list(0);
    UTlAttrLong cache(1, "m_attrCache", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPublic,
                      0, "Cache");
    list.AddAttribute(&cache);
    constexpr int Rounds = 2000;
    std::atomic<int> writeFailures{0};
    std::thread writer([&] {
        for (int round = 0; round < Rounds; ++round) {
            if (list.SetAttrLong(0, "Cache", round % 2, round % 2 == 0).GetCode() != VI_SUCCESS) {
                ++writeFailures;
            }
        }
    });
    int readFailures = 0;
    int badFlags = 0;
    for (int round = 0; round < Rounds; ++round) {
        MvAttrDescStruct descriptor{};
        if (list.GetAttrDescriptor(0, "Cache", &descriptor).GetCode() != VI_SUCCESS) {
            ++readFailures;
        }
        badFlags += descriptor.locked != 0 && descriptor.locked != 1 ? 1 : 0;
    }
    writer.join();
    EXPECT_EQ(writeFailures.load(), 0);
    EXPECT_EQ(readFailures, 0);
    EXPECT_EQ(badFlags, 0);
    MvAttrDescStruct descriptor{};
    ASSERT_EQ(list.GetAttrDescriptor(0, "Cache", &descriptor).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(descriptor.name, "Cache");
    EXPECT_EQ(descriptor.locked, 0);
    EXPECT_EQ(descriptor.next, nullptr);
    list.RemoveAttribute(&cache);
}

} // namespace attr_list_threads_test

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "MorvnLibraryFixture.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

namespace {

using MorvnDriverWideAttributes = MorvnLibraryFixture;

// The driver-wide list is reached without any instrument's lock, from as
// many threads as the host has. A client's own write passes the attribute's
// lock whatever other clients do meanwhile: none is refused as locked.
TEST_F(MorvnDriverWideAttributes, WritesFromSeveralThreadsPassTheirOwnLock)
{
    constexpr int Threads = 4;
    constexpr int Writes = 2000;
    std::atomic<int> refused{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int thread = 0; thread < Threads; ++thread) {
        writers.emplace_back([&, thread] {
            for (int write = 0; write < Writes; ++write) {
                const ViStatus status = Morvn_setAttrLong(0, 0, "Cache", write % 2, thread % 2 == 0);
                if (status == MORVANE_ERROR_ATTR_IS_LOCKED) {
                    ++refused;
                } else if (status != VI_SUCCESS) {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(Morvn_setAttrLong(0, 0, "Cache", 0, VI_FALSE), VI_SUCCESS);
}

} // namespace

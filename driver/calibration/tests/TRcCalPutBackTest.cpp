#include <gtest/gtest.h>

#include <cstdlib>

#include "TRcCalPutBack.h"
#include "ThreadEndingInside.h"

#include <pthread.h>

namespace trc_cal_put_back_test {

// How often the put-back of the steps ran.
int g_putBacks = 0;

void PutBack()
{
    ++g_putBacks;
}

// The host's thread may end inside a callback the steps call (a log line
// handed to it): the flags the steps switched are the board's, which later
// calibrations and acquisitions start from, so they go back then too.
TEST(TRcCalPutBackTest, StepsWhoseThreadEndsInsidePutBackWhatTheySwitched)
{
    const auto scenario = [] {
        const bool ended = ThreadEndingInside::EachEnds({
            [](void*) -> void* {
                PuttingBackOnThrow([] { pthread_exit(nullptr); }, &PutBack);
                return ThreadEndingInside::Returned();
            },
            [](void*) -> void* {
                PuttingBackOnThrow(
                    [] {
                        pthread_cancel(pthread_self());
                        pthread_testcancel();
                    },
                    &PutBack);
                return ThreadEndingInside::Returned();
            },
        });
        std::_Exit(ended && g_putBacks == 2 ? 0 : 1);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

} // namespace trc_cal_put_back_test

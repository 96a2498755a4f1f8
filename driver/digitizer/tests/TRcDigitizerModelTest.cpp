#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "DDrManager.h"
#include "TRcDigitizerModel.h"
#include "TRcTbSetupDiscrete.h"

namespace {

// In a process of its own, where nothing has asked for the rates yet: a
// manager made after the registration fills them.
TEST(TRcDigitizerModel, ManagerFillsTheRateTable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool empty = TRcTbSetupDiscrete::s_rateForConversions.GetNbrEnum() == 1;
            TRcDigitizerModel::Register();
            TRcDigitizerModel::Register();
            const DDrManager manager;
            const bool filled = TRcTbSetupDiscrete::s_rateForConversions.GetNbrEnum() == 125 &&
                                TRcTbSetupDiscrete::s_rateForConversions.Get() == 91;
            std::exit(empty && filled ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Threads that meet the rates first, together: each finds them filled.
TEST(TRcDigitizerModel, RatesFilledOnceForConcurrentReaders)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<std::thread> readers;
            std::vector<double> intervals(8, 0.0);
            for (std::size_t reader = 0; reader < intervals.size(); ++reader) {
                readers.emplace_back([&intervals, reader] {
                    intervals[reader] = TRcTbSetupDiscrete::ConvertSRateToTime(105);
                });
            }
            for (std::thread& reader : readers) {
                reader.join();
            }
            bool filled = true;
            for (const double interval : intervals) {
                filled = filled && interval == 1e-9;
            }
            std::exit(filled ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

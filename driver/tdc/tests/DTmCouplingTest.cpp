#include <gtest/gtest.h>

#include "CouplingStd.h"

#include <vector>

namespace {

struct CouplingCase
{
    int32_t inputs;
    int32_t timings;
    // Input of timing channels 0 to 12.
    std::vector<int32_t> inputOfTiming;
};

// The couplings of the models: one timing channel an input (JR596, JR598)
// and two (JR576), counted down from the last; and modules that couple
// nothing rather than divide by zero.
TEST(DTmCoupling, InputsAndTimingChannelsOfTheModels)
{
    const CouplingCase cases[] = {
        {12, 12, {0, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {6, 12, {0, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1}},
        {0, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {12, 6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const CouplingCase& run : cases) {
        SCOPED_TRACE(run.inputs);
        const DTm::CouplingStd coupling(run.inputs, run.timings);
        const DTm::CouplingA& abstract = coupling;
        for (int32_t t = 0; t <= 12; ++t) {
            EXPECT_EQ(abstract.TimingToInputNumber(t), run.inputOfTiming[static_cast<size_t>(t)]) << t;
        }
        EXPECT_EQ(abstract.InputToTimingNumber(0), 0);
        const int32_t perInput = run.inputs != 0 ? run.timings / run.inputs : 0;
        for (int32_t a = 1; a <= run.inputs; ++a) {
            const int32_t t = abstract.InputToTimingNumber(a);
            if (perInput == 0) {
                EXPECT_EQ(t, 0);
                continue;
            }
            EXPECT_EQ(t, run.timings - perInput * (a - 1));
            // The input's first timing channel leads back to it.
            EXPECT_EQ(abstract.TimingToInputNumber(t), a);
        }
    }
}

} // namespace

#include <gtest/gtest.h>

#include "GEnCalSeq.h"
#include "TRcCalPartList.h"
#include "TestCalSeqSteps.h"

#include <string>
#include <vector>

namespace gen_cal_seq_test {

TEST(GEnCalSeq, BothDdr2MemoriesThenTheGeneratorStepWithoutSettings)
{
    const TRcCalPartList parts;
    const GEnCalSeq sequence("1", parts);
    EXPECT_EQ((std::vector<std::string>{"31", "32", "7"}), TestStepNames(sequence));
    for (const TRcCalSeq::Step& step : sequence.GetSteps()) {
        EXPECT_EQ("", TestStepSettings(step.second)) << step.first;
    }
    EXPECT_TRUE(sequence.GetIsValid());
}

} // namespace gen_cal_seq_test

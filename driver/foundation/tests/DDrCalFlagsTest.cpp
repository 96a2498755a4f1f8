#include "DDrCalFlags.h"

#include <gtest/gtest.h>

#include <string>

namespace cal_flags_test {

TEST(DDrCalFlagsTest, FlagWordDecodesByBit)
{
    const DDrCalFlags logs(0, 1, 0x41);
    EXPECT_TRUE(logs.IsLogFileEnabled());
    EXPECT_TRUE(logs.IsCorrLogFileEnabled());
    EXPECT_FALSE(logs.IsVerbose());
    EXPECT_FALSE(logs.IsOutputCalWaves());
    EXPECT_FALSE(logs.IsOutputCalWavesOnCalFailure());
    EXPECT_FALSE(logs.IsUseExternalCalSignal());
    EXPECT_FALSE(logs.IsKeepPreviousValues());
    EXPECT_FALSE(logs.IsDoTimeMeasures());
    EXPECT_FALSE(logs.IsCalUntilFail());
    EXPECT_EQ(logs.GetFlags(), 0x41);

    const DDrCalFlags others(4, 2, 0x1BE);
    EXPECT_FALSE(others.IsLogFileEnabled());
    EXPECT_FALSE(others.IsCorrLogFileEnabled());
    EXPECT_TRUE(others.IsVerbose());
    EXPECT_TRUE(others.IsOutputCalWaves());
    EXPECT_TRUE(others.IsOutputCalWavesOnCalFailure());
    EXPECT_TRUE(others.IsUseExternalCalSignal());
    EXPECT_TRUE(others.IsKeepPreviousValues());
    EXPECT_TRUE(others.IsDoTimeMeasures());
    EXPECT_TRUE(others.IsCalUntilFail());
    EXPECT_EQ(others.GetType(), 4);
    EXPECT_EQ(others.GetChannelNbr(), 2);
}

TEST(DDrCalFlagsTest, SummaryListsTypeChannelAndFlagsInOrder)
{
    const DDrCalFlags flags(3, -1, 0x141);
    EXPECT_EQ(
        flags.getInfo(),
        "   Type: 3 (0 = full, 1 = current config, 2 = ext clk, 3 = current freq, 4 = fast, 5 = auto, 6 = "
        "store, 7 = load)\n"
        "   ChannelNbr: -1\n"
        "   Flags: LogFileEnabled: 1, CorrLogFileEnabled: 1, Verbose: 0, OutputCalWaves: 0\n"
        "          OutputCalWavesOnCalFailure: 1, UseExternalCalSignal: 0, KeepPreviousValues: 0\n"
        "          DoTimeMeasures: 0, CalUntilFail: 0\n");
}

} // namespace cal_flags_test

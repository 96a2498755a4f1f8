#include <gtest/gtest.h>

#include "AddChannels.h"
#include "GEnDac973xTestBist.h"
#include "GEnDac973xTestFifo.h"
#include "GEnDac973xTestSampleDelay.h"

#include <cstdint>
#include <map>
#include <vector>

namespace gen_dac_test_records_test {

TEST(GEnDac973xTestRecords, AddChannelsEntersMissingChannelsAndKeepsThePresentOnes)
{
    std::map<unsigned, GEnDac973xTestBist> bist{{0u, GEnDac973xTestBist{1}}, {7u, GEnDac973xTestBist{1}}};
    AddChannels(bist, {0u, 1u, 2u});
    EXPECT_EQ((std::map<unsigned, GEnDac973xTestBist>{{0u, {1}}, {1u, {0}}, {2u, {0}}, {7u, {1}}}), bist);

    std::map<unsigned, GEnDac973xTestFifo> fifo;
    AddChannels(fifo, {});
    EXPECT_TRUE(fifo.empty());
    AddChannels(fifo, {3u, 3u});
    EXPECT_EQ((std::map<unsigned, GEnDac973xTestFifo>{{3u, {0, 0, 0}}}), fifo);
}

TEST(GEnDac973xTestRecords, TheFifoStateTakesItsBitsOfSynchControl1)
{
    const struct
    {
        uint32_t readBack;
        GEnDac973xTestFifo state;
    } cases[] = {
        {0x00000000u, {0, 0, 0}}, {0x00700000u, {7, 0, 0}}, {0x00800000u, {0, 1, 0}},
        {0x00080000u, {0, 0, 1}}, {0xFFFFFFFFu, {7, 1, 1}}, {0xFF07FFFFu, {0, 0, 0}},
        {0x00A80000u, {2, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state, GEnDac973xTestFifo::FromSynchControl1(c.readBack)) << std::hex << c.readBack;
    }
}

TEST(GEnDac973xTestRecords, SampleDelaysHalveTowardZeroAndResultsClipToAByte)
{
    EXPECT_EQ(1, GEnDac973xTestSampleDelay::SampleDelay(5, 2));
    EXPECT_EQ(-1, GEnDac973xTestSampleDelay::SampleDelay(2, 5));
    EXPECT_EQ(0, GEnDac973xTestSampleDelay::SampleDelay(3, 2));
    EXPECT_EQ(-7, GEnDac973xTestSampleDelay::SampleDelay(0, 15));
    EXPECT_EQ((GEnDac973xTestSampleDelay{0, 255, 15, 0}),
              GEnDac973xTestSampleDelay::FromSearches(-1, 300, 15, 0));
}

} // namespace gen_dac_test_records_test

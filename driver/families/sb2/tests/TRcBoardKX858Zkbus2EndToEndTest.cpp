// The sync-bus-2 base's end-to-end cases (detection of a chain, a read
// through the TOR866) on simulated KX858 modules with the family's own
// classes.
#include <gtest/gtest.h>

#include "TRcBoardKX858.h"
#include "TRcBoardModel.h"
#include "TRcBoardZkbus2.h"
#include "TRcFamilySb2.h"
#include "TRcInstrKX858.h"
#include "TestKX858SimRig.h"
#include "TestZkbus2EndToEndCases.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kx858_zkbus2_e2e {

std::atomic<int32_t> confsMade{0};

// The family's configuration for the detection, counted.
TRcBoardConfA* CountedDetectionBoardConf(const TRcDesc& desc, const UTlIniFile& ini, UTlAttrList& list)
{
    ++confsMade;
    return TRcInstrKX858::MakeDetectionBoardConf(desc, ini, list);
}

// The KX858 family entered with a count of the board configurations the
// detection asks for; its boards do not count their loads.
struct KX858Detection
{
    class Entry
    {
    public:
        Entry()
        {
            TRcBoardModel::Register();
            TRcFamilySb2::Register();
            confsMade = 0;
            TRcBoardZkbus2::SetBoardConfHook(&CountedDetectionBoardConf);
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry() { TRcBoardZkbus2::SetBoardConfHook(&TRcInstrKX858::MakeDetectionBoardConf); }
    };

    using Board = TRcBoardKX858;
    static constexpr size_t MostInChain = 5;
    static constexpr const char* Model = "KX858";

    static int32_t ConfsMade() { return confsMade; }
    static int32_t Loads(const TRcBoardKX858&) { return -1; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(KX858, TestZkbus2Detection, ::testing::Types<KX858Detection>);
INSTANTIATE_TYPED_TEST_SUITE_P(KX858, TestZkbus2ReadArray, ::testing::Types<TestKX858SimRig>);

// The family's detection configuration is the one its entry sets.
TEST(KX858Zkbus2Entry, TheFamilySetsItsDetectionConfiguration)
{
    {
        const KX858Detection::Entry entry;
        EXPECT_EQ(&CountedDetectionBoardConf, TRcBoardZkbus2::GetBoardConfHook());
    }
    EXPECT_EQ(&TRcInstrKX858::MakeDetectionBoardConf, TRcBoardZkbus2::GetBoardConfHook());
}

} // namespace kx858_zkbus2_e2e

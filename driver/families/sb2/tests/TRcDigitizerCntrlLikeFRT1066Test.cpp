#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "MvStatusCodes.h"
#include "PartsTestBoard.h"
#include "TRcChanDesc.h"
#include "TRcDigitizerCntrlLikeFRT1066.h"
#include "TRcTOR866.h"
#include "TRcTOR866LookUpTable.h"
#include "HW_ListExec.h"
#include "TestIniFile.h"

namespace digitizer_frt1066_test {

// The digitizer controls of a board of some digitizer channels, given the
// leaders' controllers as the board gives them.
class DigitizerRig : public PartsTestBoard
{
public:
    explicit DigitizerRig(int32_t channels)
    {
        desc.values.nbrDigChannels = channels;
        for (int32_t index = 0; index < channels; ++index) {
            chanDescs.push_back(std::make_unique<TRcChanDesc>(desc, desc, nullptr, index, 1, -1));
            cntrls.push_back(std::make_unique<TRcDigitizerCntrlLikeFRT1066>(
                list, ini, desc, *chanDescs.back(), nullptr, &device.GetControl(), index, nullptr));
            if (index > 0 && !cntrls.back()->IsLeading()) {
                cntrls.back()->SetMac(cntrls[static_cast<size_t>(index - 1)]->GetTor());
            }
        }
    }

    TestIniFile ini;
    std::vector<std::unique_ptr<TRcChanDesc>> chanDescs;
    std::vector<std::unique_ptr<TRcDigitizerCntrlLikeFRT1066>> cntrls;
};

TEST(TRcDigitizerCntrlLikeFRT1066, EachHalfSharesItsLeadersController)
{
    const struct
    {
        int32_t channels;
        std::vector<int32_t> leaderOf;
        std::vector<int32_t> patterns;
    } cases[] = {
        {8, {0, 0, 0, 0, 4, 4, 4, 4}, {1, 1, 2, 2, 4, 4, 8, 8}},
        {4, {0, 0, 2, 2}, {1, 1, 2, 2}},
        // Fewer than two channels: each channel is its own half.
        {1, {0}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        DigitizerRig rig(c.channels);
        for (int32_t index = 0; index < c.channels; ++index) {
            const auto& cntrl = *rig.cntrls[static_cast<size_t>(index)];
            const int32_t leader = c.leaderOf[static_cast<size_t>(index)];
            EXPECT_EQ(index == leader, cntrl.IsLeading()) << index;
            ASSERT_NE(nullptr, cntrl.GetTor()) << index;
            EXPECT_EQ(rig.cntrls[static_cast<size_t>(leader)]->GetTor(), cntrl.GetTor()) << index;
            EXPECT_EQ(c.patterns[static_cast<size_t>(index)],
                      rig.cntrls[static_cast<size_t>(index)]->GetDataSourcePattern());
            EXPECT_EQ(-1, rig.cntrls[static_cast<size_t>(index)]->GetTORCtrl(index));
        }
    }
}

TEST(TRcDigitizerCntrlLikeFRT1066, OnlyALeaderConfiguresAndLocks)
{
    DigitizerRig rig(4);
    TRcDigitizerCntrlLikeFRT1066& leader = *rig.cntrls[0];
    TRcDigitizerCntrlLikeFRT1066& other = *rig.cntrls[1];
    EXPECT_EQ(VI_SUCCESS, other.AcqLock().GetCode());
    EXPECT_FALSE(other.AcqIsLocked());
    EXPECT_FALSE(leader.AcqIsLocked()) << "locking through another control has no effect";
    rig.device.TakeTrace();
    HW_ListExec list("init");
    EXPECT_EQ(0u, other.ConfigureForInit(list).Get());
    EXPECT_EQ(0u, list.Size());
    leader.ConfigureForInit(list);
    EXPECT_NE(0u, list.Size());
    EXPECT_EQ(0, other.ConfigureForReset(1));
    EXPECT_EQ(0, other.ConfigureForSetupReload());
    EXPECT_EQ(VI_SUCCESS, other.WriteLookUpTableInTOR(TRcTOR866LookUpTable(0, 8, false), 0).GetCode());
}

} // namespace digitizer_frt1066_test

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "DDrPartList.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlLikeFRT1066.h"
#include "TRcChannelCntrlLikeFRT9566.h"
#include "TRcChannelCntrlSamplerVex.h"
#include "TRcQW1066ADCDelays.h"
#include "TestGenSetup.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

namespace channel_frt1066_test {

constexpr int32_t FrontEndFRT1066 = 17;
constexpr int32_t FrontEndFRT9566 = 18;
constexpr int32_t FrontEndSamplerVex = 15;

// One board of 4 or 8 digitizer channels with the channel controls of a
// front-end type, on a device that writes its accesses down.
template <typename Cntrl> class MezzRig
{
public:
    MezzRig(int32_t channels, int32_t frontEnd)
    {
        desc.values.nbrDigChannels = channels;
        for (int32_t channel = 0; channel < channels; ++channel) {
            chanDescs.push_back(std::make_unique<TRcChanDesc>(desc, desc, nullptr, channel, 1, -1, frontEnd));
            if constexpr (std::is_same_v<Cntrl, TRcChannelCntrlSamplerVex>) {
                cntrls.push_back(std::make_unique<Cntrl>(parts, *chanDescs.back(), &device.GetControl()));
            } else {
                cntrls.push_back(
                    std::make_unique<Cntrl>(parts, ini, desc, *chanDescs.back(), &device.GetControl()));
            }
        }
        setup = std::make_unique<TestGenSetup>(setupList, desc);
    }

    TestTraceDevice device;
    TestPartsDesc desc;
    TestIniFile ini;
    DDrPartList parts;
    UTlAttrList setupList{1};
    std::vector<std::unique_ptr<TRcChanDesc>> chanDescs;
    std::vector<std::unique_ptr<Cntrl>> cntrls;
    std::unique_ptr<TestGenSetup> setup;
};

struct Composition
{
    int32_t position;
    bool clock;
    const char* idName; // null: no identification register
    int32_t fpga;       // 0: none
};

template <typename Cntrl>
void ExpectComposition(int32_t channels, int32_t frontEnd, const std::vector<Composition>& expected)
{
    MezzRig<Cntrl> rig(channels, frontEnd);
    ASSERT_EQ(static_cast<size_t>(channels), expected.size());
    for (const Composition& row : expected) {
        SCOPED_TRACE(row.position);
        const Cntrl& cntrl = *rig.cntrls[static_cast<size_t>(row.position)];
        EXPECT_NE(nullptr, cntrl.GetAdc());
        EXPECT_EQ(row.clock, cntrl.GetClock() != nullptr);
        ASSERT_EQ(row.idName != nullptr, cntrl.GetIdRegister() != nullptr);
        if (row.idName != nullptr) {
            EXPECT_EQ(row.idName, cntrl.GetIdRegister()->GetName());
            EXPECT_EQ(rig.chanDescs[static_cast<size_t>(row.position)]->GetMezzanineAddress() + 28,
                      cntrl.GetIdRegister()->GetAddress());
        }
        EXPECT_EQ(row.fpga != 0, cntrl.GetFpga() != nullptr);
        if (row.fpga != 0 && cntrl.GetFpga() != nullptr) {
            EXPECT_EQ(row.fpga, cntrl.GetFpga()->GetFPGANbr());
        }
    }
}

TEST(TRcChannelCntrlFRT, TheMezzaninePartsSitOnTheirChannels)
{
    ExpectComposition<TRcChannelCntrlLikeFRT1066>(4, FrontEndFRT1066,
                                                  {{0, true, "Mezzanine Id", 16},
                                                   {1, false, nullptr, 0},
                                                   {2, false, nullptr, 17},
                                                   {3, false, nullptr, 0}});
    ExpectComposition<TRcChannelCntrlLikeFRT1066>(8, FrontEndFRT1066,
                                                  {{0, true, "Mezzanine Id", 0},
                                                   {1, false, nullptr, 0},
                                                   {2, false, nullptr, 0},
                                                   {3, false, nullptr, 0},
                                                   {4, true, "Mezzanine 2 Id", 0},
                                                   {5, false, nullptr, 0},
                                                   {6, false, nullptr, 0},
                                                   {7, false, nullptr, 0}});
    ExpectComposition<TRcChannelCntrlLikeFRT9566>(8, FrontEndFRT9566,
                                                  {{0, true, "Mezzanine Id", 16},
                                                   {1, false, nullptr, 0},
                                                   {2, false, nullptr, 0},
                                                   {3, false, nullptr, 0},
                                                   {4, true, "Mezzanine 2 Id", 17},
                                                   {5, false, nullptr, 0},
                                                   {6, false, nullptr, 0},
                                                   {7, false, nullptr, 0}});
    ExpectComposition<TRcChannelCntrlLikeFRT9566>(4, FrontEndFRT9566,
                                                  {{0, true, "Mezzanine Id", 16},
                                                   {1, false, nullptr, 0},
                                                   {2, false, nullptr, 17},
                                                   {3, false, nullptr, 0}});
}

// A clock set-up whose list never reached the mezzanine is reported: the
// FPGA would otherwise load over a clock that is not there.
template <typename Cntrl>
void ExpectFailedExecutionReported(int32_t channels, int32_t frontEnd, bool healthyLoad)
{
    MezzRig<Cntrl> rig(channels, frontEnd);
    // The board's list carries its own settings with the clock's.
    HW_ListExec list("ConfFull");
    Write(list, 0x300u, 0u);
    const DDrStatus healthy = rig.cntrls[0]->ConfFull(list, *rig.setup, rig.setup->conf);
    Write(list, 0x300u, 0u);
    rig.device.FailRequest(0, static_cast<int32_t>(MORVANE_ERROR_IO_WRITE));
    const DDrStatus failed = rig.cntrls[0]->ConfFull(list, *rig.setup, rig.setup->conf);
    DDrStatus expected = healthy;
    expected.KeepWorse(DDrStatus(MORVANE_ERROR_IO_WRITE));
    if (healthyLoad) {
        EXPECT_EQ(VI_SUCCESS, healthy.GetCode());
    }
    EXPECT_EQ(expected.GetCode(), failed.GetCode());
    EXPECT_EQ(0u, list.Size()) << "the list is cleared after its execution";
}

TEST(TRcChannelCntrlFRT, ConfFullReportsAFailedListExecution)
{
    ExpectFailedExecutionReported<TRcChannelCntrlLikeFRT1066>(8, FrontEndFRT1066, true);
    // The FRT9566's FPGA answers its own status on this device; the
    // failure merges with it.
    ExpectFailedExecutionReported<TRcChannelCntrlLikeFRT9566>(8, FrontEndFRT9566, false);
}

TEST(TRcChannelCntrlFRT, TheIdentificationRegisterGivesTwoFields)
{
    MezzRig<TRcChannelCntrlLikeFRT1066> rig(4, FrontEndFRT1066);
    rig.device.Script(static_cast<uint32_t>(rig.cntrls[0]->GetIdRegister()->GetAddress()), {0x3FAB1234});
    const struct
    {
        size_t channel;
        int32_t item;
        int32_t expected;
    } cases[] = {{0, 0, 0xAB}, {0, 1, 0x1F}, {0, 2, -1}, {0, -1, -1}, {1, 0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, rig.cntrls[c.channel]->GetCPLDInfo(c.item)) << c.channel << " " << c.item;
    }
}

TEST(TRcChannelCntrlFRT, StoredAdcDelaysAreReloadedByEveryFullConfiguration)
{
    MezzRig<TRcChannelCntrlLikeFRT1066> rig(8, FrontEndFRT1066);
    TRcChannelCntrlLikeFRT1066& cntrl = *rig.cntrls[0];
    HW_ListExec list("ConfFull");
    cntrl.ConfFull(list, *rig.setup, rig.setup->conf);
    const std::vector<std::string> without = rig.device.TakeTrace();
    TRcQW1066ADCDelays delays;
    const int32_t values[4] = {7, 8, 9, 10};
    delays.LoadFromValues32(values, 4);
    cntrl.LoadADCDelays(delays, 0);
    ASSERT_NE(nullptr, cntrl.GetADCDelays());
    const std::vector<std::string> loaded = rig.device.TakeTrace();
    cntrl.ConfFull(list, *rig.setup, rig.setup->conf);
    std::vector<std::string> with = rig.device.TakeTrace();
    ASSERT_GE(with.size(), without.size());
    EXPECT_EQ(without,
              std::vector<std::string>(with.begin(), with.begin() + static_cast<long>(without.size())));
    EXPECT_EQ(loaded, std::vector<std::string>(with.begin() + static_cast<long>(without.size()), with.end()));
}

TEST(TRcChannelCntrlFRT, TheFamilyAnswersItsFixedQueries)
{
    MezzRig<TRcChannelCntrlLikeFRT9566> frt(4, FrontEndFRT9566);
    MezzRig<TRcChannelCntrlSamplerVex> sampler(2, FrontEndSamplerVex);
    for (TRcChannelCntrlA* cntrl : {static_cast<TRcChannelCntrlA*>(frt.cntrls[1].get()),
                                    static_cast<TRcChannelCntrlA*>(sampler.cntrls[0].get())}) {
        EXPECT_EQ(nullptr, cntrl->SetRawTrigLevel(10, 0));
        EXPECT_EQ(VI_SUCCESS, cntrl->SwitchToSafe1MOhm().GetCode());
        EXPECT_EQ(VI_SUCCESS, cntrl->RetrieveCPLDValues().GetCode());
        EXPECT_EQ(-1, cntrl->GetCPLDInfo(0));
    }
    HW_ListExec list("ConfFull");
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              sampler.cntrls[0]->ConfFull(list, *sampler.setup, sampler.setup->conf).GetCode())
        << "the sampler keeps the base's";
    uint32_t status = 0;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, frt.cntrls[1]->ReadMainStatus(&status).GetCode());
    EXPECT_EQ(VI_SUCCESS, frt.cntrls[1]->SetTestPattern(3).GetCode());
}

} // namespace channel_frt1066_test

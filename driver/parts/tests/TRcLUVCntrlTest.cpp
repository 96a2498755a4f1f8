#include <gtest/gtest.h>

#include "HW_Control.h"
#include "MvCalControls.h"
#include "TRcChanDesc.h"
#include "TRcLUVCntrl.h"
#include "TRcLUVSetup.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace luv_test {

using Trace = std::vector<std::string>;

// The 30 words of the selector's table as its rows are written.
constexpr std::array<uint32_t, 30> LuvWords = {
    0x00590000, 0x005A0000, 0x00550000, 0x00000000, 0x00690000, 0x005A0000, 0x01550000, 0x00550000,
    0x00AA0000, 0x08550000, 0x00A50000, 0x045A0000, 0x085A0000, 0x01A50000, 0x02A50000, 0x01550000,
    0x045A0000, 0x01A50000, 0x00050000, 0x00090000, 0x000A0000, 0x00050000, 0x00200000, 0x08600000,
    0x08500000, 0x00A00000, 0x00050000, 0x045A0000, 0x00020000, 0x00010000};

// A board of four channels, one ADC each, whose converters combine by the
// code given, with the selector chip, its setups and the selector's list.
class LuvRig
{
public:
    LuvRig(int32_t combination, int32_t maxCombination, bool selector = true)
    {
        desc.values.chanCombination = combination;
        desc.values.maxChannelCombination = maxCombination;
        desc.values.hasLUV361 = selector;
        // The boards that combine two converters have two channels.
        desc.values.nbrDigChannels = maxCombination == 2 ? 2 : 4;
        desc.values.nbrADCsPerChannel = 1;
        desc.values.nbrDigitizers = desc.values.nbrDigChannels;
        setup = std::make_unique<TestRcInstrSetup>(list, desc);
        chanDesc = std::make_unique<TRcChanDesc>(desc, desc, nullptr, 0, 1, -1);
        channel = &setup->AddChannel(*chanDesc);
        cntrl = std::make_unique<TRcLUVCntrl>(desc, desc, &device.GetControl());
        cntrl->AddToLoadLists(&device.GetControl());
    }

    // The word loaded for a path of the board's combination table.
    std::string WordAt(MvPath path)
    {
        const std::span<const TRcLUVSetup::ChanComb> rows =
            desc.values.maxChannelCombination == 4
                ? std::span<const TRcLUVSetup::ChanComb>(TRcLUVSetup::s_chanCombFor4)
                : std::span<const TRcLUVSetup::ChanComb>(TRcLUVSetup::s_chanCombFor2);
        const TRcLUVSetup::ChanComb& row = rows[static_cast<size_t>(path)];
        setup->luv.SetChannelCombination(row.converters, row.usedMask);
        setup->luv.Update();
        EXPECT_EQ(setup->luv.GetPath(), path);
        return Configured();
    }
    std::string Configured()
    {
        EXPECT_EQ(cntrl->ConfigureForNewSetup(setup->luv, *setup->tb, *channel, setup->conf).Get(), 0u);
        device.TakeTrace();
        device.GetControl().Load("FullSetup");
        const Trace trace = device.TakeTrace();
        return trace.empty() ? std::string() : trace.front();
    }

    TestPartsDesc desc;
    TestTraceDevice device;
    UTlAttrList list{1};
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TRcChanDesc> chanDesc;
    TRcChannelSetup* channel = nullptr;
    std::unique_ptr<TRcLUVCntrl> cntrl;
};

std::string Line(uint32_t word)
{
    char text[32];
    std::snprintf(text, sizeof text, "W 0B00 %08X", word);
    return text;
}

TEST(TRcLUVCntrl, EachPathOfAFourChannelBoardCodesItsEntry)
{
    for (const int32_t combination : {2, 17}) {
        LuvRig rig(combination, 4);
        for (MvPath path = 0; path < 11; ++path) {
            EXPECT_EQ(rig.WordAt(path), Line(LuvWords[static_cast<size_t>(4 + path)]))
                << combination << "/" << path;
        }
    }
    // Path 7, "Combine4Ch1": every ADC digitizes internal channel 3.
    LuvRig rig(2, 4);
    rig.WordAt(7);
    for (int32_t adc = 0; adc < 4; ++adc) {
        EXPECT_EQ(rig.cntrl->GetChannelFromADC(adc), 3) << adc;
    }
}

TEST(TRcLUVCntrl, BoardsOfTwoCombinationsCodeTheirEntriesAndInputBChoosesOnCombination15)
{
    struct Case
    {
        int32_t combination;
        int32_t first;
    };
    for (const Case& c : {Case{1, 0}, Case{4, 15}, Case{6, 19}, Case{10, 23}}) {
        LuvRig rig(c.combination, 2);
        for (MvPath path = 0; path < 3; ++path) {
            EXPECT_EQ(rig.WordAt(path), Line(LuvWords[static_cast<size_t>(c.first + path)]))
                << c.combination << "/" << path;
        }
    }
    for (const auto& [combination, entry] : {std::pair{0, 26}, {3, 27}, {5, 18}, {16, 18}, {9, 22}}) {
        LuvRig rig(combination, 1);
        EXPECT_EQ(rig.Configured(), Line(LuvWords[static_cast<size_t>(entry)])) << combination;
    }
    LuvRig dual(15, 1);
    dual.desc.values.dualInput = true;
    const TRcChanDesc dualDesc(dual.desc, dual.desc, nullptr, 1, 1, -1);
    TRcChannelSetup& inputs = dual.setup->AddChannel(dualDesc);
    dual.channel = &inputs;
    EXPECT_EQ(dual.Configured(), Line(0x00020000));
    dual.list.SetAttrLong(dualDesc.GetUserChanNbr(), "chInput", 1, false);
    inputs.Update();
    ASSERT_EQ(inputs.GetMultiInput(), 1);
    EXPECT_EQ(dual.Configured(), Line(0x00010000));
}

TEST(TRcLUVCntrl, CombinationsWithoutEntriesRouteNothingAndACalibrationGeneratorSelectsNoSource)
{
    for (const int32_t combination : {7, 8, 11, 12, 13, 14, 18, -1}) {
        LuvRig rig(combination, 1);
        EXPECT_EQ(rig.Configured(), Line(0)) << combination;
    }
    LuvRig rig(2, 4);
    rig.setup->conf.AddCalFlag(MvCalGenOnSampEff);
    EXPECT_EQ(rig.WordAt(3), Line(0x00FF0000));
    rig.setup->conf.RemoveCalFlag(MvCalGenOnSampEff);
    rig.setup->conf.AddCalFlag(MvCalGenOnDelay);
    EXPECT_EQ(rig.WordAt(3), Line(0x00FF0000));
    LuvRig withSignal(2, 4);
    withSignal.desc.values.hasCalSignalInFe = true;
    withSignal.cntrl =
        std::make_unique<TRcLUVCntrl>(withSignal.desc, withSignal.desc, &withSignal.device.GetControl());
    withSignal.cntrl->AddToLoadLists(&withSignal.device.GetControl());
    withSignal.setup->conf.AddCalFlag(MvCalGenOnDelay_High);
    EXPECT_EQ(withSignal.WordAt(3), Line(0x00550000));

    // Without the chip the routing still answers; nothing is loaded.
    LuvRig plain(2, 4, false);
    EXPECT_FALSE(plain.cntrl->HasSelector());
    EXPECT_EQ(plain.WordAt(7), "");
    EXPECT_EQ(plain.cntrl->GetChannelFromADC(2), 3);
    EXPECT_EQ(plain.cntrl->GetPath(), 7);
}

TEST(TRcLUVCntrl, TheTableAndTheWordsRouteEveryADCAlike)
{
    struct Board
    {
        int32_t combination;
        int32_t first;
        int32_t paths;
    };
    for (const Board& b : {Board{1, 0, 3}, Board{2, 4, 11}, Board{4, 15, 3}, Board{5, 18, 1}, Board{6, 19, 3},
                           Board{9, 22, 1}, Board{10, 23, 3}, Board{16, 18, 1}}) {
        TestPartsDesc desc;
        desc.values.chanCombination = b.combination;
        desc.values.nbrDigChannels = 4;
        desc.values.nbrADCsPerChannel = 1;
        for (MvPath path = 0; path < b.paths; ++path) {
            const uint32_t word = LuvWords[static_cast<size_t>(b.first + path)];
            for (int32_t adc = 0; adc < 4; ++adc) {
                const int32_t channel = TRcLUVCntrl::GetChannelFromADC(desc, path, adc);
                if (channel >= 0) {
                    EXPECT_EQ(TRcLUVCntrl::ComputeReadChannel(b.combination, adc, word), channel)
                        << b.combination << "/" << path << "/" << adc;
                }
            }
        }
    }
    // The channel columns of some rows.
    TestPartsDesc desc;
    desc.values.nbrDigChannels = 4;
    desc.values.nbrADCsPerChannel = 1;
    const auto channels = [&](int32_t combination, MvPath path) {
        desc.values.chanCombination = combination;
        std::vector<int32_t> found;
        for (int32_t adc = 0; adc < 4; ++adc) {
            found.push_back(TRcLUVCntrl::GetChannelFromADC(desc, path, adc));
        }
        return found;
    };
    EXPECT_EQ(channels(2, 0), (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(channels(2, 5), (std::vector<int32_t>{0, 0, 2, 2}));
    EXPECT_EQ(channels(2, 9), (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(channels(1, 0), (std::vector<int32_t>{0, 1, 1, 1}));
    EXPECT_EQ(channels(10, 0), (std::vector<int32_t>{0, 1, -1, -1}));
    EXPECT_EQ(channels(9, 0), (std::vector<int32_t>{0, -1, -1, -1}));
    EXPECT_EQ(channels(6, 1), (std::vector<int32_t>{1, 1, -1, -1}));
    EXPECT_EQ(channels(17, 0), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(channels(17, 4), (std::vector<int32_t>{1, 1, 2, 2}));
    EXPECT_EQ(channels(17, 12), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(channels(1, 3), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(channels(2, 11), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(channels(2, -1), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(channels(0, 5), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(channels(15, 1), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(channels(7, 0), (std::vector<int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(channels(8, 0), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(channels(11, 1), (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(channels(12, 0), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(channels(13, 0), (std::vector<int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(channels(13, 2), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(channels(18, 0), (std::vector<int32_t>{-1, -1, -1, -1}));
    desc.values.chanCombination = 2;
    EXPECT_EQ(TRcLUVCntrl::GetChannelFromADC(desc, 0, 4), -1);
    EXPECT_EQ(TRcLUVCntrl::GetChannelFromADC(desc, 0, -1), -1);

    EXPECT_EQ(TRcLUVCntrl::ComputeReadChannel(2, 1, 0x00690000), 2);
    EXPECT_EQ(TRcLUVCntrl::ComputeReadChannel(2, 1, 0x00010000), 0);
    EXPECT_EQ(TRcLUVCntrl::ComputeReadChannel(2, 1, 0x00000000), -1);
    EXPECT_EQ(TRcLUVCntrl::ComputeReadChannel(2, 5, 0x00690000), 0);
    EXPECT_EQ(TRcLUVCntrl::ComputeReadChannel(9, 0, 0x00200000), 0);
    EXPECT_EQ(TRcLUVCntrl::ComputeReadChannel(10, 1, 0x08600000), 1);
    EXPECT_EQ(TRcLUVCntrl::ComputeReadChannel(3, 1, 0), 0);
    EXPECT_EQ(TRcLUVCntrl::ComputeReadChannel(7, 1, 0x00690000), -1);
}

TEST(TRcLUVCntrl, TheADCsAndDigitizersOfAChannel)
{
    LuvRig rig(2, 4);
    rig.WordAt(2);
    const TRcChanDesc channel1(rig.desc, rig.desc, nullptr, 1, 1, -1);
    int32_t count = -1;
    int32_t found[8] = {};
    TRcLUVCntrl::GetADCNbrs(channel1, rig.desc, 2, &count, found);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(found[0], 0);
    EXPECT_EQ(found[1], 1);
    rig.cntrl->GetLoadedDigitizerNbrs(channel1, &count, found, 8);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(found[1], 1);
    // A smaller array takes the first ones and the count tells of all.
    int32_t first[2] = {-1, -1};
    rig.cntrl->GetLoadedDigitizerNbrs(channel1, &count, first, 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], -1);
    rig.cntrl->GetLoadedDigitizerNbrs(channel1, &count, nullptr, 8);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rig.cntrl->GetChannelFromDigitizerNbr(3), 3);

    rig.desc.values.chanCombination = 0;
    TRcLUVCntrl::GetLoadedDigitizerNbrs(rig.desc, 2, channel1, &count, found, 8);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(found[0], 1);

    // Digitizers that are whole channels of two ADCs each.
    rig.desc.values.chanCombination = 0;
    rig.desc.values.nbrADCsPerChannel = 2;
    rig.desc.values.maxChannelCombination = 2;
    EXPECT_EQ(rig.cntrl->GetChannelFromDigitizerNbr(1), 1);
    rig.desc.values.maxChannelCombination = 1;
    EXPECT_EQ(rig.cntrl->GetChannelFromDigitizerNbr(7), 7);
    rig.desc.values.digitizerType = 2;
    EXPECT_EQ(rig.cntrl->GetChannelFromDigitizerNbr(3), 1);
}

// The controller keeps its last answer: a new path, a changed descriptor or
// another channel must give the answer the routing gives for them.
TEST(TRcLUVCntrl, TheLoadedDigitizersFollowThePathTheDescriptorAndTheChannel)
{
    LuvRig rig(2, 4);
    std::vector<std::unique_ptr<TRcChanDesc>> channels;
    for (int32_t channel = 0; channel < 4; ++channel) {
        channels.push_back(std::make_unique<TRcChanDesc>(rig.desc, rig.desc, nullptr, channel, 1, -1));
    }
    const auto loaded = [&](int32_t channel) {
        int32_t count = -1;
        std::array<int32_t, 8> found{};
        found.fill(-1);
        rig.cntrl->GetLoadedDigitizerNbrs(*channels[static_cast<size_t>(channel)], &count, found.data(), 8);
        std::array<int32_t, 8> expected{};
        expected.fill(-1);
        int32_t expectedCount = -1;
        TRcLUVCntrl::GetLoadedDigitizerNbrs(rig.desc, rig.cntrl->GetPath(),
                                            *channels[static_cast<size_t>(channel)], &expectedCount,
                                            expected.data(), 8);
        EXPECT_EQ(count, expectedCount) << "channel " << channel;
        EXPECT_EQ(found, expected) << "channel " << channel;
        return std::vector<int32_t>(found.begin(), found.begin() + std::clamp(count, 0, 8));
    };
    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"path 2", [&] { rig.WordAt(2); }},
        {"path 0", [&] { rig.WordAt(0); }},
        {"path 2 again", [&] { rig.WordAt(2); }},
        {"combination 0", [&] { rig.desc.values.chanCombination = 0; }},
        {"combination 2", [&] { rig.desc.values.chanCombination = 2; }},
        {"ADC digitizers", [&] { rig.desc.values.digitizerType = 2; }},
        {"two ADCs a channel", [&] { rig.desc.values.nbrADCsPerChannel = 2; }},
        {"fewer digitizers", [&] { rig.desc.values.nbrDigitizers = 2; }},
        {"fewer channels", [&] { rig.desc.values.nbrDigChannels = 1; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        for (int32_t round = 0; round < 2; ++round) {
            for (int32_t channel = 0; channel < 4; ++channel) {
                loaded(channel);
            }
        }
    }
    // The answers that differ from step to step, as the routing gives them.
    rig.desc.values = LuvRig(2, 4).desc.values;
    rig.WordAt(2);
    EXPECT_EQ(loaded(1), (std::vector<int32_t>{0, 1}));
    rig.desc.values.chanCombination = 0;
    EXPECT_EQ(loaded(1), (std::vector<int32_t>{1}));
    rig.desc.values.chanCombination = 2;
    EXPECT_EQ(loaded(1), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(loaded(0), (std::vector<int32_t>{}));
    rig.WordAt(0);
    EXPECT_EQ(loaded(1), (std::vector<int32_t>{2}));
}

} // namespace luv_test

#include <gtest/gtest.h>

#include "DDrLogicDevId.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "Sb1ControlsRig.h"
#include "TRcBoardDelay.h"
#include "TRcBoardReadOptions.h"
#include "TRcCalDelayMap.h"
#include "TRcDigitizerCntrlDual1GsADC.h"
#include "TRcTOR366.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace digitizer_dual_test {

using Trace = std::vector<std::string>;
using Dual = TRcDigitizerCntrlDual1GsADC;

std::string Write(uint32_t address, uint32_t value)
{
    return Sb1ControlsRig::Write(address, value);
}

// Dual-converter digitizer controls made in digitizer order, every one
// after the first with the first as its partner.
struct DualRig : Sb1ControlsRig
{
    // The dual converters' 5-bit delay DACs: set 9, uncalibrated at 16.
    DualRig(int32_t adcs, TRcDescBoardA::Combination combination = 1) : Sb1ControlsRig(9)
    {
        desc.values.nbrADCsPerChannel = adcs;
        desc.values.chanCombination = combination;
        setup->conf.values.torSegmentDepth = 100;
    }

    Dual& Add()
    {
        const auto digitizer = static_cast<int32_t>(controls.size());
        chanDescs.push_back(std::make_unique<TRcChanDesc>(desc, desc, nullptr, digitizer, 1, -1));
        channels.push_back(&AddChannel(*chanDescs.back()));
        controls.push_back(std::make_unique<Dual>(desc, *chanDescs.back(), adcMap, delayMap, &Control(),
                                                  digitizer,
                                                  controls.empty() ? nullptr : controls.front().get()));
        return *controls.back();
    }
    void Code(size_t digitizer)
    {
        setup->Update();
        controls[digitizer]->ConfigureForNewSetup(*channels[digitizer], setup->luv, *setup->tb, setup->conf,
                                                  nullptr, setup->zkbus, setup->trigger, setup->acq,
                                                  TRcBoardDelay());
    }
    // The chip's writes of a load of the list, the memory controllers' left
    // out.
    Trace ChipWrites(const char* name)
    {
        Trace writes;
        for (const std::string& line : Load(name)) {
            if (std::stoul(line.substr(2, 4), nullptr, 16) >= 0x900) {
                writes.push_back(line);
            }
        }
        return writes;
    }

    std::vector<std::unique_ptr<TRcChanDesc>> chanDescs;
    std::vector<TRcChannelSetup*> channels;
    std::vector<std::unique_ptr<Dual>> controls;
};

TEST(TRcDigitizerCntrlDual1GsADC, TheEvenDigitizerOwnsTheChipAndTheOddOneCodesItsHalfThroughIt)
{
    DualRig rig(1);
    Dual& first = rig.Add();
    Dual& second = rig.Add();
    EXPECT_EQ("ADC0+1 Data Ready and Delay DAC", first.GetChipRegister(3)->GetName());
    EXPECT_EQ(0x91C, first.GetChipRegister(3)->GetAddress());
    EXPECT_EQ(nullptr, second.GetChipRegister(0));
    EXPECT_EQ("Ch1 Dig0 TOR366 Control1", second.GetTor(0)->GetRegister(TRcTOR366::RegControl1).GetName());
    EXPECT_EQ(0x440, second.GetTor(0)->GetRegister(TRcTOR366::RegControl1).GetAddress()) << "global index 1";

    rig.Code(1);
    EXPECT_EQ(0x00800000u, first.GetGainWord()) << "the odd converter's half";
    EXPECT_EQ(0x00800000u, first.GetOffsetWord());
    rig.Code(0);
    EXPECT_EQ(0x80800000u, first.GetGainWord()) << "the even half joins it";
    first.AddToLoadLists(&rig.Control());
    second.AddToLoadLists(&rig.Control());
    // Control, gain, offset, data ready and delay (the set's uncalibrated
    // 16, the nominal delay, code 0x10), gain compensation,
    // testability, built-in test, settling adjustment.
    EXPECT_EQ((Trace{Write(0x900, 0x00B40000), Write(0x904, 0x80800000), Write(0x908, 0x80800000),
                     Write(0x91C, 0x04260000), Write(0x90C, 0x00400000), Write(0x914, 0), Write(0x918, 0),
                     Write(0x910, 0x84240000)}),
              rig.ChipWrites("FullSetup"));
    EXPECT_EQ(1, first.GetDataSourcePattern());
    EXPECT_EQ(2, second.GetDataSourcePattern());
}

TEST(TRcDigitizerCntrlDual1GsADC, TheControlWordByCombinationAndOutputMode)
{
    struct Case
    {
        TRcDescBoardA::Combination combination;
        int32_t fenOutputMode;
        uint32_t control;
    };
    for (const Case& c : {Case{1, 0, 0x00B40000}, Case{1, 5, 0x00340000}, Case{14, 0, 0x00840000}}) {
        DualRig rig(1, c.combination);
        rig.setup->conf.values.fenOutputMode = c.fenOutputMode;
        Dual& first = rig.Add();
        rig.Code(0);
        ASSERT_EQ(0, rig.setup->luv.GetPath());
        EXPECT_EQ(c.control, first.GetChipRegister(0)->RequestedVal())
            << c.combination << "/" << c.fenOutputMode;
    }
}

TEST(TRcDigitizerCntrlDual1GsADC, DelayCodesAreSignAndMagnitudeAroundSixteen)
{
    struct Case
    {
        int32_t delay;
        uint32_t code;
    };
    for (const Case& c : {Case{16, 0x10}, Case{20, 0x04}, Case{0, 0x1F}, Case{15, 0x11}, Case{17, 0x01},
                          Case{31, 0x0F}, Case{40, 0x0F}, Case{-5, 0x1F}}) {
        EXPECT_EQ(c.code, Dual::DelayCode(c.delay)) << c.delay;
    }
}

TEST(TRcDigitizerCntrlDual1GsADC, TheFirstDigitizerCodesBothConvertersOfItsChipWithoutAPartner)
{
    DualRig rig(2);
    Dual& first = rig.Add();
    rig.Code(0);
    EXPECT_EQ(0x80800000u, first.GetGainWord());
    EXPECT_EQ(0x80800000u, first.GetOffsetWord());
    EXPECT_EQ(3, first.GetDataSourcePattern());
}

TEST(TRcDigitizerCntrlDual1GsADC, AnOddDigitizerInCombination14CodesNoChipRegister)
{
    DualRig rig(1, 14);
    Dual& first = rig.Add();
    rig.Add();
    rig.Code(1);
    EXPECT_EQ(0u, first.GetGainWord());
    EXPECT_EQ(0u, first.GetChipRegister(1)->RequestedVal());
    rig.Code(0);
    EXPECT_EQ(0x80000000u, first.GetGainWord());
}

TEST(TRcDigitizerCntrlDual1GsADC, InCombination11TheOddDigitizerReadsThroughItsPartnersController)
{
    DualRig rig(1, 11);
    Dual& first = rig.Add();
    Dual& second = rig.Add();
    ASSERT_EQ(0, second.GetNbrOfTors());
    rig.Code(0);
    rig.Code(1);

    TRcBoardReadOptions options;
    auto queued = [&](const std::function<int32_t()>& prepare) {
        rig.Control().XListClr();
        const int32_t lead = prepare();
        rig.device.TakeTrace();
        rig.Control().XListExe(nullptr, true);
        Trace trace = rig.device.TakeTrace();
        trace.push_back(std::to_string(lead));
        return trace;
    };
    const Trace throughPartner = queued([&] { return second.PrepareForDataReadout(options, 1, 10, 0, 0); });
    EXPECT_EQ(queued([&] { return first.GetTor(0)->PrepareForDataReadout(options, 1, 10, 2); }),
              throughPartner)
        << "format 2 on path 0";
    EXPECT_NE(queued([&] { return first.GetTor(0)->PrepareForDataReadout(options, 1, 10, 0); }),
              throughPartner);
    EXPECT_EQ(queued([&] { return first.GetTor(0)->PrepareForDataReadout(options, 1, 10, 1); }),
              queued([&] { return first.PrepareForDataReadout(options, 1, 10, 0, 0); }))
        << "the even digitizer reads format 1";

    // Without controllers the queries answer for none, or the partner's.
    EXPECT_EQ(-1, second.GetFormattedPortAddress());
    EXPECT_EQ(-1, second.GetTORCtrl(1));
    EXPECT_EQ(-1, second.ReadTDCValue(0));
    EXPECT_EQ(-1, second.ReadNbrAcquiredSegments(false, false));
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, second.InternalDeviceIO({}, 0, 1, nullptr, 0, 0).GetCode());
    EXPECT_EQ(first.GetDataSourcePattern(), second.GetDataSourcePattern());
    EXPECT_EQ(first.NbrBytesInSegmentImage(3), second.NbrBytesInSegmentImage(3));
    EXPECT_EQ(0, second.AcqLock().GetCode()) << "nothing to lock";
    EXPECT_EQ(0, second.AcqUnlock().GetCode());
    // The partner's controller reads its lock words back from its segment
    // memory.
    rig.device.Script(0x428, {TRcTOR366::LockWord});
    EXPECT_TRUE(second.AcqIsLocked()) << "locked with its partner";
    rig.device.Script(0x428, {0});
    EXPECT_FALSE(second.AcqIsLocked());
}

} // namespace digitizer_dual_test

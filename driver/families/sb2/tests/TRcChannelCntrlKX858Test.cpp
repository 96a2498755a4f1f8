#include <gtest/gtest.h>

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "PartsTestBoard.h"
#include "TRcADC10Bits_AT84AS008.h"
#include "TRcADCDual_PN59653.h"
#include "TRcCalAdcMap.h"
#include "TRcCalDelayMap.h"
#include "TRcCalIbiasMap.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrl1MOhmCompact.h"
#include "TRcChannelCntrlJIB368.h"
#include "TRcChannelCntrlLikeKV3066.h"
#include "TRcChannelCntrlLikeKV3936.h"
#include "TRcChannelCntrlLikeKV3966.h"
#include "TRcChannelCntrlQvkTester.h"
#include "TRcChannelSetup.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "TestTraceDevice.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace channel_kx858_test {

using Trace = std::vector<std::string>;

// The maps and setups of a board of four channels, on which the KX858
// channel controls and, on a second device, their parts alone are made.
struct Kx858ChannelRig : PartsTestBoard
{
    Kx858ChannelRig()
    {
        desc.values.nbrDigChannels = 4;
        calDesc.values.delay = 6;
        setup = std::make_unique<TestRcInstrSetup>(setupList, desc);
        for (int32_t channel = 0; channel < 4; ++channel) {
            chanDescs.push_back(std::make_unique<TRcChanDesc>(desc, desc, nullptr, channel, 1, -1));
            channels.push_back(&setup->AddChannel(*chanDescs.back()));
        }
    }

    Trace Load(TestTraceDevice& on)
    {
        on.TakeTrace();
        on.GetControl().Load("FullSetup");
        return on.TakeTrace();
    }
    static std::vector<uint32_t> Addresses(const Trace& trace)
    {
        std::vector<uint32_t> addresses;
        for (const std::string& line : trace)
            addresses.push_back(static_cast<uint32_t>(std::stoul(line.substr(2, 4), nullptr, 16)));
        return addresses;
    }

    TestIniFile ini;
    TRcCalAdcMap adcMap{parts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc, desc};
    TRcCalDelayMap delayMap{list,    parts, TRcCal::IdBoard_CalDelay, *timers.Get(TRcCalTimers::TimerDelay),
                            calDesc, desc};
    TRcCalIbiasMap ibiasMap{parts, TRcCal::IdBoard_CalIbias, timers, calDesc, desc};
    std::unique_ptr<TestRcInstrSetup> setup;
    std::vector<std::unique_ptr<TRcChanDesc>> chanDescs;
    std::vector<TRcChannelSetup*> channels;
    // Where the parts alone are made, for what the controls must match.
    TestTraceDevice reference;
};

enum class Kind
{
    KV3066,
    KV3936,
    KV3966,
};

std::unique_ptr<TRcChannelCntrlA> MakeControl(Kx858ChannelRig& rig, Kind kind, int32_t channel)
{
    const TRcChanDesc& chanDesc = *rig.chanDescs[static_cast<size_t>(channel)];
    HW_Control* control = &rig.device.GetControl();
    switch (kind) {
    case Kind::KV3066:
        return std::make_unique<TRcChannelCntrlLikeKV3066>(rig.parts, rig.calParts, rig.timers, rig.calDesc,
                                                           rig.adcMap, rig.ini, rig.desc, chanDesc, control);
    case Kind::KV3936:
        return std::make_unique<TRcChannelCntrlLikeKV3936>(rig.parts, rig.calParts, rig.timers, rig.calDesc,
                                                           rig.adcMap, rig.delayMap, rig.ibiasMap, rig.ini,
                                                           rig.desc, chanDesc, control);
    default:
        return std::make_unique<TRcChannelCntrlLikeKV3966>(rig.parts, rig.calParts, rig.timers, rig.calDesc,
                                                           rig.adcMap, rig.delayMap, rig.ini, rig.desc,
                                                           chanDesc, control);
    }
}

// The front end of a kind alone on the reference device.
std::unique_ptr<TRcChannelCntrlA> MakeFrontEnd(Kx858ChannelRig& rig, Kind kind, int32_t channel)
{
    const TRcChanDesc& chanDesc = *rig.chanDescs[static_cast<size_t>(channel)];
    HW_Control* control = &rig.reference.GetControl();
    if (kind == Kind::KV3936)
        return std::make_unique<TRcChannelCntrl1MOhmCompact>(rig.parts, rig.calParts, rig.timers, rig.calDesc,
                                                             rig.adcMap, rig.ibiasMap, rig.ini, chanDesc,
                                                             control);
    return std::make_unique<TRcChannelCntrlJIB368>(rig.parts, rig.calParts, rig.timers, rig.calDesc,
                                                   rig.adcMap, chanDesc, control);
}

TEST(TRcChannelCntrlKX858, TheFrontEndsRegistersLoadBeforeTheConvertersAndOddPairChannelsHaveNone)
{
    struct Case
    {
        Kind kind;
        int32_t channel;
        bool converter;
    };
    const Case cases[] = {{Kind::KV3066, 0, true},  {Kind::KV3066, 1, true}, {Kind::KV3966, 0, true},
                          {Kind::KV3966, 1, false}, {Kind::KV3936, 2, true}, {Kind::KV3936, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " channel " << c.channel);
        Kx858ChannelRig rig;
        const auto cntrl = MakeControl(rig, c.kind, c.channel);
        cntrl->AddToLoadLists(&rig.device.GetControl());
        const Trace trace = rig.Load(rig.device);

        const auto frontEnd = MakeFrontEnd(rig, c.kind, c.channel);
        frontEnd->AddToLoadLists(&rig.reference.GetControl());
        std::vector<uint32_t> expected = Kx858ChannelRig::Addresses(rig.Load(rig.reference));
        const TRcChanDesc& chanDesc = *rig.chanDescs[static_cast<size_t>(c.channel)];
        TestTraceDevice converterDevice;
        std::unique_ptr<TRcADC10Bits_AT84AS008> single;
        std::unique_ptr<TRcADCDual_PN59653> dual;
        if (c.kind == Kind::KV3066) {
            single = std::make_unique<TRcADC10Bits_AT84AS008>(rig.ini, rig.desc, chanDesc, rig.adcMap,
                                                              &converterDevice.GetControl());
            single->AddToLoadLists(&converterDevice.GetControl());
        } else {
            dual = std::make_unique<TRcADCDual_PN59653>(rig.ini, rig.desc, chanDesc, rig.adcMap, rig.delayMap,
                                                        &converterDevice.GetControl());
            dual->AddToLoadLists(&converterDevice.GetControl());
        }
        const std::vector<uint32_t> converter = Kx858ChannelRig::Addresses(rig.Load(converterDevice));
        ASSERT_FALSE(converter.empty());
        if (c.converter)
            expected.insert(expected.end(), converter.begin(), converter.end());
        EXPECT_EQ(expected, Kx858ChannelRig::Addresses(trace));
        EXPECT_EQ(c.converter, dynamic_cast<TRcChannelCntrlDualAdc*>(cntrl.get()) == nullptr ||
                                   dynamic_cast<TRcChannelCntrlDualAdc&>(*cntrl).HasAdc());
    }
}

TEST(TRcChannelCntrlKX858, AnEvenChannelCodesItsConverterWithThePartnerSetupOfThisNewSetupOnly)
{
    Kx858ChannelRig rig;
    TRcChannelCntrlLikeKV3966 cntrl(rig.parts, rig.calParts, rig.timers, rig.calDesc, rig.adcMap,
                                    rig.delayMap, rig.ini, rig.desc, *rig.chanDescs[0],
                                    &rig.device.GetControl());
    cntrl.AddToLoadLists(&rig.device.GetControl());
    TRcADCDual_PN59653 alone(rig.ini, rig.desc, *rig.chanDescs[0], rig.adcMap, rig.delayMap,
                             &rig.reference.GetControl());
    alone.AddToLoadLists(&rig.reference.GetControl());
    TRcChannelSetup& own = *rig.channels[0];
    TRcChannelSetup& partner = *rig.channels[1];

    // The converter's words as the part alone codes them for the pair.
    auto converterWords = [&](const TRcChannelSetup& a, const TRcChannelSetup& b) {
        alone.ConfigureForNewSetup(a, b, rig.setup->luv, rig.setup->conf, nullptr);
        return rig.Load(rig.reference);
    };
    auto controlWords = [&](const Trace& trace) {
        const std::set<uint32_t> converter = [&] {
            const std::vector<uint32_t> addresses = Kx858ChannelRig::Addresses(rig.Load(rig.reference));
            return std::set<uint32_t>(addresses.begin(), addresses.end());
        }();
        Trace words;
        for (const std::string& line : trace) {
            if (converter.count(static_cast<uint32_t>(std::stoul(line.substr(2, 4), nullptr, 16))) != 0)
                words.push_back(line);
        }
        return words;
    };

    partner.SetFullScale(own.GetFullScale(UTlVar::Status::Coherent) + 1);
    partner.Update();
    cntrl.SetChan1Setup(&partner);
    cntrl.ConfigureForNewSetup(rig.setup->luv, own, rig.setup->trigger, rig.setup->conf, nullptr);
    const Trace first = controlWords(rig.Load(rig.device));
    EXPECT_EQ(converterWords(partner, own), first);

    // Without a new partner setup the converter is not coded: a word put
    // in its first register stays; with one it is coded again.
    const uint32_t converterControl = Kx858ChannelRig::Addresses(rig.Load(rig.reference)).front();
    HW_RegisterA* control = nullptr;
    for (HW_RegisterA* reg : rig.device.GetControl().GetRegisters()) {
        if (static_cast<uint32_t>(reg->GetAddress()) == converterControl)
            control = reg;
    }
    ASSERT_NE(nullptr, control);
    const uint32_t coded = control->RequestedVal();
    control->SetVal(0x12345678);
    cntrl.ConfigureForNewSetup(rig.setup->luv, own, rig.setup->trigger, rig.setup->conf, nullptr);
    EXPECT_EQ(0x12345678u, control->RequestedVal());
    cntrl.SetChan1Setup(&partner);
    cntrl.ConfigureForNewSetup(rig.setup->luv, own, rig.setup->trigger, rig.setup->conf, nullptr);
    EXPECT_EQ(coded, control->RequestedVal());
}

TEST(TRcChannelCntrlKX858, CompositesPassTheChannelOperationsToTheFrontEnd)
{
    for (const Kind kind : {Kind::KV3066, Kind::KV3936, Kind::KV3966}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Kx858ChannelRig rig;
        const auto cntrl = MakeControl(rig, kind, 0);
        auto& composite = dynamic_cast<TRcChannelCntrlComposite&>(*cntrl);
        TRcChannelCntrlA& frontEnd = composite.GetFrontEnd();
        HW_ListExec list("Power");
        EXPECT_EQ(0, cntrl->Power(list, {}).GetCode());
        EXPECT_EQ(0, cntrl->Init(list).GetCode());
        EXPECT_EQ(0, cntrl->Reset(list).GetCode());
        std::list<HW_RegisterA*> registers;
        EXPECT_EQ(0, cntrl->GetRegisters(registers).GetCode());
        EXPECT_TRUE(registers.empty());
        EXPECT_EQ("To Be Done", cntrl->GetName());
        for (int32_t item : {0, 1, 7})
            EXPECT_EQ(frontEnd.GetCPLDInfo(item), cntrl->GetCPLDInfo(item)) << item;
        EXPECT_EQ(frontEnd.SetRawTrigLevel(100, 1), cntrl->SetRawTrigLevel(100, 1));
        EXPECT_EQ(frontEnd.SwitchToSafe1MOhm().GetCode(), cntrl->SwitchToSafe1MOhm().GetCode());
        int32_t viaFront = -7;
        int32_t viaControl = -7;
        double ignored = 0.0;
        const TRcChanConf conf;
        EXPECT_EQ(frontEnd.TestCalParam(conf, MvCalParam{}, 0, 0, 0, 0, 0, 0, &viaFront, &ignored).GetCode(),
                  cntrl->TestCalParam(conf, MvCalParam{}, 0, 0, 0, 0, 0, 0, &viaControl, &ignored).GetCode());
        EXPECT_EQ(viaFront, viaControl);
    }
}

TEST(TRcChannelCntrlKX858, TheTesterDeclaresItsRegistersAndCodesNothing)
{
    Kx858ChannelRig rig;
    const TRcChanDesc& chanDesc = *rig.chanDescs[2];
    const size_t before = rig.device.GetControl().Size();
    TRcChannelCntrlQvkTester tester(rig.parts, chanDesc, &rig.device.GetControl());
    tester.AddToLoadLists(&rig.device.GetControl());
    const std::vector<HW_RegisterA*>& all = rig.device.GetControl().GetRegisters();
    std::vector<std::pair<std::string, int32_t>> declared;
    for (size_t i = before; i < all.size(); ++i)
        declared.emplace_back(all[i]->GetName(), all[i]->GetAddress() - chanDesc.GetMezzanineAddress());
    std::vector<std::pair<std::string, int32_t>> expected;
    for (int32_t i = 0; i < 4; ++i)
        expected.emplace_back("Ch2 ADC " + std::to_string(i) + " Register", 64 + 32 * i);
    for (int32_t i = 0; i < 32; ++i)
        expected.emplace_back("Ch2 FPGA M0 Register " + std::to_string(i), 512 + 4 * i);
    expected.emplace_back("Ch2 Time Base Control Reg", 704);
    // The Qvk part's registers come first.
    ASSERT_GE(declared.size(), expected.size());
    const std::vector<std::pair<std::string, int32_t>> last(
        declared.end() - static_cast<std::ptrdiff_t>(expected.size()), declared.end());
    EXPECT_EQ(expected, last);
    EXPECT_TRUE(rig.Load(rig.device).empty());

    HW_ListExec list("Power");
    EXPECT_EQ(0, tester.Power(list, {}).GetCode());
    EXPECT_EQ(0, tester.Init(list).GetCode());
    EXPECT_EQ(0, tester.Reset(list).GetCode());
    EXPECT_EQ(0, tester.RetrieveCPLDValues().GetCode());
    EXPECT_EQ(0, tester.SwitchToSafe1MOhm().GetCode());
    EXPECT_EQ(-1, tester.GetCPLDInfo(0));
    EXPECT_EQ(0u, tester
                      .ConfigureForNewSetup(rig.setup->luv, *rig.channels[2], rig.setup->trigger,
                                            rig.setup->conf, nullptr)
                      .Get());
    EXPECT_NE(nullptr, tester.SetRawTrigLevel(10, 0));
    int32_t value = 0;
    double real = 0.0;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              tester.TestCalParam(TRcChanConf{}, MvCalParam{}, 0, 0, 0, 0, 0, 0, &value, &real).GetCode());
}

} // namespace channel_kx858_test

#include <gtest/gtest.h>

#include "MvStatusCodes.h"
#include "Sb1ControlsRig.h"
#include "TRcChannelCntrlStd.h"
#include "TestRefusedLoad.h"

#include <string>
#include <vector>

namespace channel_std_test {

using Trace = std::vector<std::string>;

// A plain channel control on channel 0 of a front end with two inputs that
// offers every full scale of the control's table, or of the board's plain
// front end, which can also be grounded.
struct StdRig : Sb1ControlsRig
{
    static constexpr TRcChanDesc::FrontEndType BoardFrontEnd = -1;

    explicit StdRig(TRcChanDesc::FrontEndType kind = 8)
        : chanDesc(kind == BoardFrontEnd ? TRcChanDesc(WithPlainFrontEnd(desc), desc, nullptr, 0, 1, -1)
                                         : TRcChanDesc(WithTwoInputs(desc), desc, nullptr, 0, 1, -1, kind)),
          channel(AddChannel(chanDesc)), cntrl(parts, adcMap, chanDesc, &Control())
    {
        cntrl.AddToLoadLists(&Control());
    }

    static const TestPartsDesc& WithTwoInputs(TestPartsDesc& desc)
    {
        desc.values.dualInput = true;
        return desc;
    }
    static const TestPartsDesc& WithPlainFrontEnd(TestPartsDesc& desc)
    {
        desc.values.defaultFrontendType = 1;
        desc.values.coupling = 0x1F;
        return desc;
    }

    DDrSettlingTime Code(MvCouplAndImp couplAndImp, MvFixedFS fullScale, double offset = 0.0,
                         int32_t input = 0, MvBandWidthLimit bwLimit = 0)
    {
        Select(channel, couplAndImp, fullScale, offset, input, bwLimit);
        return cntrl.ConfigureForNewSetup(setup->luv, channel, setup->trigger, setup->conf, nullptr);
    }
    uint32_t Word() const { return cntrl.GetFrontEndRegister().RequestedVal(); }

    TRcChanDesc chanDesc;
    TRcChannelSetup& channel;
    TRcChannelCntrlStd cntrl;
};

TEST(TRcChannelCntrlStd, TheFullSetupLoadWritesTheFrontEndWordThenTheOffsetDac)
{
    StdRig rig;
    EXPECT_EQ("Ch0 Frontend Setting", rig.cntrl.GetFrontEndRegister().GetName());
    EXPECT_EQ("Ch0 Cal/Offset DAC", rig.cntrl.GetOffsetDacRegister().GetName());
    rig.Code(3, 22);
    EXPECT_EQ((Trace{StdRig::Write(0x800, 0x0E1B0000), StdRig::Write(0x804, 0x80000000)}),
              rig.Load("FullSetup"));
}

TEST(TRcChannelCntrlStd, TheFrontEndWordByCouplingFullScaleInputAndBandwidth)
{
    struct Case
    {
        MvCouplAndImp couplAndImp;
        MvFixedFS fullScale;
        bool calibrating;
        int32_t input;
        MvBandWidthLimit bwLimit;
        uint32_t word;
    };
    for (const Case& c : {
             Case{3, 22, false, 0, 0, 0x0E1B0000}, // DC 50 Ohm, normal column
             Case{4, 13, false, 0, 0, 0x124D0000}, // AC 50 Ohm
             Case{2, 34, false, 0, 0, 0x0CB80000}, // AC 1 MOhm
             Case{1, 29, false, 0, 0, 0x0E3A0000}, // DC 1 MOhm
             Case{1, 31, false, 0, 0, 0x0D3A0000}, //
             Case{3, 24, true, 0, 0, 0x19130000},  // so does a calibrating setup
             Case{3, 17, true, 0, 0, 0x19230000},  //
             Case{3, 27, false, 1, 2, 0x6C9B0000}, // input B and a bandwidth limit
         }) {
        StdRig rig;
        rig.channel.SetCalState(c.calibrating ? 1 : 0);
        rig.Code(c.couplAndImp, c.fullScale, 0.0, c.input, c.bwLimit);
        EXPECT_EQ(c.word, rig.Word()) << c.couplAndImp << "/" << c.fullScale << "/" << c.calibrating;
    }
}

TEST(TRcChannelCntrlStd, AFullScaleOutsideTheTableTakesTheDefaultRow)
{
    StdRig rig(3);
    rig.Code(3, 18);
    EXPECT_EQ(0x000B0000u, rig.Word());
    rig.channel.SetCalState(1);
    rig.Code(3, 18);
    EXPECT_EQ(0x18030000u, rig.Word());
}

TEST(TRcChannelCntrlStd, AGroundedInputTakesTheCalibrationColumn)
{
    StdRig rig(StdRig::BoardFrontEnd);
    ASSERT_EQ(TRcChanDesc::StandardFrontEnd, rig.chanDesc.GetFrontEndType());
    rig.Code(0, 20);
    ASSERT_EQ(0, rig.channel.GetOldCouplAndImp());
    EXPECT_EQ(0x18A20000u, rig.Word());
}

TEST(TRcChannelCntrlStd, TheOffsetDacCentresTheOffsetScaledByTheAttenuation)
{
    struct Case
    {
        MvFixedFS fullScale;
        double offset;
        uint32_t code;
    };
    // Scale 5 V over 65536 codes: trunc((2.5 - offset / d) * 65536 / 5).
    for (const Case& c :
         {Case{22, 0.3, 32374}, Case{22, 0.0, 32768}, Case{20, -0.2, 35389}, Case{29, 4.0, 32243}}) {
        StdRig rig;
        rig.Code(c.fullScale == 29 ? 1 : 3, c.fullScale, c.offset);
        EXPECT_EQ(c.code << 16, rig.cntrl.GetOffsetDacRegister().RequestedVal())
            << c.fullScale << "/" << c.offset;
    }
}

TEST(TRcChannelCntrlStd, SettlingByTheBitsThatChangeFromTheLoadedWord)
{
    struct Case
    {
        uint32_t loaded;
        uint32_t word;
        uint32_t settling;
    };
    for (const Case& c : {
             Case{0, 0, 100}, Case{0, 0x40000000, 100}, // the bandwidth limit alone
             Case{0, 0x00010000, 5000},                 // bit 16
             Case{0, 0x20000000, 5000},                 // bit 29
             Case{0, 0x00020000, 100000},               // bit 17
             Case{0, 0x08000000, 100000},               // bit 27
             Case{0, 0x00080000, 100000},               // bit 19
             Case{0, 0x00400000, 2000},                 // bit 22
             Case{0x00100000, 0x00300000, 25000},       // bits 20 and 21 set together
             Case{0x00300000, 0x00200000, 25000},       // and no longer together
             Case{0x00100000, 0x00200000, 5000},        // neither word has both
         }) {
        EXPECT_EQ(c.settling, TRcChannelCntrlStd::SettlingAfter(c.loaded, c.word).Get())
            << std::hex << c.loaded << " -> " << c.word;
    }
}

TEST(TRcChannelCntrlStd, SettlingComparesWithTheWordLoadedNotTheOneRequested)
{
    StdRig rig;
    EXPECT_EQ(100000u, rig.Code(3, 22).Get()) << "from the power-up word 0";
    EXPECT_EQ(100000u, rig.Code(3, 22).Get()) << "nothing loaded yet";
    rig.Load("FullSetup");
    EXPECT_EQ(100u, rig.Code(3, 22).Get());
    EXPECT_EQ(100u, rig.Code(3, 22, 0.0, 0, 2).Get()) << "switching the bandwidth limit on";
}

// After a load the module refused, the front end's relays may be anywhere:
// coded again, the word asks the longest settling until a load goes through.
TEST(TRcChannelCntrlStd, TheWordOfALoadTheModuleRefusedAsksTheLongestSettlingAgain)
{
    StdRig rig;
    EXPECT_EQ(100000u, rig.Code(3, 22).Get());
    rig.Load("FullSetup");
    const auto inputB = [&rig] { return rig.Code(3, 22, 0.0, 1).Get(); };
    EXPECT_EQ(5000u, inputB()) << "the input switched";
    EXPECT_EQ((std::pair{100000u, 100u}), AfterARefusedLoad(rig.device, inputB));
}

TEST(TRcChannelCntrlStd, TheFrontEndHasNothingToReportOrCalibrate)
{
    StdRig rig;
    EXPECT_EQ(-1, rig.cntrl.GetCPLDInfo(0));
    EXPECT_EQ(nullptr, rig.cntrl.SetRawTrigLevel(10, 0));
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              rig.cntrl.TestCalParam({}, {}, 22, 0, 0, 0, 0, 0, nullptr, nullptr).GetCode());
}

} // namespace channel_std_test

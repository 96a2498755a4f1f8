#include <gtest/gtest.h>

#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "Sb1ControlsRig.h"
#include "TRcCalAdcIndex.h"
#include "TRcChannelCntrlLikeKX996.h"
#include "TestCalibrator.h"
#include "TestRefusedLoad.h"

#include <cmath>
#include <string>
#include <vector>

namespace channel_kx996_test {

using Trace = std::vector<std::string>;

// An offset correction that shows the offset and converter rate it was
// asked for, and the key it was looked up under.
class OffsetCalibrator : public TestCalibrator
{
public:
    int32_t GetCorrOffsetDelta(const TRcChanDesc&, const TRcCalAdcIndex& index, double adcRate,
                               double offset) const override
    {
        asked = index;
        rate = adcRate;
        return static_cast<int32_t>(std::lround(offset * 1000)) + 0x1000;
    }

    mutable TRcCalAdcIndex asked;
    mutable double rate = 0.0;
};

// A KX996 channel control on channel 1 of a two-input front end (of a kind
// that offers 0.25 V, or one that offers 10 V at 1 MOhm).
struct Kx996Rig : Sb1ControlsRig
{
    explicit Kx996Rig(bool revisionA = false, TRcChanDesc::FrontEndType kind = 8)
        : chanDesc(Prepared(desc, revisionA), desc, nullptr, 1, 1, -1, kind), channel(AddChannel(chanDesc)),
          cntrl(parts, chanDesc, &Control())
    {
        cntrl.AddToLoadLists(&Control());
    }

    static const TestPartsDesc& Prepared(TestPartsDesc& desc, bool revisionA)
    {
        desc.values.dualInput = true;
        desc.values.isNotRevA = !revisionA;
        return desc;
    }
    DDrSettlingTime Code(MvFixedFS fullScale, MvCouplAndImp couplAndImp = 3, int32_t input = 0,
                         MvBandWidthLimit bwLimit = 0, double offset = 0.0,
                         const TRcCalibratorA* calibrator = nullptr)
    {
        Select(channel, couplAndImp, fullScale, offset, input, bwLimit);
        return cntrl.ConfigureForNewSetup(setup->luv, channel, setup->trigger, setup->conf, calibrator);
    }
    uint32_t Word() const { return cntrl.GetAmplifierRegister().RequestedVal(); }

    TRcChanDesc chanDesc;
    TRcChannelSetup& channel;
    TRcChannelCntrlLikeKX996 cntrl;
};

TEST(TRcChannelCntrlLikeKX996, StatusAndInterruptEnableShareAnAddressKeyedApart)
{
    Kx996Rig rig;
    EXPECT_EQ("Ch1 Amplifier Control", rig.cntrl.GetAmplifierRegister().GetName());
    EXPECT_EQ(0x840, rig.cntrl.GetAmplifierRegister().GetAddress());
    EXPECT_EQ(0x844, rig.cntrl.GetOffsetDacRegister().GetAddress());
    EXPECT_EQ(0x85C, rig.cntrl.GetStatusRegister().GetAddress());
    EXPECT_EQ(0x85C, rig.cntrl.GetInterruptEnableRegister().GetAddress());
    EXPECT_FALSE(rig.cntrl.GetStatusRegister().IsWritable());
    EXPECT_FALSE(rig.cntrl.GetInterruptEnableRegister().IsReadable());
    rig.Code(24);
    EXPECT_EQ((Trace{Sb1ControlsRig::Write(0x840, 0x00110000), Sb1ControlsRig::Write(0x844, 0)}),
              rig.Load("FullSetup"))
        << "without a calibrator the offset DAC takes 0";

    rig.device.Script(0x85C, {0x11110000, 0x9B040000});
    EXPECT_EQ(0x04, rig.cntrl.GetCPLDInfo(0)) << "the second reading counts";
    EXPECT_EQ((Trace{"R 085C = 11110000", "wait 30", "R 085C = 9B040000", "wait 30"}),
              rig.device.TakeTrace());
    EXPECT_EQ(0x1B, rig.cntrl.GetCPLDInfo(1));
    rig.device.TakeTrace();
    EXPECT_EQ(-1, rig.cntrl.GetCPLDInfo(2));
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    rig.device.FailRequest(0, static_cast<int32_t>(MORVANE_ERROR_IO_READ));
    EXPECT_EQ(-1, rig.cntrl.GetCPLDInfo(0));
}

TEST(TRcChannelCntrlLikeKX996, TheAmplifierWordByFullScaleInputAndCalibrationPath)
{
    struct Case
    {
        TRcChanDesc::FrontEndType kind;
        MvFixedFS fullScale;
        MvCouplAndImp couplAndImp;
        int32_t input;
        MvBandWidthLimit bwLimit;
        bool calibrating;
        MvCalControls calFlags;
        uint32_t word;
    };
    for (const Case& c : {
             Case{3, 18, 3, 0, 0, false, MvCalControls{}, 0x00410000},
             Case{8, 20, 3, 1, 0, false, MvCalControls{}, 0x20510000}, // input B
             Case{8, 24, 4, 0, 0, false, MvCalControls{}, 0x20110000}, // AC 50 Ohm also takes input B
             Case{8, 22, 3, 0, 2, false, MvCalControls{}, 0x40010000}, // outside the table, band limited
             Case{8, 29, 1, 1, 2, true, MvCalControls{}, 0x60300000},  // calibrating: off the signal path
             Case{8, 27, 3, 0, 0, false, MvCalGenOnDelay, 0x00240000}, // the delay line's calibration signal
             Case{8, 27, 3, 0, 0, false, MvCalGenOnInput, 0x00200000}, // the input's
         }) {
        Kx996Rig rig(false, c.kind);
        rig.setup->conf.AddCalFlag(c.calFlags);
        rig.channel.SetCalState(c.calibrating ? 1 : 0);
        rig.Code(c.fullScale, c.couplAndImp, c.input, c.bwLimit);
        EXPECT_EQ(c.word, rig.Word()) << c.fullScale << "/" << c.couplAndImp << "/" << c.calFlags;
    }
}

TEST(TRcChannelCntrlLikeKX996, TheOffsetDacTakesTheCalibratorsCorrectionOfTheScaledOffset)
{
    Kx996Rig rig;
    rig.setup->conf.values.adcSampleRate = 2e9;
    rig.setup->conf.values.delayCase = 3;
    OffsetCalibrator calibrator;
    rig.Code(27, 3, 1, 2, 0.5, &calibrator);
    EXPECT_EQ(static_cast<uint32_t>(-100 + 0x1000) << 16, rig.cntrl.GetOffsetDacRegister().RequestedVal())
        << "-offset / 5 at 5 V";
    EXPECT_EQ(2e9, calibrator.rate);
    EXPECT_EQ(1, calibrator.asked.GetInput());
    EXPECT_EQ(27, calibrator.asked.GetFullScale());
    EXPECT_EQ(2, calibrator.asked.GetBwLimit());
    EXPECT_EQ(3, calibrator.asked.GetDelayCase());
    EXPECT_EQ(rig.setup->luv.GetPath(), calibrator.asked.GetPath());
}

TEST(TRcChannelCntrlLikeKX996, SettlingByTheUpperHalfThatChangesFromTheLoadedWord)
{
    struct Case
    {
        bool revisionA;
        uint32_t loaded;
        uint32_t word;
        uint32_t settling;
    };
    for (const Case& c : {
             Case{false, 0x00310000, 0x00310000, 600},
             Case{false, MvCalControls{}, 0x40000000, 600},  // the bandwidth limit
             Case{false, MvCalControls{}, 0x00400000, 5000}, // bit 22
             Case{false, MvCalControls{}, 0x00100000, 5000}, // bit 20
             Case{false, MvCalControls{}, 0x00200000, 5000}, // bit 21
             Case{false, MvCalControls{}, 0x20000000, 5000}, // bit 29
             Case{false, MvCalControls{}, 0x00010000, 8000}, // bit 16
             Case{false, MvCalControls{}, 0x00040000, 600},  // bit 18
             Case{true, 0, 0, 5000},                         // a revision-A front end
         }) {
        Kx996Rig rig(c.revisionA);
        EXPECT_EQ(c.settling, rig.cntrl.SettlingAfter(c.loaded, c.word).Get())
            << std::hex << c.loaded << " -> " << c.word;
    }
}

TEST(TRcChannelCntrlLikeKX996, AnUnchangedSetupAsksOnlyTheBaseSettling)
{
    Kx996Rig rig;
    EXPECT_EQ(8000u, rig.Code(24).Get());
    EXPECT_EQ(8000u, rig.Code(24).Get()) << "compared with the word loaded, not the one requested";
    rig.Load("FullSetup");
    EXPECT_EQ(600u, rig.Code(24).Get());
}

// After a load the module refused, the amplifier's switches may be anywhere:
// coded again, the word asks the longest settling until a load goes through.
TEST(TRcChannelCntrlLikeKX996, TheWordOfALoadTheModuleRefusedAsksTheLongestSettlingAgain)
{
    Kx996Rig rig;
    EXPECT_EQ(8000u, rig.Code(24).Get());
    rig.Load("FullSetup");
    const auto limited = [&rig] { return rig.Code(24, 3, 0, 1).Get(); };
    EXPECT_EQ(600u, limited()) << "the bandwidth limit";
    EXPECT_EQ((std::pair{8000u, 600u}), AfterARefusedLoad(rig.device, limited));
}

} // namespace channel_kx996_test

#include "DDrModelList.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfBrisa.h"
#include "TRcChanDesc.h"
#include "TRcDescBrisa.h"
#include "TRcTbSetupFine.h"
#include "TestIniFile.h"
#include "TestListedAfterFailedMaking.h"
#include "UTlAttrDoubleA.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace brisa_conf_test {

class TRcBoardConfBrisaTest : public testing::Test
{
protected:
    TRcBoardConfBrisaTest() : setups(setupList, setupDesc, true), conf(desc, ini, attributes)
    {
        desc.BuildConfiguration("C06", 4, 0, DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663), nullptr,
                                nullptr);
    }

    void Prepare(MvCkState clock)
    {
        setups.tb->SetClockState(clock, false);
        ASSERT_LT(setups.Update().GetSeverity(), 2);
        ASSERT_EQ(conf.PrepareBoardConf(setups.luv, *setups.tb, setups.trigger, setups.acq).GetCode(),
                  VI_SUCCESS);
    }
    const TRcTbSetupFine& Fine() const { return dynamic_cast<const TRcTbSetupFine&>(*setups.tb); }
    // The ADC rate as a preparation leaves it, for a timebase that gives
    // none.
    void SetAdcRate(double rate)
    {
        UTlAttrA* found = nullptr;
        ASSERT_EQ(attributes.GetAttr(0, "adcSampRate", MvAttrVisibilityPrivate, found).GetCode(), VI_SUCCESS);
        dynamic_cast<UTlAttrDoubleA&>(*found).Set(rate, UTlAttrA::Consistency::UpdateAttribute);
    }
    double Attribute(const char* name)
    {
        double value = 0.0;
        EXPECT_EQ(attributes.GetAttrDouble(0, name, &value).GetCode(), VI_SUCCESS) << name;
        return value;
    }

    TestPartsDesc setupDesc;
    UTlAttrList setupList{1};
    TestRcInstrSetup setups;
    TRcDescBrisa desc{MvIface{}, MvDevTypeDigitizer};
    TestIniFile ini;
    UTlAttrList attributes{1};
    TRcBoardConfBrisa conf;
};

TEST_F(TRcBoardConfBrisaTest, BeforeAnyPreparation)
{
    EXPECT_EQ(conf.GetInterleaveFactor(), -1);
    EXPECT_EQ(conf.GetDelayCase(), -100);
    EXPECT_EQ(conf.GetVco_div4(), -1);
    EXPECT_TRUE(conf.GetUseTDC());
    EXPECT_FALSE(conf.GetIsValid());
    EXPECT_EQ(conf.GetTorInputMode(), 4);
    EXPECT_EQ(conf.GetTorSlaveMode(), 1);
    EXPECT_EQ(conf.GetSparserCountMaskTDC(), 15);
    EXPECT_EQ(conf.GetADCPipelineSize(), -1);
    EXPECT_EQ(Attribute("adcSampRate"), 0.0);
    EXPECT_EQ(Attribute("m_deltaDelaySoft"), 0.0);
}

// A configuration whose construction runs out of memory, whichever
// allocation fails, leaves none of its attributes in the list.
TEST_F(TRcBoardConfBrisaTest, AConfigurationThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    const auto make = [this](UTlAttrList& list) {
        return std::make_unique<TRcBoardConfBrisa>(desc, ini, list);
    };
    EXPECT_EQ(TestWronglyListedAfterFailedMaking(make, {{"m_deltaDelayMeasured", 0},
                                                        {"m_deltaDelayHardShort", 0},
                                                        {"m_deltaDelayHardLong", 0},
                                                        {"m_deltaDelaySoft", 0},
                                                        {"adcSampRate", 0}}),
              std::vector<std::string>{});
}

TEST_F(TRcBoardConfBrisaTest, TheInternalClockTakesTheVcoRow)
{
    Prepare(MvCkInternal);
    const TRcVcoSetting vco = Fine().GetVCOSettings();
    EXPECT_EQ(conf.GetInterleaveFactor(), vco.scale.interleave);
    EXPECT_EQ(conf.GetTorSparserBin(), vco.scale.sparserBin);
    EXPECT_EQ(conf.GetVco_div4(), vco.scale.vcoDivider);
    EXPECT_EQ(conf.GetDelayCase(), vco.scale.reserved1);
    EXPECT_DOUBLE_EQ(conf.GetTStampPeriod(),
                     16.0 * (vco.scale.vcoDivider + 1) / (vco.scale.pllFreq - vco.vcoSteps * vco.vcoStep));
    EXPECT_EQ(conf.GetADCSampleRate(), Fine().GetIntCkADCSampleRate());
    EXPECT_TRUE(conf.GetUseTDC());
    EXPECT_TRUE(conf.GetIsValid());
    EXPECT_EQ(conf.GetTorTDCSynchro(), 0);
}

TEST_F(TRcBoardConfBrisaTest, StartStopClockRunsOneConverterWithoutTimeStamps)
{
    Prepare(MvCkExtStartStop);
    EXPECT_EQ(conf.GetInterleaveFactor(), 1);
    EXPECT_EQ(conf.GetTorSparserBin(), 0);
    EXPECT_EQ(conf.GetDelayCase(), 1);
    EXPECT_EQ(conf.GetTStampPeriod(), 0.0);
    EXPECT_EQ(conf.GetVco_div4(), 0);
    EXPECT_EQ(conf.GetADCSampleRate(), Fine().GetIntCkADCSampleRate());
    EXPECT_FALSE(conf.GetUseTDC());
}

TEST_F(TRcBoardConfBrisaTest, ACalibrationConfigurationNeverSparses)
{
    conf.SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs);
    Prepare(MvCkInternal);
    EXPECT_EQ(conf.GetTorSparserBin(), 0);
    conf.AddCalFlag(MvCalCalibrateTDC);
    conf.AddCalFlag(static_cast<MvCalControls>(0x5));
    EXPECT_EQ(conf.GetTorTDCSynchro(), 5);
}

TEST_F(TRcBoardConfBrisaTest, TheExternalClockTakesTheDescriptorsEntry)
{
    const TRcExtCkScale entry = conf.GetExtCkScale(2, 13);
    EXPECT_EQ(entry.reserved3, 4);
    EXPECT_EQ(entry.reserved4, 4);
    EXPECT_FALSE(conf.GetExtCkScale(2, 14).usable);
    EXPECT_FALSE(conf.GetExtCkScale(2, -1).usable);
}

// With no measured delay the trigger delays are not split at all.
TEST_F(TRcBoardConfBrisaTest, NoMeasuredDelayLeavesEveryPartZero)
{
    Prepare(MvCkInternal);
    EXPECT_EQ(conf.GetDeltaDelayHardwareLong(), 0.0);
    EXPECT_EQ(conf.GetDeltaDelayHardwareShort(), 0.0);
    EXPECT_EQ(conf.GetDeltaDelaySoftware(), 0.0);
    conf.SetMeasuredDeltaDelay(2e-9);
    EXPECT_EQ(Attribute("m_deltaDelayMeasured"), 2e-9);
}

TEST_F(TRcBoardConfBrisaTest, DelaySplitIntoLongShortAndSoftware)
{
    Prepare(MvCkExtStartStop);
    const double rate = 1e9;
    SetAdcRate(rate);
    const double k = 4.0 / conf.GetNbrSignalsPerTOR();
    struct Case
    {
        double delay;
        double coarse;
    };
    const Case cases[] = {{10.3 / rate, 10}, {100.0 / rate, 63}, {-80.25 / rate, -64}, {0.0, 0}};
    for (const Case& c : cases) {
        conf.SetDeltaDelay(c.delay);
        EXPECT_DOUBLE_EQ(conf.GetDeltaDelayHardwareLong(), c.coarse / rate) << c.delay;
        const double g = std::floor(rate * c.delay);
        EXPECT_DOUBLE_EQ(conf.GetDeltaDelayHardwareShort(),
                         std::floor((c.delay - g / rate) * k * rate) / (k * rate))
            << c.delay;
        EXPECT_NEAR(conf.GetDeltaDelayHardwareLong() + conf.GetDeltaDelayHardwareShort() +
                        conf.GetDeltaDelaySoftware(),
                    c.delay, 1e-18);
    }
}

// The mend: no rate or a delay that is not a number splits into zeros.
TEST_F(TRcBoardConfBrisaTest, NoRateOrAnUnknownDelaySplitsIntoZeros)
{
    const double cases[] = {10e-9, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    for (const double delay : cases) {
        conf.SetDeltaDelay(delay);
        EXPECT_EQ(conf.GetDeltaDelayHardwareLong(), 0.0) << delay;
        EXPECT_EQ(conf.GetDeltaDelayHardwareShort(), 0.0) << delay;
        EXPECT_EQ(conf.GetDeltaDelaySoftware(), 0.0) << delay;
    }
    Prepare(MvCkInternal);
    conf.SetDeltaDelay(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(conf.GetDeltaDelaySoftware(), 0.0);
}

TEST_F(TRcBoardConfBrisaTest, ChannelConfigurationOfPathZero)
{
    Prepare(MvCkExtStartStop);
    const TRcChanDesc channel(setupDesc, setupDesc, nullptr, 1, 1, -1);
    const int32_t p = channel.GetPhysicalPosition();
    const TRcChanConf single = conf.GetChanConf(setups.luv, *setups.tb, channel);
    ASSERT_EQ(setups.luv.GetPath(), 0);
    EXPECT_EQ(single.nbrAdc, 1);
    EXPECT_EQ(single.nbrTor, 2);
    EXPECT_EQ(single.adcPosOnBoard[0], 2 * p);
    EXPECT_EQ(single.adcPosOnBoard[1], -1);
    EXPECT_EQ(single.adcTor[0], 2);
    EXPECT_EQ(single.adcTorData[0][0], p);
    EXPECT_EQ(single.adcTorData[0][1], p + 1);
    EXPECT_EQ(single.adcTorData[0][2], -1);
    EXPECT_EQ(single.delayCase, 1);
    EXPECT_EQ(single.adcSampleRate, conf.GetADCSampleRate());
}

TEST_F(TRcBoardConfBrisaTest, RealSamplesAndMemoryAreTheControllersAndTheDescriptors)
{
    uint64_t groups = 0;
    uint64_t samples = 0;
    conf.RealNbrSamples(1000, 1e-9, 32, 1, 1, 0.0, TRcTbSetup::MemoryInternal, &groups, &samples, nullptr,
                        nullptr, nullptr);
    EXPECT_EQ(groups, 35u);
    EXPECT_EQ(samples, 1120u);
    EXPECT_FALSE(conf.HasExternalMemory(TRcDescBoardA::AcqDigitizer, TRcDescBoardA::FlagNormal));
    desc.AddOption(DDrModelList::GetOption(TRcDescBrisa::OptionM256M));
    EXPECT_TRUE(conf.HasExternalMemory(TRcDescBoardA::AcqAverager, TRcDescBoardA::FlagSAR));
}

} // namespace brisa_conf_test

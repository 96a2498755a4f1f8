#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "DDrDescManager.h"
#include "DDrModel.h"
#include "DDrModelList.h"
#include "TRcDescHQxxx.h"
#include "TRcDescKX823.h"
#include "TRcDescKX826.h"
#include "TRcDescKX996.h"
#include "TRcFamilySb1.h"
#include "TestDescRecipe.h"

namespace {

const TestDescRecipe& Kx996Recipe()
{
    static const TestDescRecipe recipe{
        {{0, "S1 G2,1 nbrDevs[0]=# devType0=2 devRegs0=0 devProg[0]=1 isNotRevA=1 lowFrqIl=0 luv361=0 "
             "board=0"}},
        {{0, "ch-1=-400"}},
    };
    return recipe;
}

const TestDescRecipe& Kx823Recipe()
{
    static const TestDescRecipe recipe{
        {{0, "G3,2 S2 luv361=1 board=0"},
         {1, "S2 G3,2 luv361=0 TemperConf=1 calType=4 FEAutoDetct=1 calSignInFE=1 board=0"},
         {2, "S2 nbrDevs[0]=# devType0=12 devRegs0=1 devProg[0]=1 stOnTrig=0 FEAutoDetct=1 feType=6 "
             "calType=4 streamDPU=1 luv361=1 board=0"}},
        {{0, "trDelAdj[0]=-1610 trDelAdj[1]=-2660 trDelAdj[2]=-3190 ch0=345"},
         {1, "trDelAdj[0]=-1610 trDelAdj[1]=-2660 trDelAdj[2]=-3190 ch0=185 ch1=370"},
         {2, "trDelAdj[0]=-1610 trDelAdj[1]=-2660 trDelAdj[2]=-3190 ch0=105 ch1=210 ch2=315 ch3=420"},
         {3, "trDelAdj[0]=-300 ch0=-40 ch1=0 ch-1=-150"},
         {4, "trDelAdj[0]=-300 ch0=-40 ch1=0 ch-1=-150"},
         {5, "trDelAdj[0]=-440 ch0=0 ch1=0 ch-1=-115"},
         {6, "trDelAdj[0]=-1410 trDelAdj[1]=-2450 trDelAdj[2]=-2970 ch0=-100 ch-1=-246"},
         {7, "trDelAdj[0]=-1420 trDelAdj[1]=-2460 trDelAdj[2]=-2980 ch0=-120 ch1=0 ch-1=-246"}},
    };
    return recipe;
}

const TestDescRecipe& Kx826Recipe()
{
    static const TestDescRecipe recipe{
        {{0, "G0,1 S0 luv361=0 board=0"}},
        {{0, "trDelAdj[0]=-750 trDelAdj[1]=-1800 trDelAdj[2]=-2300"},
         {1, "trDelAdj[0]=-1470 trDelAdj[1]=-2610 trDelAdj[2]=-3200"},
         {2, "trDelAdj[0]=-1290 trDelAdj[1]=-2430 trDelAdj[2]=-3020"},
         {3, "trDelAdj[0]=-1170 trDelAdj[1]=-2320 trDelAdj[2]=-2910 ch-1=-380"}},
        false,
    };
    return recipe;
}

const TestDescRecipe& HqRecipe()
{
    static const TestDescRecipe recipe{
        {{0, "G3,1 S1 luv361=1 board=0"},
         {1, "G3,1 S1 luv361=1 board=0"},
         {2, "S1 nbrDevs[0]=# devType0=1 devRegs0=0 devProg[0]=0 luv361=0 board=0"},
         {3, "G3,1 S1 luv361=1 board=0 calType=4 extVCO=0 extTDC=0 extClVCO=1 stOnTrig=0 avgVarnt=2 "
             "nbrDevs[0]=# devType0=5 devRegs0=1 devProg[0]=1 board=0"}},
        {{0, "trDelAdj[0]=-2100 trDelAdj[1]=-2650 ch0=85 ch1=110"},
         {1, "trDelAdj[0]=-1050 trDelAdj[1]=-2100 trDelAdj[2]=-2650 ch0=85 ch1=110"},
         {2, "trDelAdj[0]=-750 trDelAdj[1]=-1800 trDelAdj[2]=-2300"},
         {3, "trDelAdj[0]=-2590 trDelAdj[1]=-3110 ch0=85 ch1=110"},
         {4, "trDelAdj[0]=-1540 trDelAdj[1]=-2590 trDelAdj[2]=-3110 ch0=85 ch1=110"}},
    };
    return recipe;
}

struct Sb1Row
{
    const char* model;
    const TestDescRecipe& recipe;
    const char* steps;
};

const std::vector<Sb1Row>& Sb1Rows()
{
    static const std::vector<Sb1Row> rows = {
        // KX996 descriptors
        {"KX914", Kx996Recipe(),
         "B0,8,2 F5,2 coupl=8 D6,1 L0 calToUse=4 bwLimit[0]=0 nbrBWL=0 T4,0,1 trcVersn=10"},
        {"KX915", Kx996Recipe(), "B0,8,2 F5,2 coupl=8 D6,1 L0 T5,0,1 trcVersn=9"},
        {"KX996", Kx996Recipe(), "B0,7,2 F5,2 D2,2 T3,0,1 L0 trcVersn=10"},
        {"KV164", Kx996Recipe(),
         "B0,8,1 L0 F5,1 coupl=8 D6,1 bwLimit[0]=0 nbrBWL=0 T4,0,0 calToUse=4 trcVersn=10"},
        {"KV165", Kx996Recipe(), "B0,8,1 L0 F5,1 coupl=8 D6,1 T5,0,0 trcVersn=9"},
        {"KV136", Kx996Recipe(), "B0,7,1 F5,1 D2,2 T3,0,0 L0 trcVersn=9"},
        // KX823 descriptors
        {"PU3606", Kx823Recipe(),
         "F12,1 D3,1 T6,105,0 maxEXTm=1 maxExte=9 nbrAdcSR=3 adcSR[0]=105 adcSR[1]=103 adcSR[2]=102 "
         "adcSR[3]=0 G3,1 S1 chIleave=0 luv361=0 TemperConf=1 calType=4 FEAutoDetct=1 calSignInFE=1 "
         "calToUse=1 <700MHz=0 nbrBWL=3 bwLimit[0]=2 bwLimit[1]=3 bwLimit[2]=4 bwLimit[3]=0 2xSR[0]=105 L5 "
         "trcVersn=2"},
        {"KX338", Kx823Recipe(), "B1,14,0 F12,1 D3,2 T6,107,0 calToUse=1 2xSR[0]=107 L4 trcVersn=6"},
        {"KX310", Kx823Recipe(),
         "B1,11,0 F4,2 <700MHz=0 feType=5 calToUse=2 D4,1 T6,103,0 nbrAdcSR=4 adcSR[0]=105 adcSR[1]=104 "
         "adcSR[2]=103 adcSR[3]=102 2xSR[0]=105 L3 trcVersn=7"},
        {"KX310HZ", Kx823Recipe(),
         "B1,11,0 F4,2 <700MHz=0 feType=9 calToUse=9 D4,1 T6,103,0 nbrAdcSR=4 adcSR[0]=105 adcSR[1]=104 "
         "adcSR[2]=103 adcSR[3]=102 2xSR[0]=105 L3 trcVersn=7"},
        {"KX396", Kx823Recipe(),
         "B1,12,0 F3,2 feType=5 calToUse=1 trcVersn=6 D3,1 T6,105,0 G3,2 2xSR[0]=107 L4"},
        {"KX396HZ", Kx823Recipe(),
         "B1,12,0 F3,2 feType=9 calToUse=8 since=4.13.0 trcVersn=7 D3,1 T6,105,0 G3,2 2xSR[0]=107 L4"},
        {"KX833", Kx823Recipe(), "B0,3,0 F2,1 D0,4 T2,107,1 commSR[0]=109 G3,2 S2 L0 trcVersn=5"},
        {"KX893", Kx823Recipe(), "B0,4,0 L1 F2,2 D0,2 T2,107,1 2xSR[0]=109 trcVersn=5"},
        {"KX823", Kx823Recipe(),
         "B0,2,0 F2,4 D0,1 T2,105,1 L2 2xSR[0]=107 4xSR[0]=107 4xSR[1]=109 trcVersn=5"},
        {"KX823A", Kx823Recipe(),
         "B0,2,0 calType=4 L2 F12,4 D0,1 T2,105,1 2xSR[0]=107 4xSR[0]=107 4xSR[1]=109 trcVersn=2"},
        {"KX823AR", Kx823Recipe(),
         "B0,1,0 calType=4 L2 F12,2 D0,1 T2,105,1 2xSR[0]=107 4xSR[0]=107 4xSR[1]=109 trcVersn=2"},
        {"KX893A", Kx823Recipe(), "B0,4,0 calType=4 L1 F12,2 D0,2 T2,107,1 2xSR[0]=109 trcVersn=1"},
        {"KX833A", Kx823Recipe(), "B0,3,0 calType=4 L0 F12,1 D0,4 T2,107,1 commSR[0]=109 trcVersn=1"},
        {"KOB767", Kx823Recipe(),
         "F2,1 D0,4 T2,107,0 chIleave=3 commSR[0]=109 G3,2 trClass|=4 trHldOff=1 S1 kobRegs=1 L2 luv361=1 "
         "trcVersn=2"},
        {"HZ836", Kx823Recipe(), "F2,1 D7,1 T2,105,1 G3,2 B2,9,1 fpgaLnk=4 L6 calToUse=7 trcVersn=5"},
        {"WZ836", Kx823Recipe(), "F2,1 D7,1 T2,105,1 G3,2 B2,9,1 fpgaLnk=1 L6 calToUse=7 trcVersn=5"},
        {"HZ896", Kx823Recipe(),
         "F2,2 D7,1 T2,105,1 2xSR[0]=107 G3,2 B2,10,1 fpgaLnk=4 L7 calToUse=7 trcVersn=5"},
        {"WZ896", Kx823Recipe(),
         "F2,2 D7,1 T2,105,1 2xSR[0]=107 G3,2 B2,10,1 fpgaLnk=1 L7 calToUse=7 trcVersn=5"},
        // KX826 descriptors
        {"Unknown", Kx826Recipe(), "B0,0 F0,1 D0,1 T0,103,0 L0 trcVersn=2"},
        {"KV360", Kx826Recipe(), "B0,0 F0,1 D0,1 T0,103,0 L0 trcVersn=2"},
        {"KV364", Kx826Recipe(), "B0,0 F1,1 D0,1 T0,103,0 L0 trcVersn=2"},
        {"KV336", Kx826Recipe(), "B0,0 F0,1 D0,1 T0,105,0 L0 trcVersn=2"},
        {"KV333", Kx826Recipe(), "B0,0 F1,1 D0,1 T1,105,0 L1 trcVersn=2"},
        {"KX336", Kx826Recipe(), "F0,1 D0,1 T0,105,1 G0,1 S0 L0 trcVersn=2"},
        {"PXI-7236", Kx826Recipe(), "F0,1 D0,1 T0,103,1 G0,1 S0 L0 trcVersn=1"},
        {"KV836", Kx826Recipe(), "B0,0 F0,1 D0,2 T1,107,0 L1 trcVersn=2"},
        {"KV833", Kx826Recipe(), "B0,0 F1,1 D0,2 T1,107,0 L1 trcVersn=2"},
        {"KV838", Kx826Recipe(), "B0,0 F1,1 D0,2 T1,107,0 L1 trcVersn=2"},
        {"KX896", Kx826Recipe(), "B0,0 L2 extClkRn=6000 F0,2 D0,2 T1,107,1 trcVersn=2"},
        {"KX840", Kx826Recipe(), "B0,0 F0,4 D0,1 T1,103,1 L3 trcVersn=3"},
        {"KX826", Kx826Recipe(), "B0,0 F0,4 D0,1 T1,105,1 L3 trcVersn=3"},
        {"KOB762", Kx826Recipe(), "F0,1 D0,1 T1,105,1 G1,2 S1 kobRegs=1 L1 trcVersn=2"},
        {"KOB765", Kx826Recipe(), "F0,1 D0,2 T1,107,1 G1,2 S1 kobRegs=1 L1 trcVersn=2"},
        {"OB336", Kx826Recipe(), "F0,1 D0,1 T0,105,1 extVCO=1 G0,1 S0 L0 trcVersn=2"},
        {"NF866", Kx826Recipe(), "F0,1 D0,1 T1,105,0 feedFPGA=1 G0,1 S1 L0 trcVersn=2"},
        {"NF863", Kx826Recipe(), "F0,1 D0,1 T1,105,0 feedFPGA=1 useGray=1 G0,1 S1 L1 trcVersn=2"},
        // HQxxx descriptors
        {"KV839", HqRecipe(), "B0,5,0 F2,1 D0,2 T2,107,0 L4 trcVersn=4"},
        {"KV839A", HqRecipe(), "B0,5,0 calType=4 F12,1 D0,2 T2,107,0 L4 trcVersn=1"},
        {"KV810", HqRecipe(),
         "B1,6,0 F4,2 D0,1 T2,103,0 2xSR[0]=105 nbrAdcSR=2 adcSR[0]=103 adcSR[1]=102 adcSR[2]=0 adcSR[3]=0 "
         "L3 "
         "trcVersn=5"},
        {"KV896", HqRecipe(), "B1,6,0 F3,2 D0,1 T2,105,0 2xSR[0]=107 L4 trcVersn=5"},
        {"HQ366", HqRecipe(), "F1,1 D0,1 coupl=9 T0,105,0 G0,1 B2,0,2 L2 avgMem=1048576 trcVersn=2"},
        {"HQ363", HqRecipe(),
         "F1,1 D0,1 coupl=9 T0,105,0 G0,1 B2,0,2 L2 avgVarnt=1 avgMem=2097152 trigVeto=1 trcVersn=2"},
        {"HQ866", HqRecipe(), "F1,1 D0,2 coupl=9 T0,107,0 G0,1 B2,0,4 L2 avgMem=1048576 trcVersn=2"},
        {"HQ863", HqRecipe(),
         "F1,1 D0,2 coupl=9 T0,107,0 G0,1 B2,0,4 L2 avgVarnt=1 avgMem=4194304 trigVeto=1 trcVersn=2"},
        {"HQ860", HqRecipe(),
         "F4,1 coupl|=1 feType=5 dualIn=1 dualChan=0 FEAutoDetct=1 calToUse=3 D0,1 T2,103,0 nbrAdcSR=2 "
         "adcSR[0]=103 adcSR[1]=102 adcSR[2]=0 adcSR[3]=0 B3,15,1 G3,1 avgMem=1048576 L0 trcVersn=3"},
        {"HQ836", HqRecipe(),
         "F3,1 coupl|=1 feType=5 dualIn=1 dualChan=0 FEAutoDetct=1 calToUse=3 D0,1 T2,105,0 B3,15,1 G3,1 "
         "avgMem=1048576 L1 trcVersn=3"},
        {"HQ810", HqRecipe(),
         "F4,2 coupl|=1 feType=5 D0,1 T2,103,0 2xSR[0]=105 nbrAdcSR=2 adcSR[0]=103 adcSR[1]=102 adcSR[2]=0 "
         "adcSR[3]=0 B3,6,2 G3,1 avgMem=2097152 L0 calToUse=3 trcVersn=3"},
        {"HQ896", HqRecipe(),
         "F3,2 coupl|=1 feType=5 D0,1 T2,105,0 2xSR[0]=107 B3,6,2 G3,1 avgMem=2097152 L1 calToUse=3 "
         "trcVersn=3"},
    };
    return rows;
}

std::unique_ptr<TRcDesc> Sb1Make(const DDrModel& model)
{
    switch (model.descKind) {
    case TRcFamilySb1::DescKindKX996:
        return std::make_unique<TRcDescKX996>(model.iface, model.devType);
    case TRcFamilySb1::DescKindKX823:
        return std::make_unique<TRcDescKX823>(model.iface, model.devType);
    case TRcFamilySb1::DescKindHQxxx:
        return std::make_unique<TRcDescHQxxx>(model.iface, model.devType);
    default:
        return std::make_unique<TRcDescKX826>(model.iface, model.devType);
    }
}

std::unique_ptr<TRcDesc> Sb1Reference(const DDrModel& model, const Sb1Row& row)
{
    auto desc = std::make_unique<TRcDesc>(model.iface, model.devType);
    desc->BuildConfiguration("CH", 7, 0, model, nullptr, nullptr);
    row.recipe.Run(*desc, row.steps);
    return desc;
}

class TRcDescSb1 : public testing::Test
{
protected:
    void SetUp() override { TRcFamilySb1::Register(); }
};

TEST_F(TRcDescSb1, EveryModelRowBuildsAsTheFamilyTablesList)
{
    for (const Sb1Row& row : Sb1Rows()) {
        const DDrModel model = DDrModelList::GetModelFromName(row.model);
        const std::unique_ptr<TRcDesc> desc = Sb1Make(model);
        desc->BuildConfiguration("CH", 7, 0, model, nullptr, nullptr);
        const std::unique_ptr<TRcDesc> expected = Sb1Reference(model, row);
        EXPECT_EQ(TestDescImageOf(*expected), TestDescImageOf(*desc)) << row.model;
        EXPECT_EQ(TestDescSupportedSince(*expected), TestDescSupportedSince(*desc)) << row.model;
        EXPECT_EQ(expected->GetNamed("trcVersn"), desc->GetVersionTRcEeprom()) << row.model;
    }
}

TEST_F(TRcDescSb1, TheFactoryBuildsAndDecodesEachModelInItsFamilyClassUnchanged)
{
    for (const Sb1Row& row : Sb1Rows()) {
        const DDrModel model = DDrModelList::GetModelFromName(row.model);
        if (model.descKind < TRcFamilySb1::DescKindKX826 || model.descKind > TRcFamilySb1::DescKindKX996) {
            continue;
        }
        const std::unique_ptr<DDrDesc> built =
            DDrDescManager::new_DDrDesc("CH", 7, 0, model, nullptr, nullptr);
        const TestDescImage image = TestDescImageOf(*built);
        const std::unique_ptr<DDrDesc> decoded = DDrDescManager::new_DDrDesc(image.data());
        EXPECT_EQ(TestDescClassOf(*built), TestDescClassOf(*decoded)) << row.model;
        EXPECT_EQ(TestDescClassOf(*Sb1Make(model)), TestDescClassOf(*built)) << row.model;
        EXPECT_EQ(image, TestDescImageOf(*decoded)) << row.model;
        EXPECT_TRUE(built->IsSameVersion(*decoded)) << row.model;
        EXPECT_EQ(TestDescSupportedSince(*built), TestDescSupportedSince(*decoded)) << row.model;
    }
}

TEST_F(TRcDescSb1, TheValuesTheTablesNameReadBackThroughTheirAccessors)
{
    const DDrModel kx396hz = DDrModelList::GetModelFromName("KX396HZ");
    TRcDescKX823 desc(kx396hz.iface, kx396hz.devType);
    desc.BuildConfiguration("CH", 7, 0, kx396hz, nullptr, nullptr);
    EXPECT_EQ("4.13.0", TestDescSupportedSince(desc));
    EXPECT_EQ(9, desc.GetDefaultFrontendType());
    EXPECT_EQ(12, desc.GetChanCombination());
    EXPECT_EQ(7, desc.GetVersionTRcEeprom());
    EXPECT_EQ(-300, desc.GetMasterAdcRateTrigDelayAdjustment(0));
    EXPECT_EQ(-40, desc.GetTrigChannelDelay(0));
    EXPECT_EQ(-150, desc.GetTrigChannelDelay(-1));

    const DDrModel kx396 = DDrModelList::GetModelFromName("KX396");
    TRcDescKX823 plain(kx396.iface, kx396.devType);
    plain.BuildConfiguration("CH", 7, 0, kx396, nullptr, nullptr);
    TRcDesc base(kx396.iface, kx396.devType);
    base.BuildConfiguration("CH", 7, 0, kx396, nullptr, nullptr);
    EXPECT_EQ(TestDescSupportedSince(base), TestDescSupportedSince(plain));

    const DDrModel kob767 = DDrModelList::GetModelFromName("KOB767");
    TRcDescKX823 kob(kob767.iface, kob767.devType);
    kob.BuildConfiguration("CH", 7, 0, kob767, nullptr, nullptr);
    TRcDesc trigger(kob767.iface, kob767.devType);
    trigger.BuildNewTrigger(3, 2);
    EXPECT_EQ(trigger.GetTrigClasses() | 4, kob.GetTrigClasses());
    EXPECT_TRUE(kob.GetKobRegistersPresent());
}

TEST_F(TRcDescSb1, DelaySetsClearTheAdjustmentsAndSetOnlyTheirChannels)
{
    const DDrModel model = DDrModelList::GetModelFromName("HQ366");
    TRcDescHQxxx desc(model.iface, model.devType);
    for (int32_t channel : {0, 1, -1}) {
        desc.SetTrigChannelDelay(channel, 999);
    }
    for (int32_t index = 0; index < 4; ++index) {
        desc.SetNamed("trDelAdj", 77, index);
    }
    desc.BuildNewDelayConstants(2);
    EXPECT_EQ(999, desc.GetTrigChannelDelay(0));
    EXPECT_EQ(999, desc.GetTrigChannelDelay(1));
    EXPECT_EQ(0, desc.GetNamed("trDelAdj", 3));
    for (int32_t set : {0, 1, 3, 4}) {
        desc.BuildNewDelayConstants(set);
        EXPECT_EQ(85, desc.GetTrigChannelDelay(0)) << set;
        EXPECT_EQ(110, desc.GetTrigChannelDelay(1)) << set;
        EXPECT_EQ(999, desc.GetTrigChannelDelay(-1)) << set;
    }

    TRcDescKX996 kx996(model.iface, model.devType);
    kx996.SetTrigChannelDelay(-1, 5);
    for (int32_t index = 0; index < 4; ++index) {
        kx996.SetNamed("trDelAdj", 77, index);
    }
    kx996.BuildNewDelayConstants(1);
    EXPECT_EQ(5, kx996.GetTrigChannelDelay(-1));
    for (int32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(0, kx996.GetNamed("trDelAdj", index)) << index;
    }
    kx996.BuildNewDelayConstants(0);
    EXPECT_EQ(-400, kx996.GetTrigChannelDelay(-1));
}

TEST_F(TRcDescSb1, ARowOfAnotherTableKeepsTheBaseConfiguration)
{
    const char* const foreign[][2] = {
        {"HQ836", "KX823"}, {"KX996", "KX826"}, {"KX826", "HQxxx"}, {"KX823", "KX996"}, {"KX858", "KX823"}};
    for (const auto& [modelName, className] : foreign) {
        DDrModel model = DDrModelList::GetModelFromName(modelName);
        TRcDesc base(model.iface, model.devType);
        base.BuildConfiguration("CH", 7, 0, model, nullptr, nullptr);
        const std::string name = className;
        model.descKind = name == "KX823"   ? TRcFamilySb1::DescKindKX823
                         : name == "KX826" ? TRcFamilySb1::DescKindKX826
                         : name == "HQxxx" ? TRcFamilySb1::DescKindHQxxx
                                           : TRcFamilySb1::DescKindKX996;
        const std::unique_ptr<TRcDesc> desc = Sb1Make(model);
        desc->BuildConfiguration("CH", 7, 0, model, nullptr, nullptr);
        EXPECT_EQ(TestDescImageOf(base), TestDescImageOf(*desc)) << modelName << " as " << className;
    }
}

TEST_F(TRcDescSb1, NamedValuesClampTheirIndexAndKeepTheirSign)
{
    TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
    desc.SetNamed("trDelAdj", -3190, 3);
    EXPECT_EQ(-3190, desc.GetNamed("trDelAdj", 3));
    EXPECT_EQ(-3190, desc.GetNamed("trDelAdj", 99));
    desc.SetNamed("trDelAdj", -1, -5);
    EXPECT_EQ(-1, desc.GetNamed("trDelAdj", 0));
    desc.SetNamed("no such value", 5);
    EXPECT_EQ(0, desc.GetNamed("no such value"));
    desc.SetNamed("coupl", 8);
    desc.AddNamedBits("coupl", 1);
    EXPECT_EQ(9, desc.GetCoupling());
}

} // namespace

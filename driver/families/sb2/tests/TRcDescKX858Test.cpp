#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "DDrDescManager.h"
#include "DDrModel.h"
#include "DDrModelList.h"
#include "TRcDescKX858.h"
#include "TRcFamilySb2.h"
#include "TestDescRecipe.h"

namespace {

// The board blocks and delay sets as the descriptor's tables list them.
const TestDescRecipe& Kx858Recipe()
{
    static const TestDescRecipe recipe{
        {{0, "G6,2 S4 luv361=1 calToUse=1 calType=5 addEEPROM=1 board=0"},
         {1, "G6,2 S3 luv361=1 calSignInFE=0 calType=5 addEEPROM=1 board=0"},
         {2, "isNotRevA=1 luv361=0 noSMAR=1 G5,1 S1 TemperConf=6 calType=5 FEAutoDetct=1 calSignInFE=1 "
             "board=0 calToUse=2"}},
        {{0, "trDelAdj[0]=600 trDelAdj[1]=600 trDelAdj[2]=600 ch0=20 ch1=20 ch2=0 ch3=0 ch-1=-20"},
         {1, "trDelAdj[0]=360 trDelAdj[1]=360 trDelAdj[2]=360 ch0=-10 ch1=0 ch2=0 ch3=0 ch-1=-40"},
         {2, "trDelAdj[0]=-1000 ch0=0 ch1=0 ch-1=-90"},
         {3, "trDelAdj[0]=-1000 ch0=0 ch1=0 ch-1=-90"}},
        false,
    };
    return recipe;
}

// The KV3966 front end of an impedance and bandwidth variant, two channels.
const std::string Kv3966Front = "F2,2 dualChan=1 feType=11 ";
const std::string Kv3936Front = "F2,2 dualChan=1 feType=12 ";
const std::string Bw700 = "bwLimit[0]=3 bwLimit[1]=4 bwLimit[2]=0 nbrBWL=2 <700MHz=1 ";
const std::string Bw200 = "bwLimit[0]=4 bwLimit[1]=0 bwLimit[2]=0 nbrBWL=1 <200MHz=1 ";

struct Kx858Row
{
    const char* model;
    std::string steps;
};

const std::vector<Kx858Row>& Kx858Rows()
{
    static const std::vector<Kx858Row> rows = {
        {"KX388", "B1,5 F6,1 D1,2 T7,109,1 L1 1xSR[0]=109 calToUse=1 trcVersn=8"},
        {"KX388HF", "B1,5 F7,1 D1,2 T7,109,1 L1 1xSR[0]=109 calToUse=1 trcVersn=8"},
        {"KX388HZ", "B1,5 F11,1 D1,2 T7,109,1 L1 1xSR[0]=109 calToUse=1 trcVersn=9 since=4.13.0"},
        {"KX308", "B1,6 F6,2 D1,1 T7,107,1 L1 feType=8 calToUse=1 dualChan=1 trcVersn=8"},
        {"KX308HZ", "B1,6 F6,2 D1,1 T7,107,1 L1 feType=9 calToUse=4 dualChan=1 trcVersn=10 since=4.13.0"},
        {"KX858", "B0,2 F6,4 D1,1 T7,107,1 L0 trcVersn=10"},
        {"KX858HF", "B0,2 F7,4 D1,1 T7,107,1 L0 trcVersn=10"},
        {"KX858HZ", "B0,2 F11,4 D1,1 T7,107,1 L0 trcVersn=10"},
        {"KX808", "B0,4 F6,2 D1,2 T7,109,1 L0 commSR[0]=109 2xSR[0]=111 trcVersn=7"},
        {"KX808HF", "B0,4 F7,2 D1,2 T7,109,1 L0 commSR[0]=109 2xSR[0]=111 trcVersn=7"},
        {"KX808HZ", "B0,4 F11,2 D1,2 T7,109,1 L0 commSR[0]=109 2xSR[0]=111 trcVersn=7"},
        {"KX888", "B0,3 F6,1 D1,4 T7,109,1 L0 commSR[0]=109 commSR[1]=111 trcVersn=7"},
        {"KX888HF", "B0,3 F7,1 D1,4 T7,109,1 L0 commSR[0]=109 commSR[1]=111 trcVersn=7"},
        {"KX888HZ", "B0,3 F11,1 D1,4 T7,109,1 L0 commSR[0]=109 commSR[1]=111 trcVersn=7"},
        {"KV3966", "B2,11 " + Kv3966Front + "D5,1 T8,105,1 L2 trcVersn=9 since=4.17.0"},
        {"R3623E668", "B2,11 " + Kv3966Front + Bw700 + "D5,1 T8,105,1 L2 trcVersn=10 since=4.17.0"},
        {"R3623E669", "B2,11 calToUse=9 " + Kv3966Front + Bw200 + "D5,1 T8,103,1 L2 trcVersn=3 since=4.17.0"},
        {"R3673ED85",
         "B2,11 " + Kv3966Front + Bw700 + "D5,1 T8,105,1 L2 bwLimit[1]=1 trcVersn=10 since=4.17.0"},
        {"R3623EHZ3", "B2,11 " + Kv3936Front + "D5,1 T8,105,1 L3 calToUse=7 trcVersn=5 since=4.17.0"},
        {"R3623EHZ8", "B2,11 " + Kv3936Front + Bw700 + "D5,1 T8,105,1 L3 calToUse=7 trcVersn=5 since=4.17.0"},
        {"R3623EHZ9", "B2,11 " + Kv3936Front + Bw200 + "D5,1 T8,103,1 L3 calToUse=8 trcVersn=5 since=4.17.0"},
        {"KV3066",
         "B2,0 addEEPROM=1 F8,1 D1,1 digType=8 T7,107,1 L2 nbrAdcSR=2 adcSR[0]=107 adcSR[1]=105 calToUse=6 "
         "trcVersn=8 since=4.17.0"},
        {"UNQVK",
         "F2,1 G5,1 L2 T7,105,1 tbType=8 S1 D8,1 digType=8 chIleave=16 feType=16 calType=5 calToUse=6 "
         "luv361=0 FEAutoDetct=1 calSignInFE=0 trcVersn=1"},
    };
    return rows;
}

std::unique_ptr<TRcDesc> Kx858Reference(const DDrModel& model, const std::string& steps)
{
    auto desc = std::make_unique<TRcDesc>(model.iface, model.devType);
    desc->BuildConfiguration("CH", 7, 0, model, nullptr, nullptr);
    Kx858Recipe().Run(*desc, steps);
    return desc;
}

std::unique_ptr<TRcDescKX858> Kx858Built(const char* name)
{
    const DDrModel model = DDrModelList::GetModelFromName(name);
    auto desc = std::make_unique<TRcDescKX858>(model.iface, model.devType);
    desc->BuildConfiguration("CH", 7, 0, model, nullptr, nullptr);
    return desc;
}

class TRcDescKX858Test : public testing::Test
{
protected:
    void SetUp() override { TRcFamilySb2::Register(); }
};

TEST_F(TRcDescKX858Test, EveryModelRowBuildsAsTheTablesList)
{
    for (const Kx858Row& row : Kx858Rows()) {
        const DDrModel model = DDrModelList::GetModelFromName(row.model);
        ASSERT_EQ(TRcFamilySb2::DescKindKX858, model.descKind) << row.model;
        TRcDescKX858 desc(model.iface, model.devType);
        desc.BuildConfiguration("CH", 7, 0, model, nullptr, nullptr);
        const std::unique_ptr<TRcDesc> expected = Kx858Reference(model, row.steps);
        EXPECT_EQ(TestDescImageOf(*expected), TestDescImageOf(desc)) << row.model;
        EXPECT_EQ(TestDescSupportedSince(*expected), TestDescSupportedSince(desc)) << row.model;
        EXPECT_EQ(expected->GetNamed("trcVersn"), desc.GetVersionTRcEeprom()) << row.model;
    }
}

TEST_F(TRcDescKX858Test, TheFactoryBuildsEveryRowInTheClassAndDecodesItsImageUnchanged)
{
    for (const Kx858Row& row : Kx858Rows()) {
        const DDrModel model = DDrModelList::GetModelFromName(row.model);
        const std::unique_ptr<DDrDesc> built =
            DDrDescManager::new_DDrDesc("CH", 7, 0, model, nullptr, nullptr);
        ASSERT_NE(nullptr, built) << row.model;
        EXPECT_EQ(typeid(TRcDescKX858), TestDescClassOf(*built)) << row.model;
        const TestDescImage image = TestDescImageOf(*built);
        const std::unique_ptr<DDrDesc> decoded = DDrDescManager::new_DDrDesc(image.data());
        ASSERT_NE(nullptr, decoded) << row.model;
        EXPECT_EQ(typeid(TRcDescKX858), TestDescClassOf(*decoded)) << row.model;
        EXPECT_EQ(image, TestDescImageOf(*decoded)) << row.model;
        EXPECT_EQ(TestDescSupportedSince(*built), TestDescSupportedSince(*decoded)) << row.model;
    }
}

TEST_F(TRcDescKX858Test, TheRowsThatDifferByOrderEndWithTheirOwnValues)
{
    const auto r669 = Kx858Built("R3623E669");
    EXPECT_EQ(9, r669->GetNamed("calToUse"));
    EXPECT_EQ(1, r669->GetNamed("nbrBWL"));
    EXPECT_EQ(1, r669->GetNamed("<200MHz"));
    EXPECT_EQ(4, r669->GetNamed("bwLimit", 0));

    const auto r668 = Kx858Built("R3623E668");
    const auto ed85 = Kx858Built("R3673ED85");
    EXPECT_EQ(4, r668->GetNamed("bwLimit", 1));
    EXPECT_EQ(1, ed85->GetNamed("bwLimit", 1));
    for (const char* name : {"nbrBWL", "<700MHz", "<200MHz", "calToUse", "trcVersn", "feType"}) {
        EXPECT_EQ(r668->GetNamed(name), ed85->GetNamed(name)) << name;
    }
    for (int32_t index : {0, 2, 3}) {
        EXPECT_EQ(r668->GetNamed("bwLimit", index), ed85->GetNamed("bwLimit", index)) << index;
    }

    const auto kv3066 = Kx858Built("KV3066");
    EXPECT_EQ(1, kv3066->GetNamed("addEEPROM"));
    EXPECT_EQ(14, kv3066->GetDefaultFrontendType());
    EXPECT_EQ(16, Kx858Built("UNQVK")->GetDefaultFrontendType());
    EXPECT_EQ(12, Kx858Built("R3623EHZ3")->GetDefaultFrontendType());
    EXPECT_EQ(11, Kx858Built("KV3966")->GetDefaultFrontendType());
}

TEST_F(TRcDescKX858Test, TheOlderModelsKeepTheBaseDriverVersion)
{
    for (const char* name : {"KX388", "KX858", "KX808HF", "KX888HZ", "UNQVK"}) {
        const DDrModel model = DDrModelList::GetModelFromName(name);
        TRcDesc base(model.iface, model.devType);
        base.BuildConfiguration("CH", 7, 0, model, nullptr, nullptr);
        EXPECT_EQ(TestDescSupportedSince(base), TestDescSupportedSince(*Kx858Built(name))) << name;
    }
}

TEST_F(TRcDescKX858Test, DelaySetsTwoAndThreeLeaveChannelsTwoAndThreeAlone)
{
    const DDrModel model = DDrModelList::GetModelFromName("KV3966");
    for (int32_t set : {2, 3}) {
        TRcDescKX858 desc(model.iface, model.devType);
        desc.SetTrigChannelDelay(2, 77);
        desc.SetTrigChannelDelay(3, 88);
        desc.SetNamed("trDelAdj", 5, 3);
        desc.BuildNewDelayConstants(set);
        EXPECT_EQ(77, desc.GetTrigChannelDelay(2)) << set;
        EXPECT_EQ(88, desc.GetTrigChannelDelay(3)) << set;
        EXPECT_EQ(-90, desc.GetTrigChannelDelay(-1)) << set;
        EXPECT_EQ(-1000, desc.GetNamed("trDelAdj", 0)) << set;
        EXPECT_EQ(0, desc.GetNamed("trDelAdj", 3)) << set;
    }
    TRcDescKX858 other(model.iface, model.devType);
    other.SetTrigChannelDelay(-1, 5);
    other.SetNamed("trDelAdj", 5, 0);
    other.BuildNewDelayConstants(7);
    EXPECT_EQ(0, other.GetNamed("trDelAdj", 0));
    EXPECT_EQ(5, other.GetTrigChannelDelay(-1));
}

TEST_F(TRcDescKX858Test, ARowOfAnotherFamilyAndADecodedImageKeepTheirValues)
{
    const DDrModel foreign = DDrModelList::GetModelFromName("KX823");
    TRcDesc base(foreign.iface, foreign.devType);
    base.BuildConfiguration("CH", 7, 0, foreign, nullptr, nullptr);
    TRcDescKX858 desc(foreign.iface, foreign.devType);
    desc.BuildConfiguration("CH", 7, 0, foreign, nullptr, nullptr);
    EXPECT_EQ(TestDescImageOf(base), TestDescImageOf(desc));

    const auto changed = Kx858Built("KX858");
    changed->SetNamed("calToUse", 3);
    const TestDescImage image = TestDescImageOf(*changed);
    const std::unique_ptr<DDrDesc> decoded = DDrDescManager::new_DDrDesc(image.data());
    ASSERT_NE(nullptr, decoded);
    EXPECT_EQ(3, dynamic_cast<const TRcDesc&>(*decoded).GetNamed("calToUse"));
}

} // namespace

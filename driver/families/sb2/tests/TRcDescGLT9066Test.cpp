#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "DDrDescManager.h"
#include "DDrModel.h"
#include "DDrModelList.h"
#include "TRcDescGLT9066.h"
#include "TRcFamilySb2.h"
#include "TestDescRecipe.h"

namespace {

// The board variants and delay sets as the descriptor's tables list them;
// "#" is the board's number of devices.
const TestDescRecipe& Glt9066Recipe()
{
    static const std::string common = "S1 G5,1 fpgaLnk=3 nbrDevs[0]=# nbrDevs[1]=1 devType0=14 devRegs0=1 "
                                      "devType1=13 devRegs1=1 devProg[0]=1 devProg[1]=1 streamDPU=0 flash=1 "
                                      "TemperConf=5 luv361=0 calSignInFE=1 calToUse=6 ";
    static const TestDescRecipe recipe{
        {{0, common + "addEEPROM=2 calType=5 mode[10]=1 board=1"},
         {1, common + "addEEPROM=0 noSMAR=1 calType=6 mode[10]=1 mode[0]=1 mode[11]=1 board=1"}},
        {{0, "trDelAdj[0]=-750 trDelAdj[1]=-1800 trDelAdj[2]=-2300"},
         {1, "trDelAdj[0]=-1310 trDelAdj[1]=-1310 ch1=0 ch-1=0"},
         {2, "trDelAdj[0]=-1000 ch0=0 ch1=0 ch-1=-90"}},
        true,
    };
    return recipe;
}

struct Glt9066Row
{
    const char* model;
    std::string steps;
};

// Models 78 and 79 begin alike: board, delay set, timebase, rates.
const std::string Frt1066Rates =
    "B1,17,1 L1 T10,103,0 nbrAdcSR=1 adcSR[0]=103 adcSR[1]=0 adcSR[2]=0 adcSR[3]=0 "
    "2xSR[0]=105 4xSR[0]=107 4xSR[1]=0 tbType=12 extClk=2 ";

const std::vector<Glt9066Row>& Glt9066Rows()
{
    static const std::vector<Glt9066Row> rows = {
        {"FRT3066", "B0,0,1 mode[8]=1 mode[9]=1 L1 F8,2 D1,1 digType=8 T10,107,1 calToUse=6 trcVersn=11"},
        {"FRT1066", Frt1066Rates + "F9,4 D9,1 addEEPROM=5 since=4.14.0 trcVersn=7"},
        {"FRT9566", Frt1066Rates + "chIleave=0 F10,8 D9,1 mode[0]=0 memory=2048 maxSegs=1 maxEXTm=250 "
                                   "maxExte=6 addEEPROM=6 nbrBits=14 since=4.16.0 trcVersn=10"},
        {"QNT8677",
         "B0,16,1 addEEPROM=0 streamDPU=1 F14,1 D8,2 T9,103,1 nbrAdcSR=2 adcSR[0]=103 adcSR[1]=101 "
         "adcSR[2]=0 adcSR[3]=0 L2 trcVersn=8"},
        {"QNT9066", "B0,0,1 streamDPU=1 addEEPROM=0 dmxType=1 feType=13 calSignInFE=0 tbType=7 L0 G0,1 "
                    "dmxType=3 calType=6 calToUse=0 postTrig=31 trcVersn=3"},
        {"ZNT8966", "B0,0,1 streamDPU=1 F13,2 trcVersn=4 dmxType=1 calSignInFE=0 tbType=7 G0,1 L0 calType=6 "
                    "calToUse=0 postTrig=31"},
        {"XNT9966", "B0,0,1 streamDPU=1 mode[8]=1 mode[9]=1 F13,1 F8,1 D1,1 dmxType=1 digType=8 T10,105,0 "
                    "nbrAdcSR=1 adcSR[0]=105 adcSR[1]=0 L1 postTrig=31 memory=262144 trcVersn=10"},
    };
    return rows;
}

std::unique_ptr<TRcDesc> Glt9066Reference(const DDrModel& model, const std::string& steps)
{
    auto desc = std::make_unique<TRcDesc>(model.iface, model.devType);
    desc->BuildConfiguration("GL", 9, 0, model, nullptr, nullptr);
    Glt9066Recipe().Run(*desc, steps);
    return desc;
}

class TRcDescGLT9066Test : public testing::Test
{
protected:
    void SetUp() override { TRcFamilySb2::Register(); }
};

TEST_F(TRcDescGLT9066Test, EveryModelRowBuildsAsTheTablesList)
{
    for (const Glt9066Row& row : Glt9066Rows()) {
        const DDrModel model = DDrModelList::GetModelFromName(row.model);
        TRcDescGLT9066 desc(model.iface, model.devType);
        desc.BuildConfiguration("GL", 9, 0, model, nullptr, nullptr);
        const std::unique_ptr<TRcDesc> expected = Glt9066Reference(model, row.steps);
        EXPECT_EQ(TestDescImageOf(*expected), TestDescImageOf(desc)) << row.model;
        EXPECT_EQ(TestDescSupportedSince(*expected), TestDescSupportedSince(desc)) << row.model;
    }
}

TEST_F(TRcDescGLT9066Test, TheVersionOfEachModelIsWrittenLast)
{
    const struct
    {
        const char* model;
        int32_t version;
    } cases[] = {{"FRT3066", 11}, {"FRT1066", 7}, {"FRT9566", 10}, {"QNT8677", 8},
                 {"QNT9066", 3},  {"ZNT8966", 4}, {"XNT9966", 10}};
    for (const auto& c : cases) {
        const DDrModel model = DDrModelList::GetModelFromName(c.model);
        TRcDescGLT9066 desc(model.iface, model.devType);
        desc.BuildConfiguration("GL", 9, 0, model, nullptr, nullptr);
        EXPECT_EQ(c.version, desc.GetVersionTRcEeprom()) << c.model;
    }
}

TEST_F(TRcDescGLT9066Test, TheDigitizerModelsComeFromTheFactoryInTheClassAndDecodeUnchanged)
{
    for (const char* name : {"FRT3066", "FRT1066", "FRT9566", "QNT8677"}) {
        const DDrModel model = DDrModelList::GetModelFromName(name);
        ASSERT_EQ(TRcFamilySb2::DescKindGLT9066, model.descKind) << name;
        const std::unique_ptr<DDrDesc> built =
            DDrDescManager::new_DDrDesc("GL", 9, 0, model, nullptr, nullptr);
        ASSERT_NE(nullptr, built) << name;
        EXPECT_EQ(typeid(TRcDescGLT9066), TestDescClassOf(*built)) << name;
        const TestDescImage image = TestDescImageOf(*built);
        const std::unique_ptr<DDrDesc> decoded = DDrDescManager::new_DDrDesc(image.data());
        ASSERT_NE(nullptr, decoded) << name;
        EXPECT_EQ(typeid(TRcDescGLT9066), TestDescClassOf(*decoded)) << name;
        EXPECT_EQ(image, TestDescImageOf(*decoded)) << name;
    }
}

TEST_F(TRcDescGLT9066Test, AModelOutsideTheFamilyKeepsWhatWasDecoded)
{
    const DDrModel foreign = DDrModelList::GetModelFromName("KX858");
    TRcDesc base(foreign.iface, foreign.devType);
    base.BuildConfiguration("GL", 9, 0, foreign, nullptr, nullptr);
    TRcDescGLT9066 desc(foreign.iface, foreign.devType);
    desc.BuildConfiguration("GL", 9, 0, foreign, nullptr, nullptr);
    EXPECT_EQ(TestDescImageOf(base), TestDescImageOf(desc));
}

TEST_F(TRcDescGLT9066Test, TheBuildingBlocksTouchOnlyTheirOwnValues)
{
    const DDrModel model = DDrModelList::GetModelFromName("FRT1066");
    TRcDescGLT9066 desc(model.iface, model.devType);
    desc.SetNamed("calType", 9);
    desc.BuildNewBoard(2, 21, 5);
    EXPECT_EQ(21, desc.GetNamed("chIleave"));
    EXPECT_EQ(9, desc.GetNamed("calType")) << "another variant only sets the combination";

    desc.SetTrigChannelDelay(0, 44);
    desc.SetNamed("trDelAdj", 5, 3);
    desc.BuildNewDelayConstants(7);
    EXPECT_EQ(0, desc.GetNamed("trDelAdj", 3));
    EXPECT_EQ(44, desc.GetTrigChannelDelay(0)) << "an unknown set only clears the adjustments";
    desc.BuildNewDelayConstants(1);
    EXPECT_EQ(44, desc.GetTrigChannelDelay(0)) << "set 1 leaves channel 0";

    desc.SetNamed("adcSR", 77, 9);
    EXPECT_EQ(77, desc.GetNamed("adcSR", 3)) << "an index beyond the array writes its last element";
}

} // namespace

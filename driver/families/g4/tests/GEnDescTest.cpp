#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "DDrDescManager.h"
#include "DDrModel.h"
#include "DDrModelList.h"
#include "GEnDesc.h"
#include "GEnFamily.h"
#include "TRcDescGLT9066.h"
#include "TRcFamilySb2.h"
#include "TestDescRecipe.h"

namespace {

std::unique_ptr<GEnDesc> Built(const char* name, MvIface iface)
{
    const DDrModel model = DDrModelList::GetModelFromName(name);
    auto desc = std::make_unique<GEnDesc>(iface, model.devType);
    desc->BuildConfiguration("GQ", 12, 0, model, nullptr, nullptr);
    return desc;
}

std::unique_ptr<GEnDesc> Built(const char* name)
{
    return Built(name, DDrModelList::GetModelFromName(name).iface);
}

class GEnDescTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TRcFamilySb2::Register();
        GEnFamily::Register();
    }
};

TEST_F(GEnDescTest, ASimulatedZNT8966DescribesTwoChannelsOnTheExternalClock)
{
    const auto desc = Built("ZNT8966");
    EXPECT_EQ(2, desc->GetNbrOfGenChannels());
    EXPECT_EQ(1, desc->GetNamed("extClk"));
    EXPECT_EQ(0x20000, desc->GetGenMemory());
    EXPECT_EQ(16, desc->GetGenMuxFactor());
    EXPECT_EQ(200, desc->GetGenMaxSegments());
    EXPECT_EQ(84, desc->GetMinGenRate());
    EXPECT_EQ(105, desc->GetMaxGenRate());
    EXPECT_EQ(0x100000, desc->GetFifoSize());
    EXPECT_EQ(1, desc->GetGenVersion());
    EXPECT_EQ(1, desc->GetGenType());
    EXPECT_FALSE(desc->GetHasNBSFDR());
    EXPECT_EQ(-9, desc->GetBoardType());
    std::string version;
    desc->GetEepromVersion(version);
    EXPECT_EQ(version.size() - 4, version.rfind("-G01")) << version;
    EXPECT_TRUE(desc->IsValid());
    EXPECT_TRUE(desc->IsSupported());
}

TEST_F(GEnDescTest, EachGeneratorModelSetsItsChannelsAndClock)
{
    const struct
    {
        const char* model;
        int32_t genChannels;
        int32_t extClk;
    } cases[] = {{"QNT9066", 0, 1}, {"ZNT8966", 2, 1}, {"XNT9966", 1, -1}};
    for (const auto& c : cases) {
        const DDrModel model = DDrModelList::GetModelFromName(c.model);
        TRcDescGLT9066 base(model.iface, model.devType);
        base.BuildConfiguration("GQ", 12, 0, model, nullptr, nullptr);
        const auto desc = Built(c.model);
        EXPECT_EQ(c.genChannels, desc->GetNbrOfGenChannels()) << c.model;
        EXPECT_EQ(c.extClk < 0 ? base.GetNamed("extClk") : c.extClk, desc->GetNamed("extClk")) << c.model;
        EXPECT_EQ(base.GetVersionTRcEeprom(), desc->GetVersionTRcEeprom()) << c.model;
        EXPECT_EQ(1, desc->GetGenVersion()) << c.model;
    }
    const auto digitizer = Built("FRT1066");
    EXPECT_EQ(0, digitizer->GetGenVersion()) << "another model keeps the section version";
    EXPECT_EQ(0x20000, digitizer->GetGenMemory());
}

TEST_F(GEnDescTest, MemoryOptionsSetTheMemoryAndSegmentsAndOthersGoToTheBase)
{
    auto desc = Built("ZNT8966");
    desc->AddOption(DDrModelList::GetOption(12));
    EXPECT_TRUE(desc->IsOptionPresent(DDrModelList::GetOption(12)));
    EXPECT_FALSE(desc->IsOptionPresent(DDrModelList::GetOption(10)));
    EXPECT_EQ(0x400000, desc->GetGenMemory());
    EXPECT_EQ(8000, desc->GetGenMaxSegments());

    EXPECT_FALSE(desc->IsOptionPresent(DDrModelList::GetOption(85)));
    desc->AddOption(DDrModelList::GetOption(85));
    EXPECT_TRUE(desc->IsOptionPresent(DDrModelList::GetOption(85)));
    EXPECT_TRUE(desc->GetHasNBSFDR());

    desc->AddOption(DDrModelList::GetOption(52));
    EXPECT_TRUE(desc->IsOptionPresent(DDrModelList::GetOption(52)));
    EXPECT_EQ(1, desc->GetNamed("zkBus"));
    desc->AddOption(DDrModelList::GetOption(54));
    EXPECT_EQ(1, desc->GetNamed("bBackup"));
}

TEST_F(GEnDescTest, TheSameVersionNeedsAGeneratorOfTheSameSectionVersion)
{
    const auto one = Built("ZNT8966");
    const auto two = Built("ZNT8966");
    EXPECT_TRUE(one->IsSameVersion(*two));
    two->SetNamed("genVersn", 2);
    EXPECT_FALSE(one->IsSameVersion(*two));

    const DDrModel model = DDrModelList::GetModelFromName("ZNT8966");
    TRcDescGLT9066 plain(model.iface, model.devType);
    plain.BuildConfiguration("GQ", 12, 0, model, nullptr, nullptr);
    EXPECT_TRUE(plain.IsSameVersion(*one)) << "the base sections agree";
    EXPECT_FALSE(one->IsSameVersion(plain));
}

TEST_F(GEnDescTest, GeneratorTypesOneToSevenAreValidAndOneToTwoSupported)
{
    auto desc = Built("ZNT8966");
    const struct
    {
        int32_t genType;
        bool valid;
        bool supported;
    } cases[] = {{0, false, false}, {1, true, true},   {2, true, true},   {3, true, false},
                 {7, true, false},  {8, false, false}, {-1, false, false}};
    for (const auto& c : cases) {
        desc->SetNamed("genType", c.genType);
        EXPECT_EQ(c.valid, desc->IsValid()) << c.genType;
        EXPECT_EQ(c.supported, desc->IsSupported()) << c.genType;
    }
}

TEST_F(GEnDescTest, LinkConfigurationTwoIsReportedAsThreeForGeneratorTypeOne)
{
    auto desc = Built("ZNT8966");
    const struct
    {
        int32_t links;
        int32_t genType;
        int32_t reported;
    } cases[] = {{2, 1, 3}, {2, 2, 2}, {3, 1, 3}, {1, 1, 1}};
    for (const auto& c : cases) {
        desc->SetNamed("fpgaLnk", c.links);
        desc->SetNamed("genType", c.genType);
        EXPECT_EQ(c.reported, desc->GetFPGALinks()) << c.links << " " << c.genType;
    }
}

TEST_F(GEnDescTest, TheSectionMovesFiveWordsUpOnInterfaceKindTwo)
{
    const struct
    {
        MvIface iface;
        int32_t shift;
    } cases[] = {{static_cast<MvIface>(0), 0}, {static_cast<MvIface>(2), 5}};
    for (const auto& c : cases) {
        auto desc = Built("ZNT8966", c.iface);
        desc->SetNamed("genType", 0x01020304);
        desc->SetNamed("genVersn", 0x0506);
        desc->SetNamed("genMuxFact", 0x21);
        desc->SetNamed("NBSFDR", 1);
        const TestDescImage image = TestDescImageOf(*desc);
        EXPECT_EQ(0x01020304, image[static_cast<size_t>(96 + c.shift)]) << c.shift;
        EXPECT_EQ(0x0506, image[static_cast<size_t>(105 + c.shift)] & 0xFFFF) << c.shift;
        EXPECT_EQ(0x21, (image[static_cast<size_t>(95 + c.shift)] >> 8) & 0xFF) << c.shift;
        EXPECT_EQ(1, image[static_cast<size_t>(106 + c.shift)] & 1) << c.shift;

        GEnDesc decoded(c.iface, DDrModelList::GetModelFromName("ZNT8966").devType);
        decoded.DecodeFromRaw(image.data());
        EXPECT_EQ(0x01020304, decoded.GetGenType()) << c.shift;
        EXPECT_EQ(0x0506, decoded.GetGenVersion()) << c.shift;
        EXPECT_EQ(0x21, decoded.GetGenMuxFactor()) << c.shift;
        EXPECT_TRUE(decoded.GetHasNBSFDR()) << c.shift;
        EXPECT_EQ(image, TestDescImageOf(decoded)) << c.shift;
    }
}

TEST_F(GEnDescTest, TheFactoryMakesGeneratorDescriptorsForTheGeneratorModels)
{
    for (const char* name : {"QNT9066", "ZNT8966", "XNT9966"}) {
        const DDrModel model = DDrModelList::GetModelFromName(name);
        ASSERT_EQ(GEnFamily::DescKindGEn, model.descKind) << name;
        const std::unique_ptr<DDrDesc> built =
            DDrDescManager::new_DDrDesc("GQ", 12, 0, model, nullptr, nullptr);
        ASSERT_NE(nullptr, built) << name;
        EXPECT_EQ(typeid(GEnDesc), TestDescClassOf(*built)) << name;
        const TestDescImage image = TestDescImageOf(*built);
        const std::unique_ptr<DDrDesc> decoded = DDrDescManager::new_DDrDesc(image.data());
        ASSERT_NE(nullptr, decoded) << name;
        EXPECT_EQ(typeid(GEnDesc), TestDescClassOf(*decoded)) << name;
        EXPECT_EQ(image, TestDescImageOf(*decoded)) << name;
        EXPECT_EQ(-9, decoded->GetBoardType()) << name;
    }
}

} // namespace

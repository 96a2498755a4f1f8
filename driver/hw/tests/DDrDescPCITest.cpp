#include <gtest/gtest.h>

#include <string>

#include "DDrDescManager.h"
#include "DDrDescPCI.h"
#include "DDrDescTestImage.h"
#include "DDrModelList.h"
#include "TestDescKinds.h"

namespace {

using Words = DDrDescTestImage::Words;

// Decodes through the factory with every descriptor kind of the table made
// as the PCI layout, as the board families of that layout will.
class DDrDescPCITest : public ::testing::Test
{
protected:
    static Words Built(uint32_t modelId)
    {
        const DDrModel model = DDrModelList::GetModel(modelId);
        DDrDescPCI desc(model.iface, model.devType);
        desc.BuildConfiguration("PC", 77, 2, model, nullptr, nullptr);
        Words image{};
        desc.CodeIntoRaw(image.data());
        return image;
    }

    const TestDescKinds kinds{&TestDescKinds::Make<DDrDescPCI>};
};

TEST_F(DDrDescPCITest, ExtraLongLoadBitMovesTheCommonFields)
{
    DDrDescTestImage standard;
    standard.Identity(DDrDesc::VendorIdMaker, 0, "KX310", 1234, MvDevTypeDigitizer, 5);
    DDrDescTestImage extended;
    extended.Identity(DDrDesc::VendorIdMaker, 0, "KX310", 1234, MvDevTypeDigitizer, 5, 5).Word(11, 1u << 25);
    for (const DDrDescTestImage* image : {&standard, &extended}) {
        const auto desc = DDrDescManager::new_DDrDesc(image->data());
        ASSERT_NE(dynamic_cast<DDrDescPCI*>(desc.get()), nullptr);
        EXPECT_EQ(desc->GetIdentifier(), "KX310");
        EXPECT_EQ(desc->GetSerialEnd(), 1234);
        EXPECT_EQ(desc->GetModelId(), 19u);
    }
    const auto desc = DDrDescManager::new_DDrDesc(extended.data());
    EXPECT_TRUE(dynamic_cast<DDrDescPCI&>(*desc).IsExtraLongLoad());
}

TEST_F(DDrDescPCITest, BridgeDefaultsOfABuiltModel)
{
    struct Case
    {
        uint32_t modelId;
        uint32_t range;
        uint32_t arbitration;
        uint32_t region;
    };
    const Case cases[] = {
        {1, 0xFFFFF000u, 0, 0x480001C3u},            // KV360, 4096 bytes
        {10, 0xFFFFF000u, 0x01000000u, 0x4A0001C3u}, // KV839, extra long load
        {48, 0xFFFFC000u, 0x01000000u, 0x4A0001C3u}, // KX388, 16384 bytes
        {68, 0xFFFF8000u, 0, 0x480001C3u},           // KV3966, 32768 bytes
        {91, 0xFFFF0000u, 0, 0x480001C3u},           // R3629E, 65536 bytes
    };
    for (const Case& c : cases) {
        const Words image = Built(c.modelId);
        SCOPED_TRACE(c.modelId);
        EXPECT_EQ(static_cast<uint32_t>(image[1]), 0xFF000000u);
        EXPECT_EQ(static_cast<uint32_t>(image[2]), 0x00000100u);
        EXPECT_EQ(static_cast<uint32_t>(image[5]), c.range);
        EXPECT_EQ(image[6], 1);
        EXPECT_EQ(static_cast<uint32_t>(image[7]), c.arbitration);
        EXPECT_EQ(image[8], 0x500);
        EXPECT_EQ(static_cast<uint32_t>(image[11]), c.region);
    }
}

TEST_F(DDrDescPCITest, ExtendedLayoutDecodesBackAsInterfaceTwo)
{
    const Words image = Built(10);
    EXPECT_EQ(image[17], 0);
    const auto desc = DDrDescManager::new_DDrDesc(image.data());
    EXPECT_EQ(desc->GetInterfaceType(), MvIfaceExtraLongLoad);
    EXPECT_EQ(desc->GetIdentifier(), "KV839");
    EXPECT_EQ(desc->GetSerial(), "PC0077");
    EXPECT_EQ(desc->GetSerialEndAddr(), 26);
    Words again{};
    desc->CodeIntoRaw(again.data());
    EXPECT_EQ(again, image);
}

TEST_F(DDrDescPCITest, SignedBridgeByteCodesBackUnchanged)
{
    const Words image = Built(1);
    const auto desc = DDrDescManager::new_DDrDesc(image.data());
    std::string text;
    EXPECT_EQ(desc->InterpretFromRaw(1, text),
              "Addr 0x0001: revID=0x00  progIF=0x00  subClass=0x00  basClass=0xff  ");
    Words again{};
    desc->CodeIntoRaw(again.data());
    EXPECT_EQ(again, image);
}

TEST_F(DDrDescPCITest, DifferentMemoryWindowsAreNotCompatible)
{
    const auto small = DDrDescManager::new_DDrDesc(Built(53).data());
    Words larger = Built(53);
    larger[5] = static_cast<int32_t>(0xFFFF8000u);
    const auto large = DDrDescManager::new_DDrDesc(larger.data());
    const auto same = DDrDescManager::new_DDrDesc(Built(53).data());
    EXPECT_TRUE(small->IsCompatible(*same));
    EXPECT_FALSE(small->IsCompatible(*large));
    const DDrModel model = DDrModelList::GetModel(53);
    DDrDesc plain(model.iface, model.devType);
    plain.BuildConfiguration("PL", 1, 0, model, nullptr, nullptr);
    EXPECT_FALSE(small->IsCompatible(plain));
    EXPECT_TRUE(plain.IsCompatible(*small));
}

TEST_F(DDrDescPCITest, NoIOOptionLivesInTheEndianWord)
{
    const DDrModel model = DDrModelList::GetModel(17);
    const MvModelOption& noIO = DDrModelList::GetOption("NoIO");
    DDrDescPCI desc(model.iface, model.devType);
    desc.BuildConfiguration("PC", 1, 0, model, nullptr, nullptr);
    EXPECT_FALSE(desc.IsOptionPresent(noIO));
    desc.AddOption(noIO);
    EXPECT_TRUE(desc.IsOptionPresent(noIO));
    EXPECT_FALSE(desc.IsOptionPresent(DDrModelList::GetOption("FreqCntr")));
    Words image{};
    desc.CodeIntoRaw(image.data());
    EXPECT_EQ(image[8], 0x600);
    std::string options;
    desc.GetEnabledOptions(model.modelId, options);
    EXPECT_EQ(options, "NoIO");
    EXPECT_TRUE(desc.IsCrcOk());
}

} // namespace

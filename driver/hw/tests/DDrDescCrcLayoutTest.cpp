#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "DDrDescPCIe.h"
#include "DDrDescTestImage.h"
#include "DDrDescVME2.h"
#include "DDrModelList.h"

namespace {

using Words = DDrDescTestImage::Words;

// The CRC-32 of IEEE 802.3 computed bit by bit, independent of the table the
// library uses.
uint32_t BitwiseCrc32(const unsigned char* bytes, std::size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t index = 0; index < length; ++index) {
        crc ^= bytes[index];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

uint32_t ReferenceImageCrc(const Words& image)
{
    unsigned char bytes[127 * 4];
    for (std::size_t word = 0; word < 127; ++word) {
        const uint32_t value = static_cast<uint32_t>(image[word]);
        for (std::size_t byte = 0; byte < 4; ++byte) {
            bytes[word * 4 + byte] = static_cast<unsigned char>(value >> (8 * byte));
        }
    }
    return BitwiseCrc32(bytes, sizeof bytes);
}

TEST(DDrDescCrcReference, CheckValue)
{
    const unsigned char check[] = "123456789";
    EXPECT_EQ(BitwiseCrc32(check, 9), 0xCBF43926u);
}

// Both layouts carry the same CRC scheme; each test runs on both.
template <typename Layout> class DDrDescCrcLayoutTest : public ::testing::Test
{
protected:
    // R3659E663 (PCIe) and R3650E668 (VME) are the models of these layouts.
    static uint32_t ModelId() { return std::is_same_v<Layout, DDrDescPCIe> ? 87 : 85; }

    static Words Coded()
    {
        const DDrModel model = DDrModelList::GetModel(ModelId());
        Layout desc(model.iface, model.devType);
        desc.BuildConfiguration("CR", 31, 4, model, nullptr, nullptr);
        Words image{};
        desc.CodeIntoRaw(image.data());
        EXPECT_TRUE(desc.IsCrcOk());
        return image;
    }

    static bool CrcOk(const Words& image)
    {
        Layout desc(MvIfaceStandardLoad, MvDevTypeNone);
        desc.DecodeFromRaw(image.data());
        return desc.IsCrcOk();
    }
};

using CrcLayouts = ::testing::Types<DDrDescPCIe, DDrDescVME2>;
TYPED_TEST_SUITE(DDrDescCrcLayoutTest, CrcLayouts);

TYPED_TEST(DDrDescCrcLayoutTest, LastWordIsTheStandardCrc32)
{
    const Words image = this->Coded();
    EXPECT_EQ(static_cast<uint32_t>(image[127]), ReferenceImageCrc(image));
    EXPECT_TRUE(this->CrcOk(image));
}

TYPED_TEST(DDrDescCrcLayoutTest, DecodesBackUnchanged)
{
    const Words image = this->Coded();
    const DDrModel model = DDrModelList::GetModel(this->ModelId());
    TypeParam desc(model.iface, MvDevTypeNone);
    desc.DecodeFromRaw(image.data());
    EXPECT_EQ(desc.GetIdentifier(), model.name);
    EXPECT_EQ(desc.GetSerial(), "CR0031");
    EXPECT_EQ(desc.GetDeviceType(), model.devType);
    EXPECT_EQ(desc.GetInterfaceType(), model.iface);
    EXPECT_EQ(desc.GetVersionCPLD(), 4);
    EXPECT_EQ(desc.GetModelId(), model.modelId);
    Words again{};
    desc.CodeIntoRaw(again.data());
    EXPECT_EQ(again, image);
}

// One flipped bit in any word, at a bit position that moves from word to
// word, and in words that no variable occupies.
TYPED_TEST(DDrDescCrcLayoutTest, AFlippedBitInAnyWordIsDetected)
{
    const Words image = this->Coded();
    for (std::size_t word = 0; word < image.size(); ++word) {
        const unsigned bit = static_cast<unsigned>(word * 7 % 32);
        Words flipped = image;
        flipped[word] = static_cast<int32_t>(static_cast<uint32_t>(flipped[word]) ^ (1u << bit));
        EXPECT_FALSE(this->CrcOk(flipped)) << "word " << word << " bit " << bit;
    }
}

TYPED_TEST(DDrDescCrcLayoutTest, ZeroImageFailsAndFreshDescriptorPasses)
{
    const Words zero{};
    EXPECT_FALSE(this->CrcOk(zero));
    TypeParam fresh(MvIfaceStandardLoad, MvDevTypeDigitizer);
    EXPECT_TRUE(fresh.IsCrcOk());
    EXPECT_FALSE(fresh.IsOptionPresent(DDrModelList::GetOption("Avg")));
    fresh.AddOption(DDrModelList::GetOption("Avg"));
    EXPECT_FALSE(fresh.IsOptionPresent(DDrModelList::GetOption("Avg")));
}

TYPED_TEST(DDrDescCrcLayoutTest, CrcVariableSitsInTheLastWord)
{
    TypeParam desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
    std::string text;
    desc.InterpretFromRaw(127, text);
    EXPECT_EQ(text, "Addr 0x007f: crc=0x00000000  ");
}

} // namespace

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "DDrDescVar.h"
#include "DDrDescVarArray.h"

namespace {

using RawImage = std::array<int32_t, DDrDescVarA::NbrRawWords>;

class DDrDescVarTest : public ::testing::Test
{
protected:
    template <typename T>
    DDrDescVar<T> Scalar(const char* name, int32_t bits, int32_t word, int32_t bit,
                         DDrDescVarA::Type type = DDrDescVarA::Fixed, MvIface iface = MvIfaceStandardLoad,
                         MvDevType devType = MvDevTypeDigitizer)
    {
        return DDrDescVar<T>(vars, name, bits, word, bit, type, iface, devType);
    }

    DDrDescVarMap vars;
    RawImage image{};
};

TEST_F(DDrDescVarTest, SignedByteReadsItsSignAndWritesOnlyItsBits)
{
    DDrDescVar<signed char> var(vars, "byte", 8, 5, 8, DDrDescVarA::Fixed, MvIfaceStandardLoad,
                                MvDevTypeDigitizer);
    image[5] = static_cast<int32_t>(0xA5A580A5u);
    var.GetFromRaw(image.data());
    EXPECT_EQ(var.Get(), -128);
    image[5] = static_cast<int32_t>(0xA5A5FFA5u);
    var.Set(-128);
    var.PutToRaw(image.data());
    EXPECT_EQ(static_cast<uint32_t>(image[5]), 0xA5A580A5u);
}

TEST_F(DDrDescVarTest, WholeWordFieldKeepsTheSignBit)
{
    DDrDescVar<int32_t> var(vars, "word", 32, 3, 0, DDrDescVarA::Fixed, MvIfaceStandardLoad,
                            MvDevTypeDigitizer);
    image[3] = static_cast<int32_t>(0x80000001u);
    var.GetFromRaw(image.data());
    EXPECT_EQ(static_cast<uint32_t>(var.Get()), 0x80000001u);
    var.Set(static_cast<int32_t>(0xFFFFC000u));
    var.PutToRaw(image.data());
    EXPECT_EQ(static_cast<uint32_t>(image[3]), 0xFFFFC000u);
}

TEST_F(DDrDescVarTest, NarrowFieldInTheMiddleOfAWord)
{
    DDrDescVar<MvIface> var(vars, "nibble", 4, 23, 16, DDrDescVarA::Fixed, MvIfaceStandardLoad,
                            MvDevTypeDigitizer);
    image[23] = static_cast<int32_t>(0x123F4567u);
    var.GetFromRaw(image.data());
    EXPECT_EQ(var.Get(), 15);
    var.Set(static_cast<MvIface>(3));
    var.PutToRaw(image.data());
    EXPECT_EQ(static_cast<uint32_t>(image[23]), 0x12334567u);
}

TEST_F(DDrDescVarTest, BoolReadsAnyBitAndWritesOne)
{
    DDrDescVar<bool> var(vars, "flag", 3, 9, 4, DDrDescVarA::Fixed, MvIfaceStandardLoad, MvDevTypeDigitizer);
    image[9] = 0x40;
    var.GetFromRaw(image.data());
    EXPECT_TRUE(var.Get());
    image[9] = 0;
    var.PutToRaw(image.data());
    EXPECT_EQ(image[9], 0x10);
    var.Clear();
    EXPECT_FALSE(var.Get());
}

TEST_F(DDrDescVarTest, CharactersFillWordsLowByteFirst)
{
    DDrDescVarArray<char> text(vars, "ident", 8, 17, 0, 12, DDrDescVarA::Fixed, false, MvIfaceStandardLoad,
                               MvDevTypeDigitizer);
    const char name[] = "ABCDEFGHIJKL";
    for (int32_t index = 0; index < 12; ++index) {
        text.Set(index, name[index]);
    }
    text.PutToRaw(image.data());
    EXPECT_EQ(static_cast<uint32_t>(image[17]), 0x44434241u);
    EXPECT_EQ(static_cast<uint32_t>(image[18]), 0x48474645u);
    EXPECT_EQ(static_cast<uint32_t>(image[19]), 0x4C4B4A49u);
    EXPECT_EQ(image[20], 0);

    DDrDescVarArray<char> read(vars, "copy", 8, 17, 0, 12, DDrDescVarA::Fixed, false, MvIfaceStandardLoad,
                               MvDevTypeDigitizer);
    read.GetFromRaw(image.data());
    for (int32_t index = 0; index < 12; ++index) {
        EXPECT_EQ(read.Get(index), name[index]);
    }
}

TEST_F(DDrDescVarTest, ShortElementsTakeTwoPerWord)
{
    DDrDescVarArray<int16_t> values(vars, "pairs", 16, 40, 16, 3, DDrDescVarA::Fixed, false,
                                    MvIfaceStandardLoad, MvDevTypeDigitizer);
    image[40] = 0x0000BEEF;
    values.Set(0, -1);
    values.Set(1, 0x1234);
    values.Set(2, 0x5678);
    values.PutToRaw(image.data());
    EXPECT_EQ(static_cast<uint32_t>(image[40]), 0xFFFFBEEFu);
    EXPECT_EQ(static_cast<uint32_t>(image[41]), 0x56781234u);
}

TEST_F(DDrDescVarTest, PlacementKindsDecideRegistration)
{
    DDrDescVarMap standard;
    DDrDescVarMap longLoad;
    DDrDescVarMap generator;
    auto make = [](DDrDescVarMap& map, DDrDescVarA::Type type, int32_t word, MvIface iface,
                   MvDevType devType) {
        return DDrDescVar<int32_t>(map, "var", 32, word, 0, type, iface, devType);
    };
    [[maybe_unused]] const auto onlyLong =
        make(standard, DDrDescVarA::LongLoadOnly, 17, MvIfaceStandardLoad, MvDevTypeDigitizer);
    [[maybe_unused]] const auto longPresent =
        make(longLoad, DDrDescVarA::LongLoadOnly, 17, MvIfaceExtraLongLoad, MvDevTypeDigitizer);
    EXPECT_TRUE(standard.empty());
    EXPECT_EQ(longLoad.count(17 * 32), 1u);

    const auto shifted =
        make(longLoad, DDrDescVarA::ShiftByLongLoad, 22, MvIfaceExtraLongLoad, MvDevTypeDigitizer);
    [[maybe_unused]] const auto unshifted =
        make(standard, DDrDescVarA::ShiftByLongLoad, 22, MvIfaceStandardLoad, MvDevTypeDigitizer);
    EXPECT_EQ(shifted.GetAddressBase(), 27);
    EXPECT_EQ(unshifted.GetAddressBase(), 22);
    EXPECT_EQ(longLoad.count(27 * 32), 1u);

    [[maybe_unused]] const auto g2 =
        make(generator, DDrDescVarA::NoDevType2Or3, 30, MvIfaceStandardLoad, MvDevTypeGeneratorG2);
    [[maybe_unused]] const auto g2Digitizer =
        make(generator, DDrDescVarA::NoDevType2Or3, 31, MvIfaceStandardLoad, MvDevTypeDigitizerGeneratorG2);
    EXPECT_TRUE(generator.empty());
    [[maybe_unused]] const auto digitizer =
        make(generator, DDrDescVarA::NoDevType2Or3, 30, MvIfaceStandardLoad, MvDevTypeDigitizer);
    EXPECT_EQ(generator.size(), 1u);
}

TEST_F(DDrDescVarTest, ALaterVariableAtTheSamePositionTakesTheEntry)
{
    [[maybe_unused]] const auto first = Scalar<int16_t>("first", 16, 30, 0);
    [[maybe_unused]] const auto second = Scalar<int16_t>("second", 16, 30, 0);
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_STREQ(vars.begin()->second->GetName(), "second");
}

TEST_F(DDrDescVarTest, ValueTextsByElementSize)
{
    auto byteVar = Scalar<unsigned char>("b", 8, 1, 0);
    auto shortVar = Scalar<int16_t>("s", 16, 1, 8);
    auto longVar = Scalar<int32_t>("l", 32, 2, 0);
    auto enumVar = Scalar<MvDevType>("e", 16, 3, 0);
    byteVar.Set(0xAB);
    shortVar.Set(-1);
    longVar.Set(1);
    enumVar.Set(MvDevTypeTdc);
    std::string text = ">";
    byteVar.GetValAsString(0, text);
    shortVar.GetValAsString(0, text);
    longVar.GetValAsString(7, text);
    EXPECT_EQ(enumVar.GetValAsString(0, text), ">0xab  0xffff  0x00000001  0x00000004  ");
    EXPECT_EQ(byteVar.GetSizeOf(), 1);
    EXPECT_EQ(shortVar.GetSizeOf(), 2);
    EXPECT_EQ(enumVar.GetSizeOf(), 4);
    const auto flagVar = Scalar<bool>("flag", 1, 4, 0);
    EXPECT_EQ(flagVar.GetSizeOf(), 1);
}

TEST_F(DDrDescVarTest, ArrayTextOfOneElement)
{
    DDrDescVarArray<char> text(vars, "ident", 8, 17, 0, 12, DDrDescVarA::Fixed, false, MvIfaceStandardLoad,
                               MvDevTypeDigitizer);
    text.Set(2, 'K');
    std::string out;
    text.GetValAsString(2, out);
    text.GetValAsString(12, out);
    text.GetValAsString(-1, out);
    EXPECT_EQ(out, "0x4b  ");
    text.Clear();
    EXPECT_EQ(text.Get(2), '\0');
}

} // namespace

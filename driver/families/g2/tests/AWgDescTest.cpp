#include <gtest/gtest.h>

#include "AWgFamily.h"
#include "AWgTestDesc.h"
#include "DDrDescManager.h"
#include "TRcDescKX826.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace {

using Image = std::array<int32_t, 128>;

Image CodedImage(const AWgDesc& desc)
{
    Image image{};
    desc.CodeIntoRaw(image.data());
    return image;
}

struct Word
{
    int32_t index;
    uint32_t value;
};

// Words 88 to 127 of a simulated NF866 written out by hand from the
// section's layout; the words left out hold 0. Words 98 and 100 also hold
// the common descriptor's serial prefix ("NF") and model number (46).
constexpr Word NF866Words[] = {{88, 0x00080101}, {89, 0x00001616},  {90, 0x00000001},  {96, 0x01081001},
                               {97, 0x00020000}, {98, 0x464E},      {100, 0x012E0001}, {101, 200},
                               {102, 0x4},       {104, 0x00695403}, {106, 200000000},  {107, 0x66676903},
                               {112, 0x100},     {113, 0x01030008}, {114, 0x0FA01770}, {118, 0x00010200},
                               {121, 0x100000},  {127, 3}};

uint32_t Expected(const Word* begin, const Word* end, int32_t index)
{
    for (const Word* word = begin; word != end; ++word) {
        if (word->index == index) {
            return word->value;
        }
    }
    return 0;
}

TEST(AWgDesc, BuiltNF866CodesTheGeneratorSectionWordForWord)
{
    const Image image = CodedImage(*MakeAWgDesc("NF866"));
    for (int32_t index = 88; index < 128; ++index) {
        EXPECT_EQ(static_cast<uint32_t>(image[index]),
                  Expected(std::begin(NF866Words), std::end(NF866Words), index))
            << "word " << index;
    }
}

TEST(AWgDesc, NF863WithOptionsChangesItsWords)
{
    const auto desc = MakeAWgDesc("NF863", {77, 13});
    const Image image = CodedImage(*desc);
    EXPECT_EQ(static_cast<uint32_t>(image[88]), 0x01100101u);
    EXPECT_EQ(image[97], 0x800000);
    EXPECT_EQ(image[101], 8000);
    EXPECT_EQ(image[112], 0x300);
    EXPECT_EQ(image[121], 0x200000);
    EXPECT_EQ(desc->GetBoardType(), AWgDesc::BoardTypeNF86x);
}

TEST(AWgDesc, DecodingTheImageGivesEveryItemBack)
{
    const auto built = MakeAWgDesc("NF863", {77, 11});
    const Image image = CodedImage(*built);
    AWgDesc decoded(MvIfaceStandardLoad, MvDevTypeDigitizerGeneratorG2);
    decoded.DecodeFromRaw(image.data());
    for (int32_t item = 0; item < AWgDesc::NbrItems; ++item) {
        const auto which = static_cast<AWgDesc::Item>(item);
        for (int32_t element = 0; element < built->Var(which).GetArraySize(); ++element) {
            EXPECT_EQ(decoded.Get(which, element), built->Get(which, element))
                << built->Var(which).GetName() << "[" << element << "]";
        }
    }
    EXPECT_TRUE(decoded.IsValid());
    EXPECT_TRUE(decoded.IsSameVersion(*built));
}

// On interface 2 "offRange" elements 8 to 13 fall on words 98 and 99, where
// the common descriptor's six-character serial prefix is coded after them
// and wins.
bool SharesTheSerialPrefix(MvIface iface, AWgDesc::Item item, int32_t element)
{
    return iface == MvIfaceExtraLongLoad && item == AWgDesc::OffRange && element >= 8 && element <= 13;
}

// Random values of every item survive coding and decoding on both interface
// kinds, each read back with its width's sign.
TEST(AWgDesc, RandomValuesRoundTripOnBothInterfaces)
{
    // The prefix, not the generator's bytes, is what those words hold.
    const auto named = MakeAWgDesc("NF866", {}, MvIfaceExtraLongLoad);
    const Image coded = CodedImage(*named);
    EXPECT_EQ(coded[98], 0x464E);
    std::mt19937 random(866);
    for (MvIface iface : {MvIfaceStandardLoad, MvIfaceExtraLongLoad}) {
        for (int32_t round = 0; round < 20; ++round) {
            AWgDesc built(iface, MvDevTypeDigitizerGeneratorG2);
            for (int32_t item = 0; item < AWgDesc::NbrItems; ++item) {
                const auto which = static_cast<AWgDesc::Item>(item);
                for (int32_t element = 0; element < built.Var(which).GetArraySize(); ++element) {
                    built.Set(which, static_cast<int32_t>(random()), element);
                }
            }
            Image image{};
            built.CodeIntoRaw(image.data());
            AWgDesc decoded(iface, MvDevTypeDigitizerGeneratorG2);
            decoded.DecodeFromRaw(image.data());
            for (int32_t item = 0; item < AWgDesc::NbrItems; ++item) {
                const auto which = static_cast<AWgDesc::Item>(item);
                const DDrDescVarA& var = built.Var(which);
                const bool inImage = var.GetAddressBase() < DDrDescVarA::NbrRawWords;
                for (int32_t element = 0; element < var.GetArraySize(); ++element) {
                    if (SharesTheSerialPrefix(iface, which, element)) {
                        continue;
                    }
                    const int32_t width = var.GetNbBits();
                    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
                    const auto bits = static_cast<uint32_t>(built.Get(which, element)) & mask;
                    EXPECT_EQ(static_cast<uint32_t>(decoded.Get(which, element)) & mask, inImage ? bits : 0u)
                        << var.GetName() << "[" << element << "] on interface " << iface;
                }
            }
        }
    }
}

TEST(AWgDesc, InterfaceKind2MovesEveryItemFiveWordsUp)
{
    const auto desc = MakeAWgDesc("NF866", {}, MvIfaceExtraLongLoad);
    const Image image = CodedImage(*desc);
    EXPECT_EQ(desc->Var(AWgDesc::NbrChan).GetAddressBase(), 93);
    EXPECT_EQ((image[93] >> 8) & 0xFF, 1);
    EXPECT_EQ(static_cast<uint32_t>(image[101]), 0x01081001u);
    EXPECT_EQ(image[126], 0x100000);

    // Word 132 lies outside the image: the version is not written and reads 0.
    AWgDesc decoded(MvIfaceExtraLongLoad, MvDevTypeDigitizerGeneratorG2);
    decoded.DecodeFromRaw(image.data());
    EXPECT_EQ(decoded.Get(AWgDesc::NbrChan), 1);
    EXPECT_EQ(decoded.Get(AWgDesc::AwgVersn), 0);
    std::string version;
    decoded.GetEepromVersion(version);
    EXPECT_EQ(version.substr(version.size() - 4), "-G00");
}

TEST(AWgDesc, ArraysCrossIntoTheNextWord)
{
    Image image = CodedImage(*MakeAWgDesc("NF866"));
    image[104] = static_cast<int32_t>(0x11000000u | 0x00695403u);
    image[105] = 0x44332222;
    image[108] = 0x7F;
    image[88] = static_cast<int32_t>(0xFFFF0101u);
    AWgDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizerGeneratorG2);
    desc.DecodeFromRaw(image.data());
    EXPECT_EQ(desc.Get(AWgDesc::CommGR, 0), 0x11);
    EXPECT_EQ(desc.Get(AWgDesc::CommGR, 1), 0x22);
    EXPECT_EQ(desc.Get(AWgDesc::CommGR, 4), 0x44);
    EXPECT_EQ(desc.Get(AWgDesc::DacGR, 3), 0x7F);
    EXPECT_EQ(desc.Get(AWgDesc::DacGR, 2), 102);
    // 8-bit items are signed.
    EXPECT_EQ(desc.Get(AWgDesc::Coupl), -1);
    EXPECT_EQ(desc.Get(AWgDesc::VarGain), -1);
}

TEST(AWgDesc, ValidityNeedsGeneratorFrontEndAndTimebaseTypes)
{
    const auto good = MakeAWgDesc("NF866");
    EXPECT_TRUE(good->IsValid());
    EXPECT_TRUE(good->IsSupported());
    for (AWgDesc::Item item : {AWgDesc::GenType, AWgDesc::FeType, AWgDesc::TbType}) {
        Image image = CodedImage(*good);
        AWgDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizerGeneratorG2);
        desc.DecodeFromRaw(image.data());
        desc.Set(item, 2);
        EXPECT_FALSE(desc.IsValid()) << desc.Var(item).GetName();
        EXPECT_FALSE(desc.IsSupported());
    }
}

TEST(AWgDesc, MemoryOptionsAnswerByTheMemorySize)
{
    const auto desc = MakeAWgDesc("NF866", {11});
    auto present = [&desc](uint32_t code) { return desc->IsOptionPresent(DDrModelList::GetOption(code)); };
    EXPECT_TRUE(present(11));
    EXPECT_FALSE(present(10));
    EXPECT_EQ(desc->Get(AWgDesc::MaxSegs), 4000);
    desc->AddOption(DDrModelList::GetOption(12));
    EXPECT_FALSE(present(11));
    EXPECT_TRUE(present(12));
    EXPECT_EQ(desc->Get(AWgDesc::MaxSegs), 8000);
    EXPECT_FALSE(present(52));
    EXPECT_FALSE(present(54));
    EXPECT_FALSE(present(77));
    desc->AddOption(DDrModelList::GetOption(52));
    desc->AddOption(DDrModelList::GetOption(54));
    desc->AddOption(DDrModelList::GetOption(77));
    EXPECT_TRUE(present(52));
    EXPECT_TRUE(present(54));
    EXPECT_TRUE(present(77));
    EXPECT_EQ(desc->Get(AWgDesc::VarGain), 1);
}

TEST(AWgDesc, VersionTextAndComparison)
{
    const auto desc = MakeAWgDesc("NF866");
    std::string text;
    desc->GetEepromVersion(text);
    EXPECT_EQ(text.substr(text.size() - 4), "-G03");
    desc->Set(AWgDesc::AwgVersn, 12);
    text.clear();
    desc->GetEepromVersion(text);
    EXPECT_EQ(text.substr(text.size() - 4), "-G12");
    EXPECT_FALSE(desc->IsSameVersion(*MakeAWgDesc("NF866")));

    TRcDescKX826 digitizer(MvIfaceStandardLoad, MvDevTypeDigitizer);
    EXPECT_FALSE(MakeAWgDesc("NF866")->IsSameVersion(digitizer));
}

TEST(AWgFamily, RegisterMakesGeneratorDescriptorsForKind10)
{
    AWgFamily::Register();
    const auto desc =
        DDrDescManager::new_DDrDesc("NF", 7, 3, DDrModelList::GetModelFromName("NF863"), nullptr, nullptr);
    const auto* generator = dynamic_cast<const AWgDesc*>(desc.get());
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->Get(AWgDesc::NbrTrig), 3);

    const Image image = CodedImage(*generator);
    const auto decoded = DDrDescManager::new_DDrDesc(image.data());
    EXPECT_NE(dynamic_cast<const AWgDesc*>(decoded.get()), nullptr);
}

} // namespace

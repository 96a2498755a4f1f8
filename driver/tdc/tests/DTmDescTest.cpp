#include <gtest/gtest.h>

#include "DDrDescManager.h"
#include "DDrModel.h"
#include "DDrModelList.h"
#include "DTmDesc.h"
#include "DTmFamily.h"
#include "MvModelOption.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr std::array<uint8_t, 13> Corrections = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFE};

std::unique_ptr<DTmDesc> Built(const char* model, MvIface iface = MvIfaceExtraLongLoad,
                               const uint8_t* corrections = nullptr)
{
    auto desc = std::make_unique<DTmDesc>(iface, MvDevTypeTdc);
    desc->BuildConfiguration("JR", 1234, 3, DDrModelList::GetModelFromName(model), corrections, nullptr);
    return desc;
}

using Image = std::array<int32_t, 128>;

Image CodedImage(const DTmDesc& desc)
{
    Image image{};
    desc.CodeIntoRaw(image.data());
    return image;
}

// The instrument section of a built JR576 on interface 2, word by word, five
// words above the declared addresses.
TEST(DTmDesc, BuiltJR576CodesItsSectionFiveWordsUp)
{
    const auto desc = Built("JR576", MvIfaceExtraLongLoad, Corrections.data());
    const Image image = CodedImage(*desc);
    EXPECT_EQ(image[29], 0x00);
    EXPECT_EQ(image[30], 0x000C0601);
    EXPECT_EQ(image[31], 0x00);
    EXPECT_EQ(image[45], 0x0101);
    EXPECT_EQ(image[57], 0x0201);
    EXPECT_EQ(static_cast<uint32_t>(image[61]), 0x04030201u);
    EXPECT_EQ(static_cast<uint32_t>(image[62]), 0x08070605u);
    EXPECT_EQ(static_cast<uint32_t>(image[63]), 0x0C0B0A09u);
    EXPECT_EQ(image[64], 0xFE);
    EXPECT_EQ(image[69], 0x400);
    EXPECT_EQ(image[70], 0x10000);
    EXPECT_EQ(image[71], 0x808);
    EXPECT_EQ(image[72], 0);
    EXPECT_EQ(image[73], 1);
    EXPECT_EQ(image[84], 2);

    DTmDesc decoded(MvIfaceExtraLongLoad, MvDevTypeTdc);
    decoded.DecodeFromRaw(image.data());
    EXPECT_EQ(decoded.GetDTmModelId(), DTmDesc::ModelJR576);
    EXPECT_EQ(decoded.GetNbrInputs(), 6);
    EXPECT_EQ(decoded.GetNbrTimings(), 12);
    EXPECT_EQ(decoded.GetInputType(), 1);
    EXPECT_TRUE(decoded.GetMemTest());
    EXPECT_EQ(decoded.GetNbrDevs(0), 1);
    EXPECT_EQ(decoded.GetlogDevType(0), MvFPGATypeXC2VP20);
    EXPECT_EQ(decoded.GetlogDevRegs(0), 2);
    EXPECT_EQ(decoded.GetlogDevProg(0), 1);
    EXPECT_EQ(decoded.GetDtmVersion(), 2);
    std::array<uint8_t, 13> back{};
    EXPECT_EQ(decoded.GetTdcCorrections(back.data(), 13), 13);
    EXPECT_EQ(back, Corrections);
    EXPECT_EQ(CodedImage(decoded), image);
}

// On interface 0 the words are those declared: a section written into words
// 24-79 by hand decodes there, and the interface-2 descriptor does not see it.
TEST(DTmDesc, InterfaceZeroReadsTheDeclaredWords)
{
    Image image{};
    image[24] = 0x03;
    image[25] = 0x050C0C02;
    image[26] = 0x07;
    image[56] = static_cast<int32_t>(0xDDCCBBAAu);
    image[59] = 0x11;
    image[64] = 0x700;
    image[65] = static_cast<int32_t>(0xF3210000u);
    image[66] = static_cast<int32_t>((5 | 1 << 10) | (9 | 3 << 10) << 16);
    image[67] = static_cast<int32_t>((13 | 7 << 10) << 16);
    image[68] = 0x02010002;
    image[79] = 0xBEEF;
    DTmDesc plain(MvIfaceStandardLoad, MvDevTypeTdc);
    plain.DecodeFromRaw(image.data());
    EXPECT_EQ(plain.WhichDTm(), 3);
    EXPECT_EQ(plain.GetInputType(), 2);
    EXPECT_EQ(plain.GetNbrInputs(), 12);
    EXPECT_EQ(plain.GetNbrTimings(), 12);
    EXPECT_EQ(plain.GetCorrection(0), 0xAA);
    EXPECT_EQ(plain.GetCorrection(3), 0xDD);
    EXPECT_EQ(plain.GetCorrection(12), 0x11);
    EXPECT_TRUE(plain.GetMemTest());
    EXPECT_EQ(plain.GetNbrDevs(0), 1);
    EXPECT_EQ(plain.GetNbrDevs(1), 2);
    EXPECT_EQ(plain.GetNbrDevs(2), 3);
    EXPECT_EQ(plain.GetNbrDevs(3), 15);
    EXPECT_EQ(plain.GetlogDevType(0), 5);
    EXPECT_EQ(plain.GetlogDevRegs(0), 1);
    EXPECT_EQ(plain.GetlogDevType(1), 9);
    EXPECT_EQ(plain.GetlogDevRegs(1), 3);
    EXPECT_EQ(plain.GetlogDevType(3), 13);
    EXPECT_EQ(plain.GetlogDevRegs(3), 7);
    EXPECT_EQ(plain.GetlogDevProg(1), 0);
    EXPECT_EQ(plain.GetlogDevProg(2), 1);
    EXPECT_EQ(plain.GetlogDevProg(3), 2);
    EXPECT_EQ(plain.GetDtmVersion(), static_cast<int16_t>(0xBEEF));
    EXPECT_FALSE(plain.IsValid());
    EXPECT_FALSE(plain.IsSupported());
    EXPECT_EQ(CodedImage(plain)[79], 0xBEEF);

    DTmDesc shifted(MvIfaceExtraLongLoad, MvDevTypeTdc);
    shifted.DecodeFromRaw(image.data());
    EXPECT_EQ(shifted.WhichDTm(), 0);
    EXPECT_EQ(shifted.GetNbrInputs(), 0);
    EXPECT_EQ(shifted.GetlogDevType(4), 0);
    EXPECT_EQ(shifted.GetlogDevRegs(-1), 0);
    // Nothing names a model: every mode query declines.
    uint32_t untouched = 77;
    EXPECT_EQ(shifted.GetModeAcqSupported(&untouched), -1);
    EXPECT_EQ(shifted.GetModeAcqDefault(&untouched), -1);
    EXPECT_EQ(untouched, 77u);
    EXPECT_FALSE(shifted.GetSingleShotSupported());
}

struct ModelModes
{
    const char* model;
    uint32_t supported;
    uint32_t defaultMode;
    bool singleShot;
    int8_t inputs;
    bool memTest;
};

TEST(DTmDesc, ModelsAndTheirModes)
{
    const ModelModes table[] = {
        {"JR596", 0x80000001u, 1, true, 12, false},
        {"JR576", 0x80000002u, 2, false, 6, true},
        {"JR598", 1, 1, true, 12, false},
    };
    for (const ModelModes& row : table) {
        SCOPED_TRACE(row.model);
        const auto desc = Built(row.model);
        uint32_t mode = 0;
        EXPECT_EQ(desc->GetModeAcqSupported(&mode), 0);
        EXPECT_EQ(mode, row.supported);
        EXPECT_EQ(desc->GetModeAcqDefault(&mode), 0);
        EXPECT_EQ(mode, row.defaultMode);
        EXPECT_EQ(desc->GetSingleShotSupported(), row.singleShot);
        EXPECT_EQ(desc->GetNbrInputs(), row.inputs);
        EXPECT_EQ(desc->GetMemTest(), row.memTest);
        EXPECT_EQ(desc->GetBoardType(), -8);
        EXPECT_EQ(desc->GetMemorySize(), 0u);
        EXPECT_EQ(desc->GetModeAcqSupported(nullptr), 0);
    }
}

struct ReadCase
{
    const char* model;
    uint32_t acqMode;
    int32_t result;
    uint32_t readModes;
};

TEST(DTmDesc, ReadModesOfEachAcquisitionMode)
{
    const ReadCase table[] = {
        {"JR596", 1, 0, 0x40000001u},
        {"JR598", 1, 0, 0x40000001u},
        {"JR576", 1, -1, 0},
        {"JR576", 2, 0, 2},
        {"JR596", 2, -1, 0},
        {"JR596", 0x80000000u, 0, 0x80000000u},
        {"JR598", 0x80000000u, 0, 0x80000000u},
        {"JR576", 0x80000000u, 0, 0x80000000u},
        {"JR596", 4, -1, 0},
    };
    for (const ReadCase& row : table) {
        SCOPED_TRACE(std::string(row.model) + " " + std::to_string(row.acqMode));
        uint32_t out = 0xABCD;
        EXPECT_EQ(Built(row.model)->GetModeReadSupported(row.acqMode, &out), row.result);
        EXPECT_EQ(out, row.result == 0 ? row.readModes : 0xABCDu);
    }
}

struct LoadCase
{
    const char* model;
    uint32_t acqMode;
    uint32_t readModes;
    int32_t routine;
};

TEST(DTmDesc, LoadRoutineWantsExactlyOneReadMode)
{
    const LoadCase table[] = {
        {"JR596", 1, 1, 2},
        {"JR596", 1, 0x40000000u, 2},
        {"JR596", 1, 0x40000001u, -1},
        {"JR598", 1, 1, 3},
        {"JR598", 1, 0x40000000u, 3},
        {"JR576", 2, 2, 4},
        {"JR576", 1, 1, -1},
        {"JR596", 0x80000000u, 0x80000000u, 1},
        {"JR576", 0x80000000u, 0x80000000u, 1},
        {"JR598", 0x80000000u, 0x80000000u, -1},
        {"JR596", 0x80000000u, 0x80000001u, -1},
    };
    for (const LoadCase& row : table) {
        SCOPED_TRACE(std::string(row.model) + " " + std::to_string(row.readModes));
        int32_t out = 99;
        EXPECT_EQ(Built(row.model)->GetModeLoad(row.acqMode, row.readModes, &out),
                  row.routine == -1 ? -1 : 0);
        EXPECT_EQ(out, row.routine == -1 ? 99 : row.routine);
    }
}

TEST(DTmDesc, MemoryOptionsAreKeptByTheDescriptorOnly)
{
    auto desc = Built("JR596");
    const MvModelOption m8{13, "M8M", 8388608};
    const MvModelOption m32{15, "M32M", 33554432};
    EXPECT_FALSE(desc->IsOptionPresent(m8));
    desc->AddOption(m8);
    EXPECT_EQ(desc->GetMemorySize(), 0x800000u);
    EXPECT_TRUE(desc->IsOptionPresent(m8));
    EXPECT_FALSE(desc->IsOptionPresent(m32));
    desc->AddOption(m32);
    EXPECT_FALSE(desc->IsOptionPresent(m8));
    EXPECT_TRUE(desc->IsOptionPresent(m32));

    // A decoded module keeps no memory size, whatever the image held.
    DTmDesc decoded(MvIfaceExtraLongLoad, MvDevTypeTdc);
    decoded.DecodeFromRaw(CodedImage(*desc).data());
    EXPECT_FALSE(decoded.IsOptionPresent(m32));
    EXPECT_EQ(decoded.GetMemorySize(), 0u);
}

TEST(DTmDesc, OtherModelsGetOnlyTheirCorrections)
{
    const auto other = Built("KX823", MvIfaceExtraLongLoad, Corrections.data());
    EXPECT_EQ(other->GetDTmModelId(), 0);
    EXPECT_EQ(other->GetNbrInputs(), 0);
    EXPECT_EQ(other->GetDtmVersion(), 0);
    EXPECT_EQ(other->GetCorrection(12), 0xFE);
    const auto none = Built("JR598");
    EXPECT_EQ(none->GetCorrection(0), 0);
    uint8_t bytes[13] = {};
    EXPECT_EQ(none->GetTdcCorrections(bytes, 5), 5);
    EXPECT_EQ(none->GetTdcCorrections(nullptr, 13), 0);
    EXPECT_EQ(none->GetTdcCorrections(bytes, -1), 0);
    // A descriptor of another class has no correction bytes.
    const DDrDescPCI plain(MvIfaceExtraLongLoad, MvDevTypeTdc);
    EXPECT_EQ(plain.GetTdcCorrections(bytes, 13), 0);
}

TEST(DTmDesc, VersionsAndInformationTexts)
{
    const auto desc = Built("JR596", MvIfaceExtraLongLoad, Corrections.data());
    std::string version;
    desc->GetEepromVersion(version);
    ASSERT_GE(version.size(), 4u);
    EXPECT_EQ(version.substr(version.size() - 4), "-T02");
    std::string infos;
    desc->GetEepromInfos(infos);
    EXPECT_EQ(infos, "correctP 01 02 03 04 05 06 07 08 09 0a 0b 0c fe\n"
                     "inputType   1  nbrInputs 12  nbrTimings      12  coupling 0\n"
                     "genType     0  tbType     1  chanInterleave   1  trType   1  nbrExtTrig 2\n"
                     "batBackup  no  pxiReg    no  VersionDTmEEPROM 2");

    const auto other = Built("JR576");
    EXPECT_TRUE(desc->IsSameVersion(*other));
    DDrDescPCI plain(MvIfaceExtraLongLoad, MvDevTypeTdc);
    EXPECT_FALSE(desc->IsSameVersion(plain));
}

TEST(DTmDesc, FactoryMakesItForDescriptorKind8)
{
    const auto previous = DDrDescManager::RegisterKind(DTmFamily::DescKindTDC, nullptr);
    DTmFamily::Register();
    const auto made = DDrDescManager::new_DDrDesc("JR", 5, 1, DDrModelList::GetModelFromName("JR598"),
                                                  Corrections.data(), nullptr);
    const auto* desc = dynamic_cast<const DTmDesc*>(made.get());
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->GetDTmModelId(), DTmDesc::ModelJR598);
    EXPECT_EQ(desc->GetCorrection(1), 2);
    const Image image = CodedImage(*desc);
    const auto decoded = DDrDescManager::new_DDrDesc(image.data());
    ASSERT_NE(dynamic_cast<const DTmDesc*>(decoded.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const DTmDesc&>(*decoded).GetDTmModelId(), DTmDesc::ModelJR598);
    EXPECT_TRUE(decoded->IsSupported());
    DDrDescManager::RegisterKind(DTmFamily::DescKindTDC, previous);
}

} // namespace

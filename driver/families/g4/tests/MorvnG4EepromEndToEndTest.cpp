// The EEPROM images of the GLT9066 and third-generation generator models,
// built and explained through the exported service functions only, as the
// programming tools of a site do.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "DDrIOInterface.h"
#include "MvDrvA0Eeprom.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"

namespace {

using Image = std::array<ViInt32, 128>;

struct ModelRow
{
    ViUInt32 model;
    int trcVersn;
    // -1: the model table leaves it to the timebase builder.
    int tbType;
    bool generator;
};

// The descriptor versions and timebase types the model tables give.
constexpr ModelRow Rows[] = {
    {77, 11, -1, false}, {78, 7, 12, false}, {79, 10, 12, false}, {80, 8, -1, false},
    {81, 3, 7, true},    {82, 4, 7, true},   {83, 10, -1, true},
};

class MorvnG4EepromEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MvDrvLibrary::Register();
        ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), 0);
        ViInt32 key = 0;
        Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &key);
    }
    void TearDown() override { DDrIOInterface::Delete(false); }

    static std::string AllWords(const Image& image)
    {
        std::string all;
        for (ViUInt32 word = 0; word < image.size(); ++word) {
            char text[512] = {};
            EXPECT_EQ(VI_SUCCESS, MorvnA0_eepromGetVarsInfo(image.data(), 512, word, text, sizeof text));
            all += text;
            all += '\n';
        }
        return all;
    }

    static std::string Hex(const char* format, int value)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }
};

TEST_F(MorvnG4EepromEndToEndTest, TheImagesOfModels77To83CarryTheModelValues)
{
    for (const ModelRow& row : Rows) {
        SCOPED_TRACE(row.model);
        Image image{};
        ViInt32 serialAddress = 0;
        const ViUInt8 corrections[13] = {};
        ASSERT_EQ(VI_SUCCESS, MorvnA0_eepromBuildEx(row.model, "GL", 9066, 0, "", corrections, nullptr,
                                                    image.data(), 512, &serialAddress));
        const std::string words = AllWords(image);
        EXPECT_NE(std::string::npos, words.find(Hex("trcVersn=0x%.4x", row.trcVersn))) << words;
        if (row.tbType >= 0) {
            EXPECT_NE(std::string::npos, words.find(Hex("tbType=0x%.8x", row.tbType))) << words;
        }
        EXPECT_EQ(row.generator, words.find("genType=0x00000001") != std::string::npos) << words;
        EXPECT_EQ(row.generator, words.find("genVersn=0x0001") != std::string::npos) << words;

        ViInt32 model = 0;
        ViInt32 serialNumber = 0;
        ViInt32 cpld = 0;
        char serial[8] = {};
        char options[64] = {};
        char tdc[13] = {};
        char version[32] = {};
        ASSERT_EQ(VI_SUCCESS, MorvnA0_eepromInterpretEx(image.data(), 512, &model, serial, sizeof serial,
                                                        &serialNumber, &cpld, options, sizeof options, tdc,
                                                        sizeof tdc, nullptr, 0, version, sizeof version));
        EXPECT_EQ(static_cast<ViInt32>(row.model), model);
        EXPECT_EQ(9066, serialNumber);

        char layout[64] = {};
        ASSERT_EQ(VI_SUCCESS, MorvnA0_eepromGetInfo(row.model, 0, layout, sizeof layout));
        const std::string text = layout;
        EXPECT_EQ(row.generator, text.size() > 4 && text.compare(text.size() - 4, 4, "-G01") == 0) << text;
        EXPECT_EQ(text, std::string(version));
    }
}

TEST_F(MorvnG4EepromEndToEndTest, TheGeneratorOptionComesBackFromItsImage)
{
    Image image{};
    ViInt32 serialAddress = 0;
    const ViUInt8 corrections[13] = {};
    ASSERT_EQ(VI_SUCCESS, MorvnA0_eepromBuildEx(82, "GL", 12, 0, "NBSFDR", corrections, nullptr, image.data(),
                                                512, &serialAddress));
    const std::string words = AllWords(image);
    EXPECT_NE(std::string::npos, words.find("NBSFDR=0x01")) << words;
    EXPECT_NE(std::string::npos, words.find("genMemory=0x00020000")) << words;
    ViInt32 model = 0;
    ViInt32 serialNumber = 0;
    ViInt32 cpld = 0;
    char serial[8] = {};
    char options[64] = {};
    char tdc[13] = {};
    ASSERT_EQ(VI_SUCCESS, MorvnA0_eepromInterpretEx(image.data(), 512, &model, serial, sizeof serial,
                                                    &serialNumber, &cpld, options, sizeof options, tdc,
                                                    sizeof tdc, nullptr, 0, nullptr, 0));
    EXPECT_NE(std::string::npos, std::string(options).find("NBSFDR")) << options;
}

} // namespace

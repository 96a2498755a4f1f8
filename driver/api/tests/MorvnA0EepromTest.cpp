#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "MvAttributes.h"
#include "MvDrvA0Eeprom.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_eepromApiLines;

ViInt32 CollectEepromApiLine(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_eepromApiLines.emplace_back(line);
    return 0;
}

constexpr ViUInt32 KV360 = 1;  // keeps its CPLD number, lists M2M and M8M
constexpr ViUInt32 KX858 = 53; // keeps no CPLD number
constexpr ViUInt32 JR596 = 88; // time-to-digital converter

using Image = std::array<ViInt32, 128>;
using Corrections = std::array<ViUInt8, 13>;

constexpr Corrections SomeCorrections{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFE};

} // namespace

// The image functions work without a module; the I/O interface is made anew
// for every test, so the safety lock starts engaged.
class MorvnA0EepromTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), 0); }
    void TearDown() override { DDrIOInterface::Delete(false); }

    static void ReleaseLock()
    {
        ViInt32 version = 0;
        Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &version);
        ASSERT_FALSE(DDrIOInterface::Get()->IsSafetyLockOn());
    }

    static ViStatus Build(ViUInt32 model, const char* serial, ViUInt32 number, ViUInt32 cpld,
                          const char* options, Image& image, const Corrections& corrections = Corrections{})
    {
        ViInt32 address = 0;
        return MorvnA0_eepromBuildEx(model, serial, number, cpld, options, corrections.data(), nullptr,
                                     image.data(), 512, &address);
    }

    struct Interpreted
    {
        ViStatus status = 0;
        ViInt32 model = -9;
        ViInt32 serialNumber = -9;
        ViInt32 cpld = -9;
        std::string serial;
        std::string options;
        std::string version;
        Corrections corrections{};
    };

    static Interpreted Interpret(const Image& image)
    {
        Interpreted result;
        char serial[16] = {};
        char options[256] = {};
        char version[32] = {};
        result.status = MorvnA0_eepromInterpretEx(image.data(), 512, &result.model, serial, sizeof serial,
                                                  &result.serialNumber, &result.cpld, options, sizeof options,
                                                  reinterpret_cast<ViChar*>(result.corrections.data()), 13,
                                                  nullptr, 0, version, sizeof version);
        result.serial = serial;
        result.options = options;
        result.version = version;
        return result;
    }

    static std::string LayoutVersion(ViUInt32 model)
    {
        char text[32] = {};
        EXPECT_EQ(MorvnA0_eepromGetInfo(model, 0, text, sizeof text), 0);
        return text;
    }
};

TEST_F(MorvnA0EepromTest, ArgumentsAreCheckedInOrderBeforeTheLock)
{
    Image image{};
    ViInt32 address = 0;
    ViInt32 value = 0;
    char text[64];
    char corrections[13];
    MvModelInfo info{};
    const ViUInt8* bytes = SomeCorrections.data();
    struct Row
    {
        const char* what;
        ViStatus status;
        ViStatus expected;
    };
    const Row rows[] = {
        {"build model 92",
         MorvnA0_eepromBuildEx(92, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
         VI_ERROR_PARAMETER1},
        {"build serial text",
         MorvnA0_eepromBuildEx(1, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
         VI_ERROR_PARAMETER2},
        {"build serial number",
         MorvnA0_eepromBuildEx(1, "CH", 0x3FFFFFFE, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
         VI_ERROR_PARAMETER3},
        {"build negative serial number",
         MorvnA0_eepromBuildEx(1, "CH", static_cast<ViUInt32>(-1), 0, nullptr, bytes, nullptr, image.data(),
                               512, &address),
         VI_ERROR_PARAMETER3},
        {"build corrections on a digitizer",
         MorvnA0_eepromBuildEx(KX858, "CH", 0x3FFFFFFD, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
         VI_ERROR_PARAMETER6},
        {"build image", MorvnA0_eepromBuildEx(1, "CH", 0, 0, nullptr, bytes, nullptr, nullptr, 0, nullptr),
         VI_ERROR_PARAMETER8},
        {"build image size 511",
         MorvnA0_eepromBuildEx(1, "CH", 0, 0, nullptr, bytes, nullptr, image.data(), 511, nullptr),
         MORVANE_ERROR_PARAMETER9},
        {"build image size 516",
         MorvnA0_eepromBuildEx(1, "CH", 0, 0, nullptr, bytes, nullptr, image.data(), 516, nullptr),
         MORVANE_ERROR_PARAMETER9},
        {"build address",
         MorvnA0_eepromBuildEx(1, "CH", 0, 0, nullptr, bytes, nullptr, image.data(), 515, nullptr),
         MORVANE_ERROR_PARAMETER10},
        {"build lock before the CPLD number",
         MorvnA0_eepromBuildEx(KV360, "CH", 0, 1000000000, nullptr, bytes, nullptr, image.data(), 512,
                               &address),
         MORVANE_ERROR_NO_ACCESS},
        {"interpret image",
         MorvnA0_eepromInterpretEx(nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                   nullptr, 0, nullptr, 0),
         VI_ERROR_PARAMETER1},
        {"interpret size",
         MorvnA0_eepromInterpretEx(image.data(), 511, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0,
                                   nullptr, 0, nullptr, 0, nullptr, 0),
         VI_ERROR_PARAMETER2},
        {"interpret model",
         MorvnA0_eepromInterpretEx(image.data(), 512, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0,
                                   nullptr, 0, nullptr, 0, nullptr, 0),
         VI_ERROR_PARAMETER3},
        {"interpret serial text",
         MorvnA0_eepromInterpretEx(image.data(), 512, &value, nullptr, 0, nullptr, nullptr, nullptr, 0,
                                   nullptr, 0, nullptr, 0, nullptr, 0),
         VI_ERROR_PARAMETER4},
        {"interpret serial number",
         MorvnA0_eepromInterpretEx(image.data(), 512, &value, text, 0, nullptr, nullptr, nullptr, 0, nullptr,
                                   0, nullptr, 0, nullptr, 0),
         VI_ERROR_PARAMETER6},
        {"interpret CPLD",
         MorvnA0_eepromInterpretEx(image.data(), 512, &value, text, 0, &value, nullptr, nullptr, 0, nullptr,
                                   0, nullptr, 0, nullptr, 0),
         VI_ERROR_PARAMETER7},
        {"interpret options",
         MorvnA0_eepromInterpretEx(image.data(), 512, &value, text, 0, &value, &value, nullptr, 0, nullptr, 0,
                                   nullptr, 0, nullptr, 0),
         VI_ERROR_PARAMETER8},
        {"interpret corrections",
         MorvnA0_eepromInterpretEx(image.data(), 512, &value, text, 0, &value, &value, text, 0, nullptr, 0,
                                   nullptr, 0, nullptr, 0),
         MORVANE_ERROR_PARAMETER10},
        {"interpret corrections size",
         MorvnA0_eepromInterpretEx(image.data(), 512, &value, text, 0, &value, &value, text, 0, corrections,
                                   12, nullptr, 0, nullptr, 0),
         MORVANE_ERROR_PARAMETER11},
        {"interpret lock",
         MorvnA0_eepromInterpretEx(image.data(), 512, &value, text, 0, &value, &value, text, 0, corrections,
                                   13, nullptr, 0, nullptr, 0),
         MORVANE_ERROR_NO_ACCESS},
        {"vars image", MorvnA0_eepromGetVarsInfo(nullptr, 0, 0, nullptr, 0), VI_ERROR_PARAMETER1},
        {"vars size", MorvnA0_eepromGetVarsInfo(image.data(), 511, 0, nullptr, 0), VI_ERROR_PARAMETER2},
        {"vars word 512", MorvnA0_eepromGetVarsInfo(image.data(), 512, 512, text, 64), VI_ERROR_PARAMETER3},
        {"vars text", MorvnA0_eepromGetVarsInfo(image.data(), 512, 511, nullptr, 64), VI_ERROR_PARAMETER4},
        {"vars lock", MorvnA0_eepromGetVarsInfo(image.data(), 512, 511, text, 64), MORVANE_ERROR_NO_ACCESS},
        {"info model", MorvnA0_eepromGetInfo(92, 1, nullptr, 0), VI_ERROR_PARAMETER1},
        {"info reserved", MorvnA0_eepromGetInfo(1, 1, nullptr, 0), VI_ERROR_PARAMETER2},
        {"info text", MorvnA0_eepromGetInfo(1, 0, nullptr, 0), VI_ERROR_PARAMETER3},
        {"info size 0", MorvnA0_eepromGetInfo(1, 0, text, 0), VI_ERROR_PARAMETER4},
        {"info size negative", MorvnA0_eepromGetInfo(1, 0, text, -5), VI_ERROR_PARAMETER4},
        {"info without lock", MorvnA0_eepromGetInfo(1, 0, text, 64), VI_SUCCESS},
        {"model 92", MorvnA0_eepromGetMvModel(92, nullptr, nullptr, 0), VI_ERROR_PARAMETER1},
        {"model record", MorvnA0_eepromGetMvModel(1, nullptr, nullptr, 0), VI_ERROR_PARAMETER2},
        {"model names", MorvnA0_eepromGetMvModel(1, &info, nullptr, 0), VI_ERROR_PARAMETER3},
        {"model lock", MorvnA0_eepromGetMvModel(1, &info, text, 64), MORVANE_ERROR_NO_ACCESS},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, row.expected) << row.what;
    }
    EXPECT_EQ(image, Image{}) << "nothing is built while the lock is on";
}

TEST_F(MorvnA0EepromTest, TheCpldNumberIsCheckedOnlyForModelsThatKeepIt)
{
    ReleaseLock();
    Image image{};
    EXPECT_EQ(Build(KV360, "CH", 1, 1000000000, nullptr, image), VI_ERROR_PARAMETER4);
    EXPECT_EQ(Build(KV360, "CH", 1, 999999999, nullptr, image), VI_SUCCESS);
    EXPECT_EQ(Interpret(image).cpld, 32767);
    EXPECT_EQ(Build(KV360, "CH", 1, 40000, nullptr, image), VI_SUCCESS);
    EXPECT_EQ(Interpret(image).cpld, 32767);
    EXPECT_EQ(Build(KX858, "CH", 1, 1000000000, nullptr, image), VI_SUCCESS);
    EXPECT_EQ(Interpret(image).cpld, -1);
}

TEST_F(MorvnA0EepromTest, AnImageBuiltFromAModelInterpretsBackToIt)
{
    ReleaseLock();
    struct Row
    {
        ViUInt32 model;
        const char* serial;
        ViUInt32 number;
        ViUInt32 cpld;
        const char* options;
        ViInt32 expectedCpld;
        const char* expectedOptions;
        ViStatus expectedStatus;
    };
    const Row rows[] = {
        {KV360, "CH", 1234, 77, "M8M", 77, "M8M", VI_SUCCESS},
        {KV360, "AB1234", 0x3FFFFFFD, 0, "M2M, NoSuchOption", 0, "M2M",
         MORVANE_WARN_SIMOPTION_STRING_UNKNOWN},
        {KV360, "XY", 7, 5, "M2M NoZKBus", 5, "M2M", MORVANE_WARN_SIMOPTION_STRING_UNKNOWN},
        // Option names written one per line by a program that ends its lines
        // with a carriage return and a line feed, or a carriage return alone.
        {KV360, "CR", 8, 6, "M2M\r\n", 6, "M2M", VI_SUCCESS},
        {KV360, "CRONLY", 9, 4, "\rM8M\r", 4, "M8M", VI_SUCCESS},
        {KX858, "CH000", 42, 9, nullptr, -1, "", VI_SUCCESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.serial);
        Image image{};
        ViInt32 address = -1;
        EXPECT_EQ(MorvnA0_eepromBuildEx(row.model, row.serial, row.number, row.cpld, row.options,
                                        SomeCorrections.data(), nullptr, image.data(), 515, &address),
                  row.expectedStatus);
        EXPECT_GE(address, 0);
        EXPECT_LT(address, 128);
        EXPECT_EQ(static_cast<ViUInt32>(image[static_cast<size_t>(address)]), row.number);
        const Interpreted back = Interpret(image);
        EXPECT_EQ(back.status, VI_SUCCESS);
        EXPECT_EQ(back.model, static_cast<ViInt32>(row.model));
        EXPECT_EQ(back.serial, row.serial);
        EXPECT_EQ(back.serialNumber, static_cast<ViInt32>(row.number));
        EXPECT_EQ(back.cpld, row.expectedCpld);
        EXPECT_EQ(back.options, row.expectedOptions);
        EXPECT_EQ(back.version, LayoutVersion(row.model));
        EXPECT_EQ(back.corrections, Corrections{}) << "only a time-to-digital image has corrections";
    }
}

TEST_F(MorvnA0EepromTest, AnOptionNameCutByTheTextLimitIsNotBuiltAsAnother)
{
    ReleaseLock();
    // 508 blanks then "M8M_", which the model does not list: the limit of
    // the option text goes through the name, whose kept start "M8M" is an
    // option the model does list.
    std::string options(508, ' ');
    options += "M8M_";
    Image image{};
    EXPECT_EQ(Build(KV360, "CH", 5, 1, options.c_str(), image), MORVANE_WARN_SIMOPTION_STRING_UNKNOWN);
    const Interpreted back = Interpret(image);
    EXPECT_EQ(back.status, VI_SUCCESS);
    EXPECT_EQ(back.options, "");
}

TEST_F(MorvnA0EepromTest, ATimeToDigitalImageKeepsItsThirteenCorrections)
{
    ReleaseLock();
    Image image{};
    ASSERT_EQ(Build(JR596, "CH", 55, 0, nullptr, image, SomeCorrections), VI_SUCCESS);
    const Interpreted back = Interpret(image);
    EXPECT_EQ(back.status, VI_SUCCESS);
    EXPECT_EQ(back.model, static_cast<ViInt32>(JR596));
    EXPECT_EQ(back.corrections, SomeCorrections);
    EXPECT_EQ(back.version, "C06-T02");
    EXPECT_EQ(LayoutVersion(JR596), "C06-T02");
    EXPECT_EQ(LayoutVersion(KX858).substr(0, 5), "C06-D")
        << "a digitizer names its own section, not a time-to-digital one";

    // The buffer holds 13 bytes at least; the 14th stays untouched.
    std::array<char, 14> bytes;
    bytes.fill('#');
    ViInt32 value = 0;
    char text[32];
    ASSERT_EQ(MorvnA0_eepromInterpretEx(image.data(), 512, &value, text, sizeof text, &value, &value, text,
                                        sizeof text, bytes.data(), 14, nullptr, 0, nullptr, 0),
              VI_SUCCESS);
    EXPECT_EQ(static_cast<ViUInt8>(bytes[12]), 0xFE);
    EXPECT_EQ(bytes[13], '#');
}

TEST_F(MorvnA0EepromTest, RandomImagesAgreeWithTheirBuild)
{
    ReleaseLock();
    std::mt19937 random(44);
    std::uniform_int_distribution<ViUInt32> numbers(0, 0x3FFFFFFD);
    std::uniform_int_distribution<ViUInt32> cplds(0, 32767);
    const ViUInt32 models[] = {KV360, 25, KX858, 46, 91, JR596};
    for (int round = 0; round < 40; ++round) {
        const ViUInt32 model = models[random() % std::size(models)];
        const ViUInt32 number = numbers(random);
        const ViUInt32 cpld = cplds(random);
        Image image{};
        ASSERT_EQ(Build(model, "RN", number, cpld, nullptr, image), VI_SUCCESS);
        const Interpreted back = Interpret(image);
        EXPECT_EQ(back.model, static_cast<ViInt32>(model));
        EXPECT_EQ(back.serialNumber, static_cast<ViInt32>(number));
        const bool keeps = DDrModelList::GetModel(model).isCpldNbrInEeprom();
        EXPECT_EQ(back.cpld, keeps ? static_cast<ViInt32>(cpld) : -1) << model;
    }
}

// A text that does not fit is cut and terminated and gives the parameter
// status of its buffer; a size below 1 copies nothing (taken unsigned it
// would let the copy run past the buffer) and answers the same.
TEST_F(MorvnA0EepromTest, CutTextsGiveTheirBuffersStatusAndTheFirstCutWins)
{
    ReleaseLock();
    Image image{};
    ASSERT_EQ(Build(KV360, "CH000", 1, 0, "M8M", image), VI_SUCCESS);
    ASSERT_EQ(LayoutVersion(KV360), "C06-D02");
    struct Row
    {
        const char* what;
        ViInt32 serialSize;
        ViInt32 optionsSize;
        ViInt32 versionSize;
        ViStatus expected;
        const char* serial;
        const char* options;
        const char* version;
    };
    const Row rows[] = {
        {"all fit", 6, 4, 8, VI_SUCCESS, "CH000", "M8M", "C06-D02"},
        {"serial of 3", 3, 4, 8, VI_ERROR_PARAMETER4, "CH", "M8M", "C06-D02"},
        {"options cut", 6, 3, 8, MORVANE_ERROR_PARAMETER9, "CH000", "M8", "C06-D02"},
        {"version cut", 6, 4, 4, MORVANE_ERROR_PARAMETER15, "CH000", "M8M", "C06"},
        {"options before version", 6, 3, 4, MORVANE_ERROR_PARAMETER9, "CH000", "M8", "C06"},
        {"serial before the rest", 2, 3, 4, VI_ERROR_PARAMETER4, "C", "M8", "C06"},
        {"serial size 1", 1, 4, 8, VI_ERROR_PARAMETER4, "", "M8M", "C06-D02"},
        {"serial size 0", 0, 4, 8, VI_ERROR_PARAMETER4, "######", "M8M", "C06-D02"},
        {"serial size negative", -1, 4, 8, VI_ERROR_PARAMETER4, "######", "M8M", "C06-D02"},
        {"options size negative", 6, -100, 8, MORVANE_ERROR_PARAMETER9, "CH000", "####", "C06-D02"},
        {"version size negative", 6, 4, -2, MORVANE_ERROR_PARAMETER15, "CH000", "M8M", "########"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each buffer is one byte longer than its row allows, to see a write past it.
        std::string serial(6, '#');
        std::string options(4, '#');
        std::string version(8, '#');
        ViInt32 value = 0;
        char corrections[13];
        EXPECT_EQ(MorvnA0_eepromInterpretEx(image.data(), 512, &value, serial.data(), row.serialSize, &value,
                                            &value, options.data(), row.optionsSize, corrections, 13, nullptr,
                                            0, version.data(), row.versionSize),
                  row.expected);
        EXPECT_STREQ(serial.c_str(), row.serial);
        EXPECT_STREQ(options.c_str(), row.options);
        EXPECT_STREQ(version.c_str(), row.version);
    }
}

TEST_F(MorvnA0EepromTest, WordsOfAnImageAreExplained)
{
    ReleaseLock();
    Image image{};
    ASSERT_EQ(Build(KV360, "CH", 1, 0, nullptr, image), VI_SUCCESS);
    char text[512];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(MorvnA0_eepromGetVarsInfo(image.data(), 512, 200, text, sizeof text), VI_SUCCESS);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(MorvnA0_eepromGetVarsInfo(image.data(), 512, 511, text, sizeof text), VI_SUCCESS);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(MorvnA0_eepromGetVarsInfo(image.data(), 512, 0, text, sizeof text), VI_SUCCESS);
    EXPECT_EQ(std::string(text).rfind("Addr 0x0000: ", 0), 0u) << text;
    EXPECT_EQ(MorvnA0_eepromGetVarsInfo(image.data(), 512, 0, text, 8), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_STREQ(text, "Addr 0x");
    text[0] = '#';
    EXPECT_EQ(MorvnA0_eepromGetVarsInfo(image.data(), 512, 0, text, -1), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(text[0], '#');
}

TEST_F(MorvnA0EepromTest, TheModelTableIsWalkedToItsEnd)
{
    ReleaseLock();
    static_assert(sizeof(MvModelInfo) == 48,
                  "the name is a native pointer, the rest as the record orders it");
    static_assert(offsetof(MvModelInfo, modelIndex) == 8 && offsetof(MvModelInfo, windowSize) == 32 &&
                  offsetof(MvModelInfo, cpldNbrInEeprom) == 36 && offsetof(MvModelInfo, reserved) == 40);
    char names[256];
    MvModelInfo info{};
    std::memset(names, '#', sizeof names);
    EXPECT_EQ(MorvnA0_eepromGetMvModel(0, &info, names, sizeof names), MORVANE_ERROR_INSTRUMENT_NOT_FOUND);
    EXPECT_STREQ(info.name, "Unknown");
    EXPECT_EQ(names[0], '#') << "row 0 leaves the names untouched";

    ViUInt32 index = 1;
    int secondVendorModels = 0;
    // Every field is written, whatever the record held before.
    for (std::memset(&info, 0xA5, sizeof info);
         MorvnA0_eepromGetMvModel(index, &info, names, sizeof names) == VI_SUCCESS;
         ++index, std::memset(&info, 0xA5, sizeof info)) {
        const DDrModel model = DDrModelList::GetModel(index);
        ASSERT_STREQ(info.name, model.name);
        EXPECT_EQ(info.modelIndex, static_cast<ViInt32>(index));
        EXPECT_EQ(info.family, model.family);
        EXPECT_EQ(info.selfTestClass, model.selfTestClass);
        EXPECT_EQ(info.iface, static_cast<ViInt32>(model.iface));
        EXPECT_EQ(info.altVendor, model.altVendor == 1 ? 1 : 0);
        secondVendorModels += info.altVendor;
        EXPECT_EQ(info.devType, static_cast<ViInt32>(model.devType));
        EXPECT_EQ(info.windowSize, model.windowSize);
        EXPECT_EQ(info.cpldNbrInEeprom, model.isCpldNbrInEeprom() ? 1 : 0);
        EXPECT_EQ(info.reserved, 0);
        std::string expected;
        DDrModelList::GetModelOptions(index, expected);
        EXPECT_EQ(names, expected);
    }
    EXPECT_EQ(index, 92u);
    EXPECT_GT(secondVendorModels, 0) << "the table has models of both vendor identifiers";
    EXPECT_LT(secondVendorModels, 91);
    EXPECT_EQ(MorvnA0_eepromGetMvModel(92, &info, names, sizeof names), VI_ERROR_PARAMETER1);

    EXPECT_EQ(MorvnA0_eepromGetMvModel(KV360, &info, names, 4), VI_ERROR_PARAMETER4);
    EXPECT_STREQ(names, "M2M");
    names[0] = '#';
    EXPECT_EQ(MorvnA0_eepromGetMvModel(KV360, &info, names, 0), VI_ERROR_PARAMETER4);
    EXPECT_EQ(MorvnA0_eepromGetMvModel(KV360, &info, names, -3), VI_ERROR_PARAMETER4);
    EXPECT_EQ(names[0], '#');
}

TEST_F(MorvnA0EepromTest, CallsAreLoggedWithNullTextsPrinted)
{
    DDrIOInterface& io = *DDrIOInterface::Get();
    ASSERT_EQ(io.SetAttrLong(0, "logApiEnabled", 1, false).GetCode(), 0);
    ASSERT_EQ(io.SetAttrLong(0, "logMvDrv4CallBackEnabled", 1, false).GetCode(), 0);
    ASSERT_EQ(io.SetAttrCallBackString(0, "logMvDrv4File", CollectEepromApiLine, nullptr).GetCode(), 0);
    g_eepromApiLines.clear();
    EXPECT_EQ(MorvnA0_eepromBuildEx(3, nullptr, 4, 5, nullptr, nullptr, nullptr, nullptr, 512, nullptr),
              VI_ERROR_PARAMETER2);
    EXPECT_EQ(MorvnA0_eepromGetInfo(7, 0, nullptr, 9), VI_ERROR_PARAMETER3);
    ASSERT_GE(g_eepromApiLines.size(), 4u);
    const std::string expected[] = {
        "MorvnA0_eepromCode(3, (null), 4, 5, '(null)', (nil), (nil), (nil), 512, (nil))\n",
        "Previous API call returned a non 0 value: 0xbffc0002 (ERROR: Parameter 2 out of range)\n",
        "MorvnA0_eepromGetInfo(7, 0, (nil), 9)\n",
        "Previous API call returned a non 0 value: 0xbffc0003 (ERROR: Parameter 3 out of range)\n"};
    for (size_t i = 0; i < std::size(expected); ++i) {
        const std::string& line = g_eepromApiLines[i];
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), expected[i].size())), expected[i]);
    }
}

// The images of the time-to-digital converters carry their 13 correction
// bytes, whatever the model.
TEST_F(MorvnA0EepromTest, EveryTimeToDigitalModelKeepsItsCorrections)
{
    ReleaseLock();
    for (const ViUInt32 model : {88u, 89u, 90u}) {
        SCOPED_TRACE(model);
        Image image{};
        Corrections corrections{};
        for (std::size_t i = 0; i < corrections.size(); ++i) {
            corrections[i] = static_cast<ViUInt8>(model * 3 + i * 17);
        }
        ASSERT_EQ(Build(model, "TD", 7000 + model, 0, nullptr, image, corrections), VI_SUCCESS);
        const Interpreted back = Interpret(image);
        EXPECT_EQ(back.status, VI_SUCCESS);
        EXPECT_EQ(back.model, static_cast<ViInt32>(model));
        EXPECT_EQ(back.serialNumber, static_cast<ViInt32>(7000 + model));
        EXPECT_EQ(back.corrections, corrections);
        EXPECT_EQ(back.version, "C06-T02");
        EXPECT_EQ(LayoutVersion(model), "C06-T02");
    }
}

// The second-generation generators' images hold the generator section, which
// the options change, and read back with their model, serial and options.
TEST_F(MorvnA0EepromTest, GeneratorImagesCarryTheirSectionAndOptions)
{
    ReleaseLock();
    constexpr ViUInt32 NF866 = 46;
    constexpr ViUInt32 NF863 = 47;
    Image plain{};
    ASSERT_EQ(Build(NF866, "GN", 4242, 0, nullptr, plain), VI_SUCCESS);
    Interpreted back = Interpret(plain);
    EXPECT_EQ(back.status, VI_SUCCESS);
    EXPECT_EQ(back.model, static_cast<ViInt32>(NF866));
    EXPECT_EQ(back.serialNumber, 4242);
    EXPECT_EQ(back.serial.substr(0, 2), "GN");
    EXPECT_EQ(back.options, "");

    Image optioned{};
    ASSERT_EQ(Build(NF863, "GN", 4243, 0, "AC_Out,M8M", optioned), VI_SUCCESS);
    back = Interpret(optioned);
    EXPECT_EQ(back.status, VI_SUCCESS);
    EXPECT_EQ(back.model, static_cast<ViInt32>(NF863));
    // The options read back in the model's option order.
    EXPECT_TRUE(back.options == "AC_Out,M8M" || back.options == "M8M,AC_Out") << back.options;

    Image unoptioned{};
    ASSERT_EQ(Build(NF863, "GN", 4243, 0, nullptr, unoptioned), VI_SUCCESS);
    bool sectionDiffers = false;
    for (std::size_t word = 88; word < 128; ++word) {
        sectionDiffers = sectionDiffers || optioned[word] != unoptioned[word];
    }
    EXPECT_TRUE(sectionDiffers) << "the options change the generator section";

    char text[512] = {};
    ASSERT_EQ(MorvnA0_eepromGetVarsInfo(plain.data(), 512, 88, text, sizeof text), VI_SUCCESS);
    for (const char* name : {"feType", "nbrChan", "coupl", "varGain"}) {
        EXPECT_NE(std::strstr(text, name), nullptr) << name << " in " << text;
    }
    const std::string version = LayoutVersion(NF866);
    ASSERT_GE(version.size(), 4u);
    EXPECT_EQ(version.substr(version.size() - 4), "-G03") << version;
}

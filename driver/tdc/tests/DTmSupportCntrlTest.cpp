#include <gtest/gtest.h>

#include "DDrBitfileManager.h"
#include "DDrLogicDevFPGA.h"
#include "DDrStatus.h"
#include "DTmSupportCntrlStd.h"
#include "DTmTestDesc.h"
#include "HW_Control.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "PipeGuard.h"
#include "TestBitStream.h"
#include "TestTempFolder.h"
#include "TestTraceDevice.h"
#include "TurkishLocale.h"
#include "UTlAttrList.h"
#include "UTlFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// A built descriptor whose four logic-device counts are the given ones, as
// a module's EEPROM may hold them (4 bits each).
std::unique_ptr<DTmDesc> DescWithDevices(const char* model, std::array<uint32_t, 4> counts)
{
    const auto built = MakeTdcDesc(model);
    std::array<int32_t, 128> image{};
    built->CodeIntoRaw(image.data());
    image[70] = static_cast<int32_t>(counts[0] << 16 | counts[1] << 20 | counts[2] << 24 | counts[3] << 28);
    auto desc = std::make_unique<DTmDesc>(MvIfaceExtraLongLoad, MvDevTypeTdc);
    desc->DecodeFromRaw(image.data());
    return desc;
}

class SupportCntrlRig
{
public:
    explicit SupportCntrlRig(std::unique_ptr<DTmDesc> descriptor,
                             DDrDevice::BusType bus = DDrDevice::BusSimulated)
        : desc(std::move(descriptor)), device(bus), cntrl(list, *desc, device.GetControl())
    {
        cntrl.AddToLoadLists(&device.GetControl());
        // The first search reads the configured folders; the test's folder
        // comes after them.
        char scratch[8];
        DDrBitfileManager::FindFpgaFilePath(*desc, scratch, sizeof scratch);
        DDrBitfileManager::AddSearchPath(folder.Path().c_str());
        device.TakeTrace();
    }
    // The manager stores the folder with the "/" it appends and removes only
    // the text it stored, so the slot is freed under that text.
    ~SupportCntrlRig() { DDrBitfileManager::RemoveSearchPath((folder.Path() + "/").c_str()); }

    TestTempFolder folder;
    std::unique_ptr<DTmDesc> desc;
    TestTraceDevice device;
    UTlAttrList list{1};
    DTmSupportCntrlStd cntrl;
};

struct NameCase
{
    const char* name;
    int32_t code;
    DTmSupportCntrlStd::DeviceKind kind;
    int32_t block;
    int32_t device;
};

TEST(DTmSupportCntrlStd, DeviceNames)
{
    using S = DTmSupportCntrlStd;
    const NameCase table[] = {
        {"Block1DevAll", 0, S::KindFpgaBlock, 1, 0},
        {"block3dev12", 0, S::KindFpgaBlock, 3, 12},
        {"EEPROM1DEV1", 0, S::KindEeprom, 1, 1},
        {"eeprom1dev2", 0, S::KindEeprom, 1, 2},
        {"CPLD1DEV3", 0, S::KindFrontEndCpld, 0, 3},
        {"cpld2devall", 0, S::KindMainCpld, 0, 0},
        {"Block12Dev1", MORVANE_ERROR_PARAM_STRING_INVALID, S::KindFpgaBlock, 0, 0},
        {"Block1Dev0", MORVANE_ERROR_PARAM_STRING_INVALID, S::KindFpgaBlock, 0, 0},
        {"Block1Dev-2", MORVANE_ERROR_PARAM_STRING_INVALID, S::KindFpgaBlock, 0, 0},
        {"Flash1Dev1", MORVANE_ERROR_PARAM_STRING_INVALID, S::KindFpgaBlock, 0, 0},
        {"CPLD3Dev1", MORVANE_ERROR_PARAM_STRING_INVALID, S::KindFpgaBlock, 0, 0},
        {"", MORVANE_ERROR_PARAM_STRING_INVALID, S::KindFpgaBlock, 0, 0},
        // A name that ends before its device part.
        {"Block", MORVANE_ERROR_PARAM_STRING_INVALID, S::KindFpgaBlock, 0, 0},
        {"eeprom", MORVANE_ERROR_PARAM_STRING_INVALID, S::KindFpgaBlock, 0, 0},
        {nullptr, MORVANE_ERROR_PARAM_STRING_INVALID, S::KindFpgaBlock, 0, 0},
    };
    for (const NameCase& row : table) {
        SCOPED_TRACE(row.name != nullptr ? row.name : "(null)");
        S::DeviceName parsed{};
        EXPECT_EQ(S::ExtractDeviceType(row.name, parsed).GetCode(), row.code);
        if (row.code == 0) {
            EXPECT_EQ(parsed.kind, row.kind);
            EXPECT_EQ(parsed.device, row.device);
            if (row.kind >= S::KindEeprom) {
                EXPECT_EQ(parsed.block, row.block);
            }
        }
    }
}

struct InfoCase
{
    const char* key;
    int32_t code;
    int32_t value;
};

TEST(DTmSupportCntrlStd, InformationKeys)
{
    SupportCntrlRig rig(DescWithDevices("JR596", {2, 1, 0, 0}));
    const InfoCase table[] = {
        {"logdevnbr1", 0, 2},
        {"LOGDEVNBR2", 0, 1},
        {"LOGDEVNBR5", MORVANE_ERROR_PARAM_STRING_INVALID, -1},
        {"LOGDEVNBR0", MORVANE_ERROR_PARAM_STRING_INVALID, -1},
        {"LOGDEVTYPE1", 0, MvFPGATypeXC2VP20},
        {"LogDevType3", 0, 0},
        {"LOGDEVUSERREGS1", 0, -2},
        // A block without logic devices answers as one without firmware.
        {"LOGDEVUSERREGS3", MORVANE_ERROR_PARAM_STRING_INVALID, -1},
        {"LOGDEVUSERREGS4", MORVANE_ERROR_PARAM_STRING_INVALID, -1},
        {"LOGDEVHDREEPROM1DEV1S name", MORVANE_ERROR_NOT_SUPPORTED, -1},
        {"LOGDEVHDRBLOCK1DEV3S name", MORVANE_ERROR_PARAM_STRING_INVALID, -1},
        {"LOGDEVHDRBLOCK1DEVAS name", MORVANE_ERROR_PARAM_STRING_INVALID, -1},
        {"LOGDEVHDRBLOCK", MORVANE_ERROR_PARAM_STRING_INVALID, -1},
        {"VERSION", MORVANE_ERROR_PARAM_STRING_INVALID, -1},
    };
    for (const InfoCase& row : table) {
        SCOPED_TRACE(row.key);
        int32_t value = -1;
        EXPECT_EQ(rig.cntrl.GetInfo(row.key, &value).GetCode(), row.code);
        if (row.value != -2) {
            EXPECT_EQ(value, row.value);
        }
    }
    char name[256] = {};
    EXPECT_EQ(rig.cntrl.GetInfo("LOGDEVTYPESTRING1", name).GetCode(), 0);
    char expected[256] = {};
    DDrLogicDevFPGA::GetFPGATypeString(MvFPGATypeXC2VP20, expected);
    EXPECT_STREQ(name, expected);
}

// A caller's answer buffer may lie at any byte, as a block of bytes holds
// it: the number keys answer there what they answer in an aligned buffer.
TEST(DTmSupportCntrlStd, NumberKeysAnswerIntoABufferAtAnOddAddress)
{
    SupportCntrlRig rig(DescWithDevices("JR596", {2, 1, 0, 0}));
    for (const char* key : {"LOGDEVNBR1", "LOGDEVTYPE1", "LOGDEVUSERREGS1"}) {
        SCOPED_TRACE(key);
        int32_t aligned = -1;
        ASSERT_EQ(rig.cntrl.GetInfo(key, &aligned).GetCode(), 0);
        alignas(4) std::array<unsigned char, 8> bytes{};
        ASSERT_EQ(rig.cntrl.GetInfo(key, bytes.data() + 1).GetCode(), 0);
        int32_t odd = -1;
        std::memcpy(&odd, bytes.data() + 1, sizeof odd);
        EXPECT_EQ(odd, aligned);
    }
}

// A program that set a Turkish locale still finds the keys written with a
// lower-case 'i': the type text is not taken for the type number.
TEST(DTmSupportCntrlStd, InformationKeysInAnyCaseInATurkishLocale)
{
    SupportCntrlRig rig(DescWithDevices("JR596", {2, 1, 0, 0}));
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    char name[256] = {};
    EXPECT_EQ(rig.cntrl.GetInfo("logdevtypestring1", name).GetCode(), 0);
    char expected[256] = {};
    DDrLogicDevFPGA::GetFPGATypeString(MvFPGATypeXC2VP20, expected);
    EXPECT_STREQ(name, expected);
}

// A number beyond 32 bits reads as the nearest 32-bit bound, which names no
// block or device; its low 32 bits (here 1) must not name the first one.
TEST(DTmSupportCntrlStd, ANumberBeyondThirtyTwoBitsNamesNoBlockOrDevice)
{
    SupportCntrlRig rig(DescWithDevices("JR596", {2, 1, 0, 0}));
    for (const char* key : {"LOGDEVNBR4294967297", "LOGDEVNBR-4294967295", "LOGDEVTYPE4294967297",
                            "LOGDEVUSERREGS4294967297", "LOGDEVTYPESTRING4294967297"}) {
        SCOPED_TRACE(key);
        char value[256] = {};
        EXPECT_EQ(rig.cntrl.GetInfo(key, value).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    }
    for (const char* name : {"Block1Dev4294967297", "Block1Dev18446744073709551617"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            rig.cntrl.ConfigLogicDevice(name, nullptr, DTmSupportCntrlStd::ModifierClear, false).GetCode(),
            MORVANE_ERROR_PARAM_STRING_INVALID);
        EXPECT_TRUE(rig.device.TakeTrace().empty());
    }
}

// The descriptor's 4-bit count may say 15 devices; a block's row of
// last-loaded names holds 8, and so does the block.
TEST(DTmSupportCntrlStd, ABlockHoldsAtMostEightDevices)
{
    SupportCntrlRig rig(DescWithDevices("JR596", {15, 0, 0, 0}));
    rig.folder.Write("JR596.bit", TestBitStream());
    EXPECT_EQ(rig.cntrl.GetNbrDevices(0), 8);
    int32_t count = 0;
    rig.cntrl.GetInfo("LOGDEVNBR1", &count);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(rig.cntrl.GetLogicDevice(0, 8), nullptr);
    EXPECT_EQ(rig.cntrl.UpdateFpga(true, true).GetCode(), 0);
    for (int32_t index = 0; index < 8; ++index) {
        EXPECT_EQ(rig.cntrl.GetLastLoaded(0, index), rig.folder.PathOf("JR596.bit"));
        EXPECT_EQ(rig.cntrl.GetLastLoaded(1, index), "");
    }
}

TEST(DTmSupportCntrlStd, UpdateLoadsAgainOnlyWhatChangedOrFailed)
{
    SupportCntrlRig rig(MakeTdcDesc("JR596"));
    rig.folder.Write("JR596.bit", TestBitStream());
    EXPECT_EQ(rig.cntrl.UpdateFpga(true, false).GetCode(), 0);
    EXPECT_EQ(rig.cntrl.GetLastLoaded(0, 0), rig.folder.PathOf("JR596.bit"));
    const Trace first = rig.device.TakeTrace();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(rig.cntrl.UpdateFpga(true, false).GetCode(), 0);
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    EXPECT_EQ(rig.cntrl.UpdateFpga(true, true).GetCode(), 0);
    EXPECT_EQ(rig.device.TakeTrace(), first);
}

// A load that fails leaves no path behind, so the next update tries again
// rather than succeeding on an unprogrammed FPGA.
TEST(DTmSupportCntrlStd, AFailedLoadIsNotRecordedAsLoaded)
{
    {
        SupportCntrlRig rig(MakeTdcDesc("JR596"), DDrDevice::BusPCI);
        rig.folder.Write("JR596.bit", TestBitStream());
        const DDrStatus first = rig.cntrl.UpdateFpga(false, true);
        EXPECT_GT(first.GetSeverity(), 1);
        EXPECT_EQ(rig.cntrl.GetLastLoaded(0, 0), "");
        rig.device.TakeTrace();
        EXPECT_EQ(rig.cntrl.UpdateFpga(false, false).GetCode(), first.GetCode());
        EXPECT_FALSE(rig.device.TakeTrace().empty());
    }
    // A simulated module's load errors count 0: here no bit file is found.
    SupportCntrlRig simulated(MakeTdcDesc("JR596"));
    EXPECT_EQ(simulated.cntrl.UpdateFpga(true, true).GetCode(), 0);
    EXPECT_EQ(simulated.cntrl.GetLastLoaded(0, 0), "");
}

TEST(DTmSupportCntrlStd, ConfigLogicDeviceByModifier)
{
    SupportCntrlRig rig(MakeTdcDesc("JR596"));
    const std::string file = rig.folder.Write("user.bit", TestBitStream());
    EXPECT_EQ(
        rig.cntrl.ConfigLogicDevice("Block1Dev1", rig.folder.PathOf("none.bit").c_str(), 0, false).GetCode(),
        MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("Block1Dev1", "", 0, false).GetCode(),
              MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    rig.device.Script(0x2180, {0x12345678});
    rig.device.Script(0x030C, {0xABCD0000});
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("block1devall", file.c_str(), 0, false).GetCode(), 0);
    const Trace loaded = rig.device.TakeTrace();
    // The load ends with the versions read by the control's initialisation.
    ASSERT_GE(loaded.size(), 5u);
    EXPECT_EQ(Trace(loaded.end() - 5, loaded.end()),
              (Trace{"W 200C 00000001", "R 030C = ABCD0000", "R 043C = 00000000", "R 047C = 00000000",
                     "R 2180 = 12345678"}));
    EXPECT_EQ(rig.cntrl.GetFpgaVersion(), 0x12345678u);
    EXPECT_EQ(rig.cntrl.GetMainCpldVersion(), 0xABCDu);
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("Block1Dev2", file.c_str(), 0, false).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("Block5DevAll", file.c_str(), 0, false).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("EEPROM1Dev1", file.c_str(), 0, false).GetCode(), 0);
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("Block1DevAll", nullptr, 1, false).GetCode(), 0);
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("Block1DevAll", "/some/where", 2, false).GetCode(), 0);
    EXPECT_EQ(rig.cntrl.GetFpgaPath(), "/some/where");
    EXPECT_EQ(rig.cntrl.SetFpgaPath("other").GetCode(), 0);
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("Block1DevAll", file.c_str(), 4, false).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_NE(FindAttribute(rig.list, "fpgaPath"), nullptr);
}

// The text of a missing firmware file's status names that file, not the
// file of a failure before.
TEST(DTmSupportCntrlStd, AMissingFirmwareFileIsNamedInTheStatusText)
{
    SupportCntrlRig rig(MakeTdcDesc("JR596"));
    const std::string missing = rig.folder.PathOf("none.bit");
    EXPECT_FALSE(UTlFile(true).fopen(rig.folder.PathOf("other.bit"), "rb"));
    const DDrStatus status = rig.cntrl.ConfigLogicDevice("Block1DevAll", missing.c_str(), 0, false);
    ASSERT_EQ(status.GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    char text[1024] = "";
    DDrStatus::GetStatusDescription(status.GetCode(), text, sizeof text);
    EXPECT_NE(std::string(text).find("'" + missing + "'"), std::string::npos) << text;
    UTlFile::RestoreLastFailure({});
}

// A firmware path that names no regular file is not found, and nothing of
// the block is touched: a pipe no writer opens must not hold the load (and
// the instrument) for ever, nor a folder pass for a file.
TEST(DTmSupportCntrlStd, APathThatIsNoRegularFileIsNotFound)
{
    SupportCntrlRig rig(MakeTdcDesc("JR596"));
    const std::string pipe = rig.folder.PathOf("firmware.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, rig.folder.Path()}) {
        SCOPED_TRACE(path);
        bool waited = false;
        const int32_t code = UnderPipeGuard(
            path,
            [&rig, &path] {
                return rig.cntrl.ConfigLogicDevice("Block1DevAll", path.c_str(), 0, false).GetCode();
            },
            waited);
        EXPECT_FALSE(waited) << "the load waits for a writer of the pipe";
        EXPECT_EQ(code, MORVANE_ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(rig.device.TakeTrace().empty());
    }
}

struct CorrectionCase
{
    const char* device;
    const char* text;
    int32_t code;
};

TEST(DTmSupportCntrlStd, CorrectionTextsAreCheckedBeforeTheModule)
{
    SupportCntrlRig rig(MakeTdcDesc("JR596"));
    const char* const good = "1 2 3 4 5 6 7 8 9 10 11 12 13";
    const CorrectionCase table[] = {
        // The trace device has no descriptor of its own to store them in.
        {"eeprom1dev1", good, MORVANE_ERROR_INTERNAL_DEVICENO_INVALID},
        {"EEPROM1DEV2", good, MORVANE_ERROR_PARAM_STRING_INVALID},
        {"EEPROM2DEV1", good, MORVANE_ERROR_PARAM_STRING_INVALID},
        {"Block1Dev1", good, MORVANE_ERROR_PARAM_STRING_INVALID},
        {"EEPROMDEV1", good, MORVANE_ERROR_PARAM_STRING_INVALID},
        {"EEPROM1DEV1", "1 2 3 4 5 6 7 8 9 10 11 12 256", MORVANE_ERROR_INVALID_CHARS_IN_PATH},
        {"EEPROM1DEV1", "-1 2 3 4 5 6 7 8 9 10 11 12 13", MORVANE_ERROR_INVALID_CHARS_IN_PATH},
        {"EEPROM1DEV1", "1 2 3 4 5 6 7 8 9 10 11 12", MORVANE_ERROR_INVALID_CHARS_IN_PATH},
        {"EEPROM1DEV1", "1 2 3 4 5 6 7 8 9 10 11 12 13 14", MORVANE_ERROR_INVALID_CHARS_IN_PATH},
        {"EEPROM1DEV1", "1 2 3 4 5 6 7 8 9 10 11 12 x", MORVANE_ERROR_INVALID_CHARS_IN_PATH},
        {"EEPROM1DEV1", nullptr, MORVANE_ERROR_INVALID_CHARS_IN_PATH},
    };
    for (const CorrectionCase& row : table) {
        SCOPED_TRACE(std::string(row.device) + ": " + (row.text != nullptr ? row.text : "(null)"));
        EXPECT_EQ(rig.cntrl.ConfigLogicDevice(row.device, row.text, 3, false).GetCode(), row.code);
    }
    EXPECT_TRUE(rig.device.TakeTrace().empty());
}

// The header fields of the loaded bit file are named as the file writes
// them: only the key's prefix and device name are compared without regard
// to case.
TEST(DTmSupportCntrlStd, HeaderItemsKeepTheCallersCase)
{
    SupportCntrlRig rig(MakeTdcDesc("JR596"));
    const std::string header =
        "MORVANE_HDR_BEGIN\n[name=\"tdc\"][version=\"1.2\"][compDate=\"2006-05-04\"][build=42]\n"
        "MORVANE_HDR_END\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    const std::vector<uint8_t> stream = TestBitStream();
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    const std::string file = rig.folder.Write("header.bit", bytes);
    ASSERT_EQ(rig.cntrl.ConfigLogicDevice("Block1Dev1", file.c_str(), 0, false).GetCode(), 0);
    const struct
    {
        const char* key;
        const char* text;
    } table[] = {
        {"LogDevHdrBlock1Dev1S name", "tdc"},
        {"LogDevHdrBlock1Dev1S version", "1.2"},
        {"logdevhdrblock1dev1S compDate", "2006-05-04"},
        {"LOGDEVHDRBLOCK1DEV1S compdate", "not found"},
        {"LogDevHdrBlock1Dev1Path", file.c_str()},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.key);
        char text[256] = {};
        EXPECT_EQ(rig.cntrl.GetInfo(row.key, text).GetCode(), 0);
        EXPECT_STREQ(text, row.text);
    }
    int32_t build = 0;
    EXPECT_EQ(rig.cntrl.GetInfo("LogDevHdrBlock1Dev1I build", &build).GetCode(), 0);
    EXPECT_EQ(build, 42);
}

TEST(DTmSupportCntrlStd, LogicDeviceAccessAndTemperature)
{
    SupportCntrlRig rig(MakeTdcDesc("JR596"));
    int32_t data[2] = {};
    EXPECT_EQ(rig.cntrl.LogicDeviceIO("EEPROM1Dev1", 0, 2, data, 0, 0, false).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(rig.cntrl.LogicDeviceIO("CPLD1Dev1", 0, 2, data, 0, 0, false).GetCode(), 0);
    EXPECT_EQ(rig.cntrl.LogicDeviceIO("Block2Dev1", 0, 2, data, 0, 0, false).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(rig.cntrl.LogicDeviceIO("Bloc2Dev1", 0, 2, data, 0, 0, false).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    const std::pair<uint32_t, double> temperatures[] = {{0x1FF0, -1.0}, {0x0190, 25.0}, {0xFFFF0010, 1.0}};
    for (const auto& [word, celsius] : temperatures) {
        rig.device.Script(0x21D0, {word});
        double value = 0;
        EXPECT_EQ(rig.cntrl.ReadTemperature(0, &value).GetCode(), 0);
        EXPECT_EQ(value, celsius);
    }
    EXPECT_EQ(rig.cntrl.ReadTemperature(1, nullptr).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

// The temperature is one read of the module: a read it never answered is
// the read's error, and no temperature is given for it.
TEST(DTmSupportCntrlStd, ATemperatureReadThatFailsAnswersItsError)
{
    SupportCntrlRig rig(MakeTdcDesc("JR596"));
    rig.device.Script(0x21D0, {0x0190});
    for (const int32_t failure : {MORVANE_ERROR_IO_DEVICE_OFF, MORVANE_ERROR_IO_READ}) {
        SCOPED_TRACE(failure);
        rig.device.FailRequest(0, failure);
        double celsius = 99.0;
        EXPECT_EQ(rig.cntrl.ReadTemperature(0, &celsius).GetCode(), failure);
        EXPECT_EQ(celsius, 99.0);
        EXPECT_EQ(rig.cntrl.ReadTemperature(0, &celsius).GetCode(), 0);
        EXPECT_EQ(celsius, 25.0);
    }
}

} // namespace

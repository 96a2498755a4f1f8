#include "DDrLogicDevFlashFPGA.h"

#include "DDrDevProgress.h"
#include "DDrLogicDevFlashRegisters.h"
#include "FileReadsAtTheirEnd.h"
#include "FileSizeLimit.h"
#include "FlashTestDevice.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TestSafetyKey.h"
#include "UTlFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace flash_fpga_test {

class FlashFpgaTest : public testing::Test
{
protected:
    FlashFpgaTest() : control(device, 1, nullptr), registers(&control), fpga(progress, &registers)
    {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() / ("flash-fpga-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        device.flash.SetZoneSize(13, 64);
        device.flash.SetZoneSize(0, 64);
    }
    ~FlashFpgaTest() override
    {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    static void WriteFile(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> ReadFile(const char* name)
    {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A header, the run of 0xFF that ends it, then `count` image bytes.
    static std::vector<uint8_t> Configuration(uint32_t count)
    {
        std::vector<uint8_t> bytes{'h', 'e', 'a', 'd', 0xFF, 0xFF, 0xFF, 0xFF};
        for (uint32_t k = 0; k < count; ++k) {
            bytes.push_back(static_cast<uint8_t>(k + 1));
        }
        return bytes;
    }

    TestSafetyKey key;
    std::filesystem::path previous;
    std::filesystem::path folder;
    FlashTestDevice device;
    HW_Control control;
    DDrDevProgress progress;
    DDrLogicDevFlashRegisters registers;
    DDrLogicDevFlashFPGA fpga;
};

TEST_F(FlashFpgaTest, ImagesMapOntoTheirZones)
{
    EXPECT_EQ(fpga.LocationToZone(7, 2), 13);
    EXPECT_EQ(fpga.LocationToZone(3, 2), 9);
    EXPECT_EQ(fpga.LocationToZone(1, 1), 0);
    EXPECT_EQ(fpga.LocationToZone(7, 1), 6);
}

TEST_F(FlashFpgaTest, AnImageIsStoredPaddedAndCopiedBack)
{
    WriteFile("image.bit", Configuration(10));
    ASSERT_EQ(fpga.LoadFlash("image.bit", 2, 7).GetCode(), VI_SUCCESS);
    std::vector<uint8_t> expected = Configuration(10);
    expected.erase(expected.begin(), expected.begin() + 8);
    expected.resize(64, 0xFF);
    EXPECT_EQ(device.flash.Zone(13), expected);
    EXPECT_EQ(ReadFile("FPGA2Configuration7.bin"), expected);
}

TEST_F(FlashFpgaTest, ImageSizesAreCheckedAgainstTheZone)
{
    WriteFile("fits.bit", Configuration(64));
    EXPECT_EQ(fpga.LoadFlash("fits.bit", 1, 1).GetCode(), VI_SUCCESS);
    WriteFile("large.bit", Configuration(65));
    EXPECT_EQ(fpga.LoadFlash("large.bit", 1, 1).GetCode(), MORVANE_ERROR_NO_DATA);
    WriteFile("headless.bit", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
    EXPECT_EQ(fpga.LoadFlash("headless.bit", 1, 1).GetCode(), MORVANE_ERROR_NO_DATA);
    EXPECT_EQ(fpga.LoadFlash(nullptr, 1, 1).GetCode(), VI_ERROR_PARAMETER3);
    EXPECT_NE(fpga.LoadFlash("missing.bit", 1, 1).GetSeverity(), 0);
}

// An image that cannot be opened answers its own failure, never the
// process's last file error, which another thread's read at a file's end
// sets to success meanwhile.
TEST_F(FlashFpgaTest, AnImageThatCannotBeOpenedAnswersItsOwnErrorWhileOtherFilesAreRead)
{
    WriteFile("plain.bit", Configuration(10));
    const struct
    {
        const char* path;
        int32_t expected;
    } cases[] = {
        {"missing.bit", MORVANE_ERROR_FILE_NOT_FOUND},
        {"plain.bit/inside.bit", MORVANE_ERROR_OTHER_WINDOWS_ERROR},
    };
    const FileReadsAtTheirEnd reads((folder / "other.txt").string());
    for (const auto& c : cases) {
        int wrong = 0;
        for (int i = 0; i < 2000; ++i) {
            wrong += fpga.LoadFlash(c.path, 1, 1).GetCode() != c.expected ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists("FPGA1Configuration1.bin"));
}

// A name that is no regular file is no image: a folder was answered as an
// image without data and a pipe held the load until a writer came. Each now
// fails at its open with the reason the system gives. The alarm ends a run
// that hangs.
TEST_F(FlashFpgaTest, ANameThatIsNoRegularFileFailsAtItsOpen)
{
    std::filesystem::create_directory("folder.bit");
    ASSERT_EQ(::mkfifo("pipe.bit", 0600), 0);
    ::alarm(120);
    for (const char* path : {"folder.bit", "pipe.bit"}) {
        EXPECT_EQ(fpga.LoadFlash(path, 1, 1).GetCode(), MORVANE_ERROR_OTHER_WINDOWS_ERROR) << path;
        std::string text;
        EXPECT_NE(UTlFile::GetLastErrorAsString(text).find(path), std::string::npos) << text;
    }
    ::alarm(0);
    EXPECT_FALSE(std::filesystem::exists("FPGA1Configuration1.bin"));
}

TEST_F(FlashFpgaTest, RemoveHeaderCountsFromTheFifthByte)
{
    WriteFile("five.bit", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 7});
    UTlFile file(false);
    ASSERT_TRUE(file.fopen("five.bit", "rb"));
    EXPECT_EQ(DDrLogicDevFlashFPGA::RemoveHeader(file), 5u);
    file.fclose();
}

TEST_F(FlashFpgaTest, AnEmptyFlashLoadsNothing)
{
    device.flash.AwaitTable();
    EXPECT_EQ(fpga.ProgramFPGA(1, 1).GetCode(), MORVANE_ERROR_FLASH_EMPTY);
    EXPECT_TRUE(device.flash.Loads().empty());
}

// The controller loads an FPGA from a zone while the driver waits; the
// load's result bits give the status.
TEST_F(FlashFpgaTest, AnFpgaIsLoadedFromItsImage)
{
    using Controller = pcimodel::FlashController;
    device.flash.SetZone(0, {1, 2, 3});
    device.flash.SetZone(10, {1, 2, 3});
    struct Case
    {
        uint32_t fpga;
        uint32_t configuration;
        uint32_t outcome;
        uint32_t loadReads;
        int32_t code;
    };
    const Case cases[] = {
        {1, 1, 0, 1, VI_SUCCESS},
        {2, 4, 0, 5, VI_SUCCESS},
        {1, 2, 0, 1, MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_DONE},
        {2, 1, 0, 1, MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_DONE},
        {1, 1, Controller::LoadedBit | Controller::LoadNoInitBit, 1, MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_INIT},
        {2, 4, Controller::LoadNoInitBit, 1, MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_INIT},
        {1, 1, 0, 0, MORVANE_ERROR_FLASH_FAILURE},
        {1, 1, 0, Controller::LoadNeverEnds, MORVANE_ERROR_FLASH_ACCESS_TIMEOUT},
        {1, 1, Controller::LoadNoDoneBit, 1, MORVANE_ERROR_FLASH_ACCESS_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fpga << "/" << c.configuration << " outcome " << c.outcome);
        device.flash.SetLoadOutcome(c.outcome);
        device.flash.SetLoadReads(c.loadReads);
        device.sleptMicroseconds = 0;
        device.waitedMicroseconds = 0;
        EXPECT_EQ(fpga.ProgramFPGA(c.fpga, c.configuration).GetCode(), c.code);
        EXPECT_EQ(device.flash.Loads().back(), c.configuration + 7 * c.fpga - 8);
        EXPECT_EQ(device.sleptMicroseconds, 312500);
        EXPECT_LE(device.waitedMicroseconds, 1020000u) << "a second of polls at most";
    }
}

// The end bits of a load stay set until the next command, which the load
// command's request reads back. A request the module refused sent no
// command: the poll then found the end of the load before it and the
// driver answered success for an FPGA never loaded. The refused request's
// status is the answer.
TEST_F(FlashFpgaTest, ALoadWhoseCommandTheModuleRefusedAnswersTheRefusal)
{
    device.flash.SetZone(0, {1, 2, 3});
    ASSERT_EQ(fpga.ProgramFPGA(1, 1).GetCode(), VI_SUCCESS);
    ASSERT_EQ(device.flash.Loads().size(), 1u);
    device.failReadOf = static_cast<uint32_t>(DDrLogicDevFlashRegisters::FirstAddress +
                                              4 * DDrLogicDevFlashRegisters::Control);
    device.failReadAfter = 1;
    EXPECT_EQ(fpga.ProgramFPGA(1, 1).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(device.failReadOf, 0u) << "the command's request was refused";
    EXPECT_EQ(device.flash.Loads().size(), 1u);
    EXPECT_EQ(fpga.ProgramFPGA(1, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.flash.Loads().size(), 2u);
}

TEST_F(FlashFpgaTest, LoadsFromZonesTheControllerLacksNeverReachIt)
{
    device.flash.SetZoneCount(5);
    const uint32_t commands = device.commands;
    EXPECT_EQ(fpga.ProgramFPGA(1, 6).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID) << "zone 5";
    EXPECT_EQ(fpga.ProgramFPGA(3, 1).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID) << "zone 14";
    EXPECT_EQ(fpga.ProgramFPGA(0, 1).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    device.flash.SetZoneCount(17);
    EXPECT_EQ(fpga.ProgramFPGA(1, 1).GetCode(), MORVANE_ERROR_FLASH_FAILURE);
    EXPECT_EQ(device.commands, commands);
    EXPECT_TRUE(device.flash.Loads().empty());
    device.flash.SetZoneCount(16);
    EXPECT_EQ(fpga.ProgramFPGA(1, 5).GetCode(), MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_DONE);
}

TEST_F(FlashFpgaTest, AnImageReadBackDifferentIsAWriteFailure)
{
    WriteFile("image.bit", Configuration(20));
    device.flash.CorruptByte(7);
    EXPECT_EQ(fpga.LoadFlash("image.bit", 1, 1).GetCode(), MORVANE_ERROR_FLASH_WRITE);
    EXPECT_FALSE(std::filesystem::exists("FPGA1Configuration1.bin")) << "no copy of a failed image";
    device.flash.CorruptByte(40);
    EXPECT_EQ(fpga.LoadFlash("image.bit", 1, 1).GetCode(), VI_SUCCESS) << "the padding is not compared";
}

// The read-back copy is the user's record of what the zone holds: one the
// disk took only in part (refused at a buffered write's flush at the close,
// or at a write of a zone larger than the stream's buffer) is a failure.
TEST_F(FlashFpgaTest, ACopyTheDiskTakesOnlyInPartIsAFailure)
{
    device.flash.SetZoneSize(1, 64 * 1024);
    struct Case
    {
        uint32_t configuration;
        const char* copy;
    };
    for (const Case c : {Case{1, "FPGA1Configuration1.bin"}, Case{2, "FPGA1Configuration2.bin"}}) {
        SCOPED_TRACE(c.copy);
        const std::vector<uint8_t> image = Configuration(20);
        WriteFile("image.bit", image);
        const DDrStatus status =
            UnderFileSizeLimit(32, [&] { return fpga.LoadFlash("image.bit", 1, c.configuration); });
        EXPECT_GE(status.GetSeverity(), 2) << "a copy of " << std::filesystem::file_size(c.copy) << " bytes";
        const std::vector<uint8_t>& zone = device.flash.Zone(c.configuration - 1);
        ASSERT_GE(zone.size(), 20u);
        EXPECT_EQ(std::vector<uint8_t>(zone.begin(), zone.begin() + 20),
                  std::vector<uint8_t>(image.begin() + 8, image.end()))
            << "the image itself is stored";
    }
    // A zone read into a file that did not take it answers the file's own
    // failure by itself, whatever its close gives later.
    UTlFile file(false);
    ASSERT_TRUE(file.fopen("zone.bin", "wb"));
    const DDrStatus read = UnderFileSizeLimit(32, [&] { return fpga.ReadZone(1, 2, file); });
    EXPECT_GE(read.GetSeverity(), 2);
    EXPECT_EQ(read.GetCode(), file.GetFailureAsMorvaneError()) << std::hex << read.GetCode();
    file.fclose();
    // A failure is the one read's: the next copy the disk takes whole is a
    // success again.
    EXPECT_EQ(fpga.LoadFlash("image.bit", 1, 2).GetCode(), VI_SUCCESS);
}

// A zone read into a file takes the zone's bytes from the data port one read
// each. A read the module refused brought no byte and left the controller's
// next one unread: the file got a 0 the zone never held, then the zone's
// bytes shifted by one. The refused read's status is the answer, and the
// file holds only the bytes that came. Before the zone's bytes the table
// update reads 2048 bytes and the zone table 16 x 6.
TEST_F(FlashFpgaTest, AZoneReadIntoAFileWhoseDataReadTheModuleRefusedKeepsOnlyTheBytesThatCame)
{
    std::vector<uint8_t> zone(64);
    for (uint32_t k = 0; k < zone.size(); ++k) {
        zone[k] = static_cast<uint8_t>(0x80 + k);
    }
    device.flash.SetZone(13, zone);
    device.failReadOf = DDrLogicDevFlashRegisters::FirstAddress + 4 * DDrLogicDevFlashRegisters::DataPort;
    device.failReadAfter = 2048 + 16 * 6 + 10;
    UTlFile file(false);
    ASSERT_TRUE(file.fopen("zone.bin", "wb"));
    EXPECT_EQ(fpga.ReadZone(2, 7, file).GetCode(), MORVANE_ERROR_IO_READ);
    file.fclose();
    EXPECT_EQ(device.failReadOf, 0u) << "the zone's byte was refused";
    EXPECT_EQ(ReadFile("zone.bin"), std::vector<uint8_t>(zone.begin(), zone.begin() + 10));
    UTlFile again(false);
    ASSERT_TRUE(again.fopen("zone.bin", "wb"));
    EXPECT_EQ(fpga.ReadZone(2, 7, again).GetCode(), VI_SUCCESS);
    again.fclose();
    EXPECT_EQ(ReadFile("zone.bin"), zone);
}

// An image that bears the read-back copy's name, in any spelling or through
// a second name, was written over by the copy: the caller's image, header
// and all, was lost, and the next module of the instrument, which loads the
// same file, stored the copy's bytes cut at their first run of 0xFF instead
// of the image. The image stays as it is, and every load stores the image.
TEST_F(FlashFpgaTest, AnImageNamedAsItsCopyIsNotWrittenOver)
{
    struct Case
    {
        const char* image;
        void (*make)(const std::vector<uint8_t>& bytes);
    };
    const auto plain = [](const std::vector<uint8_t>& bytes) { WriteFile("FPGA1Configuration1.bin", bytes); };
    const auto symbolic = [](const std::vector<uint8_t>& bytes) {
        WriteFile("FPGA1Configuration1.bin", bytes);
        std::filesystem::create_symlink("FPGA1Configuration1.bin", "image.bit");
    };
    const auto hard = [](const std::vector<uint8_t>& bytes) {
        WriteFile("FPGA1Configuration1.bin", bytes);
        std::filesystem::create_hard_link("FPGA1Configuration1.bin", "image.bit");
    };
    for (const Case c : {Case{"FPGA1Configuration1.bin", plain}, Case{"./FPGA1Configuration1.bin", plain},
                         Case{"image.bit", symbolic}, Case{"image.bit", hard}}) {
        SCOPED_TRACE(c.image);
        std::filesystem::remove("FPGA1Configuration1.bin");
        std::filesystem::remove("image.bit");
        std::vector<uint8_t> image = Configuration(10);
        image.insert(image.begin() + 18, {0xFF, 0xFF, 0xFF, 0xFF, 0x5A});
        c.make(image);
        std::vector<uint8_t> expected(image.begin() + 8, image.end());
        expected.resize(64, 0xFF);
        for (int module = 0; module < 2; ++module) {
            EXPECT_EQ(fpga.LoadFlash(c.image, 1, 1).GetCode(), VI_SUCCESS) << "module " << module;
            EXPECT_EQ(device.flash.Zone(0), expected) << "module " << module;
            EXPECT_EQ(ReadFile(c.image), image) << "module " << module;
        }
    }
}

} // namespace flash_fpga_test

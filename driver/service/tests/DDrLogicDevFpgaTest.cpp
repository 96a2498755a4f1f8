#include <gtest/gtest.h>

#include "DDrDevicePci.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrLogicDevFPGA.h"
#include "DDrLogicDevFPGAWithDDr.h"
#include "DDrLogicDevFpgaGltComm.h"
#include "DDrLogicDevFpgaGltProc.h"
#include "DDrLogicDevFpgaQW1066.h"
#include "DDrLogicDevFpgaQW9566.h"
#include "DDrPartList.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "TRcCalPartList.h"
#include "TRcDesc.h"
#include "TestKmodRig.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace logic_dev_fpga_test {

using Trace = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
using Fpga = DDrLogicDevFpgaA;

constexpr const char* Header =
    "MORVANE_HDR_BEGIN\n[version=\"1.2\"][versionTxt=\"beta\"][build=42]\nMORVANE_HDR_END\n";

// A bit stream of `size` bytes whose only run of four 0xFF bytes starts at
// `sync` (none when the run does not fit): consecutive bytes differ by 37,
// so no other such run occurs, and every byte value shows up.
Bytes Stream(size_t size, size_t sync)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 37 + 12);
    }
    for (size_t i = sync; i < sync + 4 && i < size; ++i) {
        bytes[i] = 0xFF;
    }
    return bytes;
}

// Where each bit of a stream byte lands in the data-register word, by
// programming mode (mode 1 copies bit 7 into every upper bit).
uint32_t Word(int32_t mode, uint8_t byte)
{
    static constexpr int32_t Lands[3][8] = {
        {31, 30, 29, 28, 27, 26, 25, 24}, {0, 1, 2, 3, 4, 5, 6, -1}, {0, 1, 2, 3, 23, 4, 5, 6}};
    uint32_t word = 0;
    for (int32_t bit = 0; bit < 8; ++bit) {
        if (((byte >> bit) & 1) == 0) {
            continue;
        }
        word |= Lands[mode][bit] >= 0 ? 1u << Lands[mode][bit] : 0xFFFFFF80u;
    }
    return word;
}

std::vector<uint32_t> Words(const Bytes& bytes, size_t from, int32_t mode)
{
    uint32_t table[256];
    for (uint32_t byte = 0; byte < 256; ++byte) {
        table[byte] = Word(mode, static_cast<uint8_t>(byte));
    }
    std::vector<uint32_t> words;
    for (size_t i = from; i < bytes.size(); ++i) {
        words.push_back(table[bytes[i]]);
    }
    return words;
}

std::vector<uint32_t> Sent(const TestTraceDevice& device)
{
    std::vector<uint32_t> words;
    for (const auto& block : device.blocks) {
        words.insert(words.end(), block.begin(), block.end());
    }
    return words;
}

class FpgaLoadTest : public testing::Test
{
protected:
    FpgaLoadTest()
    {
        folder = std::filesystem::temp_directory_path() /
                 ("fpga_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                  std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    ~FpgaLoadTest() override { std::filesystem::remove_all(folder); }

    std::string File(const std::string& name, const Bytes& stream, const std::string& header = {}) const
    {
        const std::string path = (folder / name).string();
        std::ofstream file(path, std::ios::binary);
        file << header;
        file.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        return path;
    }

    std::filesystem::path folder;
};

TEST_F(FpgaLoadTest, BitStreamsLoadInEveryModeWithAndWithoutAHeader)
{
    const uint32_t expectedFirst[3][3] = {
        {0xFF000000, 0x80000000, 0x01000000}, {0xFFFFFFFF, 0x00000001, 0xFFFFFF80}, {0x0080007F, 0x1, 0x40}};
    for (int32_t mode = 0; mode < 3; ++mode) {
        for (const bool withHeader : {false, true}) {
            SCOPED_TRACE(mode * 10 + withHeader);
            // One stream long enough for two blocks of 100000 bytes, the
            // first sent from the run on; the run is followed by the bytes
            // 0x01 and 0x80.
            const bool twoBlocks = mode == 0 && !withHeader;
            Bytes stream = Stream(twoBlocks ? 100500 : 2000, 100);
            stream[104] = 0x01;
            stream[105] = 0x80;
            TestTraceDevice device;
            device.Script(0xC00, {Fpga::DoneBit});
            DDrLogicDevFPGA fpga(&device.GetControl(), 0, MvFPGATypeXC2VP70, 0, mode);
            const std::string path = File("stream.bit", stream, withHeader ? Header : "");
            EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
            const Trace blocks =
                twoBlocks ? Trace{"block 0C04 99900", "block 0C04 500"} : Trace{"block 0C04 1900"};
            Trace expected = blocks;
            expected.insert(expected.end(), {"wait 100", "R 0C00 = 00040000"});
            EXPECT_EQ(device.TakeTrace(), expected);
            const std::vector<uint32_t> sent = Sent(device);
            EXPECT_EQ(sent, Words(stream, 100, mode));
            ASSERT_GE(sent.size(), 6u);
            EXPECT_EQ(sent[0], expectedFirst[mode][0]);
            EXPECT_EQ(sent[4], expectedFirst[mode][1]);
            EXPECT_EQ(sent[5], expectedFirst[mode][2]);
            EXPECT_EQ(fpga.GetFPGAInfos(),
                      withHeader ? "1.2 (beta,'" + path + "')"
                                 : "No header information (No header information,'" + path + "')");
        }
    }
}

TEST_F(FpgaLoadTest, TheRunIsSoughtAmongTheFirstBytesReadAndAShortStreamIsNoData)
{
    const struct
    {
        size_t size;
        size_t sync;
        int32_t code;
    } cases[] = {
        {5000, 3998, VI_SUCCESS}, {5000, 3999, MORVANE_ERROR_NO_DATA}, {999, 0, MORVANE_ERROR_NO_DATA},
        {1000, 996, VI_SUCCESS},  {1000, 997, MORVANE_ERROR_NO_DATA},  {5000, 5000, MORVANE_ERROR_NO_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.sync));
        TestTraceDevice device;
        device.Script(0xC00, {Fpga::DoneBit});
        DDrLogicDevFPGA fpga(&device.GetControl(), 0, MvFPGATypeXC4VFX100, 1, 0);
        const std::string path = File("run.bit", Stream(c.size, c.sync));
        EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), c.code);
        const Trace trace = device.TakeTrace();
        if (c.code == VI_SUCCESS) {
            ASSERT_FALSE(device.blocks.empty());
            EXPECT_EQ(device.blocks[0].size(), c.size - c.sync);
        } else {
            EXPECT_TRUE(trace.empty());
        }
        // The reader of the file stays for the header queries.
        char answer[Fpga::HdrInfoSize];
        EXPECT_EQ(fpga.GetHdrInfo("Path", answer).GetCode(), VI_SUCCESS);
        EXPECT_EQ(std::string(answer), path);
    }
}

TEST_F(FpgaLoadTest, AVirtex4IsPoweredAndResetAroundTheStreamAndPoweredOffWithoutDone)
{
    const std::string path = File("v4.bit", Stream(1000, 0));
    TestTraceDevice device;
    device.Script(0xC00, {Fpga::DoneBit, 0});
    DDrLogicDevFPGA fpga(&device.GetControl(), 0, MvFPGATypeXC4VFX100, 1, 0);
    EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(),
              (Trace{"W 0C08 80060000", "sleep 50000", "block 0C04 1000", "wait 100", "R 0C00 = 00040000",
                     "W 0C08 90060000", "wait 100", "W 0C08 80060000", "wait 10000"}));
    EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), MORVANE_ERROR_FPGA_1_LOAD);
    EXPECT_EQ(device.TakeTrace(), (Trace{"W 0C08 80060000", "sleep 50000", "block 0C04 1000", "wait 100",
                                         "R 0C00 = 00000000", "W 0C08 00060000"}));

    // The code names the FPGA, the eighth for any later one; older parts
    // have no power control.
    for (const auto& [number, code] :
         {std::pair{1, MORVANE_ERROR_FPGA_1_LOAD + 1}, {9, MORVANE_ERROR_FPGA_8_LOAD}}) {
        DDrLogicDevFPGA older(&device.GetControl(), number, MvFPGATypeXC2VP70, 1, 0);
        EXPECT_EQ(older.Program(path.c_str(), 0).GetCode(), code);
        const Trace trace = device.TakeTrace();
        EXPECT_EQ(trace.back().substr(0, 6), "R 0C" + std::to_string(number) + "0");
    }

    // A simulated module takes no block write and counts as configured.
    TestTraceDevice simulated(DDrDevice::BusSimulated);
    DDrLogicDevFPGA simulatedFpga(&simulated.GetControl(), 0, MvFPGATypeXC4VFX100, 1, 0);
    EXPECT_EQ(simulatedFpga.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(simulated.blocks.empty());
    EXPECT_EQ(simulated.TakeTrace().back(), "wait 10000");
}

// A module gone off the bus answers the configuration status with all bits
// set, DONE among them: the load fails and the part is powered off.
TEST_F(FpgaLoadTest, AStatusReadAsAllOnesIsNoDone)
{
    const std::string path = File("gone.bit", Stream(1000, 0));
    TestTraceDevice device;
    device.Script(0xC00, {0xFFFFFFFF});
    DDrLogicDevFPGA fpga(&device.GetControl(), 0, MvFPGATypeXC4VFX100, 1, 0);
    EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), MORVANE_ERROR_FPGA_1_LOAD);
    EXPECT_EQ(device.TakeTrace(), (Trace{"W 0C08 80060000", "sleep 50000", "block 0C04 1000", "wait 100",
                                         "R 0C00 = FFFFFFFF", "W 0C08 00060000"}));
}

// The reader's stream positions are signed 32-bit: a longer bit file is
// refused before anything is sent. The file is sparse, a line feed every
// MiB so that no line read grows large.
TEST_F(FpgaLoadTest, ABitFileLongerThanTheStreamPositionsReachIsRefusedWhole)
{
    const std::string path = File("long.bit", Stream(1000, 0));
    {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        constexpr uint64_t LineStep = uint64_t{1} << 20;
        for (uint64_t at = 2 * LineStep - 1; at < (uint64_t{1} << 31) + LineStep; at += LineStep) {
            file.seekp(static_cast<std::streamoff>(at));
            file.put('\n');
        }
    }
    TestTraceDevice device;
    device.Script(0xC00, {Fpga::DoneBit});
    DDrLogicDevFPGA fpga(&device.GetControl(), 0, MvFPGATypeXC4VFX100, 1, 0);
    EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    EXPECT_TRUE(device.TakeTrace().empty());
    EXPECT_TRUE(device.blocks.empty());
}

TEST_F(FpgaLoadTest, ClearPulsesProgAndWaitsForInitUnlessTheModeHasNone)
{
    TestTraceDevice device;
    device.Script(0xC00, {Fpga::InitPendingBit, Fpga::InitPendingBit, 0});
    DDrLogicDevFPGA fpga(&device.GetControl(), 0, MvFPGATypeXC2VP70, 1, 0);
    EXPECT_EQ(fpga.Clear().GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(), (Trace{"W 0C00 00020000", "W 0C00 00000000", "sleep 10000",
                                         "R 0C00 = 00010000", "R 0C00 = 00010000", "R 0C00 = 00000000"}));

    DDrLogicDevFPGA withoutInit(&device.GetControl(), 0, MvFPGATypeXC2VP70, 1, 2);
    EXPECT_EQ(withoutInit.Clear().GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(), (Trace{"W 0C00 00020000", "W 0C00 00000000", "sleep 10000"}));

    device.Script(0xC00, {Fpga::InitPendingBit});
    EXPECT_EQ(fpga.Clear().GetCode(), MORVANE_ERROR_LOAD_TIMEOUT);
    EXPECT_EQ(device.TakeTrace().size(), 3u + Fpga::ClearInitReads);

    // Register configuration 3 has no configuration registers.
    DDrLogicDevFPGA selfConfiguring(&device.GetControl(), 0, MvFPGATypeXC4VFX100, 3, 0);
    EXPECT_EQ(selfConfiguring.Clear().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(selfConfiguring.Program(File("x.bit", Stream(1000, 0)).c_str(), 0).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(selfConfiguring.PowerOn().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(device.trace.empty());
}

TEST_F(FpgaLoadTest, HeaderQueriesAndTheInformationText)
{
    TestTraceDevice device(DDrDevice::BusSimulated);
    DDrLogicDevFPGA fpga(&device.GetControl(), 0, MvFPGATypeXC2VP70, 1, 0);
    char answer[Fpga::HdrInfoSize] = {};
    EXPECT_EQ(fpga.GetHdrInfo("S version", answer).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    // The description carries the process-wide last file error's text when
    // an earlier file failure of the process gave this code.
    char description[Fpga::HdrInfoSize] = {};
    DDrStatus::GetStatusDescription(MORVANE_ERROR_FILE_NOT_FOUND, description, sizeof description);
    EXPECT_EQ(std::string(description).rfind("ERROR: File was not found", 0), 0u);
    EXPECT_EQ(fpga.GetFPGAInfos(), std::string(description) + " (<error>,'<error>')");

    const std::string longText(300, 'v');
    const std::string path =
        File("h.bit", Stream(1000, 0),
             "MORVANE_HDR_BEGIN\n[version=\"1.2\"][build=42][long=\"" + longText + "\"]\nMORVANE_HDR_END\n");
    ASSERT_EQ(fpga.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(fpga.GetHdrInfo("S version", answer).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(answer, "1.2");
    EXPECT_EQ(fpga.GetHdrInfo("S absent", answer).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(answer, "not found");
    int32_t integer = 0;
    EXPECT_EQ(fpga.GetHdrInfo("I build", answer).GetCode(), VI_SUCCESS);
    std::memcpy(&integer, answer, sizeof integer);
    EXPECT_EQ(integer, 42);
    EXPECT_EQ(fpga.GetHdrInfo("I version", answer).GetCode(), VI_SUCCESS);
    std::memcpy(&integer, answer, sizeof integer);
    EXPECT_EQ(integer, -999);
    EXPECT_EQ(fpga.GetHdrInfo("S long", answer).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(std::string(answer), longText.substr(0, 255));
    EXPECT_EQ(fpga.GetHdrInfo("Version", answer).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(fpga.GetHdrInfo(nullptr, answer).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(fpga.GetHdrInfo("Path", nullptr).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(fpga.GetFPGAInfos(), "1.2 (not found,'" + path + "')");

    fpga.SetProgrammedFromFlash(2, 5);
    EXPECT_TRUE(fpga.IsProgrammedFromFlash());
    EXPECT_EQ(fpga.GetFPGAInfos(), "From FLASH Block2, Location5 (<no header>,<no path>)");
    // A request for the flash image leaves the FPGA and the record alone.
    device.TakeTrace();
    EXPECT_EQ(fpga.Program(nullptr, 0).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(device.trace.empty());
    EXPECT_TRUE(fpga.IsProgrammedFromFlash());
    ASSERT_EQ(fpga.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(fpga.IsProgrammedFromFlash());
    EXPECT_EQ(fpga.GetFPGAInfos(), "1.2 (not found,'" + path + "')");

    // A file that cannot be opened leaves no reader behind.
    EXPECT_EQ(fpga.Program((folder / "absent.bit").c_str(), 0).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(fpga.GetHdrInfo("Path", answer).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);

    // A programming mode without a conversion sends nothing.
    DDrLogicDevFPGA unknownMode(&device.GetControl(), 0, MvFPGATypeXC2VP70, 1, 3);
    device.TakeTrace();
    EXPECT_EQ(unknownMode.Program(path.c_str(), 0).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(device.trace.empty());
}

// A GLT board descriptor without channels or mezzanine.
class EmptyGltDesc : public TRcDesc
{
public:
    EmptyGltDesc() : TRcDesc(MvIfaceStandardLoad, MvDevTypeDigitizer) {}
};

TEST_F(FpgaLoadTest, EachDeviceKindProgramsItsRegistersAndInitialisesItsModel)
{
    const std::string path = File("k.bit", Stream(1000, 0));
    TestTraceDevice device;

    // The mezzanine FPGAs sit at 0x200 + 0x400 n; the QW9566 set-up lacks
    // its board functions, the QW1066 design is reset and checked.
    device.Script(0x4200, {Fpga::DoneBit});
    DDrLogicDevFpgaQW9566 qw9566(&device.GetControl(), 6, 16);
    EXPECT_EQ(qw9566.Program(path.c_str(), 0).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(device.TakeTrace().front(), "block 4204 1000");
    EXPECT_EQ(qw9566.LoadFull().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    DDrLogicDevFpgaQW1066 qw1066(&device.GetControl(), 5, 16);
    device.Script(0x421C, {DDrFpgaFirmwareQW1066::AllLocked});
    EXPECT_EQ(qw1066.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace().size(), 3u + 10u);
    EXPECT_EQ(qw1066.LoadFull(true).GetCode(), VI_SUCCESS);

    // The GLT FPGAs are numbers 0 and 1 of register configuration 1; after
    // a good load the processing design is asked about its DDS.
    const EmptyGltDesc desc;
    DDrPartList parts;
    TRcCalPartList calParts;
    UTlAttrList attributes;
    DDrLogicDevFpgaGltProc proc(&device.GetControl(), desc, MvFPGATypeXC4VSX55, 0);
    DDrLogicDevFpgaGltComm comm(parts, calParts, desc, attributes, &device.GetControl(), MvFPGATypeXC4VSX55,
                                0);
    EXPECT_EQ(proc.GetFPGANbr(), 0);
    EXPECT_EQ(comm.GetFPGANbr(), 1);
    device.Script(0x2318, {0x20100});
    device.Script(0xC00, {0});
    EXPECT_EQ(proc.Program(path.c_str(), 0).GetCode(), MORVANE_ERROR_FPGA_1_LOAD);
    EXPECT_FALSE(proc.GetFirmwareP()->HasVornellDDS());
    device.Script(0xC00, {Fpga::DoneBit});
    EXPECT_EQ(proc.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(proc.GetFirmwareP()->HasVornellDDS());
    device.Script(0xC10, {Fpga::DoneBit});
    EXPECT_EQ(comm.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
    device.TakeTrace();

    // Register transfers go to the model.
    int32_t word = 1;
    EXPECT_EQ(comm.LogicDeviceIO(0, 1, &word, 1, 0, false).GetCode(), VI_SUCCESS);
    DDrLogicDevFPGAWithDDr withDDr(parts, calParts, attributes, &device.GetControl(), 2, MvFPGATypeXC2VP70, 1,
                                   0);
    EXPECT_EQ(withDDr.LogicDeviceIO(0, 1, &word, 1, 0, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(withDDr.LogicDeviceIO(128, 1, &word, 1, 0, false).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(device.TakeTrace(), (Trace{"block 2600 1", "block 2A00 1"}));
}

// The device keeps its bit file reader after a load for the header queries:
// a load that ran out of memory after the file was opened (its path kept, a
// block made or sent) left the reader with the file open for as long as the
// device lived. Each failure leaves the file closed, and the next load
// loads whole.
TEST_F(FpgaLoadTest, ALoadThatRunsOutOfMemoryHoldsNoFile)
{
    const std::string path = File("stream.bit", Stream(2000, 100), Header);
    const auto descriptors = [] {
        const std::filesystem::directory_iterator entries("/proc/self/fd");
        return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
    };
    TestTraceDevice device;
    DDrLogicDevFPGA fpga(&device.GetControl(), 0, MvFPGATypeXC2VP70, 0, 0);
    const auto before = descriptors();
    long threw = 0;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            device.Script(0xC00, {Fpga::DoneBit});
            try {
                fpga.Program(path.c_str(), 0);
            } catch (const std::bad_alloc&) {
                ++threw;
                throw;
            }
        },
        [&](long number) { EXPECT_EQ(descriptors(), before) << "allocation " << number; });
    EXPECT_GT(failures, 0);
    EXPECT_GT(threw, 0);
    device.Script(0xC00, {Fpga::DoneBit});
    EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(descriptors(), before);
}

TEST(DDrLogicDevFpgaTest, PartNamesAndTheCountsOfLinksAndMemory)
{
    char name[Fpga::HdrInfoSize];
    const struct
    {
        int32_t type;
        const char* text;
    } types[] = {{0, "XCV400E"},    {12, "XC2VP70"},     {13, "XC4VFX100"},
                 {15, "XC4VFX140"}, {16, "FGPAUnknown"}, {-1, "FGPAUnknown"}};
    for (const auto& type : types) {
        EXPECT_EQ(DDrLogicDevFPGA::GetFPGATypeString(static_cast<MvFPGAType>(type.type), name), 0);
        EXPECT_STREQ(name, type.text);
    }
    const int32_t links[][2] = {{0, 0}, {1, 2}, {2, 12}, {3, 12}, {4, 0}, {5, 12}, {6, 0}};
    for (const auto& [code, count] : links) {
        EXPECT_EQ(Fpga::GetNbrDataLinks(code), count);
    }
    const int32_t memories[][2] = {{0, 0}, {1, 512}, {2, 1024}, {3, 0}};
    for (const auto& [type, megabytes] : memories) {
        EXPECT_EQ(Fpga::GetNbrMBofMemory(type), megabytes);
    }
    const int32_t bases[][3] = {{0, 3, 0xD80}, {1, 3, 0xC30}, {2, 3, 0xC30}, {3, 3, 0xC30},
                                {7, 3, 0xC30}, {4, 3, 0xE00}, {5, 3, 0},     {6, 3, 0}};
    for (const auto& [regConf, number, base] : bases) {
        EXPECT_EQ(Fpga::GetConfBaseAddress(regConf, number), base);
    }
}

TEST_F(FpgaLoadTest, ALoadThroughTheKernelModuleFailsWhenTheDoneReadFails)
{
    TestKmodRig rig(kmod::KernelModule::Layout::PerDeviceNodes, 1);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    DDrDevicePci pci(&rig.driver, 0, rig.sink.found[0].name, DDrIOInterface::Get()->GetLogFile());
    pci.SetNoSleep(true);
    ASSERT_EQ(pci.Open().GetCode(), VI_SUCCESS);
    pcimodel::PciModule& module = *rig.modules[0];
    // The configuration port reads DONE.
    module.WriteDirect(0xC00, Fpga::DoneBit);
    const Bytes stream = Stream(3000, 10);
    const std::string path = File("kmod.bit", stream);
    DDrLogicDevFPGA fpga(&pci.GetControl(), 0, MvFPGATypeXC4VFX100, 1, 1);
    EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
    uint32_t value = 0;
    module.ReadDirect(0xC04, value);
    EXPECT_EQ(value, Word(1, stream.back()));
    module.ReadDirect(0xC08, value);
    EXPECT_EQ(value, Fpga::PowerOnResetReleased);

    // The read of the status fails: no DONE, and the part is powered off.
    kmod::KernelModule::Fault fault;
    fault.request = IOCTL_READ_WRITE;
    fault.skip = 1;
    rig.kernel.InjectFault(fault);
    EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), MORVANE_ERROR_FPGA_1_LOAD);
    module.ReadDirect(0xC08, value);
    EXPECT_EQ(value, Fpga::PowerOff);
}

} // namespace logic_dev_fpga_test

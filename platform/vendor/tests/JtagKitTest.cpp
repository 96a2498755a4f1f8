#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "JtagKit.h"
#include "KitFormat.h"
#include "KitLines.h"
#include "MissingTool.h"
#include "TurkishLocale.h"

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using pcimodel::JtagTap;

class JtagKitTest : public ::testing::Test
{
protected:
    JtagKitTest()
    {
        folder = std::filesystem::temp_directory_path() /
                 ("jtagkit_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        KitLines::Attach(chain);
    }
    ~JtagKitTest() override { std::filesystem::remove_all(folder); }

    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    int Convert(const std::string& svf, const std::string& vme) const
    {
        std::string in = svf;
        std::string out = vme;
        char empty[] = "";
        char inFlag[] = "-infile";
        char outFlag[] = "-outfile";
        char* argv[] = {empty, inFlag, in.data(), outFlag, out.data()};
        return svf2vme_main(5, argv);
    }
    // Converts the text and plays it on the chain.
    int Run(const std::string& text)
    {
        const std::string vme = (folder / "out.vme").string();
        const int converted = Convert(Write("in.svf", text), vme);
        if (converted != 0) {
            return 100 + converted;
        }
        calibration();
        return ispVM(vme.c_str());
    }
    std::vector<uint8_t> Read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    std::string Bytes(const std::vector<uint8_t>& bytes) const
    {
        return std::string(bytes.begin(), bytes.end());
    }

    static uint64_t Value(const std::vector<bool>& bits)
    {
        uint64_t value = 0;
        for (size_t i = 0; i < bits.size() && i < 64; ++i) {
            value |= static_cast<uint64_t>(bits[i]) << i;
        }
        return value;
    }

    std::filesystem::path folder;
    pcimodel::JtagChain chain;
};

TEST_F(JtagKitTest, ProgrammingFilesPlayTheirScansAndCompareTdoUnderTheMask)
{
    const std::string program = "! program row 2\n"
                                "SIR 8 TDI(16);\n"
                                "SDR 32 TDI(00000000) TDO(0CB2D043);\n"
                                "SIR 8 TDI (0E); RUNTEST IDLE 10 TCK 1.0E-3 SEC;\n"
                                "SIR 8 TDI(01); SDR 8 TDI(02);\n"
                                "SIR 8 TDI(07); SDR 64 TDI(0000 1234 5678 9ABC);\n"
                                "SIR 8 TDI(0A) TDO(05) MASK(07);\n"
                                "SDR 64 TDI(0) TDO(000012345678FFFF) MASK(FFFFFFFFFFFF0000);\n";
    EXPECT_EQ(Run(program), 0);
    const JtagTap& tap = chain.taps[0];
    EXPECT_EQ(tap.Row(2), 0x123456789ABCu);
    const auto& scans = tap.Scans();
    ASSERT_EQ(scans.size(), 9u);
    EXPECT_TRUE(scans[0].instruction);
    EXPECT_EQ(Value(scans[0].in), 0x16u);
    EXPECT_EQ(Value(scans[1].out), 0x0CB2D043u);
    EXPECT_EQ(scans[3].idleClocks, 10u);
    EXPECT_EQ(KitLines::waitedMicroseconds, 1000u);
    EXPECT_EQ(KitLines::progressCalls, Read((folder / "out.vme").string()).size());

    // A compared bit that differs under the mask fails the play after that
    // scan; outside the mask it does not count.
    EXPECT_EQ(Run("SIR 8 TDI(16); SDR 32 TDI(0) TDO(0CB2D043) MASK(FFFFFFFE);"), 0);
    EXPECT_EQ(Run("SIR 8 TDI(16); SDR 32 TDI(0) TDO(0CB2D042); SDR 32 TDI(0);"),
              JTAG_KIT_VERIFICATION_FAILED);
    EXPECT_EQ(chain.taps[0].Scans().back().in.size(), 32u);
}

// The kit is compiled into the driver library, which runs in programs that
// set a locale with a decimal comma; a programming file's times and
// frequencies keep their decimal points there.
TEST_F(JtagKitTest, ProgrammingFilesReadTheirRealsAlikeInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(Run("FREQUENCY 1.5E6 HZ; SIR 8 TDI(0E); RUNTEST IDLE 10 TCK 2.5E-3 SEC;"), 0);
    EXPECT_EQ(KitLines::waitedMicroseconds, 2500u);
    EXPECT_EQ(Run("RUNTEST IDLE 10 TCK 2,5E-3 SEC;"), 100 + JTAG_KIT_FILE_INVALID);
}

// The keywords match in any case also in a program that set a Turkish
// locale, whose case tables keep a lower-case 'i'.
TEST_F(JtagKitTest, ProgrammingFilesReadTheirKeywordsInAnyCaseInATurkishLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    EXPECT_EQ(Run("frequency 1.5e6 hz; sir 8 tdi(0e); runtest idle 10 tck 2.5e-3 sec;"), 0);
    EXPECT_EQ(KitLines::waitedMicroseconds, 2500u);
    EXPECT_EQ(Run("state reset; endir idle; Sir 8 Tdi(16); sdr 32 tdi(0) tdo(0CB2D043) mask(FFFFFFFE);"), 0);
}

TEST_F(JtagKitTest, HeadersAndTrailersPassTheOtherDevicesOfTheChain)
{
    chain.taps.resize(3);
    // The target is the middle device: one device before it on TDI (the
    // trailer), one after it towards TDO (the header, shifted first).
    const std::string text = "HIR 8 TDI(FF); TIR 8 TDI(FF); HDR 1 TDI(0); TDR 1 TDI(0);\n"
                             "SIR 8 TDI(01); SDR 8 TDI(05);\n"
                             "SIR 8 TDI(07); SDR 64 TDI(00000000000000F0);\n"
                             "SIR 8 TDI(0A); SDR 64 TDI(0) TDO(00000000000000F0);\n";
    EXPECT_EQ(Run(text), 0);
    EXPECT_EQ(chain.taps[1].Row(5), 0xF0u);
    EXPECT_EQ(chain.taps[0].GetInstruction(), JtagTap::Bypass);
    EXPECT_EQ(chain.taps[2].GetInstruction(), JtagTap::Bypass);
    EXPECT_EQ(chain.taps[0].Row(5), ~uint64_t{0});
}

TEST_F(JtagKitTest, TheConverterRefusesWhatItDoesNotTake)
{
    EXPECT_EQ(Run("PIOMAP (IN A);"), 100 + JTAG_KIT_FILE_INVALID);
    EXPECT_EQ(Run("SIR 8 TDI(1FF);"), 100 + JTAG_KIT_FILE_INVALID);
    EXPECT_EQ(Run("SIR 8 TDI(1G);"), 100 + JTAG_KIT_FILE_INVALID);
    EXPECT_EQ(Run("SIR 8;"), 100 + JTAG_KIT_FILE_INVALID);
    EXPECT_EQ(Run("SIR 8 TDI(01)"), 100 + JTAG_KIT_FILE_INVALID);
    EXPECT_EQ(Run("ENDDR DRSHIFT;"), 100 + JTAG_KIT_FILE_INVALID);
    EXPECT_EQ(Run("RUNTEST DRSHIFT 3 TCK;"), 100 + JTAG_KIT_FILE_INVALID);
    EXPECT_EQ(Run("TRST ON; FREQUENCY 1E6 HZ; STATE RESET IDLE; ENDIR IRPAUSE; SIR 8 TDI(FF);"), 0);
    EXPECT_EQ(chain.taps[0].GetState(), JtagTap::State::PauseIR);
    EXPECT_EQ(Convert((folder / "missing.svf").string(), (folder / "x.vme").string()),
              JTAG_KIT_FILE_NOT_FOUND);
    EXPECT_EQ(Convert(Write("ok.svf", "SIR 8 TDI(FF);"), (folder / "no" / "x.vme").string()),
              JTAG_KIT_FILE_READ_ERROR);
    EXPECT_EQ(svf2vme_main(1, nullptr), JTAG_KIT_FILE_INVALID);
}

// A scan or a file the player would refuse is refused by the converter
// before it is built: each short statement that repeats a long scan adds
// megabytes to the converted file, so a small programming file grew without
// bound in memory and on disk before the player refused the result.
TEST_F(JtagKitTest, TheConverterRefusesWhatThePlayerWouldRefuse)
{
    // Eleven scans of the longest length, each with its three fields, pass
    // the largest body the player reads.
    std::string repeated;
    for (int i = 0; i < 11; ++i) {
        repeated += "SDR 16777216 TDI (0) TDO (0) MASK (0);\n";
    }
    struct Case
    {
        const char* what;
        std::string text;
        int result;
    };
    const Case cases[] = {
        {"longest scan", "SIR 16777216 TDI (0);", 0},
        {"scan past the longest with its header", "HIR 16777216 TDI (0); SIR 1 TDI (0);",
         JTAG_KIT_FILE_INVALID},
        {"scan past the longest with its trailer", "TDR 1 TDI (1); SDR 16777216 TDI (0);",
         JTAG_KIT_FILE_INVALID},
        {"body past the largest file", repeated, JTAG_KIT_FILE_INVALID},
    };
    for (const Case& c : cases) {
        const std::filesystem::path vme = folder / "limit.vme";
        std::filesystem::remove(vme);
        EXPECT_EQ(Convert(Write("limit.svf", c.text), vme.string()), c.result) << c.what;
        EXPECT_EQ(std::filesystem::exists(vme), c.result == 0) << c.what;
    }
}

// The largest body the player reads counts the End record the converter
// adds after the last statement: a body that reaches the limit with it is
// converted, one a byte past it is refused and writes no file.
TEST_F(JtagKitTest, TheConverterTakesABodyUpToTheLargestThePlayerReads)
{
    // Ten scans of the longest length with their three fields and one with
    // its input alone, then a scan whose length sets the body's size.
    const auto text = [](uint32_t longest, uint32_t last) {
        const std::string length = std::to_string(longest);
        std::string svf;
        for (int i = 0; i < 10; ++i) {
            svf += "SDR " + length + " TDI (0) TDO (0) MASK (0);\n";
        }
        return svf + "SDR " + length + " TDI (0);\nSDR " + std::to_string(last) + " TDI (0);\n";
    };
    const auto bodyBytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        uint8_t header[jtagkit::Format::HeaderBytes] = {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        return uint64_t{header[8]} << 24 | uint64_t{header[9]} << 16 | uint64_t{header[10]} << 8 |
               uint64_t{header[11]};
    };
    // The same statements with scans of 8 bits give the bytes besides the
    // scans' fields, which take a byte for every 8 bits.
    const std::string small = (folder / "small.vme").string();
    ASSERT_EQ(Convert(Write("small.svf", text(8, 8)), small), 0);
    const uint64_t besides = bodyBytes(small) - 32;
    constexpr uint64_t longestBytes = jtagkit::Format::MaxScanBits / 8;
    for (const uint64_t body :
         {uint64_t{jtagkit::Format::MaxBodyBytes}, uint64_t{jtagkit::Format::MaxBodyBytes} + 1}) {
        const uint64_t lastBytes = body - besides - 31 * longestBytes;
        ASSERT_LE(lastBytes, longestBytes);
        const std::string vme = (folder / "largest.vme").string();
        std::filesystem::remove(vme);
        const int converted = Convert(
            Write("largest.svf", text(jtagkit::Format::MaxScanBits, static_cast<uint32_t>(8 * lastBytes))),
            vme);
        if (body <= jtagkit::Format::MaxBodyBytes) {
            ASSERT_EQ(converted, 0) << body;
            EXPECT_EQ(bodyBytes(vme), body);
        } else {
            EXPECT_EQ(converted, JTAG_KIT_FILE_INVALID) << body;
            EXPECT_FALSE(std::filesystem::exists(vme)) << body;
        }
    }
}

TEST_F(JtagKitTest, BadKitFilesAreRefusedBeforeALineMoves)
{
    const std::string vme = (folder / "good.vme").string();
    ASSERT_EQ(Convert(Write("good.svf", "SIR 8 TDI(16); SDR 32 TDI(0);"), vme), 0);
    const std::vector<uint8_t> good = Read(vme);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> bytes = good;
    bytes[0] = '_';
    cases.push_back({"magic", bytes, JTAG_KIT_VERSION_NOT_SUPPORTED});
    bytes = good;
    bytes[7] = 2;
    cases.push_back({"version", bytes, JTAG_KIT_VERSION_NOT_SUPPORTED});
    bytes = good;
    bytes.back() ^= 0x01;
    cases.push_back({"crc", bytes, JTAG_KIT_CRC_ERROR});
    bytes = good;
    bytes.pop_back();
    cases.push_back({"truncated", bytes, JTAG_KIT_FILE_INVALID});
    bytes = good;
    bytes.push_back(0);
    cases.push_back({"trailing", bytes, JTAG_KIT_FILE_INVALID});
    bytes = good;
    bytes[8] = 0x7F;
    cases.push_back({"huge", bytes, JTAG_KIT_FILE_INVALID});
    cases.push_back(
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 10), JTAG_KIT_VERSION_NOT_SUPPORTED});
    // A well-framed body with a record that runs past its end.
    jtagkit::Writer writer;
    writer.Byte(jtagkit::Format::Scan);
    writer.Byte(0);
    writer.Word(1000);
    cases.push_back({"record", writer.File(), JTAG_KIT_FILE_INVALID});
    jtagkit::Writer opcode;
    opcode.Byte(0x7E);
    cases.push_back({"opcode", opcode.File(), JTAG_KIT_FILE_INVALID});
    for (const Case& c : cases) {
        const std::string path = Write("bad.vme", Bytes(c.bytes));
        const uint64_t writes = KitLines::writes;
        EXPECT_EQ(ispVM(path.c_str()), c.result) << c.what;
        EXPECT_EQ(KitLines::writes, writes) << c.what;
    }
    EXPECT_EQ(ispVM((folder / "missing.vme").string().c_str()), JTAG_KIT_FILE_NOT_FOUND);
    EXPECT_EQ(ispVM(nullptr), JTAG_KIT_FILE_READ_ERROR);
    EXPECT_EQ(ispVM(vme.c_str()), 0);
}

TEST_F(JtagKitTest, TheFileLayoutIsBigEndianWithTheCrcOfTheBody)
{
    jtagkit::Writer writer;
    writer.Byte(jtagkit::Format::Wait);
    writer.Word(0x01020304);
    writer.Byte(jtagkit::Format::End);
    const std::vector<uint8_t> file = writer.File();
    const std::vector<uint8_t> expected = {'K', 'I', 'T', 'V', 'M', 'E', 0x00, 0x01, 0x00, 0x00, 0x00, 0x06};
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 12), expected);
    // The CRC-32 of "123456789" is the standard check value.
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(jtagkit::Format::Crc32(check, sizeof check), 0xCBF43926u);
    const uint32_t crc = jtagkit::Format::Crc32(file.data() + 16, 6);
    EXPECT_EQ(file[12], crc >> 24);
    EXPECT_EQ(file[15], crc & 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 16, file.end()),
              (std::vector<uint8_t>{0x04, 0x01, 0x02, 0x03, 0x04, 0x00}));
}

} // namespace

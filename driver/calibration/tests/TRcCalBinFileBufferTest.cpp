#include "CalibrationTestFiles.h"
#include "FileReadsAtTheirEnd.h"
#include "FileSizeLimit.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "UnprivilegedFileAccess.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

class CalBinFileBuffer : public ::testing::Test
{
protected:
    // Writes header, checksum and payload to a file and opens it.
    DDrStatus OpenPayload(TRcCalBinFileBufferIn& in, const CalibrationBytes& payload)
    {
        const std::string path = folder.Path("payload.cal");
        WriteCalibrationBytes(path, CalibrationFile(standardHeader, payload));
        return in.Open(path);
    }

    DDrStatus OpenBytes(TRcCalBinFileBufferIn& in, const CalibrationBytes& bytes)
    {
        const std::string path = folder.Path("raw.cal");
        WriteCalibrationBytes(path, bytes);
        return in.Open(path);
    }

    CalibrationTestFolder folder;
    const CalibrationBytes standardHeader =
        CalibrationHeaderBlock(CalibrationHeaderText("4.17.5", 81234, "KX858"));
};

TEST_F(CalBinFileBuffer, WritesEveryValueLittleEndianWithoutPadding)
{
    TRcCalBinFileBufferOut out;
    out.PutChar(-2);
    out.PutUChar(0xAB);
    out.PutShort(-2);
    out.PutLong(0x01020304);
    out.PutInt(-1);
    out.PutSizeT(0xA1B2C3D4u);
    out.PutTimeT(0x5F000001);
    out.PutFloat(1.0f);
    out.PutDouble(-2.0);
    out.PutCharArray("xyz", 3);
    const CalibrationBytes expected = {0xFE, 0xAB, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xD4, 0xC3, 0xB2, 0xA1, 0x01, 0x00, 0x00, 0x5F, 0x00, 0x00, 0x80, 0x3F,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 'x',  'y',  'z'};
    EXPECT_EQ(CalibrationBytesOf(out), expected);
}

// A single character is written like any other text; an empty or missing
// text writes nothing.
TEST_F(CalBinFileBuffer, CharArraysOfOneCharacterAndOfNone)
{
    TRcCalBinFileBufferOut out;
    out.PutCharArray("q", 1);
    out.PutCharArray("none", 0);
    out.PutCharArray(nullptr, 5);
    out.PutCharArray("ab", 2);
    const CalibrationBytes expected = {'q', 'a', 'b'};
    EXPECT_EQ(CalibrationBytesOf(out), expected);
}

TEST_F(CalBinFileBuffer, GrowsPastItsFirstCapacityKeepingEveryByte)
{
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(out.GetCapacity(), TRcCalBinFileBufferOut::InitialCapacity);
    const uint32_t count = TRcCalBinFileBufferOut::InitialCapacity + 1000;
    for (uint32_t i = 0; i < count; ++i)
        out.PutUChar(static_cast<unsigned char>(i * 7));
    EXPECT_EQ(out.GetLength(), count);
    EXPECT_EQ(out.GetCapacity(), 3 * TRcCalBinFileBufferOut::InitialCapacity);
    bool intact = true;
    for (uint32_t i = 0; i < count; ++i)
        intact = intact && out.GetBuffer()[i] == static_cast<unsigned char>(i * 7);
    EXPECT_TRUE(intact);

    out.Forward(4);
    EXPECT_EQ(out.GetLength(), count + 4);
    EXPECT_EQ(out.GetBuffer()[count + 3], 0);
}

// Bytes taken back are zero again: skipping over them later writes the
// zeros a skip always gives, not what was taken back.
TEST_F(CalBinFileBuffer, BytesTakenBackAreZeroForALaterSkip)
{
    TRcCalBinFileBufferOut out;
    out.PutChar(5);
    out.PutDouble(-1.5);
    out.Truncate(1);
    out.Truncate(4);
    EXPECT_EQ(out.GetLength(), 1u);
    out.Forward(8);
    const CalibrationBytes expected = {5, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(CalibrationBytesOf(out), expected);
}

TEST_F(CalBinFileBuffer, ReadsBackWhatWasWritten)
{
    TRcCalBinFileBufferOut out;
    out.PutChar(-100);
    out.PutUChar(200);
    out.PutShort(-12345);
    out.PutLong(std::numeric_limits<int32_t>::min());
    out.PutSizeT(4000000000u);
    out.PutTimeT(1700000000);
    out.PutFloat(-3.25f);
    out.PutDouble(1e-300);
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(OpenPayload(in, CalibrationBytesOf(out)).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.GetMasterSerial(), 81234);
    EXPECT_EQ(in.GetDriverVersion(), "4.17.5");
    EXPECT_EQ(in.GetName(), "KX858");
    EXPECT_NE(in.GetHeader(), nullptr);

    signed char s8 = 0;
    unsigned char u8 = 0;
    int16_t s16 = 0;
    int32_t s32 = 0;
    uint32_t u32 = 0;
    int32_t time = 0;
    float f32 = 0;
    double f64 = 0;
    EXPECT_EQ(in.Get_s8(&s8).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.Get_u8(&u8, TRcCalBinFileBufferIn::Advance).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.Get_s16(&s16).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.Get_s32(&s32).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.Get_size_t(&u32).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.Get_time_t(&time).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.Get_f32(&f32).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.Get_f64(&f64).GetCode(), VI_SUCCESS);
    EXPECT_EQ(s8, -100);
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(s16, -12345);
    EXPECT_EQ(s32, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(time, 1700000000);
    EXPECT_EQ(f32, -3.25f);
    EXPECT_EQ(f64, 1e-300);
    EXPECT_TRUE(in.IsAtEnd());
}

TEST_F(CalBinFileBuffer, WrittenHeaderIsReadBack)
{
    Z_Property header(Z_String("CAL_HDR"));
    header.AddProperty("driverVersion", Z_String("4.17.5"));
    header.AddProperty("masterSerial", int32_t{90001});
    header.AddProperty("name", Z_String("KX858 bench"));
    Z_Property* serial = header.AddProperty("serial");
    serial->AddProperty("module0", int32_t{90001});
    serial->AddProperty("module1", int32_t{90002});
    TRcCalBinFileBufferOut out;
    out.PutHeader(header);
    const std::string block(out.GetBuffer(), out.GetBuffer() + out.GetLength());
    EXPECT_EQ(block.rfind("MORVANE_HDR_BEGIN\n[CAL_HDR=", 0), 0u);
    EXPECT_EQ(block.substr(block.size() - 17), "\nMORVANE_HDR_END\n");

    const std::string path = folder.Path("header.cal");
    WriteCalibrationBytes(path, CalibrationFile(CalibrationBytesOf(out), {7, 8}));
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(in.Open(path).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.GetMasterSerial(), 90001);
    EXPECT_EQ(in.GetDriverVersion(), "4.17.5");
    EXPECT_EQ(in.GetName(), "KX858 bench");
    ASSERT_NE(in.GetHeader(), nullptr);
    const int32_t* second = in.GetHeader()->FindInteger("serial.module1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(*second, 90002);
}

TEST_F(CalBinFileBuffer, SavesTheWholeFileOrLeavesTheFormerOne)
{
    const CalibrationBytes image = CalibrationFile(standardHeader, {1, 2, 3, 4});
    TRcCalBinFileBufferOut out;
    out.PutCharArray(reinterpret_cast<const char*>(image.data()), static_cast<uint32_t>(image.size()));
    const std::string path = folder.Path("sn81234_calVal.bin");
    WriteCalibrationBytes(path, CalibrationBytes(5000, 0xEE));
    ASSERT_EQ(out.Save(path).GetCode(), VI_SUCCESS);
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(in.Open(path).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.GetSize(), image.size());

    // No file may grow past 100 bytes: the next save fails as on a full disk.
    TRcCalBinFileBufferOut longer;
    longer.Forward(1000);
    const DDrStatus failed = UnderFileSizeLimit(100, [&] { return longer.Save(path); });
    EXPECT_EQ(failed.GetCode(), MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    std::ifstream saved(path, std::ios::binary);
    EXPECT_EQ(CalibrationBytes(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()),
              image);

    EXPECT_EQ(out.Save(folder.Path("missing/sn81234_calVal.bin")).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
}

TEST_F(CalBinFileBuffer, AWriteProtectedCalibrationFileIsKept)
{
    namespace fs = std::filesystem;
    const CalibrationBytes protectedImage = CalibrationFile(standardHeader, {9, 8, 7});
    const std::string path = folder.Path("sn81234_calVal.bin");
    WriteCalibrationBytes(path, protectedImage);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(fs::path(path).parent_path(), fs::perms::all);
    TRcCalBinFileBufferOut out;
    out.PutCharArray("other values", 12);
    {
        const UnprivilegedFileAccess access;
        if (!access.IsActive()) {
            GTEST_SKIP() << "the file system's checks cannot be those of an ordinary user here";
        }
        // As the file opened for writing would answer.
        EXPECT_EQ(out.Save(path).GetCode(), MORVANE_ERROR_NO_ACCESS);
    }
    std::ifstream saved(path, std::ios::binary);
    EXPECT_EQ(CalibrationBytes(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()),
              protectedImage);
}

TEST_F(CalBinFileBuffer, ChecksTheStandardCrc32OfThePayload)
{
    // "123456789" has the CRC-32 check value 0xCBF43926.
    const CalibrationBytes payload = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    CalibrationBytes file = standardHeader;
    file.insert(file.end(), {0x26, 0x39, 0xF4, 0xCB});
    file.insert(file.end(), payload.begin(), payload.end());
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(OpenBytes(in, file).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.GetPosition(), standardHeader.size() + 4);
    unsigned char first = 0;
    EXPECT_EQ(in.Get_u8(&first, TRcCalBinFileBufferIn::Peek).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.Get_u8(&first, TRcCalBinFileBufferIn::Peek).GetCode(), VI_SUCCESS);
    EXPECT_EQ(first, '1');
    EXPECT_EQ(in.GetPosition(), standardHeader.size() + 4);

    file.back() ^= 0x01;
    EXPECT_EQ(OpenBytes(in, file).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);
}

TEST_F(CalBinFileBuffer, RefusesEveryCorruptedByteOfThePayload)
{
    TRcCalBinFileBufferOut out;
    for (int i = 0; i < 6; ++i)
        out.PutDouble(i * 1.5);
    const CalibrationBytes good = CalibrationFile(standardHeader, CalibrationBytesOf(out));
    bool allRefused = true;
    for (std::size_t at = standardHeader.size(); at < good.size(); ++at) {
        CalibrationBytes bad = good;
        bad[at] ^= 0x40;
        TRcCalBinFileBufferIn in;
        allRefused = allRefused && OpenBytes(in, bad).GetCode() == MORVANE_ERROR_CAL_FILE_CORRUPTED;
    }
    EXPECT_TRUE(allRefused);

    CalibrationBytes truncated = good;
    truncated.pop_back();
    TRcCalBinFileBufferIn in;
    EXPECT_EQ(OpenBytes(in, truncated).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);
}

TEST_F(CalBinFileBuffer, HeaderMayFollowOtherTextButMustBeComplete)
{
    TRcCalBinFileBufferIn in;
    CalibrationBytes prefixed = {'n', 'o', 't', 'e', '\n'};
    const CalibrationBytes body = CalibrationFile(standardHeader, {1, 2, 3});
    prefixed.insert(prefixed.end(), body.begin(), body.end());
    EXPECT_EQ(OpenBytes(in, prefixed).GetCode(), VI_SUCCESS);

    const std::string unfinished = "MORVANE_HDR_BEGIN\n" + CalibrationHeaderText("1", 1, "x") + "\n";
    EXPECT_EQ(OpenBytes(in, CalibrationBytes(unfinished.begin(), unfinished.end())).GetCode(),
              MORVANE_ERROR_CAL_FILE_CORRUPTED);
    // Without its first marker line there is no header, however complete
    // the rest.
    const CalibrationBytes unbegun(body.begin() + std::string("MORVANE_HDR_BEGIN\n").size(), body.end());
    EXPECT_EQ(OpenBytes(in, unbegun).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);
    // Cut inside a header line: the last line ends with the file.
    EXPECT_EQ(OpenBytes(in, CalibrationBytes(unfinished.begin(), unfinished.end() - 3)).GetCode(),
              MORVANE_ERROR_CAL_FILE_CORRUPTED);

    const CalibrationBytes noName =
        CalibrationFile(CalibrationHeaderBlock("[CAL_HDR=[driverVersion=\"1\"][masterSerial=5]]"), {1});
    EXPECT_EQ(OpenBytes(in, noName).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);

    const CalibrationBytes notATree = CalibrationFile(CalibrationHeaderBlock("[CAL_HDR=[name=\"x]]"), {1});
    EXPECT_EQ(OpenBytes(in, notATree).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);
    EXPECT_EQ(in.GetHeader(), nullptr);

    // A header without payload still carries the checksum of nothing.
    const CalibrationBytes emptyPayload = CalibrationFile(standardHeader, {});
    EXPECT_EQ(OpenBytes(in, emptyPayload).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(in.IsAtEnd());
    EXPECT_EQ(OpenBytes(in, standardHeader).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);
}

TEST_F(CalBinFileBuffer, LongHeaderLinesAreJoinedAgain)
{
    const std::string name(2500, 'n');
    TRcCalBinFileBufferIn in;
    const CalibrationBytes file =
        CalibrationFile(CalibrationHeaderBlock(CalibrationHeaderText("4.17.5", 7, name)), {9});
    ASSERT_EQ(OpenBytes(in, file).GetCode(), VI_SUCCESS);
    EXPECT_EQ(in.GetName(), name);
}

TEST_F(CalBinFileBuffer, EmptyAndMissingFilesAreRefused)
{
    TRcCalBinFileBufferIn in;
    EXPECT_EQ(OpenBytes(in, {}).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);
    EXPECT_EQ(in.Open(folder.Path("absent.cal")).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(in.IsAtEnd());
}

// A name that is no regular file is no calibration file found: a folder
// was answered as a corrupted file, and a pipe held the load until a writer
// came. The alarm ends a run that hangs.
TEST_F(CalBinFileBuffer, ANameThatIsNoRegularFileIsAFileNotFound)
{
    std::filesystem::create_directory(folder.Path("folder.cal"));
    ASSERT_EQ(::mkfifo(folder.Path("pipe.cal").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.Path("zero.cal"));
    TRcCalBinFileBufferIn in;
    ::alarm(120);
    for (const std::string& path :
         {folder.Path("folder.cal"), folder.Path("zero.cal"), folder.Path("pipe.cal")}) {
        ASSERT_EQ(OpenPayload(in, {1, 2, 3}).GetCode(), VI_SUCCESS);
        EXPECT_EQ(in.Open(path).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND) << path;
        EXPECT_TRUE(in.IsAtEnd()) << path;
    }
    ::alarm(0);
}

// A file that cannot be opened answers its own failure, never the process's
// last file error, which another thread's read at a file's end sets to
// success meanwhile (a missing file was then answered in its place).
TEST_F(CalBinFileBuffer, AFileThatCannotBeOpenedAnswersItsOwnErrorWhileOtherFilesAreRead)
{
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(OpenPayload(in, {1, 2, 3}).GetCode(), VI_SUCCESS);
    const struct
    {
        std::string path;
        int32_t expected;
    } cases[] = {
        {folder.Path("absent.cal"), MORVANE_ERROR_FILE_NOT_FOUND},
        {folder.Path("payload.cal") + "/inside.cal", MORVANE_ERROR_OTHER_WINDOWS_ERROR},
        {folder.Path(std::string(300, 'n') + ".cal"), MORVANE_ERROR_OTHER_WINDOWS_ERROR},
    };
    const FileReadsAtTheirEnd reads(folder.Path("other.txt"));
    for (const auto& c : cases) {
        int wrong = 0;
        for (int i = 0; i < 5000; ++i) {
            wrong += in.Open(c.path).GetCode() != c.expected ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << c.path;
    }
}

// A buffer opened again holds only what the new file gives: a file that
// cannot be read leaves neither the bytes nor the header values of the one
// before, and values kept in memory become a file's.
TEST_F(CalBinFileBuffer, OpeningAgainForgetsTheFormerContents)
{
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(OpenPayload(in, {1, 2, 3}).GetCode(), VI_SUCCESS);
    ASSERT_EQ(in.GetMasterSerial(), 81234);
    EXPECT_EQ(in.Open(folder.Path("absent.cal")).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(in.GetSize(), 0u);
    EXPECT_TRUE(in.IsAtEnd());
    EXPECT_EQ(in.GetHeader(), nullptr);
    EXPECT_EQ(in.GetMasterSerial(), 0);
    EXPECT_EQ(in.GetDriverVersion(), "");
    EXPECT_EQ(in.GetName(), "");

    const unsigned char kept[] = {4, 5};
    TRcCalBinFileBufferIn keptValues(kept, sizeof kept);
    ASSERT_TRUE(keptValues.IsKeptValues());
    ASSERT_EQ(OpenPayload(keptValues, {1}).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(keptValues.IsKeptValues());
}

TEST_F(CalBinFileBuffer, ReadsPastTheEndChangeNothing)
{
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(OpenPayload(in, {1, 2, 3, 4, 5, 6, 7}).GetCode(), VI_SUCCESS);
    const uint32_t start = in.GetPosition();
    double f64 = 42.0;
    EXPECT_EQ(in.Get_f64(&f64).GetCode(), MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS);
    EXPECT_EQ(f64, 42.0);
    EXPECT_EQ(in.GetPosition(), start);
    int32_t s32 = 0;
    EXPECT_EQ(in.Get_s32(&s32).GetCode(), VI_SUCCESS);
    EXPECT_EQ(s32, 0x04030201);
    EXPECT_EQ(in.Get_s32(&s32).GetCode(), MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS);
    EXPECT_EQ(s32, 0x04030201);
    EXPECT_FALSE(in.IsAtEnd());
    EXPECT_EQ(in.Get_s8(nullptr).GetCode(), VI_ERROR_PARAMETER1);
}

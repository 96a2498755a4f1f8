#include <gtest/gtest.h>

#include "DDrBitfileManager.h"
#include "DDrFPGAFile.h"
#include "DDrModelList.h"
#include "DDrStatus.h"
#include "FailingAllocations.h"
#include "FileReadsAtTheirEnd.h"
#include "MvStatusCodes.h"
#include "TestDesc.h"
#include "UTlFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class BitFileFolder : public ::testing::Test
{
protected:
    BitFileFolder()
    {
        folder = std::filesystem::temp_directory_path() /
                 ("bitfile_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    ~BitFileFolder() override { std::filesystem::remove_all(folder); }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path folder;
};

std::string Stream(DDrFPGAFile& file)
{
    file.SetBlockSize(7);
    std::string stream;
    uint8_t block[7];
    int32_t read = 0;
    while ((read = file.GetNextData(block)) > 0) {
        stream.append(reinterpret_cast<const char*>(block), static_cast<size_t>(read));
    }
    return stream;
}

using BitFileTest = BitFileFolder;

TEST_F(BitFileTest, TheHeaderIsParsedAndTheStreamStartsAfterItsEndLine)
{
    const std::string bits("\xFF\xFF\xFF\xFF\x00\x0A\x01\x02", 8);
    const std::string path =
        Write("a.bit", "preamble\n\x01\x0A--MORVANE_HDR_BEGIN--\n[version=\"1.2\"]\n[versionTxt=\"beta\"]"
                       "[build=42][info=[nested=7]]\nMORVANE_HDR_END\n" +
                           bits);
    DDrFPGAFile file(path.c_str());
    ASSERT_EQ(file.Open().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(file.HasHeader());
    EXPECT_EQ(file.GetHeaderStringInfo("version"), Z_String("1.2"));
    EXPECT_EQ(file.GetHeaderIntInfo("build"), 42);
    EXPECT_EQ(file.GetHeaderIntInfo("nested"), 7);
    EXPECT_EQ(file.GetHeaderIntInfo("version"), DDrFPGAFile::NotFound);
    EXPECT_EQ(file.GetHeaderStringInfo("absent"), Z_String("not found"));
    EXPECT_EQ(Stream(file), bits);
    file.Close();
    EXPECT_EQ(file.GetHeaderStringInfo("versionTxt"), Z_String("beta"));
    EXPECT_EQ(file.GetNextData(nullptr), 0);
}

TEST_F(BitFileTest, FilesWithoutACompleteHeaderAreStreamFromTheirFirstByte)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
        int32_t dataStart;
    };
    const std::string stream("\x00\xFF\x0A\x7F", 4);
    const Case cases[] = {
        {"none.bit", stream, "No header information", 0},
        {"unended.bit", "MORVANE_HDR_BEGIN\n[a=1]\n" + stream, "No header information", 0},
        {"empty.bit", "MORVANE_HDR_BEGIN\nMORVANE_HDR_END\n" + stream, "No header information", 34},
    };
    for (const Case& c : cases) {
        DDrFPGAFile file(Write(c.name, c.bytes).c_str());
        ASSERT_EQ(file.Open().GetCode(), VI_SUCCESS) << c.name;
        EXPECT_FALSE(file.HasHeader()) << c.name;
        EXPECT_EQ(file.GetHeaderStringInfo("version"), Z_String(c.message)) << c.name;
        EXPECT_EQ(file.GetHeaderIntInfo("version"), DDrFPGAFile::NoHeader) << c.name;
        EXPECT_EQ(file.GetDataStart(), c.dataStart) << c.name;
        EXPECT_EQ(Stream(file), c.bytes.substr(static_cast<size_t>(c.dataStart))) << c.name;
    }
    DDrFPGAFile broken(Write("broken.bit", "MORVANE_HDR_BEGIN\n[a=\nMORVANE_HDR_END\nxyz").c_str());
    ASSERT_EQ(broken.Open().GetCode(), VI_SUCCESS);
    EXPECT_NE(broken.GetHeaderStringInfo("a"), Z_String("No header information"));
    EXPECT_EQ(Stream(broken), "xyz");
    DDrFPGAFile missing((folder / "missing.bit").c_str());
    EXPECT_EQ(missing.Open().GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
}

// A bit file that cannot be opened answers its own failure, never the
// process's last file error, which another thread's read at a file's end
// sets to success meanwhile.
TEST_F(BitFileTest, AFileThatCannotBeOpenedAnswersItsOwnErrorWhileOtherFilesAreRead)
{
    const struct
    {
        std::string path;
        int32_t expected;
    } cases[] = {
        {(folder / "missing.bit").string(), MORVANE_ERROR_FILE_NOT_FOUND},
        {Write("plain.bit", "xyz") + "/inside.bit", MORVANE_ERROR_OTHER_WINDOWS_ERROR},
    };
    const FileReadsAtTheirEnd reads((folder / "other.txt").string());
    for (const auto& c : cases) {
        int wrong = 0;
        for (int i = 0; i < 2000; ++i) {
            DDrFPGAFile file(c.path.c_str());
            wrong += file.Open().GetCode() != c.expected ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << c.path;
    }
}

// Only a regular file is a bit file: a folder opens for reading and fails
// at its first read, /dev/zero never ends and a pipe holds the open until a
// writer comes. Each is a file not found, for the caller to look on in the
// firmware folder; the alarm ends a run that hangs.
TEST_F(BitFileTest, ANameThatIsNoRegularFileIsAFileNotFound)
{
    std::filesystem::create_directory(folder / "folder.bit");
    const std::string pipe = (folder / "pipe.bit").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "folder.bit", folder / "link.bit");
    const std::string plain = Write("plain.bit", std::string("\xAA\x99\x55\x66", 4));
    const struct
    {
        std::string path;
        int32_t expected;
    } cases[] = {
        {(folder / "folder.bit").string(), MORVANE_ERROR_FILE_NOT_FOUND},
        {(folder / "link.bit").string(), MORVANE_ERROR_FILE_NOT_FOUND},
        {"/dev/zero", MORVANE_ERROR_FILE_NOT_FOUND},
        {pipe, MORVANE_ERROR_FILE_NOT_FOUND},
        {plain, VI_SUCCESS},
    };
    ::alarm(120);
    for (const auto& c : cases) {
        DDrFPGAFile file(c.path.c_str());
        EXPECT_EQ(file.Open().GetCode(), c.expected) << c.path;
        file.SetBlockSize(4);
        uint8_t block[4] = {};
        EXPECT_EQ(file.GetNextData(block), c.expected == VI_SUCCESS ? 4 : 0) << c.path;
    }
    ::alarm(0);
}

// A name that is no regular file is itself the process's last file failure:
// the description of the status named the file of an earlier failed open,
// which had nothing to do with this load.
TEST_F(BitFileTest, ANameThatIsNoRegularFileIsTheLastFileFailure)
{
    std::filesystem::create_directory(folder / "folder.bit");
    const std::string pipe = (folder / "pipe.bit").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string earlier = (folder / "earlier.bit").string();
    ::alarm(120);
    for (const std::string& path : {(folder / "folder.bit").string(), std::string("/dev/zero"), pipe}) {
        UTlFile missing(true);
        ASSERT_FALSE(missing.fopen(earlier, "rb"));
        DDrFPGAFile file(path.c_str());
        const int32_t code = file.Open().GetCode();
        EXPECT_EQ(code, MORVANE_ERROR_FILE_NOT_FOUND) << path;
        EXPECT_EQ(UTlFile::GetLastFailure().fileName, path);
        char description[512] = "";
        DDrStatus::GetStatusDescription(code, description, sizeof description);
        EXPECT_EQ(std::string(description).find(earlier), std::string::npos) << path << ": " << description;
    }
    ::alarm(0);
}

// A header line over 1000 characters is read whole.
TEST_F(BitFileTest, LongHeaderLinesAreReadWhole)
{
    const std::string value(1500, 'v');
    DDrFPGAFile file(
        Write("long.bit", "MORVANE_HDR_BEGIN\n[name=\"" + value + "\"]\nMORVANE_HDR_END\n").c_str());
    ASSERT_EQ(file.Open().GetCode(), VI_SUCCESS);
    EXPECT_EQ(std::string(file.GetHeaderStringInfo("name").Data()), value);
}

// The file is read in blocks of 64 KiB: a line may cross them, and the
// header may end exactly at the end of one.
TEST_F(BitFileTest, LinesAcrossTheReadBlocksAreWholeAndTheStreamFollowsTheEndLine)
{
    const std::string value(70000, 'v');
    const std::string stream("\xFF\xFF\x0A\x00", 4);
    // 61027 preamble characters end the end line at byte 131072.
    for (const size_t preamble : {size_t{65520}, size_t{61027}}) {
        const std::string header =
            std::string(preamble, 'p') + "\nMORVANE_HDR_BEGIN\n[name=\"" + value + "\"]\nMORVANE_HDR_END\n";
        DDrFPGAFile file(Write("blocks.bit", header + stream).c_str());
        ASSERT_EQ(file.Open().GetCode(), VI_SUCCESS);
        EXPECT_EQ(std::string(file.GetHeaderStringInfo("name").Data()), value);
        EXPECT_EQ(file.GetDataStart(), static_cast<int32_t>(header.size()));
        EXPECT_EQ(Stream(file), stream);
    }
}

TEST_F(BitFileTest, TheDataPointerFindsAPatternInTheStream)
{
    DDrFPGAFile file(Write("p.bit", "MORVANE_HDR_BEGIN\nMORVANE_HDR_END\nabcabdabe").c_str());
    EXPECT_FALSE(file.SetDataPointer(nullptr, 0));
    ASSERT_EQ(file.Open().GetCode(), VI_SUCCESS);
    const uint8_t pattern[] = {'a', 'b', 'd'};
    EXPECT_TRUE(file.SetDataPointer(pattern, 3));
    EXPECT_EQ(Stream(file), "abe");
    const uint8_t absent[] = {'z'};
    EXPECT_FALSE(file.SetDataPointer(absent, 1));
    EXPECT_TRUE(file.SetDataPointer(nullptr, 0));
    EXPECT_EQ(Stream(file), "abcabdabe");
}

// A search for a pattern that runs out of memory leaves the stream where it
// was: it handed out the bytes after wherever the search had stopped.
TEST_F(BitFileTest, ADataPointerSearchThatRunsOutOfMemoryLeavesTheStreamWhereItWas)
{
    const std::string path = Write("p.bit", "MORVANE_HDR_BEGIN\nMORVANE_HDR_END\nabcabdabe");
    const uint8_t pattern[] = {'a', 'b', 'd'};
    // The header read's short last read makes the process's record of file
    // failures the first time one is made: counted in the runs, those
    // allocations would shift the numbers past the search's own, and the
    // search would never meet a failure when this test runs first.
    {
        DDrFPGAFile file(path.c_str());
        ASSERT_EQ(file.Open().GetCode(), VI_SUCCESS);
        ASSERT_TRUE(file.SetDataPointer(pattern, 3));
    }
    long threw = 0;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            DDrFPGAFile file(path.c_str());
            if (file.Open().GetCode() != VI_SUCCESS) {
                return;
            }
            try {
                file.SetDataPointer(pattern, 3);
            } catch (const std::bad_alloc&) {
                ++threw;
                EXPECT_EQ(Stream(file), "abcabdabe");
                throw;
            }
        },
        [](long) {});
    EXPECT_GT(failures, 0);
    EXPECT_GT(threw, 0);
}

// The stream's positions are signed 32-bit: a longer file is refused
// whole. The files are sparse, with a line feed every MiB so that no line
// grows large if one is read.
TEST_F(BitFileTest, FilesLongerThanThePositionsReachAreRefused)
{
    constexpr uint64_t TwoGiB = uint64_t{1} << 31;
    constexpr uint64_t LineStep = uint64_t{1} << 20;
    const std::string stream("\xAA\x99\x55\x66\x01\x02\x03", 7);
    const std::string header = "MORVANE_HDR_BEGIN\n[build=42]\nMORVANE_HDR_END\n";
    struct Case
    {
        const char* name;
        bool withHeader;
        uint64_t headerAt;
        uint64_t streamAt;
    };
    const Case cases[] = {
        {"headerless.bit", false, 0, 0},
        {"early.bit", true, 0, header.size()},
        {"late.bit", true, TwoGiB + 4096 + 17, TwoGiB + 4096 + 17 + header.size()},
    };
    for (const Case& c : cases) {
        const std::string path = (folder / c.name).string();
        {
            std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
            for (uint64_t at = LineStep - 1; at < TwoGiB + 3 * LineStep; at += LineStep) {
                out.seekp(static_cast<std::streamoff>(at));
                out.put('\n');
            }
            if (c.withHeader) {
                out.seekp(static_cast<std::streamoff>(c.headerAt));
                out << header;
            }
            out.seekp(static_cast<std::streamoff>(c.streamAt));
            out << stream;
        }
        DDrFPGAFile file(path.c_str());
        EXPECT_EQ(file.Open().GetCode(), MORVANE_ERROR_OTHER_WINDOWS_ERROR) << c.name;
        EXPECT_FALSE(file.HasHeader()) << c.name;
        file.SetBlockSize(static_cast<int32_t>(stream.size()));
        uint8_t block[7] = {};
        EXPECT_EQ(file.GetNextData(block), 0) << c.name;
        std::filesystem::remove(path);
    }
}

// The device keeps its reader after a load for the header queries. A reader
// whose Open ran out of memory while it read the header held the file open
// for as long as it lived and handed out the file's bytes from wherever the
// header read had stopped, as if it were the bit stream.
TEST_F(BitFileTest, AnOpenThatRunsOutOfMemoryHoldsNoFileAndHandsOutNoStream)
{
    const std::string path =
        Write("a.bit", "MORVANE_HDR_BEGIN\n[version=\"1.2\"]\nMORVANE_HDR_END\n\x01\x02\x03");
    const auto descriptors = [] {
        const std::filesystem::directory_iterator entries("/proc/self/fd");
        return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
    };
    const auto before = descriptors();
    long allocation = 0;
    long threw = 0;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            ++allocation;
            DDrFPGAFile file(path.c_str());
            file.SetBlockSize(7);
            try {
                file.Open();
            } catch (const std::bad_alloc&) {
                ++threw;
                uint8_t block[7] = {};
                EXPECT_EQ(file.GetNextData(block), 0) << "allocation " << allocation;
                EXPECT_EQ(descriptors(), before) << "allocation " << allocation;
            }
        },
        [](long) {});
    EXPECT_GT(failures, 0);
    EXPECT_GT(threw, 0);
}

class BitfileManagerTest : public BitFileFolder
{
protected:
    BitfileManagerTest() : m_previous(std::filesystem::current_path())
    {
        std::filesystem::create_directories(folder / "work");
        std::filesystem::create_directories(folder / "ini");
        std::filesystem::current_path(folder / "work");
        setenv("MorvaneDxDir", (folder / "ini").c_str(), 1);
        DDrBitfileManager::ClearSearchPath();
        descriptor.BuildConfiguration("TD", 1, 0, DDrModelList::GetModel(88), nullptr, nullptr);
    }
    ~BitfileManagerTest() override
    {
        DDrBitfileManager::ClearSearchPath();
        unsetenv("MorvaneDxDir");
        std::filesystem::current_path(m_previous);
    }

    TestDesc descriptor{MvIface{}, MvDevType{}};
    char path[1024] = {};

private:
    std::filesystem::path m_previous;
};

TEST_F(BitfileManagerTest, TheCurrentFolderComesFirstThenTheIniFolderThenTheAddedOnes)
{
    EXPECT_EQ(DDrBitfileManager::FindFpgaFilePath(descriptor, path, sizeof path),
              DDrBitfileManager::NotFound);
    const std::string iniFolder = (folder / "firmware").string();
    std::filesystem::create_directories(iniFolder);
    Write("ini/MvDrv4.ini", "FPGAPATH=" + iniFolder + "\n");
    Write("firmware/JR596.bit", "x");
    // The ini file is read on the first search after a clear only.
    EXPECT_EQ(DDrBitfileManager::FindFpgaFilePath(descriptor, path, sizeof path),
              DDrBitfileManager::NotFound);
    DDrBitfileManager::ClearSearchPath();
    ASSERT_EQ(DDrBitfileManager::FindFpgaFilePath(descriptor, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), iniFolder + "/JR596.bit");
    Write("work/JR596.bit", "x");
    ASSERT_EQ(DDrBitfileManager::FindFpgaFilePath(descriptor, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), "./JR596.bit");
    // A path that does not fit the buffer is skipped, never cut.
    EXPECT_EQ(DDrBitfileManager::FindFpgaFilePath(descriptor, path, 11), DDrBitfileManager::NotFound);
    EXPECT_EQ(DDrBitfileManager::FindFpgaFilePath(descriptor, path, 12), 0);

    std::filesystem::remove(folder / "work/JR596.bit");
    std::filesystem::remove(folder / "firmware/JR596.bit");
    Write("JR596.bit", "x");
    EXPECT_EQ(DDrBitfileManager::AddSearchPath(folder.c_str()), 0);
    ASSERT_EQ(DDrBitfileManager::FindFpgaFilePath(descriptor, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), (folder / "JR596.bit").string());
    EXPECT_EQ(DDrBitfileManager::RemoveSearchPath(folder.c_str()), DDrBitfileManager::NotFound);
    EXPECT_EQ(DDrBitfileManager::RemoveSearchPath((folder.string() + "/").c_str()), 0);
    EXPECT_EQ(DDrBitfileManager::FindFpgaFilePath(descriptor, path, sizeof path),
              DDrBitfileManager::NotFound);

    TestDesc other{MvIface{}, MvDevType{}};
    other.BuildConfiguration("TD", 1, 0, DDrModelList::GetModel(87), nullptr, nullptr);
    EXPECT_EQ(DDrBitfileManager::FindFpgaFilePath(other, path, sizeof path), DDrBitfileManager::NotFound);
}

TEST_F(BitfileManagerTest, AnIniFolderLongerThanASlotIsSkipped)
{
    // Nested folders of an exact total length: the longest a slot holds, and one more.
    const auto folderOfLength = [&](std::size_t length, char letter) {
        std::string path = folder.string();
        while (path.size() < length) {
            const std::size_t part = std::min<std::size_t>(100, length - path.size() - 1);
            path += "/" + std::string(std::max<std::size_t>(part, 1), letter);
        }
        std::filesystem::create_directories(path);
        return path;
    };
    for (const auto& [length, found] : {std::pair{DDrBitfileManager::MaxFolderLength, true},
                                        std::pair{DDrBitfileManager::MaxFolderLength + 1, false}}) {
        const std::string iniFolder = folderOfLength(static_cast<std::size_t>(length), found ? 'f' : 'n');
        ASSERT_EQ(iniFolder.size(), static_cast<std::size_t>(length));
        Write("ini/MvDrv4.ini", "FPGAPATH=" + iniFolder + "\n");
        std::ofstream(iniFolder + "/JR596.bit") << "x";
        DDrBitfileManager::ClearSearchPath();
        EXPECT_EQ(DDrBitfileManager::FindFpgaFilePath(descriptor, path, sizeof path) == 0, found) << length;
    }
}

TEST_F(BitfileManagerTest, FoldersThatDoNotFitAreRefusedAndSlotsRunOut)
{
    EXPECT_EQ(DDrBitfileManager::AddSearchPath(std::string(511, 'a').c_str()), DDrBitfileManager::TooLong);
    EXPECT_EQ(DDrBitfileManager::AddSearchPath((std::string(510, 'a') + "/").c_str()), 0);
    EXPECT_EQ(DDrBitfileManager::AddSearchPath("b\\"), 0);
    EXPECT_EQ(DDrBitfileManager::RemoveSearchPath("b\\"), 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(DDrBitfileManager::AddSearchPath("c"), 0);
    }
    EXPECT_EQ(DDrBitfileManager::AddSearchPath("d"), DDrBitfileManager::NoSlotFree);
    EXPECT_EQ(DDrBitfileManager::AddSearchPath(nullptr), DDrBitfileManager::TooLong);
}

} // namespace

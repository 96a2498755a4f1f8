#include "UTlAtomicFile.h"

#include "DDrStatus.h"
#include "FileSizeLimit.h"
#include "LogTestFolder.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"
#include "UnprivilegedFileAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace atomic_file_test {

namespace fs = std::filesystem;

class UTlAtomicFileTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.IsValid()); }

    int32_t Save(const std::string& name, const std::string& content, bool keepFormerContent = false) const
    {
        return UTlAtomicFile::Save(m_folder.PathOf(name), content.data(), content.size(), keepFormerContent,
                                   true)
            .GetCode();
    }

    // The names in the folder: a save leaves no temporary file behind.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    LogTestFolder m_folder;
};

TEST_F(UTlAtomicFileTest, ReplacesTheFileWholeOrAppendsToIt)
{
    const struct
    {
        const char* former;
        bool keepFormerContent;
        const char* expected;
    } cases[] = {
        {"a former content longer than the new one\n", false, "new\n"},
        {"former\n", true, "former\nnew\n"},
        {nullptr, false, "new\n"},
        {nullptr, true, "new\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.former != nullptr ? entry.former : "no former file") +
                     (entry.keepFormerContent ? " kept" : " replaced"));
        fs::remove(m_folder.PathOf("a.log"));
        if (entry.former != nullptr) {
            m_folder.Write("a.log", entry.former);
        }
        EXPECT_EQ(Save("a.log", "new\n", entry.keepFormerContent), VI_SUCCESS);
        EXPECT_EQ(m_folder.Read("a.log"), entry.expected);
        EXPECT_EQ(Names(), std::vector<std::string>{"a.log"});
    }
}

TEST_F(UTlAtomicFileTest, FailedWriteLeavesTheFormerFileAsItWas)
{
    const std::string former(100, 'f');
    for (const bool keepFormerContent : {false, true}) {
        SCOPED_TRACE(keepFormerContent ? "appending" : "replacing");
        m_folder.Write("a.bin", former);
        EXPECT_EQ(UnderFileSizeLimit(
                      1000, [&] { return Save("a.bin", std::string(4000, 'n'), keepFormerContent); }),
                  MORVANE_ERROR_OTHER_WINDOWS_ERROR);
        EXPECT_EQ(m_folder.Read("a.bin"), former);
        EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
    }
}

TEST_F(UTlAtomicFileTest, KeepsPermissionsAndSymbolicLinks)
{
    m_folder.Write("real.log", "former\n");
    fs::permissions(m_folder.PathOf("real.log"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.log", m_folder.PathOf("link.log"));
    EXPECT_EQ(Save("link.log", "new\n"), VI_SUCCESS);
    EXPECT_TRUE(fs::is_symlink(m_folder.PathOf("link.log")));
    EXPECT_EQ(m_folder.Read("real.log"), "new\n");
    EXPECT_EQ(fs::status(m_folder.PathOf("real.log")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.log", "real.log"}));
}

TEST_F(UTlAtomicFileTest, AWriteProtectedFileIsNeitherReplacedNorAppendedTo)
{
    const std::string former = "the calibration the user protected\n";
    // Only the file is protected: its folder lets anyone make files.
    fs::permissions(m_folder.Path(), fs::perms::all);
    for (const bool keepFormerContent : {false, true}) {
        SCOPED_TRACE(keepFormerContent ? "appending" : "replacing");
        m_folder.Write("a.bin", former);
        fs::permissions(m_folder.PathOf("a.bin"),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        {
            const UnprivilegedFileAccess access;
            if (!access.IsActive()) {
                GTEST_SKIP() << "the file system's checks cannot be those of an ordinary user here";
            }
            EXPECT_EQ(Save("a.bin", "new\n", keepFormerContent), MORVANE_ERROR_NO_ACCESS);
        }
        EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_NO_ACCESS);
        EXPECT_EQ(m_folder.Read("a.bin"), former);
        EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
    }
}

TEST_F(UTlAtomicFileTest, FailuresGiveTheirCauseAndAreRecordedOnlyWhenAsked)
{
    const std::string missing = m_folder.PathOf("missing/a.log");
    EXPECT_EQ(UTlAtomicFile::Save(missing, "x", 1, false, true).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_FILE_NOT_FOUND);
    std::string text;
    EXPECT_NE(UTlFile::GetLastErrorAsString(text).find(missing), std::string::npos);

    // A folder in the target's place stays, and the record keeps the former failure.
    fs::create_directory(m_folder.PathOf("folder"));
    EXPECT_EQ(UTlAtomicFile::Save(m_folder.PathOf("folder"), "x", 1, false, false).GetCode(),
              MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    EXPECT_TRUE(fs::is_directory(m_folder.PathOf("folder")));
    EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(UTlAtomicFile::Save(m_folder.PathOf("folder/"), "x", 1, false, false).GetCode(),
              MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    EXPECT_EQ(UTlAtomicFile::Save("", "x", 1, false, false).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
}

TEST_F(UTlAtomicFileTest, DevicesAreWrittenInPlaceNeverReplaced)
{
    for (const char* device : {"/dev/null", "/dev/full"}) {
        if (!fs::is_character_file(device)) {
            GTEST_SKIP() << device << " is missing on this system";
        }
    }
    EXPECT_EQ(UTlAtomicFile::Save("/dev/null", "x", 1, false, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(UTlAtomicFile::Save("/dev/full", "x", 1, true, false).GetCode(),
              MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

} // namespace atomic_file_test

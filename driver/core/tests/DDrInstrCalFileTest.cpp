#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "DDrCalFlags.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrInstrOptions.h"
#include "DDrStatus.h"
#include "LogTestFolder.h"
#include "MvStatusCodes.h"
#include "TestBoard.h"
#include "TestDevice.h"
#include "TestFamilies.h"
#include "TestInstr.h"
#include "UTlFunc.h"
#include "UTlIniFile.h"
#include "UTlTimer.h"

namespace {

// An instrument whose family keeps calibration files: it records the loads
// and saves asked of it, whether the folder of a save existed, and answers
// with the test's statuses.
class CalFileInstr : public TestInstr
{
public:
    struct Call
    {
        std::string path;
        int32_t flags;
        bool folderExists;
    };

    using TestInstr::TestInstr;

    DDrStatus MvDrv_calLoad(const char* path, int32_t flags) const override
    {
        m_loads.push_back({path, flags, std::filesystem::is_directory(path)});
        return m_loadStatus;
    }
    DDrStatus MvDrv_calSave(const char* path, int32_t flags) const override
    {
        m_saves.push_back({path, flags, std::filesystem::is_directory(path)});
        return m_saveStatus;
    }

    DDrStatus m_loadStatus;
    DDrStatus m_saveStatus;
    mutable std::vector<Call> m_loads;
    mutable std::vector<Call> m_saves;
};

// A timer whose clock moves 1.5 s at every reading: each run lasts 1.5 s.
class SteppedTimer : public UTlTimer
{
protected:
    int64_t Now() const override
    {
        m_now += 1500000;
        return m_now;
    }

private:
    mutable int64_t m_now = 0;
};

std::string WriteCalPathIni(const LogTestFolder& folder)
{
    folder.Write("MvDrv4.ini", "CALPATH=" + folder.Path().string() + "\n");
    return folder.PathOf("MvDrv4.ini");
}

// The working folder of the test, given back however the test ends.
struct WorkingFolder
{
    std::filesystem::path former = std::filesystem::current_path();
    ~WorkingFolder() { std::filesystem::current_path(former); }
};

// A path as the working folder of now names it.
std::filesystem::path Resolved(const std::string& path)
{
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path));
}

// One instrument on one board whose ini file puts the calibration files in a
// fresh temporary folder.
class InstrCalFile : public ::testing::Test
{
protected:
    InstrCalFile()
    {
        TestDevice::Setup setup;
        setup.serial = 61;
        m_device = std::make_unique<TestDevice>(setup);
        m_device->SetKernelVersion(0x0203);
        // Boards are made on modules whose descriptor has been read.
        m_device->Open();
        m_device->Close();
        m_board = std::make_unique<TestBoard>(*m_device, m_ini, m_geoMap, 1);
    }

    std::unique_ptr<CalFileInstr> Open(const char* options)
    {
        auto instrument = std::make_unique<CalFileInstr>(DDrInstrId(0x100, 0));
        EXPECT_EQ(0, instrument->Create({m_board.get()}, m_board.get(), {}, false).GetCode());
        m_options = DDrInstrOptions();
        m_options.DecodeInitWithOptionsString(options, false);
        return instrument;
    }

    std::string DataFolder() const { return m_folder.PathOf("Data"); }

    TestFamilies m_families;
    LogTestFolder m_folder;
    UTlIniFile m_ini{WriteCalPathIni(m_folder).c_str(), nullptr};
    DDrGeoMap m_geoMap{m_ini};
    std::unique_ptr<TestDevice> m_device;
    std::unique_ptr<TestBoard> m_board;
    DDrInstrOptions m_options;
};

TEST_F(InstrCalFile, InitLoadsTheFileAndForgivesOnlyAMissingFileOrFamily)
{
    ASSERT_TRUE(m_folder.IsValid());
    const std::unique_ptr<CalFileInstr> plain = Open("cal=0");
    EXPECT_EQ(0, plain->Init(m_options, false).GetCode());
    EXPECT_EQ(0, plain->Clean().GetCode());
    EXPECT_TRUE(plain->m_loads.empty());
    EXPECT_TRUE(plain->m_saves.empty());
    EXPECT_FALSE(m_folder.Exists("Data"));

    struct Case
    {
        int32_t load;
        int32_t result;
    };
    const Case cases[] = {
        {0, 0},
        {MORVANE_ERROR_FILE_NOT_FOUND, 0},
        {MORVANE_ERROR_NOT_SUPPORTED, 0},
        {MORVANE_ERROR_IO_READ, MORVANE_ERROR_IO_READ},
        {MORVANE_WARN_SETUP_ADAPTED, MORVANE_WARN_SETUP_ADAPTED},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CalFileInstr> instrument = Open("cal=0,CALFILEAUTO=1");
        EXPECT_EQ(m_folder.Path().string(), instrument->GetCalPath());
        instrument->m_loadStatus = c.load;
        EXPECT_EQ(c.result, instrument->Init(m_options, false).GetCode()) << std::hex << c.load;
        EXPECT_TRUE(instrument->IsReady());
        ASSERT_EQ(1u, instrument->m_loads.size());
        EXPECT_EQ(DataFolder(), instrument->m_loads.front().path);
        EXPECT_EQ(1, instrument->m_loads.front().flags);
        instrument->Clean();
    }

    // A family whose initialisation failed loads nothing.
    const std::unique_ptr<CalFileInstr> failing = Open("cal=0,CALFILEAUTO=1");
    m_device->Close();
    m_device->SetOpenStatus(MORVANE_ERROR_DEVICE_ALREADY_OPEN);
    EXPECT_EQ(MORVANE_ERROR_DEVICE_ALREADY_OPEN, failing->Init(m_options, false).GetCode());
    EXPECT_TRUE(failing->m_loads.empty());
    m_device->SetOpenStatus(DDrStatus());
    failing->Clean();
}

// Forgiving the load's failure forgives nothing the initialisation itself
// reported: its warning still comes back.
TEST_F(InstrCalFile, AForgivenLoadKeepsTheWarningOfTheInit)
{
    struct Case
    {
        int32_t load;
        int32_t result;
    };
    const Case cases[] = {
        {0, MORVANE_WARN_SETUP_ADAPTED},
        {MORVANE_ERROR_FILE_NOT_FOUND, MORVANE_WARN_SETUP_ADAPTED},
        {MORVANE_ERROR_NOT_SUPPORTED, MORVANE_WARN_SETUP_ADAPTED},
        {MORVANE_ERROR_IO_READ, MORVANE_ERROR_IO_READ},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CalFileInstr> instrument = Open("cal=0,CALFILEAUTO=1");
        instrument->m_loadStatus = c.load;
        m_device->Close();
        m_device->SetOpenStatus(MORVANE_WARN_SETUP_ADAPTED);
        EXPECT_EQ(c.result, instrument->Init(m_options, false).GetCode()) << std::hex << c.load;
        m_device->SetOpenStatus(DDrStatus());
        EXPECT_EQ(1u, instrument->m_loads.size());
        instrument->Clean();
    }
}

TEST_F(InstrCalFile, CleanMakesTheFolderAndSavesForgivingOnlyAFamilyWithoutFiles)
{
    struct Case
    {
        int32_t save;
        int32_t result;
    };
    const Case cases[] = {
        {0, 0},
        {MORVANE_ERROR_NOT_SUPPORTED, 0},
        {MORVANE_ERROR_FILE_NOT_FOUND, MORVANE_ERROR_FILE_NOT_FOUND},
        {MORVANE_ERROR_IO_READ, MORVANE_ERROR_IO_READ},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CalFileInstr> instrument = Open("cal=0,CALFILEAUTO=1");
        instrument->m_saveStatus = c.save;
        ASSERT_EQ(0, instrument->Init(m_options, false).GetCode());
        EXPECT_EQ(c.result, instrument->Clean().GetCode()) << std::hex << c.save;
        EXPECT_FALSE(instrument->IsReady());
        ASSERT_EQ(1u, instrument->m_saves.size());
        EXPECT_EQ(DataFolder(), instrument->m_saves.front().path);
        EXPECT_EQ(1, instrument->m_saves.front().flags);
        EXPECT_TRUE(instrument->m_saves.front().folderExists);
    }
}

// A file that is there but could not be read (no descriptor left, a read
// error) still holds the calibration the instrument did not take in: the
// close does not write over it. Values of the instrument's own, from a
// calibration that ended or from a later reading of the file, are saved.
TEST_F(InstrCalFile, CleanKeepsAFileTheInitCouldNotRead)
{
    for (const int32_t load : {MORVANE_ERROR_OTHER_WINDOWS_ERROR, MORVANE_ERROR_IO_READ}) {
        const std::unique_ptr<CalFileInstr> unread = Open("cal=0,CALFILEAUTO=1");
        unread->m_loadStatus = load;
        EXPECT_EQ(load, unread->Init(m_options, false).GetCode());
        EXPECT_EQ(0, unread->Clean().GetCode());
        EXPECT_TRUE(unread->m_saves.empty()) << std::hex << load;

        const std::unique_ptr<CalFileInstr> calibrated = Open("cal=0,CALFILEAUTO=1");
        calibrated->m_loadStatus = load;
        calibrated->Init(m_options, false);
        calibrated->SetCalInterrupted(false);
        EXPECT_EQ(0, calibrated->Clean().GetCode());
        EXPECT_EQ(1u, calibrated->m_saves.size()) << std::hex << load;

        const std::unique_ptr<CalFileInstr> readAgain = Open("cal=0,CALFILEAUTO=1");
        readAgain->m_loadStatus = load;
        readAgain->Init(m_options, false);
        readAgain->m_loadStatus = DDrStatus();
        EXPECT_EQ(0, readAgain->Init(m_options, true).GetCode());
        EXPECT_EQ(0, readAgain->Clean().GetCode());
        EXPECT_EQ(1u, readAgain->m_saves.size()) << std::hex << load;
    }
}

// An initialisation that fails reads no file, so an instrument that held
// nothing before holds none of its calibration: the close leaves the file as
// it was. The same instrument initialised again without the failure reads
// the file and saves it at the close, as one whose first initialisation went
// through does; a later failed initialisation keeps what the first read.
TEST_F(InstrCalFile, CleanKeepsAFileAFailedInitNeverRead)
{
    struct Case
    {
        const char* name;
        bool failFirst;
        bool initAgain;
        size_t loads;
        size_t saves;
    };
    const Case cases[] = {
        {"init that went through", false, false, 1, 1},
        {"failed init", true, false, 0, 0},
        {"failed init, then one that went through", true, true, 1, 1},
        {"init that went through, then a failed one", false, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CalFileInstr> instrument = Open("cal=0,CALFILEAUTO=1");
        const auto init = [&](bool fail, bool reset) {
            m_device->Close();
            m_device->SetOpenStatus(fail ? DDrStatus(MORVANE_ERROR_DEVICE_ALREADY_OPEN) : DDrStatus());
            const DDrStatus status = instrument->Init(m_options, reset);
            m_device->SetOpenStatus(DDrStatus());
            return status.GetCode();
        };
        EXPECT_EQ(c.failFirst ? MORVANE_ERROR_DEVICE_ALREADY_OPEN : 0, init(c.failFirst, false));
        if (c.initAgain) {
            EXPECT_EQ(c.failFirst ? 0 : MORVANE_ERROR_DEVICE_ALREADY_OPEN, init(!c.failFirst, true));
        }
        EXPECT_EQ(c.loads, instrument->m_loads.size());
        EXPECT_EQ(0, instrument->Clean().GetCode());
        EXPECT_EQ(c.saves, instrument->m_saves.size());
    }
}

TEST_F(InstrCalFile, CalibrationLogHeaderFooterAndSave)
{
    const std::unique_ptr<CalFileInstr> instrument = Open("cal=0");
    EXPECT_EQ("2, 3", instrument->GetVersionKernelDriver());
    const DDrCalFlags flags(1, 2, DDrCalFlags::LogFileEnabled | DDrCalFlags::Verbose);
    const std::string header = instrument->MakeCalLogHeader("cal.log", flags);

    // The date is the run-time library's text, which ends with a line feed.
    const std::string dateLabel = "   Current date/time: ";
    const std::string versionLabel = "   Driver Version: ";
    const size_t date = header.find(dateLabel);
    ASSERT_NE(std::string::npos, date);
    const size_t version = header.find(versionLabel, date);
    ASSERT_NE(std::string::npos, version);
    EXPECT_EQ("Calibrating\n   File: 'cal.log'\n", header.substr(0, date));
    const std::string dateText = header.substr(date + dateLabel.size(), version - date - dateLabel.size());
    EXPECT_TRUE(std::regex_match(dateText, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-3][0-9] "
                                                      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n")))
        << dateText;
    const std::string driverVersion = DDrIOInterface::Get()->GetVersionDll();
    EXPECT_FALSE(driverVersion.empty());
    EXPECT_EQ(versionLabel + driverVersion +
                  "\n   Kernel Version: 2, 3 (via 'BusPCI')\n   IniFile: " + m_ini.GetInfo() +
                  "\n   Compiler: " + UTlFunc::GetCompilerInfo() + "\n" + flags.getInfo() + "\n",
              header.substr(version));

    SteppedTimer timer;
    timer.Start();
    timer.Stop();
    const std::string footer =
        "Final calibration status: 'ERROR: Not supported', Loops: 3, Total time: 1.500 [sec]\n";
    EXPECT_EQ(footer, instrument->MakeCalLogFooter(MORVANE_ERROR_NOT_SUPPORTED, 3, timer));

    instrument->GetCalLogFile().Append(header.c_str());
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              instrument->AddFooterAndSave("cal.log", MORVANE_ERROR_NOT_SUPPORTED, 3, timer).GetCode());
    EXPECT_EQ(header + footer, m_folder.Read("cal.log"));

    const std::string missing = m_folder.PathOf("missing");
    ASSERT_EQ(0, instrument->GetAttrList().SetAttrString(0, "CALPATH", missing.c_str(), false).GetCode());
    EXPECT_EQ(MORVANE_ERROR_FILE_NOT_FOUND,
              instrument->AddFooterAndSave("cal.log", DDrStatus(), 4, timer).GetCode());
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A folder longer than a fixed path buffer holds: the log still lands
    // in it under its whole name.
    std::filesystem::path deep = m_folder.PathOf("");
    for (const char letter : {'a', 'b', 'c'}) {
        deep /= std::string(100, letter);
    }
    std::filesystem::create_directories(deep);
    ASSERT_EQ(0, instrument->GetAttrList().SetAttrString(0, "CALPATH", deep.c_str(), false).GetCode());
    EXPECT_EQ(0, instrument->AddFooterAndSave("sn7_cal.log", DDrStatus(), 1, timer).GetCode());
    EXPECT_TRUE(std::filesystem::exists(deep / "sn7_cal.log"));
    instrument->Clean();
}

// A calibration folder set empty names no folder: the files go to the
// current folder, as with ".", never to the root folder that the empty text
// joined to a file name would be.
TEST_F(InstrCalFile, AnEmptyCalibrationFolderIsTheCurrentFolder)
{
    ASSERT_TRUE(m_folder.IsValid());
    const WorkingFolder working;
    std::filesystem::current_path(m_folder.Path());
    const std::filesystem::path here = std::filesystem::canonical(m_folder.Path());
    for (const char* calPath : {"", "."}) {
        SCOPED_TRACE(std::string("CALPATH '") + calPath + "'");
        const bool rootHadData = std::filesystem::exists("/Data");
        const bool rootHadLog = std::filesystem::exists("/cal.log");
        const std::unique_ptr<CalFileInstr> instrument = Open("cal=0,CALFILEAUTO=1");
        ASSERT_EQ(0, instrument->GetAttrList().SetAttrString(0, "CALPATH", calPath, false).GetCode());
        EXPECT_EQ(0, instrument->Init(m_options, false).GetCode());
        ASSERT_EQ(1u, instrument->m_loads.size());
        EXPECT_EQ(here / "Data", Resolved(instrument->m_loads.front().path));

        SteppedTimer timer;
        instrument->GetCalLogFile().Append("a pass\n");
        EXPECT_EQ(0, instrument->AddFooterAndSave("cal.log", DDrStatus(), 1, timer).GetCode());
        EXPECT_TRUE(m_folder.Exists("cal.log"));

        EXPECT_EQ(0, instrument->Clean().GetCode());
        ASSERT_EQ(1u, instrument->m_saves.size());
        EXPECT_EQ(here / "Data", Resolved(instrument->m_saves.front().path));
        EXPECT_TRUE(instrument->m_saves.front().folderExists);

        const bool rootGotData = !rootHadData && std::filesystem::exists("/Data");
        const bool rootGotLog = !rootHadLog && std::filesystem::exists("/cal.log");
        if (rootGotData) {
            std::filesystem::remove_all("/Data");
        }
        if (rootGotLog) {
            std::filesystem::remove("/cal.log");
        }
        EXPECT_FALSE(rootGotData);
        EXPECT_FALSE(rootGotLog);
        std::filesystem::remove_all(m_folder.Path() / "Data");
        std::filesystem::remove(m_folder.Path() / "cal.log");
    }
}

// A relative calibration folder names the folder below the working folder of
// the open: a host that changes its working folder afterwards (a file
// dialog) has the reset read, and the close write, the automatic file of
// the folder of the open, not one of the folder it went to; so too after an
// open that failed and read nothing, once a calibration gave values.
TEST_F(InstrCalFile, TheAutomaticFileStaysInTheFolderOfTheOpen)
{
    ASSERT_TRUE(m_folder.IsValid());
    const WorkingFolder working;
    const std::filesystem::path opened = m_folder.Path() / "opened";
    const std::filesystem::path later = m_folder.Path() / "later";
    for (const bool failedOpen : {false, true}) {
        for (const char* calPath : {".", "", "calibration"}) {
            SCOPED_TRACE(std::string("CALPATH '") + calPath + (failedOpen ? "', failed open" : "'"));
            std::filesystem::create_directories(opened / calPath);
            std::filesystem::create_directories(later / calPath);
            const std::filesystem::path data = std::filesystem::canonical(opened / calPath) / "Data";
            std::filesystem::current_path(opened);
            const std::unique_ptr<CalFileInstr> instrument = Open("cal=0,CALFILEAUTO=1");
            ASSERT_EQ(0, instrument->GetAttrList().SetAttrString(0, "CALPATH", calPath, false).GetCode());
            m_device->Close();
            m_device->SetOpenStatus(failedOpen ? DDrStatus(MORVANE_ERROR_DEVICE_ALREADY_OPEN) : DDrStatus());
            instrument->Init(m_options, false);
            m_device->SetOpenStatus(DDrStatus());
            ASSERT_EQ(failedOpen ? 0u : 1u, instrument->m_loads.size());
            if (failedOpen) {
                instrument->SetCalInterrupted(false);
            } else {
                EXPECT_EQ(data, Resolved(instrument->m_loads.back().path));
            }

            std::filesystem::current_path(later);
            if (!failedOpen) {
                EXPECT_EQ(0, instrument->Init(m_options, true).GetCode());
                ASSERT_EQ(2u, instrument->m_loads.size());
                EXPECT_EQ(data, Resolved(instrument->m_loads.back().path));
            }
            EXPECT_EQ(0, instrument->Clean().GetCode());
            ASSERT_EQ(1u, instrument->m_saves.size());
            EXPECT_EQ(data, Resolved(instrument->m_saves.back().path));
            EXPECT_TRUE(instrument->m_saves.back().folderExists);
            EXPECT_FALSE(std::filesystem::exists(later / calPath / "Data"));

            std::filesystem::current_path(m_folder.Path());
            std::filesystem::remove_all(opened);
            std::filesystem::remove_all(later);
        }
    }
}

} // namespace

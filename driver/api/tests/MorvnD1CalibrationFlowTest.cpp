#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcCalSeq.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcSimChanDig.h"
#include "TestIniFile.h"
#include "TestKX823Board.h"
#include "TestMeanCalPart.h"
#include "TestSb1Family.h"
#include "TestScriptedAcq.h"
#include "TestTempFolder.h"
#include "TestTraceFile.h"
#include "UTlCrc.h"

// A calibration through the C interface alone on the test family's
// "KX823", its inputs fed from a trace file: the board measures each
// channel's mean code through the measurement service, in a sequence of one
// step per channel, and keeps the means in its calibration file.
namespace morvn_d1_calibration_flow_test {

class MorvnD1CalibrationFlow : public testing::Test
{
protected:
    void SetUp() override
    {
        MorvnD1_closeAll();
        m_trace.emplace("CALPATH=" + m_calFolder.Path() + "\n");
        ASSERT_NO_FATAL_FAILURE(Open());
    }

    void TearDown() override
    {
        EXPECT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
        EXPECT_FALSE(DDrMgrExist());
        DDrMgrDelete();
        m_trace.reset();
        DDrIOInterface::Delete(false);
    }

    void Open(const char* options = "simulate=1,CalSim=1,Cal=0,NoSleep=1")
    {
        const ViStatus open = MorvnD1_InitWithOptions("PCI::KX823", 0, 0, options, &m_handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << open;
    }

    // Opens a second module and joins it to the first; the joined modules
    // calibrate their simulated inputs as the single ones did. The joined
    // instrument comes back looked up: the caller releases it.
    void JoinASecondModule(ViSession& joined, DDrInstr*& instrument)
    {
        ViSession second = 0;
        const ViStatus open =
            MorvnD1_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &second);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << open;
        const ViSession modules[] = {m_handle, second};
        ASSERT_EQ(MorvnD1_multiInstrDefine(modules, 2, m_handle, &joined), VI_SUCCESS);
        instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(joined));
        ASSERT_NE(instrument, nullptr);
    }

    // The file the closing saves the values in with the automatic file on.
    std::filesystem::path AutoFile()
    {
        return std::filesystem::path(m_calFolder.Path()) / "Data" /
               ("sn" + std::to_string(Board().GetSerialNbr()) + "_calVal.bin");
    }
    // Dates the file back an hour, so that a save of the same values still
    // shows; its time then.
    static std::filesystem::file_time_type DateBack(const std::filesystem::path& file)
    {
        const auto dated = std::filesystem::last_write_time(file) - std::chrono::hours(1);
        std::filesystem::last_write_time(file, dated);
        return dated;
    }
    // Closes and opens again with the calibration file handled automatically.
    void ReopenWithAutoFile()
    {
        ASSERT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(Open("simulate=1,CalSim=1,Cal=0,NoSleep=1,CalFileAuto=1"));
    }
    // A calibration saved by the closing and loaded again by the opening,
    // with the automatic file on: its means, and the file's time once dated
    // back.
    void CalibrateSavedAndReopened(std::vector<double>& means, std::filesystem::file_time_type& dated)
    {
        ASSERT_NO_FATAL_FAILURE(ReopenWithAutoFile());
        ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
        means = Means();
        ASSERT_NE(means, std::vector<double>(4, 0.0));
        ASSERT_NO_FATAL_FAILURE(ReopenWithAutoFile());
        ASSERT_EQ(Means(), means);
        const std::filesystem::path file = AutoFile();
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        dated = DateBack(file);
    }

    // Calibrates, saves the values under the path and opens the instrument
    // afresh, with no values.
    void CalibrateSavedAsAndReopened(const std::string& saved, std::vector<double>& means)
    {
        ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
        means = Means();
        ASSERT_EQ(Morvn_calSave(m_handle, saved.c_str(), 2), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(Open());
    }

    // Another thread asks to cancel at every poll of an acquisition: the
    // first request inside a calibration ends it before a channel is
    // measured.
    ViStatus CalibrateCancelled()
    {
        TestScriptedAcq& acquisitions = Acquisitions();
        acquisitions.SetScript(TestScriptedAcq::Script{
            0, 0, [this](int32_t) {
                std::thread([this] { EXPECT_EQ(Morvn_calibrateCancel(m_handle), VI_SUCCESS); }).join();
            }});
        const ViStatus status = MorvnD1_calibrate(m_handle);
        acquisitions.SetScript(std::nullopt);
        return status;
    }

    // The instrument's master board, looked up and released again: the
    // test reads it between calls.
    TestKX823Board& Board() const
    {
        DDrInstr* const instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle));
        auto* const board = dynamic_cast<TestKX823Board*>(dynamic_cast<TRcInstr&>(*instrument).GetMasterP());
        DDrMgr()->ReleaseDDrP(instrument);
        return *board;
    }

    std::vector<double> Means() const
    {
        std::vector<double> means;
        for (int32_t channel = 0; channel < 4; ++channel) {
            means.push_back(Board().GetMeanPart(channel).GetMean());
        }
        return means;
    }

    TestScriptedAcq& Acquisitions() const
    {
        DDrInstr* const instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle));
        auto& digitizer = dynamic_cast<TRcInstr&>(*instrument);
        const TRcAcqSetup& acq = digitizer.GetSetupP(TRcInstr::SetupCalibration)->GetAcqSetup();
        auto* const engine =
            dynamic_cast<TestScriptedAcq*>(digitizer.GetInstrAcqP(acq, UTlVar::Status::Saved));
        DDrMgr()->ReleaseDDrP(instrument);
        return *engine;
    }

    TestSb1Family m_family;
    TestTempFolder m_calFolder;
    std::optional<TestTraceFile> m_trace;
    ViSession m_handle = 0;
};

// The file repeats five codes whose mean is 2; a fresh instrument knows no
// mean until it loads the file the calibration saved.
TEST_F(MorvnD1CalibrationFlow, CalibratesSavesAndReloadsTheMeans)
{
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    const std::vector<double> means = Means();
    for (const double mean : means) {
        EXPECT_NEAR(mean, 2.0, 0.01);
    }
    ASSERT_EQ(Morvn_calSave(m_handle, m_calFolder.Path().c_str(), 1), VI_SUCCESS);

    ASSERT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Means(), std::vector<double>(4, 0.0));
    ASSERT_EQ(Morvn_calLoad(m_handle, m_calFolder.Path().c_str(), 1), VI_SUCCESS);
    EXPECT_EQ(Means(), means);
}

// The requests to cancel before the calibration starts are lost, the
// first inside it ends the run.
TEST_F(MorvnD1CalibrationFlow, ACancelFromAnotherThreadEndsTheRun)
{
    EXPECT_EQ(CalibrateCancelled(), MORVANE_ERROR_OPERATION_CANCELLED);
    EXPECT_EQ(Means(), std::vector<double>(4, 0.0));
    EXPECT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS) << "the next calibration runs";
}

// An earlier calibration, saved as the instrument closed and loaded as it
// opened again, survives a cancelled one: the means stay, the closing
// saves no file over them and the next opening loads them again.
TEST_F(MorvnD1CalibrationFlow, ACancelAfterAnEarlierCalibrationKeepsItsValuesAndTheirFile)
{
    std::vector<double> means;
    std::filesystem::file_time_type dated;
    ASSERT_NO_FATAL_FAILURE(CalibrateSavedAndReopened(means, dated));
    const std::filesystem::path file = AutoFile();

    EXPECT_EQ(CalibrateCancelled(), MORVANE_ERROR_OPERATION_CANCELLED);
    EXPECT_EQ(Means(), means);
    ASSERT_NO_FATAL_FAILURE(ReopenWithAutoFile());
    EXPECT_EQ(std::filesystem::last_write_time(file), dated) << "saved after an interrupted calibration";
    EXPECT_EQ(Means(), means);
}

// A calibration that runs out of memory part-way (at its first acquisition,
// its values cleared) is cut short as a cancelled one is: the closing saves
// none of its values over the file of the earlier calibration, which the
// next opening loads again.
TEST_F(MorvnD1CalibrationFlow, ACalibrationOutOfMemoryKeepsTheFileOfTheEarlierOne)
{
    std::vector<double> means;
    std::filesystem::file_time_type dated;
    ASSERT_NO_FATAL_FAILURE(CalibrateSavedAndReopened(means, dated));
    const std::filesystem::path file = AutoFile();

    // The first poll asks whether an acquisition runs, before the
    // calibration starts; the second is the calibration's own.
    Acquisitions().SetScript(TestScriptedAcq::Script{0, 0, [](int32_t poll) {
                                                         if (poll == 2) {
                                                             throw std::bad_alloc();
                                                         }
                                                     }});
    EXPECT_EQ(MorvnD1_calibrate(m_handle), MORVANE_ERROR_OUT_OF_MEMORY);
    Acquisitions().SetScript(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(ReopenWithAutoFile());
    EXPECT_EQ(std::filesystem::last_write_time(file), dated) << "saved after a calibration cut short";
    EXPECT_EQ(Means(), means);
}

// A calibration in which no board calibrates (a type the board does not
// offer, one it finds not due) gives the instrument no values of its own:
// after a cancelled calibration the closing still saves no file.
TEST_F(MorvnD1CalibrationFlow, ACalibrationThatCalibratesNothingKeepsTheFileAfterACancel)
{
    ASSERT_NO_FATAL_FAILURE(ReopenWithAutoFile());
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    const std::vector<double> means = Means();
    const std::filesystem::path file = AutoFile();
    struct Case
    {
        const char* name;
        ViStatus answer;
    };
    const Case cases[] = {{"not offered", MORVANE_ERROR_NOT_SUPPORTED}, {"not due", VI_SUCCESS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ReopenWithAutoFile());
        ASSERT_EQ(Means(), means);
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        const auto dated = DateBack(file);

        EXPECT_EQ(CalibrateCancelled(), MORVANE_ERROR_OPERATION_CANCELLED);
        Board().calibration = [&c](const TRcCalFlags&, bool& changed) {
            changed = false;
            return DDrStatus(c.answer);
        };
        EXPECT_EQ(MorvnD1_calibrate(m_handle), c.answer);
        Board().calibration = nullptr;
        ASSERT_NO_FATAL_FAILURE(ReopenWithAutoFile());
        EXPECT_EQ(std::filesystem::last_write_time(file), dated) << "saved after an interrupted calibration";
        EXPECT_EQ(Means(), means);
    }
}

// A progress callback that cancels the calibration of the handle it is
// given, from another thread as a user's cancel comes, while the progress
// lies in [Low, High).
template <double Low, double High> ViInt32 CancelWithin(const MvAttrDescStruct*, void* user, ViReal64 value)
{
    if (value >= Low && value < High) {
        const ViSession handle = *static_cast<ViSession*>(user);
        std::thread([handle] { EXPECT_EQ(Morvn_calibrateCancel(handle), VI_SUCCESS); }).join();
    }
    return 0;
}

// A cancel that arrives once every board has calibrated, as the progress
// display goes away, ends nothing: the calibration answers success with its
// new values, and the closing keeps them in the automatic file.
TEST_F(MorvnD1CalibrationFlow, ACancelAfterTheBoardsEndedLeavesTheCalibrationWhole)
{
    ASSERT_NO_FATAL_FAILURE(ReopenWithAutoFile());
    // The progress hides at -1.
    ASSERT_EQ(Morvn_setAttrCallBackDouble(m_handle, 0, "calProgress", CancelWithin<-1.0, 0.0>, &m_handle),
              VI_SUCCESS);
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    ASSERT_EQ(Morvn_setAttrCallBackDouble(m_handle, 0, "calProgress", nullptr, nullptr), VI_SUCCESS);
    const std::vector<double> means = Means();
    ASSERT_NE(means, std::vector<double>(4, 0.0));

    ASSERT_NO_FATAL_FAILURE(ReopenWithAutoFile());
    EXPECT_EQ(Means(), means) << "the closing saved no file of a calibration that had ended";
}

// Two joined modules, and a cancel as soon as the master has calibrated:
// the slave is left as it was, and the calibration says it was cancelled.
// The next one runs whole.
TEST_F(MorvnD1CalibrationFlow, ACancelBetweenTheModulesEndsTheCalibrationCancelled)
{
    ViSession joined = 0;
    DDrInstr* instrument = nullptr;
    JoinASecondModule(joined, instrument);
    if (instrument != nullptr) {
        DDrMgr()->ReleaseDDrP(instrument);
    }
    ASSERT_FALSE(HasFatalFailure());
    // Half way over two modules: the master has ended, the slave not begun.
    ASSERT_EQ(Morvn_setAttrCallBackDouble(joined, 0, "calProgress", CancelWithin<50.0, 100.0>, &joined),
              VI_SUCCESS);
    EXPECT_EQ(MorvnD1_calibrate(joined), MORVANE_ERROR_OPERATION_CANCELLED);
    ASSERT_EQ(Morvn_setAttrCallBackDouble(joined, 0, "calProgress", nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_calibrate(joined), VI_SUCCESS) << "the next calibration runs";
}

// Two joined modules answer each for itself whether it calibrated: when
// either did, its memory and settings are the calibration's, so the data of
// the acquisition before are gone and the user setup is loaded again, though
// the other module (the slave, last in the pass) found nothing due.
TEST_F(MorvnD1CalibrationFlow, AModuleThatCalibratedReloadsTheUserSetupWhateverTheOtherDid)
{
    ViSession joined = 0;
    DDrInstr* instrument = nullptr;
    JoinASecondModule(joined, instrument);
    ASSERT_FALSE(HasFatalFailure());
    auto& digitizer = dynamic_cast<TRcInstr&>(*instrument);
    ASSERT_EQ(digitizer.GetNbrOfModules(), 2);
    auto* const master = dynamic_cast<TestKX823Board*>(digitizer.GetMasterP());
    auto* const slave =
        dynamic_cast<TestKX823Board*>(digitizer.GetModule(1 - digitizer.GetMasterModuleNbr()));
    ASSERT_NE(master, nullptr);
    ASSERT_NE(slave, nullptr);
    ASSERT_NE(master, slave);
    const auto answers = [](bool calibrated) {
        return [calibrated](const TRcCalFlags&, bool& changed) {
            changed = calibrated;
            return DDrStatus();
        };
    };
    struct Case
    {
        bool master;
        bool slave;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string("master ") + (c.master ? "calibrated" : "skipped") + ", slave " +
                     (c.slave ? "calibrated" : "skipped"));
        master->calibration = answers(c.master);
        slave->calibration = answers(c.slave);
        ASSERT_LE(digitizer.MvDrvD1_configMemoryEx(0, 256, 1, 1, 0).GetSeverity(), 1);
        ASSERT_EQ(digitizer.MvDrvD1_acquireEx(0, 0, 0, 0).GetCode(), VI_SUCCESS);
        ASSERT_LE(digitizer.MvDrvD1_waitForEndOfAcquisition(1000).GetSeverity(), 1);
        const auto read = [&digitizer] {
            std::vector<int8_t> codes(256 + 32);
            MvReadParameters request{};
            request.dataType = ReadInt8;
            request.readMode = ReadModeStdW;
            request.nbrSegments = 1;
            request.nbrSamplesPerSeg = 256;
            request.dataArraySize = static_cast<int32_t>(codes.size());
            request.segDescArraySize = static_cast<int32_t>(sizeof(MvSegmentDescriptor));
            MvSegmentDescriptor segment{};
            MvDataDescriptor descriptor{};
            return digitizer.MvDrvD1_readData(1, &request, codes.data(), &descriptor, &segment).GetCode();
        };
        ASSERT_EQ(read(), VI_SUCCESS);
        EXPECT_EQ(digitizer.MvDrv_calibrate(5, 0, 0).GetCode(), VI_SUCCESS);
        const bool calibrated = c.master || c.slave;
        EXPECT_EQ(read(), calibrated ? MORVANE_ERROR_NO_DATA : VI_SUCCESS);
    }
    master->calibration = nullptr;
    slave->calibration = nullptr;
    DDrMgr()->ReleaseDDrP(instrument);
}

// The file's bytes after its header line and checksum.
size_t PayloadStart(const std::vector<uint8_t>& file)
{
    const std::string end = "MORVANE_HDR_END\n";
    const auto found = std::search(file.begin(), file.end(), end.begin(), end.end());
    return static_cast<size_t>(found - file.begin()) + end.size() + 4;
}

// A file whose payload was cut short under a valid checksum loads nothing,
// wherever the cut falls: the first module's serial, a mean, the last
// separator.
TEST_F(MorvnD1CalibrationFlow, AFileCutShortUnderAValidChecksumChangesNoValue)
{
    const std::string saved = m_calFolder.PathOf("saved.bin");
    std::vector<double> means;
    ASSERT_NO_FATAL_FAILURE(CalibrateSavedAsAndReopened(saved, means));
    std::ifstream in(saved, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t payload = PayloadStart(file);
    ASSERT_LT(payload, file.size());
    // Serial, then per channel: identity, mean, separator.
    for (const size_t length : {size_t{0}, size_t{2}, size_t{4 + 10 + 10 + 3}, file.size() - payload - 1}) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(payload + length));
        const UTlCrc crc;
        const uint32_t sum = crc.Calculate(reinterpret_cast<const signed char*>(cut.data() + payload),
                                           static_cast<unsigned>(length));
        for (size_t i = 0; i < 4; ++i) {
            cut[payload - 4 + i] = static_cast<uint8_t>(sum >> (8 * i));
        }
        const std::string path = m_calFolder.Write("cut.bin", cut);
        EXPECT_EQ(Morvn_calLoad(m_handle, path.c_str(), 2), MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS) << length;
        EXPECT_EQ(Means(), std::vector<double>(4, 0.0)) << length;
    }
    ASSERT_EQ(Morvn_calLoad(m_handle, saved.c_str(), 2), VI_SUCCESS);
    EXPECT_EQ(Means(), means);
}

// A load that runs out of memory once the module took the file's means
// changes no value either: the means stay as they were, and the same file
// loads whole after it.
TEST_F(MorvnD1CalibrationFlow, ALoadThatRunsOutOfMemoryPartWayChangesNoValue)
{
    const std::string saved = m_calFolder.PathOf("saved.bin");
    std::vector<double> means;
    ASSERT_NO_FATAL_FAILURE(CalibrateSavedAsAndReopened(saved, means));
    int32_t loads = 0;
    Board().afterMeansLoaded = [&loads] {
        if (loads++ == 0) {
            throw std::bad_alloc();
        }
    };
    EXPECT_EQ(Morvn_calLoad(m_handle, saved.c_str(), 2), MORVANE_ERROR_OUT_OF_MEMORY);
    Board().afterMeansLoaded = nullptr;
    EXPECT_EQ(Means(), std::vector<double>(4, 0.0));
    ASSERT_EQ(Morvn_calLoad(m_handle, saved.c_str(), 2), VI_SUCCESS);
    EXPECT_EQ(Means(), means);
}

// The folders and file names users have: spaces, letters beyond ASCII, a
// trailing separator, and a name as long as the file system takes one. The
// file is saved under exactly the name asked for and loads back from it.
TEST_F(MorvnD1CalibrationFlow, FilesSaveAndLoadUnderTheNamesUsersGive)
{
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    const std::vector<double> means = Means();
    const std::string base = "sn" + std::to_string(Board().GetSerialNbr()) + "_calVal.bin";
    const std::string eAcute = "\xC3\xA9";
    const std::string stand = "Messungen/Pr\xC3\xBC" + std::string("fstand \xC3\xA4");
    const std::string donnees = "donn" + eAcute + "es";
    const std::string cyrillic = "\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5";
    // 255 bytes, the most one name may have: 125 two-byte letters, "a.bin".
    std::string longest;
    for (int letter = 0; letter < 125; ++letter) {
        longest += eAcute;
    }
    longest += "a.bin";
    ASSERT_EQ(longest.size(), 255u);
    struct Case
    {
        std::string folder; // made under the test's folder
        std::string text;   // given to the calls, relative to the test's folder
        ViInt32 flags;
        std::string written; // relative to the test's folder
    };
    const std::vector<Case> cases = {
        {stand, stand, 1, stand + "/" + base},
        {donnees, donnees + "/", 1, donnees + "/" + base},
        {cyrillic, cyrillic + "/cal file.bin", 2, cyrillic + "/cal file.bin"},
        {"long", "long/" + longest, 2, "long/" + longest},
    };
    for (const Case& entry : cases) {
        std::filesystem::create_directories(m_calFolder.PathOf(entry.folder));
        const std::string text = m_calFolder.PathOf(entry.text);
        ASSERT_EQ(Morvn_calSave(m_handle, text.c_str(), entry.flags), VI_SUCCESS) << entry.written;
        EXPECT_TRUE(std::filesystem::is_regular_file(m_calFolder.PathOf(entry.written))) << entry.written;
        // Nothing else is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_calFolder.PathOf(entry.folder)),
                                std::filesystem::directory_iterator()),
                  1)
            << entry.written;
    }
    ASSERT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
    for (const Case& entry : cases) {
        ASSERT_NO_FATAL_FAILURE(Open());
        EXPECT_EQ(Means(), std::vector<double>(4, 0.0)) << entry.written;
        const std::string text = m_calFolder.PathOf(entry.text);
        EXPECT_EQ(Morvn_calLoad(m_handle, text.c_str(), entry.flags), VI_SUCCESS) << entry.written;
        EXPECT_EQ(Means(), means) << entry.written;
        ASSERT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
    }
    ASSERT_NO_FATAL_FAILURE(Open());
}

// Negative flags are refused: they would name a file in the working folder.
TEST_F(MorvnD1CalibrationFlow, NegativeFileFlagsAreRefused)
{
    const std::filesystem::path inWorkingFolder =
        "sn" + std::to_string(Board().GetSerialNbr()) + "_calVal.bin";
    for (const ViInt32 flags : {-4, -128, std::numeric_limits<ViInt32>::min()}) {
        EXPECT_EQ(Morvn_calSave(m_handle, nullptr, flags), VI_ERROR_PARAMETER3) << flags;
        EXPECT_EQ(Morvn_calLoad(m_handle, nullptr, flags), VI_ERROR_PARAMETER3) << flags;
    }
    EXPECT_FALSE(std::filesystem::exists(inWorkingFolder));
}

// A calibration type outside 0 to 9 is refused before anything is measured;
// a negative one must not pass for a full calibration.
TEST_F(MorvnD1CalibrationFlow, TypesOutsideTheListedOnesAreRefused)
{
    const std::vector<double> before = Means();
    for (const ViInt32 type : {-1, -5, std::numeric_limits<ViInt32>::min(), 10}) {
        EXPECT_EQ(MorvnD1_calibrateEx(m_handle, type, 0, 0), VI_ERROR_PARAMETER2) << type;
        EXPECT_EQ(Morvn_calibrateEx(m_handle, type, 0, 0), VI_ERROR_PARAMETER2) << type;
        EXPECT_EQ(Means(), before) << type;
    }
    ASSERT_EQ(MorvnD1_calibrateEx(m_handle, 0, 0, 0), VI_SUCCESS);
    EXPECT_NE(Means(), before);
}

// With the correction table and the acquisitions' dumps asked for, both go
// under the calibration folder and the process stays where it was.
TEST_F(MorvnD1CalibrationFlow, TheTableAndTheDumpsGoToTheCalibrationFolder)
{
    const std::filesystem::path workingDirectory = std::filesystem::current_path();
    ASSERT_EQ(MorvnD1_calibrateEx(m_handle, 0, 0, 0x44), VI_SUCCESS);
    EXPECT_EQ(std::filesystem::current_path(), workingDirectory);

    const std::string table = m_calFolder.PathOf("sn" + Board().GetSerial() + "_calCorrections.csv");
    std::ifstream csv(table);
    ASSERT_TRUE(csv.good()) << table;
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0] + "\n", TRcCalSeq::CsvHeader);
    EXPECT_EQ(lines[1].rfind("Channel0,Mean,2.0", 0), 0u) << lines[1];

    std::vector<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_calFolder.Path())) {
        if (entry.path().extension() == ".trc") {
            dumps.push_back(entry.path());
            EXPECT_EQ(entry.path().parent_path().parent_path().filename(), "CalAcquistions");
        }
    }
    ASSERT_EQ(dumps.size(), 4u);

    // A dump played back as a simulated-trace file gives its samples again.
    std::ifstream dump(dumps.front());
    std::vector<int32_t> samples;
    for (std::string line; std::getline(dump, line);) {
        if (!line.empty() && line[0] != '$') {
            samples.push_back(std::stoi(line));
        }
    }
    ASSERT_FALSE(samples.empty());
    const TestIniFile ini("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                          "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                          dumps.front().string() + "\n");
    const TRcSimChanDig channel(8, 0, ini);
    const auto count = static_cast<uint32_t>(samples.size());
    std::vector<int16_t> first(count);
    std::vector<int16_t> second(count);
    ASSERT_EQ(channel.GenWaveFromFile(count, first.data(), second.data()).GetCode(), 0);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(first[i] >> 8, samples[i]) << i;
    }
}

} // namespace morvn_d1_calibration_flow_test

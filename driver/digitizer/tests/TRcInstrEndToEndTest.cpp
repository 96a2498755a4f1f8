#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "FailingAllocationsScope.h"
#include "MvDrvGeneric.h"
#include "MvCalControls.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "TRcDesc.h"
#include "TRcInstr.h"
#include "TRcInstrStateMachine.h"
#include "TRcInstrSetup.h"
#include "TRcZkbusSetup.h"
#include "TRcSimBoardKXxxx.h"
#include "TRcSimChanDig.h"
#include "TestIniFile.h"
#include "TestKX823Board.h"
#include "TestRcBoardConf.h"
#include "TestRcDescField.h"
#include "TestRcReadout.h"
#include "TestTempFolder.h"
#include "TurkishLocale.h"
#include "TestSb1Family.h"

namespace {

constexpr int32_t Samples = 256;
constexpr int32_t Segments = 2;

int Quiet()
{
    return TRcSimChanDig::NoNoise;
}

// A simulated "KX823" of the test family opened through the manager, as a
// client of the C interface opens it.
class TRcInstrEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override { Open(); }

    void Open(const char* options = "simulate=1,CalSim=1,Cal=0,NoSleep=1")
    {
        // Every read gives the same samples.
        TRcSimChanDig::SetRandomSource(&Quiet);
        // Without the kernel module the search reports that it found no
        // access; the simulated module opens all the same.
        const DDrStatus open =
            DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::KX823", 0, options, &m_handle);
        ASSERT_TRUE(open.GetCode() == 0 || open.GetCode() == MORVANE_ERROR_NO_ACCESS) << open.GetString();
        m_instrument = dynamic_cast<TRcInstr*>(DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle)));
        ASSERT_NE(nullptr, m_instrument);
    }

    void TearDown() override
    {
        if (m_instrument != nullptr) {
            DDrMgr()->ReleaseDDrP(m_instrument);
            EXPECT_EQ(0, DDrMgr()->Close(static_cast<int32_t>(m_handle)).GetCode());
        }
        DDrIOInterface::Delete(false);
        TRcSimChanDig::SetRandomSource(nullptr);
    }

    void Acquire()
    {
        ASSERT_LE(
            m_instrument->MvDrvD1_configMemoryEx(0, Samples, Segments, static_cast<int32_t>(0x80000000u), 0)
                .GetSeverity(),
            1);
        ASSERT_EQ(0, m_instrument->MvDrvD1_acquireEx(0, 0, 0, 0).GetCode());
        const DDrStatus wait = m_instrument->MvDrvD1_waitForEndOfAcquisition(1000);
        ASSERT_LE(wait.GetSeverity(), 1) << wait.GetString();
        uint16_t done = 0;
        ASSERT_EQ(0, m_instrument->MvDrvD1_acqDone(&done).GetCode());
        EXPECT_EQ(1, done);
    }

    static MvReadParameters Request(MvReadType type, MvReadDataMode mode, int32_t segments, int32_t bytes)
    {
        MvReadParameters request = TestRcReadout::Request(type, mode, segments, Samples);
        request.dataArraySize = bytes;
        request.segDescArraySize = static_cast<int32_t>(sizeof(MvSegmentDescriptorRaw)) * segments;
        return request;
    }

    // Counts the master's calibrations, each of which calibrates: the module
    // offers the automatic calibration a start may ask for first.
    void CountCalibrations(int32_t& count)
    {
        auto* board = dynamic_cast<TestKX823Board*>(m_instrument->GetMasterP());
        ASSERT_NE(nullptr, board);
        ASSERT_TRUE(board->SupportFastCal());
        board->calibration = [&count](const TRcCalFlags&, bool& changed) {
            ++count;
            changed = true;
            return DDrStatus();
        };
    }

    // The codes of a standard read of channel 1, from its first point on.
    std::vector<int8_t> ReadCodes()
    {
        std::vector<int8_t> codes(Samples + 32);
        MvDataDescriptor descriptor{};
        MvReadParameters request = Request(ReadInt8, ReadModeStdW, 1, static_cast<int32_t>(codes.size()));
        const DDrStatus status =
            m_instrument->MvDrvD1_readData(1, &request, codes.data(), &descriptor, nullptr);
        EXPECT_LE(status.GetSeverity(), 1) << status.GetString();
        EXPECT_EQ(Samples, descriptor.nbrReturnedSamples);
        return std::vector<int8_t>(codes.begin() + descriptor.indexFirstPoint,
                                   codes.begin() + descriptor.indexFirstPoint + Samples);
    }

    // A standard read in volts gives gain × code − offset for every code of
    // the standard read of the same channel.
    void ExpectVolts(const int8_t* codes)
    {
        std::vector<double> volts(Samples);
        MvDataDescriptor descriptor{};
        MvReadParameters real = Request(ReadReal64, ReadModeStdW, 1, Samples * 8);
        ASSERT_LE(m_instrument->MvDrvD1_readData(1, &real, volts.data(), &descriptor, nullptr).GetSeverity(),
                  1);
        EXPECT_EQ(0, descriptor.indexFirstPoint);
        for (size_t i = 0; i < volts.size(); ++i) {
            EXPECT_DOUBLE_EQ(descriptor.vGain * codes[i] - descriptor.vOffset, volts[i]) << i;
        }
    }

    TestSb1Family m_family;
    uint32_t m_handle = 0;
    TRcInstr* m_instrument = nullptr;
};

TEST_F(TRcInstrEndToEnd, ReadsBeforeAndAfterAnAcquisition)
{
    std::vector<int8_t> codes(Samples + 32);
    MvDataDescriptor descriptor{};
    MvSegmentDescriptor segment{};
    MvReadParameters request = Request(ReadInt8, ReadModeStdW, 1, static_cast<int32_t>(codes.size()));
    EXPECT_EQ(MORVANE_ERROR_NO_DATA,
              m_instrument->MvDrvD1_readData(1, &request, codes.data(), &descriptor, &segment).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER2,
              m_instrument->MvDrvD1_readData(-1, &request, codes.data(), &descriptor, &segment).GetCode());

    ASSERT_NO_FATAL_FAILURE(Acquire());
    const DDrStatus read = m_instrument->MvDrvD1_readData(1, &request, codes.data(), &descriptor, &segment);
    ASSERT_LE(read.GetSeverity(), 1) << read.GetString();
    EXPECT_EQ(Samples, descriptor.nbrReturnedSamples);
    EXPECT_EQ(1, descriptor.nbrReturnedSegments);
    EXPECT_GT(descriptor.vGain, 0.0);

    ExpectVolts(codes.data() + descriptor.indexFirstPoint);

    std::vector<int8_t> sequence(static_cast<size_t>(Samples * (Segments + 1) * 2));
    std::vector<int8_t> raw(28 * Segments);
    MvReadParameters seq = Request(ReadInt8, ReadModeSeqW, Segments, static_cast<int32_t>(sequence.size()));
    EXPECT_LE(m_instrument->MvDrvD1_readData(1, &seq, sequence.data(), &descriptor, raw.data()).GetSeverity(),
              1);
    MvReadParameters rawRequest =
        Request(ReadInt8, ReadModeSeqRawW, Segments, static_cast<int32_t>(sequence.size()));
    EXPECT_LE(m_instrument->MvDrvD1_readData(1, &rawRequest, sequence.data(), &descriptor, raw.data())
                  .GetSeverity(),
              1);
    EXPECT_EQ(-1, descriptor.indexFirstPoint);
}

// A calibration test read hands every argument to the channel's board in
// order; the board's answer and warning come back.
TEST_F(TRcInstrEndToEnd, CalibrationTestReadReachesTheBoard)
{
    const TRcChanDesc* channel = m_instrument->GetDigChanDesc(2);
    ASSERT_NE(channel, nullptr);
    auto* board = dynamic_cast<TestKX823Board*>(channel->GetBoardP());
    ASSERT_NE(board, nullptr);
    board->calParamAnswer = static_cast<int32_t>(MORVANE_WARN_NOT_CALIBRATED);
    int32_t out = 0;
    double outValue = 0.0;
    EXPECT_EQ(m_instrument->TestCalParam(*channel, 3, 4, 1.5, 2, 6, 7, 8, 9, 2.5, 11, 12, &out, &outValue)
                  .GetCode(),
              MORVANE_WARN_NOT_CALIBRATED);
    EXPECT_EQ(board->calParamArgs, (std::vector<int32_t>{3, 4, 2, 6, 7, 8, 9, 11, 12}));
    EXPECT_EQ(board->calParamReals, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(out, 7);
    EXPECT_EQ(outValue, 0.25);
}

// The first bus's test makes a module without demultiplexer its own clock
// and trigger master, with no compensation, and no single instrument.
TEST_F(TRcInstrEndToEnd, FirstBusTestMakesTheModuleItsOwnMaster)
{
    const auto zkbusOf = [this] {
        const TRcBoard* board = m_instrument->GetDigChanDesc(1)->GetBoardP();
        return m_instrument->GetSetupP(TRcInstr::SetupUser)->GetZkbusSetup(board->GetBoardId());
    };
    const TRcZkbusSetup* plain = zkbusOf();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetZKBusClock(), 0);
    EXPECT_TRUE(m_instrument->IsSingleInstrument());
    TearDown();
    m_instrument = nullptr;
    ASSERT_NO_FATAL_FAILURE(Open("simulate=1,CalSim=1,Cal=0,NoSleep=1,ZKBUS1TEST=1"));
    ASSERT_EQ(m_instrument->GetDigChanDesc(1)->GetBoardP()->GetBoardDesc().GetDemuxType(), 0);
    const TRcZkbusSetup* zkbus = zkbusOf();
    ASSERT_NE(zkbus, nullptr);
    EXPECT_EQ(zkbus->GetZKBusClock(), 1);
    EXPECT_EQ(zkbus->GetZKBus2CkDelay(), 0);
    EXPECT_EQ(zkbus->GetZKBus2CkInvert(), 0);
    EXPECT_EQ(zkbus->GetZKBusTrigger(), 2);
    EXPECT_FALSE(m_instrument->IsSingleInstrument());
}

TEST_F(TRcInstrEndToEnd, InformationKeysAndModules)
{
    int32_t value = 0;
    EXPECT_EQ(0, m_instrument->MvDrv_getInstrumentInfo("NbrModulesInInstrument", &value).GetCode());
    EXPECT_EQ(1, value);
    EXPECT_EQ(0, m_instrument->MvDrv_getInstrumentInfo("nbslaves", &value).GetCode());
    EXPECT_EQ(0, value);
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              m_instrument->MvDrv_getInstrumentInfo("CH9 X", &value).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER2, m_instrument->MvDrv_GetRegister(-2, "x", 0, nullptr, nullptr).GetCode());
    const char* rest = nullptr;
    bool explicitModule = true;
    EXPECT_EQ(m_instrument->GetMasterP(), m_instrument->GetModuleNbr("FOO", rest, explicitModule));
    EXPECT_FALSE(explicitModule);
    EXPECT_EQ(nullptr, m_instrument->GetModuleNbr("TEMPERATURE5", rest, explicitModule));
    EXPECT_TRUE(explicitModule);
    EXPECT_EQ(m_instrument->GetMasterP(),
              m_instrument->GetModuleNbr("ZKBUS::0::TEMPERATURE", rest, explicitModule));
    EXPECT_STREQ("TEMPERATURE", rest);
    int32_t type = -1;
    EXPECT_EQ(0, m_instrument->MvDrv_getChanDevType(1, &type).GetCode());
    EXPECT_EQ(1, type);
    EXPECT_EQ(0, m_instrument->MvDrv_getChanDevType(99, &type).GetCode());
    EXPECT_EQ(0, type);
}

// A channel number beyond 32 bits reads as the nearest 32-bit bound, which
// no channel has: its low 32 bits (1, or -1 for the trigger input) must not
// choose the channel that answers.
TEST_F(TRcInstrEndToEnd, AChannelNumberBeyondThirtyTwoBitsNamesNoChannel)
{
    int32_t value = -1;
    ASSERT_EQ(0, m_instrument->MvDrv_getInstrumentInfo("CH1VFSR #", &value).GetCode());
    for (const char* key : {"CH4294967297VFSR #", "CH-4294967297VFSR #"}) {
        EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
                  m_instrument->MvDrv_getInstrumentInfo(key, &value).GetCode())
            << key;
    }
}

// A module named by "ZKBUS::" answers what follows the selector as the
// master answers the same key alone: the text keeps the caller's case, so an
// option name is found, and the keywords match in any case.
TEST_F(TRcInstrEndToEnd, AModuleSelectorHandsOnTheCallersText)
{
    for (const char* key : {"HASOPTION NoSAR", "HASOPTION HoldOff", "hasoption PeakTDC", "HASOPTION SAR",
                            "Temperature", "CPLDofFE Ch1 Var0", "NbrAdcsPerChannel"}) {
        int32_t alone = -1;
        const int32_t aloneCode = m_instrument->MvDrv_getInstrumentInfo(key, &alone).GetCode();
        ASSERT_EQ(0, aloneCode) << key;
        for (const std::string selector : {"ZKBUS::0::", "zkbus::0::"}) {
            int32_t selected = -1;
            EXPECT_EQ(aloneCode,
                      m_instrument->MvDrv_getInstrumentInfo((selector + key).c_str(), &selected).GetCode())
                << selector << key;
            EXPECT_EQ(alone, selected) << selector << key;
        }
    }
}

// A caller may ask with the key in the buffer that takes the answer: the
// answer is the one given to a key in a buffer of its own, whichever part
// of the instrument answers it (the master, a selected module, a channel).
TEST_F(TRcInstrEndToEnd, AKeyInTheAnswersBufferIsAnsweredAsAKeyOfItsOwn)
{
    const struct
    {
        const char* key;
        bool text;
    } cases[] = {
        {"TBSEGMENTPAD", false},     {"HasOption NoSAR", false}, {"NbrAdcsPerChannel", false},
        {"LogDevTypeString1", true}, {"Options", true},          {"ZKBUS::0::LogDevTypeString1", true},
        {"CH1VFSR #", false},        {"nbslaves", false}};
    for (const auto& entry : cases) {
        char alone[256] = {};
        const int32_t aloneCode = m_instrument->MvDrv_getInstrumentInfo(entry.key, alone).GetCode();
        ASSERT_EQ(0, aloneCode) << entry.key;
        char same[256] = {};
        std::strcpy(same, entry.key);
        EXPECT_EQ(aloneCode, m_instrument->MvDrv_getInstrumentInfo(same, same).GetCode()) << entry.key;
        if (entry.text) {
            EXPECT_STREQ(alone, same) << entry.key;
        } else {
            EXPECT_EQ(0, std::memcmp(alone, same, sizeof(int32_t))) << entry.key;
        }
    }
}

// A program that set a Turkish locale still finds the keys written with a
// lower-case 'i', the instrument's and the board's, also behind a module
// selector.
TEST_F(TRcInstrEndToEnd, KeysMatchInAnyCaseInATurkishLocale)
{
    const char* const keys[] = {"IsPreTriggerRunning",
                                "NbrInternalTriggers",
                                "nbrmodulesininstrument",
                                "interruptstatus",
                                "caltime",
                                "zkbus::0::NbrInternalTriggers"};
    std::vector<int32_t> codes;
    std::vector<int32_t> answers;
    for (const char* key : keys) {
        std::string upper(key);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        int32_t answer = -1;
        codes.push_back(m_instrument->MvDrv_getInstrumentInfo(upper.c_str(), &answer).GetCode());
        answers.push_back(answer);
        ASSERT_EQ(0, codes.back()) << upper;
    }
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    for (size_t k = 0; k < std::size(keys); ++k) {
        int32_t answer = -1;
        EXPECT_EQ(codes[k], m_instrument->MvDrv_getInstrumentInfo(keys[k], &answer).GetCode()) << keys[k];
        EXPECT_EQ(answers[k], answer) << keys[k];
    }
}

// Sample counts beyond the 31 bits of the setup ask for the most the memory
// holds, adapted, as the largest such count does; none ends at one sample.
// A count of 2^32 or more, given with its high word, is one of them.
TEST_F(TRcInstrEndToEnd, HugeSampleCountsTakeTheWholeMemory)
{
    constexpr int32_t NoBanks = static_cast<int32_t>(0x80000000u);
    const auto samplesAfter = [this](uint32_t requested, uint32_t requestedHigh = 0) {
        EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED,
                  m_instrument->MvDrvD1_configMemoryEx(requestedHigh, requested, 1, NoBanks, 0).GetCode())
            << requestedHigh << ":" << requested;
        uint32_t high = 1;
        uint32_t low = 0;
        int32_t segments = 0;
        int32_t banks = 0;
        int32_t flags = 0;
        EXPECT_EQ(0, m_instrument->MvDrvD1_getMemoryEx(&high, &low, &segments, &banks, &flags).GetCode());
        EXPECT_EQ(0u, high);
        return low;
    };
    const uint32_t most = samplesAfter(0x7FFFFFFFu);
    EXPECT_GT(most, 1000u);
    for (const uint32_t requested : {0x80000000u, 3000000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(most, samplesAfter(requested)) << requested;
    }
    struct Wide
    {
        uint32_t high;
        uint32_t low;
    };
    for (const Wide& wide :
         {Wide{1, 0}, Wide{1, 1000}, Wide{2, 0x7FFFFFFFu}, Wide{0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        EXPECT_EQ(most, samplesAfter(wide.low, wide.high)) << wide.high << ":" << wide.low;
    }
}

// A client follows a calibration's log lines through the callback of the
// instrument's calibration log attribute, also after a reset rebuilt the
// instrument.
TEST_F(TRcInstrEndToEnd, CalibrationLogLinesReachTheClientsCallback)
{
    auto* board = dynamic_cast<TestKX823Board*>(m_instrument->GetMasterP());
    ASSERT_NE(nullptr, board);
    board->calibration = [this](const TRcCalFlags&, bool&) {
        return m_instrument->GetCalLogFile().Append("calibrating\n");
    };
    const auto callback = [](const MvAttrDescStruct*, void* user, ViConstString text) -> ViInt32 {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text != nullptr ? text : "");
        return 0;
    };
    for (const bool reset : {false, true}) {
        if (reset) {
            ASSERT_EQ(0, m_instrument->ResetAndReinit(false).GetCode());
        }
        std::vector<std::string> lines;
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttrCallBackString(m_handle, 0, "logCalEvents", callback, &lines))
            << reset;
        EXPECT_EQ(0, m_instrument->MvDrv_calibrate(1, 0, 0).GetCode()) << reset;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "calibrating\n"), lines.end()) << reset;
    }
}

TEST_F(TRcInstrEndToEnd, StartsRefusedWhileRunning)
{
    EXPECT_EQ(VI_ERROR_PARAMETER4, m_instrument->MvDrvD1_acquireEx(0, 0, 1, 0).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER2, m_instrument->MvDrvD1_acquireEx(3, 0, 0, 0).GetCode());
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, m_instrument->MvDrvD1_waitForEndOfAcquisition(10).GetCode());
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, m_instrument->MvDrvD1_forceTrigEx(1, 0, 0).GetCode());
}

// The progress shows from the boards' calibration on and hides after it;
// this one-module digitizer counts one device and one family of work, so a
// board's first of four steps is a quarter. The automatic calibration
// never shows it.
TEST_F(TRcInstrEndToEnd, CalibrationProgressShowsWhileTheBoardsCalibrate)
{
    auto* board = dynamic_cast<TestKX823Board*>(m_instrument->GetMasterP());
    ASSERT_NE(nullptr, board);
    const auto progress = [this] {
        double value = 0.0;
        EXPECT_EQ(0, m_instrument->GetAttrList().GetAttrDouble(0, "calProgress", &value).GetCode());
        return value;
    };
    std::vector<double> seen;
    board->calibration = [&](const TRcCalFlags&, bool&) {
        seen.push_back(progress());
        m_instrument->GetCalProgress().InitStep(4);
        m_instrument->GetCalProgress().NextStep();
        seen.push_back(progress());
        return DDrStatus();
    };
    struct Case
    {
        int32_t type;
        int32_t channel;
        std::vector<double> seen;
    };
    const Case cases[] = {{1, 0, {0.0, 25.0}}, {3, 1, {0.0, 25.0}}, {5, 0, {-1.0, 25.0}}};
    for (const Case& c : cases) {
        seen.clear();
        EXPECT_EQ(0, m_instrument->MvDrv_calibrate(c.type, c.channel, 0).GetCode()) << c.type;
        EXPECT_EQ(c.seen, seen) << c.type;
        EXPECT_EQ(-1.0, progress()) << c.type;
    }
}

// A calibration that calibrates nothing (a type the module does not offer, a
// load that fails) leaves the acquisition as it was: read again, it gives the
// samples it gave before, not a wave of the settings the simulated
// calibration ran its inputs with; and so does the next acquisition of the
// same setup, which starts without a full load.
TEST_F(TRcInstrEndToEnd, ACalibrationThatCalibratesNothingLeavesTheReadsAsTheyWere)
{
    auto* board = dynamic_cast<TestKX823Board*>(m_instrument->GetMasterP());
    ASSERT_NE(nullptr, board);
    board->calibration = [](const TRcCalFlags&, bool& changed) {
        changed = false;
        return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    };
    ASSERT_LE(m_instrument->MvDrvD1_configVertical(1, 0.5, 0.0, 3, 0).GetSeverity(), 1);
    ASSERT_LE(m_instrument->MvDrvD1_configHorizontal(2e-9, 0.0).GetSeverity(), 1);
    ASSERT_NO_FATAL_FAILURE(Acquire());
    const auto read = [this] { return ReadCodes(); };
    const std::vector<int8_t> acquired = read();
    ASSERT_NE(std::count(acquired.begin(), acquired.end(), acquired[0]), Samples) << "a wave, not a level";
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, m_instrument->MvDrv_calibrate(3, 0, 0).GetCode());
    EXPECT_EQ(acquired, read()) << "the same acquisition read again";
    ASSERT_NO_FATAL_FAILURE(Acquire());
    EXPECT_EQ(acquired, read()) << "the same setup acquired again";
}

// A register restore loads the setup as it stands and leaves the memory
// readable: the segment descriptors read before it are those of the setup
// loaded then. A sequence read of the memory as restored, with more
// segments than before, asks the board again for all of them.
TEST_F(TRcInstrEndToEnd, ARegisterRestoreAsksForTheDescriptorsAgain)
{
    constexpr int32_t Restored = 8;
    ASSERT_NO_FATAL_FAILURE(Acquire());
    const auto readSequence = [this](int32_t segments) {
        std::vector<int8_t> codes(static_cast<size_t>(Samples * (segments + 1)));
        std::vector<MvSegmentDescriptor> records(static_cast<size_t>(segments));
        MvReadParameters request =
            Request(ReadInt8, ReadModeSeqW, segments, static_cast<int32_t>(codes.size()));
        request.segDescArraySize = static_cast<int32_t>(sizeof(MvSegmentDescriptor)) * segments;
        MvDataDescriptor descriptor{};
        const DDrStatus read =
            m_instrument->MvDrvD1_readData(1, &request, codes.data(), &descriptor, records.data());
        EXPECT_LE(read.GetSeverity(), 1) << segments << ": " << read.GetString();
        return descriptor.nbrReturnedSamples;
    };
    EXPECT_EQ(Samples, readSequence(Segments));
    ASSERT_LE(m_instrument->MvDrvD1_configMemoryEx(0, Samples, Restored, static_cast<int32_t>(0x80000000u), 0)
                  .GetSeverity(),
              1);
    ASSERT_EQ(0, m_instrument->RestoreRegisters(0.0, 1.0).GetCode());
    EXPECT_EQ(Samples, readSequence(Restored));
}

// A start refused for its mode changes nothing: the automatic calibration
// it asks for first, which takes the module's memory, does not run, so the
// acquisition before still reads as it was.
TEST_F(TRcInstrEndToEnd, AStartRefusedForItsModeKeepsTheAcquisition)
{
    constexpr int32_t CalibrateFirst = 2;
    constexpr int32_t ResetTimeStamps = 4;
    int32_t calibrations = 0;
    ASSERT_NO_FATAL_FAILURE(CountCalibrations(calibrations));
    ASSERT_NO_FATAL_FAILURE(Acquire());
    const std::vector<int8_t> acquired = ReadCodes();
    for (const int32_t mode : {3, -1, 255, 257}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(VI_ERROR_PARAMETER2,
                  m_instrument->MvDrvD1_acquireEx(mode, CalibrateFirst | ResetTimeStamps, 0, 0).GetCode());
        EXPECT_EQ(0, calibrations);
        EXPECT_EQ(acquired, ReadCodes());
    }
    // The same start in a mode it knows calibrates first.
    EXPECT_LE(m_instrument->MvDrvD1_acquireEx(0, CalibrateFirst, 0, 0).GetSeverity(), 1);
    EXPECT_EQ(1, calibrations);
    EXPECT_LE(m_instrument->MvDrvD1_waitForEndOfAcquisition(1000).GetSeverity(), 1);
}

// A board's calibration puts the board configuration in calibration mode
// first, as its measurement service does, and takes it out at its end; an
// exception (out of memory) in between must not leave it there, or every
// later acquisition is prepared as a calibration's, without the user's
// decimation and interleave.
TEST_F(TRcInstrEndToEnd, ACalibrationEndedByAnExceptionLeavesTheCalibrationMode)
{
    auto* board = dynamic_cast<TestKX823Board*>(m_instrument->GetMasterP());
    ASSERT_NE(nullptr, board);
    auto* conf = dynamic_cast<TestRcBoardConf*>(m_instrument->GetBoardConf());
    ASSERT_NE(nullptr, conf);
    for (const int32_t type : {0, 3}) {
        SCOPED_TRACE(type);
        board->calibration = [conf](const TRcCalFlags&, bool&) -> DDrStatus {
            conf->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs);
            throw std::bad_alloc();
        };
        EXPECT_THROW(m_instrument->MvDrv_calibrate(type, 0, 0), std::bad_alloc);
        EXPECT_FALSE(conf->isCalibrationConfig);
        EXPECT_EQ(TRcBoardConfA::InterleaveOneAdc, conf->interleaveStatus);
        board->calibration = nullptr;
        ASSERT_NO_FATAL_FAILURE(Acquire());
    }
}

// The steps of a calibration add controls to the board configuration (their
// own clock settings, the calibration signal on the inputs) and take them
// away as they end; after an exception (out of memory) the configuration
// holds the controls the user had given, and only those.
TEST_F(TRcInstrEndToEnd, ACalibrationEndedByAnExceptionLeavesTheUsersControls)
{
    auto* board = dynamic_cast<TestKX823Board*>(m_instrument->GetMasterP());
    ASSERT_NE(nullptr, board);
    auto* conf = dynamic_cast<TestRcBoardConf*>(m_instrument->GetBoardConf());
    ASSERT_NE(nullptr, conf);
    ASSERT_EQ(0, m_instrument->ConfigTDCmode(MvCalSyncOverride).GetCode());
    board->calibration = [conf](const TRcCalFlags&, bool&) -> DDrStatus {
        conf->AddCalFlag(MvCalUseOwnVCOSettings);
        conf->AddCalFlag(MvCalGenOnDelay);
        conf->RemoveCalFlag(MvCalSyncOverride);
        throw std::bad_alloc();
    };
    EXPECT_THROW(m_instrument->MvDrv_calibrate(0, 0, 0), std::bad_alloc);
    board->calibration = nullptr;
    EXPECT_FALSE(conf->HasCalFlag(MvCalUseOwnVCOSettings));
    EXPECT_FALSE(conf->HasCalFlag(MvCalGenOnDelay));
    EXPECT_TRUE(conf->HasCalFlag(MvCalSyncOverride));
    ASSERT_NO_FATAL_FAILURE(Acquire());
}

// The progress of a calibration that an exception (out of memory) ends is
// hidden again, as that of one that returns: it reads -1, not the share the
// calibration had done.
TEST_F(TRcInstrEndToEnd, ACalibrationEndedByAnExceptionHidesItsProgress)
{
    auto* board = dynamic_cast<TestKX823Board*>(m_instrument->GetMasterP());
    ASSERT_NE(nullptr, board);
    const auto progress = [this] {
        double value = 0.0;
        EXPECT_EQ(0, m_instrument->GetAttrList().GetAttrDouble(0, "calProgress", &value).GetCode());
        return value;
    };
    for (const int32_t type : {1, 3}) {
        SCOPED_TRACE(type);
        board->calibration = [this](const TRcCalFlags&, bool&) -> DDrStatus {
            m_instrument->GetCalProgress().InitStep(4);
            m_instrument->GetCalProgress().NextStep();
            throw std::bad_alloc();
        };
        EXPECT_THROW(m_instrument->MvDrv_calibrate(type, 1, 0), std::bad_alloc);
        EXPECT_EQ(-1.0, progress());
        board->calibration = [](const TRcCalFlags&, bool&) { return DDrStatus(); };
        EXPECT_EQ(0, m_instrument->MvDrv_calibrate(type, 1, 0).GetCode());
        EXPECT_EQ(-1.0, progress());
    }
}

// A calibration runs the simulated modules at a trigger rate of its own and
// gives the user's back as it ends; whichever allocation fails, the one
// that ends it before its first pass among them, the rate reads as the
// user set it.
TEST_F(TRcInstrEndToEnd, ACalibrationThatRunsOutOfMemoryKeepsTheUsersTriggerRate)
{
    constexpr double UserRate = 25.0;
    m_instrument->GetSimTrigRateAttr().Set(UserRate, UTlAttrA::Consistency::SetOnly);
    const long failures = failing_allocations::EachAllocationFailing(
        [this] { m_instrument->MvDrv_calibrate(0, 0, 0); },
        [&](long number) {
            EXPECT_EQ(UserRate, m_instrument->GetSimTrigRate()) << "allocation " << number;
            m_instrument->GetSimTrigRateAttr().Set(UserRate, UTlAttrA::Consistency::SetOnly);
        });
    EXPECT_GT(failures, 0);
}

TEST_F(TRcInstrEndToEnd, CalibrationFilesRoundTripAndRefuseWhatDoesNotMatch)
{
    TestTempFolder folder;
    auto* board = dynamic_cast<TestKX823Board*>(m_instrument->GetMasterP());
    ASSERT_NE(nullptr, board);
    const std::string name = folder.PathOf("sn" + std::to_string(board->GetSerialNbr()) + "_calVal.bin");
    ASSERT_EQ(0, m_instrument->MvDrv_calSave(folder.Path().c_str(), 1).GetCode());
    ASSERT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(0, m_instrument->MvDrv_calLoad(folder.Path().c_str(), 1).GetCode());
    EXPECT_EQ(board->GetSerialNbr(), board->GetLoadedCalSerial());

    struct Case
    {
        int32_t flags;
        const char* text;
        int32_t code;
    };
    const Case refusals[] = {
        {0, "file", VI_ERROR_PARAMETER2}, {1, nullptr, VI_ERROR_PARAMETER2},  {2, "", VI_ERROR_PARAMETER2},
        {3, "file", VI_ERROR_PARAMETER3}, {128, "file", VI_ERROR_PARAMETER3},
    };
    for (const Case& c : refusals) {
        EXPECT_EQ(c.code, m_instrument->MvDrv_calSave(c.text, c.flags).GetCode()) << c.flags;
        EXPECT_EQ(c.code, m_instrument->MvDrv_calLoad(c.text, c.flags).GetCode()) << c.flags;
    }

    // A changed record fails its checksum; an empty file is no file.
    std::ifstream in(name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.back() ^= 0x1;
    const std::string tampered = folder.Write("tampered.bin", bytes);
    EXPECT_EQ(MORVANE_ERROR_CAL_FILE_CORRUPTED, m_instrument->MvDrv_calLoad(tampered.c_str(), 2).GetCode());
    const std::string empty = folder.Write("empty.bin", std::string());
    EXPECT_EQ(MORVANE_ERROR_CAL_FILE_CORRUPTED, m_instrument->MvDrv_calLoad(empty.c_str(), 2).GetCode());

    // The serial marker of flag 4 is another module's file.
    const std::string marked = folder.PathOf("marked.bin");
    ASSERT_EQ(0, m_instrument->MvDrv_calSave(marked.c_str(), 2 | 4).GetCode());
    EXPECT_EQ(MORVANE_ERROR_CAL_FILE_SERIAL, m_instrument->MvDrv_calLoad(marked.c_str(), 2).GetCode());

    // A save into a folder that does not exist fails and writes nothing.
    const std::string nowhere = folder.PathOf("missing/sn.bin");
    EXPECT_GE(m_instrument->MvDrv_calSave(nowhere.c_str(), 2).GetSeverity(), 2);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// A folder given empty names no folder: the file goes to the current folder,
// as the base name alone or "." puts it, and never to the root folder that
// the empty text joined to the name would be.
TEST_F(TRcInstrEndToEnd, CalibrationFileInAnEmptyFolderIsInTheCurrentFolder)
{
    TestTempFolder folder;
    struct WorkingFolder
    {
        std::filesystem::path former = std::filesystem::current_path();
        ~WorkingFolder() { std::filesystem::current_path(former); }
    } const working;
    std::filesystem::current_path(folder.Path());
    auto* board = dynamic_cast<TestKX823Board*>(m_instrument->GetMasterP());
    ASSERT_NE(nullptr, board);
    const std::string base = "sn" + std::to_string(board->GetSerialNbr()) + "_calVal.bin";
    const std::string inRoot = "/" + base;

    struct Case
    {
        const char* text;
        int32_t flags;
    };
    const Case cases[] = {{nullptr, 0}, {"", 0}, {"", 1}, {".", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "null") + " " + std::to_string(c.flags));
        std::filesystem::remove(folder.PathOf(base));
        const bool rootHadFile = std::filesystem::exists(inRoot);
        EXPECT_EQ(0, m_instrument->MvDrv_calSave(c.text, c.flags).GetCode());
        const bool rootGotFile = !rootHadFile && std::filesystem::exists(inRoot);
        if (rootGotFile) {
            std::filesystem::remove(inRoot);
        }
        EXPECT_FALSE(rootGotFile);
        EXPECT_TRUE(std::filesystem::exists(folder.PathOf(base)));
        EXPECT_EQ(0, m_instrument->MvDrv_calLoad(c.text, c.flags).GetCode());
    }
}

// The same module with the simulated inputs fed from a trace file, turned
// on by the "MvDrv4.ini" of a folder of its own.
class TRcInstrTraceFile : public TRcInstrEndToEnd
{
protected:
    static constexpr int8_t Codes[] = {10, -20, 30, 40, -50};

    void SetUp() override
    {
        const char* const kept = std::getenv("MorvaneDxDir");
        m_kept = kept == nullptr ? std::optional<std::string>() : std::string(kept);
        const std::string trace = m_folder.Write("trace.trc", "$FULLSCALE 256\n10\n-20\n30\n40\n-50\n");
        m_folder.Write("MvDrv4.ini", "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                                     "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                                         trace + "\n");
        // The manager reads its settings when it is made.
        DDrMgrDelete();
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
        Open();
    }

    void TearDown() override
    {
        TRcInstrEndToEnd::TearDown();
        DDrMgrDelete();
        if (m_kept.has_value()) {
            setenv("MorvaneDxDir", m_kept->c_str(), 1);
        } else {
            unsetenv("MorvaneDxDir");
        }
        const TestIniFile off("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=0\n");
        const TRcSimChanDig reset(8, 0, off);
    }

    // The samples follow the file's, line after line, from wherever the
    // segment starts in it.
    static void ExpectFileOrder(const int8_t* codes, int32_t count, const std::string& what)
    {
        ASSERT_GT(count, 0) << what;
        const auto* const first = std::find(std::begin(Codes), std::end(Codes), codes[0]);
        ASSERT_NE(std::end(Codes), first) << what << ": " << int{codes[0]};
        const auto offset = first - std::begin(Codes);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(Codes[(offset + i) % std::size(Codes)], codes[i]) << what << " sample " << i;
        }
    }

    TestTempFolder m_folder;
    std::optional<std::string> m_kept;
};

TEST_F(TRcInstrTraceFile, SamplesAreTheFilesAndVoltsFollowTheDescriptor)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    std::vector<int8_t> codes(Samples + 32);
    MvDataDescriptor descriptor{};
    MvReadParameters request = Request(ReadInt8, ReadModeStdW, 1, static_cast<int32_t>(codes.size()));
    const DDrStatus read = m_instrument->MvDrvD1_readData(1, &request, codes.data(), &descriptor, nullptr);
    ASSERT_LE(read.GetSeverity(), 1) << read.GetString();
    ASSERT_EQ(Samples, descriptor.nbrReturnedSamples);
    const int8_t* const start = codes.data() + descriptor.indexFirstPoint;
    ExpectFileOrder(start, Samples, "codes");

    ExpectVolts(start);
}

TEST_F(TRcInstrTraceFile, SequenceSamplesAreTheFilesInEveryMode)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    std::vector<int8_t> codes(static_cast<size_t>(Samples * (Segments + 1)));
    std::vector<MvSegmentDescriptor> segments(Segments);
    MvDataDescriptor descriptor{};
    MvReadParameters request = Request(ReadInt8, ReadModeSeqW, Segments, static_cast<int32_t>(codes.size()));
    request.segDescArraySize = static_cast<int32_t>(sizeof(MvSegmentDescriptor)) * Segments;
    const DDrStatus read =
        m_instrument->MvDrvD1_readData(1, &request, codes.data(), &descriptor, segments.data());
    ASSERT_LE(read.GetSeverity(), 1) << read.GetString();
    ASSERT_EQ(Segments, descriptor.nbrReturnedSegments);
    ASSERT_EQ(Samples, descriptor.nbrReturnedSamples);
    for (int32_t g = 0; g < Segments; ++g) {
        const std::string what = "int8 segment " + std::to_string(g);
        ASSERT_NO_FATAL_FAILURE(
            ExpectFileOrder(codes.data() + descriptor.indexFirstPoint + g * Samples, Samples, what));
    }

    std::vector<double> volts(static_cast<size_t>(Samples * (Segments + 1)));
    MvDataDescriptor real{};
    MvReadParameters realRequest =
        Request(ReadReal64, ReadModeSeqW, Segments, static_cast<int32_t>(volts.size() * sizeof(double)));
    realRequest.segDescArraySize = request.segDescArraySize;
    const DDrStatus readReal =
        m_instrument->MvDrvD1_readData(1, &realRequest, volts.data(), &real, segments.data());
    ASSERT_LE(readReal.GetSeverity(), 1) << readReal.GetString();
    ASSERT_EQ(descriptor.nbrReturnedSamples, real.nbrReturnedSamples);
    for (int32_t i = 0; i < Samples * Segments; ++i) {
        const int8_t code = codes[static_cast<size_t>(descriptor.indexFirstPoint + i)];
        EXPECT_DOUBLE_EQ(real.vGain * code - real.vOffset,
                         volts[static_cast<size_t>(real.indexFirstPoint + i)])
            << i;
    }

    std::vector<int8_t> images(static_cast<size_t>(Samples * Segments * 2));
    std::vector<MvSegmentDescriptorRaw> raw(Segments);
    MvReadParameters rawRequest =
        Request(ReadInt8, ReadModeSeqRawW, Segments, static_cast<int32_t>(images.size()));
    MvDataDescriptor rawDescriptor{};
    const DDrStatus readRaw =
        m_instrument->MvDrvD1_readData(1, &rawRequest, images.data(), &rawDescriptor, raw.data());
    ASSERT_LE(readRaw.GetSeverity(), 1) << readRaw.GetString();
    ASSERT_EQ(Segments, rawDescriptor.nbrReturnedSegments);
    for (int32_t g = 0; g < Segments; ++g) {
        ASSERT_GE(raw[static_cast<size_t>(g)].actualSegmentSize, Samples) << g;
        const std::string what = "raw segment " + std::to_string(g);
        ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(images.data() +
                                                    g * raw[static_cast<size_t>(g)].actualSegmentSize +
                                                    raw[static_cast<size_t>(g)].indexFirstPoint,
                                                Samples, what));
    }
}

// The same module, its descriptor changed as a module carrying other
// EEPROM values would be read.
template <void (*Change)(TRcDesc&)> class TRcInstrChangedModule : public TRcInstrEndToEnd
{
protected:
    static std::unique_ptr<DDrDeviceSim> MakeModule(DDrLogFile& logFile, const DDrModel& model,
                                                    const DDrSimOptions& options, const UTlIniFile& iniFile)
    {
        auto made = TRcSimBoardKXxxx::Make(logFile, model, options, iniFile);
        if (auto* desc = dynamic_cast<TRcDesc*>(made->GetDDrDescP()); desc != nullptr) {
            Change(*desc);
        }
        return made;
    }

    void SetUp() override
    {
        m_previous = DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &MakeModule);
        Open();
    }

    void TearDown() override
    {
        TRcInstrEndToEnd::TearDown();
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, m_previous);
    }

    DDrDeviceSim::Maker m_previous = nullptr;
};

// Offering the frequency-counter acquisition mode as well.
void OfferCounterMode(TRcDesc& desc)
{
    TestRcDescField(desc, "mode", 1, TRcDescBoardA::AcqFreqCounter);
}

using TRcInstrCounterMode = TRcInstrChangedModule<&OfferCounterMode>;

// An acquisition in the frequency-counter mode leaves nothing a reader
// serves: every read is refused as not supported before it is checked, and
// the caller's data descriptor is left as it was.
TEST_F(TRcInstrCounterMode, ReadsInTheCounterModeAreNotSupported)
{
    ASSERT_LE(m_instrument->MvDrvD1_configMode(TRcDescBoardA::AcqFreqCounter, 0, 0).GetSeverity(), 1);
    int32_t mode = -1;
    int32_t modifier = -1;
    int32_t flags = -1;
    ASSERT_EQ(0, m_instrument->MvDrvD1_getMode(&mode, &modifier, &flags).GetCode());
    ASSERT_EQ(TRcDescBoardA::AcqFreqCounter, mode);
    ASSERT_NO_FATAL_FAILURE(Acquire());
    for (const MvReadDataMode readMode : {ReadModeStdW, ReadModeSeqW, ReadModeSeqRawW}) {
        std::vector<int8_t> data(static_cast<size_t>(Samples * (Segments + 1) * 2));
        std::vector<int8_t> segDescs(28 * Segments);
        MvDataDescriptor descriptor;
        std::memset(&descriptor, 0x55, sizeof descriptor);
        MvReadParameters request = Request(ReadInt8, readMode, readMode == ReadModeStdW ? 1 : Segments,
                                           static_cast<int32_t>(data.size()));
        EXPECT_EQ(
            MORVANE_ERROR_NOT_SUPPORTED,
            m_instrument->MvDrvD1_readData(1, &request, data.data(), &descriptor, segDescs.data()).GetCode())
            << readMode;
        EXPECT_EQ(0x55555555, descriptor.nbrReturnedSamples) << readMode;
    }
}

// A start that waits for the arming serves the digitizer mode alone: asked
// for in the counter mode it is refused before the automatic calibration it
// asks for first, which would take the module's memory.
TEST_F(TRcInstrCounterMode, AnArmedStartOutsideTheDigitizerModeCalibratesNothing)
{
    constexpr int32_t ReturnWhenArmed = 1;
    constexpr int32_t CalibrateFirst = 2;
    int32_t calibrations = 0;
    ASSERT_NO_FATAL_FAILURE(CountCalibrations(calibrations));
    ASSERT_LE(m_instrument->MvDrvD1_configMode(TRcDescBoardA::AcqFreqCounter, 0, 0).GetSeverity(), 1);
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              m_instrument->MvDrvD1_acquireEx(ReturnWhenArmed, CalibrateFirst, 0, 0).GetCode());
    EXPECT_EQ(0, calibrations);
}

// A timebase type that has no timebase setup (type 2 among them).
void TimebaseWithoutSetup(TRcDesc& desc)
{
    TestRcDescField(desc, "tbType", 2);
}

using TRcInstrWithoutTimebaseSetup = TRcInstrChangedModule<&TimebaseWithoutSetup>;

// A module whose timebase type has no timebase setup opens, and its
// channels have the configuration of no digitizer path: whether a
// calibration is due is answered for each channel and for all of them, as
// for a module never calibrated.
TEST_F(TRcInstrWithoutTimebaseSetup, TellsWhetherACalibrationIsDue)
{
    ASSERT_EQ(nullptr, m_instrument->GetSetupP(TRcInstr::SetupUser)->GetTbSetup());
    for (const int32_t channel : {1, 0}) {
        uint16_t required = 7;
        EXPECT_EQ(0, m_instrument->MvDrv_calRequired(channel, &required).GetCode()) << channel;
        EXPECT_EQ(1, required) << channel;
    }
}

} // namespace

#include <gtest/gtest.h>

#include "DDrBoardList.h"
#include "DDrCalProgress.h"
#include "DDrDevice.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrModelList.h"
#include "DDrSettlingTime.h"
#include "DDrSimOptions.h"
#include "FailingAllocations.h"
#include "HW_Control.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcBoardDelay.h"
#include "TRcCalFlags.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcReadDataTimer.h"
#include "TRcSimBoardKXxxx.h"
#include "TRcSimChanDig.h"
#include "TRcSupportCntrl.h"
#include "TestIniFile.h"
#include "TestKX823Board.h"
#include "TestRcSetups.h"
#include "TestKX823Rig.h"
#include "TestSb1Family.h"
#include "TestTempFolder.h"
#include "TestTor366DigCntrl.h"
#include "UTlAttrList.h"
#include "UTlFile.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace zkbus1_e2e {

constexpr UTlVar::Status Coherent = UTlVar::Status::Coherent;
constexpr int32_t Samples = 256;

int NoNoise()
{
    return TRcSimChanDig::NoNoise;
}

// The test family's board made, created, initialised and set up; reads of
// its inputs by the board and by the simulated inputs themselves.
class TRcBoardZkbus1EndToEnd : public ::testing::Test
{
protected:
    void Open(const std::string& iniLines = {})
    {
        const DDrStatus status = m_rig.Open(iniLines);
        ASSERT_NE(nullptr, m_rig.board);
        EXPECT_LE(status.GetSeverity(), 2) << "initialised with its self-test";
        ASSERT_EQ(-6, m_rig.board->GetDesc().GetBoardType());
        EXPECT_EQ(5u, m_rig.nbrChannelsAdded) << "four channels and the external trigger";
        m_board = m_rig.board;
        m_sim = m_rig.sim;
        m_setup = m_rig.setup.get();
    }

    void TearDown() override { TRcSimChanDig::SetRandomSource(nullptr); }

    DDrStatus LoadFull() { return m_rig.LoadFull(); }

    // The bytes of a standard waveform read from the channel, into a buffer
    // that does not start on 8 bytes.
    std::vector<uint8_t> ReadArray(int32_t channel)
    {
        m_buffer.assign(Samples + 64, 0);
        int8_t* start = nullptr;
        EXPECT_LE(m_rig.ReadArray(channel, Samples, m_buffer.data() + 1, &start).GetSeverity(), 1);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(start) % 8) << "the data start aligned";
        return start == nullptr ? std::vector<uint8_t>()
                                : std::vector<uint8_t>(reinterpret_cast<uint8_t*>(start),
                                                       reinterpret_cast<uint8_t*>(start) + Samples);
    }

    // What the simulated input gives for a read of that many samples.
    std::vector<uint8_t> InputWave(int32_t channel)
    {
        std::vector<uint8_t> wave(Samples);
        m_sim->GetInputChannel(channel)->GetWave(Samples / 4, 4, wave.data(), false);
        return wave;
    }

    TestKX823Rig m_rig;
    TestKX823Board* m_board = nullptr;
    TRcSimBoardKXxxx* m_sim = nullptr;
    TestRcInstrSetup* m_setup = nullptr;
    std::vector<int8_t> m_buffer;
    TestTempFolder m_folder;
    DDrInstrOptions& m_options = m_rig.options;
    UTlLogFile& m_log = m_rig.log;
};

TEST_F(TRcBoardZkbus1EndToEnd, CalibratedConfiguredAndReadFromTheMaskedChannel)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    bool changed = false;
    const TRcCalFlags flags(0, 0, 0, nullptr);
    ASSERT_LE(m_board->Calibrate(flags, m_options, &m_setup->conf, changed).GetSeverity(), 1);
    EXPECT_EQ(1e9, m_sim->GetInputChannel(0)->GetSamplingInterval())
        << "the simulated calibration's interval";
    EXPECT_FALSE(m_sim->GetRememberReads());

    const std::string logPath = m_folder.PathOf("cal.log");
    ASSERT_LE(m_log.Save(logPath.c_str(), false).GetSeverity(), 1);
    std::ifstream file(logPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    int32_t items[3] = {};
    for (int32_t item = 2; item <= 4; ++item) {
        m_board->GetVersion(item, &items[item - 2]);
    }
    char numbers[256];
    std::snprintf(numbers, sizeof numbers,
                  "Temp: %d [\xB0"
                  "c], Eeprom: C%02d-D%02d, MainCPLD/FPGA Ver: %d, Bus: %d, Dev: %d, Crate: %d, Pos: %d\n",
                  m_board->GetTemperature(0), items[0], items[1], items[2], m_board->GetBusNbr(),
                  m_board->GetSlotNbr(), m_board->GetCrateNbr(), m_board->GetPosInCrate());
    const std::string header =
        "--- Calibrating: KX823, sn" + m_board->GetSerial() + ", DevOpt: 'None', InitOpt: ''\n" + numbers +
        m_board->GetSupportCntrl()->GetFPGAInfos() + "Mezzanines: " + m_board->GetChanInfos() + "\n\n";
    EXPECT_EQ(0u, text.str().find(header)) << text.str();
    EXPECT_NE(std::string::npos, header.find("Ch 1 (INPUT 1, 1GHz), Ch -1 (EXTERNAL, Trigger), ")) << header;
    EXPECT_NE(std::string::npos, text.str().find("--- Finished with status: '"));

    TRcSimChanDig::SetRandomSource(&NoNoise);
    ASSERT_LE(LoadFull().GetSeverity(), 1);
    EXPECT_TRUE(m_board->GetTor366Cntrl(2).GetTor().IsConfigured())
        << "the controller configured from the setup";
    EXPECT_EQ(m_setup->tb->GetSampInterval(Coherent), m_sim->GetInputChannel(2)->GetSamplingInterval())
        << "the setup's interval in place of the calibration's";

    for (int32_t channel : {2, 0}) {
        const std::vector<uint8_t> read = ReadArray(channel);
        EXPECT_EQ(1u << channel, m_sim->GetChannelMask()) << "the readout word selects the channel";
        EXPECT_EQ(InputWave(channel), read) << "channel " << channel;
    }

    std::vector<uint32_t> words(Samples / 4, 0);
    TRcReadDataTimer timer;
    ASSERT_LE(m_board->ReadSequence(0, 0, *m_board->GetDigChanDesc(3), 0, Samples / 4, words.data(), timer)
                  .GetSeverity(),
              1);
    std::vector<uint8_t> sequence(Samples);
    std::memcpy(sequence.data(), words.data(), Samples);
    EXPECT_EQ(InputWave(3), sequence);
    EXPECT_EQ(MORVANE_ERROR_BUFFER_NOT_32BITS_ALIGNED,
              m_board
                  ->ReadSequence(0, 0, *m_board->GetDigChanDesc(3), 0, 4,
                                 reinterpret_cast<uint8_t*>(words.data()) + 2, timer)
                  .GetCode());
}

// An option string longer than the header's buffer cuts the header, which
// still ends its line: the calibration's first line starts a line of its own.
TEST_F(TRcBoardZkbus1EndToEnd, ACalibrationHeaderCutByALongOptionStringEndsItsLine)
{
    const std::string optionText = "NoSleep=1,Comment=" + std::string(9000, 'o');
    m_options.DecodeInitWithOptionsString(optionText.c_str(), false);
    m_options.m_calSimulated = true;
    ASSERT_NO_FATAL_FAILURE(Open());
    m_board->calibration = [this](const TRcCalFlags&, bool&) {
        m_log.Append("First step calibrated\n");
        return DDrStatus();
    };
    bool changed = false;
    const TRcCalFlags flags(0, 0, 0, nullptr);
    ASSERT_LE(m_board->Calibrate(flags, m_options, &m_setup->conf, changed).GetSeverity(), 1);

    const std::string logPath = m_folder.PathOf("cal.log");
    ASSERT_LE(m_log.Save(logPath.c_str(), false).GetSeverity(), 1);
    std::ifstream file(logPath, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 2u);
    const std::string start =
        "--- Calibrating: KX823, sn" + m_board->GetSerial() + ", DevOpt: 'None', InitOpt: '" + optionText;
    EXPECT_EQ(start.substr(0, 8190), lines[0]) << "the header cut one character before its line feed";
    EXPECT_EQ("First step calibrated", lines[1]);
}

// A calibration ended by an exception (an allocation that found no memory)
// leaves the simulated module making a record for each read: left
// remembering its reads, it served every later read into the same array
// the record it had served before, whatever was acquired since.
TEST_F(TRcBoardZkbus1EndToEnd, ACalibrationEndedByAnExceptionLeavesEachReadItsOwnRecord)
{
    m_options.m_calSimulated = true;
    ASSERT_NO_FATAL_FAILURE(Open());
    m_board->calibration = [](const TRcCalFlags&, bool&) -> DDrStatus { throw std::bad_alloc(); };
    bool changed = false;
    const TRcCalFlags flags(0, 0, 0, nullptr);
    EXPECT_THROW(m_board->Calibrate(flags, m_options, &m_setup->conf, changed), std::bad_alloc);
    EXPECT_FALSE(m_sim->GetRememberReads());
    ASSERT_LE(LoadFull().GetSeverity(), 1);
    const std::vector<uint8_t> first = ReadArray(0);
    EXPECT_NE(first, ReadArray(0)) << "two reads of the noisy input";
}

// A reset opens a closed device for its loads and closes it again, also
// when one of its allocations finds no memory: left open, the module
// counted as one in use, which the automatic definition passes over.
TEST_F(TRcBoardZkbus1EndToEnd, AResetThatRunsOutOfMemoryClosesTheDeviceItOpened)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    long number = 1;
    for (;; number = number * 2 + 1) {
        m_board->GetDevice().Close();
        bool thrown = false;
        DDrStatus reset;
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                reset = m_board->Reset(*m_setup);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        if (!failing_allocations::failed) {
            break;
        }
        EXPECT_TRUE(thrown || reset.GetCode() == MORVANE_ERROR_OUT_OF_MEMORY)
            << "allocation " << number << ": " << std::hex << reset.GetCode();
        EXPECT_FALSE(m_board->GetDevice().IsOpen()) << "allocation " << number;
    }
    EXPECT_GT(number, 1);
    EXPECT_FALSE(m_board->GetDevice().IsOpen());
}

// The first two registers of the board that are both readable and
// writable, by table index.
std::vector<int32_t> ReadWriteRegisters(TRcBoard& board)
{
    int32_t count = 0;
    board.HardwareRegister(0, 0, &count);
    std::vector<int32_t> both;
    for (int32_t index = 0; index < count && both.size() < 2; ++index) {
        int32_t readable = 0;
        int32_t writable = 0;
        board.HardwareRegister(index, 3, &readable);
        board.HardwareRegister(index, 4, &writable);
        if (readable != 0 && writable != 0) {
            both.push_back(index);
        }
    }
    return both;
}

// A register read or stored by table index that runs out of memory (on a
// board whose register calls have not yet run) takes the register out of
// the call's list again: left in it, the next store by index of another
// register loaded the first one with it, writing to the module a value
// asked of that register but never stored.
TEST(TRcBoardRegistersByIndex, ACallThatRunsOutOfMemoryLeavesItsRegisterOutOfLaterCalls)
{
    for (const int32_t code : {9, 10}) {
        long number = 1;
        for (;; ++number) {
            TestKX823Rig rig;
            ASSERT_LE(rig.Open().GetSeverity(), 2);
            TRcBoard& board = *rig.board;
            const std::vector<int32_t> both = ReadWriteRegisters(board);
            ASSERT_EQ(2u, both.size());
            const std::vector<HW_RegisterA*>& registers = board.GetHW_Control()->GetRegisters();
            HW_RegisterA& first = *registers[static_cast<size_t>(both[0])];
            int32_t value = static_cast<int32_t>(first.GetLoadedVal());
            {
                const failing_allocations::FailingAllocations failing(number, true);
                try {
                    board.HardwareRegister(both[0], code, &value);
                } catch (const std::bad_alloc&) {
                }
            }
            if (!failing_allocations::failed) {
                break;
            }
            const uint32_t loaded = first.GetLoadedVal();
            first.SetVal(loaded ^ 1);
            int32_t other = static_cast<int32_t>(registers[static_cast<size_t>(both[1])]->GetLoadedVal());
            EXPECT_EQ(0, board.HardwareRegister(both[1], 10, &other));
            EXPECT_EQ(loaded, first.GetLoadedVal()) << "code " << code << ", allocation " << number;
        }
        EXPECT_GT(number, 1) << "code " << code;
    }
}

TEST_F(TRcBoardZkbus1EndToEnd, TheTraceFileFeedsEveryChannel)
{
    const std::string trace = m_folder.Write("trace.trc", "$FULLSCALE 256\n10\n20\n30\n");
    ASSERT_NO_FATAL_FAILURE(Open("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                                 "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                                 trace + "\n"));
    ASSERT_LE(LoadFull().GetSeverity(), 1);
    const std::vector<uint8_t> read = ReadArray(1);
    ASSERT_EQ(static_cast<size_t>(Samples), read.size());
    for (size_t index = 0; index < read.size(); ++index) {
        EXPECT_EQ(10 * (index % 3 + 1), read[index]) << index;
    }
    const TestIniFile off("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=0\n");
    const TRcSimChanDig reset(8, 0, off);
}

TEST(TRcBoardCalibrationTime, EstimatesAreClampedAndAnIniValueIsTakenAsItStands)
{
    TestKX823Rig rig;
    ASSERT_LE(rig.Open("TRCINSTR_CALTIMEFAST_KX823=20\n").GetSeverity(), 2);
    TestKX823Board& board = *rig.board;
    ASSERT_GT(board.GetDigChanDesc(0)->GetCalTimeEstimate(), 0);
    board.m_calTimeFactor = 1e9;
    EXPECT_EQ(TRcBoard::MaxCalTimeMs, board.GetCalibrationTimeEstimate(1, false));
    board.m_calTimeFactor = 1e-9;
    EXPECT_EQ(TRcBoard::MinCalTimeMs, board.GetCalibrationTimeEstimate(2, false));
    board.m_calTimeFactor = 1.0;
    const int32_t perChannel = board.GetDigChanDesc(0)->GetCalTimeEstimate();
    EXPECT_EQ(std::clamp(perChannel * 3, TRcBoard::MinCalTimeMs, TRcBoard::MaxCalTimeMs),
              board.GetCalibrationTimeEstimate(3, false))
        << "the average channel times the paths";
    EXPECT_EQ(board.SupportFastCal() ? 20 : -1, board.GetCalibrationTimeEstimate(1, true));
}

} // namespace zkbus1_e2e

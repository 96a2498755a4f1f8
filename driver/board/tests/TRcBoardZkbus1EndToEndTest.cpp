#include <gtest/gtest.h>

#include "DDrBoardList.h"
#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrModelList.h"
#include "DDrSettlingTime.h"
#include "DDrSimOptions.h"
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
#include "TestSb1Family.h"
#include "TestTempFolder.h"
#include "TestTor366DigCntrl.h"
#include "UTlAttrList.h"
#include "UTlFile.h"
#include "UTlLogFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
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

// A simulated "KX823" of the test family made by the device layer and the
// board factory, created, initialised and given a setup, as an instrument
// does with its one board.
class TRcBoardZkbus1EndToEnd : public ::testing::Test
{
protected:
    void Open(const std::string& iniLines = {})
    {
        m_ini = std::make_unique<TestIniFile>(iniLines);
        m_geoMap = std::make_unique<DDrGeoMap>(*m_ini);
        DDrDevice* device = nullptr;
        const DDrModel model = DDrModelList::GetModelFromName(TestSb1Family::Model);
        ASSERT_LE(
            DDrIOInterface::Get()->new_DDrDeviceSim(model, DDrSimOptions(), *m_ini, device).GetSeverity(), 1);
        m_sim = dynamic_cast<TRcSimBoardKXxxx*>(device);
        ASSERT_NE(nullptr, m_sim);
        DDrInstrId identifier;
        DDrBoard* board = nullptr;
        ASSERT_LE(m_boards.Create(*device, identifier, *m_ini, *m_geoMap, board).GetSeverity(), 1);
        m_board = dynamic_cast<TestKX823Board*>(board);
        ASSERT_NE(nullptr, m_board);
        ASSERT_EQ(-6, m_board->GetDesc().GetBoardType());
        m_log.SetIsForSave(true);
        ASSERT_LE(
            m_board->Create(m_list, m_log, m_progress, DDrBoard::RoleSingleMaster, 0, {}, 0, 0).GetSeverity(),
            1);
        TRcBoard::ChannelsByNumber byNumber;
        TRcBoard::ChannelsByName byName;
        TRcBoard::BoardsByNumber boards;
        m_board->AddChannels(byNumber, byName, boards);
        EXPECT_EQ(5u, byNumber.size()) << "four channels and the external trigger";
        m_options.m_calSimulated = true;
        m_options.m_noSleep = true;
        ASSERT_LE(m_board->Init(m_options, true).GetSeverity(), 1);
        m_setup = std::make_unique<TestRcInstrSetup>(m_setupList, m_board->GetTRcDesc());
        for (int32_t channel = 0; channel < 4; ++channel) {
            m_setup->AddChannel(*m_board->GetDigChanDesc(channel));
        }
        m_setup->Update();
        EXPECT_LE(m_board->Init_Child(*m_setup, true).GetSeverity(), 2) << "initialised with its self-test";
    }

    void TearDown() override
    {
        TRcSimChanDig::SetRandomSource(nullptr);
        if (m_board != nullptr) {
            m_board->Clean();
            m_boards.Destroy(m_board);
        }
        DDrIOInterface::Delete(false);
    }

    DDrStatus LoadFull()
    {
        DDrSettlingTime settling;
        TRcBoard::AfterLoadType after = TRcBoard::AfterLoadStart;
        const TRcBoardDelay delay;
        return m_board->LoadFull(m_setup.get(), &m_setup->conf, &settling, &delay, &after);
    }

    // The bytes of a standard waveform read from the channel.
    std::vector<uint8_t> ReadArray(int32_t channel)
    {
        m_buffer.assign(Samples + 64, 0);
        int8_t* start = nullptr;
        const TRcChanConf conf;
        const DDrStatus status = m_board->ReadArray(0, 0, *m_board->GetDigChanDesc(channel), conf, 0, 0,
                                                    Samples, 8, m_buffer.data() + 1, 0, &start, nullptr);
        EXPECT_LE(status.GetSeverity(), 1);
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

    TestSb1Family m_family;
    std::unique_ptr<TestIniFile> m_ini;
    std::unique_ptr<DDrGeoMap> m_geoMap;
    DDrBoardList m_boards;
    TRcSimBoardKXxxx* m_sim = nullptr;
    TestKX823Board* m_board = nullptr;
    UTlAttrList m_list{1};
    UTlAttrList m_setupList{1};
    UTlLogFile m_log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress m_progress;
    DDrInstrOptions m_options;
    std::unique_ptr<TestRcInstrSetup> m_setup;
    std::vector<int8_t> m_buffer;
    TestTempFolder m_folder;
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

} // namespace zkbus1_e2e

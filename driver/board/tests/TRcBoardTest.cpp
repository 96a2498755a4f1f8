#include <gtest/gtest.h>

#include "DDrLogicDevId.h"
#include "GEnChannelSetup.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "MvStatusCodes.h"
#include "TRcBoardDelay.h"
#include "TRcBoardZkbus1.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TestRcBoard.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rcboard_test {

void BuildWithSupport(TRcDesc& desc, int32_t support)
{
    TestRcBoard::DefaultBuild(desc);
    desc.BuildNewSupport(support);
}

bool Listed(UTlAttrList& list, const char* name)
{
    int32_t value = 0;
    return list.GetAttrLong(0, name, &value).GetSeverity() <= 1;
}

TEST(TRcBoard, AttributesByRoleAndTemperatureConfiguration)
{
    struct Case
    {
        int32_t support;
        uint32_t module;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // Support 0 has no sensor configuration, 3 gives configuration 2
    // (front end and one sensor per converter), 4 configuration 3 (and the
    // FPGA bus).
    const Case cases[] = {
        {0,
         0,
         {"calExtCkModes", "tdcNbrCodes", "NBRADCBITS", "temperature"},
         {"temperatureFen", "temperatureADC0"}},
        {3,
         0,
         {"temperatureFen", "temperatureADC0", "temperatureADC3"},
         {"temperatureADC4", "temperatureFPGABus"}},
        {4, 0, {"temperatureFen", "temperatureADC0", "temperatureFPGABus"}, {}},
        {4, 1, {}, {"calExtCkModes", "temperature", "temperatureFen", "temperatureFPGABus"}},
    };
    for (const Case& c : cases) {
        TestRcBoard board(c.module, [&c](TRcDesc& desc) { BuildWithSupport(desc, c.support); });
        for (const char* name : c.present) {
            EXPECT_TRUE(Listed(board.GetList(), name)) << name << " support " << c.support;
        }
        for (const char* name : c.absent) {
            EXPECT_FALSE(Listed(board.GetList(), name)) << name << " support " << c.support;
        }
    }
    TestRcBoard board(0);
    int32_t value = 0;
    ASSERT_EQ(0, board.GetList().GetAttrLong(0, "calExtCkModes", &value).GetCode());
    EXPECT_EQ(4, value);
}

TEST(TRcBoard, CleanWithdrawsAndCreateRegistersAgainWithoutDuplicates)
{
    TestRcBoard board(0, [](TRcDesc& desc) { BuildWithSupport(desc, 4); });
    UTlAttrList& list = board.GetList();
    board.Clean();
    EXPECT_FALSE(Listed(list, "temperatureFen"));
    EXPECT_FALSE(Listed(list, "NBRADCBITS"));
    EXPECT_EQ(nullptr, board.GetCalTimers());
    UTlLogFile log("m_log", "log", 0, 0);
    DDrCalProgress progress;
    ASSERT_LE(board.Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {}, 0, 0).GetSeverity(), 1);
    EXPECT_TRUE(Listed(list, "temperatureFPGABus"));
    board.Clean();
    EXPECT_FALSE(Listed(list, "temperatureFen")) << "no copy of a sensor left behind";
}

TEST(TRcBoard, BoardDelayRecords)
{
    const TRcBoardDelay none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(0.0, none.GetDelay());
    const TRcBoardDelay delay(2e-9, 5e-11);
    TRcBoardDelay copy;
    copy = delay;
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(2e-9, copy.GetDelay());
    EXPECT_EQ(5e-11, copy.GetTDCTimePerBin());
}

// The instrument information of a board without parts: the keys it answers
// itself and those it refuses.
class TRcBoardInfo : public ::testing::Test
{
protected:
    int32_t Info(const char* query)
    {
        m_out = -7;
        return m_board.GetInstrumentInfo(m_setup, nullptr, query, &m_out);
    }

    TestRcBoard m_board{0};
    UTlAttrList m_setupList{1};
    TestRcInstrSetup m_setup{m_setupList, dynamic_cast<const TRcDesc&>(m_board.GetDesc())};
    int32_t m_out = 0;
};

TEST_F(TRcBoardInfo, QueriesByPrefixInTableOrder)
{
    EXPECT_EQ(0, Info("caltime"));
    EXPECT_EQ(TRcBoard::MinCalTimeMs, m_out) << "no channel estimate: the lower bound";
    EXPECT_EQ(0, Info("CALTIMEFAST"));
    EXPECT_EQ(m_board.SupportFastCal() ? TRcBoard::MinCalTimeMs : -1, m_out);
    EXPECT_EQ(0, Info("NBRMODULESININSTRUMENT"));
    EXPECT_EQ(1, m_out);
    EXPECT_EQ(0, Info("NbrADCsPerChannel"));
    EXPECT_EQ(1, m_out);
    EXPECT_EQ(0, Info("HASTRIGHOLDOFFTIME"));
    EXPECT_EQ(0, Info("HASFREQCOUNTER"));
    EXPECT_EQ(0, m_out);
    m_setup.UseFCounter(true);
    EXPECT_EQ(0, Info("HASFREQCOUNTER"));
    EXPECT_EQ(1, m_out);
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, Info("HASNOTHING"));
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, Info("NOSUCHKEY"));
    EXPECT_EQ(0, m_out) << "cleared before the answer";
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, Info("CH2TYPE")) << "a numbered channel without descriptor";
    EXPECT_EQ(0, Info("CPLDOFFE CH0 VAR3"));
    EXPECT_EQ(-1, m_out) << "no trigger control";
    for (const char* bad : {"CPLDOFFE CH0", "CPLDOFFE XX0 VAR3", "CPLDOFFE CH9 VAR1", "CPLDOFFE CH1 VARx"}) {
        EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, Info(bad)) << bad;
    }
    const std::string longQuery = "CALTIME" + std::string(400, 'X');
    EXPECT_EQ(0, Info(longQuery.c_str())) << "the copy cuts the query";
}

TEST_F(TRcBoardInfo, TriggerQueriesAnswerThroughTheTriggerSetupOfThisModule)
{
    const TRcDesc& desc = dynamic_cast<const TRcDesc&>(m_board.GetDesc());
    const TRcChanDesc first(desc, desc, nullptr, 0, 1, -1);
    const TRcChanDesc second(desc, desc, nullptr, 1, 1, -1);
    const TRcChanDesc external(desc, desc, nullptr, -1, 1, -1);
    m_setup.trigger.AddInternal(0, first);
    m_setup.trigger.AddInternal(0, second);
    m_setup.trigger.AddExternal(0, external);
    EXPECT_EQ(0, Info("NbrInternalTriggers"));
    EXPECT_EQ(2, m_out);
    EXPECT_EQ(0, Info("NBREXTERNALTRIGGERS"));
    EXPECT_EQ(1, m_out);
    EXPECT_EQ(0, Info("trigClasses"));
    EXPECT_EQ(m_setup.trigger.GetAvailableTriggerClasses(), m_out);
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, Info("TRIGNOTHING"));
    EXPECT_EQ(0, m_out);

    TestRcBoard other{1};
    m_out = -7;
    EXPECT_EQ(0, other.GetInstrumentInfo(m_setup, nullptr, "NBRINTERNALTRIGGERS", &m_out));
    EXPECT_EQ(0, m_out) << "no sources of another module";
}

// A numbered channel query goes to the setup that serves the channel: the
// digitizer setup of an input, the generator setup of an output.
TEST_F(TRcBoardInfo, NumberedChannelQueriesAnswerThroughTheGeneratorSetupOfAnOutput)
{
    const TRcDesc& desc = dynamic_cast<const TRcDesc&>(m_board.GetDesc());
    TRcChanDesc output(desc, desc, nullptr, 0, 1, -1);
    UTlAttrList list{1};
    GEnChannelSetup generator(list, output, UTlSetupBase::Visibility::Publish);
    output.SetGenSetupP(&generator, UTlSetupBase::Visibility::Publish);
    double volts = -7.0;
    EXPECT_EQ(0, m_board.GetInstrumentInfo(m_setup, &output, "Ch1VFSR 0", &volts));
    EXPECT_DOUBLE_EQ(2.0, volts);
    int32_t count = -7;
    EXPECT_EQ(0, m_board.GetInstrumentInfo(m_setup, &output, "CH1VFSR #", &count));
    EXPECT_EQ(GEnChannelSetup::NbrAvailableFullScales, count);
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              m_board.GetInstrumentInfo(m_setup, &output, "CH1TYPE", &count))
        << "the generator setup's own refusal";
    const TRcChanDesc bare(desc, desc, nullptr, 0, 1, -1);
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              m_board.GetInstrumentInfo(m_setup, &bare, "CH1VFSR 0", &volts))
        << "neither setup";
}

TEST_F(TRcBoardInfo, TemperatureQueries)
{
    struct Case
    {
        const char* query;
        int32_t code;
    };
    const Case cases[] = {
        {"TEMPERATURE", 0},
        {"TEMPERATURE MB", 0},
        {"temperature mainboard", 0},
        {"TEMPERATURE 3 ADC1", 0},
        {"TEMPERATURE\tFEN  ", 0},
        {"TEMPERATUREX", MORVANE_ERROR_PARAM_STRING_INVALID},
        {"TEMPERATURE -1", MORVANE_ERROR_PARAM_STRING_INVALID},
        {"TEMPERATURE 3X", MORVANE_ERROR_PARAM_STRING_INVALID},
        {"TEMPERATURE MB X", MORVANE_ERROR_PARAM_STRING_INVALID},
        // A sensor name is a keyword of its own: letters after it make
        // another name, not the sensor's.
        {"TEMPERATURE MBX", MORVANE_ERROR_PARAM_STRING_INVALID},
        {"TEMPERATURE FEN2", MORVANE_ERROR_PARAM_STRING_INVALID},
        {"TEMPERATURE 3 ADC1B", MORVANE_ERROR_PARAM_STRING_INVALID},
        {"TEMPERATURE FPGABUSX", MORVANE_ERROR_PARAM_STRING_INVALID},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, Info(c.query)) << c.query;
    }
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, Info("TEMPERATURE ADC4"));
    EXPECT_EQ(-1, m_out) << "an unknown sensor writes -1";
}

// A caller's answer buffer may lie at any byte, as a block of bytes holds
// it: the temperature and option keys answer there what they answer in an
// aligned buffer.
TEST_F(TRcBoardInfo, NumberKeysAnswerIntoABufferAtAnOddAddress)
{
    for (const char* query : {"TEMPERATURE", "TEMPERATURE ADC4", "HASOPTION NoSAR"}) {
        const int32_t code = Info(query);
        const int32_t aligned = m_out;
        alignas(4) unsigned char bytes[8] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
        EXPECT_EQ(code, m_board.GetInstrumentInfo(m_setup, nullptr, query, bytes + 1)) << query;
        int32_t odd = -7;
        std::memcpy(&odd, bytes + 1, sizeof odd);
        EXPECT_EQ(aligned, odd) << query;
    }
}

TEST_F(TRcBoardInfo, HardwareRegistersByIndex)
{
    HW_Control& control = *m_board.GetHW_Control();
    HW_Reg32Bit first(&control, "First", 0x100);
    HW_Reg32Bit second(&control, "Second", 0x104);
    int32_t count = 0;
    ASSERT_EQ(0, m_board.HardwareRegister(0, 0, &count));
    ASSERT_GE(count, 2);
    const int32_t index = count - 1;
    char name[TRcBoard::QueryBytes] = {};
    EXPECT_EQ(0, m_board.HardwareRegister(index, 1, name));
    EXPECT_STREQ("Second", name);
    int32_t value = 0;
    EXPECT_EQ(0, m_board.HardwareRegister(index, 2, &value));
    EXPECT_EQ(0x104, value);
    value = 0x1234;
    EXPECT_EQ(0, m_board.HardwareRegister(index, 10, &value));
    EXPECT_EQ(0x1234u, second.GetLoadedVal());
    EXPECT_EQ(0, m_board.HardwareRegister(index, 8, &value));
    EXPECT_EQ(0x1234, value);
    EXPECT_EQ(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID, m_board.HardwareRegister(count, 0, &value));
    EXPECT_EQ(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID, m_board.HardwareRegister(-1, 0, &value));
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, m_board.HardwareRegister(index, 11, &value));
}

// A register that refuses the caller's value (read-only or locked) must not
// be loaded with the value it kept, and the refusal reaches the caller.
TEST_F(TRcBoardInfo, HardwareRegisterStoreThatTheRegisterRefusesLoadsNothing)
{
    HW_Control& control = *m_board.GetHW_Control();
    HW_Reg32BitRO status(&control, "Status", 0x108);
    HW_Reg32Bit locked(&control, "Locked", 0x10C);
    locked.SetLocked(true);
    int32_t count = 0;
    ASSERT_EQ(0, m_board.HardwareRegister(0, 0, &count));
    struct Case
    {
        HW_RegisterA* reg;
        int32_t refusal;
    };
    const Case cases[] = {
        {&status, MORVANE_ERROR_ATTR_IS_READ_ONLY},
        {&locked, MORVANE_ERROR_ATTR_IS_LOCKED},
    };
    for (const Case& c : cases) {
        int32_t index = -1;
        for (int32_t i = 0; i < count; ++i) {
            int32_t address = 0;
            ASSERT_EQ(0, m_board.HardwareRegister(i, 2, &address));
            if (address == c.reg->GetAddress()) {
                index = i;
            }
        }
        ASSERT_GE(index, 0) << c.reg->GetName();
        int32_t value = 0x5A5A;
        EXPECT_EQ(c.refusal, m_board.HardwareRegister(index, 10, &value)) << c.reg->GetName();
        EXPECT_EQ(0u, c.reg->RequestedVal()) << c.reg->GetName();
        EXPECT_FALSE(c.reg->HasKnownState()) << c.reg->GetName() << ": nothing was written";
    }
}

TEST_F(TRcBoardInfo, VersionsTorsAndLogicDevices)
{
    int32_t value = 0;
    EXPECT_EQ(VI_ERROR_PARAMETER2, m_board.GetVersion(5, &value).GetCode());
    EXPECT_EQ(0, m_board.GetVersion(0, &value).GetCode());
    EXPECT_EQ(0, value);
    DDrLogicDevId tor(DDrLogicDevId::PROTOCOL_TOR, 3, 0, 0);
    int32_t digitizer = 0;
    int32_t generator = 0;
    EXPECT_EQ(0, m_board.WhereIsMyTor(tor, &digitizer, &generator).GetCode());
    EXPECT_EQ(3, digitizer);
    EXPECT_EQ(-1, generator);
    tor.m_block = 4;
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              m_board.WhereIsMyTor(tor, &digitizer, &generator).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER3, m_board.ConfigLogicDevice(tor, nullptr, 0).GetCode());
    DDrLogicDevId cpld(DDrLogicDevId::PROTOCOL_CPLD1, 0, 1, 0);
    EXPECT_EQ(VI_ERROR_PARAMETER4, m_board.ConfigLogicDevice(cpld, "fe.jed", 3).GetCode());
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, m_board.ConfigLogicDevice(tor, "x", 0).GetCode());
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, m_board.WaitForProcInterrupt(5).GetCode());
}

int64_t FixedNow()
{
    return 10000;
}

TEST_F(TRcBoardInfo, CalibrationRequiredByAgeOrTemperature)
{
    const TRcBoard::Clock previous = TRcBoard::SetClock(&FixedNow);
    const TRcChanConf conf;
    uint16_t required = 7;
    // The last calibration: time 0 at 0 degrees; the board reads 0 degrees.
    EXPECT_EQ(0, m_board.CalRequired(conf, &required, 10000).GetCode());
    EXPECT_EQ(0, required) << "an age equal to the limit";
    EXPECT_EQ(0, m_board.CalRequired(conf, &required, 9999).GetCode());
    EXPECT_EQ(1, required);
    TRcBoard::SetClock(previous);
}

int64_t steppedNow = 0;

int64_t SteppedNow()
{
    return steppedNow;
}

// The clock set back after the calibration: a record dated ahead of the
// clock by more than the limit is as unknown as one older than it. It used
// to count as fresh until the clock caught up with it.
TEST_F(TRcBoardInfo, ACalibrationDatedAheadOfTheClockByMoreThanTheLimitIsRequired)
{
    const TRcBoard::Clock previous = TRcBoard::SetClock(&SteppedNow);
    struct Case
    {
        int64_t now;
        int32_t maxAge;
        uint16_t required;
    };
    // The last calibration: time 0 at 0 degrees; the board reads 0 degrees.
    for (const Case& item :
         {Case{-3600, 3600, 0}, Case{-3601, 3600, 1}, Case{-1, 0, 1}, Case{-365LL * 86400, 86400, 1},
          Case{-2147483648LL, 2147483647, 1}, Case{-1, 2147483647, 0}}) {
        SCOPED_TRACE(::testing::Message() << "now " << item.now << ", limit " << item.maxAge);
        steppedNow = item.now;
        uint16_t required = 7;
        EXPECT_EQ(0, m_board.CalRequired(TRcChanConf(), &required, item.maxAge).GetCode());
        EXPECT_EQ(item.required, required);
    }
    TRcBoard::SetClock(previous);
}

TEST(TRcBoardChannels, TheSameUserNumberKeepsTheFirstBoard)
{
    TestRcBoard first(0);
    TestRcBoard second(1);
    TRcBoard::ChannelsByNumber byNumber;
    TRcBoard::ChannelsByName byName;
    TRcBoard::BoardsByNumber boards;
    first.AddChannels(byNumber, byName, boards);
    second.AddChannels(byNumber, byName, boards);
    EXPECT_TRUE(byName.empty());
    EXPECT_EQ(0, first.GetNbrADCBitsOfChan1()) << "no channel control to ask";
    EXPECT_EQ(std::string(), first.GetChanInfos());
}

// The master of a sync-bus-1 chain by the boards' memory depths.
TEST(TRcBoardZkbus1, MasterHasTheSmallestMemoryNearestTheMiddle)
{
    constexpr uint64_t M = 1024 * 1024;
    struct Case
    {
        std::vector<uint64_t> depths;
        size_t master;
    };
    const Case cases[] = {
        {{8 * M, 2 * M, 2 * M, 2 * M, 8 * M}, 2},
        {{2 * M, 8 * M, 8 * M, 2 * M}, 0},
        {{4 * M}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<TestRcBoard>> owned;
        DDrBoards boards;
        for (uint64_t depth : c.depths) {
            owned.push_back(std::make_unique<TestRcBoard>(static_cast<uint32_t>(owned.size())));
            owned.back()->SetMemDepthPerChanInSamples(depth, 1);
            boards.push_back(owned.back().get());
        }
        EXPECT_EQ(boards[c.master], TRcBoardZkbus1::GetMaster(boards)) << c.depths.size();
    }
    DDrBoards none;
    EXPECT_EQ(nullptr, TRcBoardZkbus1::GetMaster(none));
}

} // namespace rcboard_test

#include <gtest/gtest.h>

#include "DDrLogicDevId.h"
#include "MvStatusCodes.h"
#include "TRcBoardZkbus1.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TestRcBoard.h"
#include "TestRcSetupBoard.h"
#include "TestRcSetups.h"
#include "TestTor366DigCntrl.h"

#include <memory>
#include <string>

namespace zkbus1_test {

// A digitizer controller whose chip refuses the lock and the unlock.
class RefusingCntrl : public TestTor366DigCntrl
{
public:
    using TestTor366DigCntrl::TestTor366DigCntrl;

    DDrStatus AcqLock() override { return MORVANE_ERROR_INSTRUMENT_ACQ_NOT_LOCKED; }
    DDrStatus AcqUnlock() override { return MORVANE_ERROR_IO_WRITE; }
};

// A sync-bus-1 board without parts on a simulated module whose registers the
// test sets, with one digitizer controller.
class Zkbus1Board : private TestRcModule, public TestRcBoardSlots<TRcBoardZkbus1>
{
public:
    explicit Zkbus1Board(const std::string& iniLines = {})
        : TestRcModule("KX996", &TestRcBoard::DefaultBuild, iniLines), TestRcBoardSlots<TRcBoardZkbus1>(
                                                                           *m_simBoard, m_ini, m_geoMap)
    {
        Create(m_list, m_log, m_calProgress, RoleSingleMaster, 0, {}, 0, 0);
    }
    ~Zkbus1Board() override
    {
        if (m_cleanAtEnd) {
            Clean();
        }
    }

    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override
    {
        const DDrStatus status =
            TRcBoardZkbus1::Create_Child(logFile, progress, role, visibility, value1, value2);
        m_chanDesc = std::make_unique<TRcChanDesc>(GetTRcDesc(), GetTRcDesc(), this, 0, 1, -1);
        m_cntrl = std::make_unique<RefusingCntrl>(GetTRcDesc(), *m_chanDesc, 0, GetHW_Control());
        return status;
    }
    DDrStatus Clean_Child() override
    {
        m_cntrl.reset();
        return TRcBoardZkbus1::Clean_Child();
    }
    bool ZKBUSConnectionExistWith(DDrBoard*, const DDrSimOptions&) override { return false; }
    TRcTriggerCntrlA* GetTrigCntrl() const override { return nullptr; }
    TRcSupportCntrl* GetSupportCntrl() const override { return nullptr; }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override { return nullptr; }
    TRcChannelCntrlA* GetChannelCntrl(int32_t) const override { return nullptr; }
    TRcLUVCntrl* GetLUVCntrl() const override { return nullptr; }
    TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const override
    {
        return index == 0 ? m_cntrl.get() : nullptr;
    }

    TestSimBoard& Sim() { return *m_simBoard; }
    UTlLogFile& Log() { return m_log; }
    DDrCalProgress& Progress() { return m_calProgress; }
    // The board is then destroyed as it stands.
    void LeaveUncleaned() { m_cleanAtEnd = false; }

private:
    std::unique_ptr<TRcChanDesc> m_chanDesc;
    std::unique_ptr<RefusingCntrl> m_cntrl;
    bool m_cleanAtEnd = true;
};

TEST(TRcBoardZkbus1, TheModuleLimitOfTheIniFile)
{
    struct Case
    {
        const char* ini;
        int32_t devices;
    };
    const Case cases[] = {
        {"", 7},
        {"TRCMAINBOARD_ZKBUS1_MAX_DEVICES=0\n", 1},
        {"TRCMAINBOARD_ZKBUS1_MAX_DEVICES=35\n", 20},
        {"TRCMAINBOARD_ZKBUS1_MAX_DEVICES=12\n", 12},
    };
    for (const Case& c : cases) {
        const Zkbus1Board board(c.ini);
        EXPECT_EQ(c.devices, board.GetMaxDevices()) << c.ini;
        const int32_t type = board.GetTRcDesc().GetTimebaseType();
        const bool configurable = type == 1 || type == 3 || type == 4 || type == 5;
        const int32_t expected = type == 6 || type == 8 ? 3 : configurable ? c.devices : 1;
        EXPECT_EQ(expected, board.GetMaxNbrZkbusModules()) << "timebase type " << type;
    }
}

TEST(TRcBoardZkbus1, SelfTestFailsOnACPLDThatDoesNotAnswer)
{
    Zkbus1Board board;
    ASSERT_NE(0, board.GetDesc().GetInterfaceType());
    UTlAttrList setupList(1);
    TestRcInstrSetup setup(setupList, board.GetTRcDesc());
    setup.Update();
    // The register file's slot of the "CPLD Version Number".
    board.Sim().registers[0x30C / 4 % TestSimBoard::Registers] = 0xFFFF0000;
    EXPECT_EQ(MORVANE_ERROR_HW_FAILURE, board.Init_Child(setup, true).GetCode());
    board.Sim().registers[0x30C / 4 % TestSimBoard::Registers] = 0x01230000;
    EXPECT_LE(board.Init_Child(setup, true).GetSeverity(), 1);
    int32_t version = 0;
    EXPECT_EQ(0, board.GetCPLDVersion(&version).GetCode());
    EXPECT_EQ(0x123, version);
}

// The board of a module joined behind others: its first channel, whose front
// end answered a kind no front end has, takes the given user number.
class FailedChannelBoard : public Zkbus1Board
{
public:
    explicit FailedChannelBoard(int32_t userNbr)
    {
        const int32_t channels = GetTRcDesc().GetNbrOfChannels();
        const TRcChanDesc::FrontEndType noKind = 99;
        m_chanDesc = std::make_unique<TRcChanDesc>(GetTRcDesc(), GetTRcDesc(), this, 0,
                                                   userNbr - channels + 1, -1, noKind);
        m_channel = std::make_unique<TestSafeChannelCntrl>(GetParts(), *m_chanDesc);
    }
    TRcChannelCntrlA* GetChannelCntrl(int32_t channel) const override
    {
        return channel == 0 ? m_channel.get() : nullptr;
    }
    const TRcChanDesc& FailedChannel() const { return m_channel->GetChanDesc(); }

private:
    std::unique_ptr<TRcChanDesc> m_chanDesc;
    std::unique_ptr<TestSafeChannelCntrl> m_channel;
};

// A failed channel is named in the self-test's code while the table has a
// code for its number; a channel of a later module of a joined instrument
// (past channel 8) gives the plain hardware failure, never a code without a
// text or the text of an external input.
TEST(TRcBoardZkbus1, SelfTestNamesAFailedChannelByACodeOfTheTable)
{
    struct Case
    {
        int32_t userNbr;
        ViStatus code;
    };
    const Case cases[] = {
        {1, MORVANE_ERROR_HW_FAILURE_CH1}, {3, MORVANE_ERROR_HW_FAILURE_CH3},
        {8, MORVANE_ERROR_HW_FAILURE_CH8}, {9, MORVANE_ERROR_HW_FAILURE},
        {16, MORVANE_ERROR_HW_FAILURE},    {32, MORVANE_ERROR_HW_FAILURE},
        {33, MORVANE_ERROR_HW_FAILURE},    {80, MORVANE_ERROR_HW_FAILURE},
    };
    for (const Case& c : cases) {
        FailedChannelBoard board(c.userNbr);
        ASSERT_TRUE(board.FailedChannel().GetHasAnError());
        ASSERT_EQ(c.userNbr, board.FailedChannel().GetUserChanNbr());
        UTlAttrList setupList(1);
        TestRcInstrSetup setup(setupList, board.GetTRcDesc());
        setup.Update();
        EXPECT_EQ(c.code, board.Init_Child(setup, true).GetCode()) << "channel " << c.userNbr;
    }
}

TEST(TRcBoardZkbus1, ASimulatedModuleKeepsTheLockItsChipRefuses)
{
    Zkbus1Board board;
    ASSERT_TRUE(board.GetIsSimulated());
    EXPECT_EQ(0, board.AcqLock().GetCode());
    EXPECT_TRUE(board.AcqIsLocked());
    EXPECT_EQ(0, board.AcqUnlock().GetCode());
    EXPECT_FALSE(board.AcqIsLocked());
}

TEST(TRcBoardZkbus1, ServiceAccessByDevice)
{
    Zkbus1Board board;
    int32_t data[4] = {};
    const DDrLogicDevId tor(DDrLogicDevId::PROTOCOL_TOR, 9, 0, 0);
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              board.LogicDeviceIO(tor, 0, 4, data, 0, 0, false).GetCode());
    const DDrLogicDevId fpga(DDrLogicDevId::PROTOCOL_FPGA, 0, 0, 0);
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, board.LogicDeviceIO(fpga, 0, 4, data, 0, 0, false).GetCode());
    const DDrLogicDevId first(DDrLogicDevId::PROTOCOL_TOR, 0, 0, 0);
    EXPECT_EQ(VI_ERROR_PARAMETER7, board.LogicDeviceIO(first, 0, 4, data, 0, 3, false).GetCode())
        << "the chip's own answer";
    int32_t result = 0;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, board.TestDDrMemory("TOR0", 0, 0, 0, &result, &result).GetCode())
        << "no external memory";
}

TEST(TRcBoardZkbus1, ABoardDestroyedUncleanedWithdrawsItsAttributes)
{
    UTlAttrList list(1);
    {
        Zkbus1Board board;
        board.Clean();
        ASSERT_LE(board.Create(list, board.Log(), board.Progress(), DDrBoard::RoleSingleMaster, 0, {}, 0, 0)
                      .GetSeverity(),
                  1);
        int32_t bits = 0;
        ASSERT_EQ(0, list.GetAttrLong(0, "NBRADCBITS", &bits).GetCode());
        board.LeaveUncleaned();
    }
    int32_t bits = 0;
    EXPECT_GT(list.GetAttrLong(0, "NBRADCBITS", &bits).GetSeverity(), 1) << "no freed attribute left listed";
    int32_t modes = 0;
    EXPECT_GT(list.GetAttrLong(0, "calExtCkModes", &modes).GetSeverity(), 1);
}

} // namespace zkbus1_test

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrInstrList.h"
#include "DDrInstrOptions.h"
#include "DDrManager.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcBoardModel.h"
#include "TRcBoardDelay.h"
#include "TRcInstrSetup.h"
#include "TRcInstrZkbus1.h"
#include "TRcZkbusSetup.h"
#include "TestKX823Board.h"
#include "TestRcBoardConf.h"
#include "TestSb1Family.h"

namespace {

// The shared sync-bus-1 instrument over the test family's boards, with a
// scripted board configuration that counts its preparations.
class Zkbus1Instr : public TRcInstrZkbus1
{
public:
    using TRcInstrZkbus1::TRcInstrZkbus1;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice*) { return new Zkbus1Instr(identifier); }

    int32_t delayPreparations = 0;
    // A master the family has no board configuration for: the instrument
    // is refused after its modules were created.
    static inline bool withoutBoardConf = false;

protected:
    std::unique_ptr<TRcBoardConfA> new_TRcBoardConf(const TRcDesc&) override
    {
        if (withoutBoardConf) {
            return nullptr;
        }
        auto conf = std::make_unique<TestRcBoardConf>(GetAttrList());
        conf->realNbrSamplesRule = TestRcBoardConf::ExactSegments();
        conf->values.deltaDelayHardwareLong = 1e-9;
        conf->values.deltaDelayHardwareShort = 2e-9;
        conf->values.deltaDelaySoftware = 4e-9;
        return conf;
    }
    DDrStatus PrepareDelayCalibration(const TRcInstrSetup&, TRcBoardConfA&) const override
    {
        ++const_cast<Zkbus1Instr*>(this)->delayPreparations;
        return DDrStatus();
    }
};

// Simulated "KX823" modules of the test family served by that instrument.
class TRcInstrZkbus1Test : public ::testing::Test
{
protected:
    TRcInstrZkbus1Test()
        : m_previous(DDrInstrList::RegisterInstrFactory(TestSb1Family::BoardType, &Zkbus1Instr::Make))
    {
        // The sync-bus-1 chain rule of the automatic definition.
        TRcBoardModel::Register();
    }

    ~TRcInstrZkbus1Test() override
    {
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        DDrInstrList::RegisterInstrFactory(TestSb1Family::BoardType, m_previous);
        Zkbus1Instr::withoutBoardConf = false;
        TestKX823Board::refuseCreation = false;
    }

    static Zkbus1Instr* OpenSingle()
    {
        uint32_t handle = 0;
        const DDrStatus open =
            DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::KX823", 0, "simulate=1,Cal=0", &handle);
        EXPECT_TRUE(open.GetCode() == 0 || open.GetCode() == MORVANE_ERROR_NO_ACCESS) << open.GetString();
        return dynamic_cast<Zkbus1Instr*>(DDrMgr()->GetUnlockedDDrP(static_cast<int32_t>(handle)));
    }

    // In neighbouring slots, in the order of the slots.
    static std::vector<DDrBoard*> AddModules(int32_t count)
    {
        std::vector<DDrBoard*> boards;
        for (int32_t index = 0; index < count; ++index) {
            uint32_t handle = 0;
            const DDrStatus status = DDrMgr()->InitDDr(DDrInstrList::InterfaceGeneric,
                                                       "PCI::KX823::PHYSICALONLY", 0, "simulate=1", &handle);
            EXPECT_TRUE(status.GetCode() == 0 || status.GetCode() == MORVANE_ERROR_NO_ACCESS)
                << status.GetString();
            boards.push_back(DDrMgr()->GetBoardList().GetInstrAtPos(index));
        }
        std::sort(boards.begin(), boards.end(), [](const DDrBoard* a, const DDrBoard* b) {
            return a->GetPosInCrate() < b->GetPosInCrate();
        });
        return boards;
    }

    static Zkbus1Instr* Define(const DDrBoards& chain, DDrBoard* master, DDrInstrId& identifier)
    {
        EXPECT_EQ(0, DDrMgr()->MultiInstrumentDefine(chain, master, &identifier, true, false, false));
        return dynamic_cast<Zkbus1Instr*>(DDrMgr()->GetUnlockedDDrP(identifier.GetId()));
    }

    static const TRcZkbusSetup& Zkbus(const Zkbus1Instr& instrument, const DDrBoard& board)
    {
        return *instrument.GetSetupP(TRcInstr::SetupUser)->GetZkbusSetup(board.GetBoardId());
    }

    TestSb1Family m_family;
    DDrInstrList::InstrFactory m_previous;
};

TEST_F(TRcInstrZkbus1Test, ASingleModuleIsAloneOnTheBusAndHasNoCounterSetup)
{
    Zkbus1Instr* const instrument = OpenSingle();
    ASSERT_NE(nullptr, instrument);
    DDrBoard* const board = instrument->GetMasterP();
    EXPECT_EQ(0, Zkbus(*instrument, *board).GetZKBusClock());
    EXPECT_EQ(0, Zkbus(*instrument, *board).GetZKBus2CkDelay());
    EXPECT_EQ(0, Zkbus(*instrument, *board).GetZKBus2CkInvert());
    EXPECT_EQ(DDrBoard::InUse, board->GetStatus());
    // The test family's descriptor reports no counter.
    EXPECT_FALSE(instrument->HasFCounterSetup());
    TRcInstrSetup* const user = instrument->GetSetupP(TRcInstr::SetupUser);
    EXPECT_EQ(user, instrument->GetSetupP(TRcInstr::SetupFCounter));
    EXPECT_NE(user, instrument->GetSetupP(TRcInstr::SetupCalibration));
    bool running = true;
    EXPECT_EQ(0, instrument->GenerationRunning(&running).GetCode());
    EXPECT_FALSE(running);
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, instrument->ReadTDCHistogramHardware(1, 0, nullptr).GetCode());
}

TEST_F(TRcInstrZkbus1Test, TheDelayCalibrationAddsTheConfigurationsThreeDelays)
{
    Zkbus1Instr* const instrument = OpenSingle();
    ASSERT_NE(nullptr, instrument);
    const TRcBoardDelay delay = instrument->GetDelayCalibration(*instrument->GetSetupP(TRcInstr::SetupUser));
    EXPECT_TRUE(delay.IsValid());
    EXPECT_DOUBLE_EQ(7e-9, delay.GetDelay());
    EXPECT_EQ(1, instrument->delayPreparations);
}

TEST_F(TRcInstrZkbus1Test, TheMasterTakesTheLargestDistanceAndEachSlaveWhatIsLeft)
{
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
    const std::vector<DDrBoard*> boards = AddModules(3);
    std::vector<int32_t> positions;
    for (const DDrBoard* board : boards) {
        positions.push_back(board->GetPosInCrate());
    }
    ASSERT_EQ(positions[0] + 1, positions[1]);
    ASSERT_EQ(positions[1] + 1, positions[2]);
    DDrInstrId identifier;
    Zkbus1Instr* const instrument = Define({boards[0], boards[1], boards[2]}, boards[0], identifier);
    ASSERT_NE(nullptr, instrument);
    struct Expected
    {
        int32_t clock;
        int32_t distance;
    };
    const Expected expected[] = {{1, 2}, {2, 1}, {2, 0}};
    for (size_t index = 0; index < boards.size(); ++index) {
        const TRcZkbusSetup& zkbus = Zkbus(*instrument, *boards[index]);
        EXPECT_EQ(expected[index].clock, zkbus.GetZKBusClock()) << index;
        EXPECT_EQ(expected[index].distance, zkbus.GetZKBus2CkDelay()) << index;
        EXPECT_EQ(0, zkbus.GetZKBus2CkInvert()) << index;
    }
    EXPECT_EQ(DDrBoard::InUseCombined, boards[0]->GetStatus());
    ASSERT_EQ(0, DDrMgr()->Close(identifier.GetId()).GetCode());
}

// The connection test's hidden instrument over two modules leaves both
// free for a real instrument.
TEST_F(TRcInstrZkbus1Test, TheConnectionTestLeavesTheModulesFree)
{
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
    const std::vector<DDrBoard*> boards = AddModules(2);
    const DDrBoard::BoardStatus before = boards[0]->GetStatus();
    EXPECT_TRUE(boards[0]->ZKBUSConnectionExistWith(boards[1], DDrMgr()->GetSimOptions()));
    EXPECT_EQ(before, boards[0]->GetStatus());
    EXPECT_EQ(before, boards[1]->GetStatus());
    int32_t count = 0;
    EXPECT_EQ(
        0, DDrMgr()->MultiInstrumentAutoDefine(DDrInstrList::InterfaceDigitizer, nullptr, &count).GetCode());
    EXPECT_EQ(1, count);
}

// A refused instrument gives its modules back cleaned: none stays created
// for a deleted instrument (pointing at its freed attribute list) or marked
// as a member of a combination, and the next instrument takes them. The
// instrument refuses after its modules were created, or a module refuses
// its own creation after registering its attributes.
struct Refusal
{
    const char* name;
    bool* flag;
    int32_t code;
};

const Refusal Refusals[] = {
    {"instrument", &Zkbus1Instr::withoutBoardConf, MORVANE_ERROR_INTERNAL_DEVICENO_INVALID},
    {"module", &TestKX823Board::refuseCreation, MORVANE_ERROR_UNSUPPORTED_DEVICE},
};

TEST_F(TRcInstrZkbus1Test, ARefusedSingleInstrumentLeavesItsModuleFree)
{
    const std::vector<DDrBoard*> boards = AddModules(1);
    const DDrBoard::BoardStatus before = boards[0]->GetStatus();
    DDrInstrList& list = DDrMgr()->GetInstrList();
    for (const Refusal& refusal : Refusals) {
        SCOPED_TRACE(refusal.name);
        DDrInstr* instrument = nullptr;
        *refusal.flag = true;
        EXPECT_EQ(refusal.code, list.CreateInstrSingle(boards[0], false, instrument, nullptr).GetCode());
        EXPECT_EQ(nullptr, instrument);
        EXPECT_EQ(before, boards[0]->GetStatus());
        *refusal.flag = false;
        ASSERT_EQ(0, list.CreateInstrSingle(boards[0], false, instrument, nullptr).GetCode());
        EXPECT_EQ(DDrBoard::InUse, boards[0]->GetStatus());
        EXPECT_EQ(0, list.DestroyInstr(instrument).GetCode());
    }
}

// A reset whose instrument or module refuses to be made again reports the
// refusal and initialises nothing of the instrument it left unmade: a
// refused module holds no register set, is not in use and leaves its device
// closed. The next initialisation (as an open of its module runs), nothing
// refusing, makes the instrument again whole.
TEST_F(TRcInstrZkbus1Test, AResetRefusedAtTheMakingIsReportedAndTheNextInitialisationMakesItAgain)
{
    for (const Refusal& refusal : Refusals) {
        SCOPED_TRACE(refusal.name);
        Zkbus1Instr* const instrument = OpenSingle();
        ASSERT_NE(nullptr, instrument);
        DDrBoard* const board = instrument->GetMasterP();
        *refusal.flag = true;
        EXPECT_EQ(refusal.code, instrument->ResetAndReinit(false).GetCode());
        EXPECT_FALSE(instrument->IsReady());
        if (refusal.flag == &TestKX823Board::refuseCreation) {
            EXPECT_EQ(DDrBoard::NotCreated, board->GetStatus());
            EXPECT_EQ(nullptr, board->GetHW_Control());
            EXPECT_FALSE(board->IsDeviceOpen());
        }
        *refusal.flag = false;
        const DDrInstrOptions options = instrument->GetOptions();
        EXPECT_EQ(0, instrument->Init(options, false).GetCode());
        EXPECT_TRUE(instrument->IsReady());
        EXPECT_NE(nullptr, instrument->GetSetupP(TRcInstr::SetupUser));
        EXPECT_NE(nullptr, board->GetHW_Control());
        EXPECT_EQ(DDrBoard::InUse, board->GetStatus());
        EXPECT_EQ(0, DDrMgr()->Close(instrument->GetId().GetId()).GetCode());
    }
}

TEST_F(TRcInstrZkbus1Test, ARefusedChainLeavesItsModulesFree)
{
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
    const std::vector<DDrBoard*> boards = AddModules(2);
    const DDrBoard::BoardStatus before = boards[0]->GetStatus();
    for (const Refusal& refusal : Refusals) {
        SCOPED_TRACE(refusal.name);
        DDrInstrId identifier;
        *refusal.flag = true;
        EXPECT_EQ(refusal.code, DDrMgr()->MultiInstrumentDefine({boards[0], boards[1]}, boards[0],
                                                                &identifier, true, false, false));
        for (const DDrBoard* board : boards) {
            EXPECT_EQ(before, board->GetStatus());
        }
        *refusal.flag = false;
        Zkbus1Instr* const instrument = Define({boards[0], boards[1]}, boards[0], identifier);
        ASSERT_NE(nullptr, instrument);
        EXPECT_EQ(DDrBoard::InUseCombined, boards[1]->GetStatus());
        EXPECT_EQ(0, DDrMgr()->Close(identifier.GetId()).GetCode());
    }
}

} // namespace

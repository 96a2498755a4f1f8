#include <gtest/gtest.h>

#include <new>

#include "DDrBoardList.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "DDrStatus.h"
#include "FailingAllocationsScope.h"
#include "ManagerLogOn.h"
#include "MvStatusCodes.h"
#include "TestFamilies.h"
#include "TestInstr.h"

namespace {

class ManagerMulti : public ::testing::Test
{
protected:
    static void AddSimulated(const char* model, int32_t count)
    {
        std::string const resource = std::string("PCI::") + model + "::PHYSICALONLY";
        for (int32_t index = 0; index < count; ++index) {
            uint32_t handle = 0;
            ASSERT_EQ(
                0, DDrMgr()
                       ->InitDDr(DDrInstrList::InterfaceGeneric, resource.c_str(), 0, "simulate=1", &handle)
                       .GetCode());
        }
    }

    static int32_t AutoDefine(DDrInstrList::InterfaceType type, int32_t* count)
    {
        return DDrMgr()->MultiInstrumentAutoDefine(type, nullptr, count).GetCode();
    }

    static DDrBoard* Board(int32_t position) { return DDrMgr()->GetBoardList().GetInstrAtPos(position); }

    TestFamilies m_families;
};

TEST_F(ManagerMulti, SyncBusOneModulesBecomeOneInstrument)
{
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
    AddSimulated("KX823", 3);
    int32_t count = 0;
    EXPECT_EQ(0, AutoDefine(DDrInstrList::InterfaceDigitizer, &count));
    EXPECT_EQ(1, count);
    const DDrInstrId identifier =
        DDrMgr()->GetInstrList().GetInstrIdAtPos(DDrInstrList::InterfaceDigitizer, 0);
    EXPECT_EQ(DDrInstrList::MultiInstrumentBase, identifier.GetId());
    TestInstr* const instrument = TestFamilies::Instr(identifier.GetId());
    ASSERT_NE(nullptr, instrument);
    EXPECT_EQ("KX823 x3", instrument->GetName());
    EXPECT_FALSE(instrument->IsSingleInstrument());
    EXPECT_TRUE(instrument->IsReady());
    EXPECT_EQ(1, instrument->m_resets.load());
    for (int32_t position = 0; position < 3; ++position) {
        EXPECT_EQ(DDrBoard::InUseCombined, Board(position)->GetStatus());
    }
    int32_t value = 0;
    EXPECT_EQ(0, instrument->GetAttrList().GetAttrLong(0, "ZKBUS_2_SERIALNB", &value).GetCode());
    EXPECT_EQ(Board(2)->GetSerialNbr(), value);

    // A second definition undefines the first and builds the same chain again.
    EXPECT_EQ(0, AutoDefine(DDrInstrList::InterfaceDigitizer, &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(1, DDrMgr()->GetNbrUsedDevices());
}

TEST_F(ManagerMulti, UnconnectedModulesStaySingle)
{
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIMNOCONNECT").GetCode());
    AddSimulated("KX823", 3);
    int32_t count = 0;
    EXPECT_EQ(0, AutoDefine(DDrInstrList::InterfaceDigitizer, &count));
    EXPECT_EQ(3, count);
    for (int32_t position = 0; position < 3; ++position) {
        EXPECT_EQ(
            0x70000000,
            DDrMgr()->GetInstrList().GetInstrIdAtPos(DDrInstrList::InterfaceDigitizer, position).GetId() &
                0x7FFF0000);
    }
    EXPECT_EQ(VI_ERROR_PARAMETER2, AutoDefine(DDrInstrList::InterfaceDigitizer, nullptr));
}

TEST_F(ManagerMulti, EveryBusTypeAndMultiModuleHandlesOrderFirst)
{
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
    AddSimulated("KX823", 2);
    AddSimulated("NF866", 2);
    AddSimulated("QNT9066", 2);
    AddSimulated("JR596", 1);
    int32_t count = 0;
    EXPECT_EQ(0, AutoDefine(DDrInstrList::InterfaceGeneric, &count));
    EXPECT_EQ(4, count);
    const DDrInstrList& list = DDrMgr()->GetInstrList();
    EXPECT_EQ(DDrInstrList::MultiInstrumentBase,
              list.GetInstrIdAtPos(DDrInstrList::InterfaceGeneric, 0).GetId());
    EXPECT_EQ(DDrInstrList::MultiInstrumentBase + 1,
              list.GetInstrIdAtPos(DDrInstrList::InterfaceGeneric, 1).GetId());
    EXPECT_EQ(DDrInstrList::MultiInstrumentBase + 2,
              list.GetInstrIdAtPos(DDrInstrList::InterfaceGeneric, 2).GetId());
    EXPECT_EQ(0x70000000, list.GetInstrIdAtPos(DDrInstrList::InterfaceGeneric, 3).GetId() & 0x7FFF0000);
    // The sync-bus-1 chain is defined first, then sync bus 2 (also a digitizer
    // family), then sync bus 3 (generator family only).
    EXPECT_EQ(2, list.GetSize(DDrInstrList::InterfaceDigitizer));
    EXPECT_EQ(1, list.GetSize(DDrInstrList::InterfaceGeneratorG2));

    DDrInstrId opened;
    EXPECT_EQ(0, DDrMgr()->IdentifyDDr(DDrInstrList::InterfaceGeneric, "PCI::INSTR0", &opened).GetCode());
    EXPECT_EQ(DDrInstrList::MultiInstrumentBase, opened.GetId());
}

TEST_F(ManagerMulti, ExplicitDefinitionChecksTheChain)
{
    AddSimulated("KX823", 3);
    AddSimulated("JR596", 1);
    AddSimulated("NF866", 2);
    DDrBoard* const a = Board(0);
    DDrBoard* const b = Board(1);
    DDrBoard* const c = Board(2);
    DDrBoard* const tdc = Board(3);
    DDrInstrId identifier;
    DDrManager& manager = *DDrMgr();
    EXPECT_EQ(MORVANE_ERROR_NOT_ENOUGH_DEVICES,
              manager.MultiInstrumentDefine({a}, a, &identifier, true, false, false));
    EXPECT_EQ(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID,
              manager.MultiInstrumentDefine({a, b, a}, a, &identifier, true, false, false));
    EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE,
              manager.MultiInstrumentDefine({a, tdc}, a, &identifier, true, false, false));
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              manager.MultiInstrumentDefine({Board(4), Board(5)}, Board(4), &identifier, true, false, false));

    EXPECT_EQ(0, manager.MultiInstrumentDefine({a, b}, a, &identifier, true, false, false));
    EXPECT_EQ(DDrInstrList::MultiInstrumentBase, identifier.GetId());
    EXPECT_EQ(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID,
              manager.MultiInstrumentDefine({a, c}, a, &identifier, true, false, false));

    // Closing an earlier instrument must not let a new one take a live identifier.
    EXPECT_EQ(0, manager.Close(DDrInstrList::MultiInstrumentBase).GetCode());
    DDrInstr* single = nullptr;
    DDrInstrId singleId;
    ASSERT_EQ(0, manager.GetInstrList().CreateInstrSingle(c, false, single, &singleId).GetCode());
    EXPECT_EQ(0, manager.MultiInstrumentDefine({a, b}, a, &identifier, true, false, false));
    EXPECT_EQ(DDrInstrList::MultiInstrumentBase + 1, identifier.GetId());
    EXPECT_EQ(0, manager.GetInstrList().DestroyInstr(single).GetCode());
    EXPECT_EQ(0,
              manager.MultiInstrumentDefine({Board(4), Board(5)}, Board(4), &identifier, true, true, false));
    EXPECT_EQ(DDrInstrList::MultiInstrumentBase + 2, identifier.GetId());
    EXPECT_EQ(2, manager.GetNbrUsedDevices());
}

} // namespace

namespace {

// A connection rule that moves the group's first board and loses the next
// one on the way, as a rule that miscounts would.
DDrStatus LosesABoard(const DDrSimOptions&, DDrBoards& group, DDrBoards& chain)
{
    chain.push_back(group.front());
    group.erase(group.begin());
    if (!group.empty()) {
        chain.push_back(group.front());
        group.erase(group.begin());
    }
    if (!group.empty()) {
        group.erase(group.begin());
    }
    return DDrStatus();
}

DDrBoard* FirstBoard(DDrBoards& chain)
{
    return chain.front();
}

DDrBoard* NoMaster(DDrBoards&)
{
    return nullptr;
}

// A sync-bus-1 chain whose definition fails answers the definition's error,
// and its modules stay single instruments.
TEST_F(ManagerMulti, ASyncBusOneChainThatCannotBeDefinedAnswersItsError)
{
    DDrManager::SetZkbusHooks(1, &NoMaster, nullptr);
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
    AddSimulated("KX823", 3);
    int32_t count = 0;
    EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE, AutoDefine(DDrInstrList::InterfaceDigitizer, &count));
    EXPECT_EQ(3, count) << "every module stays a single instrument";
    for (int32_t position = 0; position < 3; ++position) {
        EXPECT_NE(DDrBoard::InUseCombined, Board(position)->GetStatus());
    }
}

TEST_F(ManagerMulti, ChainThatDoesNotAddUpIsNotDefined)
{
    DDrManager::SetZkbusHooks(2, &FirstBoard, &LosesABoard);
    AddSimulated("NF866", 3);
    int32_t count = 0;
    EXPECT_EQ(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID, AutoDefine(DDrInstrList::InterfaceDigitizer, &count));
    EXPECT_EQ(3, count) << "every module stays a single instrument";
    for (int32_t position = 0; position < 3; ++position) {
        EXPECT_NE(DDrBoard::InUseCombined, Board(position)->GetStatus());
    }
}

// A joined instrument that finds no memory goes with the failure, its
// "Successfully built" line with the manager's log on included: none is
// listed, no module stays taken, nothing is left unfreed (LeakSanitizer at
// exit), and the chain joins once memory is there.
TEST_F(ManagerMulti, AJoinedInstrumentThatFindsNoMemoryGoesWithTheFailure)
{
    AddSimulated("KX823", 2);
    DDrManager& manager = *DDrMgr();
    const DDrBoards chain{Board(0), Board(1)};
    const DDrBoard::BoardStatus before[] = {Board(0)->GetStatus(), Board(1)->GetStatus()};
    const int32_t usedBefore = manager.GetNbrUsedDevices();
    const ManagerLogOn log;
    DDrInstrId identifier;
    long number = 1;
    for (;; ++number) {
        int32_t code = 0;
        bool thrown = false;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                code = manager.MultiInstrumentDefine(chain, chain.front(), &identifier, true, false, false);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        if (!failing_allocations::failed) {
            EXPECT_EQ(0, code);
            break;
        }
        EXPECT_TRUE(thrown || code == MORVANE_ERROR_OUT_OF_MEMORY) << "allocation " << number;
        EXPECT_EQ(0, manager.GetInstrList().GetSize(DDrInstrList::InterfaceGeneric))
            << "allocation " << number;
        EXPECT_EQ(usedBefore, manager.GetNbrUsedDevices()) << "allocation " << number;
        EXPECT_EQ(before[0], Board(0)->GetStatus()) << "allocation " << number;
        EXPECT_EQ(before[1], Board(1)->GetStatus()) << "allocation " << number;
    }
    EXPECT_GT(number, 1);
    EXPECT_EQ(DDrInstrList::MultiInstrumentBase, identifier.GetId());
    EXPECT_EQ(1, manager.GetInstrList().GetSize(DDrInstrList::InterfaceGeneric));
}

} // namespace

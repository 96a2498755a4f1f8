#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <vector>

#include "DDrBoardList.h"
#include "DDrDesc.h"
#include "DDrInstr.h"
#include "DDrInstrList.h"
#include "DDrManager.h"
#include "DDrStatus.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "TestBoard.h"
#include "TestFamilies.h"
#include "TestInstr.h"

namespace {

class InstrRegistry : public ::testing::Test
{
protected:
    DDrBoard* AddBoard(const char* model, int32_t serial)
    {
        TestDevice* const device = TestFamilies::AddModule(model, serial, 1, serial);
        DDrInstrId unused;
        DDrBoard* board = nullptr;
        EXPECT_EQ(
            0,
            m_boards.Create(*device, unused, DDrMgr()->GetIniFile(), DDrMgr()->GetGeoMap(), board).GetCode());
        return board;
    }

    // Modules of the given serials, each the master of an instrument of its
    // own.
    struct Singles
    {
        DDrBoards boards;
        std::vector<DDrInstr*> instruments;
        std::vector<DDrInstrId> identifiers;
    };
    Singles AddSingles(int32_t firstSerial, int32_t count)
    {
        Singles singles;
        for (int32_t module = 0; module < count; ++module) {
            DDrBoard* const board = AddBoard("KX823", firstSerial + module);
            DDrInstr* single = nullptr;
            DDrInstrId identifier;
            EXPECT_EQ(0, m_list.CreateInstrSingle(board, false, single, &identifier).GetCode());
            singles.boards.push_back(board);
            singles.instruments.push_back(single);
            singles.identifiers.push_back(identifier);
        }
        return singles;
    }
    // Every one of them still registered, and nothing else.
    void ExpectStillRegistered(const Singles& singles)
    {
        EXPECT_EQ(static_cast<int32_t>(singles.instruments.size()),
                  m_list.GetSize(DDrInstrList::InterfaceGeneric));
        for (std::size_t module = 0; module < singles.instruments.size(); ++module) {
            EXPECT_EQ(singles.instruments[module], m_list.GetInstr(singles.identifiers[module].GetId()))
                << "module " << module;
        }
    }

    TestFamilies m_families;
    DDrBoardList m_boards;
    DDrInstrList m_list;
};

TEST_F(InstrRegistry, AcceptanceTable)
{
    struct Case
    {
        MvDevType devType;
        bool accepted[6];
    };
    const Case cases[] = {
        {MvDevTypeDigitizer, {true, true, false, false, false, false}},
        {MvDevTypeGeneratorG2, {true, false, true, false, false, false}},
        {MvDevTypeDigitizerGeneratorG2, {true, true, true, false, false, false}},
        {MvDevTypeTdc, {true, false, false, true, false, false}},
        {MvDevTypeGeneratorG4, {true, false, false, false, true, false}},
        {MvDevTypeDigitizerGeneratorG4, {true, true, false, false, true, false}},
        {MvDevTypeOtherDigitizer, {true, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        for (int32_t type = 0; type < DDrInstrList::NbrInterfaceTypes; ++type) {
            EXPECT_EQ(c.accepted[type],
                      m_list.IsAccepted(c.devType, static_cast<DDrInstrList::InterfaceType>(type)))
                << c.devType << " " << type;
        }
    }
}

TEST_F(InstrRegistry, FilesByAcceptanceAndLooksUp)
{
    DDrBoard* const digitizer = AddBoard("KX823", 10);
    DDrBoard* const both = AddBoard("NF866", 11);
    DDrInstr* first = nullptr;
    DDrInstr* second = nullptr;
    DDrInstrId firstId;
    DDrInstrId secondId;
    ASSERT_EQ(0, m_list.CreateInstrSingle(digitizer, false, first, &firstId).GetCode());
    ASSERT_EQ(0, m_list.CreateInstrSingle(both, false, second, &secondId).GetCode());
    EXPECT_EQ(digitizer->GetDevice().GetDeviceNb() + 1, firstId.GetId());
    EXPECT_EQ(0, firstId.GetSubId());
    EXPECT_TRUE(firstId.IsValid());
    EXPECT_EQ(2, m_list.GetSize(DDrInstrList::InterfaceGeneric));
    EXPECT_EQ(2, m_list.GetSize(DDrInstrList::InterfaceDigitizer));
    EXPECT_EQ(1, m_list.GetSize(DDrInstrList::InterfaceGeneratorG2));
    EXPECT_EQ(second, m_list.GetInstrAtPos(DDrInstrList::InterfaceGeneratorG2, 0));
    EXPECT_EQ(nullptr, m_list.GetInstrAtPos(DDrInstrList::InterfaceGeneratorG2, 1));
    EXPECT_EQ(nullptr, m_list.GetInstrAtPos(DDrInstrList::InterfaceGeneratorG2, -1));
    EXPECT_FALSE(m_list.GetInstrIdAtPos(DDrInstrList::InterfaceGeneric, 2).IsValid());
    EXPECT_EQ(first, m_list.GetInstr(firstId.GetId()));
    EXPECT_EQ(secondId, m_list.GetInstrIdBySerial(11));
    EXPECT_FALSE(m_list.GetInstrIdBySerial(12).IsValid());
    EXPECT_EQ(firstId, m_list.GetInstrIdBySerialStr(digitizer->GetSerial()));
    EXPECT_FALSE(m_list.GetInstrIdBySerialStr(digitizer->GetSerial() + "0").IsValid());
    EXPECT_EQ("KX823", first->GetName());
    EXPECT_EQ("Unknown", first->GetVersionKernelDriver());
    EXPECT_EQ(".", first->GetCalPath());

    EXPECT_EQ(-1, m_list.GetActiveSubId(12345));
    EXPECT_FALSE(m_list.SetActiveSubId(12345, 1));
    EXPECT_TRUE(m_list.SetActiveSubId(firstId.GetId(), 1));
    EXPECT_EQ(nullptr, m_list.GetInstr(firstId.GetId()));
    EXPECT_TRUE(m_list.SetActiveSubId(firstId.GetId(), 0));

    // A board that already is a master: its instrument makes way, unless in use.
    second->GetMutex().LockAPI();
    DDrInstr* replaced = nullptr;
    DDrInstrId replacedId;
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_IN_USE,
              m_list.CreateInstrSingle(both, false, replaced, &replacedId).GetCode());
    EXPECT_EQ(second, m_list.GetInstr(secondId.GetId()));
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_IN_USE, m_list.DestroyInstr(second).GetCode());
    second->GetMutex().UnlockAPI();
    EXPECT_EQ(0, m_list.CreateInstrSingle(both, false, replaced, &replacedId).GetCode());
    EXPECT_EQ(secondId, replacedId);

    EXPECT_EQ(0, m_list.DestroyAll(DDrInstrList::InterfaceGeneratorG2).GetCode());
    EXPECT_EQ(1, m_list.GetSize(DDrInstrList::InterfaceGeneric));
    EXPECT_EQ(1, m_list.GetSize(DDrInstrList::InterfaceDigitizer));
    EXPECT_EQ(0, m_list.DestroyAll().GetCode());
    EXPECT_EQ(0, m_list.GetSize(DDrInstrList::InterfaceGeneric));
    EXPECT_EQ(-1, m_list.GetActiveSubId(firstId.GetId()));
    m_boards.DestroyAll();
}

// A change of the active module whose look-up index finds no memory is
// taken back: the manager and the calls' look-ups go on naming the module
// they named before.
TEST_F(InstrRegistry, AnActiveModuleChangeThatFindsNoMemoryIsTakenBack)
{
    const Singles singles = AddSingles(20, 1);
    const int32_t handle = singles.identifiers[0].GetId();
    {
        const failing_allocations::FailingAllocations failing(1);
        EXPECT_THROW(m_list.SetActiveSubId(handle, 1), std::bad_alloc);
    }
    EXPECT_EQ(0, m_list.GetActiveSubId(handle));
    EXPECT_EQ(singles.instruments[0], m_list.GetInstr(handle));
    EXPECT_EQ(singles.instruments[0], m_list.FindIndexed(handle));
    EXPECT_EQ(0, m_list.DestroyAll().GetCode());
    m_boards.DestroyAll();
}

// A chain of modules that are the masters of instruments, one of them in use:
// the creation is refused before any of the others has made way, wherever
// the busy one stands in the chain, and every instrument stays registered.
TEST_F(InstrRegistry, AChainWithABusyModuleKeepsTheInstrumentsOfAllItsModules)
{
    for (std::size_t busy = 0; busy < 3; ++busy) {
        SCOPED_TRACE(testing::Message() << "busy module " << busy);
        const Singles singles = AddSingles(30, 3);
        ASSERT_FALSE(HasFailure());
        const DDrBoards& chain = singles.boards;
        singles.instruments[busy]->GetMutex().LockAPI();
        DDrInstr* joined = nullptr;
        DDrInstrId joinedId;
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_IN_USE,
                  m_list.CreateInstr(chain, chain.front(), true, false, joined, &joinedId).GetCode());
        EXPECT_EQ(nullptr, joined);
        ExpectStillRegistered(singles);
        singles.instruments[busy]->GetMutex().UnlockAPI();
        EXPECT_EQ(0, m_list.DestroyAll().GetCode());
        m_boards.DestroyAll();
    }
}

TEST_F(InstrRegistry, UnknownBoardTypeBuildsNothing)
{
    TestDevice::Setup setup;
    setup.boardType = 3;
    TestDevice* const device = TestFamilies::AddDevice(setup);
    TestBoard* const board = new TestBoard(*device, DDrMgr()->GetIniFile(), DDrMgr()->GetGeoMap(), 1);
    DDrInstr* instrument = nullptr;
    DDrInstrId identifier;
    EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE,
              m_list.CreateInstrSingle(board, false, instrument, &identifier).GetCode());
    EXPECT_EQ(nullptr, instrument);
    EXPECT_EQ(0, m_list.GetSize(DDrInstrList::InterfaceGeneric));
    delete board;
}

// Chains that the creation refuses whatever their modules' instruments do: a
// master left out of the list, none at all, or one of no known type. The
// refusal comes before any module's instrument has made way.
TEST_F(InstrRegistry, AChainRefusedForItsMasterKeepsTheInstrumentsOfItsModules)
{
    TestDevice::Setup setup;
    setup.boardType = 3;
    TestDevice* const device = TestFamilies::AddDevice(setup);
    TestBoard* const unknown = new TestBoard(*device, DDrMgr()->GetIniFile(), DDrMgr()->GetGeoMap(), 1);
    const Singles singles = AddSingles(40, 3);
    ASSERT_FALSE(HasFailure());
    const DDrBoards& modules = singles.boards;
    struct Case
    {
        const char* what;
        DDrBoards chain;
        DDrBoard* master;
        int32_t status;
    };
    const Case cases[] = {
        {"master outside the list", {modules[0], modules[1]}, modules[2], MORVANE_ERROR_NO_MASTER_DEVICE},
        {"no master", {modules[0], modules[1]}, nullptr, MORVANE_ERROR_UNSUPPORTED_DEVICE},
        {"master of no known type",
         {modules[0], modules[1], unknown},
         unknown,
         MORVANE_ERROR_UNSUPPORTED_DEVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DDrInstr* joined = nullptr;
        DDrInstrId joinedId;
        EXPECT_EQ(c.status, m_list.CreateInstr(c.chain, c.master, true, false, joined, &joinedId).GetCode());
        EXPECT_EQ(nullptr, joined);
        ExpectStillRegistered(singles);
    }
    EXPECT_EQ(0, m_list.DestroyAll().GetCode());
    m_boards.DestroyAll();
    delete unknown;
}

// An instrument that refuses after it created its module.
class RefusingInstr : public TestInstr
{
public:
    using TestInstr::TestInstr;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice*) { return new RefusingInstr(identifier); }

    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool placementAccepted) override
    {
        TestInstr::Create_Child(boards, master, visibility, placementAccepted);
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
};

// The refused instrument gives its module back before it is deleted: the
// module is not left created, pointing into the deleted instrument.
TEST_F(InstrRegistry, ARefusedInstrumentIsCleanedBeforeItGoes)
{
    DDrBoard* const board = AddBoard("KX823", 10);
    const int32_t boardType = board->GetDesc().GetBoardType();
    const DDrInstrList::InstrFactory previous =
        DDrInstrList::RegisterInstrFactory(boardType, &RefusingInstr::Make);
    DDrInstr* instrument = nullptr;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              m_list.CreateInstrSingle(board, false, instrument, nullptr).GetCode());
    DDrInstrList::RegisterInstrFactory(boardType, previous);
    EXPECT_EQ(nullptr, instrument);
    EXPECT_EQ(0, m_list.GetSize(DDrInstrList::InterfaceGeneric));
    EXPECT_EQ(DDrBoard::NotCreated, board->GetStatus());
    EXPECT_EQ(1, dynamic_cast<TestBoard&>(*board).GetCleanCount());
    m_boards.DestroyAll();
}

TEST_F(InstrRegistry, FactoryLookUpByBoardType)
{
    const DDrInstrList::InstrFactory factory = [](const DDrInstrId& identifier, DDrDevice*) -> DDrInstr* {
        return new TestInstr(identifier);
    };
    constexpr int32_t BoardType = -99;
    EXPECT_EQ(nullptr, DDrInstrList::GetInstrFactory(BoardType));
    EXPECT_EQ(nullptr, DDrInstrList::RegisterInstrFactory(BoardType, factory));
    EXPECT_EQ(factory, DDrInstrList::GetInstrFactory(BoardType));
    EXPECT_EQ(factory, DDrInstrList::RegisterInstrFactory(BoardType, nullptr));
    EXPECT_EQ(nullptr, DDrInstrList::GetInstrFactory(BoardType));
}

TEST_F(InstrRegistry, InstrumentBaseDefaultsAndPowerCycle)
{
    DDrBoard* const board = AddBoard("KX823", 20);
    static_cast<TestDevice&>(board->GetDevice()).SetKernelVersion(0x0203);
    board->GetDevice().SetNoSleep(true);
    DDrInstr* instrument = nullptr;
    DDrInstrId identifier;
    ASSERT_EQ(0, m_list.CreateInstrSingle(board, false, instrument, &identifier).GetCode());
    auto* const test = static_cast<TestInstr*>(instrument);
    EXPECT_EQ("2, 3", instrument->GetVersionKernelDriver());
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, instrument->MvDrv_calLoad("x", 0).GetCode());
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, instrument->MvDrv_resetMemory().GetCode());
    EXPECT_FALSE(instrument->IsReady());
    DDrInstrOptions options;
    options.DecodeInitWithOptionsString("MUTEX=0", false);
    EXPECT_EQ(0, instrument->Init(options, false).GetCode());
    EXPECT_TRUE(instrument->IsReady());
    EXPECT_FALSE(instrument->GetMutex().IsEnabled());

    TestDevice& device = static_cast<TestDevice&>(board->GetDevice());
    device.SetPowerStatus(MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS,
              instrument->PowerDevice(true, DDrMgr()->GetIniFile(), DDrMgr()->GetGeoMap()).GetCode());
    EXPECT_EQ(2, test->m_inits.load());
    device.SetPowerStatus(DDrStatus());
    EXPECT_EQ(0, instrument->PowerDevice(false, DDrMgr()->GetIniFile(), DDrMgr()->GetGeoMap()).GetCode());
    EXPECT_EQ(2, test->m_inits.load());
    EXPECT_EQ(0, instrument->PowerDevice(true, DDrMgr()->GetIniFile(), DDrMgr()->GetGeoMap()).GetCode());
    EXPECT_EQ(3, test->m_inits.load());
    EXPECT_EQ(0, m_list.DestroyAll().GetCode());
    m_boards.DestroyAll();
}

} // namespace

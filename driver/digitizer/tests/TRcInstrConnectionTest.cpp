#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "MvStatusCodes.h"
#include "TRcBoardModel.h"
#include "TRcBoardZkbus1.h"
#include "TRcDescKX823.h"
#include "TRcInstr.h"
#include "TestKX823Board.h"
#include "TestKX823Instr.h"
#include "TestSb1Family.h"
#include "TestTempFolder.h"

namespace {

// The KX823's descriptor under a board type no instrument serves.
class UnservedDesc : public TRcDescKX823
{
public:
    using TRcDescKX823::TRcDescKX823;
    static constexpr BoardType Type = static_cast<BoardType>(-2);

    BoardType GetBoardType() const override { return Type; }

    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType)
    {
        return std::make_unique<UnservedDesc>(iface, devType);
    }
};

// The folder whose "MvDrv4.ini" the managers made meanwhile read; the
// setting the process had comes back at the end of the scope.
class IniFolder
{
public:
    explicit IniFolder(const std::string& path)
    {
        const char* const kept = std::getenv("MorvaneDxDir");
        if (kept != nullptr) {
            m_kept = kept;
        }
        setenv("MorvaneDxDir", path.c_str(), 1);
    }
    ~IniFolder()
    {
        if (m_kept.has_value()) {
            setenv("MorvaneDxDir", m_kept->c_str(), 1);
        } else {
            unsetenv("MorvaneDxDir");
        }
    }
    IniFolder(const IniFolder&) = delete;
    IniFolder& operator=(const IniFolder&) = delete;

private:
    std::optional<std::string> m_kept;
};

// Simulated "KX823" modules of the test family added to the manager one by
// one, whose sync-bus-1 connection the automatic definition asks the boards.
class TRcInstrConnection : public ::testing::Test
{
protected:
    void SetUp() override { TRcBoardModel::Register(); }

    void TearDown() override
    {
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    static void AddModules(int32_t count)
    {
        for (int32_t index = 0; index < count; ++index) {
            uint32_t handle = 0;
            const DDrStatus status = DDrMgr()->InitDDr(DDrInstrList::InterfaceGeneric,
                                                       "PCI::KX823::PHYSICALONLY", 0, "simulate=1", &handle);
            ASSERT_TRUE(status.GetCode() == 0 || status.GetCode() == MORVANE_ERROR_NO_ACCESS)
                << status.GetString();
        }
    }

    static TRcBoard* Board(int32_t position)
    {
        return dynamic_cast<TRcBoard*>(DDrMgr()->GetBoardList().GetInstrAtPos(position));
    }

    static int32_t AutoDefine(int32_t* count)
    {
        return DDrMgr()
            ->MultiInstrumentAutoDefine(DDrInstrList::InterfaceDigitizer, nullptr, count)
            .GetCode();
    }

    // The first instrument the automatic definition made, opened and held;
    // the caller releases it.
    static TRcInstr* OpenFirstInstrument()
    {
        uint32_t handle = 0;
        const DDrStatus open =
            DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "Cal=0", &handle);
        EXPECT_TRUE(open.GetCode() == 0 || open.GetCode() == MORVANE_ERROR_NO_ACCESS) << open.GetString();
        return dynamic_cast<TRcInstr*>(DDrMgr()->GetDDrP(static_cast<int32_t>(handle)));
    }

    // Two simulated modules joined on the bus into one instrument, opened
    // and held; the caller releases it.
    static void JoinTwoModules(TRcInstr** instrument)
    {
        ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
        ASSERT_NO_FATAL_FAILURE(AddModules(2));
        int32_t count = 0;
        ASSERT_EQ(0, AutoDefine(&count));
        *instrument = OpenFirstInstrument();
        ASSERT_NE(nullptr, *instrument);
        ASSERT_EQ(2, (*instrument)->GetNbrOfModules());
    }

    TestSb1Family m_family;
};

// The test family's instrument whose acquisition engine finds no memory
// once, after its modules are made: the connection test of the bus is the
// first instrument made on them.
class InstrRunningOutOfMemoryOnce : public TestKX823Instr
{
public:
    using TestKX823Instr::TestKX823Instr;
    static inline bool s_runsOutOfMemory = false;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice*)
    {
        return new InstrRunningOutOfMemoryOnce(identifier);
    }

protected:
    std::unique_ptr<TRcInstrAcq> MakeEngine(const DDrBoards& boards, DDrBoard* master, TRcBoardConfA* conf,
                                            const DDrBoard::Visibility& visibility) override
    {
        if (std::exchange(s_runsOutOfMemory, false)) {
            throw std::bad_alloc();
        }
        return TestKX823Instr::MakeEngine(boards, master, conf, visibility);
    }
};

// A connection test that runs out of memory leaves the modules as they were:
// the next definition joins them, and the manager's end frees them.
TEST_F(TRcInstrConnection, AConnectionTestThatRunsOutOfMemoryLeavesTheModulesToTheNextDefinition)
{
    const DDrInstrList::InstrFactory previous =
        DDrInstrList::RegisterInstrFactory(TestSb1Family::BoardType, &InstrRunningOutOfMemoryOnce::Make);
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
    ASSERT_NO_FATAL_FAILURE(AddModules(2));
    InstrRunningOutOfMemoryOnce::s_runsOutOfMemory = true;
    int32_t count = 0;
    EXPECT_THROW(AutoDefine(&count), std::bad_alloc);
    EXPECT_FALSE(InstrRunningOutOfMemoryOnce::s_runsOutOfMemory);
    for (int32_t position = 0; position < 2; ++position) {
        ASSERT_NE(nullptr, Board(position));
        EXPECT_FALSE(Board(position)->IsDeviceOpen()) << position;
    }
    EXPECT_EQ(0, AutoDefine(&count));
    EXPECT_EQ(1, count);
    DDrMgrDelete();
    DDrInstrList::RegisterInstrFactory(TestSb1Family::BoardType, previous);
}

TEST_F(TRcInstrConnection, TheBusOptionsDecideBetweenTwoSimulatedModules)
{
    ASSERT_NO_FATAL_FAILURE(AddModules(2));
    TRcBoard* const first = Board(0);
    TRcBoard* const second = Board(1);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const DDrBoard::BoardStatus before = first->GetStatus();
    struct Case
    {
        const char* options;
        bool connected;
    };
    const Case cases[] = {{"ZKBUSSIM", true}, {"ZKBUSSIMNOCONNECT", false}};
    for (const Case& c : cases) {
        DDrSimOptions options;
        ASSERT_EQ(0, options.DecodeSimulatedOptionsString(c.options).GetCode());
        EXPECT_EQ(c.connected, first->ZKBUSConnectionExistWith(second, options)) << c.options;
        EXPECT_EQ(c.connected, second->ZKBUSConnectionExistWith(first, options)) << c.options;
    }
    DDrSimOptions bus;
    ASSERT_EQ(0, bus.DecodeSimulatedOptionsString("ZKBUSSIM").GetCode());
    EXPECT_FALSE(first->ZKBUSConnectionExistWith(nullptr, bus));
    // The temporary instrument leaves both modules free.
    EXPECT_EQ(before, first->GetStatus());
    EXPECT_EQ(before, second->GetStatus());
}

TEST_F(TRcInstrConnection, AutomaticDefinitionJoinsTwoSimulatedModules)
{
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
    ASSERT_NO_FATAL_FAILURE(AddModules(2));
    int32_t count = 0;
    EXPECT_EQ(0, AutoDefine(&count));
    EXPECT_EQ(1, count);
    const DDrInstrId identifier =
        DDrMgr()->GetInstrList().GetInstrIdAtPos(DDrInstrList::InterfaceDigitizer, 0);
    EXPECT_EQ(DDrInstrList::MultiInstrumentBase, identifier.GetId());
    TRcInstr* const instrument = OpenFirstInstrument();
    ASSERT_NE(nullptr, instrument);
    int32_t modules = 0;
    EXPECT_EQ(0, instrument->MvDrv_getInstrumentInfo("NbrModulesInInstrument", &modules).GetCode());
    EXPECT_EQ(2, modules);
    EXPECT_EQ(0, instrument->MvDrv_getInstrumentInfo("nbslaves", &modules).GetCode());
    EXPECT_EQ(1, modules);

    // The calibration file of both modules loads back; one written by an
    // older driver does not.
    const TestTempFolder folder;
    const std::string file = folder.PathOf("both.bin");
    EXPECT_EQ(0, instrument->MvDrv_calSave(file.c_str(), 2).GetCode());
    EXPECT_EQ(0, instrument->MvDrv_calLoad(file.c_str(), 2).GetCode());
    const std::string old = folder.PathOf("old.bin");
    EXPECT_EQ(0, instrument->MvDrv_calSave(old.c_str(), 2 | 8).GetCode());
    EXPECT_EQ(MORVANE_ERROR_CAL_FILE_VERSION, instrument->MvDrv_calLoad(old.c_str(), 2).GetCode());
    DDrMgr()->ReleaseDDrP(instrument);
}

// The module selector of the information and service texts on two modules:
// the number behind the prefix may follow blanks, as the modules' own
// temperature query writes it.
TEST_F(TRcInstrConnection, SelectorTextsNameTheModuleTheyNumber)
{
    TRcInstr* instrument = nullptr;
    ASSERT_NO_FATAL_FAILURE(JoinTwoModules(&instrument));
    const TRcBoard* const master = dynamic_cast<const TRcBoard*>(instrument->GetMasterP());
    const TRcBoard* const slave = instrument->GetModule(1);
    ASSERT_NE(nullptr, master);
    ASSERT_NE(nullptr, slave);
    ASSERT_NE(master, slave);
    struct Case
    {
        const char* text;
        const TRcBoard* module;
        bool explicitModule;
    };
    const Case cases[] = {
        {"TEMPERATURE1", slave, true},
        {"TEMPERATURE 1", slave, true},
        {"TEMPERATURE \t1 FPGA0", slave, true},
        {"TEMPERATURE 0 MB", master, true},
        {"TEMPERATURE MB", master, true},
        {"TEMPERATURE", master, true},
        {"TEMPERATURE 5", nullptr, true},
        {"TEMPERATURE -1", nullptr, true},
        {"INTERRUPTSTATUS 1", slave, true},
        {"ZKBUS::1::TEMPERATURE", slave, true},
        {"OTHER 1", master, false},
    };
    for (const Case& c : cases) {
        const char* rest = nullptr;
        bool explicitModule = !c.explicitModule;
        EXPECT_EQ(c.module, instrument->GetModuleNbr(c.text, rest, explicitModule)) << c.text;
        EXPECT_EQ(c.explicitModule, explicitModule) << c.text;
    }
    DDrMgr()->ReleaseDDrP(instrument);
}

// A module number past the last one names no module: its temperature or
// interrupt status is refused, never answered with the master's.
TEST_F(TRcInstrConnection, InformationOfAModulePastTheLastIsRefused)
{
    TRcInstr* instrument = nullptr;
    ASSERT_NO_FATAL_FAILURE(JoinTwoModules(&instrument));
    struct Case
    {
        const char* key;
        int32_t code;
    };
    const Case cases[] = {
        {"Temperature 0", VI_SUCCESS},
        {"Temperature 1", VI_SUCCESS},
        {"Temperature 2", MORVANE_ERROR_PARAM_STRING_INVALID},
        {"TEMPERATURE 5 MB", MORVANE_ERROR_PARAM_STRING_INVALID},
        {"Temperature -1", MORVANE_ERROR_PARAM_STRING_INVALID},
        {"InterruptStatus 1", VI_SUCCESS},
        {"InterruptStatus 2", MORVANE_ERROR_PARAM_STRING_INVALID},
        {"Temperature", VI_SUCCESS},
    };
    for (const Case& c : cases) {
        int32_t value = -999;
        EXPECT_EQ(c.code, instrument->MvDrv_getInstrumentInfo(c.key, &value).GetCode()) << c.key;
        if (c.code != VI_SUCCESS) {
            EXPECT_EQ(0, value) << c.key;
        }
    }
    DDrMgr()->ReleaseDDrP(instrument);
}

// The calibration time of two modules whose estimate the "MvDrv4.ini" of a
// folder of its own sets: the modules' estimates are summed into the 32-bit
// answer, which stops at its ends rather than wrapping.
TEST_F(TRcInstrConnection, CalibrationTimeOfTheModulesStopsAtTheEndsOfItsRange)
{
    struct Case
    {
        int32_t perModule;
        int32_t sum;
    };
    const Case cases[] = {
        {5000, 10000},           {1073741823, 2147483646}, {1073741824, INT32_MAX},
        {2000000000, INT32_MAX}, {-2000000000, INT32_MIN},
    };
    TestTempFolder folder;
    const IniFolder iniFolder(folder.Path());
    for (const Case& c : cases) {
        // The manager reads its settings when it is made.
        DDrMgrDelete();
        folder.Write("MvDrv4.ini", std::string("TRCINSTR_CALTIME_") + TestSb1Family::Model + "=" +
                                       std::to_string(c.perModule) + "\n");
        TRcInstr* instrument = nullptr;
        ASSERT_NO_FATAL_FAILURE(JoinTwoModules(&instrument));
        int32_t sum = 0;
        EXPECT_EQ(0, instrument->MvDrv_getInstrumentInfo("CALTIME", &sum).GetCode()) << c.perModule;
        EXPECT_EQ(c.sum, sum) << c.perModule;
        DDrMgr()->ReleaseDDrP(instrument);
    }
    DDrMgrDelete();
}

TEST_F(TRcInstrConnection, UnconnectedModulesStaySingle)
{
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIMNOCONNECT").GetCode());
    ASSERT_NO_FATAL_FAILURE(AddModules(2));
    int32_t count = 0;
    EXPECT_EQ(0, AutoDefine(&count));
    EXPECT_EQ(2, count);
}

TEST_F(TRcInstrConnection, ABoardTypeWithoutAnInstrumentIsNeverConnected)
{
    const int32_t descKind = DDrModelList::GetModelFromName(TestSb1Family::Model).descKind;
    const DDrDescManager::Maker previousKind = DDrDescManager::RegisterKind(descKind, &UnservedDesc::Make);
    const DDrBoardList::BoardFactory previousBoard =
        DDrBoardList::RegisterBoardFactory(UnservedDesc::Type, &TestKX823Board::Make);
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
    AddModules(2);
    TRcBoard* const first = Board(0);
    TRcBoard* const second = Board(1);
    if (first != nullptr && second != nullptr) {
        EXPECT_EQ(UnservedDesc::Type, first->GetDesc().GetBoardType());
        EXPECT_FALSE(first->ZKBUSConnectionExistWith(second, DDrMgr()->GetSimOptions()));
        EXPECT_FALSE(TRcBoardZkbus1::ConnectionExists_TOR366(first, second, DDrMgr()->GetSimOptions()));
    } else {
        ADD_FAILURE() << "the modules were not made";
    }
    DDrMgrDelete();
    DDrBoardList::RegisterBoardFactory(UnservedDesc::Type, previousBoard);
    DDrDescManager::RegisterKind(descKind, previousKind);
}

TEST_F(TRcInstrConnection, SwappedSlavesRefuseTheCalibrationFile)
{
    ASSERT_NO_FATAL_FAILURE(AddModules(3));
    DDrBoard* const a = DDrMgr()->GetBoardList().GetInstrAtPos(0);
    DDrBoard* const b = DDrMgr()->GetBoardList().GetInstrAtPos(1);
    DDrBoard* const c = DDrMgr()->GetBoardList().GetInstrAtPos(2);
    const TestTempFolder folder;
    const std::string file = folder.PathOf("three.bin");
    for (const DDrBoards& order : {DDrBoards{a, b, c}, DDrBoards{a, c, b}}) {
        DDrInstrId identifier;
        ASSERT_EQ(0, DDrMgr()->MultiInstrumentDefine(order, a, &identifier, true, false, false));
        auto* const instrument = dynamic_cast<TRcInstr*>(DDrMgr()->GetDDrP(identifier.GetId()));
        ASSERT_NE(nullptr, instrument);
        if (order[1] == b) {
            EXPECT_EQ(0, instrument->MvDrv_calSave(file.c_str(), 2).GetCode());
            EXPECT_EQ(0, instrument->MvDrv_calLoad(file.c_str(), 2).GetCode());
        } else {
            EXPECT_EQ(MORVANE_ERROR_CAL_FILE_SERIAL, instrument->MvDrv_calLoad(file.c_str(), 2).GetCode());
        }
        DDrMgr()->ReleaseDDrP(instrument);
        ASSERT_EQ(0, DDrMgr()->Close(identifier.GetId()).GetCode());
    }
}

} // namespace

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "DDrBoard.h"
#include "DDrBoardList.h"
#include "DDrCalProgress.h"
#include "DDrDesc.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrInstrId.h"
#include "DDrInstrList.h"
#include "DDrInstrOptions.h"
#include "DDrModelList.h"
#include "DDrStatus.h"
#include "FailingAllocations.h"
#include "HW_Control.h"
#include "ManagerLogOn.h"
#include "MvStatusCodes.h"
#include "TestBoard.h"
#include "TestDevice.h"
#include "TestFamilies.h"
#include "UTlAttrList.h"
#include "UTlIniFile.h"
#include "UTlLogFile.h"

namespace {

class BoardBase : public ::testing::Test
{
protected:
    BoardBase() : m_ini("MvDrv4.ini", "MorvaneDxDir"), m_log("m_testLog", "testLog", 0, 0) {}

    std::unique_ptr<TestDevice> MakeDevice(int32_t serial)
    {
        TestDevice::Setup setup;
        setup.serial = serial;
        setup.bus = 4;
        setup.slot = 9;
        auto device = std::make_unique<TestDevice>(setup);
        device->Open();
        device->Close();
        return device;
    }

    bool HasAlias(const char* alias)
    {
        int32_t value = 0;
        return m_list.GetAttrLong(0, alias, &value).GetCode() == 0;
    }

    TestFamilies m_families;
    UTlIniFile m_ini;
    DDrGeoMap m_geoMap{m_ini};
    UTlAttrList m_list{1};
    UTlLogFile m_log;
    DDrCalProgress m_progress;
};

TEST_F(BoardBase, RolesDecideTheAliases)
{
    struct Case
    {
        DDrBoard::BoardRole role;
        uint32_t boardId;
        const char* present[4];
        const char* absent[3];
    };
    const Case cases[] = {
        {DDrBoard::RoleNone,
         0,
         {"SERIALNB", "BUSNB", "ISSIMULATED", "SLOTNB"},
         {"ISMASTER", "ZKBUS_0_SERIALNB", ""}},
        {DDrBoard::RoleMaster,
         0,
         {"SERIALNB", "ZKBUS_0_SERIALNB", "ISMASTER", "ZKBUS_0_ISMASTER"},
         {"", "", ""}},
        {DDrBoard::RoleSlave,
         1,
         {"ZKBUS_1_SERIALNB", "ZKBUS_1_ISMASTER", "ZKBUS_1_POSINCRATE", "ZKBUS_1_CRATENB"},
         {"SERIALNB", "ISMASTER", "ISSIMULATED"}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<TestDevice> device = MakeDevice(77);
        TestBoard board(*device, m_ini, m_geoMap, 1);
        EXPECT_EQ(0, board.Create(m_list, m_log, m_progress, c.role, c.boardId, {}, 0, 0).GetCode());
        EXPECT_EQ(DDrBoard::Created, board.GetStatus());
        for (const char* alias : c.present) {
            EXPECT_TRUE(HasAlias(alias)) << c.role << " " << alias;
        }
        for (const char* alias : c.absent) {
            if (*alias != '\0') {
                EXPECT_FALSE(HasAlias(alias)) << c.role << " " << alias;
            }
        }
        if (c.role != DDrBoard::RoleNone) {
            int32_t isMaster = -1;
            std::string const name = "ZKBUS_" + std::to_string(c.boardId) + "_ISMASTER";
            EXPECT_EQ(0, m_list.GetAttrLong(0, name.c_str(), &isMaster).GetCode());
            EXPECT_EQ(c.role == DDrBoard::RoleSlave ? 0 : 1, isMaster);
        }
        int32_t serial = 0;
        EXPECT_EQ(c.role != DDrBoard::RoleSlave, m_list.GetAttrLong(0, "SERIALNB", &serial).GetCode() == 0);
        EXPECT_EQ(0, board.Clean().GetCode());
        EXPECT_EQ(DDrBoard::NotCreated, board.GetStatus());
        EXPECT_FALSE(HasAlias("SERIALNB"));
        EXPECT_FALSE(HasAlias("ZKBUS_0_SERIALNB"));
    }
}

// A board destroyed without a clean takes its identity attributes out of the
// list, which would otherwise keep them past the board's end.
TEST_F(BoardBase, ABoardDestroyedUncleanedWithdrawsItsAttributes)
{
    for (const DDrBoard::BoardRole role : {DDrBoard::RoleNone, DDrBoard::RoleMaster, DDrBoard::RoleSlave}) {
        const std::unique_ptr<TestDevice> device = MakeDevice(78);
        {
            TestBoard board(*device, m_ini, m_geoMap, 1);
            ASSERT_EQ(0, board.Create(m_list, m_log, m_progress, role, 1, {}, 0, 0).GetCode());
            ASSERT_TRUE(HasAlias("ZKBUS_1_SERIALNB") || HasAlias("SERIALNB")) << role;
        }
        for (const char* alias : {"SERIALNB", "BUSNB", "SLOTNB", "POSINCRATE", "CRATENB", "ISSIMULATED",
                                  "ISMASTER", "ZKBUS_1_SERIALNB", "ZKBUS_1_ISMASTER", "ZKBUS_1_CRATENB"}) {
            EXPECT_FALSE(HasAlias(alias)) << role << " " << alias;
        }
        char bus[32] = {};
        EXPECT_NE(0, m_list.GetAttrString(1 << 24, "BUSTYPE", bus, sizeof bus).GetCode()) << role;
    }
}

// A creation that runs out of memory, before or while it gives the identity
// attributes their module's twin names, takes back only the twins it gave:
// the board outlives the failed open, and the next creation lists every
// name again.
TEST_F(BoardBase, ACreationOutOfMemoryLeavesTheIdentityNamesForTheNext)
{
    struct Case
    {
        DDrBoard::BoardRole role;
        uint32_t boardId;
        const char* names[4];
    };
    const Case cases[] = {
        {DDrBoard::RoleMaster, 0, {"SERIALNB", "ZKBUS_0_SERIALNB", "ISMASTER", "ZKBUS_0_CRATENB"}},
        {DDrBoard::RoleSlave,
         1,
         {"ZKBUS_1_SERIALNB", "ZKBUS_1_ISMASTER", "ZKBUS_1_POSINCRATE", "ZKBUS_1_BUSNB"}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<TestDevice> device = MakeDevice(79);
        TestBoard board(*device, m_ini, m_geoMap, 1);
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { board.Create(m_list, m_log, m_progress, c.role, c.boardId, {}, 0, 0); },
            [&](long number) {
                ASSERT_EQ(DDrBoard::NotCreated, board.GetStatus()) << c.role << ", allocation " << number;
                ASSERT_EQ(0, board.Create(m_list, m_log, m_progress, c.role, c.boardId, {}, 0, 0).GetCode());
                for (const char* name : c.names) {
                    EXPECT_TRUE(HasAlias(name)) << c.role << ", allocation " << number << ": " << name;
                }
                EXPECT_EQ(0, board.Clean().GetCode());
            });
        EXPECT_GT(failures, 0) << c.role;
        EXPECT_EQ(0, board.Clean().GetCode());
    }
}

TEST_F(BoardBase, CreateTwiceChangesNothingAndStatusesFollowTheDevice)
{
    const std::unique_ptr<TestDevice> device = MakeDevice(5);
    TestBoard board(*device, m_ini, m_geoMap, 1);
    EXPECT_EQ(nullptr, board.GetHW_Control());
    EXPECT_EQ(5, board.GetSerialNbr());
    EXPECT_EQ(4, board.GetBusNbr());
    EXPECT_EQ(9, board.GetSlotNbr());
    // With no map file the map places slot 9 at position 17 - 9 of crate 4,
    // the bus number.
    EXPECT_EQ(8, board.GetPosInCrate());
    EXPECT_EQ(4, board.GetCrateNbr());
    EXPECT_EQ("KX823", board.GetName());
    ASSERT_EQ(0, board.Create(m_list, m_log, m_progress, DDrBoard::RoleSingleMaster, 0, {}, 0, 0).GetCode());
    ASSERT_NE(nullptr, board.GetHW_Control());
    EXPECT_EQ(0, board.GetHW_Control()->GetBoardId());
    board.SetStatus(DDrBoard::InUse);
    EXPECT_EQ(0, board.Create(m_list, m_log, m_progress, DDrBoard::RoleNone, 3, {}, 0, 0).GetCode());
    EXPECT_EQ(DDrBoard::InUse, board.GetStatus());
    EXPECT_EQ(DDrBoard::RoleSingleMaster, board.GetRole());

    board.CloseDevice(DDrBoard::ClosePlain);
    EXPECT_EQ(DDrBoard::InUse, board.GetStatus());
    board.CloseDevice(DDrBoard::CloseHibernate);
    EXPECT_EQ(DDrBoard::HibernatingInUse, board.GetStatus());
    EXPECT_TRUE(board.IsHibernating());
    board.OpenDevice();
    EXPECT_EQ(DDrBoard::InUse, board.GetStatus());
    // A module of a joined instrument hibernates and wakes as one.
    board.SetStatus(DDrBoard::InUseCombined);
    board.CloseDevice(DDrBoard::CloseHibernate);
    EXPECT_EQ(DDrBoard::HibernatingCombined, board.GetStatus());
    EXPECT_TRUE(board.IsHibernating());
    board.OpenDevice();
    EXPECT_EQ(DDrBoard::InUseCombined, board.GetStatus());
    board.Clean();
    EXPECT_EQ(nullptr, board.GetHW_Control());

    TestBoard created(*device, m_ini, m_geoMap, 1);
    ASSERT_EQ(0, created.Create(m_list, m_log, m_progress, DDrBoard::RoleNone, 0, {}, 0, 0).GetCode());
    created.CloseDevice(DDrBoard::CloseHibernate);
    EXPECT_EQ(DDrBoard::Created, created.GetStatus());
    created.Clean();
}

TEST_F(BoardBase, CreateRefusesBadDescriptorsAndClosedDevices)
{
    const std::unique_ptr<TestDevice> invalidDevice = MakeDevice(4);
    invalidDevice->SetValid(false);
    TestBoard invalid(*invalidDevice, m_ini, m_geoMap, 1);
    const DDrStatus status = invalid.Create(m_list, m_log, m_progress, DDrBoard::RoleNone, 0, {}, 0, 0);
    EXPECT_EQ(MORVANE_ERROR_EEPROM_DATA_INVALID, status.GetCode());
    EXPECT_EQ(DDrBoard::NotCreated, invalid.GetStatus());

    const std::unique_ptr<TestDevice> device = MakeDevice(6);
    device->SetOpenStatus(MORVANE_ERROR_DEVICE_ALREADY_OPEN);
    TestBoard closed(*device, m_ini, m_geoMap, 1);
    EXPECT_EQ(MORVANE_ERROR_DEVICE_ALREADY_OPEN,
              closed.Create(m_list, m_log, m_progress, DDrBoard::RoleNone, 0, {}, 0, 0).GetCode());
    EXPECT_EQ(MORVANE_ERROR_DEVICE_ALREADY_OPEN, closed.Init(DDrInstrOptions(), false).GetCode());
    EXPECT_EQ(0, closed.GetInitCount());
}

// The descriptor in memory has drifted from the EEPROM image the device keeps
// (as after a power cycle that re-read the image without decoding it): only
// the re-reading form decodes the image again. Both forms make the board
// again as it was made and initialise it with the options it kept.
TEST_F(BoardBase, ResetAndReinitMakesTheBoardAgainAsBefore)
{
    constexpr int32_t ImageSerial = 77;
    constexpr int32_t DriftedSerial = 4321;
    for (const bool reread : {false, true}) {
        const std::unique_ptr<TestDevice> device = MakeDevice(ImageSerial);
        TestBoard board(*device, m_ini, m_geoMap, 1);
        const DDrBoard::Visibility visibility{5};
        ASSERT_EQ(
            0,
            board.Create(m_list, m_log, m_progress, DDrBoard::RoleMaster, 2, visibility, 11, 22).GetCode());
        board.SetStatus(DDrBoard::InUseCombined);
        DDrInstrOptions options;
        options.DecodeInitWithOptionsString("NoSleep=1,Cal=0,DMA=0", false);
        ASSERT_EQ(0, board.Init(options, false).GetCode());
        board.GetDesc().BuildConfiguration("TS", DriftedSerial, 0, DDrModelList::GetModelFromName("KX823"),
                                           nullptr, nullptr);

        EXPECT_EQ(0, board.ResetAndReinit(reread).GetCode()) << reread;

        EXPECT_EQ(reread ? ImageSerial : DriftedSerial, board.GetDesc().GetSerialEnd()) << reread;
        EXPECT_EQ(1, board.GetCleanCount());
        EXPECT_EQ(2, board.GetCreateCount());
        EXPECT_EQ(DDrBoard::RoleMaster, board.GetLastCreation().role);
        EXPECT_EQ(5, board.GetLastCreation().visibility);
        EXPECT_EQ(11, board.GetLastCreation().value1);
        EXPECT_EQ(22, board.GetLastCreation().value2);
        EXPECT_TRUE(board.GetDesc().IsLocked());
        ASSERT_NE(nullptr, board.GetHW_Control());
        EXPECT_EQ(2, board.GetHW_Control()->GetBoardId());
        EXPECT_TRUE(HasAlias("ZKBUS_2_SERIALNB"));
        EXPECT_TRUE(HasAlias("ZKBUS_2_ISMASTER"));
        EXPECT_TRUE(HasAlias("ISSIMULATED"));
        EXPECT_EQ(2, board.GetInitCount());
        EXPECT_TRUE(board.GetLastInitFlag());
        EXPECT_EQ(options.GetString(), board.GetOptions().GetString());
        EXPECT_TRUE(board.GetOptions().m_noSleep);
        EXPECT_TRUE(board.GetOptions().m_dmaOff);
        EXPECT_EQ(0, board.Clean().GetCode());
        EXPECT_FALSE(HasAlias("ZKBUS_2_SERIALNB"));
    }
}

// A board whose family refuses it, at its first creation or at the creation
// of a reset, is not made: its family part is cleaned once, it holds no
// register set, its attributes and its descriptor are given back, the
// caller's clean asks the family for nothing more, and the next creation
// asks the family again instead of answering success over no parts.
TEST_F(BoardBase, ABoardItsFamilyRefusesIsLeftAsNeverCreated)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "refused at a reset" : "refused at the first creation");
        const std::unique_ptr<TestDevice> device = MakeDevice(79);
        TestBoard board(*device, m_ini, m_geoMap, 1);
        const auto create = [&] {
            return board.Create(m_list, m_log, m_progress, DDrBoard::RoleMaster, 0, {}, 1, -1);
        };
        if (reset) {
            ASSERT_EQ(0, create().GetCode());
        }
        const int32_t cleansBefore = board.GetCleanCount();
        board.SetCreateStatus(MORVANE_ERROR_UNSUPPORTED_DEVICE);
        const DDrStatus refused = reset ? board.ResetAndReinit(false) : create();
        EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE, refused.GetCode());
        const int32_t cleansAfter = reset ? cleansBefore + 2 : cleansBefore + 1;
        EXPECT_EQ(cleansAfter, board.GetCleanCount());
        EXPECT_EQ(DDrBoard::NotCreated, board.GetStatus());
        EXPECT_EQ(nullptr, board.GetHW_Control());
        EXPECT_FALSE(board.GetDesc().IsLocked());
        EXPECT_FALSE(device->IsOpen());
        EXPECT_FALSE(HasAlias("SERIALNB"));
        EXPECT_FALSE(HasAlias("ZKBUS_0_ISMASTER"));

        EXPECT_EQ(0, board.Clean().GetCode());
        EXPECT_EQ(cleansAfter, board.GetCleanCount());

        const int32_t creationsBefore = board.GetCreateCount();
        EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE, create().GetCode());
        EXPECT_EQ(creationsBefore + 1, board.GetCreateCount());
        board.SetCreateStatus(DDrStatus());
        ASSERT_EQ(0, create().GetCode());
        EXPECT_NE(nullptr, board.GetHW_Control());
        EXPECT_TRUE(HasAlias("ZKBUS_0_ISMASTER"));
        EXPECT_EQ(0, board.Clean().GetCode());
    }
}

TEST_F(BoardBase, PowerOffReturnsTheDeviceStatusAndOnRereadsIdentity)
{
    const std::unique_ptr<TestDevice> device = MakeDevice(8);
    device->SetNoSleep(true);
    TestBoard board(*device, m_ini, m_geoMap, 1);
    device->SetPowerStatus(MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS, board.PowerDevice(false).GetCode());
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS, board.PowerDevice(true).GetCode());
    device->SetPowerStatus(DDrStatus());
    EXPECT_EQ(0, board.PowerDevice(true).GetCode());
}

TEST_F(BoardBase, OptionsOfTheModel)
{
    const std::unique_ptr<TestDevice> device = MakeDevice(9);
    TestBoard board(*device, m_ini, m_geoMap, 1);
    int32_t present = 7;
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, board.GetHasOption("NO-SUCH-OPTION", &present));
    EXPECT_EQ(7, present);
    char text[256];
    EXPECT_EQ(0, board.GetEnabledOptionsInfo(text));
}

TEST_F(BoardBase, ListKeysBoardsByDeviceNumber)
{
    DDrBoardList list;
    EXPECT_EQ(nullptr, list.GetInstrAtPos(0));
    TestDevice* const first = TestFamilies::AddModule("KX823", 1, 1, 1, "VISA::A");
    TestDevice* const second = TestFamilies::AddModule("JR596", 2, 1, 2, "VISA::B");
    TestDevice::Setup unknownType;
    unknownType.boardType = 3;
    TestDevice* const third = TestFamilies::AddDevice(unknownType);
    DDrInstrId unused;
    DDrBoard* secondBoard = nullptr;
    DDrBoard* firstBoard = nullptr;
    ASSERT_EQ(0, list.Create(*second, unused, m_ini, m_geoMap, secondBoard).GetCode());
    ASSERT_EQ(0, list.Create(*first, unused, m_ini, m_geoMap, firstBoard).GetCode());
    DDrBoard* none = firstBoard;
    EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE, list.Create(*third, unused, m_ini, m_geoMap, none).GetCode());
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(2, list.GetSize());
    EXPECT_EQ(firstBoard, list.GetInstrAtPos(0));
    EXPECT_EQ(secondBoard, list.GetInstrAtPos(1));
    EXPECT_EQ(nullptr, list.GetInstrAtPos(2));
    EXPECT_EQ(nullptr, list.GetInstrAtPos(-1));

    DDrBoards found;
    list.GetInstrByResourceName("VISA::B", found);
    EXPECT_TRUE(found.empty());
    secondBoard->SetStatus(DDrBoard::InUse);
    list.GetInstrByResourceName("VISA::B", found);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(secondBoard, found.front());

    list.Destroy(firstBoard);
    EXPECT_EQ(1, list.GetSize());
    list.DestroyAll();
    EXPECT_EQ(0, list.GetSize());
}

// A board that the list finds no memory for goes with the failure: none is
// listed, none is left unfreed (LeakSanitizer at exit), and the list takes
// the board once memory is there. The same holds with the manager's log on,
// whose line of the made board finds no memory as well.
TEST_F(BoardBase, ABoardTheListFindsNoMemoryForGoesWithTheFailure)
{
    TestDevice* const device = TestFamilies::AddModule("KX823", 1, 1, 1, "VISA::A");
    DDrInstrId unused;
    for (const bool logged : {false, true}) {
        SCOPED_TRACE(logged ? "manager log on" : "manager log off");
        const std::optional<ManagerLogOn> log = logged ? std::make_optional<ManagerLogOn>() : std::nullopt;
        long number = 1;
        for (;; ++number) {
            DDrBoardList list;
            DDrBoard* board = nullptr;
            bool thrown = false;
            {
                const failing_allocations::FailingAllocations failing(number);
                try {
                    list.Create(*device, unused, m_ini, m_geoMap, board);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
            }
            if (!failing_allocations::failed) {
                list.DestroyAll();
                break;
            }
            EXPECT_TRUE(thrown) << "allocation " << number;
            EXPECT_EQ(nullptr, board) << "allocation " << number;
            EXPECT_EQ(0, list.GetSize()) << "allocation " << number;
            EXPECT_EQ(0, list.GetCount()) << "allocation " << number;
            list.DestroyAll();
        }
        EXPECT_GT(number, 1);
    }
    DDrBoardList list;
    DDrBoard* board = nullptr;
    ASSERT_EQ(0, list.Create(*device, unused, m_ini, m_geoMap, board).GetCode());
    EXPECT_EQ(board, list.GetInstrAtPos(0));
    list.DestroyAll();
}

// The cleanup after a failed open destroys the board it made when memory has
// run out: with the manager's log on, whose line of the destruction finds no
// memory, the board still goes and the list is empty.
TEST_F(BoardBase, ABoardDestroyedWithoutMemoryGoesWithTheManagerLogOn)
{
    TestDevice* const device = TestFamilies::AddModule("KX823", 1, 1, 1, "VISA::A");
    const ManagerLogOn log;
    DDrInstrId unused;
    DDrBoardList list;
    DDrBoard* board = nullptr;
    ASSERT_EQ(0, list.Create(*device, unused, m_ini, m_geoMap, board).GetCode());
    bool thrown = false;
    {
        const failing_allocations::FailingAllocations failing(1);
        try {
            list.DestroyAll();
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
    }
    EXPECT_FALSE(thrown);
    EXPECT_EQ(0, list.GetSize());
    EXPECT_EQ(0, list.GetCount());
    list.DestroyAll();
}

} // namespace

// An instrument that the list finds no memory for goes with the failure, its
// "Built" line with the manager's log on included: none is listed, its board
// is as before and nothing is left unfreed (LeakSanitizer at exit), and the
// list takes the instrument once memory is there.
TEST_F(BoardBase, AnInstrumentTheListFindsNoMemoryForGoesWithTheFailure)
{
    TestDevice* const device = TestFamilies::AddModule("KX823", 1, 1, 1, "VISA::A");
    DDrInstrId unused;
    DDrBoardList boards;
    DDrBoard* board = nullptr;
    ASSERT_EQ(0, boards.Create(*device, unused, m_ini, m_geoMap, board).GetCode());
    const DDrBoard::BoardStatus before = board->GetStatus();
    const ManagerLogOn log;
    DDrInstrList list;
    DDrInstr* instrument = nullptr;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { list.CreateInstrSingle(board, false, instrument, nullptr); },
        [&](long number) {
            EXPECT_EQ(nullptr, instrument) << "allocation " << number;
            EXPECT_EQ(0, list.GetSize(DDrInstrList::InterfaceGeneric)) << "allocation " << number;
            EXPECT_EQ(before, board->GetStatus()) << "allocation " << number;
        });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(instrument, list.GetInstrAtPos(DDrInstrList::InterfaceGeneric, 0));
    list.DestroyAll();
    boards.DestroyAll();
}

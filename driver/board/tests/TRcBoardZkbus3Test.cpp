#include <gtest/gtest.h>

#include "DDrManager.h"
#include "DDrSimOptions.h"
#include "MvStatusCodes.h"
#include "TRcBoardModel.h"
#include "TRcBoardZkbus3.h"
#include "TRcDesc.h"
#include "TRcZkbus2Config.h"
#include "TRcZkbusDetection.h"
#include "TestRcBoard.h"
#include "TestRcBoardConf.h"
#include "TestRcSetups.h"
#include "TestSimBoard.h"
#include "TestWiredTimebase.h"
#include "TestZkbus3Module.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zkbus3_test {

DDrSimOptions Options(const char* text)
{
    DDrSimOptions options;
    options.DecodeSimulatedOptionsString(text);
    return options;
}

TRcBoardConfA* MakeConf(const TRcDescBoardA&, const UTlIniFile&, UTlAttrList& list)
{
    return new TestRcBoardConf(list);
}

// The family's configuration hook for the detection, put back after.
class ConfHookInPlace
{
public:
    ConfHookInPlace() : m_previous(TRcBoardZkbus3::GetBoardConfHook())
    {
        TRcBoardZkbus3::SetBoardConfHook(&MakeConf);
    }
    ~ConfHookInPlace() { TRcBoardZkbus3::SetBoardConfHook(m_previous); }

private:
    TRcBoardZkbus3::BoardConfHook m_previous;
};

void BuildWithoutSyncBus(TRcDesc& desc)
{
    desc.BuildNewFrontend(2, 4);
    desc.BuildNewDigitizer(0, 1);
    desc.BuildNewTimebase(0, 105, 0);
    desc.BuildNewTrigger(0, 1);
    desc.BuildNewSupport(0);
}

TEST(TRcBoardZkbus3, BusIdentityFollowsTheBoardFace)
{
    TestZkbus3Module onBus;
    TestZkbus3Module offBus(DDrSimOptions(), &BuildWithoutSyncBus);
    TestZkbus3Module other;
    EXPECT_EQ(onBus.board.GetZKBusType(), 3);
    EXPECT_EQ(offBus.board.GetZKBusType(), 0);
    EXPECT_EQ(onBus.board.GetMaxNbrZkbusModules(), 1);
    EXPECT_EQ(offBus.board.GetMaxNbrZkbusModules(), 1);
    EXPECT_TRUE(onBus.board.IsZKBUSCompatibleWith(&other.board));
    EXPECT_FALSE(onBus.board.IsZKBUSCompatibleWith(&offBus.board)) << "no bus on the other";
    EXPECT_FALSE(onBus.board.IsZKBUSCompatibleWith(nullptr));
}

// The kernel driver's version word carries its major number in bits 15-8:
// the boards need major 2 on, whatever the minor.
TEST(TRcBoardZkbus3, KernelMajorVersions)
{
    struct Case
    {
        uint32_t word;
        bool compatible;
    };
    const Case cases[] = {{0x0100, false}, {0x01FF, false}, {0x0000, false},
                          {0x0200, true},  {0x0207, true},  {0x0300, true}};
    TestZkbus3Module module;
    for (const Case& c : cases) {
        module.GetSimBoard().kernelVersion = c.word;
        EXPECT_EQ(module.board.IsKernelCompatible(true), c.compatible) << std::hex << c.word;
        EXPECT_EQ(module.board.IsKernelCompatible(false), c.compatible) << std::hex << c.word;
    }
}

// Bits 31-16 are the version, bits 12-8 the function code; the keys match
// without regard to case and as prefixes, other keys go to the board base.
TEST(TRcBoardZkbus3, VersionWordAndInformationKeys)
{
    TestZkbus3Module module;
    ASSERT_LE(module.Create().GetSeverity(), 1);
    constexpr uint32_t word = (7u << 16) | (26u << 8) | 0xFFu | (0x5u << 13);
    module.GetSimBoard().registers[TRcBoardZkbus3::VersionAddress / 4 % TestSimBoard::Registers] = word;
    uint32_t full = 0;
    EXPECT_EQ(module.board.GetFullCPLDVersionInfo(&full).GetCode(), VI_SUCCESS);
    EXPECT_EQ(full, word);
    uint32_t function = 0;
    EXPECT_EQ(module.board.GetCPLDFunction(&function).GetCode(), VI_SUCCESS);
    EXPECT_EQ(function, 26u);
    int32_t version = 0;
    EXPECT_EQ(module.board.GetCPLDVersion(&version).GetCode(), VI_SUCCESS);
    EXPECT_EQ(version, 7);

    struct Case
    {
        const char* key;
        uint32_t value;
    };
    const Case cases[] = {{"MAINFIRMWAREFUNCTION", 26},
                          {"mainfirmwarefunction", 26},
                          {"MainFirmwareFunction 2", 26},
                          {"MAINFIRMWAREFULLVERSION", word},
                          {"mainFirmwareFullVersionOfTheBoard", word}};
    UTlAttrList list(1);
    const TestRcInstrSetup setup(list, dynamic_cast<const TRcDesc&>(module.board.GetDesc()));
    for (const Case& c : cases) {
        uint32_t out = 0xDEAD;
        EXPECT_EQ(module.board.GetInstrumentInfo(setup, nullptr, c.key, &out), VI_SUCCESS) << c.key;
        EXPECT_EQ(out, c.value) << c.key;
    }
}

TEST(TRcBoardZkbus3, OtherKeysGoToTheBoardBase)
{
    TestZkbus3Module module;
    ASSERT_LE(module.Create().GetSeverity(), 1);
    UTlAttrList list(1);
    const TestRcInstrSetup setup(list, dynamic_cast<const TRcDesc&>(module.board.GetDesc()));
    for (const char* key : {"TEMPERATURE", "MAINFIRMWARE", "CALTIME"}) {
        int32_t base = 0x55;
        int32_t answered = 0x66;
        EXPECT_EQ(module.board.GetInstrumentInfo(setup, nullptr, key, &answered),
                  module.board.TRcBoard::GetInstrumentInfo(setup, nullptr, key, &base))
            << key;
        EXPECT_EQ(answered, base) << key;
    }
}

// Without its registers (not created) the board neither locks nor reads a
// version; once created a simulated module is locked and unlocked whatever
// it reads back, and cleaning removes the registers again.
TEST(TRcBoardZkbus3, LockNeedsTheRegistersAndFollowsTheSimulatedModule)
{
    TestZkbus3Module module;
    EXPECT_EQ(module.board.AcqLock().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(module.board.AcqIsLocked());
    uint32_t word = 0;
    EXPECT_EQ(module.board.GetFullCPLDVersionInfo(&word).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(word, TRcBoardZkbus3::NoVersion);

    ASSERT_LE(module.Create().GetSeverity(), 1);
    EXPECT_EQ(module.board.AcqLock().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(module.board.AcqIsLocked());
    EXPECT_EQ(module.GetSimBoard().registers[TRcBoardZkbus3::AcqLockAddress / 4 % TestSimBoard::Registers],
              TRcBoardZkbus3::AcqLockPattern);
    module.GetSimBoard().registers[TRcBoardZkbus3::AcqLockAddress / 4 % TestSimBoard::Registers] = 0;
    EXPECT_EQ(module.board.AcqUnlock().GetCode(), VI_SUCCESS);
    EXPECT_FALSE(module.board.AcqIsLocked());
    EXPECT_NE(TRcBoardZkbus3::AcqLockPattern, 0u);

    EXPECT_LE(module.board.Clean().GetSeverity(), 1);
    EXPECT_EQ(module.board.AcqUnlock().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    word = 0;
    EXPECT_EQ(module.board.GetFullCPLDVersionInfo(&word).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(word, TRcBoardZkbus3::NoVersion);
}

TEST(TRcBoardZkbus3, TheBoardModelEntersTheSyncBus3Hooks)
{
    TRcBoardModel::Register();
    DDrManager::GetMasterHook master = nullptr;
    DDrManager::GetConnectedHook connected = nullptr;
    DDrManager::GetZkbusHooks(3, &master, &connected);
    EXPECT_EQ(master, &TRcBoardZkbus3::GetMaster);
    EXPECT_EQ(connected, &TRcBoardZkbus3::GetZKBUS3Connected);
}

TEST(TRcBoardZkbus3, MasterOfAChain)
{
    DDrBoards none;
    EXPECT_EQ(TRcBoardZkbus3::GetMaster(none), nullptr);
    TestZkbus3Module first;
    TestZkbus3Module second;
    DDrBoards boards{&first.board, &second.board};
    const int32_t position = TRcZkbus2Config::GetZKBus2MasterPos(first.board.GetBoardDesc(), 2);
    EXPECT_EQ(TRcBoardZkbus3::GetMaster(boards), boards[position > 0 ? position : 0]);
    DDrBoards alone{&second.board};
    EXPECT_EQ(TRcBoardZkbus3::GetMaster(alone), &second.board);
    TestRcBoard other(0);
    DDrBoards foreign{&other};
    EXPECT_EQ(TRcBoardZkbus3::GetMaster(foreign), nullptr);
}

// Two modules side by side under the simulation's sync bus, the second at
// the left of the first (made first).
class TRcBoardZkbus3Detection : public testing::Test
{
protected:
    TRcBoardZkbus3Detection() : second(Options("ZKBUSSIM")), first(Options("ZKBUSSIM")) {}

    bool Cleaned(TestZkbus3Module& module) { return module.board.GetHW_Control() == nullptr; }

    ConfHookInPlace hook;
    TestZkbus3Module second;
    TestZkbus3Module first;
};

TEST_F(TRcBoardZkbus3Detection, OneCandidateIsAloneAndCleaned)
{
    DDrBoards candidates{&first.board};
    DDrBoards connected;
    EXPECT_LE(TRcBoardZkbus3::GetZKBUS3Connected(DDrSimOptions(), candidates, connected).GetSeverity(), 1);
    EXPECT_EQ(connected, DDrBoards{&first.board});
    EXPECT_TRUE(candidates.empty());
    EXPECT_TRUE(Cleaned(first));
    EXPECT_EQ(first.board.nbrLoads, 0);
}

TEST_F(TRcBoardZkbus3Detection, TwoModulesNotWired)
{
    ASSERT_EQ(first.board.GetPosInCrate() - second.board.GetPosInCrate(), 1);
    DDrBoards candidates{&first.board, &second.board};
    DDrBoards connected;
    EXPECT_EQ(TRcBoardZkbus3::GetZKBUS3Connected(DDrSimOptions(), candidates, connected).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(connected, DDrBoards{&first.board});
    EXPECT_EQ(candidates, DDrBoards{&second.board});
    EXPECT_TRUE(Cleaned(first));
    EXPECT_TRUE(Cleaned(second));
    // Loaded for the left side, the right side and the restoration.
    EXPECT_EQ(first.board.nbrLoads, 3);
    EXPECT_EQ(second.board.nbrLoads, 3);
}

// Wired and contiguous at the left, the candidate would join, but a chain
// holds one module: too many devices, and the candidate stays out.
TEST_F(TRcBoardZkbus3Detection, AWiredNeighbourMakesTooManyDevices)
{
    first.board.WireTo(second.board);
    DDrBoards candidates{&first.board, &second.board};
    DDrBoards connected;
    EXPECT_EQ(TRcBoardZkbus3::GetZKBUS3Connected(DDrSimOptions(), candidates, connected).GetCode(),
              MORVANE_ERROR_TOO_MANY_DEVICES);
    EXPECT_EQ(connected, DDrBoards{&first.board});
    EXPECT_EQ(candidates, DDrBoards{&second.board});
    EXPECT_TRUE(Cleaned(first));
    EXPECT_TRUE(Cleaned(second));
}

// Wired at the left but further away than the candidates reach: not
// contiguous (which outranks the full chain).
TEST_F(TRcBoardZkbus3Detection, AWiredModuleOutOfReachIsNotContiguous)
{
    TestZkbus3Module farLeft(Options("ZKBUSSIM"));
    TestZkbus3Module middle(Options("ZKBUSSIM"));
    TestZkbus3Module right(Options("ZKBUSSIM"));
    ASSERT_EQ(right.board.GetPosInCrate() - farLeft.board.GetPosInCrate(), 2);
    right.board.WireTo(farLeft.board);
    DDrBoards candidates{&right.board, &farLeft.board};
    DDrBoards connected;
    EXPECT_EQ(TRcBoardZkbus3::GetZKBUS3Connected(DDrSimOptions(), candidates, connected).GetCode(),
              MORVANE_ERROR_MODULES_NOT_CONTIGUOUS);
    EXPECT_EQ(connected, DDrBoards{&right.board});
    EXPECT_EQ(candidates, DDrBoards{&farLeft.board});
}

TEST_F(TRcBoardZkbus3Detection, ConnectionQuery)
{
    EXPECT_FALSE(first.board.ZKBUSConnectionExistWith(nullptr, DDrSimOptions()));
    TestRcBoard other(0);
    EXPECT_FALSE(first.board.ZKBUSConnectionExistWith(&other, DDrSimOptions()));
    EXPECT_FALSE(first.board.ZKBUSConnectionExistWith(&second.board, Options("ZKBUSSIM,ZKBUSSIMNOCONNECT")));
    // The answer is true whenever the detection ran.
    EXPECT_TRUE(first.board.ZKBUSConnectionExistWith(&second.board, DDrSimOptions()));
    EXPECT_TRUE(Cleaned(first));
    EXPECT_TRUE(Cleaned(second));
}

// Every pass reads both modules, forces two triggers and sleeps after each;
// a watcher that sees every first trigger is connected.
TEST_F(TRcBoardZkbus3Detection, TriggerConnectionTest)
{
    ASSERT_LE(first.Create().GetSeverity(), 1);
    ASSERT_LE(second.Create().GetSeverity(), 1);
    bool connected = true;
    EXPECT_EQ(TRcBoardZkbus3::IsZKBUS3TrigConnected(&first.board, &second.board, &connected).GetCode(),
              VI_SUCCESS);
    EXPECT_FALSE(connected);
    auto& timebase = dynamic_cast<TestWiredTimebase&>(*first.board.GetTimebaseCntrl());
    EXPECT_EQ(timebase.nbrForced, 22);
    first.board.WireTo(second.board);
    first.board.clockMode = TRcZkbusDetection::ModeMasterToLeft;
    EXPECT_EQ(TRcBoardZkbus3::IsZKBUS3TrigConnected(&first.board, &second.board, &connected).GetCode(),
              VI_SUCCESS);
    EXPECT_TRUE(connected);
    EXPECT_EQ(TRcBoardZkbus3::IsZKBUS3TrigConnected(&second.board, &first.board, &connected).GetCode(),
              VI_SUCCESS);
    EXPECT_FALSE(connected) << "the wire goes one way";
    EXPECT_EQ(TRcBoardZkbus3::IsZKBUS3TrigConnected(nullptr, &first.board, &connected).GetCode(),
              VI_ERROR_PARAMETER1);
}

} // namespace zkbus3_test

namespace zkbus3_test {

// The detection's table holds 20 boards: a candidate beyond is neither
// created nor loaded nor tested, and stays in the group.
TEST(TRcBoardZkbus3DetectionTable, CandidatesBeyondTheTableTakeNoPart)
{
    ConfHookInPlace hook;
    std::vector<std::unique_ptr<TestZkbus3Module>> modules;
    DDrBoards candidates;
    for (size_t index = 0; index <= TRcZkbusDetection::MaxDetectedBoards; ++index) {
        modules.push_back(std::make_unique<TestZkbus3Module>(Options("ZKBUSSIM")));
        candidates.push_back(&modules.back()->board);
    }
    DDrBoards connected;
    EXPECT_LE(TRcBoardZkbus3::GetZKBUS3Connected(DDrSimOptions(), candidates, connected).GetSeverity(), 1);
    EXPECT_EQ(connected, DDrBoards{&modules.front()->board});
    EXPECT_EQ(candidates.size(), TRcZkbusDetection::MaxDetectedBoards);
    EXPECT_EQ(modules[1]->board.nbrLoads, 3);
    EXPECT_EQ(modules.back()->board.nbrLoads, 0);
}

} // namespace zkbus3_test

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "DDrManagerHolder.h"
#include "DDrStatus.h"
#include "LockedInstrumentPtrT.h"
#include "LookPause.h"
#include "MvStatusCodes.h"
#include "TestFamilies.h"
#include "TestInstr.h"

namespace {

// A close-all C function: under the init mutex, close the family's
// instruments and delete the manager when nothing is left.
int32_t CloseAllAsTheCFunctionDoes(DDrInstrList::InterfaceType type = DDrInstrList::InterfaceGeneric)
{
    DDrManager::Lock();
    int32_t deleted = 0;
    if (DDrMgrExist()) {
        const DDrManagerHolder manager;
        manager->CloseAll(type);
        if (manager->GetNbrUsedDevices() == 0 && DDrMgrDelete().GetCode() == 0) {
            deleted = 1;
        }
    }
    DDrManager::Unlock();
    return deleted;
}

class ManagerLifetime : public ::testing::Test
{
protected:
    TestFamilies m_families;
};

// Look-ups run in several threads while another closes all and deletes the
// manager again and again: a look-up never reaches a deleted manager.
TEST_F(ManagerLifetime, LookUpsNeverReachAManagerThatCloseAllDeletes)
{
    constexpr int32_t LookUpThreads = 3;
    constexpr int32_t Rounds = 300;
    std::atomic<bool> stop{false};
    std::atomic<int32_t> lookUps{0};
    std::vector<std::thread> threads;
    for (int32_t index = 0; index < LookUpThreads; ++index) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                LockedInstrumentPtrT<DDrInstr> const instrument(0x5555);
                EXPECT_EQ(nullptr, instrument.GetInstr());
                lookUps.fetch_add(1);
            }
        });
    }
    int32_t deletions = 0;
    for (int32_t round = 0; round < Rounds; ++round) {
        // Each round starts once the look-ups have made a manager again.
        while (!DDrMgrExist()) {
            LookPause::Take();
        }
        deletions += CloseAllAsTheCFunctionDoes();
    }
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_GT(deletions, 0);
    EXPECT_GT(lookUps.load(), 0);
}

// A held manager outlives a close-all in another thread, which reports the
// hold; the next close-all after the release deletes it.
TEST_F(ManagerLifetime, AHeldManagerStaysUntilReleased)
{
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    DDrManager* seen = nullptr;
    std::thread holder([&] {
        DDrManagerHolder const manager;
        seen = manager.Get();
        held = true;
        while (!release.load()) {
            LookPause::Take();
        }
        EXPECT_EQ(nullptr, manager->GetDDrP(0x5555));
    });
    while (!held.load()) {
        LookPause::Take();
    }
    DDrManager::Lock();
    EXPECT_EQ(MORVANE_WARN_INSTRUMENT_IN_USE, DDrMgrDelete().GetCode());
    EXPECT_TRUE(DDrMgrExist());
    EXPECT_EQ(seen, DDrMgr());
    DDrManager::Unlock();
    release = true;
    holder.join();
    EXPECT_EQ(1, CloseAllAsTheCFunctionDoes());
    EXPECT_FALSE(DDrMgrExist());
}

// A close-all that closes every instrument frees every board; when a hold in
// another thread keeps the manager, the module still in its crate opens again
// on it, as it does on the manager made after a deletion.
TEST_F(ManagerLifetime, AModuleOpensAgainOnAManagerThatAHoldKeptThroughCloseAll)
{
    TestFamilies::AddModule("KX823", 1, 1, 1);
    uint32_t handle = 0;
    ASSERT_EQ(
        0, DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=0", &handle).GetCode());
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        DDrManagerHolder const manager;
        held = true;
        while (!release.load()) {
            LookPause::Take();
        }
    });
    while (!held.load()) {
        LookPause::Take();
    }
    EXPECT_EQ(0, CloseAllAsTheCFunctionDoes());
    release = true;
    holder.join();
    ASSERT_TRUE(DDrMgrExist());
    EXPECT_EQ(0, DDrMgr()->GetBoardList().GetSize());

    EXPECT_EQ(
        0, DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=0", &handle).GetCode());
    EXPECT_NE(nullptr, TestFamilies::Instr(static_cast<int32_t>(handle)));
    EXPECT_EQ(1, CloseAllAsTheCFunctionDoes());
}

// The service functions search the device layer before any manager does: the
// manager made next finds the modules the layer holds and opens them.
TEST_F(ManagerLifetime, AManagerOpensTheModulesOfALayerSearchedBeforeIt)
{
    TestFamilies::AddModule("KX823", 1, 1, 1);
    CloseAllAsTheCFunctionDoes();
    ASSERT_FALSE(DDrMgrExist());
    ASSERT_LE(DDrIOInterface::Get()->FindDevices(DDrIOInterface::FindAll).GetSeverity(), 1);
    uint32_t handle = 0;
    EXPECT_EQ(
        0, DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=0", &handle).GetCode());
    EXPECT_NE(nullptr, TestFamilies::Instr(static_cast<int32_t>(handle)));
    EXPECT_EQ(1, CloseAllAsTheCFunctionDoes());
}

// Deleting the manager while the system is powered off lets the other
// threads in again: the next manager starts powered on.
TEST_F(ManagerLifetime, DeletionWhilePoweredOffReleasesWaitingThreads)
{
    ASSERT_EQ(0, DDrMgr()->MvDrv_PowerSystem(0, 0).GetCode());
    std::atomic<bool> lookedUp{false};
    std::thread waiting([&] {
        LockedInstrumentPtrT<DDrInstr> const instrument(0x5555);
        lookedUp = true;
    });
    EXPECT_EQ(1, CloseAllAsTheCFunctionDoes());
    waiting.join();
    EXPECT_TRUE(lookedUp.load());
    EXPECT_EQ(1, DDrMgr()->GetPowerState());
}

// The time-to-digital converter (device type 4) is not listed for the
// digitizer family, the digitizer and generator module (device type 3) is.
TEST_F(ManagerLifetime, CloseAllOfOneFamilyKeepsTheBoardsAndTheManager)
{
    TestFamilies::AddModule("KX823", 1, 1, 1);
    TestFamilies::AddModule("NF866", 2, 1, 2);
    TestFamilies::AddModule("JR596", 3, 1, 3);
    uint32_t handles[3] = {};
    const struct
    {
        DDrInstrList::InterfaceType type;
        const char* resource;
    } opens[] = {{DDrInstrList::InterfaceDigitizer, "PCI::INSTR0"},
                 {DDrInstrList::InterfaceDigitizer, "PCI::INSTR1"},
                 {DDrInstrList::InterfaceTdc, "PCI::INSTR0"}};
    for (std::size_t index = 0; index < std::size(opens); ++index) {
        ASSERT_EQ(0, DDrMgr()
                         ->InitDDr(opens[index].type, opens[index].resource, 0, "cal=0", &handles[index])
                         .GetCode());
    }

    EXPECT_EQ(0, CloseAllAsTheCFunctionDoes(DDrInstrList::InterfaceDigitizer));
    ASSERT_TRUE(DDrMgrExist());
    EXPECT_EQ(nullptr, TestFamilies::Instr(static_cast<int32_t>(handles[0])));
    EXPECT_EQ(nullptr, TestFamilies::Instr(static_cast<int32_t>(handles[1])));
    EXPECT_EQ(0, DDrMgr()->GetInstrList().GetSize(DDrInstrList::InterfaceDigitizer));
    const TestInstr* const converter = TestFamilies::Instr(static_cast<int32_t>(handles[2]));
    ASSERT_NE(nullptr, converter);
    EXPECT_TRUE(converter->IsReady());
    EXPECT_EQ(1, DDrMgr()->GetNbrUsedDevices());
    EXPECT_EQ(3, DDrMgr()->GetBoardList().GetSize());

    EXPECT_EQ(1, CloseAllAsTheCFunctionDoes(DDrInstrList::InterfaceTdc));
    EXPECT_FALSE(DDrMgrExist());
}

// A close-all that leaves an instrument of another family frees the closed
// simulated modules' boards and devices, as a close does: opens of simulated
// modules, each closed by a close-all, never fill the board list.
TEST_F(ManagerLifetime, CloseAllThatLeavesAnInstrumentFreesTheClosedSimulatedModules)
{
    TestFamilies::AddModule("JR596", 3, 1, 3);
    uint32_t converter = 0;
    ASSERT_EQ(0,
              DDrMgr()->InitDDr(DDrInstrList::InterfaceTdc, "PCI::INSTR0", 0, "cal=0", &converter).GetCode());
    const uint32_t devices = DDrIOInterface::Get()->GetNbrOfDevices();
    const int32_t boards = DDrMgr()->GetBoardList().GetSize();
    uint32_t handles[2] = {};
    for (int32_t round = 0; round <= DDrManager::MaxBoards; ++round) {
        for (uint32_t& handle : handles) {
            ASSERT_EQ(0, DDrMgr()
                             ->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::KX823", 0,
                                       "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle)
                             .GetCode())
                << round;
        }
        ASSERT_EQ(0, CloseAllAsTheCFunctionDoes(DDrInstrList::InterfaceDigitizer)) << round;
        ASSERT_EQ(devices, DDrIOInterface::Get()->GetNbrOfDevices()) << round;
        ASSERT_EQ(boards, DDrMgr()->GetBoardList().GetSize()) << round;
    }
    EXPECT_EQ(nullptr, TestFamilies::Instr(static_cast<int32_t>(handles[0])));
    ASSERT_NE(nullptr, TestFamilies::Instr(static_cast<int32_t>(converter)));
    EXPECT_EQ(1, CloseAllAsTheCFunctionDoes(DDrInstrList::InterfaceTdc));
}

} // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "EnvironmentVariableHold.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TestFamilies.h"
#include "TestTempFolder.h"

namespace {

constexpr const char* SimulationOptions = "simulate=1,CalSim=1,Cal=0,NoSleep=1";

// Threads make calls whose call lines and status lines go to the driver log,
// and read driver-wide attributes, while this one makes a manager and
// closes all again and again, each time deleting the manager and the device
// layer with the log: no thread's line or attribute reaches a log that is
// being freed. With the API lines on (the callback channel formats every
// line, with no callback to call), the threads queue on the log's mutex.
TEST(MorvnCloseAll, NeverFreesTheLogUnderAnotherThreadsCall)
{
    const EnvironmentVariableHold apiLines("MVDRV_APISPY", "1");
    const EnvironmentVariableHold callbackChannel("MVDRV_SPYCBK", "1");
    const TestFamilies families;
    constexpr int32_t Threads = 6;
    constexpr int32_t Rounds = 400;
    constexpr ViSession NoInstrument = 0x12345;
    constexpr ViSession DriverWide = 0xFFFFFFFFu;
    // A deletion needs a close-all that lands while no thread is inside a
    // call, which the scheduler may not give within the rounds: the threads
    // go on past them until one has been seen, within a generous bound.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::atomic<bool> deleted{false};
    std::atomic<int32_t> running{Threads};
    std::vector<std::thread> threads;
    for (int32_t index = 0; index < Threads; ++index) {
        threads.emplace_back([&] {
            for (int32_t round = 0;
                 round < Rounds || (!deleted.load() && std::chrono::steady_clock::now() < limit); ++round) {
                ViInt32 value = 0;
                EXPECT_EQ(Morvn_getNbrChannels(NoInstrument, &value), VI_ERROR_PARAMETER1);
                EXPECT_EQ(Morvn_getAttributeLong(0, 0, "logApiEnabled", &value), VI_SUCCESS);
                char text[64] = {};
                EXPECT_EQ(Morvn_getAttributeString(0, 0, "VERSIONSVN", text, sizeof text), VI_SUCCESS);
                EXPECT_EQ(MorvnD1_getAttrString(DriverWide, 0, "VERSIONSVN", text, sizeof text), VI_SUCCESS);
            }
            running.fetch_sub(1);
        });
    }
    int32_t deletions = 0;
    while (running.load() > 0) {
        ViInt32 count = 0;
        Morvn_getNbrInstruments(&count);
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
        if (!DDrMgrExist()) {
            ++deletions;
            deleted = true;
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_GT(deletions, 0);
}

// Another thread's call on an instrument has returned, and this thread learns
// of it through nothing that orders memory (a relaxed flag): a close or a
// close-all that finds the instrument unused and frees it must also see all
// that call did inside it, or the instrument is torn down under writes it may
// not yet see (a race ThreadSanitizer reports).
TEST(MorvnCloseAll, FreesAnInstrumentOnlyAfterWhatItsLastCallerDidInsideIt)
{
    const std::vector<std::pair<const char*, ViStatus (*)(ViSession)>> closes = {
        {"Morvn_close", &Morvn_close},
        {"Morvn_closeAll", [](ViSession) { return Morvn_closeAll(); }},
    };
    for (const auto& [name, close] : closes) {
        ViSession handle = 0;
        const ViStatus open = Morvn_InitWithOptions("PCI::KX823", 0, 0, SimulationOptions, &handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << name;
        ASSERT_NE(handle, 0u) << name;
        std::atomic<bool> returned{false};
        ViStatus callStatus = VI_ERROR_PARAMETER2;
        std::thread caller([&] {
            ViInt32 channels = 0;
            callStatus = Morvn_getNbrChannels(handle, &channels);
            returned.store(true, std::memory_order_relaxed);
        });
        while (!returned.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        EXPECT_EQ(close(handle), VI_SUCCESS) << name;
        caller.join();
        EXPECT_EQ(callStatus, VI_SUCCESS) << name;
    }
}

// The trap of an open whose error is not critical: a simulated KX996 that
// finds no bit file answers 0xBFFA4800 with a working handle, which the caller
// closes. Each close takes the simulated module's device along.
TEST(MorvnCloseAll, HandlesOfOpensWithErrorsThatAreNotCriticalCloseAndLeaveNoDevice)
{
    // An ini file of the environment could name a folder with the bit file.
    const TestTempFolder empty;
    const EnvironmentVariableHold iniFolder("MorvaneDxDir", empty.Path().c_str());
    DDrMgrDelete();
    DDrIOInterface::Delete(false);
    // The discovery's own status (no kernel module) would outrank the first
    // open's.
    ViInt32 count = 0;
    Morvn_getNbrInstruments(&count);
    constexpr int32_t Opens = 200;
    for (int32_t round = 0; round < Opens; ++round) {
        ViSession handle = 0;
        const ViStatus open = Morvn_InitWithOptions("PCI::KX996", 0, 0, SimulationOptions, &handle);
        ASSERT_EQ(open, MORVANE_ERROR_FILE_NOT_FOUND) << round;
        ASSERT_NE(handle, 0u) << round;
        if (round == 0) {
            ViInt32 channels = 0;
            EXPECT_EQ(Morvn_getNbrChannels(handle, &channels), VI_SUCCESS);
            EXPECT_GT(channels, 0);
        }
        ASSERT_EQ(Morvn_close(handle), VI_SUCCESS) << round;
    }
    EXPECT_EQ(DDrIOInterface::Get()->GetNbrOfDevices(), 0u);
    EXPECT_EQ(DDrMgr()->GetNbrUsedDevices(), 0);
    EXPECT_EQ(DDrMgr()->GetBoardList().GetSize(), 0);
    EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
}

// An option may have a one-module instrument act as a chain of modules on the
// synchronisation bus: closed, it still takes the simulated module its open
// made along, or the module would stay, give the closed handle a new
// instrument at the next count and fill the board list open after open.
TEST(MorvnCloseAll, AClosedOneModuleInstrumentTakesItsSimulatedModuleAlongWhateverItsOptions)
{
    const char* const extraOptions[] = {"", ",ZKBUS1TEST=1", ",zkbus1test=VI_TRUE"};
    for (const char* extra : extraOptions) {
        ViInt32 before = 0;
        Morvn_getNbrInstruments(&before);
        const int32_t boardsBefore = DDrMgr()->GetBoardList().GetSize();
        ViSession handle = 0;
        const std::string options = std::string(SimulationOptions) + extra;
        const ViStatus open = Morvn_InitWithOptions("PCI::KX823", 0, 0, options.c_str(), &handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << extra;
        ASSERT_EQ(Morvn_close(handle), VI_SUCCESS) << extra;
        EXPECT_EQ(DDrMgr()->GetBoardList().GetSize(), boardsBefore) << extra;
        ViInt32 after = 0;
        Morvn_getNbrInstruments(&after);
        EXPECT_EQ(after, before) << extra;
        EXPECT_EQ(Morvn_close(handle), VI_ERROR_PARAMETER1) << extra;
    }
}

} // namespace

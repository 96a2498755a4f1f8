#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

#include "MorvnLibraryFixture.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

namespace {

using MorvnSimulatedOpen = MorvnLibraryFixture;

// The first open of a simulated module with its lock switched off leaves the
// lock free: an open of the same module from another thread, the lock on,
// finds it unused and gives the same instrument.
TEST_F(MorvnSimulatedOpen, TheLockSwitchedOffAtTheFirstOpenIsLeftFree)
{
    // A lock the first open kept would make the second wait for ever.
    alarm(60);
    ViSession first = 0;
    ASSERT_EQ(
        Morvn_InitWithOptions("PCI::KX858", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1,Mutex=0", &first),
        VI_SUCCESS);
    ViStatus again = VI_SUCCESS;
    ViSession second = 0;
    std::thread([&] {
        again = Morvn_InitWithOptions("PCI::INSTR0", 0, 0, "Cal=0,NoSleep=1", &second);
    }).join();
    EXPECT_EQ(again, VI_SUCCESS);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Morvn_close(first), VI_SUCCESS);
    alarm(0);
}

} // namespace

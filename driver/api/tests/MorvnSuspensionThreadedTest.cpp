#include <gtest/gtest.h>

#include "DDrInstr.h"
#include "LockedInstrumentPtrT.h"
#include "MvDrvGeneric.h"
#include "MvG4Fixture.h"
#include "MvStatusCodes.h"

#include <atomic>
#include <string>
#include <thread>

// The calibration cancel reaches an instrument without its lock, so that it
// gets to a calibration running on another thread; it still tells a
// suspended instrument by its modules' devices, which a call holding the
// lock on another thread closes and opens again meanwhile.
namespace {

class MorvnSuspensionThreaded : public MvG4Fixture, public testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        EnterFolder({"NF866DefaultFPGA1", "ZNT8966FPGA1", "ZNT8966FPGA2", "ZNT8966FPGA2EnhDPU",
                     "ZNT8966FPGA2L25", "ZNT8966FPGA3"});
        MvDrvLibrary::Register();
    }

    static void WaitFor(const std::atomic<bool>& flag)
    {
        while (!flag.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
    }
};

// The flags are relaxed on purpose: nothing but the driver's own locks may
// order the suspension before the cancel's look at the devices.
TEST_P(MorvnSuspensionThreaded, ACancelBesideASuspensionOnAnotherThreadSeesTheInstrumentSuspended)
{
    ViSession handle = 0;
    const ViStatus open = Morvn_InitWithOptions((std::string("PCI::") + GetParam()).c_str(), 0, 0,
                                                "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    std::atomic<bool> suspended{false};
    std::atomic<bool> cancelled{false};
    std::thread user([&] {
        const LockedInstrumentPtrT<DDrInstr> instrument(static_cast<int32_t>(handle));
        EXPECT_EQ(instrument->MvDrv_suspendControl(true).GetCode(), VI_SUCCESS);
        suspended.store(true, std::memory_order_relaxed);
        WaitFor(cancelled);
        EXPECT_EQ(instrument->MvDrv_resumeControl().GetCode(), VI_SUCCESS);
    });
    WaitFor(suspended);
    EXPECT_EQ(Morvn_calibrateCancel(handle), MORVANE_ERROR_INVALID_HANDLE);
    cancelled.store(true, std::memory_order_relaxed);
    user.join();
    EXPECT_EQ(Morvn_calibrateCancel(handle), VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Families, MorvnSuspensionThreaded,
                         testing::Values("KX823", "JR596", "NF866", "ZNT8966"));

} // namespace

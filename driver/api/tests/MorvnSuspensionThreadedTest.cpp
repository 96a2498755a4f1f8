#include <gtest/gtest.h>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "KernelModule.h"
#include "LockedInstrumentPtrT.h"
#include "MorvnLibraryFixture.h"
#include "MvDrvGeneric.h"
#include "MvG4Fixture.h"
#include "MvStatusCodes.h"
#include "TestGltCrate.h"
#include "TestKmodPort.h"
#include "TestKmodRig.h"
#include "TestWaitClock.h"

#include <atomic>
#include <string>
#include <thread>

// The calibration cancel reaches an instrument without its lock, so that it
// gets to a calibration running on another thread; it still tells a
// suspended instrument by its modules' devices, which a call holding the
// lock on another thread closes and opens again meanwhile.
namespace {

void WaitFor(const std::atomic<bool>& flag)
{
    while (!flag.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
}

// Another thread enters the instrument, suspends it and stays inside while
// the cancel runs. The flags are relaxed on purpose: nothing but the
// driver's own locks may order the suspension before the cancel's look at
// the devices.
void ExpectTheCancelToSeeTheSuspension(ViSession handle)
{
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

class MorvnSuspensionThreaded : public MvG4Fixture, public testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        EnterFolder({"NF866DefaultFPGA1", "ZNT8966FPGA1", "ZNT8966FPGA2", "ZNT8966FPGA2EnhDPU",
                     "ZNT8966FPGA2L25", "ZNT8966FPGA3"});
        MvDrvLibrary::Register();
    }
};

TEST_P(MorvnSuspensionThreaded, ACancelBesideASuspensionOnAnotherThreadSeesTheInstrumentSuspended)
{
    ViSession handle = 0;
    const ViStatus open = Morvn_InitWithOptions((std::string("PCI::") + GetParam()).c_str(), 0, 0,
                                                "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    ExpectTheCancelToSeeTheSuspension(handle);
}

INSTANTIATE_TEST_SUITE_P(Families, MorvnSuspensionThreaded,
                         testing::Values("KX823", "JR596", "NF866", "ZNT8966"));

// A module behind the kernel module keeps its open state in the kernel
// module's descriptor table.
class MorvnKernelModuleSuspensionThreaded : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), 0);
        m_kernel.AddModule(TestKmodRig::MakeModule(0));
        DDrIOInterface::Get()->SetKernelModulePort(m_port);
    }
    void TearDown() override
    {
        Morvn_closeAll();
        DDrIOInterface::Delete(false);
    }

    const TestWaitClock m_clock;
    kmod::KernelModule m_kernel{kmod::KernelModule::Layout::SingleNode};
    TestKmodPort m_port{m_kernel};
};

TEST_F(MorvnKernelModuleSuspensionThreaded, ACancelBesideASuspensionOnAnotherThreadSeesTheInstrumentSuspended)
{
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0", &handle), VI_SUCCESS);
    ExpectTheCancelToSeeTheSuspension(handle);
}

// A module in a VME crate keeps its open state in its VME device.
TEST(MorvnVmeSuspensionThreaded, ACancelBesideASuspensionOnAnotherThreadSeesTheInstrumentSuspended)
{
    const TestGltCrate crate("FRT3066", 3418, vmemodel::Glt9066Card::Mezzanine::Qw1066);
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    ExpectTheCancelToSeeTheSuspension(handle);
}

// The system's power-on looks for hibernating instruments without their
// locks: a call that entered an instrument before the power-off stays in it,
// the power-off skips the instrument as used, and the call then makes its
// boards again under the lock (a reset). The flags are relaxed for the same
// reason as above.
using MorvnPowerSystemThreaded = MorvnLibraryFixture;

TEST_F(MorvnPowerSystemThreaded, APowerCycleBesideAResetOnAnotherThreadLeavesTheResetInstrumentWorking)
{
    ViSession handle = 0;
    const ViStatus open = Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                                "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    std::atomic<bool> entered{false};
    std::atomic<bool> poweredOn{false};
    std::thread user([&] {
        const LockedInstrumentPtrT<DDrInstr> instrument(static_cast<int32_t>(handle));
        entered.store(true, std::memory_order_relaxed);
        WaitFor(poweredOn);
        EXPECT_EQ(instrument->ResetAndReinit(false).GetCode(), VI_SUCCESS);
    });
    WaitFor(entered);
    EXPECT_EQ(Morvn_powerSystem(0, 0), MORVANE_WARN_INSTRUMENT_IN_USE);
    EXPECT_EQ(Morvn_powerSystem(1, 0), VI_SUCCESS);
    poweredOn.store(true, std::memory_order_relaxed);
    user.join();
    ViInt32 channels = 0;
    EXPECT_EQ(Morvn_getNbrChannels(handle, &channels), VI_SUCCESS);
    EXPECT_GT(channels, 0);
    EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
}

} // namespace

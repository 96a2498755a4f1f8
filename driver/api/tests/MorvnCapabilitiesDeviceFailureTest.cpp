#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DDrIOCtl.h"
#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Config.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"

// The capabilities of the sync-bus-2 modules, read at each making of their
// board, on a simulated module that refuses the request a test names.
namespace morvn_capabilities_device_failure_test {

// The one read of "Board Capabilities" a making of the board sends.
const std::vector<uint32_t> CapabilitiesRead = {1, 1, DDR_READ_DEV_FIXED | 0x31C, 1};

// The mode flag of the acquisition into several memory banks (SAR).
constexpr ViInt32 BankFlag = 10;

class MorvnCapabilitiesDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardKXxxx>
{
protected:
    void SetUp() override
    {
        Enter(DDrDeviceSim::OtherFamilies,
              {"FRT3066_FRT1066_FRT9566FPGA1", "FRT3066_FRT1066_FRT9566FPGA2", "FRT3066_FRT1066_FRT9566FPGA3",
               "QNT8677FPGA1", "QNT8677FPGA2", "QNT8677FPGA3"});
    }

    // A bank setup: the flag and two banks, each taken as asked.
    static void ExpectBanksOffered(ViSession handle)
    {
        ViInt32 sar = -1;
        EXPECT_EQ(Morvn_getInstrumentInfo(handle, "HasSAR", &sar), VI_SUCCESS);
        EXPECT_EQ(sar, 1);
        EXPECT_EQ(MorvnD1_configMode(handle, 0, 0, BankFlag), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configMemoryEx(handle, 0, 256, 1, 2, 0), VI_SUCCESS);
        ViUInt32 high = 0;
        ViUInt32 low = 0;
        ViInt32 segments = 0;
        ViInt32 banks = 0;
        ViInt32 flags = -1;
        ASSERT_EQ(MorvnD1_getMemoryEx(handle, &high, &low, &segments, &banks, &flags), VI_SUCCESS);
        EXPECT_EQ(banks, 2);
        ViInt32 mode = -1;
        ViInt32 modifier = -1;
        ASSERT_EQ(MorvnD1_getMode(handle, &mode, &modifier, &flags), VI_SUCCESS);
        EXPECT_EQ(flags, BankFlag);
        ASSERT_EQ(MorvnD1_configMode(handle, 0, 0, 0), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_configMemoryEx(handle, 0, 256, 1, 1, 0), VI_SUCCESS);
    }
};

// A reset makes the board again, and the board reads the module's
// capabilities again, without minding the read's status. The capabilities
// are the module's own: a read the module refused tells nothing of them,
// and the module keeps the bank acquisition it offered before, where the
// reset answered success and left a module taken for one without banks,
// which adapted the flag and the banks of every bank setup away.
TEST_F(MorvnCapabilitiesDeviceFailure, AResetWhoseCapabilitiesReadTheModuleRefusedKeepsTheModulesBanks)
{
    for (const char* model : {"KX858", "KX388", "UNQVK", "FRT3066", "QNT8677"}) {
        SCOPED_TRACE(model);
        Morvn_closeAll();
        ViSession handle = 0;
        const ViStatus open = Morvn_InitWithOptions((std::string("PCI::") + model).c_str(), 0, 0,
                                                    "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        ASSERT_NO_FATAL_FAILURE(ExpectBanksOffered(handle));

        TestFailingDeviceRequests::requestCounted = CapabilitiesRead;
        TestFailingDeviceRequests::requestsToFail = 1;
        EXPECT_EQ(Morvn_reset(handle), VI_SUCCESS);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the capabilities were never read";
        TestFailingDeviceRequests::requestCounted.clear();
        ExpectBanksOffered(handle);

        // A reset the module answers whole reads them again.
        ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
        ExpectBanksOffered(handle);
    }
}

} // namespace morvn_capabilities_device_failure_test

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "MorvnFailingSimFixture.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"
#include "TestFailingDeviceSim.h"

namespace morvn_zkbus_device_failure_test {

// The read of a KX823's Main Status Register 1, alone in its list: the
// connection test of the first synchronisation bus asks the second module
// whether it runs through it.
const std::vector<uint32_t> StatusRead = {1, 1, 0x20000300, 1};

class MorvnZkbusDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardKXxxx>
{
protected:
    void SetUp() override { Enter(DDrDeviceSim::OtherFamilies, {}); }

    // Two simulated KX823 modules that no bus joins, found and left free
    // for the definition. Without the kernel module the search finds no
    // access, and the modules open all the same.
    static void FindTwoModules()
    {
        Morvn_closeAll();
        for (int32_t module = 0; module < 2; ++module) {
            ViSession physical = 0;
            const ViStatus found = Morvn_InitWithOptions("PCI::KX823::PHYSICALONLY", 0, 0,
                                                         "simulate=1,CalSim=1,Cal=0,NoSleep=1", &physical);
            ASSERT_TRUE(found == VI_SUCCESS || found == MORVANE_ERROR_NO_ACCESS) << std::hex << found;
        }
    }
};

// The connection test starts an acquisition on both modules and takes the
// second for joined when it runs after the start and no longer after the
// stop. A status read the module refused tells nothing of the module, where
// the word of all ones it leaves reads as running: after such a read at the
// start the two modules were taken for joined, and the definition answered
// MORVANE_ERROR_MODULES_NOT_CONTIGUOUS for modules never wired together.
// Each of the definition's status reads is refused in turn.
TEST_F(MorvnZkbusDeviceFailure, AStatusReadTheModuleRefusedJoinsNoModules)
{
    FindTwoModules();
    TestFailingDeviceRequests::requests.clear();
    ViInt32 count = 0;
    ASSERT_EQ(Morvn_multiInstrAutoDefine("", &count), VI_SUCCESS);
    ASSERT_EQ(count, 2) << "the simulated modules are not joined";
    const auto& made = TestFailingDeviceRequests::requests;
    const auto reads = std::count(made.begin(), made.end(), StatusRead);
    ASSERT_GT(reads, 0) << "the definition reads no status";
    for (int64_t refused = 1; refused <= reads; ++refused) {
        SCOPED_TRACE("status read " + std::to_string(refused) + " of " + std::to_string(reads));
        FindTwoModules();
        TestFailingDeviceRequests::requestCounted = StatusRead;
        TestFailingDeviceRequests::requestsToFail = refused;
        count = 0;
        EXPECT_EQ(Morvn_multiInstrAutoDefine("", &count), VI_SUCCESS);
        EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the read was never made";
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requestCounted.clear();
        EXPECT_EQ(count, 2);
    }
}

} // namespace morvn_zkbus_device_failure_test

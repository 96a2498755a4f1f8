#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"
#include "TestFailingDeviceSim.h"

// The full load of a simulated KX996's acquisition through the C interface
// while its module refuses one of the load's requests.
namespace morvn_kx996_load_device_failure_test {

class MorvnKX996LoadDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardKXxxx>
{
protected:
    void SetUp() override { Enter(DDrDeviceSim::OtherFamilies, {"KX996_KX915_KX914_RevD"}); }
};

// The first acquisition after the configuration loads the whole setup: each
// digitizer FPGA's control word, the read of its pipeline size the trigger
// delay is computed from, the registers, then the start. Whichever of those
// requests the module refused, the acquisition answers the refusal: a delay
// computed from a pipeline size the module never sent is none it has.
TEST_F(MorvnKX996LoadDeviceFailure, AnAcquisitionWhoseLoadTheModuleRefusedAnswersTheRefusal)
{
    ViSession handle = OpenConfigured("KX996");
    TestFailingDeviceRequests::requests.clear();
    ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    const auto requests = static_cast<int64_t>(TestFailingDeviceRequests::requests.size());
    ASSERT_GT(requests, 0);
    ASSERT_EQ(Morvn_close(handle), VI_SUCCESS);
    for (int64_t refused = 1; refused <= requests; ++refused) {
        SCOPED_TRACE("request " + std::to_string(refused) + " of " + std::to_string(requests));
        handle = OpenConfigured("KX996");
        TestFailingDeviceRequests::requestsToFail = refused;
        EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the request was never made";
        TestFailingDeviceRequests::requestsToFail = 0;
        ASSERT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

} // namespace morvn_kx996_load_device_failure_test

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcFamilyQuad.h"
#include "TRcSimBoardBrisa.h"
#include "TestFailingDeviceSim.h"

// The start of a simulated Brisa module's acquisition through the C
// interface while its module refuses one of the requests that start it.
namespace morvn_brisa_start_device_failure_test {

class MorvnBrisaStartDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardBrisa>
{
protected:
    void SetUp() override { Enter(TRcFamilyQuad::DescKindBrisa, {}); }
};

// The first acquisition after the configuration starts the module many
// times: its loads, the trigger-delay measurement's acquisitions on each
// slope, then the user's. Whichever of those starts the module refused,
// the acquisition answers the refusal: a measurement that found no crossing
// because its start never reached the module is no missed adjustment that
// a simulated master may answer as success, nor is one slope's refusal
// hidden under the other slope's missed adjustment.
TEST_F(MorvnBrisaStartDeviceFailure, AnAcquisitionWhoseStartTheModuleRefusedAnswersTheRefusal)
{
    for (const char* model : {"R3659E663", "R3629E"}) {
        SCOPED_TRACE(model);
        ViSession handle = OpenConfigured(model);
        TestFailingDeviceRequests::requests.clear();
        const ViStatus plain = MorvnD1_acquire(handle);
        ASSERT_GE(plain, VI_SUCCESS);
        const std::vector<uint32_t> start = TestFailingDeviceRequests::requests.back();
        int64_t starts = 0;
        for (const std::vector<uint32_t>& request : TestFailingDeviceRequests::requests) {
            starts += request == start ? 1 : 0;
        }
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        ASSERT_EQ(Morvn_close(handle), VI_SUCCESS);
        for (int64_t refused = 1; refused <= starts; ++refused) {
            SCOPED_TRACE("start " + std::to_string(refused) + " of " + std::to_string(starts));
            handle = OpenConfigured(model);
            TestFailingDeviceRequests::requestCounted = start;
            TestFailingDeviceRequests::requestsToFail = refused;
            EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
            EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the request was never made";
            TestFailingDeviceRequests::requestsToFail = 0;
            TestFailingDeviceRequests::requestCounted.clear();
            Morvn_closeAll();
        }
    }
}

} // namespace morvn_brisa_start_device_failure_test

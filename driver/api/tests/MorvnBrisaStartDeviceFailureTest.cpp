#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcFamilyQuad.h"
#include "TRcSimBoardBrisa.h"
#include "TestFailingDeviceSim.h"
#include "TestRcReadout.h"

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
// hidden under the other slope's missed adjustment. A refused measurement
// starts no acquisition of the user's, and the next start measures again.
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
            EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), MORVANE_ERROR_INSTRUMENT_STOPPED)
                << "an acquisition runs after the refused start";
            if (refused == 1) {
                EXPECT_EQ(MorvnD1_acquire(handle), plain);
                EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
            }
            Morvn_closeAll();
        }
    }
}

// The first acquisition after the configuration loads the setup whole,
// adjusting the converters' capture on the way, before it measures the
// trigger delay and starts. A load the module refused, whichever of its
// requests, leaves the module with part of the setup at most: nothing is
// started on it, and the next start loads it whole and acquires.
TEST_F(MorvnBrisaStartDeviceFailure, ALoadRefusedInItsCaptureAdjustmentStartsNothing)
{
    // The whole setup in one list, the converters' capture adjustment, and
    // the trigger's resynchronisation that ends it.
    for (const int64_t refused : {1, 2, 17}) {
        SCOPED_TRACE(refused);
        const ViSession handle = OpenConfigured("R3659E663");
        TestFailingDeviceRequests::requestsToFail = refused;
        EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        TestFailingDeviceRequests::requestsToFail = 0;
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), MORVANE_ERROR_INSTRUMENT_STOPPED)
            << "an acquisition runs after the refused load";
        EXPECT_GE(MorvnD1_acquire(handle), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        Morvn_closeAll();
    }
}

// A start of a histogramming module whose setup is already loaded first
// clears the histogram memory and lets it settle, then starts the module in
// a request of its own. A clearing the module refused leaves it with the
// histogram before: it is not started on it, and the next start clears and
// starts.
TEST_F(MorvnBrisaStartDeviceFailure, AStartWhoseClearingTheModuleRefusedStartsNothing)
{
    struct ModelOptions
    {
        ModelOptions() { Morvn_setSimulationOptions("M256M PeakTDC Avg"); }
        ~ModelOptions() { Morvn_setSimulationOptions(""); }
    } options;
    const ViSession handle = OpenConfigured("R3659E663");
    constexpr ViInt32 PeakTdc = 5;
    ASSERT_EQ(MorvnD1_configMode(handle, PeakTdc, 0, 0), VI_SUCCESS);
    // The first start measures the trigger delay, which an uncalibrated
    // module answers with a warning.
    ASSERT_GE(MorvnD1_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    TestFailingDeviceRequests::requests.clear();
    ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(TestFailingDeviceRequests::requests.size(), 2u) << "the clearing, then the start";
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);

    TestFailingDeviceRequests::requestsToFail = 1;
    EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
    ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the histogram was never cleared";
    EXPECT_EQ(TestFailingDeviceRequests::requests.size(), 1u)
        << "the module was started after the refused clearing";
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), MORVANE_ERROR_INSTRUMENT_STOPPED);

    TestFailingDeviceRequests::requests.clear();
    EXPECT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    EXPECT_EQ(TestFailingDeviceRequests::requests.size(), 2u) << "the clearing, then the start";
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
}

// A start with a changed setup loads it whole in one request, then starts
// the module in another. A load the module refused leaves it with part of
// the setup at most: it is not started on it, the data acquired before
// under the setup replaced is no longer read, and the next start loads the
// setup whole and acquires.
TEST_F(MorvnBrisaStartDeviceFailure, AStartWhoseLoadTheModuleRefusedStartsNothing)
{
    constexpr ViInt32 Samples = 256;
    for (const char* model : {"R3659E663", "R3629E"}) {
        SCOPED_TRACE(model);
        const ViSession handle = OpenConfigured(model);
        const auto read = [&] {
            std::vector<int8_t> data(4 * Samples, 0);
            MvReadParameters request = TestRcReadout::Request(ReadInt8, ReadModeStdW, 1, Samples);
            request.dataArraySize = static_cast<ViInt32>(data.size());
            MvDataDescriptor descriptor{};
            return MorvnD1_readData(handle, 1, &request, data.data(), &descriptor, nullptr);
        };
        // The first start measures the trigger delay, which an uncalibrated
        // module answers with a warning, as it does every load.
        ASSERT_GE(MorvnD1_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        ASSERT_EQ(read(), VI_SUCCESS);

        ASSERT_GE(MorvnD1_configMemory(handle, Samples + 64, 2), VI_SUCCESS);
        TestFailingDeviceRequests::requests.clear();
        TestFailingDeviceRequests::requestsToFail = 1;
        EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the setup was never loaded";
        EXPECT_EQ(TestFailingDeviceRequests::requests.size(), 1u)
            << "the module was started after the refused load";
        const std::vector<uint32_t> load = TestFailingDeviceRequests::requests.front();
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), MORVANE_ERROR_INSTRUMENT_STOPPED);
        EXPECT_EQ(read(), MORVANE_ERROR_NO_DATA);

        // The module's capture is adjusted again, and the trigger delay
        // measured, before the setup is loaded and started.
        TestFailingDeviceRequests::requests.clear();
        ASSERT_GE(MorvnD1_acquire(handle), VI_SUCCESS);
        const auto& made = TestFailingDeviceRequests::requests;
        EXPECT_NE(std::find(made.begin(), made.end(), load), made.end()) << "the setup was not loaded again";
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        EXPECT_EQ(read(), VI_SUCCESS);
        ASSERT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

} // namespace morvn_brisa_start_device_failure_test

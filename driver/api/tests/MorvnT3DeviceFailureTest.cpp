#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "DDrIOCtl.h"
#include "DTmSimulatedDT.h"
#include "MorvnT3Fixture.h"
#include "TestFailingDeviceSim.h"

namespace morvn_t3_device_failure_test {

// The converters opened on a simulated module that refuses the request a
// test names, as a module that stops answering for a moment.
class MorvnT3DeviceFailure : public MorvnT3Fixture
{
protected:
    void SetUp() override
    {
        MorvnT3Fixture::SetUp();
        DDrDeviceSim::RegisterSimBoard(DTmFamily::DescKindTDC, &TestFailingDeviceSim<DTmSimulatedDT>::Make);
    }

    void TearDown() override
    {
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requestCounted.clear();
        TestFailingDeviceRequests::requests.clear();
        MorvnT3Fixture::TearDown();
        DDrDeviceSim::RegisterSimBoard(DTmFamily::DescKindTDC, &DTmSimulatedDT::Make);
    }

    // The request of a register list that reads the one register at the
    // address.
    static std::vector<uint32_t> ReadOf(uint32_t address) { return {1, 1, DDR_READ_DEV_FIXED | address, 1}; }
};

// A reset runs the JR576's external-memory self-test and polls its status
// word until the test is done; the simulated test is done at the second
// poll. A poll the module refused tells nothing of the memory: the reset
// answers the device's error, not that the memory failed its test.
TEST_F(MorvnT3DeviceFailure, AJR576MemoryTestWhoseStatusReadTheModuleRefusedAnswersTheDevicesError)
{
    const ViSession handle = Open("PCI::JR576");
    ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
    constexpr uint32_t ExtMemStatus1 = 0x21A8;
    for (const int64_t refused : {1, 2}) {
        SCOPED_TRACE("status poll " + std::to_string(refused));
        TestFailingDeviceRequests::requestCounted = ReadOf(ExtMemStatus1);
        TestFailingDeviceRequests::requestsToFail = refused;
        EXPECT_EQ(Morvn_reset(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the poll was never made";
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requestCounted.clear();
        EXPECT_EQ(Morvn_reset(handle), VI_SUCCESS);
    }
}

} // namespace morvn_t3_device_failure_test

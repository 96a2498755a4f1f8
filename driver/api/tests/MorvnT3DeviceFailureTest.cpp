#include <gtest/gtest.h>

#include <algorithm>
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

// The initialisation reads the module's CPLD and FPGA versions once, and the
// version items answer what it read. After a reset whose read of them the
// module refused there is no version to answer: each item is the read's
// error, not a version of all ones, until a reset reads them again.
TEST_F(MorvnT3DeviceFailure, AVersionWhoseReadTheModuleRefusedIsTheReadsError)
{
    const ViSession handle = Open("PCI::JR596");
    ViInt32 cpld = 0;
    ViInt32 fpga = 0;
    ASSERT_EQ(Morvn_getVersion(handle, 4, &cpld), VI_SUCCESS);
    ASSERT_EQ(Morvn_getVersion(handle, 5, &fpga), VI_SUCCESS);
    const std::vector<uint32_t> versionsRead = {4,
                                                4,
                                                DDR_READ_DEV_FIXED | 0x30C,
                                                1,
                                                DDR_READ_DEV_FIXED | 0x43C,
                                                1,
                                                DDR_READ_DEV_FIXED | 0x47C,
                                                1,
                                                DDR_READ_DEV_FIXED | 0x2180,
                                                1};
    // A reset initialises the module more than once: its last read of the
    // versions is the one refused.
    TestFailingDeviceRequests::requests.clear();
    ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
    const auto reads = std::count(TestFailingDeviceRequests::requests.begin(),
                                  TestFailingDeviceRequests::requests.end(), versionsRead);
    ASSERT_GT(reads, 0);
    TestFailingDeviceRequests::requestCounted = versionsRead;
    TestFailingDeviceRequests::requestsToFail = reads;
    EXPECT_EQ(Morvn_reset(handle), VI_SUCCESS);
    ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the versions were never read";
    for (const ViInt32 item : {4, 5}) {
        SCOPED_TRACE("item " + std::to_string(item));
        ViInt32 version = 0x5A5A5A5A;
        EXPECT_EQ(Morvn_getVersion(handle, item, &version), MORVANE_ERROR_IO_READ);
        EXPECT_EQ(version, 0x5A5A5A5A);
    }
    TestFailingDeviceRequests::requestCounted.clear();
    ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
    ViInt32 version = 0;
    EXPECT_EQ(Morvn_getVersion(handle, 4, &version), VI_SUCCESS);
    EXPECT_EQ(version, cpld);
    EXPECT_EQ(Morvn_getVersion(handle, 5, &version), VI_SUCCESS);
    EXPECT_EQ(version, fpga);
}

} // namespace morvn_t3_device_failure_test

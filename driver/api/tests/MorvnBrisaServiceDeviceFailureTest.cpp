#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "MorvnFailingSimFixture.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcFamilyQuad.h"
#include "TRcSimBoardBrisa.h"
#include "TestFailingDeviceSim.h"

// The service calls of a simulated Brisa module through the C interface
// while its module refuses one of their requests.
namespace morvn_brisa_service_device_failure_test {

class MorvnBrisaServiceDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardBrisa>
{
protected:
    void SetUp() override { Enter(TRcFamilyQuad::DescKindBrisa, {}); }
};

// A read of the acquisition-memory controller's internal memory reads the
// four registers it changes, so as to put them back afterwards. A register
// whose read the module refused holds a value nobody knows: put back, the
// word left by the refused read (all bits set) would become the register's
// content while the read answered success. The read answers the refusal,
// the caller's words stay, and none of those registers is written with it.
TEST_F(MorvnBrisaServiceDeviceFailure, AMemoryReadWhoseKeptRegisterTheModuleRefusedChangesNothing)
{
    // Read Data Setting, Segment Depth, Segment Read Current Depth and
    // Memory Read Current Addr, each read alone.
    const uint32_t kept[] = {0x1140, 0x10C8, 0x10CC, 0x10B4};
    for (const char* model : {"R3659E663", "R3629E"}) {
        const ViSession handle = OpenConfigured(model);
        for (const uint32_t address : kept) {
            SCOPED_TRACE(std::string(model) + " register " + std::to_string(address));
            constexpr ViInt32 Held = 0x5A5A;
            std::vector<ViInt32> values(16, Held);
            std::string device = "TOR";
            TestFailingDeviceRequests::requestCounted = {1, 1, 0x20000000u | address, 1};
            TestFailingDeviceRequests::requestsToFail = 1;
            EXPECT_EQ(Morvn_logicDeviceIO(handle, device.data(), 0, 16, values.data(), 0, 0),
                      MORVANE_ERROR_IO_DEVICE_OFF);
            ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the register was never read";
            TestFailingDeviceRequests::requestsToFail = 0;
            TestFailingDeviceRequests::requestCounted.clear();
            EXPECT_EQ(values, std::vector<ViInt32>(16, Held));
            for (const std::vector<uint32_t>& request : TestFailingDeviceRequests::requests) {
                for (size_t word = 0; word + 1 < request.size(); ++word) {
                    EXPECT_FALSE(request[word] == address && request[word + 1] == 0xFFFFFFFFu)
                        << "the refused read's word was written back";
                }
            }
            // The next read reads the memory.
            EXPECT_EQ(Morvn_logicDeviceIO(handle, device.data(), 0, 16, values.data(), 0, 0), VI_SUCCESS);
        }
        Morvn_closeAll();
    }
}

// The memory read then selects the internal memory and its first line in
// one request before it reads the data port. With that selection refused,
// the port serves whatever memory and address it served before: the read
// answers the refusal and the caller's words stay, where they received
// those words under the error.
TEST_F(MorvnBrisaServiceDeviceFailure, AMemoryReadWhoseSelectionTheModuleRefusedLeavesTheCallersWords)
{
    // Read Data Setting for the internal memory.
    constexpr uint32_t ReadDataSetting = 0x1140;
    constexpr uint32_t ReadInternal = 0x42FF0000;
    for (const char* model : {"R3659E663", "R3629E"}) {
        SCOPED_TRACE(model);
        const ViSession handle = OpenConfigured(model);
        std::vector<ViInt32> values(16, 0);
        std::string device = "TOR";
        TestFailingDeviceRequests::requests.clear();
        ASSERT_EQ(Morvn_logicDeviceIO(handle, device.data(), 0, 16, values.data(), 0, 0), VI_SUCCESS);
        std::vector<uint32_t> selection;
        for (const std::vector<uint32_t>& request : TestFailingDeviceRequests::requests) {
            for (size_t word = 0; word + 1 < request.size() && selection.empty(); ++word) {
                if (request[word] == ReadDataSetting && request[word + 1] == ReadInternal) {
                    selection = request;
                }
            }
        }
        ASSERT_FALSE(selection.empty()) << "the memory was never selected";
        constexpr ViInt32 Held = 0x5A5A;
        std::fill(values.begin(), values.end(), Held);
        TestFailingDeviceRequests::requestCounted = selection;
        TestFailingDeviceRequests::requestsToFail = 1;
        EXPECT_EQ(Morvn_logicDeviceIO(handle, device.data(), 0, 16, values.data(), 0, 0),
                  MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the selection was never sent";
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requestCounted.clear();
        EXPECT_EQ(values, std::vector<ViInt32>(16, Held));
        EXPECT_EQ(Morvn_logicDeviceIO(handle, device.data(), 0, 16, values.data(), 0, 0), VI_SUCCESS);
        Morvn_closeAll();
    }
}

} // namespace morvn_brisa_service_device_failure_test

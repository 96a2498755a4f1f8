#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MorvnFailingSimFixture.h"
#include "MvStatusCodes.h"
#include "TRcFamilySb1.h"
#include "TRcSimBoardHQxxx.h"

namespace morvn_firmware_start_device_failure_test {

class MorvnFirmwareStartDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardHQxxx>
{
protected:
    void SetUp() override { Enter(TRcFamilySb1::DescKindHQxxx, {"HQ896_HQ810_HQ836_HQ860"}); }
};

// The HQ896 family's firmware starts once its two registers are set after a
// load: an open whose module refused them holds firmware that never
// started, and must not answer success.
TEST_F(MorvnFirmwareStartDeviceFailure, AnOpenWhoseFirmwareStartTheModuleRefusedAnswersTheError)
{
    // Without the kernel module the first open finds no access and answers
    // so; the simulated module opens all the same, and again without it.
    ViSession first = 0;
    const ViStatus open =
        Morvn_InitWithOptions("PCI::HQ896", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &first);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    ASSERT_EQ(Morvn_close(first), VI_SUCCESS);

    // Both registers written, then Main Status Register 2 read, in one
    // request.
    TestFailingDeviceRequests::requestCounted = {3, 1, 0x2028, 0x20000, 0x2428, 0x420000, 0x20000304, 1};
    TestFailingDeviceRequests::requestsToFail = 1;
    ViSession handle = 0;
    EXPECT_EQ(Morvn_InitWithOptions("PCI::HQ896", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle),
              MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the registers were never set";
}

} // namespace morvn_firmware_start_device_failure_test

#include <gtest/gtest.h>

#include <string>

#include "MorvnFailingSimFixture.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"
#include "TestFailingDeviceSim.h"

// The register functions by name of simulated digitizers through the C
// interface while their module refuses the request that reads the register.
namespace morvn_register_device_failure_test {

class MorvnRegisterDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardKXxxx>
{
protected:
    void SetUp() override { Enter(DDrDeviceSim::OtherFamilies, {}); }
};

// A readable register is read from the module in one request. Refused, the
// read brought no word: the function answers the refusal and leaves the
// caller's variable, where it answered success with all bits set, a value
// the module never sent. The next read answers the register.
TEST_F(MorvnRegisterDeviceFailure, ARegisterReadTheModuleRefusedAnswersTheRefusal)
{
    for (const char* model : {"KX823", "KX826"}) {
        const ViSession handle = OpenConfigured(model);
        for (const char* name : {"Main Status Register 1", "Board Capabilities", "CPLD Version Number"}) {
            SCOPED_TRACE(std::string(model) + " '" + name + "'");
            ViUInt32 plain = 0;
            TestFailingDeviceRequests::requests.clear();
            ASSERT_EQ(Morvn_getRegister(handle, -1, name, 0, &plain, nullptr), VI_SUCCESS);
            ASSERT_EQ(TestFailingDeviceRequests::requests.size(), 1u);
            constexpr ViUInt32 Held = 0x5A5A;
            ViUInt32 value = Held;
            ViBoolean flags = 7;
            TestFailingDeviceRequests::requestsToFail = 1;
            EXPECT_EQ(Morvn_getRegister(handle, -1, name, 0, &value, &flags), MORVANE_ERROR_IO_DEVICE_OFF);
            EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the register was never read";
            EXPECT_EQ(value, Held);
            EXPECT_EQ(Morvn_getRegister(handle, -1, name, 0, &value, &flags), VI_SUCCESS);
            EXPECT_EQ(value, plain);
        }
        Morvn_closeAll();
    }
}

} // namespace morvn_register_device_failure_test

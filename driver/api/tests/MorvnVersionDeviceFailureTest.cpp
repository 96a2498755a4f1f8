#include <gtest/gtest.h>

#include <string>

#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"
#include "TestFailingDeviceSim.h"

// The version reads of simulated digitizers through the C interface while
// their module refuses the request that asks the kernel driver's version.
namespace morvn_version_device_failure_test {

class MorvnVersionDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardKXxxx>
{
protected:
    void SetUp() override { Enter(DDrDeviceSim::OtherFamilies, {}); }
};

// The kernel driver's version is one request: refused, it brought no
// version, and the caller's variable keeps what it held instead of a
// version 0.0 under the error, as the time-to-digital converters' read
// does already. The next read answers the version.
TEST_F(MorvnVersionDeviceFailure, AKernelVersionTheModuleRefusedLeavesTheCallersVariable)
{
    using GetVersion = ViStatus (*)(ViSession, ViInt32, ViInt32*);
    const std::pair<const char*, GetVersion> functions[] = {{"Morvn_getVersion", &Morvn_getVersion},
                                                            {"MorvnD1_getVersion", &MorvnD1_getVersion}};
    for (const char* model : {"KX823", "KX826"}) {
        const ViSession handle = OpenConfigured(model);
        for (const auto& [name, function] : functions) {
            SCOPED_TRACE(std::string(model) + " " + name);
            ViInt32 plain = -1;
            TestFailingDeviceRequests::requests.clear();
            ASSERT_EQ(function(handle, 1, &plain), VI_SUCCESS);
            ASSERT_EQ(TestFailingDeviceRequests::requests.size(), 1u);
            constexpr ViInt32 Held = 0x5A5A;
            ViInt32 version = Held;
            TestFailingDeviceRequests::requestsToFail = 1;
            EXPECT_EQ(function(handle, 1, &version), MORVANE_ERROR_IO_DEVICE_OFF);
            EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the version was never asked";
            EXPECT_EQ(version, Held);
            EXPECT_EQ(function(handle, 1, &version), VI_SUCCESS);
            EXPECT_EQ(version, plain);
        }
        Morvn_closeAll();
    }
}

} // namespace morvn_version_device_failure_test

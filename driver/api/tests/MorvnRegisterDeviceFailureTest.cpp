#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "MorvnFailingSimFixture.h"
#include "DDrIOInterface.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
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

// A register read by address in the bridge's window, the module's or the
// configuration space is one request. Refused, it brought no word: the
// caller's words stay as they were in every space, where the bridge's read
// had set them to 0 first and the configuration read put 0 in after, and
// left them so under the error.
TEST_F(MorvnRegisterDeviceFailure, ARegisterReadByAddressTheModuleRefusedLeavesTheCallersWords)
{
    // The functions by address are refused while the safety lock is on;
    // the library's own key releases it.
    if (DDrIOInterface::Get()->IsSafetyLockOn()) {
        ViInt32 version = 0;
        Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &version);
    }
    ASSERT_FALSE(DDrIOInterface::Get()->IsSafetyLockOn());
    const ViSession handle = OpenConfigured("KX823");
    constexpr ViUInt32 Held = 0xA5A5A5A5;
    // The configuration space is read one word at a time.
    const std::pair<ViInt32, ViUInt32> reads[] = {{0, 1}, {0, 4}, {1, 1}, {1, 4}, {2, 1}};
    for (const auto& [zone, count] : reads) {
        SCOPED_TRACE("zone " + std::to_string(zone) + ", " + std::to_string(count) + " words");
        std::vector<ViUInt32> values(count, Held);
        const auto read = [&] {
            return count == 1
                       ? Morvn_getRegisterByAddr(handle, -1, zone, 0, 0, values.data(), nullptr)
                       : Morvn_getRegisterByAddrMulti(handle, -1, zone, 0, 0, count, values.data(), nullptr);
        };
        TestFailingDeviceRequests::requestsToFail = 1;
        EXPECT_EQ(read(), MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the register was never read";
        TestFailingDeviceRequests::requestsToFail = 0;
        EXPECT_EQ(values, std::vector<ViUInt32>(count, Held));
        EXPECT_EQ(read(), VI_SUCCESS);
    }
}

// The read of a register by its index in the module's register table is one
// request. Refused, it read nothing: the caller's cell keeps what it held,
// where it received the register's last read-back (all bits set after the
// failed read, or an older word), under the error. The next read answers
// the register.
TEST_F(MorvnRegisterDeviceFailure, ARegisterReadByIndexTheModuleRefusedLeavesTheCallersCell)
{
    using HardwareRegister = ViStatus (*)(ViSession, ViInt32, ViInt32, ViAddr);
    const std::pair<const char*, HardwareRegister> functions[] = {
        {"Morvn_hardwareRegister", &Morvn_hardwareRegister},
        {"MorvnD1_hardwareRegister", &MorvnD1_hardwareRegister}};
    constexpr ViInt32 ReadNow = 9;
    const ViSession handle = OpenConfigured("KX823");
    for (const auto& [name, function] : functions) {
        for (const ViInt32 index : {0, 1, 2}) {
            SCOPED_TRACE(std::string(name) + " register " + std::to_string(index));
            ViInt32 plain = 0;
            TestFailingDeviceRequests::requests.clear();
            ASSERT_EQ(function(handle, index, ReadNow, &plain), VI_SUCCESS);
            ASSERT_EQ(TestFailingDeviceRequests::requests.size(), 1u);
            constexpr ViInt32 Held = 0x5A5A;
            ViInt32 value = Held;
            TestFailingDeviceRequests::requestsToFail = 1;
            EXPECT_EQ(function(handle, index, ReadNow, &value), MORVANE_ERROR_IO_DEVICE_OFF);
            EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the register was never read";
            TestFailingDeviceRequests::requestsToFail = 0;
            EXPECT_EQ(value, Held);
            EXPECT_EQ(function(handle, index, ReadNow, &value), VI_SUCCESS);
            EXPECT_EQ(value, plain);
        }
    }
}

} // namespace morvn_register_device_failure_test

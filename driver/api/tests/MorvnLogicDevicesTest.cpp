#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "MvDriverFolderFixture.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"

// Logic-device input and output on simulated modules of several models, as
// a client's program calls it.
namespace morvn_logic_devices_test {

class MorvnLogicDevices : public MvDriverFolderFixture
{
protected:
    void SetUp() override
    {
        MvDrvLibrary::Register();
        EnterFolder(
            {"FRT3066_FRT1066_FRT9566FPGA1", "FRT3066_FRT1066_FRT9566FPGA2", "QNT8677FPGA1", "QNT8677FPGA2"});
        Morvn_setAttributeLong(0, 0, "logApiEnabled", 0);
        if (DDrIOInterface::Get()->IsSafetyLockOn()) {
            Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, nullptr);
        }
    }

    static ViSession Open(const char* resource)
    {
        ViSession handle = 0;
        const ViStatus status =
            Morvn_InitWithOptions(resource, 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        EXPECT_TRUE(status >= VI_SUCCESS || status == MORVANE_ERROR_NO_ACCESS)
            << resource << std::hex << status;
        return handle;
    }
};

// A negative count would reach the boards as billions of values: an EEPROM,
// a board identity or a chip's memory read into the caller's array or
// written from it far past its end. It is refused with the array untouched.
TEST_F(MorvnLogicDevices, ANegativeCountIsRefusedBeforeAnyValueMoves)
{
    struct Row
    {
        const char* resource;
        const char* device;
        ViInt32 registerId;
        ViInt32 count;
        ViInt32 readWrite;
        ViInt32 modifier;
        bool internal;
    };
    const std::vector<Row> rows = {
        {"PCI::KX826", "EEPROM1DEV1", 0, -1, 0, 0, false},
        {"PCI::KX826", "EEPROM1DEV1", 0, -1, 1, 0, false},
        {"PCI::KX826", "TOR", 0, -1, 0, 0, true},
        {"PCI::FRT3066", "TOR", 0, -1, 0, 0, true},
        {"PCI::KX858", "TOR", 0, -1, 0, 0, true},
        {"PCI::QNT8677", "tor", 10, -2, 1, 19, false},
        {"PCI::FRT1066", "tor", 0, -1, 0, 19, false},
        {"PCI::FRT1066", "EEPROM2DEV1BOARDID", 0, -1, 0, 0, false},
        {"PCI::FRT1066", "EEPROM2DEV1BOARDID", 0, INT32_MIN, 1, 0, false},
    };
    for (const Row& row : rows) {
        const ViSession handle = Open(row.resource);
        ASSERT_NE(handle, 0u) << row.resource;
        std::vector<ViInt32> values(16, -7);
        std::string device = row.device;
        const ViStatus status = row.internal
                                    ? Morvn_internalDeviceIO(handle, device.data(), row.registerId, row.count,
                                                             values.data(), row.readWrite, row.modifier)
                                    : Morvn_logicDeviceIO(handle, device.data(), row.registerId, row.count,
                                                          values.data(), row.readWrite, row.modifier);
        EXPECT_EQ(status, VI_ERROR_PARAMETER4) << row.resource << " " << row.device << " " << row.count;
        EXPECT_EQ(values, std::vector<ViInt32>(16, -7)) << row.resource << " " << row.device;
        Morvn_closeAll();
    }
}

} // namespace morvn_logic_devices_test

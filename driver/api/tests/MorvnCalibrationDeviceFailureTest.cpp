#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvDriverFolderFixture.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"
#include "TestFailingDeviceSim.h"

namespace morvn_calibration_device_failure_test {

// The FRT3066 is simulated by the module of the families without one of
// their own.
using FailingModule = TestFailingDeviceSim<TRcSimBoardKXxxx>;

class MorvnCalibrationDeviceFailure : public MvDriverFolderFixture
{
protected:
    void SetUp() override
    {
        std::vector<std::string> files;
        for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25", "FPGA3"}) {
            files.push_back(std::string("FRT3066_FRT1066_FRT9566") + fpga);
        }
        EnterFolder(files);
        MvDrvLibrary::Register();
        m_previous = DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &FailingModule::Make);
    }

    void TearDown() override
    {
        FailingModule::requestsToFail = 0;
        FailingModule::requests.clear();
        Morvn_closeAll();
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, m_previous);
        MvDriverFolderFixture::TearDown();
    }

    DDrDeviceSim::Maker m_previous = nullptr;
};

// A batch of register writes: its count of address and value pairs, then 0.
bool WritesRegisters(const std::vector<uint32_t>& request, uint32_t pairs)
{
    return request.size() >= 2 + 2 * static_cast<size_t>(pairs) && request[0] == pairs && request[1] == 0;
}

// A simulated module cannot be calibrated, and its calibration's failed
// verdict answers success; a module that refused a request the calibration
// acquired with (the load of the whole setup before an acquisition) is no
// failed measure but a device that did not answer, and the calibration
// answers the device's error.
TEST_F(MorvnCalibrationDeviceFailure, AFullSetupLoadTheModuleRefusedAnswersTheDeviceError)
{
    ViSession handle = 0;
    Morvn_InitWithOptions("PCI::FRT3066", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_NE(handle, 0u);
    // The first calibration after the opening makes requests of its own;
    // the second one makes those of every later one.
    ASSERT_EQ(MorvnD1_calibrate(handle), VI_SUCCESS);
    FailingModule::requests.clear();
    ASSERT_EQ(MorvnD1_calibrate(handle), VI_SUCCESS);
    // The whole setup of the module is 136 register writes.
    constexpr uint32_t FullSetupPairs = 0x88;
    const auto& made = FailingModule::requests;
    const auto load = std::find_if(made.begin(), made.end(), [](const std::vector<uint32_t>& request) {
        return WritesRegisters(request, FullSetupPairs);
    });
    ASSERT_NE(load, made.end());
    FailingModule::requestsToFail = load - made.begin() + 1;
    EXPECT_EQ(MorvnD1_calibrate(handle), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(FailingModule::requestsToFail, 0) << "the load was never made";
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(WritesRegisters(made.front(), FullSetupPairs));
    FailingModule::requestsToFail = 0;
    EXPECT_EQ(MorvnD1_calibrate(handle), VI_SUCCESS);
}

} // namespace morvn_calibration_device_failure_test

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "GEnFamily.h"
#include "GEnSimBoard.h"
#include "MvDrvD1Service.h"
#include "MvDrvG4.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvDriverFolderFixture.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"
#include "TestFailingDeviceSim.h"

namespace morvn_calibration_device_failure_test {

// The FRT3066 and the KX996 are simulated by the module of the families
// without one of their own; the third-generation generators by theirs.
using FailingModule = TestFailingDeviceSim<TRcSimBoardKXxxx>;
using FailingGenerator = TestFailingDeviceSim<GEnSimBoard>;

class MorvnCalibrationDeviceFailure : public MvDriverFolderFixture
{
protected:
    void SetUp() override
    {
        std::vector<std::string> files;
        for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25", "FPGA3"}) {
            for (const char* family : {"FRT3066_FRT1066_FRT9566", "QNT9066"}) {
                files.push_back(std::string(family) + fpga);
            }
        }
        for (const char* variant : {"", "_RevD", "_F1M", "_RevD_F1M"}) {
            files.push_back(std::string("KX996_KX915_KX914") + variant);
        }
        EnterFolder(files);
        MvDrvLibrary::Register();
        m_previous = DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &FailingModule::Make);
        m_previousGenerator = DDrDeviceSim::RegisterSimBoard(GEnFamily::DescKindGEn, &FailingGenerator::Make);
    }

    void TearDown() override
    {
        FailingModule::requestsToFail = 0;
        FailingModule::requests.clear();
        Morvn_closeAll();
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, m_previous);
        DDrDeviceSim::RegisterSimBoard(GEnFamily::DescKindGEn, m_previousGenerator);
        MvDriverFolderFixture::TearDown();
    }

    // Opens the simulated module and keeps the requests of a calibration
    // that comes after the first: the first one after the opening makes
    // requests of its own.
    ViSession OpenAndCalibrate(const char* resource)
    {
        ViSession handle = 0;
        Morvn_InitWithOptions(resource, 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(MorvnD1_calibrate(handle), VI_SUCCESS);
        FailingModule::requests.clear();
        EXPECT_EQ(MorvnD1_calibrate(handle), VI_SUCCESS);
        return handle;
    }

    // The next calibration, whose first request that the last one made as
    // `refused` tells is refused, answers the device's error; the one after
    // it runs whole.
    template <class Calibrate, class Request>
    static void ExpectTheRefusalAnswered(const Calibrate& calibrate, const Request& refused)
    {
        const auto& made = FailingModule::requests;
        const auto request = std::find_if(made.begin(), made.end(), refused);
        ASSERT_NE(request, made.end());
        FailingModule::requestsToFail = request - made.begin() + 1;
        EXPECT_EQ(calibrate(), MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(FailingModule::requestsToFail, 0) << "the request was never made";
        ASSERT_FALSE(made.empty());
        EXPECT_TRUE(refused(made.front()));
        FailingModule::requestsToFail = 0;
        EXPECT_EQ(calibrate(), VI_SUCCESS);
    }

    DDrDeviceSim::Maker m_previous = nullptr;
    DDrDeviceSim::Maker m_previousGenerator = nullptr;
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
    const ViSession handle = OpenAndCalibrate("PCI::FRT3066");
    ASSERT_FALSE(HasFailure());
    // The whole setup of the module is 136 register writes.
    ExpectTheRefusalAnswered(
        [handle] { return MorvnD1_calibrate(handle); },
        [](const std::vector<uint32_t>& request) { return WritesRegisters(request, 0x88); });
}

// The KX996's own calibrator measures every channel at each full scale and
// converter clock in turn: a load of the whole setup the module refused in
// one of its acquisitions is the device's error too, not a verdict of the
// calibration that a simulated module would turn into success.
TEST_F(MorvnCalibrationDeviceFailure, AKX996SetupLoadTheModuleRefusedAnswersTheDeviceError)
{
    const ViSession handle = OpenAndCalibrate("PCI::KX996");
    ASSERT_FALSE(HasFailure());
    // The whole setup of the module is 51 register writes.
    ExpectTheRefusalAnswered(
        [handle] { return MorvnD1_calibrate(handle); },
        [](const std::vector<uint32_t>& request) { return WritesRegisters(request, 0x33); });
}

// A third-generation generator calibrates its memories first: a memory whose
// access lock the module never got fails its calibration for the device's
// error, which the generator's calibration answers.
TEST_F(MorvnCalibrationDeviceFailure, AGeneratorMemoryLockTheModuleRefusedAnswersTheDeviceError)
{
    ViSession handle = 0;
    std::string resource = "PCI::QNT9066";
    const ViStatus open =
        MvG4_InitWithOptions(resource.data(), 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    ASSERT_EQ(MvG4_calibrate(handle), VI_SUCCESS);
    FailingModule::requests.clear();
    ASSERT_EQ(MvG4_calibrate(handle), VI_SUCCESS);
    // The lock is asked for by a write of 0x400 to the memory's control
    // register and a wait of 1000 us before its status is read.
    const std::vector<uint32_t> lock = {0x400, 0x50000000, 1000};
    ExpectTheRefusalAnswered([handle] { return MvG4_calibrate(handle); },
                             [&lock](const std::vector<uint32_t>& request) {
                                 return std::search(request.begin(), request.end(), lock.begin(),
                                                    lock.end()) != request.end();
                             });
}

} // namespace morvn_calibration_device_failure_test

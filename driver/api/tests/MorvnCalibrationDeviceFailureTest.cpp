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
#include "TRcFamilyQuad.h"
#include "TRcSimChanDig.h"
#include "TRcSimBoardBrisa.h"
#include "TRcSimBoardKXxxx.h"
#include "TestFailingDeviceSim.h"

namespace morvn_calibration_device_failure_test {

// The FRT3066 and the KX996 are simulated by the module of the families
// without one of their own; the third-generation generators and the Brisa
// modules by theirs.
using FailingModule = TestFailingDeviceSim<TRcSimBoardKXxxx>;
using FailingGenerator = TestFailingDeviceSim<GEnSimBoard>;
using FailingBrisa = TestFailingDeviceSim<TRcSimBoardBrisa>;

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
        // Without noise the simulated signals, and with them the values a
        // calibration loads, are the same whatever ran before.
        m_source = TRcSimChanDig::SetRandomSource([] { return TRcSimChanDig::NoNoise; });
        m_previous = DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &FailingModule::Make);
        m_previousGenerator = DDrDeviceSim::RegisterSimBoard(GEnFamily::DescKindGEn, &FailingGenerator::Make);
        m_previousBrisa = DDrDeviceSim::RegisterSimBoard(TRcFamilyQuad::DescKindBrisa, &FailingBrisa::Make);
    }

    void TearDown() override
    {
        FailingModule::requestsToFail = 0;
        FailingModule::requestCounted.clear();
        FailingModule::requests.clear();
        Morvn_closeAll();
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, m_previous);
        DDrDeviceSim::RegisterSimBoard(GEnFamily::DescKindGEn, m_previousGenerator);
        DDrDeviceSim::RegisterSimBoard(TRcFamilyQuad::DescKindBrisa, m_previousBrisa);
        MvDriverFolderFixture::TearDown();
        TRcSimChanDig::SetRandomSource(m_source);
    }

    // Opens the simulated module and keeps the requests of a calibration
    // that comes after the first: the first one after the opening makes
    // requests of its own.
    ViSession OpenAndCalibrate(const char* resource)
    {
        return OpenAndCalibrate(resource, [](ViSession handle) { return MorvnD1_calibrate(handle); });
    }

    // The same with the calibration the test gives.
    template <class Calibrate>
    static ViSession OpenAndCalibrate(const char* resource, const Calibrate& calibrate)
    {
        ViSession handle = 0;
        Morvn_InitWithOptions(resource, 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(calibrate(handle), VI_SUCCESS);
        FailingModule::requests.clear();
        EXPECT_EQ(calibrate(handle), VI_SUCCESS);
        return handle;
    }

    // The same for a third-generation generator, the QNT9066.
    ViSession OpenAndCalibrateGenerator()
    {
        ViSession handle = 0;
        std::string resource = "PCI::QNT9066";
        const ViStatus open =
            MvG4_InitWithOptions(resource.data(), 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        EXPECT_EQ(MvG4_calibrate(handle), VI_SUCCESS);
        FailingModule::requests.clear();
        EXPECT_EQ(MvG4_calibrate(handle), VI_SUCCESS);
        return handle;
    }

    // The next calibration, whose first request with the words of
    // `refused` is refused, answers the device's error; the one after it
    // runs whole.
    template <class Calibrate>
    static void ExpectTheRefusalAnswered(const Calibrate& calibrate, const std::vector<uint32_t>& refused)
    {
        ASSERT_FALSE(refused.empty());
        FailingModule::requestCounted = refused;
        FailingModule::requestsToFail = 1;
        EXPECT_EQ(calibrate(), MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(FailingModule::requestsToFail, 0) << "the request was never made";
        ASSERT_FALSE(FailingModule::requests.empty());
        EXPECT_EQ(FailingModule::requests.front(), refused);
        FailingModule::requestsToFail = 0;
        FailingModule::requestCounted.clear();
        EXPECT_EQ(calibrate(), VI_SUCCESS);
    }

    // The same for the first request of the last calibration that
    // `refused` tells: the requests before it (the polls of a running
    // acquisition) may be more or fewer the next time.
    template <class Calibrate, class Request>
    static void ExpectTheRefusalAnswered(const Calibrate& calibrate, const Request& refused)
    {
        const auto& made = FailingModule::requests;
        const auto request = std::find_if(made.begin(), made.end(), refused);
        ASSERT_NE(request, made.end());
        ExpectTheRefusalAnswered(calibrate, std::vector<uint32_t>(*request));
    }

    DDrDeviceSim::Maker m_previous = nullptr;
    DDrDeviceSim::Maker m_previousGenerator = nullptr;
    DDrDeviceSim::Maker m_previousBrisa = nullptr;
    TRcSimChanDig::RandomSource m_source = nullptr;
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

// A KX823 calibrates through its board, which merges the calibration's
// verdict into what its calibrator answered: a load of the whole setup the
// module refused in an acquisition of the run is the device's error, not
// the failed verdict that merge put back in its place and that a simulated
// module turns into success. The fast calibration of one channel is the
// shortest that acquires.
TEST_F(MorvnCalibrationDeviceFailure, AKX823SetupLoadTheModuleRefusedAnswersTheDeviceError)
{
    const auto fast = [](ViSession handle) { return MorvnD1_calibrateEx(handle, 4, 1, 0); };
    const ViSession handle = OpenAndCalibrate("PCI::KX823", fast);
    ASSERT_FALSE(HasFailure());
    // The whole setup of the module is 83 register writes.
    ExpectTheRefusalAnswered(
        [&fast, handle] { return fast(handle); },
        [](const std::vector<uint32_t>& request) { return WritesRegisters(request, 0x53); });
}

// A third-generation generator calibrates its memories first: a memory whose
// access lock the module never got fails its calibration for the device's
// error, which the generator's calibration answers.
TEST_F(MorvnCalibrationDeviceFailure, AGeneratorMemoryLockTheModuleRefusedAnswersTheDeviceError)
{
    const ViSession handle = OpenAndCalibrateGenerator();
    ASSERT_FALSE(HasFailure());
    // The lock is asked for by a write of 0x400 to the memory's control
    // register and a wait of 1000 us before its status is read.
    const std::vector<uint32_t> lock = {0x400, 0x50000000, 1000};
    ExpectTheRefusalAnswered([handle] { return MvG4_calibrate(handle); },
                             [&lock](const std::vector<uint32_t>& request) {
                                 return std::search(request.begin(), request.end(), lock.begin(),
                                                    lock.end()) != request.end();
                             });
}

// The memory calibration then scans the delays of the memory's lanes, a
// short self-test at each point, and checks the delays found with a full
// self-test: a self-test the module refused fails the memory's calibration
// for the device's error, which the generator's calibration answers.
TEST_F(MorvnCalibrationDeviceFailure, AGeneratorMemorySelfTestTheModuleRefusedAnswersTheDeviceError)
{
    const ViSession handle = OpenAndCalibrateGenerator();
    ASSERT_FALSE(HasFailure());
    // A self-test starts with a write of its command to the memory's control
    // register, and its status is read after it.
    constexpr uint32_t ReadOperation = 0x20000000;
    for (const auto& [what, command] :
         {std::pair{"a point of the scan", 0x238u}, std::pair{"the final test", 0x38u}}) {
        SCOPED_TRACE(what);
        ExpectTheRefusalAnswered([handle] { return MvG4_calibrate(handle); },
                                 [command](const std::vector<uint32_t>& request) {
                                     for (size_t word = 2; word + 1 < request.size(); ++word) {
                                         if (request[word] == command &&
                                             (request[word + 1] & 0xF0000000u) == ReadOperation) {
                                             return true;
                                         }
                                     }
                                     return false;
                                 });
    }
}

// Once the boards are calibrated the user's setup is loaded into the module
// again: a load the module refused leaves it with the calibration's setup,
// which no verdict of a simulated calibration answers for.
TEST_F(MorvnCalibrationDeviceFailure, AUserSetupReloadTheModuleRefusedAnswersTheDeviceError)
{
    ViSession handle = 0;
    const ViStatus open =
        Morvn_InitWithOptions("PCI::R3659E663", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    // The fast calibration (type 4) is the shortest that ends with the load.
    const auto calibrate = [handle] { return MorvnD1_calibrateEx(handle, 4, 0, 0); };
    ASSERT_EQ(calibrate(), VI_SUCCESS);
    FailingModule::requests.clear();
    ASSERT_EQ(calibrate(), VI_SUCCESS);
    // The whole setup of the module is 79 register writes; the user's is
    // the last one loaded.
    const auto& made = FailingModule::requests;
    const auto last = std::find_if(made.rbegin(), made.rend(), [](const std::vector<uint32_t>& request) {
        return WritesRegisters(request, 0x4f);
    });
    ASSERT_NE(last, made.rend());
    const std::vector<uint32_t> reload = *last;
    ASSERT_EQ(std::count(made.begin(), made.end(), reload), 1);
    ExpectTheRefusalAnswered(calibrate, reload);
}

} // namespace morvn_calibration_device_failure_test

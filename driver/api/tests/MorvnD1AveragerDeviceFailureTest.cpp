#include <gtest/gtest.h>

#include "DDrDeviceSim.h"
#include "MvDriverFolderFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Processing.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcFamilySb1.h"
#include "TRcSimBoardHQxxx.h"
#include "TestFailingDeviceSim.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The acquisition and processing starts and the reads of simulated
// averagers through the C interface while their module refuses one request
// of the call.
namespace morvn_d1_averager_device_failure_test {

class MorvnD1AveragerDeviceFailure : public MvDriverFolderFixture
{
protected:
    void SetUp() override
    {
        EnterFolder({"HQ363FPGA1_HQ863FPGA1and3", "HQ363FPGA2_HQ863FPGA2and4", "HQ366FPGA1_HQ866FPGA1and3",
                     "HQ366FPGA2_HQ866FPGA2and4"});
        MvDrvLibrary::Register();
        DDrDeviceSim::RegisterSimBoard(TRcFamilySb1::DescKindHQxxx,
                                       &TestFailingDeviceSim<TRcSimBoardHQxxx>::Make);
    }

    void TearDown() override
    {
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requests.clear();
        Morvn_closeAll();
        DDrDeviceSim::RegisterSimBoard(TRcFamilySb1::DescKindHQxxx, &TRcSimBoardHQxxx::Make);
        MvDriverFolderFixture::TearDown();
    }

    // The simulated model, opened in the acquisition mode.
    void Open(const char* model, ViInt32 mode)
    {
        handle = 0;
        const ViStatus open =
            Morvn_InitWithOptions(model, 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        ASSERT_EQ(MorvnD1_configMode(handle, mode, 0, 0), VI_SUCCESS);
    }

    ViStatus ReadPeaks()
    {
        std::vector<ViReal64> data(16, 0.0);
        MvReadParameters request{};
        request.dataType = ReadReal64;
        request.readMode = ReadModePeak;
        request.nbrSegments = 1;
        request.nbrSamplesPerSeg = 4;
        request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(ViReal64));
        MvDataDescriptor descriptor{};
        return MorvnD1_readData(handle, 1, &request, data.data(), &descriptor, nullptr);
    }

    ViSession handle = 0;
};

// The peak list of an HQ363 in ping-pong mode. The read sets the data
// port's address, strobes the list there (the strobe bit set, then cleared)
// and reads it: whichever of the four the module refused, the read answers
// the refusal, and after a refused strobe it reads nothing.
TEST_F(MorvnD1AveragerDeviceFailure, AReadWhoseRequestTheModuleRefusedAnswersTheRefusal)
{
    ASSERT_NO_FATAL_FAILURE(Open("PCI::HQ363", 3));
    ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_processData(handle, 1, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_waitForEndOfProcessing(handle, 1000), VI_SUCCESS);

    TestFailingDeviceRequests::requests.clear();
    ASSERT_EQ(ReadPeaks(), VI_SUCCESS);
    const std::vector<std::vector<uint32_t>> made = TestFailingDeviceRequests::requests;
    ASSERT_EQ(made.size(), 4u);
    const std::vector<uint32_t>& dataRead = made.back();
    for (int64_t refused = 1; refused <= 4; ++refused) {
        SCOPED_TRACE(refused);
        TestFailingDeviceRequests::requestsToFail = refused;
        EXPECT_EQ(ReadPeaks(), MORVANE_ERROR_IO_DEVICE_OFF);
        const auto& after = TestFailingDeviceRequests::requests;
        EXPECT_EQ(std::count(after.begin() + 1, after.end(), dataRead), 0);
    }
    EXPECT_EQ(ReadPeaks(), VI_SUCCESS);
}

// The processing of the standard averager design and of the ping-pong one:
// the averager's own requests of a processing start.
struct ProcessingCase
{
    const char* model;
    ViInt32 mode;
    ViInt32 processType;
    size_t averagerRequests;
};
constexpr ProcessingCase ProcessingCases[] = {{"PCI::HQ366", 2, 0, 1}, {"PCI::HQ363", 3, 3, 3}};

// The start reads the acquisition status, has the averager write the
// process type to its FPGAs (the standard design strobes its processing
// start; the ping-pong design stops its run, writes the type and rewinds
// the address), then loads the start list. A refused write of the averager
// answers the refusal, and no processing is started without its type.
TEST_F(MorvnD1AveragerDeviceFailure, AProcessTypeTheModuleRefusedIsNotAnsweredAsStarted)
{
    for (const ProcessingCase& c : ProcessingCases) {
        SCOPED_TRACE(c.model);
        ASSERT_NO_FATAL_FAILURE(Open(c.model, c.mode));
        // The request of the start that fails, counted from 1; none when 0.
        const auto start = [&](int64_t refused) {
            EXPECT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
            EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
            TestFailingDeviceRequests::requests.clear();
            TestFailingDeviceRequests::requestsToFail = refused;
            const ViStatus status = MorvnD1_processData(handle, c.processType, 0);
            TestFailingDeviceRequests::requestsToFail = 0;
            return status;
        };
        ASSERT_EQ(start(0), VI_SUCCESS);
        const std::vector<std::vector<uint32_t>> made = TestFailingDeviceRequests::requests;
        ASSERT_EQ(made.size(), c.averagerRequests + 2) << "the status, the averager's, the start list";
        const std::vector<uint32_t> startList = made.back();
        ASSERT_EQ(MorvnD1_stopProcessing(handle), VI_SUCCESS);
        for (size_t refused = 2; refused <= 1 + c.averagerRequests; ++refused) {
            SCOPED_TRACE(refused);
            EXPECT_EQ(start(static_cast<int64_t>(refused)), MORVANE_ERROR_IO_DEVICE_OFF);
            const auto& after = TestFailingDeviceRequests::requests;
            EXPECT_EQ(std::count(after.begin(), after.end(), startList), 0);
            EXPECT_EQ(MorvnD1_stopProcessing(handle), VI_SUCCESS);
        }
        EXPECT_EQ(start(0), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_stopProcessing(handle), VI_SUCCESS);
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

// The start of a processing first reads the acquisition status, to leave a
// pass that runs alone. A status read the module refused tells no running
// pass: the start answers the refusal instead of success for a processing
// it never started, and the next start processes.
TEST_F(MorvnD1AveragerDeviceFailure, AProcessingStartWhoseStatusReadTheModuleRefusedAnswersTheRefusal)
{
    for (const ProcessingCase& c : ProcessingCases) {
        SCOPED_TRACE(c.model);
        ASSERT_NO_FATAL_FAILURE(Open(c.model, c.mode));
        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        TestFailingDeviceRequests::requests.clear();
        ASSERT_EQ(MorvnD1_processData(handle, c.processType, 0), VI_SUCCESS);
        const std::vector<uint32_t> startList = TestFailingDeviceRequests::requests.back();
        ASSERT_EQ(MorvnD1_waitForEndOfProcessing(handle, 1000), VI_SUCCESS);

        TestFailingDeviceRequests::requestsToFail = 1;
        EXPECT_EQ(MorvnD1_processData(handle, c.processType, 0), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the status was never read";
        const auto& after = TestFailingDeviceRequests::requests;
        EXPECT_EQ(std::count(after.begin(), after.end(), startList), 0);

        TestFailingDeviceRequests::requests.clear();
        EXPECT_EQ(MorvnD1_processData(handle, c.processType, 0), VI_SUCCESS);
        EXPECT_EQ(std::count(after.begin(), after.end(), startList), 1) << "the next start did not process";
        EXPECT_EQ(MorvnD1_waitForEndOfProcessing(handle, 1000), VI_SUCCESS);
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

// The start of an acquisition has the averager write its setup to the
// FPGAs (the standard design in one list; the ping-pong design its setup,
// its configuration objects on each FPGA and its trigger time-out), then
// loads the board's full setup and starts. A refused write of the averager
// answers the refusal, and the setup stays to be loaded whole by the next
// start.
TEST_F(MorvnD1AveragerDeviceFailure, AnAveragerSetupTheModuleRefusedIsLoadedAgainByTheNextStart)
{
    struct Case
    {
        const char* model;
        ViInt32 mode;
        size_t averagerRequests;
    };
    for (const Case& c : {Case{"PCI::HQ366", 2, 1}, Case{"PCI::HQ363", 3, 4}}) {
        SCOPED_TRACE(c.model);
        ASSERT_NO_FATAL_FAILURE(Open(c.model, c.mode));
        ViInt32 waveforms = 100;
        const auto start = [&](int64_t refused) {
            TestFailingDeviceRequests::requests.clear();
            TestFailingDeviceRequests::requestsToFail = refused;
            const ViStatus status = MorvnD1_acquire(handle);
            TestFailingDeviceRequests::requestsToFail = 0;
            EXPECT_EQ(MorvnD1_stopAcquisition(handle), VI_SUCCESS);
            return status;
        };
        const size_t wholeLoad = c.averagerRequests + 3;
        ASSERT_EQ(Morvn_setAttributeLong(handle, 0, "axNbrWaveforms", ++waveforms), VI_SUCCESS);
        ASSERT_EQ(start(0), VI_SUCCESS);
        ASSERT_EQ(TestFailingDeviceRequests::requests.size(), wholeLoad)
            << "the averager's, the full setup, the start, the stop";
        // A setup already loaded is only started again.
        ASSERT_EQ(start(0), VI_SUCCESS);
        ASSERT_LT(TestFailingDeviceRequests::requests.size(), wholeLoad);
        for (size_t refused = 1; refused <= c.averagerRequests; ++refused) {
            SCOPED_TRACE(refused);
            ASSERT_EQ(Morvn_setAttributeLong(handle, 0, "axNbrWaveforms", ++waveforms), VI_SUCCESS);
            EXPECT_EQ(start(static_cast<int64_t>(refused)), MORVANE_ERROR_IO_DEVICE_OFF);
            EXPECT_EQ(start(0), VI_SUCCESS);
            EXPECT_EQ(TestFailingDeviceRequests::requests.size(), wholeLoad);
        }
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

} // namespace morvn_d1_averager_device_failure_test

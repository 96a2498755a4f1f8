#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "AWgSimulatedAW.h"
#include "MorvnG2Fixture.h"
#include "MvStatusCodes.h"
#include "TestFailingDeviceSim.h"

namespace {

using FailingGenerator = TestFailingDeviceSim<AWgSimulatedAW>;

class MorvnG2DeviceFailure : public MorvnG2Fixture
{
protected:
    void SetUp() override
    {
        MorvnG2Fixture::SetUp();
        m_previous = DDrDeviceSim::RegisterSimBoard(AWgFamily::DescKindAWg, &FailingGenerator::Make);
    }

    void TearDown() override
    {
        MorvnG2Fixture::TearDown();
        DDrDeviceSim::RegisterSimBoard(AWgFamily::DescKindAWg, m_previous);
        FailingGenerator::requestsToFail = 0;
        FailingGenerator::requests.clear();
    }

    DDrDeviceSim::Maker m_previous = nullptr;
};

// A start whose first batch, the generation sequencer's, the module never
// got answers the device's error and counts the setup as not loaded: the
// next start loads it in full, the sequencer's batch again, where a reload
// would leave the module's sequencer as it was.
TEST_F(MorvnG2DeviceFailure, AStartWhoseSequencerBatchFailsIsReportedAndLoadedInFullNextTime)
{
    const ViSession handle = Open("NF866");
    FailingGenerator::requestsToFail = 1;
    EXPECT_EQ(MorvnG2_startGeneration(handle), MORVANE_ERROR_IO_DEVICE_OFF);
    ASSERT_FALSE(FailingGenerator::requests.empty());
    const std::vector<uint32_t> sequencer = FailingGenerator::requests.front();
    EXPECT_EQ(MorvnG2_stopGeneration(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_startGeneration(handle), VI_SUCCESS);
    const auto& made = FailingGenerator::requests;
    EXPECT_NE(std::find(made.begin() + 1, made.end(), sequencer), made.end());
}

// A request that programs the generation sequencer: a batch of direct
// writes that ends at its command register.
bool ProgramsTheSequencer(const std::vector<uint32_t>& request)
{
    constexpr uint32_t SequencerCommand = 0xC7C;
    for (size_t word = 2; word + 1 < request.size(); word += 2) {
        if ((request[word] & 0xFFFFu) == SequencerCommand) {
            return true;
        }
    }
    return false;
}

// Each level of the calibration is generated with the sequencer programmed
// for it: a level whose sequencer batch the module never got would play with
// the sequencer of the setup before, and its reading would correct the
// entries from another output. The calibration answers the device's error
// and starts no level after it.
TEST_F(MorvnG2DeviceFailure, ACalibrationWhoseSequencerBatchFailsAnswersItsError)
{
    const ViSession handle = Open("NF866");
    FailingGenerator::requests.clear();
    ASSERT_EQ(MorvnG2_calibrate(handle), VI_SUCCESS);
    const auto& made = FailingGenerator::requests;
    const auto batch = std::find_if(made.begin(), made.end(), ProgramsTheSequencer);
    ASSERT_NE(batch, made.end());
    FailingGenerator::requestsToFail = batch - made.begin() + 1;
    EXPECT_EQ(MorvnG2_calibrate(handle), MORVANE_ERROR_IO_DEVICE_OFF);
    ASSERT_EQ(FailingGenerator::requestsToFail, 0);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(ProgramsTheSequencer(made.front()));
    constexpr uint32_t MainControl = 0x340;
    constexpr uint32_t StartBit = 0x10000;
    for (auto request = made.begin() + 1; request != made.end(); ++request) {
        for (size_t word = 2; word + 1 < request->size(); word += 2) {
            EXPECT_FALSE(((*request)[word] & 0xFFFFu) == MainControl &&
                         ((*request)[word + 1] & StartBit) != 0)
                << "a level started after the failed batch";
        }
    }
    EXPECT_EQ(MorvnG2_calibrate(handle), VI_SUCCESS);
}

// The temperature is searched by setting thresholds and reading the
// module's interrupt status: a threshold the module never got or a status it
// never answered tells nothing of the temperature, and the information call
// answers the device's error instead of a temperature it made up. Each
// threshold is one load and one status read; the simulated module answers
// the search in nine.
TEST_F(MorvnG2DeviceFailure, ATemperatureSearchThatLosesARequestAnswersItsError)
{
    const ViSession handle = Open("NF866");
    ViInt32 temperature = -1;
    ASSERT_EQ(MorvnG2_getInstrumentInfo(handle, "Temperature", &temperature), VI_SUCCESS);
    const ViInt32 answered = temperature;
    for (const int64_t failing : {1, 2, 9, 17, 18}) {
        FailingGenerator::requestsToFail = failing;
        EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "Temperature", &temperature), MORVANE_ERROR_IO_DEVICE_OFF)
            << "request " << failing;
        EXPECT_EQ(FailingGenerator::requestsToFail, 0) << "request " << failing << " was made";
        FailingGenerator::requestsToFail = 0;
        EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "Temperature", &temperature), VI_SUCCESS);
        EXPECT_EQ(temperature, answered);
    }
}

// The interrupt status is one read of the module: a read it never answered
// is the information call's error, not a status word of 0.
TEST_F(MorvnG2DeviceFailure, AnInterruptStatusReadThatFailsAnswersItsError)
{
    const ViSession handle = Open("NF866");
    ViInt32 word = -1;
    FailingGenerator::requestsToFail = 1;
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "InterruptStatus", &word), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(FailingGenerator::requestsToFail, 0);
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "InterruptStatus", &word), VI_SUCCESS);
}

// Loading an FPGA is the bit stream's block write and the read of its DONE
// bit. A simulated module, whose DONE tells nothing, counts as configured
// only when it took both: a load whose request the module refused answers
// the device's error, and the next load succeeds.
TEST_F(MorvnG2DeviceFailure, AnFpgaLoadWhoseRequestFailsAnswersItsError)
{
    const ViSession handle = Open("NF866");
    const char* const file = "NF866DefaultFPGA1.bit";
    FailingGenerator::requests.clear();
    ASSERT_EQ(MorvnG2_configLogicDevice(handle, "Block1Dev1", file, 0), VI_SUCCESS);
    const int64_t loadRequests = static_cast<int64_t>(FailingGenerator::requests.size());
    ASSERT_EQ(loadRequests, 2);
    for (int64_t failing = 1; failing <= loadRequests; ++failing) {
        FailingGenerator::requestsToFail = failing;
        EXPECT_EQ(MorvnG2_configLogicDevice(handle, "Block1Dev1", file, 0), MORVANE_ERROR_IO_DEVICE_OFF)
            << "request " << failing;
        EXPECT_EQ(FailingGenerator::requestsToFail, 0) << "request " << failing << " was made";
        FailingGenerator::requestsToFail = 0;
        EXPECT_EQ(MorvnG2_configLogicDevice(handle, "Block1Dev1", file, 0), VI_SUCCESS);
    }
}

// Switching a module on initialises it again and loads its FPGA from its
// default bit file: a load the module refused leaves it without its design,
// and the power call answers the device's error.
TEST_F(MorvnG2DeviceFailure, APowerOnWhoseFpgaLoadFailsAnswersItsError)
{
    const ViSession handle = Open("NF866");
    FailingGenerator::requests.clear();
    ASSERT_EQ(MorvnG2_configLogicDevice(handle, "Block1Dev1", "NF866DefaultFPGA1.bit", 0), VI_SUCCESS);
    const std::vector<std::vector<uint32_t>> load = FailingGenerator::requests;
    FailingGenerator::requests.clear();
    ASSERT_EQ(MorvnG2_restoreAfterPowerOff(handle, 1), VI_SUCCESS);
    const auto& made = FailingGenerator::requests;
    const auto first = std::search(made.begin(), made.end(), load.begin(), load.end());
    ASSERT_NE(first, made.end());
    // The place is kept as a count: the requests are cleared and made again
    // below, which may move them.
    const int64_t before = first - made.begin();
    for (size_t request = 0; request < load.size(); ++request) {
        FailingGenerator::requestsToFail = before + static_cast<int64_t>(request) + 1;
        EXPECT_EQ(MorvnG2_restoreAfterPowerOff(handle, 1), MORVANE_ERROR_IO_DEVICE_OFF)
            << "request " << request + 1 << " of the load";
        ASSERT_EQ(FailingGenerator::requestsToFail, 0);
        EXPECT_EQ(FailingGenerator::requests.front(), load[request]);
        FailingGenerator::requests.clear();
        EXPECT_EQ(MorvnG2_restoreAfterPowerOff(handle, 1), VI_SUCCESS);
    }
}

} // namespace

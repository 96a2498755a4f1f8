#include <gtest/gtest.h>

#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The acquisition calls of a simulated KX823 through the C interface while
// its module refuses one request of the call.
namespace morvn_d1_acquisition_device_failure_test {

class MorvnD1AcquisitionDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardKXxxx>
{
protected:
    void SetUp() override
    {
        Enter(DDrDeviceSim::OtherFamilies, {});
        const ViStatus open =
            Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    }

    ViStatus AcqStatus(ViInt32* state)
    {
        ViBoolean locked = 0;
        ViInt32 third = 0;
        return MorvnD1_getAcqStatus(handle, state, &locked, &third);
    }

    ViSession handle = 0;
};

// The status read learns nothing from a read the module refused: the state
// stays what the last read found, and the next read reports the module's.
TEST_F(MorvnD1AcquisitionDeviceFailure, AStateReadTheModuleRefusedLeavesTheState)
{
    struct Case
    {
        const char* end;
        ViInt32 state;
        // Hertz: a trigger every 1000 s runs until the stop.
        double triggerRate;
    };
    for (const Case& c : {Case{"stopped", 1, 0.001}, Case{"waited for", 0, 1000.0}}) {
        SCOPED_TRACE(c.end);
        ASSERT_EQ(Morvn_setAttributeDouble(handle, 0, "simTrigRate", c.triggerRate), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        if (c.state == 1) {
            ASSERT_EQ(MorvnD1_stopAcquisition(handle), VI_SUCCESS);
        } else {
            ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 10000), VI_SUCCESS);
        }
        ViInt32 state = -1;
        ASSERT_EQ(AcqStatus(&state), VI_SUCCESS);
        ASSERT_EQ(state, c.state);

        TestFailingDeviceRequests::requestsToFail = 1;
        EXPECT_EQ(AcqStatus(&state), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the state was never read";
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(AcqStatus(&state), VI_SUCCESS);
        EXPECT_EQ(state, c.state);
    }
}

// A read first sends the memory controller's readout registers, then the
// timebase's data-source word, then transfers the data port into the
// caller's array. With either register list refused the port serves
// another address or source: the read answers the refusal and the caller's
// array keeps what it held.
TEST_F(MorvnD1AcquisitionDeviceFailure, AReadoutTheModuleRefusedToSelectLeavesTheCallersArray)
{
    constexpr ViInt32 Samples = 500;
    constexpr ViInt32 Segments = 3;
    ASSERT_EQ(MorvnD1_configMemory(handle, Samples, Segments), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 10000), VI_SUCCESS);
    struct Case
    {
        MvReadDataMode mode;
        MvReadType type;
        ViInt32 segments;
    };
    for (const Case& c :
         {Case{ReadModeStdW, ReadInt8, 1}, Case{ReadModeStdW, ReadReal64, 1},
          Case{ReadModeSeqW, ReadInt8, Segments}, Case{ReadModeSeqRawW, ReadInt8, Segments}}) {
        SCOPED_TRACE(testing::Message() << "read mode " << c.mode << ", data type " << c.type);
        constexpr int8_t Held = 0x55;
        std::vector<int8_t> data(200000, Held);
        std::vector<MvSegmentDescriptorRaw> segments(Segments);
        MvReadParameters request{};
        request.dataType = c.type;
        request.readMode = c.mode;
        request.nbrSegments = c.segments;
        request.nbrSamplesPerSeg = Samples;
        request.segmentOffset = Samples;
        request.dataArraySize = static_cast<ViInt32>(data.size());
        request.segDescArraySize = static_cast<ViInt32>(segments.size() * sizeof(MvSegmentDescriptorRaw));
        MvDataDescriptor descriptor{};
        const auto read = [&] {
            MvReadParameters copy = request;
            return MorvnD1_readData(handle, 1, &copy, data.data(), &descriptor, segments.data());
        };
        // The first read after the end reads the module's state as well.
        ASSERT_EQ(read(), VI_SUCCESS);
        TestFailingDeviceRequests::requests.clear();
        ASSERT_EQ(read(), VI_SUCCESS);
        ASSERT_EQ(TestFailingDeviceRequests::requests.size(), 3u)
            << "the registers, the data source, the data";
        for (int64_t refused = 1; refused <= 2; ++refused) {
            SCOPED_TRACE(refused);
            std::fill(data.begin(), data.end(), Held);
            TestFailingDeviceRequests::requestsToFail = refused;
            EXPECT_EQ(read(), MORVANE_ERROR_IO_DEVICE_OFF);
            EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](int8_t value) { return value == Held; }));
        }
        EXPECT_EQ(read(), VI_SUCCESS);
        EXPECT_FALSE(std::all_of(data.begin(), data.end(), [](int8_t value) { return value == Held; }));
    }
}

// A start with a changed setup loads it whole in one request, then starts
// the module in another. A load the module refused leaves it with part of
// the setup at most: it is not started on it, and the data acquired before
// under the setup replaced is no longer read.
TEST_F(MorvnD1AcquisitionDeviceFailure, AStartWhoseLoadTheModuleRefusedStartsNothing)
{
    std::vector<int8_t> data(200000, 0);
    MvReadParameters request{};
    request.dataType = ReadInt8;
    request.readMode = ReadModeStdW;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = 500;
    request.dataArraySize = static_cast<ViInt32>(data.size());
    const auto read = [&] {
        MvReadParameters copy = request;
        MvDataDescriptor descriptor{};
        return MorvnD1_readData(handle, 1, &copy, data.data(), &descriptor, nullptr);
    };
    ASSERT_EQ(MorvnD1_configMemory(handle, 500, 1), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 10000), VI_SUCCESS);
    ASSERT_EQ(read(), VI_SUCCESS);

    ASSERT_EQ(MorvnD1_configMemory(handle, 600, 1), VI_SUCCESS);
    TestFailingDeviceRequests::requestsToFail = 1;
    EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
    ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the setup was never loaded";
    EXPECT_EQ(TestFailingDeviceRequests::requests.size(), 1u)
        << "the module was started after the refused load";
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 10000), MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_EQ(read(), MORVANE_ERROR_NO_DATA);

    TestFailingDeviceRequests::requests.clear();
    ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    EXPECT_EQ(TestFailingDeviceRequests::requests.size(), 2u) << "the load and the start";
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 10000), VI_SUCCESS);
    EXPECT_EQ(read(), VI_SUCCESS);
}

// A start with the setup already loaded only starts the module, in one
// request. A start the module refused acquires nothing: the wait and the
// state report the acquisition before, which the read still serves.
TEST_F(MorvnD1AcquisitionDeviceFailure, AStartTheModuleRefusedIsNoAcquisition)
{
    ASSERT_EQ(MorvnD1_configMemory(handle, 500, 1), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 10000), VI_SUCCESS);
    TestFailingDeviceRequests::requests.clear();
    ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(TestFailingDeviceRequests::requests.size(), 1u) << "the start alone";
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 10000), VI_SUCCESS);

    TestFailingDeviceRequests::requestsToFail = 1;
    EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
    ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the module was never started";
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 10000), MORVANE_ERROR_INSTRUMENT_STOPPED);
    ViInt32 state = -1;
    EXPECT_EQ(AcqStatus(&state), VI_SUCCESS);
    EXPECT_EQ(state, 0);

    EXPECT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 10000), VI_SUCCESS);
}

} // namespace morvn_d1_acquisition_device_failure_test

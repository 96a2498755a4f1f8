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

// The peak list of a simulated HQ363 in ping-pong mode, read through the C
// interface while its module refuses one request of the read.
namespace morvn_d1_ping_pong_peak_read_test {

class MorvnD1PingPongPeakRead : public MvDriverFolderFixture
{
protected:
    void SetUp() override
    {
        EnterFolder({"HQ363FPGA1_HQ863FPGA1and3", "HQ363FPGA2_HQ863FPGA2and4"});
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

// The read sets the data port's address, strobes the list there (the
// strobe bit set, then cleared) and reads it: whichever of the four the
// module refused, the read answers the refusal, and after a refused strobe
// it reads nothing.
TEST_F(MorvnD1PingPongPeakRead, AReadWhoseRequestTheModuleRefusedAnswersTheRefusal)
{
    const ViStatus open =
        Morvn_InitWithOptions("PCI::HQ363", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    ASSERT_EQ(MorvnD1_configMode(handle, 3, 0, 0), VI_SUCCESS);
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

} // namespace morvn_d1_ping_pong_peak_read_test

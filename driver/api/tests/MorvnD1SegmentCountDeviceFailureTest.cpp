#include <gtest/gtest.h>

#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"

#include <algorithm>
#include <cstdint>

// The acquired segment count of a simulated KX823 through the C interface
// while its module refuses the count's read.
namespace morvn_d1_segment_count_device_failure_test {

// The product's simulated module reads 0 at every segment number: this one
// reads a segment number at the first memory controller's, so that a count
// the module gave stands apart from one it never gave.
class SegmentNumberKX823 : public TRcSimBoardKXxxx
{
public:
    static constexpr uint32_t SegmentNumberAddress = 0x40C;
    static constexpr uint32_t SegmentNumber = 3;

    using TRcSimBoardKXxxx::TRcSimBoardKXxxx;

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override
    {
        if (address == SegmentNumberAddress) {
            std::fill_n(out, count, SegmentNumber);
            return;
        }
        TRcSimBoardKXxxx::ReadFromControlRegister(out, address, count, advancing);
    }
};

class MorvnD1SegmentCountDeviceFailure : public MorvnFailingSimFixture<SegmentNumberKX823>
{
protected:
    void SetUp() override
    {
        Enter(DDrDeviceSim::OtherFamilies, {});
        handle = OpenConfigured("KX823");
    }

    ViSession handle = 0;
};

// While the acquisition runs the count is the segment number read; after a
// stop by the user it is one less, and kept until the next start. A read
// the module refused gave no count: the configured number of segments
// stands for it, and the next call asks the module again.
TEST_F(MorvnD1SegmentCountDeviceFailure, ACountTheModuleRefusedToReadIsTheConfiguredNumber)
{
    constexpr ViInt32 Segments = 5;
    struct Case
    {
        const char* state;
        bool stop;
        ViInt32 read;
    };
    for (const Case& c : {Case{"running", false, SegmentNumberKX823::SegmentNumber},
                          Case{"stopped by the user", true, SegmentNumberKX823::SegmentNumber - 1}}) {
        SCOPED_TRACE(c.state);
        ASSERT_EQ(MorvnD1_configMemory(handle, 256, Segments), VI_SUCCESS);
        // Hertz: a trigger every 1000 s runs until the stop.
        ASSERT_EQ(Morvn_setAttributeDouble(handle, 0, "simTrigRate", 0.001), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        if (c.stop) {
            ASSERT_EQ(MorvnD1_stopAcquisition(handle), VI_SUCCESS);
        }

        TestFailingDeviceRequests::requests.clear();
        TestFailingDeviceRequests::requestsToFail = 1;
        ViInt32 count = -2;
        EXPECT_EQ(MorvnD1_reportNbrAcquiredSegments(handle, &count), VI_SUCCESS);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the module was never asked";
        EXPECT_EQ(TestFailingDeviceRequests::requests.size(), 1u) << "the count's read alone";
        EXPECT_EQ(count, Segments) << "the refused read";

        TestFailingDeviceRequests::requests.clear();
        EXPECT_EQ(MorvnD1_reportNbrAcquiredSegments(handle, &count), VI_SUCCESS);
        EXPECT_EQ(TestFailingDeviceRequests::requests.size(), 1u) << "the module asked again";
        EXPECT_EQ(count, c.read) << "the read after it";
        TestFailingDeviceRequests::requests.clear();
        EXPECT_EQ(MorvnD1_reportNbrAcquiredSegments(handle, &count), VI_SUCCESS);
        EXPECT_EQ(TestFailingDeviceRequests::requests.size(), c.stop ? 0u : 1u) << "asked while running only";
        EXPECT_EQ(count, c.read);
        if (!c.stop) {
            ASSERT_EQ(MorvnD1_stopAcquisition(handle), VI_SUCCESS);
        }
    }
}

} // namespace morvn_d1_segment_count_device_failure_test

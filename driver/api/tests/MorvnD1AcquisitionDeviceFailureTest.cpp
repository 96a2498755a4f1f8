#include <gtest/gtest.h>

#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"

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

} // namespace morvn_d1_acquisition_device_failure_test

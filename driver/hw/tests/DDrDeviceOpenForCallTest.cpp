#include "DDrDeviceOpenForCall.h"
#include "MvStatusCodes.h"
#include "TestNullDevice.h"

#include <gtest/gtest.h>

namespace {

// A device whose open answers a chosen status and leaves it open or not,
// as a module reached and then failing (its resources not read) does.
class OpeningDevice : public TestNullDevice
{
public:
    DDrStatus Open() override
    {
        ++opens;
        open = staysOpen;
        return openStatus;
    }
    DDrStatus Close() override
    {
        open = false;
        return DDrStatus();
    }
    bool IsOpen() override { return open; }

    bool open = false;
    bool staysOpen = true;
    DDrStatus openStatus;
    int opens = 0;
};

} // namespace

TEST(DDrDeviceOpenForCall, ClosesWhatItOpenedHoweverTheOpenEnded)
{
    struct Case
    {
        const char* name;
        bool openBefore;
        ViStatus openStatus;
        bool staysOpen;
        int opens;
        bool openAfter;
    };
    const Case cases[] = {
        {"open before", true, VI_SUCCESS, true, 0, true},
        {"opened", false, VI_SUCCESS, true, 1, false},
        {"opened with a warning", false, MORVANE_WARN_SETUP_ADAPTED, true, 1, false},
        {"failed with the device open", false, MORVANE_ERROR_IO_READ, true, 1, false},
        {"failed with the device closed", false, MORVANE_ERROR_IO_READ, false, 1, false},
    };
    for (const Case& c : cases) {
        OpeningDevice device;
        device.open = c.openBefore;
        device.openStatus = DDrStatus(c.openStatus);
        device.staysOpen = c.staysOpen;
        {
            const DDrDeviceOpenForCall opened(device);
            EXPECT_EQ(opened.GetStatus().GetCode(), c.openBefore ? VI_SUCCESS : c.openStatus) << c.name;
        }
        EXPECT_EQ(device.opens, c.opens) << c.name;
        EXPECT_EQ(device.IsOpen(), c.openAfter) << c.name;
    }
}

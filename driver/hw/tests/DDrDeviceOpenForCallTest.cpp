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
        open = staysOpen && tellsOpen;
        return openStatus;
    }
    DDrStatus Close() override
    {
        ++closes;
        open = false;
        return DDrStatus();
    }
    bool IsOpen() override { return open; }

    bool open = false;
    bool staysOpen = true;
    // A device that never tells it is open, as a VISA one.
    bool tellsOpen = true;
    DDrStatus openStatus;
    int opens = 0;
    int closes = 0;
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
        bool tellsOpen;
        int opens;
        int closes;
    };
    const Case cases[] = {
        {"open before", true, VI_SUCCESS, true, true, 0, 0},
        {"opened", false, VI_SUCCESS, true, true, 1, 1},
        {"opened with a warning", false, MORVANE_WARN_SETUP_ADAPTED, true, true, 1, 1},
        {"failed with the device open", false, MORVANE_ERROR_IO_READ, true, true, 1, 1},
        {"failed with the device closed", false, MORVANE_ERROR_IO_READ, false, true, 1, 0},
        {"opened, never telling it is open", false, VI_SUCCESS, true, false, 1, 1},
    };
    for (const Case& c : cases) {
        OpeningDevice device;
        device.open = c.openBefore;
        device.openStatus = DDrStatus(c.openStatus);
        device.staysOpen = c.staysOpen;
        device.tellsOpen = c.tellsOpen;
        {
            const DDrDeviceOpenForCall opened(device);
            EXPECT_EQ(opened.GetStatus().GetCode(), c.openBefore ? VI_SUCCESS : c.openStatus) << c.name;
        }
        EXPECT_EQ(device.opens, c.opens) << c.name;
        EXPECT_EQ(device.closes, c.closes) << c.name;
        EXPECT_EQ(device.IsOpen(), c.openBefore) << c.name;
    }
}

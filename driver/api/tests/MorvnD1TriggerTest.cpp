#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "MorvnLibraryFixture.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Trigger.h"
#include "MorvnSb1Fixture.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

// The trigger functions on the test family's simulated "KX823", opened
// through the C interface: their argument tests and the store, update and
// read-back of every setting; and on the library's own models where they
// differ in what they hold.
namespace morvn_d1_trigger_test {

using Call = std::function<ViStatus(ViSession)>;

struct Case
{
    const char* what;
    Call call;
    ViStatus expected;
};

class MorvnD1Trigger : public MorvnSb1Fixture
{
};

// The library's own simulated models, opened one at a time.
class MorvnD1TriggerOnModels : public MorvnLibraryFixture
{
};

TEST_F(MorvnD1Trigger, BadArgumentsAnswerTheirPosition)
{
    static constexpr ViReal64 notANumber = std::numeric_limits<double>::quiet_NaN();
    ViInt32* const l = &m_long;
    ViReal64* const r = &m_real;
    const std::vector<Case> cases = {
        {"configTrigClassEx NaN time",
         [](ViSession h) { return MorvnD1_configTrigClassEx(h, 0, 1, 0, 0, notANumber, 0, 0); },
         VI_ERROR_PARAMETER6},
        {"configTrigClass NaN events",
         [](ViSession h) { return MorvnD1_configTrigClass(h, 0, 1, 0, 0, 0.0, notANumber); },
         VI_ERROR_PARAMETER7},
        {"getTrigClassEx null 2",
         [&](ViSession h) { return MorvnD1_getTrigClassEx(h, nullptr, l, l, l, r, l); }, VI_ERROR_PARAMETER2},
        {"getTrigClassEx null 3",
         [&](ViSession h) { return MorvnD1_getTrigClassEx(h, l, nullptr, l, l, r, l); }, VI_ERROR_PARAMETER3},
        {"getTrigClassEx null 4",
         [&](ViSession h) { return MorvnD1_getTrigClassEx(h, l, l, nullptr, l, r, l); }, VI_ERROR_PARAMETER4},
        {"getTrigClassEx null 5",
         [&](ViSession h) { return MorvnD1_getTrigClassEx(h, l, l, l, nullptr, r, l); }, VI_ERROR_PARAMETER5},
        {"getTrigClassEx null 6",
         [&](ViSession h) { return MorvnD1_getTrigClassEx(h, l, l, l, l, nullptr, l); }, VI_ERROR_PARAMETER6},
        {"getTrigClassEx null 7",
         [&](ViSession h) { return MorvnD1_getTrigClassEx(h, l, l, l, l, r, nullptr); }, VI_ERROR_PARAMETER7},
        {"getTrigClass null 2", [&](ViSession h) { return MorvnD1_getTrigClass(h, nullptr, l, l, l, r, r); },
         VI_ERROR_PARAMETER2},
        {"getTrigClass null 7", [&](ViSession h) { return MorvnD1_getTrigClass(h, l, l, l, l, r, nullptr); },
         VI_ERROR_PARAMETER7},
        {"configTrigSource NaN level 1",
         [](ViSession h) { return MorvnD1_configTrigSource(h, 99, 0, 0, notANumber, notANumber); },
         VI_ERROR_PARAMETER5},
        {"configTrigSource NaN level 2",
         [](ViSession h) { return MorvnD1_configTrigSource(h, 99, 0, 0, 0.0, notANumber); },
         VI_ERROR_PARAMETER6},
        {"configTrigSource no source",
         [](ViSession h) { return MorvnD1_configTrigSource(h, 99, 0, 0, 0.0, 0.0); }, VI_ERROR_PARAMETER2},
        {"configTrigSource channel 0",
         [](ViSession h) { return MorvnD1_configTrigSource(h, 0, 0, 0, 0.0, 0.0); }, VI_ERROR_PARAMETER2},
        {"getTrigSource no source",
         [](ViSession h) { return MorvnD1_getTrigSource(h, 99, nullptr, nullptr, nullptr, nullptr); },
         VI_ERROR_PARAMETER2},
        {"getTrigSource null 3", [&](ViSession h) { return MorvnD1_getTrigSource(h, 1, nullptr, l, r, r); },
         VI_ERROR_PARAMETER3},
        {"getTrigSource null 4", [&](ViSession h) { return MorvnD1_getTrigSource(h, 1, l, nullptr, r, r); },
         VI_ERROR_PARAMETER4},
        {"getTrigSource null 5", [&](ViSession h) { return MorvnD1_getTrigSource(h, 1, l, l, nullptr, r); },
         VI_ERROR_PARAMETER5},
        {"getTrigSource null 6", [&](ViSession h) { return MorvnD1_getTrigSource(h, 1, l, l, r, nullptr); },
         VI_ERROR_PARAMETER6},
        {"configTrigTV no source", [](ViSession h) { return MorvnD1_configTrigTV(h, 99, 0, 1, 1); },
         VI_ERROR_PARAMETER2},
        {"configTrigTV internal channel", [](ViSession h) { return MorvnD1_configTrigTV(h, 1, 0, 1, 1); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"getTrigTV internal channel", [&](ViSession h) { return MorvnD1_getTrigTV(h, 1, l, l, l); },
         VI_ERROR_PARAMETER2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(m_handle), c.expected) << c.what;
    }
}

TEST_F(MorvnD1Trigger, HandlesThatNameNoDigitizer)
{
    const ViSession closed = Open();
    ASSERT_EQ(Morvn_close(closed), VI_SUCCESS);
    ViInt32 values[4] = {};
    ViReal64 reals[2] = {};
    const std::vector<Call> calls = {
        [](ViSession h) { return MorvnD1_configTrigClassEx(h, 0, 1, 0, 0, 0.0, 0, 0); },
        [](ViSession h) { return MorvnD1_configTrigClass(h, 0, 1, 0, 0, 0.0, 0.0); },
        [&](ViSession h) {
            return MorvnD1_getTrigClassEx(h, &values[0], &values[1], &values[2], &values[3], &reals[0],
                                          &values[0]);
        },
        [&](ViSession h) {
            return MorvnD1_getTrigClass(h, &values[0], &values[1], &values[2], &values[3], &reals[0],
                                        &reals[1]);
        },
        [](ViSession h) { return MorvnD1_configTrigSource(h, 1, 0, 0, 0.0, 0.0); },
        [&](ViSession h) {
            return MorvnD1_getTrigSource(h, 1, &values[0], &values[1], &reals[0], &reals[1]);
        },
        [](ViSession h) { return MorvnD1_configTrigTV(h, -1, 0, 1, 1); },
        [&](ViSession h) { return MorvnD1_getTrigTV(h, -1, &values[0], &values[1], &values[2]); },
        [](ViSession h) { return MorvnD1_configMode(h, 0, 0, 0); },
    };
    for (size_t index = 0; index < calls.size(); ++index) {
        for (const ViSession handle : {ViSession{0}, ViSession{0x12345}, closed, ViSession{0xFFFFFFFFu}}) {
            EXPECT_EQ(calls[index](handle), VI_ERROR_PARAMETER1) << index << " " << handle;
        }
    }
}

struct TriggerClass
{
    ViInt32 trigClass = -1;
    ViInt32 pattern = -1;
    ViInt32 pattern2 = -1;
    ViInt32 holdOffType = -1;
    ViReal64 holdOffTime = -1.0;
    ViInt32 holdOffEvents = -1;
};

TriggerClass ReadClass(ViSession handle)
{
    TriggerClass read;
    EXPECT_EQ(MorvnD1_getTrigClassEx(handle, &read.trigClass, &read.pattern, &read.pattern2,
                                     &read.holdOffType, &read.holdOffTime, &read.holdOffEvents),
              VI_SUCCESS);
    return read;
}

TEST_F(MorvnD1Trigger, TheClassIsStoredAndReadBack)
{
    const ViInt32 external = static_cast<ViInt32>(0x80000000u);
    // The second pattern and the reserved argument have no effect.
    EXPECT_EQ(MorvnD1_configTrigClassEx(m_handle, 0, external, 5, 0, 0.0, 0, 9), VI_SUCCESS);
    TriggerClass read = ReadClass(m_handle);
    EXPECT_EQ(read.trigClass, 0);
    EXPECT_EQ(read.pattern, external);
    EXPECT_EQ(read.pattern2, 0);
    EXPECT_EQ(read.holdOffType, 0);
    EXPECT_EQ(read.holdOffTime, 0.0);
    EXPECT_EQ(read.holdOffEvents, 0);
    // A channel the module does not have: the refused pattern shows only as
    // the adaptation, the previous one stays in force.
    EXPECT_EQ(MorvnD1_configTrigClassEx(m_handle, 0, 0x10, 0, 0, 0.0, 0, 0), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(ReadClass(m_handle).pattern, external);
    EXPECT_EQ(MorvnD1_configTrigClassEx(m_handle, 0, 2, 0, 0, 0.0, 0, 0), VI_SUCCESS);
    EXPECT_EQ(ReadClass(m_handle).pattern, 2);
    // A class, a hold-off type, time and events the module does not offer.
    EXPECT_EQ(MorvnD1_configTrigClassEx(m_handle, 2, 2, 0, 1, 1e-6, 7, 0), MORVANE_WARN_SETUP_ADAPTED);
    read = ReadClass(m_handle);
    EXPECT_EQ(read.trigClass, 0);
    EXPECT_EQ(read.holdOffType, 0);
    EXPECT_EQ(read.holdOffEvents, 0);
}

TEST_F(MorvnD1Trigger, TheShortClassFormsTruncateAndClipTheEvents)
{
    for (const ViReal64 events : {0.9, -0.9}) {
        EXPECT_EQ(MorvnD1_configTrigClass(m_handle, 0, 1, 0, 0, 0.0, events), VI_SUCCESS) << events;
    }
    for (const ViReal64 events : {2.9, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(MorvnD1_configTrigClass(m_handle, 0, 1, 0, 0, 0.0, events), MORVANE_WARN_SETUP_ADAPTED)
            << events;
    }
    TriggerClass read;
    ViReal64 events = -1.0;
    EXPECT_EQ(MorvnD1_getTrigClass(m_handle, &read.trigClass, &read.pattern, &read.pattern2,
                                   &read.holdOffType, &read.holdOffTime, &events),
              VI_SUCCESS);
    EXPECT_EQ(read.pattern, 1);
    EXPECT_EQ(events, 0.0);
}

TEST_F(MorvnD1Trigger, TheSourceIsStoredAndReadBack)
{
    struct Expected
    {
        ViInt32 channel;
        ViInt32 coupling;
        ViInt32 readBack;
        ViStatus status;
    };
    // The channels are 50 ohm inputs, the external input a 1 Mohm one; no
    // source offers the high-frequency reject.
    const std::vector<Expected> cases = {
        {1, 0, 0, VI_SUCCESS},
        {1, 1, 1, VI_SUCCESS},
        {1, 2, 1, MORVANE_WARN_SETUP_ADAPTED},
        {1, 3, 0, MORVANE_WARN_SETUP_ADAPTED},
        {4, 4, 1, MORVANE_WARN_SETUP_ADAPTED},
        {-1, 3, 3, VI_SUCCESS},
        {-1, 4, 4, VI_SUCCESS},
        {-1, 0, 0, VI_SUCCESS},
    };
    for (const Expected& c : cases) {
        EXPECT_EQ(MorvnD1_configTrigSource(m_handle, c.channel, c.coupling, 1, 0.1, -0.2), c.status)
            << c.channel << " " << c.coupling;
        ViInt32 coupling = -1;
        ViInt32 slope = -1;
        ViReal64 level1 = 0.0;
        ViReal64 level2 = 0.0;
        EXPECT_EQ(MorvnD1_getTrigSource(m_handle, c.channel, &coupling, &slope, &level1, &level2),
                  VI_SUCCESS);
        EXPECT_EQ(coupling, c.readBack) << c.channel << " " << c.coupling;
        EXPECT_EQ(slope, 1);
        EXPECT_EQ(level1, 0.1);
        EXPECT_EQ(level2, -0.2);
    }
}

TEST_F(MorvnD1Trigger, TheTelevisionTriggerNeedsACapableSource)
{
    ViInt32 values[3] = {-1, -1, -1};
    EXPECT_EQ(MorvnD1_configTrigTV(m_handle, -1, 0, 1, 1), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MorvnD1_getTrigTV(m_handle, -1, &values[0], &values[1], &values[2]), VI_ERROR_PARAMETER2);
    EXPECT_EQ(values[0], -1);
}

// The hold-off time is the timebase setup's on every model, whether or not
// the model publishes it as an attribute: it reads back as it is held, a
// whole number of the resolution's steps, and only a time that had to be
// adapted is reported so.
TEST_F(MorvnD1TriggerOnModels, TheHoldOffTimeReadsBackAsTheTimebaseHoldsIt)
{
    struct Case
    {
        const char* model;
        ViReal64 asked;
        ViReal64 held;
        ViStatus status;
    };
    // The KX823 offers no hold-off class and does not publish the time; the
    // KOB767 does; the KX858's resolution of 0 holds no time at all.
    const Case cases[] = {
        {"PCI::KX823", 1e-6, 1e-6, VI_SUCCESS},
        {"PCI::KX823", 2.6e-7, 3e-7, MORVANE_WARN_SETUP_ADAPTED},
        {"PCI::KOB767", 1e-6, 1e-6, VI_SUCCESS},
        {"PCI::KOB767", 2.6e-7, 3e-7, MORVANE_WARN_SETUP_ADAPTED},
        {"PCI::KX858", 1e-6, 0.0, MORVANE_WARN_SETUP_ADAPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.asked);
        const ViSession handle = OpenSimulated(c.model);
        EXPECT_EQ(MorvnD1_configTrigClassEx(handle, 0, 1, 0, 0, c.asked, 0, 0), c.status);
        const TriggerClass read = ReadClass(handle);
        EXPECT_NEAR(read.holdOffTime, c.held, 1e-15);
        // The time held is asked again as it reads: nothing to adapt.
        EXPECT_EQ(MorvnD1_configTrigClassEx(handle, 0, 1, 0, 0, read.holdOffTime, 0, 0), VI_SUCCESS);
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

// The mode goes through the instrument's own operation on the same frame.
TEST_F(MorvnD1Trigger, TheModeIsStoredAndReadBack)
{
    EXPECT_EQ(MorvnD1_configMode(m_handle, 0, 0, 0), VI_SUCCESS);
    ViInt32 values[3] = {-1, -1, -1};
    EXPECT_EQ(MorvnD1_getMode(m_handle, &values[0], &values[1], &values[2]), VI_SUCCESS);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[2], 0);
}

} // namespace morvn_d1_trigger_test

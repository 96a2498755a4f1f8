// The logical trigger classes of the library's own simulated digitizers
// through the C interface, across a change of clock or rate.
#include "MorvnLibraryFixture.h"
#include "MvCkState.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Trigger.h"
#include "MvStatusCodes.h"

#include <bitset>
#include <functional>
#include <string>

namespace morvn_d1_logical_trigger_test {

constexpr ViInt32 ClassAnd = 5;
// Channels 1 and 2 and the external input.
constexpr ViInt32 TwoChannelsAndExternal = static_cast<ViInt32>(0x80000003u);

using Setting = std::function<ViStatus(ViSession)>;

class MorvnD1LogicalTrigger : public MorvnLibraryFixture
{
protected:
    struct Answer
    {
        ViStatus status = 0;
        ViInt32 pattern = 0;
    };

    static ViInt32 Pattern(ViSession handle)
    {
        ViInt32 trigClass = -1;
        ViInt32 pattern = 0;
        ViInt32 pattern2 = 0;
        ViInt32 holdOffType = 0;
        ViReal64 holdOffTime = 0.0;
        ViInt32 holdOffEvents = 0;
        EXPECT_EQ(MorvnD1_getTrigClassEx(handle, &trigClass, &pattern, &pattern2, &holdOffType, &holdOffTime,
                                         &holdOffEvents),
                  VI_SUCCESS);
        EXPECT_EQ(trigClass, ClassAnd);
        return pattern;
    }

    static Answer AskAnd(ViSession handle)
    {
        Answer answer;
        answer.status = MorvnD1_configTrigClass(handle, ClassAnd, TwoChannelsAndExternal, 0, 0, 0.0, 0.0);
        answer.pattern = Pattern(handle);
        return answer;
    }

    // An acquisition loads the setup; the simulated module has no signal to
    // trigger on, the stop ends it.
    static void Acquire(ViSession handle)
    {
        const ViStatus started = MorvnD1_acquire(handle);
        ASSERT_FALSE(started < 0) << std::hex << started;
        MorvnD1_waitForEndOfAcquisition(handle, 10);
        EXPECT_EQ(MorvnD1_stopAcquisition(handle), VI_SUCCESS);
    }

    // A module of the model on the setting, with that setup loaded by an
    // acquisition: 0 when the open or the setting failed.
    ViSession OpenAcquiredOn(const char* model, const Setting& setting)
    {
        const ViSession handle = OpenSimulated(model);
        if (handle == 0) {
            ADD_FAILURE() << "no simulated " << model;
            return 0;
        }
        const ViStatus status = setting(handle);
        if (status < 0) {
            ADD_FAILURE() << std::hex << status;
            Morvn_close(handle);
            return 0;
        }
        Acquire(handle);
        return handle;
    }

    static Setting Internal(ViReal64 sampInterval, ViInt32 converters)
    {
        return [=](ViSession handle) {
            ViStatus status = MorvnD1_configExtClock(handle, MvCkInternal, 0.0, 1, 1e9, 1e9);
            if (status < 0) {
                return status;
            }
            status = MorvnD1_configChannelCombination(handle, converters, 1);
            if (status < 0) {
                return status;
            }
            return MorvnD1_configHorizontal(handle, sampInterval, 0.0);
        };
    }

    static Setting External(ViInt32 clock, ViReal64 sampling)
    {
        return [=](ViSession handle) { return MorvnD1_configExtClock(handle, clock, 0.0, 1, 1e9, sampling); };
    }
};

// Some clocks and rates let the AND combine at most one channel with the
// external input, the others both channels. A combination asked right after
// the clock or rate changed is the one the next acquisition loads and the
// same request repeated after it gives; asked on the former rate's rule,
// the first request kept both channels and reported them taken as asked,
// while the same request after the acquisition was adapted.
TEST_F(MorvnD1LogicalTrigger, TheCombinationFollowsTheClockItIsAskedWith)
{
    struct Case
    {
        const char* what;
        const char* model;
        Setting from;
        Setting to;
        size_t channels;
    };
    const Case cases[] = {
        {"internal to continuous", "PCI::R3659E663", Internal(1e-9, 2), External(MvCkExtContinuous, 5e8), 1},
        {"continuous to internal", "PCI::R3659E663", External(MvCkExtContinuous, 5e8), Internal(1e-9, 2), 2},
        {"continuous to start-stop", "PCI::R3629E", External(MvCkExtContinuous, 2.5e8),
         External(MvCkExtStartStop, 2.5e8), 2},
        {"start-stop to continuous", "PCI::R3629E", External(MvCkExtStartStop, 2.5e8),
         External(MvCkExtContinuous, 2.5e8), 1},
        {"four converters, to the fastest rate", "PCI::KX858", Internal(2.5e-10, 4), Internal(1.25e-10, 4),
         1},
        {"four converters, from the fastest rate", "PCI::KX858", Internal(1.25e-10, 4), Internal(2.5e-10, 4),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + ", " + c.what);
        const ViSession handle = OpenAcquiredOn(c.model, c.from);
        ASSERT_NE(handle, 0u);
        const ViStatus to = c.to(handle);
        ASSERT_FALSE(to < 0) << std::hex << to;

        const Answer first = AskAnd(handle);
        ASSERT_FALSE(first.status < 0) << std::hex << first.status;
        EXPECT_EQ(std::bitset<2>(static_cast<uint32_t>(first.pattern)).count(), c.channels)
            << std::hex << first.pattern;
        EXPECT_EQ(static_cast<uint32_t>(first.pattern) & 0x80000000u, 0x80000000u)
            << std::hex << first.pattern;
        Acquire(handle);
        EXPECT_EQ(Pattern(handle), first.pattern);
        const Answer again = AskAnd(handle);
        EXPECT_EQ(again.status, first.status) << std::hex << again.status;
        EXPECT_EQ(again.pattern, first.pattern) << std::hex << again.pattern;
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

// A combination in force when the clock changes is combined again by the
// rule of the new clock, before the next acquisition loads it.
TEST_F(MorvnD1LogicalTrigger, ACombinationInForceFollowsANewClock)
{
    struct Case
    {
        const char* what;
        const char* model;
        Setting from;
        Setting to;
    };
    const Case cases[] = {
        {"internal to continuous", "PCI::R3659E663", Internal(1e-9, 2), External(MvCkExtContinuous, 5e8)},
        {"start-stop to continuous", "PCI::R3629E", External(MvCkExtStartStop, 2.5e8),
         External(MvCkExtContinuous, 2.5e8)},
        {"four converters, to the fastest rate", "PCI::KX858", Internal(2.5e-10, 4), Internal(1.25e-10, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + ", " + c.what);
        const ViSession handle = OpenAcquiredOn(c.model, c.from);
        ASSERT_NE(handle, 0u);
        const Answer both = AskAnd(handle);
        ASSERT_EQ(both.status, VI_SUCCESS) << std::hex << both.status;
        ASSERT_EQ(both.pattern, TwoChannelsAndExternal);
        const ViStatus to = c.to(handle);
        ASSERT_FALSE(to < 0) << std::hex << to;

        const ViInt32 combined = Pattern(handle);
        EXPECT_EQ(std::bitset<2>(static_cast<uint32_t>(combined)).count(), 1u) << std::hex << combined;
        Acquire(handle);
        EXPECT_EQ(Pattern(handle), combined);
        const Answer again = AskAnd(handle);
        EXPECT_EQ(again.status, MORVANE_WARN_SETUP_ADAPTED) << std::hex << again.status;
        EXPECT_EQ(again.pattern, combined) << std::hex << again.pattern;
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

} // namespace morvn_d1_logical_trigger_test

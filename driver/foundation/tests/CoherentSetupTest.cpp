#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnumDouble.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrList.h"
#include "UTlSetupBase.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace coherent_setup_test {

using Status = UTlVar::Status;

constexpr double Nanosecond = 1e-9;
constexpr double DelayMaximum = 1e-3;
constexpr int32_t SamplesMinimum = 16;
constexpr int32_t SamplesModulo = 16;
constexpr int32_t FastModeSamples = 1024;
constexpr int32_t MemorySamples = 4096;
const double IntervalValues[4] = {1 * Nanosecond, 2 * Nanosecond, 5 * Nanosecond, 10 * Nanosecond};
const char* const IntervalNames[4] = {"1ns", "2ns", "5ns", "10ns"};

// A digitizer's horizontal setup in small: the sampling interval limits the
// record length (the fastest interval has less memory), and the record
// length and interval bound how far the trigger delay may reach back.
class HorizontalSetup : public UTlSetupBase
{
public:
    explicit HorizontalSetup(UTlAttrList& list) : m_list(list)
    {
        m_interval.Init(0, 4, false, IntervalNames, nullptr, IntervalValues);
        m_samples.Init(FastModeSamples, SamplesMinimum, FastModeSamples, SamplesModulo);
        m_delay.Init(0.0, -FastModeSamples * Nanosecond, DelayMaximum);
        for (UTlAttrA* attribute : Attributes()) {
            m_list.AddAttribute(attribute);
        }
    }

    ~HorizontalSetup() override
    {
        for (UTlAttrA* attribute : Attributes()) {
            m_list.RemoveAttribute(attribute);
        }
    }

    void BackAnnotate() override
    {
        m_interval.BackAnnotate();
        m_samples.BackAnnotate();
        m_delay.BackAnnotate();
    }

    void SaveSetup() override
    {
        m_interval.SaveParam();
        m_samples.SaveParam();
        m_delay.SaveParam();
    }

    DDrStatus Update() override
    {
        DDrStatus status = m_interval.Update();
        m_samples.SetLimits(SamplesMinimum,
                            m_interval.Get() < 2 * Nanosecond ? FastModeSamples : MemorySamples);
        status.KeepWorse(m_samples.Update());
        m_delay.SetLimits(-m_samples.Get() * m_interval.Get(), DelayMaximum);
        status.KeepWorse(m_delay.Update());
        return status;
    }

    double GetSamplingInterval(const Status& status) const { return m_interval.Get(status); }
    int32_t GetNbrSamples(const Status& status) const { return m_samples.Get(status); }
    double GetDelay(const Status& status) const { return m_delay.Get(status); }

    // The setup's own write: puts the hardware's record length back.
    DDrStatus RestoreSavedSamples()
    {
        return m_samples.Set(m_samples.Get(Status::Saved), UTlAttrA::Consistency::SetOnly);
    }

private:
    std::vector<UTlAttrA*> Attributes() { return {&m_interval, &m_samples, &m_delay}; }

    UTlAttrList& m_list;
    UTlAttrCoherentEnumDouble m_interval{
        "m_attrInterval", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, false, "sampInterval"};
    UTlAttrCoherentLong m_samples{"m_attrSamples", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0,
                                  "nbrSamples"};
    UTlAttrCoherentDouble m_delay{"m_attrDelay", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0,
                                  "delayTime"};
};

struct Observed
{
    std::vector<int32_t> samples;
    std::vector<double> delays;
    std::vector<std::string> intervals;
};

ViInt32 ObserveSamples(const MvAttrDescStruct* descriptor, void* user, ViInt32 value)
{
    EXPECT_STREQ(descriptor->name, "m_attrSamples");
    static_cast<Observed*>(user)->samples.push_back(value);
    return 0;
}

ViInt32 ObserveDelay(const MvAttrDescStruct*, void* user, ViReal64 value)
{
    static_cast<Observed*>(user)->delays.push_back(value);
    return 0;
}

ViInt32 ObserveInterval(const MvAttrDescStruct*, void* user, ViConstString value)
{
    static_cast<Observed*>(user)->intervals.push_back(value);
    return 0;
}

class CoherentSetupTest : public ::testing::Test
{
protected:
    CoherentSetupTest()
    {
        m_list.InstallCoertionSetup(&m_setup);
        m_list.Lock();
        EXPECT_EQ(m_list.SetAttrCallBackLong(0, "nbrSamples", ObserveSamples, &m_observed).GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(m_list.SetAttrCallBackDouble(0, "delayTime", ObserveDelay, &m_observed).GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(m_list.SetAttrCallBackString(0, "sampInterval", ObserveInterval, &m_observed).GetCode(),
                  VI_SUCCESS);
    }

    int32_t ReadSamples()
    {
        int32_t value = 0;
        EXPECT_EQ(m_list.GetAttrLong(0, "nbrSamples", &value).GetCode(), VI_SUCCESS);
        return value;
    }

    double ReadDouble(const char* name)
    {
        double value = 0.0;
        EXPECT_EQ(m_list.GetAttrDouble(0, name, &value).GetCode(), VI_SUCCESS);
        return value;
    }

    UTlAttrList m_list{7};
    HorizontalSetup m_setup{m_list};
    Observed m_observed;
};

TEST_F(CoherentSetupTest, SettingsStayCoherentThroughTheListAndTheSetup)
{
    // Too long for the fast interval: kept as asked, adapted to what fits.
    EXPECT_EQ(m_list.SetAttrLong(0, "nbrSamples", 4000, false).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(ReadSamples(), FastModeSamples);
    EXPECT_EQ(m_setup.GetNbrSamples(Status::Requested), 4000);
    EXPECT_TRUE(m_observed.samples.empty());

    // A slower interval frees the memory: the earlier wish is met now.
    EXPECT_EQ(m_list.SetAttrString(0, "sampInterval", "5ns", false).GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(ReadDouble("sampInterval"), 5 * Nanosecond);
    EXPECT_EQ(ReadSamples(), 4000);
    EXPECT_EQ(m_observed.intervals, (std::vector<std::string>{"5ns"}));
    EXPECT_EQ(m_observed.samples, (std::vector<int32_t>{4000}));

    // The delay reaches back at most one record.
    EXPECT_EQ(m_list.SetAttrDouble(0, "delayTime", -1e-4, false).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_DOUBLE_EQ(ReadDouble("delayTime"), -4000 * 5 * Nanosecond);
    EXPECT_EQ(m_setup.GetDelay(Status::Requested), -1e-4);

    // The hardware is programmed from the coherent values, then saved.
    m_setup.SaveSetup();
    EXPECT_EQ(m_setup.GetNbrSamples(Status::Saved), 4000);
    EXPECT_DOUBLE_EQ(m_setup.GetSamplingInterval(Status::Saved), 5 * Nanosecond);
    EXPECT_DOUBLE_EQ(m_setup.GetDelay(Status::Saved), -2e-5);

    // A client lock keeps the setup's own writes away; the delay follows the
    // shorter record and its adaptation is reported.
    EXPECT_EQ(m_list.SetAttrLong(0, "nbrSamples", 2048, true).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(ReadSamples(), 2048);
    EXPECT_DOUBLE_EQ(ReadDouble("delayTime"), -2048 * 5 * Nanosecond);
    MvAttrDescStruct descriptor{};
    ASSERT_EQ(m_list.GetAttrDescriptor(0, "nbrSamples", &descriptor).GetCode(), VI_SUCCESS);
    EXPECT_EQ(descriptor.locked, 1);
    EXPECT_EQ(m_setup.RestoreSavedSamples().GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    EXPECT_EQ(m_setup.GetNbrSamples(Status::Requested), 2048);

    EXPECT_EQ(m_list.SetAttrLock(0, "nbrSamples", 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(m_setup.RestoreSavedSamples().GetCode(), VI_SUCCESS);
    EXPECT_EQ(ReadSamples(), 2048);
    EXPECT_EQ(m_setup.Update().GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(ReadSamples(), 4000);
    EXPECT_DOUBLE_EQ(ReadDouble("delayTime"), -2e-5);

    // Back to the fast interval: length and delay shrink; the saved values
    // still tell what the hardware holds.
    EXPECT_EQ(m_list.SetAttrDouble(0, "sampInterval", 1 * Nanosecond, false).GetCode(),
              MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(ReadSamples(), FastModeSamples);
    EXPECT_DOUBLE_EQ(ReadDouble("delayTime"), -FastModeSamples * Nanosecond);
    EXPECT_EQ(m_setup.GetNbrSamples(Status::Requested), 4000);
    EXPECT_EQ(m_setup.GetNbrSamples(Status::Saved), 4000);
    EXPECT_DOUBLE_EQ(m_setup.GetSamplingInterval(Status::Saved), 5 * Nanosecond);
    EXPECT_EQ(m_observed.samples, (std::vector<int32_t>{4000, 2048, 4000, FastModeSamples}));
    EXPECT_EQ(m_observed.intervals, (std::vector<std::string>{"5ns", "1ns"}));

    m_setup.SaveSetup();
    m_setup.BackAnnotate();
    EXPECT_EQ(m_setup.GetNbrSamples(Status::Saved), FastModeSamples);
    EXPECT_EQ(m_setup.GetNbrSamples(Status::Requested), FastModeSamples);
    EXPECT_DOUBLE_EQ(m_setup.GetDelay(Status::Requested), -FastModeSamples * Nanosecond);
}

TEST_F(CoherentSetupTest, SuspendedUpdatesAreCaughtUpOnce)
{
    bool updateNeeded = false;
    ASSERT_EQ(m_list.SetAttrOption("disableUpdate", 1, &updateNeeded).GetCode(), VI_SUCCESS);
    EXPECT_EQ(m_list.SetAttrLong(0, "nbrSamples", 3000, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(m_list.SetAttrDouble(0, "sampInterval", 10 * Nanosecond, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(ReadSamples(), FastModeSamples);
    EXPECT_DOUBLE_EQ(m_setup.GetSamplingInterval(Status::Requested), 10 * Nanosecond);

    ASSERT_EQ(m_list.SetAttrOption("disableUpdate", 0, &updateNeeded).GetCode(), VI_SUCCESS);
    ASSERT_TRUE(updateNeeded);
    EXPECT_EQ(m_setup.Update().GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(ReadSamples(), 2992);
    EXPECT_DOUBLE_EQ(ReadDouble("sampInterval"), 10 * Nanosecond);
    EXPECT_EQ(m_observed.samples, (std::vector<int32_t>{2992}));
}

TEST_F(CoherentSetupTest, NaNRequestsChangeNothing)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(m_list.SetAttrDouble(0, "delayTime", notANumber, false).GetCode(),
              MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(m_list.SetAttrDouble(0, "sampInterval", notANumber, false).GetCode(),
              MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(m_setup.GetDelay(Status::Requested), 0.0);
    EXPECT_EQ(m_setup.GetSamplingInterval(Status::Requested), 1 * Nanosecond);
    EXPECT_TRUE(m_observed.delays.empty());
}

} // namespace coherent_setup_test

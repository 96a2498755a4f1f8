#include "DDrCalProgress.h"
#include "DDrDevProgress.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace progress_test {

// A progress published in a list, read back the way a client reads it.
class DDrProgressTest : public testing::Test
{
protected:
    DDrProgressTest() : m_list(1) { m_progress.AddAttribute(m_list); }
    ~DDrProgressTest() override { m_progress.RemoveAttribute(m_list); }

    double Read(const char* name = "calProgress") const
    {
        double value = -2.0;
        EXPECT_EQ(m_list.GetAttrDouble(0, name, &value).GetCode(), VI_SUCCESS);
        return value;
    }

    UTlAttrList m_list;
    DDrCalProgress m_progress;
};

ViInt32 CountCall(const MvAttrDescStruct*, void* user, ViReal64 value)
{
    static_cast<std::vector<double>*>(user)->push_back(value);
    return 0;
}

TEST_F(DDrProgressTest, StartsHiddenAsAReadOnlyAttribute)
{
    EXPECT_EQ(Read(), -1.0);
    EXPECT_EQ(m_list.SetAttrDouble(0, "calProgress", 50.0, false).GetCode(), MORVANE_ERROR_ATTR_IS_READ_ONLY);
}

TEST_F(DDrProgressTest, CountersWeighDevicesFamiliesAndSteps)
{
    m_progress.InitDevice(2);
    m_progress.InitFamily(2);
    m_progress.InitStep(5);
    EXPECT_EQ(m_progress.NextStep().GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(Read(), 5.0);
    m_progress.NextFamily();
    EXPECT_DOUBLE_EQ(Read(), 30.0);
    m_progress.InitStep(5);
    m_progress.NextDevice();
    EXPECT_DOUBLE_EQ(Read(), 50.0);
    m_progress.SetStep(3);
    EXPECT_DOUBLE_EQ(Read(), 65.0);
    m_progress.CompletedSteps();
    EXPECT_DOUBLE_EQ(Read(), 70.0);
    m_progress.NextDevice();
    EXPECT_DOUBLE_EQ(Read(), 100.0);
}

TEST_F(DDrProgressTest, ShowRevealsOnlyAHiddenProgress)
{
    m_progress.Show();
    EXPECT_EQ(Read(), 0.0);
    m_progress.InitDevice(5);
    m_progress.NextDevice();
    m_progress.NextDevice();
    EXPECT_DOUBLE_EQ(Read(), 40.0);
    m_progress.Show();
    EXPECT_DOUBLE_EQ(Read(), 40.0);
    m_progress.Hide();
    EXPECT_EQ(Read(), -1.0);
}

TEST_F(DDrProgressTest, EveryChangeReachesTheClientsCallBacks)
{
    std::vector<double> seen;
    ASSERT_EQ(m_list.SetAttrCallBackDouble(0, "calProgress", CountCall, &seen).GetCode(), VI_SUCCESS);
    m_progress.Show();
    m_progress.InitDevice(4);
    m_progress.NextDevice();
    m_progress.NextDevice();
    m_progress.Hide();
    EXPECT_EQ(seen, (std::vector<double>{0.0, 25.0, 50.0, -1.0}));
}

TEST_F(DDrProgressTest, CalculateWithoutCountsIsRefusedAndChangesNothing)
{
    m_progress.Show();
    EXPECT_EQ(m_progress.Calculate().GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(Read(), 0.0);
}

TEST(DDrDevProgressTest, PublishesAsDeviceProgress)
{
    UTlAttrList list(1);
    DDrDevProgress progress;
    progress.AddAttribute(list);
    progress.Show();
    double value = -2.0;
    EXPECT_EQ(list.GetAttrDouble(0, "deviceProgress", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(list.GetAttrDouble(0, "calProgress", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
    progress.RemoveAttribute(list);
}

TEST(DDrCalProgressTest, CancelRequestFollowsTheCalibrationState)
{
    DDrCalProgress progress;
    progress.Cancel();
    progress.Start();
    EXPECT_FALSE(progress.IsCalibrateCancel());
    progress.Cancel();
    EXPECT_TRUE(progress.IsCalibrateCancel());
    progress.Cancel();
    EXPECT_TRUE(progress.IsCalibrateCancel());
    progress.End();
    EXPECT_FALSE(progress.IsCalibrateCancel());
    progress.Start();
    EXPECT_FALSE(progress.IsCalibrateCancel());
    progress.Cancel();
    progress.Start();
    EXPECT_FALSE(progress.IsCalibrateCancel());
}

TEST(DDrCalProgressTest, CancelFromAnotherThreadStopsARunningCalibration)
{
    DDrCalProgress progress;
    progress.Start();
    std::atomic<bool> calibrating{false};
    int steps = 0;
    std::thread calibration([&] {
        progress.InitDevice(1);
        progress.InitStep(1000000);
        calibrating = true;
        while (!progress.IsCalibrateCancel()) {
            progress.NextStep();
            ++steps;
        }
    });
    while (!calibrating) {
        std::this_thread::yield();
    }
    progress.Cancel();
    calibration.join();
    EXPECT_TRUE(progress.IsCalibrateCancel());
    EXPECT_LT(steps, 1000000);
    progress.End();
    EXPECT_FALSE(progress.IsCalibrateCancel());
}

} // namespace progress_test

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcReadDataTimer.h"
#include "UTlAttrList.h"

namespace {

using Phase = TRcReadDataTimer::Phase;

// The runs each phase timer started, timers 1 to 8.
std::string Runs(const TRcReadDataTimer& timer)
{
    std::string runs;
    for (int32_t phase = TRcReadDataTimer::PhaseBetween; phase <= TRcReadDataTimer::PhaseAfterReading;
         ++phase) {
        const UTlTimer* t = timer.GetTimer(static_cast<Phase>(phase));
        runs += t != nullptr ? std::to_string(static_cast<int>(t->GetTotCalls())) : "-";
    }
    return runs;
}

class ReadTimerTest : public ::testing::Test
{
protected:
    ReadTimerTest() { timer.AddAttributes(list); }
    ~ReadTimerTest() override { timer.RemoveAttributes(list); }

    void Enable(bool on)
    {
        ASSERT_EQ(list.SetAttrLong(0, "readDataTimingEnabled", on ? 1 : 0, false).GetCode(), 0);
    }

    UTlAttrList list{1};
    TRcReadDataTimer timer;
};

TEST_F(ReadTimerTest, AFullReadRunsThePhasesInOrder)
{
    Enable(true);
    timer.StartOverall();
    timer.StartReadStatus();
    EXPECT_EQ(timer.GetPhase(), TRcReadDataTimer::PhaseReadStatus);
    timer.StopReadStatus_StartReadDescriptors();
    timer.StopReadDescriptors_StartChecks();
    timer.StopChecks_StartPrepareRead();
    timer.StopPrepareRead_StartRead(4096.0);
    timer.StopRead_StartAfterReading();
    EXPECT_EQ(timer.GetPhase(), TRcReadDataTimer::PhaseAfterReading);
    EXPECT_EQ(timer.ExitReadData(MORVANE_ERROR_NO_DATA), MORVANE_ERROR_NO_DATA);
    EXPECT_EQ(timer.GetPhase(), TRcReadDataTimer::PhaseNone);
    timer.StopOverall();
    EXPECT_EQ(Runs(timer), "11111111");
    EXPECT_EQ(timer.GetNbrBytes(), 4096.0);
    double bytes = 0.0;
    EXPECT_EQ(list.GetAttrDouble(0, "readDataTimingNbrBytes", &bytes).GetCode(), 0);
    EXPECT_EQ(bytes, 4096.0);

    timer.StartOverall();
    EXPECT_EQ(timer.GetNbrBytes(), 0.0) << "a new read forgets the last transfer";
    timer.StopOverall();
    EXPECT_EQ(Runs(timer), "22111111");
}

TEST_F(ReadTimerTest, ARefusedReadClosesItsPhase)
{
    Enable(true);
    timer.StartOverall();
    timer.StartReadStatus();
    timer.StopReadStatus_StartReadDescriptors();
    timer.StopReadDescriptors_StartChecks();
    const DDrStatus refused(MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(timer.ExitReadData(refused).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    timer.StopOverall();
    EXPECT_EQ(Runs(timer), "11111000");
    EXPECT_EQ(timer.GetPhase(), TRcReadDataTimer::PhaseNone);
    timer.StopAfterReading();
    EXPECT_EQ(Runs(timer), "11111000") << "no phase under way: nothing to stop";
}

TEST_F(ReadTimerTest, DisabledItTimesNothingAndEachReadEndResets)
{
    Enable(true);
    timer.StartOverall();
    timer.StopOverall();
    ASSERT_EQ(Runs(timer), "11000000");
    Enable(false);
    timer.StartOverall();
    timer.StartReadStatus();
    timer.StopReadStatus_StartReadDescriptors();
    timer.StopPrepareRead_StartRead(8.0);
    EXPECT_EQ(timer.GetPhase(), TRcReadDataTimer::PhaseNone);
    EXPECT_EQ(timer.GetNbrBytes(), 0.0);
    EXPECT_EQ(timer.ExitReadData(7), 7);
    timer.StopOverall();
    EXPECT_EQ(Runs(timer), "00000000");
}

// Each way a phase timer starts counts as timing: the first read end after
// disabling resets it, whichever timers ran, however often it was enabled.
TEST_F(ReadTimerTest, DisablingAgainResetsWhateverRanSince)
{
    for (int round = 0; round < 2; ++round) {
        Enable(true);
        timer.StartReadStatus();
        timer.StopReadStatus_StartReadDescriptors();
        ASSERT_EQ(Runs(timer), "00110000");
        Enable(false);
        timer.StopOverall();
        EXPECT_EQ(Runs(timer), "00000000") << "round " << round;
    }
    Enable(true);
    timer.StartOverall();
    timer.StopOverall();
    Enable(false);
    timer.StopOverall();
    EXPECT_EQ(Runs(timer), "00000000");
}

TEST_F(ReadTimerTest, SummaryAndAttributes)
{
    const std::string summary = timer.GetString();
    EXPECT_EQ(summary.rfind("ReadDataTimings, Overall: ", 0), 0u);
    size_t at = 0;
    for (const char* label : {"ReadStatus: ", "ReadDescriptor: ", "Checks: ", "ReadingPreparation: ",
                              "Read: ", "AfterReading: "}) {
        const size_t next = summary.find(label, at);
        ASSERT_NE(next, std::string::npos) << label;
        at = next;
    }
    char text[254] = {};
    ASSERT_EQ(list.GetAttrString(0, "readDataTimingStr", text, sizeof text).GetCode(), 0);
    EXPECT_EQ(std::string(text), summary.substr(0, 253));
    EXPECT_EQ(list.SetAttrString(0, "readDataTimingStr", "x", false).GetCode(),
              MORVANE_ERROR_ATTR_IS_READ_ONLY);
    double calls = -1.0;
    EXPECT_EQ(list.GetAttrDouble(0, "readDataTiming_Read_TotCalls", &calls).GetCode(), 0);

    timer.RemoveAttributes(list);
    EXPECT_EQ(timer.GetTimer(TRcReadDataTimer::PhaseRead), nullptr);
    EXPECT_NE(list.GetAttrDouble(0, "readDataTiming_Read_TotCalls", &calls).GetCode(), 0);
    EXPECT_NE(list.GetAttrString(0, "readDataTimingStr", text, sizeof text).GetCode(), 0);
    timer.AddAttributes(list);
}

} // namespace

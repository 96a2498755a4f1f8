#pragma once

#include <gtest/gtest.h>

#include "FailingAllocationsScope.h"
#include "MvCalControls.h"
#include "TRcBoardConfA.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"

#include <initializer_list>

// Runs a sampling-efficiency calibration at the full scale with each
// allocation in turn failing, and expects after each that the signals are
// off the board and the channel back at that full scale, as after a run
// that ends; then has them so for the next run, clear forgetting the run's
// values. The executable replaces its allocation operator
// (FailingAllocations.h).
template <typename Run, typename Clear>
void ExpectSampEffRunPutsBackOnThrow(TRcCalibratorMeasuresA& measures, const TRcChanDesc& channel,
                                     MvFixedFS fullScale, std::initializer_list<MvCalControls> signals,
                                     Run run, Clear clear)
{
    ASSERT_TRUE(measures.SetChannelFullScale(fullScale, channel));
    const TRcBoardConfA& boardConf = *measures.GetBoardConf();
    const long failures = failing_allocations::EachAllocationFailing(run, [&](long number) {
        for (const MvCalControls signal : signals)
            EXPECT_FALSE(boardConf.HasCalFlag(signal)) << number << " " << signal;
        EXPECT_EQ(fullScale, channel.GetDigSetupCalP()->GetFullScale(UTlVar::Status::Coherent)) << number;
        for (const MvCalControls signal : signals)
            measures.RemoveCalFlag(signal);
        measures.SetChannelFullScale(fullScale, channel);
        clear();
    });
    EXPECT_GT(failures, 0);
}

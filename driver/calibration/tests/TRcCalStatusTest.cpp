#include "MvStatusCodes.h"
#include "TRcCalStatus.h"

#include <gtest/gtest.h>

using Cal = TRcCalStatus;

TEST(TRcCalStatus, StartsInvalidWithASuccessfulDriverStatus)
{
    const TRcCalStatus status;
    EXPECT_EQ(status.Get(), Cal::CalInvalid);
    EXPECT_EQ(status.GetDriverStatus().GetCode(), VI_SUCCESS);
}

TEST(TRcCalStatus, MergingKeepsTheWorseVerdict)
{
    struct Case
    {
        Cal::MvCalStatus start;
        Cal::MvCalStatus merged;
        Cal::MvCalStatus expected;
    };
    const Case cases[] = {
        {Cal::CalSucceed, Cal::CalSkipped, Cal::CalSucceed},
        {Cal::CalSkipped, Cal::CalNotSupported, Cal::CalSkipped},
        {Cal::CalWarning, Cal::CalFailed, Cal::CalFailed},
        // In progress ranks below failed: a value still iterating wins.
        {Cal::CalFailed, Cal::CalInProgress, Cal::CalInProgress},
    };
    for (const Case& c : cases) {
        TRcCalStatus byValue(c.start);
        byValue |= c.merged;
        EXPECT_EQ(byValue.Get(), c.expected) << c.start << " |= " << c.merged;
        TRcCalStatus byStatus(c.start);
        byStatus |= TRcCalStatus(c.merged);
        EXPECT_EQ(byStatus.Get(), c.expected) << c.start << " |= " << c.merged;
    }
}

TEST(TRcCalStatus, DriverStatusesMergeExceptNotCalibrated)
{
    TRcCalStatus status(Cal::CalSucceed);
    status |= DDrStatus(MORVANE_WARN_NOT_CALIBRATED);
    EXPECT_EQ(status.GetDriverStatus().GetCode(), VI_SUCCESS);
    status |= DDrStatus(MORVANE_WARN_NUMERIC_OVERFLOW);
    EXPECT_EQ(status.GetDriverStatus().GetCode(), MORVANE_WARN_NUMERIC_OVERFLOW);
    EXPECT_EQ(status.Get(), Cal::CalSucceed);

    TRcCalStatus other(Cal::CalWarning);
    other |= DDrStatus(MORVANE_ERROR_ACQ_TIMEOUT);
    status |= other;
    EXPECT_EQ(status.Get(), Cal::CalWarning);
    EXPECT_EQ(status.GetDriverStatus().GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
}

TEST(TRcCalStatus, TextsAndDriverCodesFollowTheVerdictTable)
{
    struct Row
    {
        int32_t value;
        const char* text;
        int32_t code;
    };
    const Row rows[] = {
        {0, "Invalid", MORVANE_ERROR_CALIBRATION_FAILED},
        {1, "", MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL},
        {2, "", MORVANE_ERROR_COULD_NOT_CALIBRATE},
        {3, "Cancelled", MORVANE_ERROR_OPERATION_CANCELLED},
        {4, "AcquisitionTimeOut", MORVANE_ERROR_ACQ_TIMEOUT},
        {5, "InProgress", MORVANE_ERROR_CALIBRATION_FAILED},
        {6, "WRONG MEASURE", MORVANE_ERROR_CALIBRATION_FAILED},
        {7, "FAILED", MORVANE_ERROR_CALIBRATION_FAILED},
        {8, "Warning", VI_SUCCESS},
        {9, "WarningDacLimits", VI_SUCCESS},
        {10, "WarningSuccess", VI_SUCCESS},
        {11, "Succeed", VI_SUCCESS},
        {12, "SucceedUnused", VI_SUCCESS},
        {13, "Skipped", VI_SUCCESS},
        {14, "", MORVANE_ERROR_NOT_SUPPORTED},
        {15, "", VI_SUCCESS},
        {-1, "", MORVANE_ERROR_CALIBRATION_FAILED},
    };
    for (const Row& row : rows) {
        const TRcCalStatus status(static_cast<Cal::MvCalStatus>(row.value));
        EXPECT_EQ(status.GetString(), row.text) << row.value;
        EXPECT_EQ(status.GetDDrStatus().GetCode(), row.code) << row.value;
        EXPECT_EQ(status.IsDisplay(), row.value <= 9) << row.value;
        EXPECT_EQ(status.IsInterrupted(), row.value == 3 || row.value == 4) << row.value;
    }
}

TEST(TRcCalStatus, DriverCodeMergesTheStoredDriverStatus)
{
    TRcCalStatus succeeded(Cal::CalSucceed);
    succeeded |= DDrStatus(MORVANE_WARN_NUMERIC_OVERFLOW);
    EXPECT_EQ(succeeded.GetDDrStatus().GetCode(), MORVANE_WARN_NUMERIC_OVERFLOW);

    // Two errors of one severity: the numerically higher code wins.
    TRcCalStatus failed(Cal::CalFailed);
    failed |= DDrStatus(MORVANE_ERROR_ACQ_TIMEOUT);
    EXPECT_EQ(failed.GetDDrStatus().GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
}

TEST(TRcCalStatus, CopiesCarryVerdictAndDriverStatus)
{
    TRcCalStatus original(Cal::CalWarning);
    original |= DDrStatus(MORVANE_ERROR_ACQ_TIMEOUT);
    const TRcCalStatus copy(original);
    TRcCalStatus assigned;
    assigned = original;
    for (const TRcCalStatus* status : {&copy, static_cast<const TRcCalStatus*>(&assigned)}) {
        EXPECT_EQ(status->Get(), Cal::CalWarning);
        EXPECT_EQ(status->GetDriverStatus().GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
        EXPECT_EQ(status->GetDriverStatus().GetSeverity(), 2);
    }
    assigned.Set(Cal::CalSucceed);
    EXPECT_EQ(assigned.Get(), Cal::CalSucceed);
    EXPECT_EQ(assigned.GetDriverStatus().GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
}

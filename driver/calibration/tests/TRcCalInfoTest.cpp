#include "CalibrationTestFiles.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalInfo.h"
#include "TRcCalibratorValueA.h"

#include <gtest/gtest.h>

class CalInfo : public ::testing::Test
{
protected:
    DDrStatus Load(const CalibrationBytes& payload, TRcCalInfo& info)
    {
        const std::string path = folder.Path("info.cal");
        WriteCalibrationBytes(path, CalibrationFile(header, payload));
        const DDrStatus opened = in.Open(path);
        EXPECT_EQ(opened.GetCode(), VI_SUCCESS);
        return info.CalLoadFrom(in);
    }

    CalibrationTestFolder folder;
    TRcCalBinFileBufferIn in;
    const CalibrationBytes header = CalibrationHeaderBlock(CalibrationHeaderText("4.17.5", 1, "info"));
};

TEST_F(CalInfo, DefaultRecordMeansNothingMeasured)
{
    const TRcCalInfo info;
    EXPECT_EQ(info.time, 0);
    EXPECT_EQ(info.boardTemp, 0.0f);
    EXPECT_EQ(info.iterNb, 0);
    EXPECT_EQ(info.intChan, -2);
    EXPECT_EQ(info.nbr, -1);
    EXPECT_EQ(info.status.Get(), TRcCalStatus::CalInvalid);
}

TEST_F(CalInfo, IsFourteenBytesInFileOrder)
{
    TRcCalInfo info;
    info.time = 0x11223344;
    info.boardTemp = 1.0f;
    info.iterNb = 7;
    info.intChan = -3;
    info.nbr = 2;
    info.status = TRcCalStatus(TRcCalStatus::CalSucceed);
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(info.CalSaveTo(out).GetCode(), VI_SUCCESS);
    const CalibrationBytes expected = {0x20, 0xFD, 0xFF, 0x02, 0x00, 0x00, 0x80,
                                       0x3F, 0x44, 0x33, 0x22, 0x11, 0x07, 0x0B};
    EXPECT_EQ(CalibrationBytesOf(out), expected);
    EXPECT_EQ(out.GetLength(), TRcCalInfo::EncodedSize);

    TRcCalInfo loaded;
    ASSERT_EQ(Load(CalibrationBytesOf(out), loaded).GetCode(), VI_SUCCESS);
    EXPECT_EQ(loaded.time, info.time);
    EXPECT_EQ(loaded.boardTemp, info.boardTemp);
    EXPECT_EQ(loaded.iterNb, info.iterNb);
    EXPECT_EQ(loaded.intChan, info.intChan);
    EXPECT_EQ(loaded.nbr, info.nbr);
    EXPECT_EQ(loaded.status.Get(), TRcCalStatus::CalSucceed);
}

TEST_F(CalInfo, RefusesRecordsOutsideTheirRanges)
{
    struct Case
    {
        const char* what;
        std::size_t offset;
        CalibrationBytes bytes;
        int32_t expected;
    };
    const Case cases[] = {
        {"marker 0x21", 0, {0x21}, MORVANE_ERROR_CAL_FILE_CORRUPTED},
        {"channel 160", 1, {0xA0, 0x00}, MORVANE_ERROR_CAL_FILE_CORRUPTED},
        {"channel -41", 1, {0xD7, 0xFF}, MORVANE_ERROR_CAL_FILE_CORRUPTED},
        {"channel 159", 1, {0x9F, 0x00}, VI_SUCCESS},
        {"channel -40", 1, {0xD8, 0xFF}, VI_SUCCESS},
        {"verdict 15", 13, {0x0F}, MORVANE_ERROR_CAL_FILE_CORRUPTED},
        {"verdict 14", 13, {0x0E}, VI_SUCCESS},
    };
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(TRcCalInfo().CalSaveTo(out).GetCode(), VI_SUCCESS);
    const CalibrationBytes good = CalibrationBytesOf(out);
    for (const Case& c : cases) {
        CalibrationBytes bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        TRcCalInfo info;
        EXPECT_EQ(Load(bytes, info).GetCode(), c.expected) << c.what;
    }
}

TEST_F(CalInfo, ShortRecordReportsTheEndOfTheBuffer)
{
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(TRcCalInfo().CalSaveTo(out).GetCode(), VI_SUCCESS);
    CalibrationBytes bytes = CalibrationBytesOf(out);
    bytes.resize(10);
    TRcCalInfo info;
    EXPECT_EQ(Load(bytes, info).GetCode(), MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS);
}

TEST(TRcCalibratorValueA, TimeTextOfACalibration)
{
    EXPECT_EQ(TRcCalibratorValueA::GetTimeString(0), "Not calibrated");
    const std::string text = TRcCalibratorValueA::GetTimeString(1700000000);
    EXPECT_EQ(text.size(), 24u);
    EXPECT_NE(text.find("2023"), std::string::npos);
}

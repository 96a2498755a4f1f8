#include "CalibrationTestFiles.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorValueA.h"
#include "UTlInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

UTlInterpolator InterpolatorOf(std::initializer_list<std::pair<double, double>> points, double defaultY = 0.0)
{
    UTlInterpolator table(defaultY);
    for (const auto& [x, y] : points)
        table.Add(x, y);
    return table;
}

TRcCalInfo MeasuredInfo()
{
    TRcCalInfo info;
    info.time = 1700000000;
    info.boardTemp = 41.25f;
    info.iterNb = 4;
    info.intChan = 3;
    info.nbr = 1;
    info.status = TRcCalStatus(TRcCalStatus::CalWarningSuccess);
    return info;
}

} // namespace

class InterpolatorFile : public ::testing::Test
{
protected:
    // Saves the table as the whole payload of a calibration file and opens it.
    void SaveAndOpen(const UTlInterpolator& table)
    {
        TRcCalBinFileBufferOut out;
        ASSERT_EQ(table.CalSaveTo(out).GetCode(), VI_SUCCESS);
        OpenPayload(CalibrationBytesOf(out));
    }

    void OpenPayload(const CalibrationBytes& payload)
    {
        const std::string path = folder.Path("table.cal");
        WriteCalibrationBytes(path, CalibrationFile(header, payload));
        ASSERT_EQ(in.Open(path).GetCode(), VI_SUCCESS);
    }

    CalibrationTestFolder folder;
    TRcCalBinFileBufferIn in;
    const CalibrationBytes header = CalibrationHeaderBlock(CalibrationHeaderText("4.17.5", 3, "table"));
};

TEST(UTlInterpolator, InterpolatesInsideAndHoldsTheEndsOutside)
{
    const UTlInterpolator table = InterpolatorOf({{0, 0}, {10, 100}});
    EXPECT_DOUBLE_EQ(table.GetY(5), 50);
    EXPECT_DOUBLE_EQ(table.GetY(-3), 0);
    EXPECT_DOUBLE_EQ(table.GetY(12), 100);
    EXPECT_DOUBLE_EQ(table.GetY(10), 100);
    EXPECT_EQ(table.GetY_AsLong(2.25), 23);
    EXPECT_EQ(table.GetY_AsLong(-1e12), 0);

    const UTlInterpolator flat = InterpolatorOf({{0, 7}, {10, 7}});
    EXPECT_EQ(flat.GetY(3), 7);

    // A point's own X gives exactly its Y.
    const UTlInterpolator three = InterpolatorOf({{0, 0.1}, {1, 0.3}, {2, 0.7}});
    EXPECT_EQ(three.GetY(1), 0.3);
}

TEST(UTlInterpolator, EmptyAndSinglePointTablesAnswerConstants)
{
    UTlInterpolator table(2.5);
    EXPECT_TRUE(table.IsEmpty());
    for (double x : {-1e9, 0.0, 3.0}) {
        EXPECT_EQ(table.GetY(x), 2.5);
        EXPECT_EQ(table.GetY_LinearFit(x), 2.5);
    }
    table.Add(4, 9);
    EXPECT_FALSE(table.IsEmpty());
    for (double x : {-1e9, 0.0, 3.0}) {
        EXPECT_EQ(table.GetY(x), 9);
        EXPECT_EQ(table.GetY_LinearFit(x), 9);
    }
    table.AddCalInfo(4, MeasuredInfo());
    table.Clear();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.GetY(1), 2.5);
    EXPECT_EQ(table.GetCalInfo(4).time, 0);
}

TEST(UTlInterpolator, LinearFitExtrapolatesTheLeastSquaresLine)
{
    const UTlInterpolator table = InterpolatorOf({{0, 1}, {1, 3}, {2, 5}});
    EXPECT_DOUBLE_EQ(table.GetY_LinearFit(10), 21);
    EXPECT_EQ(table.GetY_LinearFit_AsLong(10.3), 22);
    EXPECT_EQ(table.GetY_LinearFit_AsLong(1e12), std::numeric_limits<int32_t>::max());
}

TEST(UTlInterpolator, AddReplacesAndRemoveMatchesRelatively)
{
    UTlInterpolator table(0);
    table.Add(5, 1);
    table.Add(5, 2);
    EXPECT_EQ(table.GetPoints().size(), 1u);
    EXPECT_EQ(table.GetY(5), 2);

    table.Add(1000 + 1e-13, 1);
    table.Add(1000 + 1e-11, 2);
    table.AddCalInfo(1000 + 1e-13, MeasuredInfo());
    EXPECT_TRUE(table.Remove(1000));
    EXPECT_EQ(table.GetPoints().count(1000 + 1e-13), 0u);
    EXPECT_EQ(table.GetPoints().count(1000 + 1e-11), 1u);
    EXPECT_EQ(table.GetCalInfo(1000 + 1e-13).time, MeasuredInfo().time);
    EXPECT_FALSE(table.Remove(1000));
}

TEST(UTlInterpolator, ReplaceTakesThePlaceOfThePointsRemoveMatches)
{
    UTlInterpolator table = InterpolatorOf({{0, 1}, {1000 + 1e-13, 2}, {1000 + 1e-11, 3}});
    table.Replace(1000, 4);
    table.Replace(0, 5);
    table.Replace(7, 6);
    table.Replace(std::numeric_limits<double>::quiet_NaN(), 7);
    EXPECT_EQ(table.GetPoints(), (std::map<double, double>{{0, 5}, {7, 6}, {1000, 4}, {1000 + 1e-11, 3}}));
}

TEST(UTlInterpolator, CalInfoIsFiledUnderItsExactX)
{
    UTlInterpolator table(0);
    table.AddCalInfo(2e9, MeasuredInfo());
    TRcCalInfo replacement = MeasuredInfo();
    replacement.iterNb = 9;
    table.AddCalInfo(2e9, replacement);
    EXPECT_EQ(table.GetCalInfo(2e9).iterNb, 9);
    EXPECT_TRUE(table.IsEmpty());
    const TRcCalInfo absent = table.GetCalInfo(1e9);
    EXPECT_EQ(absent.intChan, -2);
    EXPECT_EQ(absent.nbr, -1);
}

// No point or record has an X that is not a number, so none is replaced,
// and none is found, by one.
TEST(UTlInterpolator, AnXThatIsNotANumberNamesNoPoint)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    UTlInterpolator table = InterpolatorOf({{0, 0}, {10, 100}});
    table.AddCalInfo(0, MeasuredInfo());
    TRcCalInfo other = MeasuredInfo();
    other.iterNb = 9;
    table.Add(notANumber, 7);
    table.AddCalInfo(notANumber, other);
    EXPECT_EQ(table.GetPoints(), (std::map<double, double>{{0, 0}, {10, 100}}));
    EXPECT_EQ(table.GetCalInfo(0).iterNb, MeasuredInfo().iterNb);
    EXPECT_EQ(table.GetCalInfo(notANumber).time, 0);
    EXPECT_FALSE(table.Remove(notANumber));
    EXPECT_EQ(table.GetPoints().size(), 2u);
}

TEST(UTlInterpolator, StatisticsOfBothCoordinates)
{
    UTlInterpolator::Stats xs;
    UTlInterpolator::Stats ys;
    xs.mean = 99;
    InterpolatorOf({{1, 5}}).GetStats(xs, ys);
    EXPECT_EQ(xs.mean, 0.0);
    EXPECT_EQ(ys.sum, 0.0);

    InterpolatorOf({{1, 2}, {2, 2}, {3, 2}, {4, 2}}).GetStats(xs, ys);
    EXPECT_DOUBLE_EQ(xs.sum, 10);
    EXPECT_DOUBLE_EQ(xs.mean, 2.5);
    EXPECT_DOUBLE_EQ(xs.variance, 1.25);
    EXPECT_DOUBLE_EQ(xs.stdDevFromDeviations, std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(xs.stdDevFromSquares, std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(ys.mean, 2);
    EXPECT_EQ(ys.variance, 0.0);
    EXPECT_EQ(ys.stdDevFromDeviations, 0.0);
    EXPECT_EQ(ys.stdDevFromSquares, 0.0);
}

// Values that are all equal have no spread, but the mean of their squares
// less the square of their mean rounds to a small negative number for many
// of them (nine points at 14.157373796158776 give -8.5e-14): its root is no
// deviation.
TEST(UTlInterpolator, EqualValuesHaveNoDeviationFromTheSquares)
{
    const double values[] = {14.157373796158776, 2341.6720275836951, 62.843622770356319};
    for (const double value : values) {
        UTlInterpolator table(0);
        for (int x = 1; x <= 9; ++x)
            table.Add(x, value);
        UTlInterpolator::Stats xs;
        UTlInterpolator::Stats ys;
        table.GetStats(xs, ys);
        EXPECT_DOUBLE_EQ(ys.mean, value);
        EXPECT_EQ(ys.stdDevFromSquares, 0.0) << value;
        EXPECT_EQ(ys.stdDevFromDeviations, 0.0) << value;
        EXPECT_DOUBLE_EQ(xs.stdDevFromSquares, std::sqrt(60.0 / 9.0));
    }
}

TEST_F(InterpolatorFile, SavedTableLoadsBackWithItsRecord)
{
    UTlInterpolator saved(0);
    saved.Add(1e9, -3.5);
    saved.Add(2e9, 12.25);
    saved.Add(4e9, 1e-7);
    saved.AddCalInfo(2e9, MeasuredInfo());
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(saved.CalSaveTo(out).GetCode(), VI_SUCCESS);
    // Count, then per point a flag, the record when flagged, X and Y.
    EXPECT_EQ(out.GetLength(), 1 + 3 * (1 + 16) + TRcCalInfo::EncodedSize);
    EXPECT_EQ(out.GetBuffer()[0], 3);
    EXPECT_EQ(out.GetBuffer()[1], 0);
    EXPECT_EQ(out.GetBuffer()[18], 1);
    OpenPayload(CalibrationBytesOf(out));

    UTlInterpolator loaded(0);
    ASSERT_EQ(loaded.CalLoadFrom(in).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(in.IsAtEnd());
    EXPECT_EQ(loaded.GetPoints(), saved.GetPoints());
    const TRcCalInfo info = loaded.GetCalInfo(2e9);
    EXPECT_EQ(info.time, MeasuredInfo().time);
    EXPECT_EQ(info.boardTemp, MeasuredInfo().boardTemp);
    EXPECT_EQ(info.status.Get(), TRcCalStatus::CalWarningSuccess);
    EXPECT_EQ(loaded.GetCalInfo(1e9).time, 0);
    EXPECT_EQ(loaded.GetCalInfo(4e9).time, 0);
}

TEST_F(InterpolatorFile, LoadedPointsReplaceTheirOwnRatesOnly)
{
    SaveAndOpen(InterpolatorOf({{1e9, 5}, {2e9, 6}}));
    // One step of the last bit away from 2e9: the same rate, computed otherwise.
    UTlInterpolator table = InterpolatorOf({{std::nextafter(2e9, 3e9), 99}, {3e9, 7}});
    ASSERT_EQ(table.CalLoadFrom(in).GetCode(), VI_SUCCESS);
    EXPECT_EQ(table.GetPoints().size(), 3u);
    EXPECT_EQ(table.GetY(2e9), 6);
    EXPECT_EQ(table.GetY(3e9), 7);
}

// A load that runs out of memory leaves each rate of the table its point,
// the one of before or the one loaded: taking the point away before the
// loaded one was made would leave the rate reading the values of the rates
// around it.
TEST_F(InterpolatorFile, ALoadThatRunsOutOfMemoryKeepsThePointOfEachRate)
{
    SaveAndOpen(InterpolatorOf({{1e9, 5}, {2e9, 6}}));
    const std::string path = folder.Path("table.cal");
    const std::map<double, double> before{{2e9, 99}, {3e9, 7}};
    UTlInterpolator table(0);
    bool filled = false;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            filled = false;
            table.Clear();
            for (const auto& [x, y] : before)
                table.Add(x, y);
            filled = true;
            TRcCalBinFileBufferIn file;
            if (file.Open(path).GetCode() == VI_SUCCESS)
                table.CalLoadFrom(file);
        },
        [&](long number) {
            SCOPED_TRACE(number);
            if (!filled)
                return;
            const std::map<double, double>& left = table.GetPoints();
            ASSERT_EQ(1u, left.count(2e9));
            EXPECT_TRUE(left.at(2e9) == 99 || left.at(2e9) == 6) << left.at(2e9);
            EXPECT_EQ(7, left.at(3e9));
        });
    EXPECT_LT(0, failures);
}

TEST_F(InterpolatorFile, EmptyTableSavesOneZeroByte)
{
    SaveAndOpen(UTlInterpolator(1.5));
    UTlInterpolator table = InterpolatorOf({{1, 2}});
    EXPECT_EQ(table.CalLoadFrom(in).GetCode(), VI_SUCCESS);
    EXPECT_EQ(table.GetPoints().size(), 1u);
    EXPECT_TRUE(in.IsAtEnd());
}

TEST_F(InterpolatorFile, TruncatedTableKeepsThePointsReadSoFar)
{
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(InterpolatorOf({{1, 10}, {2, 20}, {3, 30}}).CalSaveTo(out).GetCode(), VI_SUCCESS);
    CalibrationBytes payload = CalibrationBytesOf(out);
    payload.resize(payload.size() - 4);
    OpenPayload(payload);
    UTlInterpolator table(0);
    EXPECT_EQ(table.CalLoadFrom(in).GetCode(), MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS);
    EXPECT_EQ(table.GetPoints().size(), 2u);
    EXPECT_EQ(table.GetY(3), 20);
}

TEST_F(InterpolatorFile, CorruptedRecordStopsTheLoad)
{
    UTlInterpolator saved = InterpolatorOf({{1, 10}, {2, 20}});
    saved.AddCalInfo(1, MeasuredInfo());
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(saved.CalSaveTo(out).GetCode(), VI_SUCCESS);
    CalibrationBytes payload = CalibrationBytesOf(out);
    payload[2] = 0x21; // the record's marker
    OpenPayload(payload);
    UTlInterpolator table(0);
    EXPECT_EQ(table.CalLoadFrom(in).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);
    EXPECT_TRUE(table.IsEmpty());
}

// An X that is not a number orders against no other point: entered, it
// took the place of the table's points and their values. The load stops
// there as at any corrupted point, keeping what the table held and read.
TEST_F(InterpolatorFile, APointWhoseXIsNotANumberStopsTheLoad)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        std::vector<std::pair<double, double>> points;
        std::map<double, double> kept;
    } cases[] = {
        {{{notANumber, 10}, {2, 20}, {3, 30}}, {{5, 50}}},
        {{{1, 10}, {notANumber, 20}, {3, 30}}, {{1, 10}, {5, 50}}},
        {{{1, 10}, {2, 20}, {-notANumber, 30}}, {{1, 10}, {2, 20}, {5, 50}}},
    };
    for (const auto& c : cases) {
        CalibrationBytes payload;
        OpenPayload(AppendTable(payload, c.points));
        UTlInterpolator table = InterpolatorOf({{5, 50}});
        EXPECT_EQ(table.CalLoadFrom(in).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);
        EXPECT_EQ(table.GetPoints(), c.kept);
    }
}

TEST(UTlInterpolator, RefusesToSaveMorePointsThanTheCountHolds)
{
    UTlInterpolator table(0);
    for (int i = 0; i < 127; ++i)
        table.Add(i, i);
    TRcCalBinFileBufferOut full;
    EXPECT_EQ(table.CalSaveTo(full).GetCode(), VI_SUCCESS);
    EXPECT_EQ(full.GetBuffer()[0], 127);

    table.Add(127, 127);
    TRcCalBinFileBufferOut out;
    out.PutChar(5);
    EXPECT_EQ(table.CalSaveTo(out).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(out.GetLength(), 1u);
}

TEST(UTlInterpolator, CsvLinesWithAndWithoutRecord)
{
    UTlInterpolator table(0);
    table.Add(1, 0.5);
    table.Add(2e9, -12);
    table.AddCalInfo(2e9, MeasuredInfo());
    std::string out = "head\n";
    const std::string& returned = table.GetCSVInfo("sn1", "ADC", "ADC Gain", "DAC", out, 1e-6, true);
    EXPECT_EQ(&returned, &out);
    const std::string time = TRcCalibratorValueA::GetTimeString(MeasuredInfo().time);
    EXPECT_EQ(out, "head\n"
                   "sn1,,,,,,,,,1000000.000000,0.5\n"
                   "sn1,3,ADC 1,ADC Gain,DAC,41.2," +
                       time + ",4,WarningSuccess,0.000500,-12\n");

    UTlInterpolator bare(0);
    bare.Add(0, 1);
    bare.AddCalInfo(0, TRcCalInfo());
    std::string line;
    bare.GetCSVInfo("", "", "Chan Offset", "DAC", line, 1.0, true);
    EXPECT_EQ(line, ",,,Chan Offset,DAC,,Not calibrated,0,Invalid,0.000000,1\n");
}

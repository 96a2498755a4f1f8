#include <gtest/gtest.h>

#include "CalibrationTestFiles.h"
#include "DDrBoardId.h"
#include "DDrPartList.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalResyncIndex.h"
#include "TRcCalResyncMap.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorTDC.h"
#include "TRcCalibratorTDCBrisa.h"
#include "TRcCalibratorTDCFenS863.h"
#include "TRcChanConf.h"
#include "TestPartsDesc.h"
#include "TestCalDesc.h"
#include "UTlAttrList.h"
#include "UTlTimer.h"

#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace cal_timing_records_test {

// A three-path board (two converters per channel at most) for the grid
// maps and the TDC calibrators, with a loader of payloads.
class TimingRecords : public testing::Test
{
protected:
    TimingRecords() { boardDesc.values.maxChannelCombination = 2; }

    DDrStatus Load(const CalibrationBytes& payload,
                   const std::function<DDrStatus(TRcCalBinFileBufferIn&)>& load, uint32_t* read = nullptr)
    {
        TRcCalBinFileBufferIn in;
        EXPECT_EQ(OpenCalibrationPayload(folder, payload, in).GetCode(), VI_SUCCESS);
        const uint32_t start = in.GetPosition();
        const DDrStatus status = load(in);
        if (read != nullptr) {
            *read = in.GetPosition() - start;
        }
        return status;
    }

    template <class Part> CalibrationBytes Saved(const Part& part, int32_t expected = VI_SUCCESS)
    {
        TRcCalBinFileBufferOut out;
        EXPECT_EQ(part.CalSaveTo(out).GetCode(), expected);
        return CalibrationBytesOf(out);
    }

    CalibrationTestFolder folder;
    UTlAttrList list{1};
    UTlTimer timer{"timing"};
    TestCalDesc calDesc;
    TestPartsDesc boardDesc;
    DDrPartList parts;
};

CalibrationBytes Repeat(const CalibrationBytes& block, size_t times)
{
    CalibrationBytes bytes;
    for (size_t i = 0; i < times; ++i) {
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

TEST_F(TimingRecords, GridMapsWriteEveryCellPathByPathWithoutFraming)
{
    TRcCalDelayMap delays(list, parts, TRcCal::IdBoard_CalDelay, timer, calDesc, boardDesc);
    // Eight empty tables per delay cell, three per resync cell, 3 x 7 cells
    // in the order (0,0) ... (0,6), (1,0) ... (2,6).
    EXPECT_EQ(Saved(delays), CalibrationBytes(21 * 8, 0));
    delays.Get(TRcCalDelayIndex(1, 3))->SetCorrDelay(2, 1e9, 2000);
    CalibrationBytes cell(2, 0);
    AppendTable(cell, {{1e9, 2000.0}});
    cell.insert(cell.end(), 5, 0);
    CalibrationBytes image(10 * 8, 0);
    image.insert(image.end(), cell.begin(), cell.end());
    image.insert(image.end(), 10 * 8, 0);
    EXPECT_EQ(Saved(delays), image);

    TRcCalDelayMap reloaded(list, parts, TRcCal::IdBoard_CalDelay, timer, calDesc, boardDesc);
    reloaded.Get(TRcCalDelayIndex(0, 0))->SetCorrDelay(0, 5e8, 7);
    uint32_t read = 0;
    EXPECT_EQ(Load(
                  image, [&](TRcCalBinFileBufferIn& in) { return reloaded.CalLoadFrom(in); }, &read)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(read, image.size());
    EXPECT_EQ(reloaded.Get(TRcCalDelayIndex(1, 3))->GetCorrDelay(2, 1e9), 2000);
    // Each cell is cleared before it loads.
    EXPECT_TRUE(reloaded.Get(TRcCalDelayIndex(0, 0))->IsEmpty());
    // A file short of cells stops at the end of the data.
    const CalibrationBytes shortImage(image.begin(), image.end() - 8);
    EXPECT_EQ(Load(shortImage, [&](TRcCalBinFileBufferIn& in) { return reloaded.CalLoadFrom(in); }).GetCode(),
              MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS);

    TRcCalibratorTDC tdc(8);
    TRcCalResyncMap resync(list, TRcCal::IdFEN863_BaseBoard_CalResync, timer, 2, boardDesc, tdc, true);
    EXPECT_EQ(Saved(resync), CalibrationBytes(21 * 3, 0));
    CalibrationBytes resyncCell;
    AppendTable(resyncCell, {{2e9, 1.0}});
    AppendTable(resyncCell, {{2e9, -1.5e-10}});
    AppendTable(resyncCell, {});
    CalibrationBytes resyncImage(3 * 3, 0);
    resyncImage.insert(resyncImage.end(), resyncCell.begin(), resyncCell.end());
    resyncImage.insert(resyncImage.end(), 17 * 3, 0);
    EXPECT_EQ(Load(resyncImage, [&](TRcCalBinFileBufferIn& in) { return resync.CalLoadFrom(in); }).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(Saved(resync), resyncImage);
    EXPECT_TRUE(resync.GetInvert(TRcCalResyncIndex(0, 3), 2e9));
    EXPECT_DOUBLE_EQ(resync.GetDelta(TRcCalResyncIndex(0, 3), 2e9), -1.5e-10);
    EXPECT_DOUBLE_EQ(resync.GetDelta(TRcCalResyncIndex(0, 2), 2e9), 0.0);
    // The attribute keeps the last inversion a calibrated cell gave.
    EXPECT_TRUE(resync.GetInvert(TRcCalResyncIndex(3, 3), 2e9));
    EXPECT_FALSE(resync.GetInvert(TRcCalResyncIndex(1, 3), 2e9));
}

TEST_F(TimingRecords, CellsOutsideTheGridAreEmptyAndTheDelayParameterRefusesWhatItCannotServe)
{
    TRcCalDelayMap delays(list, parts, TRcCal::IdBoard_CalDelay, timer, calDesc, boardDesc);
    TRcCalibratorTDC tdc(8);
    TRcCalResyncMap resync(list, TRcCal::IdFEN863_BaseBoard_CalResync, timer, 2, boardDesc, tdc, false);
    for (const auto& [path, delayCase] :
         std::vector<std::pair<MvPath, MvDelayCase>>{{-1000, 1}, {-1, 1}, {3, 1}, {0, -1}, {0, 7}, {10, 6}}) {
        EXPECT_EQ(delays.Get(TRcCalDelayIndex(path, delayCase)), nullptr) << path << "/" << delayCase;
        EXPECT_EQ(resync.Get(TRcCalResyncIndex(path, delayCase)), nullptr) << path << "/" << delayCase;
        EXPECT_EQ(resync.GetDelta(TRcCalResyncIndex(path, delayCase), 1e9), 0.0);
    }
    delays.Get(TRcCalDelayIndex(1, 2))->SetCorrDelay(7, 2e9, 1234);
    TRcChanConf conf;
    conf.path = 1;
    conf.delayCase = 2;
    conf.sampleRate = 2e9;
    struct Case
    {
        MvPath path;
        MvDelayCase delayCase;
        MvCalParam param;
        int32_t adc;
        int32_t status;
    };
    for (const Case& c : {Case{1, 2, 4, 7, VI_SUCCESS}, Case{1, 2, 3, 7, MORVANE_ERROR_NOT_SUPPORTED},
                          Case{1, 0, 4, 7, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
                          Case{-1000, 2, 4, 7, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
                          Case{1, 2, 4, 8, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
                          Case{1, 2, 4, -1, MORVANE_ERROR_SETUP_NOT_AVAILABLE}}) {
        conf.path = c.path;
        conf.delayCase = c.delayCase;
        int32_t value = -5;
        EXPECT_EQ(delays.TestCalParam(conf, c.param, c.adc, &value).GetCode(), c.status)
            << c.path << "/" << c.delayCase << "/" << c.param << "/" << c.adc;
        EXPECT_EQ(value, c.status == VI_SUCCESS ? 1234 : -5);
    }
}

// A TDC record: the byte 0 and the range table, then per range 0 to 7 the
// byte 1 and its time-per-code table.
CalibrationBytes TdcRecord(const std::vector<std::pair<double, double>>& ranges, int32_t timedRange,
                           const std::vector<std::pair<double, double>>& times)
{
    CalibrationBytes bytes{0};
    AppendTable(bytes, ranges);
    for (int32_t range = 0; range < 8; ++range) {
        bytes.push_back(1);
        AppendTable(bytes, range == timedRange ? times : std::vector<std::pair<double, double>>{});
    }
    return bytes;
}

TEST_F(TimingRecords, ATdcRecordTagsEachRangeAndAFileRangeIndexesOnlyTheAllowedOnes)
{
    TRcCalibratorTDC tdc(nullptr, list, DDrBoardId(0), 8);
    EXPECT_EQ(Saved(tdc), TdcRecord({}, -1, {}));
    const CalibrationBytes image = TdcRecord({{1e9, 1.0}}, 1, {{1e-9, 0.0025}});
    EXPECT_EQ(Load(image, [&](TRcCalBinFileBufferIn& in) { return tdc.CalLoadFrom(in); }).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(Saved(tdc), image);
    EXPECT_DOUBLE_EQ(tdc.GetTimePerBin(1e9), 2.5e-12);
    // Set 8 inverts the range for the hardware: 1 - 1.
    EXPECT_EQ(tdc.GetTDCRangeToUse(1e9), 0);

    struct Case
    {
        double fileRange;
        int32_t range;
    };
    // Set 8 allows ranges 0 and 1 only.
    for (const Case& c : {Case{7.0, 1}, Case{-5.0, 0}, Case{1e12, 1}}) {
        const CalibrationBytes odd = TdcRecord({{1e9, c.fileRange}}, 1, {{1e-9, 0.0025}});
        TRcCalibratorTDC loaded(nullptr, list, DDrBoardId(1), 8);
        EXPECT_EQ(Load(odd, [&](TRcCalBinFileBufferIn& in) { return loaded.CalLoadFrom(in); }).GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(loaded.GetTDCRangeToUse_Internal(1e9), c.range) << c.fileRange;
        EXPECT_EQ(loaded.GetNBResynchInTor366(1e9), 2);
        EXPECT_DOUBLE_EQ(loaded.GetRangeDelay(1e9), c.range == 0 ? 4e-9 : 0.0);
    }

    CalibrationBytes badLead = image;
    badLead[0] = 1;
    CalibrationBytes badTag = image;
    // The tag of range 1, behind the range table (2 + 17 bytes) and range 0.
    badTag[1 + 18 + 2] = 2;
    TRcCalibratorTDC fresh(nullptr, list, DDrBoardId(2), 8);
    uint32_t read = 0;
    EXPECT_EQ(Load(
                  badLead, [&](TRcCalBinFileBufferIn& in) { return fresh.CalLoadFrom(in); }, &read)
                  .GetCode(),
              MORVANE_ERROR_CAL_FILE_CORRUPTED);
    EXPECT_EQ(read, 1u);
    EXPECT_TRUE(fresh.GetRangeTable().IsEmpty());
    EXPECT_EQ(Load(badTag, [&](TRcCalBinFileBufferIn& in) { return fresh.CalLoadFrom(in); }).GetCode(),
              MORVANE_ERROR_CAL_FILE_CORRUPTED);
    EXPECT_TRUE(fresh.GetTimePerBinTable(1).IsEmpty());
}

TEST_F(TimingRecords, TdcAnswersBeforeAnyCalibrationComeFromTheConstantSet)
{
    struct Case
    {
        TRcCalibratorTDC::CalConstants set;
        double timePerBin;
        double rangeDelay;
        int32_t rangeToUse;
        int32_t sparser;
    };
    // Sets with resynchronisation double the time per code; an inverted
    // range reads rangeMax - range.
    for (const Case& c : {Case{0, 8.4e-12, -8.0e-9, 2, 7}, Case{4, 5.38e-12, -12.3e-9, 3, 7},
                          Case{8, 5e-12, 0.0, 0, 4}, Case{9, 5e-12, 0.0, 0, 4}, Case{40, 5e-12, 0.0, 0, 4}}) {
        TRcCalibratorTDC tdc(nullptr, list, DDrBoardId(0), c.set);
        EXPECT_NEAR(tdc.GetTimePerBin(1e9), c.timePerBin, 1e-20) << c.set;
        EXPECT_DOUBLE_EQ(tdc.GetRangeDelay(1e9), c.rangeDelay) << c.set;
        EXPECT_EQ(tdc.GetTDCRangeToUse(1e9), c.rangeToUse) << c.set;
        EXPECT_EQ(tdc.GetSparserCountMaskTDC(2), c.sparser) << c.set;
    }
    EXPECT_EQ(TRcCalibratorTDC(nullptr, list, DDrBoardId(0), 8).GetSparserCountMaskTDC(1), 6);
}

// A FEN863 record: the byte 0 and the range table, then per range 0 to 3
// the tagged time-per-code, offset, reference-current and fourth (delay,
// tag 6, or width, tag 7) tables.
CalibrationBytes FenRecord(const std::vector<std::pair<double, double>>& ranges, int32_t range,
                           const std::vector<std::pair<double, double>>& delays, unsigned char extraTag = 6)
{
    CalibrationBytes bytes{0};
    AppendTable(bytes, ranges);
    for (int32_t r = 0; r < 4; ++r) {
        for (const unsigned char tag : {1, 2, 3}) {
            bytes.push_back(tag);
            AppendTable(bytes, {});
        }
        bytes.push_back(extraTag);
        AppendTable(bytes, r == range ? delays : std::vector<std::pair<double, double>>{});
    }
    return bytes;
}

TEST_F(TimingRecords, AFenRecordTagsFourTablesPerRangeAndKeepsTheDelaysSign)
{
    TRcCalibratorTDCFenS863 fen(nullptr, list, DDrBoardId(0), 0);
    EXPECT_EQ(Saved(fen), FenRecord({}, -1, {}));
    // Before any calibration: range 3, whose code is 1.
    EXPECT_EQ(fen.GetTDCRangeToUse(1e9), 1);
    EXPECT_DOUBLE_EQ(fen.GetTimePerBin(1e9), 14e-12);
    const CalibrationBytes image = FenRecord({{1e9, 0.0}}, 0, {{1e9, -20.25}});
    EXPECT_EQ(Load(image, [&](TRcCalBinFileBufferIn& in) { return fen.CalLoadFrom(in); }).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(Saved(fen), image);
    EXPECT_DOUBLE_EQ(fen.GetRangeDelay(1e9), -2.025e-8);
    EXPECT_EQ(fen.GetTDCOffset(1e9), 0);

    for (const auto& [fileRange, index] :
         std::vector<std::pair<double, int32_t>>{{9.0, 3}, {-2.0, 0}, {4.0, 3}}) {
        TRcCalibratorTDCFenS863 loaded(nullptr, list, DDrBoardId(1), 1);
        EXPECT_EQ(Load(FenRecord({{1e9, fileRange}}, -1, {}),
                       [&](TRcCalBinFileBufferIn& in) { return loaded.CalLoadFrom(in); })
                      .GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(loaded.GetRangeIndex(1e9), index) << fileRange;
    }

    // The delay table of range 2 tagged 7: corrupted; the ranges before
    // are loaded.
    CalibrationBytes badTag = FenRecord({}, 1, {{1e9, 5.0}});
    const size_t rangeBlock = 4 + 3 * 1 + 1;
    badTag[2 + 2 * rangeBlock + 3 + 17 + 3] = 7;
    TRcCalibratorTDCFenS863 fresh(nullptr, list, DDrBoardId(2), 0);
    EXPECT_EQ(Load(badTag, [&](TRcCalBinFileBufferIn& in) { return fresh.CalLoadFrom(in); }).GetCode(),
              MORVANE_ERROR_CAL_FILE_CORRUPTED);
    CalibrationBytes badLead = image;
    badLead[0] = 3;
    EXPECT_EQ(Load(badLead, [&](TRcCalBinFileBufferIn& in) { return fresh.CalLoadFrom(in); }).GetCode(),
              MORVANE_ERROR_CAL_FILE_CORRUPTED);
}

TEST_F(TimingRecords, ABrisaRecordTagsItsWidthTablesSevenAndStartsAtRange2)
{
    TRcCalibratorTDCBrisa brisa(nullptr, list, DDrBoardId(0), 5);
    EXPECT_EQ(Saved(brisa), FenRecord({}, -1, {}, 7));
    // Range 2 before any calibration: code 1, 2.5 ps per code, 6800 codes.
    EXPECT_TRUE(brisa.IsNotCalibratedAtAll());
    EXPECT_EQ(brisa.GetTDCRangeToUse(1e9), 1);
    EXPECT_DOUBLE_EQ(brisa.GetTimePerBin(1e9), 2.5e-12);
    EXPECT_EQ(brisa.GetTDCWidth(1e9), 6800);
    EXPECT_EQ(brisa.GetTDCRefCurrent(1e9), 63);
    const CalibrationBytes image = FenRecord({{1e9, 3.0}}, 3, {{1e9, 7000.0}}, 7);
    EXPECT_EQ(Load(image, [&](TRcCalBinFileBufferIn& in) { return brisa.CalLoadFrom(in); }).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(Saved(brisa), image);
    EXPECT_FALSE(brisa.IsNotCalibratedAtAll());
    EXPECT_EQ(brisa.GetTDCRangeToUse(1e9), 2);
    EXPECT_EQ(brisa.GetTDCWidth(1e9), 7000);
    // A FEN863 delay table where the width belongs.
    TRcCalibratorTDCBrisa fresh(nullptr, list, DDrBoardId(1), 0);
    EXPECT_EQ(Load(FenRecord({}, 0, {}, 6), [&](TRcCalBinFileBufferIn& in) { return fresh.CalLoadFrom(in); })
                  .GetCode(),
              MORVANE_ERROR_CAL_FILE_CORRUPTED);
}

// A file's time per code of the range in use reaches the Brisa answer
// clipped to 0 ... 10000 s; one that is not a number answers 0, the time
// per code of a TDC that could not be measured, never a number that is none.
TEST_F(TimingRecords, ABrisaTimePerCodeFromAFileIsAlwaysANumberWithinItsLimits)
{
    const auto record = [](double nanoseconds) {
        CalibrationBytes bytes{0};
        AppendTable(bytes, {{1e9, 3.0}});
        for (int32_t r = 0; r < 4; ++r) {
            bytes.push_back(1);
            AppendTable(bytes, r == 3 ? std::vector<std::pair<double, double>>{{1e-9, nanoseconds}}
                                      : std::vector<std::pair<double, double>>{});
            for (const unsigned char tag : {2, 3, 7}) {
                bytes.push_back(tag);
                AppendTable(bytes, {});
            }
        }
        return bytes;
    };
    const std::pair<double, double> cases[] = {
        {5.0, 5e-9},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {std::numeric_limits<double>::infinity(), 10000.0},
        {-std::numeric_limits<double>::infinity(), 0.0},
    };
    for (const auto& [nanoseconds, seconds] : cases) {
        TRcCalibratorTDCBrisa brisa(nullptr, list, DDrBoardId(0), 0);
        ASSERT_EQ(Load(record(nanoseconds), [&](TRcCalBinFileBufferIn& in) { return brisa.CalLoadFrom(in); })
                      .GetCode(),
                  VI_SUCCESS)
            << nanoseconds;
        ASSERT_EQ(brisa.GetRangeIndex(1e9), 3);
        EXPECT_EQ(brisa.GetTimePerBin(1e9), seconds) << nanoseconds;
    }
}

TEST(TRcCalibratorTDC, ASequenceCalibratesTheTdcAt1VOncePerRunAndWithStyle1At500MHz)
{
    const TRcCalibratorTDC tdc(8);
    struct Case
    {
        double rate;
        MvFixedFS fullScale;
        MvCalStyle style;
        bool done;
        bool extra;
        bool calibrate;
    };
    for (const Case& c : {Case{1e9, 22, 0, false, false, true}, Case{1e9, 22, 0, true, true, false},
                          Case{1e9, 20, 0, false, true, false}, Case{500e6, 22, 1, false, false, true},
                          Case{499e6, 22, 1, false, false, false}, Case{501e6, 22, 1, false, false, false},
                          Case{1e9, 22, 1, false, true, true}, Case{500e6, 22, 1, true, true, false},
                          Case{1e9, 20, 2, true, false, true}}) {
        EXPECT_EQ(tdc.CalibrateMe(c.rate, c.fullScale, c.style, c.done, c.extra), c.calibrate)
            << c.rate << "/" << c.fullScale << "/" << c.style << "/" << c.done << "/" << c.extra;
    }
}

TEST_F(TimingRecords, ASequenceCalibratesDelaysOnTheSetsFullScaleFrom55MHzOrWhenPartial)
{
    UTlAttrList attributes{1};
    const TRcCalibratorDelay delay(attributes, nullptr, 6);
    struct Case
    {
        double rate;
        MvFixedFS fullScale;
        MvCalStyle style;
        bool partial;
        bool calibrate;
    };
    for (const Case& c :
         {Case{55e6, 20, 0, false, true}, Case{54e6, 20, 0, false, false}, Case{54e6, 20, 0, true, true},
          Case{1e9, 22, 0, true, false}, Case{1e6, 20, 1, false, true}, Case{1e9, 22, 1, false, false},
          Case{1e9, 22, 1, true, true}, Case{1e9, 22, 3, false, true}}) {
        EXPECT_EQ(delay.CalibrateMe(c.rate, c.fullScale, c.style, false, c.partial), c.calibrate)
            << c.rate << "/" << c.fullScale << "/" << c.style << "/" << c.partial;
    }
    // Set 4 is not calibrated at all.
    EXPECT_FALSE(TRcCalibratorDelay(attributes, nullptr, 4).CalibrateMe(0, 0));
    // The first calibrator of a list publishes the delay scale and codes.
    double scale = 0.0;
    EXPECT_EQ(attributes.GetAttrDouble(0, "delayScale", &scale).GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(scale, -1e-9);
}

} // namespace cal_timing_records_test

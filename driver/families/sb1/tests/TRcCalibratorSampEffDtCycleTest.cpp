#include <gtest/gtest.h>

#include "DDrCalProgress.h"
#include "TestKX823CalInstrument.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalDescKX823A.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorSampEffDtCycle.h"
#include "TRcChanConf.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TestCalPayload.h"
#include "TestSampEffPutBack.h"
#include "TestSigmaPlant.h"
#include "TestTempFolder.h"
#include "UTlLogFile.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace samp_eff_dt_cycle_test {

// The deviation falls by 0.06/256 per code up to an ADC's knee and rises by
// 0.001 per code past it (the plant's defaults).
using SigmaPlant = TestSigmaPlant;

class DtCycleOnInstrument : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TestKX823CalInstrument::SetUp();
        if (board == nullptr)
            return;
        plant = std::make_unique<SigmaPlant>(board, board->GetBoardDesc());
        plant->SetInstrP(instrument, 1.0);
        UseAdcs({{0, 1}, {1, 0}});
        step.Add_s32(TRcCalSeqSetupItem::AttrChannel, 0);
    }

    // The channel's ADCs as (board position, trace position), on path 2.
    void UseAdcs(const std::vector<std::pair<int32_t, int32_t>>& positions) const
    {
        TRcChanConf& conf = this->conf->values.chanConf;
        conf.nbrAdc = static_cast<int32_t>(positions.size());
        conf.path = 2;
        conf.intChan = 0;
        conf.adcSampleRate = 1e9;
        for (size_t i = 0; i < positions.size(); ++i) {
            conf.adcPosOnBoard[i] = positions[i].first;
            conf.adcPosInTrace[i] = positions[i].second;
        }
    }

    TRcCalStatus Run(TRcCalibratorSampEffDtCycle& calibrator, int32_t flagBits = 0)
    {
        plant->code = [&calibrator](MvPath path, int32_t adc) {
            return calibrator.GetCorrADCSampEff(path, adc);
        };
        const TRcCalFlags flags(0, 0, flagBits, nullptr);
        return calibrator.Calibrate(flags, step, *plant, log, 0, 25.0, progress);
    }

    std::unique_ptr<SigmaPlant> plant;
    TRcCalSeqSetup step;
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
};

TEST_F(DtCycleOnInstrument, TheCodesBringEachAdcToTheReferencesDeviation)
{
    struct Case
    {
        double atCode0;
        int32_t knee;
        TRcCalDescKX823A::CalType calType;
        int32_t code;
        TRcCalStatus::MvCalStatus verdict;
    };
    // 0.01 above the reference moves the code by 0.01 × 256 / 0.06 = 42.67,
    // rounded; 0.002 is within the tolerance; a deviation that stops falling
    // between codes 85 and 170 keeps the code at 85, where 0.03 remains:
    // failed, or a warning where the description hides such failures.
    const Case cases[] = {{1.01, 1000, 1, 43, TRcCalStatus::CalSucceed},
                          {1.002, 1000, 1, 0, TRcCalStatus::CalSucceed},
                          {1.05, 100, 1, 85, TRcCalStatus::CalFailed},
                          {1.05, 100, 0, 85, TRcCalStatus::CalWarning}};
    for (const Case& c : cases) {
        TRcCalibratorSampEffDtCycle calibrator(TRcCal::IdBoard_CalSampEfficiency, TRcCalDescKX823A(c.calType),
                                               nullptr, 1, 4);
        plant->adcs = {{0, {1.0, 1000}}, {1, {c.atCode0, c.knee}}};
        const TRcCalStatus result = Run(calibrator);
        EXPECT_EQ(c.verdict, result.Get()) << c.atCode0;
        EXPECT_EQ(0, calibrator.GetCorrADCSampEff(2, 0)) << c.atCode0;
        EXPECT_EQ(TRcCalStatus::CalSucceed, calibrator.GetValue(2, 0).GetStatus().Get());
        EXPECT_EQ(c.code, calibrator.GetCorrADCSampEff(2, 1)) << c.atCode0;
        EXPECT_EQ(c.verdict, calibrator.GetValue(2, 1).GetStatus().Get()) << c.atCode0;
        EXPECT_EQ(0, calibrator.GetValue(2, 1).intChan);
        EXPECT_EQ(0, calibrator.GetCorrADCSampEff(0, 1));
        // The reference read, the four scan rounds, then the passes.
        ASSERT_GE(plant->acquisitions.size(), 5u);
        EXPECT_EQ((std::vector<int32_t>{-1, 20000, 20100, 20200, 20300, 10000}),
                  std::vector<int32_t>(plant->acquisitions.begin(), plant->acquisitions.begin() + 6));
        plant->acquisitions.clear();
    }
}

// The signals and the full scale are the board's, which later calibrations
// and acquisitions start from: a run that runs out of memory anywhere puts
// them back as one that ends does.
TEST_F(DtCycleOnInstrument, ARunThatRunsOutOfMemoryPutsTheSignalsAndTheFullScaleBack)
{
    TRcCalibratorSampEffDtCycle calibrator(TRcCal::IdBoard_CalSampEfficiency, TRcCalDescKX823A(1), nullptr, 1,
                                           4);
    plant->adcs = {{0, {1.0, 1000}}, {1, {1.01, 1000}}};
    ExpectSampEffRunPutsBackOnThrow(
        *plant, *board->GetDigChanDesc(0), 22, {MvCalGenOnDelay, MvCalGenOnSampEff}, [&] { Run(calibrator); },
        [&] { calibrator.Clear(); });
}

TEST_F(DtCycleOnInstrument, TheAdcLowestAtCode0IsTheReferenceWhereverItSits)
{
    TRcCalibratorSampEffDtCycle calibrator(TRcCal::IdBoard_CalSampEfficiency, TRcCalDescKX823A(1), nullptr, 1,
                                           4);
    UseAdcs({{4, 2}, {5, 0}, {6, 1}});
    plant->adcs = {{4, {1.01, 1000}}, {5, {1.0, 1000}}, {6, {1.02, 1000}}};
    EXPECT_EQ(TRcCalStatus::CalSucceed, Run(calibrator).Get());
    EXPECT_EQ(43, calibrator.GetCorrADCSampEff(2, 4));
    EXPECT_EQ(0, calibrator.GetCorrADCSampEff(2, 5));
    EXPECT_EQ(0, calibrator.GetValue(2, 5).GetIterationsNbr());
    EXPECT_EQ(85, calibrator.GetCorrADCSampEff(2, 6));
}

TEST_F(DtCycleOnInstrument, OneAdcIsItsOwnReferenceAndNoAdcIsNotSupported)
{
    TRcCalibratorSampEffDtCycle calibrator(TRcCal::IdBoard_CalSampEfficiency, TRcCalDescKX823A(1), nullptr, 1,
                                           4);
    UseAdcs({{3, 0}});
    plant->adcs = {{3, {1.2, 1000}}};
    EXPECT_EQ(TRcCalStatus::CalSucceed, Run(calibrator).Get());
    EXPECT_EQ(5u, plant->acquisitions.size());
    EXPECT_EQ(0, calibrator.GetCorrADCSampEff(2, 3));

    plant->acquisitions.clear();
    for (const auto& positions : {std::vector<std::pair<int32_t, int32_t>>{}, {{8, 0}}, {{0, -1}}}) {
        UseAdcs(positions);
        EXPECT_EQ(TRcCalStatus::CalNotSupported, Run(calibrator).Get());
    }
    UseAdcs({{0, 0}});
    conf->values.chanConf.path = 11;
    EXPECT_EQ(TRcCalStatus::CalNotSupported, Run(calibrator).Get());
    EXPECT_TRUE(plant->acquisitions.empty());
}

TEST_F(DtCycleOnInstrument, ACancelEndsTheRunWithTheValuesInProgress)
{
    for (const int32_t cancelAt : {0, 1, 3, 5, 6}) {
        TRcCalibratorSampEffDtCycle calibrator(TRcCal::IdBoard_CalSampEfficiency, TRcCalDescKX823A(1),
                                               nullptr, 1, 4);
        plant->adcs = {{0, {1.0, 1000}}, {1, {1.05, 1000}}};
        plant->reads = 0;
        plant->cancelAt = cancelAt;
        EXPECT_EQ(TRcCalStatus::CalCancelled, Run(calibrator).Get()) << cancelAt;
        EXPECT_EQ(TRcCalStatus::CalInProgress, calibrator.GetValue(2, 1).GetStatus().Get()) << cancelAt;
        EXPECT_EQ(cancelAt + 1, plant->reads) << cancelAt;
    }
}

TEST_F(DtCycleOnInstrument, AReferenceWithoutSignalIsAWrongMeasure)
{
    TRcCalibratorSampEffDtCycle calibrator(TRcCal::IdBoard_CalSampEfficiency, TRcCalDescKX823A(1), nullptr, 1,
                                           4);
    plant->adcs = {{0, {0.0, 1000}}, {1, {1.05, 1000}}};
    EXPECT_EQ(TRcCalStatus::CalWrongMeasure, Run(calibrator).Get());
    EXPECT_EQ(0, calibrator.GetCorrADCSampEff(2, 1));
}

TEST_F(DtCycleOnInstrument, TheBlockHoldsTenBytesPerPathAndAdcAndReadsBack)
{
    TRcCalibratorSampEffDtCycle calibrator(TRcCal::IdBoard_CalSampEfficiency, TRcCalDescKX823A(1), nullptr, 1,
                                           4);
    plant->adcs = {{0, {1.0, 1000}}, {1, {1.01, 1000}}};
    conf->values.chanConf.intChan = 3;
    ASSERT_EQ(TRcCalStatus::CalSucceed, Run(calibrator).Get());

    TRcCalBinFileBufferOut out;
    EXPECT_EQ(0, calibrator.CalSaveTo(out).GetCode());
    ASSERT_EQ(88u * 10u, out.GetLength());
    // Path 2, ADC 1: one pass, succeeded, channel 3, code 43.
    const std::vector<uint8_t> record(out.GetBuffer() + (2 * 8 + 1) * 10, out.GetBuffer() + (2 * 8 + 2) * 10);
    EXPECT_EQ((std::vector<uint8_t>{1, 11, 3, 0, 0, 0, 43, 0, 0, 0}), record);
    // A value never calibrated: -1 iterations, invalid, no channel, code 0.
    const std::vector<uint8_t> unset(out.GetBuffer(), out.GetBuffer() + 10);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), unset);

    TestCalPayload file;
    ASSERT_EQ(0, file.Open(out).GetCode());
    TRcCalibratorSampEffDtCycle loaded(TRcCal::IdBoard_CalSampEfficiency, TRcCalDescKX823A(1), nullptr, 1, 4);
    EXPECT_EQ(0, loaded.CalLoadFrom(file.in).GetCode());
    EXPECT_EQ(43, loaded.GetCorrADCSampEff(2, 1));
    EXPECT_EQ(3, loaded.GetValue(2, 1).intChan);
    EXPECT_EQ(TRcCalStatus::CalSucceed, loaded.GetValue(2, 1).GetStatus().Get());
    EXPECT_EQ(1, loaded.GetValue(2, 1).GetIterationsNbr());
}

TEST_F(DtCycleOnInstrument, ClearedValuesStayListedWithCode0OnThePathInForce)
{
    TRcCalibratorSampEffDtCycle calibrator(TRcCal::IdBoard_CalSampEfficiency, TRcCalDescKX823A(1), nullptr, 1,
                                           4);
    plant->adcs = {{0, {1.0, 1000}}, {1, {1.01, 1000}}};
    conf->values.chanConf.path = 0;
    ASSERT_EQ(TRcCalStatus::CalSucceed, Run(calibrator).Get());
    const TRcLUVSetup& luv = instrument->GetSetupP(TRcInstr::SetupCalibration)->GetLUVSetup();
    ASSERT_EQ(0, luv.GetPath());

    // A fast calibration clears the codes of the step channel's ADCs; the
    // verdicts stay.
    const TRcCalFlags fast(4, 0, 0, nullptr);
    calibrator.CalClear(*plant, fast, step);
    EXPECT_EQ(0, calibrator.GetCorrADCSampEff(0, 1));
    EXPECT_EQ(TRcCalStatus::CalSucceed, calibrator.GetValue(0, 1).GetStatus().Get());

    UTlLogFile csv("csv", "csvAlias", 0, 0);
    calibrator.CalCsvOutput(luv, csv);
    const TestTempFolder folder;
    ASSERT_EQ(0, csv.Save(folder.PathOf("csv.txt").c_str(), false).GetCode());
    const std::string path = luv.GetString();
    const std::string expected = ",," + path + ",,,,,0,ADC 0,Samp Eff,DAC,,,0," +
                                 calibrator.GetValue(0, 0).GetStatusString() + ",1000000000,0\n" + ",," +
                                 path + ",,,,,0,ADC 1,Samp Eff,DAC,,,1," +
                                 calibrator.GetValue(0, 1).GetStatusString() + ",1000000000,0\n";
    std::ifstream file(folder.PathOf("csv.txt"));
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(expected, text);
}

} // namespace samp_eff_dt_cycle_test

#include <gtest/gtest.h>

#include "DDrCalProgress.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorSampEffFir.h"
#include "TRcChanConf.h"
#include "TRcLUVSetup.h"
#include "TestCalDesc.h"
#include "TestCalPayload.h"
#include "TestKX823CalInstrument.h"
#include "TestLogLines.h"
#include "TestSampEffPutBack.h"
#include "TestSigmaPlant.h"
#include "UTlLogFile.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace samp_eff_fir_test {

constexpr MvPath Path = 2;
constexpr double Frequency = 1e9;

// The test family's instrument with the sigma plant bound to its board: the
// channel's ADCs on path 2, the plant reading the calibrator's codes.
class FirOnInstrument : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TestKX823CalInstrument::SetUp();
        if (board == nullptr)
            return;
        plant = std::make_unique<TestSigmaPlant>(board, board->GetBoardDesc());
        plant->SetInstrP(instrument, 1.0);
        // One code moves the ratio by what the calibrator expects.
        plant->slope = 1.0 / TRcCalibratorSampEffFir::CodesPerDeviation;
        plant->code = [this](MvPath path, int32_t adc) {
            return fir->GetCorrADCSampEff(path, adc, Frequency);
        };
        calDesc.values.adcFreqForSampEffCal = Frequency;
        fir = std::make_unique<TRcCalibratorSampEffFir>(TRcCal::IdBoard_CalSampEfficiency, nullptr, 1, 4,
                                                        calDesc);
        UseAdcs({{0, 1}, {1, 0}});
        step.Add_s32(TRcCalSeqSetupItem::AttrChannel, 0);
    }

    void TearDown() override
    {
        fir.reset();
        plant.reset();
        TestKX823CalInstrument::TearDown();
    }

    // The channel's ADCs as (board position, trace position).
    void UseAdcs(const std::vector<std::pair<int32_t, int32_t>>& positions) const
    {
        TRcChanConf& chanConf = conf->values.chanConf;
        chanConf.nbrAdc = static_cast<int32_t>(positions.size());
        chanConf.path = Path;
        chanConf.intChan = 0;
        chanConf.adcSampleRate = Frequency;
        for (size_t i = 0; i < positions.size(); ++i) {
            chanConf.adcPosOnBoard[i] = positions[i].first;
            chanConf.adcPosInTrace[i] = positions[i].second;
        }
    }

    TRcCalStatus Run() { return fir->Calibrate(flags, step, *plant, log, 0, 25.0, progress); }

    TestCalDesc calDesc;
    std::unique_ptr<TestSigmaPlant> plant;
    std::unique_ptr<TRcCalibratorSampEffFir> fir;
    TRcCalSeqSetup step;
    const TRcCalFlags flags{0, 0, 0, nullptr};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
};

TEST_F(FirOnInstrument, TheCodeBringsTheAdcToTheReferencesRatio)
{
    struct Case
    {
        double atCode0;
        double slope;
        int32_t code;
        int32_t iterations;
        TRcCalStatus::MvCalStatus verdict;
    };
    const double perCode = 1.0 / TRcCalibratorSampEffFir::CodesPerDeviation;
    // Deviation 0.0004 is within 0.001 at once; 0.01 moves trunc(25.6) = 25
    // codes; 0.78125 moves to 2000, past the DAC window's 1945; a code that
    // overshoots to -0.01 at 10 clips at 0 and swings until iteration 10,
    // where 0.004 is within the widened tolerance.
    for (const Case& c : std::vector<Case>{{1.0004, perCode, 0, 0, TRcCalStatus::CalSucceed},
                                           {1.01, perCode, 25, 1, TRcCalStatus::CalSucceed},
                                           {1.78125, perCode, 2000, 1, TRcCalStatus::CalWarningDacLimits},
                                           {1.004, 0.0014, 0, 10, TRcCalStatus::CalWarningSuccess}}) {
        fir->Clear();
        plant->slope = c.slope;
        plant->adcs = {{0, {1.0, 3000}}, {1, {c.atCode0, 3000}}};
        plant->acquisitions.clear();
        const TRcCalStatus result = Run();
        const TRcCalibratorSampEffValue& value = fir->GetValue(Path, 1);
        EXPECT_EQ(c.code, value.corr) << c.atCode0;
        EXPECT_EQ(c.iterations, value.GetIterationsNbr()) << c.atCode0;
        EXPECT_EQ(c.verdict, value.GetStatus().Get()) << c.atCode0;
        EXPECT_EQ(c.verdict, result.Get()) << c.atCode0;
        // The reference ADC keeps code 0 and succeeds.
        EXPECT_EQ(0, fir->GetValue(Path, 0).corr) << c.atCode0;
        EXPECT_EQ(TRcCalStatus::CalSucceed, fir->GetValue(Path, 0).GetStatus().Get()) << c.atCode0;
        std::vector<int32_t> expected{-1};
        for (int32_t k = 0; k <= c.iterations; ++k)
            expected.push_back(100 * k);
        EXPECT_EQ(expected, plant->acquisitions) << c.atCode0;
        EXPECT_EQ(0, value.intChan) << c.atCode0;
    }
}

TEST_F(FirOnInstrument, OneAdcIsItsOwnReferenceAndNoAdcIsNotSupported)
{
    UseAdcs({{3, 0}});
    plant->adcs = {{3, {1.2, 3000}}};
    EXPECT_EQ(TRcCalStatus::CalSucceed, Run().Get());
    EXPECT_EQ(0, fir->GetValue(Path, 3).GetIterationsNbr());
    EXPECT_EQ((std::vector<int32_t>{-1, 0}), plant->acquisitions);

    UseAdcs({});
    plant->acquisitions.clear();
    EXPECT_EQ(TRcCalStatus::CalNotSupported, Run().Get());
    EXPECT_TRUE(plant->acquisitions.empty());
}

TEST_F(FirOnInstrument, AReferenceWithoutSignalIsAWrongMeasureAndCorrectsNothing)
{
    // The reference ADC reads no deviation: its ratio 0 divides the others'.
    for (const double other : {1.05, 0.0}) {
        fir->Clear();
        plant->adcs = {{0, {0.0, 3000}}, {1, {other, 3000}}};
        EXPECT_EQ(TRcCalStatus::CalWrongMeasure, Run().Get()) << other;
        EXPECT_EQ(TRcCalStatus::CalWrongMeasure, fir->GetValue(Path, 1).GetStatus().Get()) << other;
        EXPECT_EQ(0, fir->GetValue(Path, 1).corr) << other;
    }
}

TEST_F(FirOnInstrument, ACancelEndsTheRunWithTheValuesInProgress)
{
    plant->adcs = {{0, {1.0, 3000}}, {1, {1.05, 3000}}};
    // The reference read and one pass, then cancelled.
    plant->cancelAt = 2;
    EXPECT_EQ(TRcCalStatus::CalCancelled, Run().Get());
    EXPECT_EQ(TRcCalStatus::CalInProgress, fir->GetValue(Path, 1).GetStatus().Get());
    EXPECT_EQ(128, fir->GetValue(Path, 1).corr);
    EXPECT_EQ(3, plant->reads);
}

// The signals and the full scale are the board's, which later calibrations
// and acquisitions start from: a run that runs out of memory anywhere puts
// them back as one that ends does.
TEST_F(FirOnInstrument, ARunThatRunsOutOfMemoryPutsTheSignalsAndTheFullScaleBack)
{
    plant->adcs = {{0, {1.0, 3000}}, {1, {1.05, 3000}}};
    ExpectSampEffRunPutsBackOnThrow(
        *plant, *board->GetDigChanDesc(0), 22,
        {MvCalGenOnDelay_Low, MvCalGenOnDelay_SampEffFir, MvCalGenOnSampEff}, [&] { Run(); },
        [&] { fir->Clear(); });
}

TEST_F(FirOnInstrument, CodesApplyOnlyAboveTheCalibrationFrequency)
{
    plant->adcs = {{0, {1.0, 3000}}, {1, {1.01, 3000}}};
    Run();
    ASSERT_EQ(25, fir->GetValue(Path, 1).corr);
    EXPECT_EQ(0, fir->GetCorrADCSampEff(Path, 1, Frequency - 1.0));
    EXPECT_EQ(25, fir->GetCorrADCSampEff(Path, 1, Frequency - 0.5));
    EXPECT_EQ(0, fir->GetCorrADCSampEff(Path, 8, Frequency));
    EXPECT_EQ(0, fir->GetCorrADCSampEff(11, 1, Frequency));
}

TEST_F(FirOnInstrument, TheBlockHoldsElevenBytesPerPathAndAdcAndAWrongAdcByteIsCorrupted)
{
    plant->adcs = {{0, {1.0, 3000}}, {1, {1.01, 3000}}};
    Run();
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(0, fir->CalSaveTo(out).GetCode());
    const std::vector<uint8_t> bytes = TestCalPayload::BytesOf(out);
    ASSERT_EQ(88u * 11u, bytes.size());
    // Path 2, ADC 1: its number, 1 iteration, CalSucceed, channel 0, code 25.
    const size_t at = (Path * 8 + 1) * 11;
    EXPECT_EQ((std::vector<uint8_t>{1, 1, TRcCalStatus::CalSucceed, 0, 0, 0, 0, 25, 0, 0, 0}),
              std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 11)));
    // A never calibrated value: invalid after -1 iterations, no channel.
    EXPECT_EQ((std::vector<uint8_t>{0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11));

    TestCalPayload file;
    ASSERT_EQ(0, file.Open(bytes).GetCode());
    TRcCalibratorSampEffFir loaded(TRcCal::IdBoard_CalSampEfficiency, nullptr, 1, 4, calDesc);
    EXPECT_EQ(0, loaded.CalLoadFrom(file.in).GetCode());
    const TRcCalibratorSampEffValue& value = loaded.GetValue(Path, 1);
    EXPECT_EQ(25, value.corr);
    EXPECT_EQ(0, value.intChan);
    EXPECT_EQ(1, value.GetIterationsNbr());
    EXPECT_EQ(TRcCalStatus::CalSucceed, value.GetStatus().Get());

    std::vector<uint8_t> corrupt = bytes;
    corrupt[at] = 2;
    TestCalPayload bad;
    ASSERT_EQ(0, bad.Open(corrupt).GetCode());
    TRcCalibratorSampEffFir rejected(TRcCal::IdBoard_CalSampEfficiency, nullptr, 1, 4, calDesc);
    EXPECT_EQ(MORVANE_ERROR_CAL_FILE_CORRUPTED, rejected.CalLoadFrom(bad.in).GetCode());
    EXPECT_EQ(0, rejected.GetValue(Path, 1).corr);
}

TEST_F(FirOnInstrument, ClearedValuesStayListedWithCodeZero)
{
    plant->adcs = {{0, {1.0, 3000}}, {1, {1.01, 3000}}};
    Run();
    fir->Clear();
    const TRcLUVSetup& luv = *plant->GetLUVSetup();
    TestLogLines csv;
    fir->CalCsvOutput(luv, csv);
    const std::string path = luv.GetStringFromPath(Path);
    const std::string verdict = TRcCalStatus(TRcCalStatus::CalSucceed).GetString();
    EXPECT_EQ((std::vector<std::string>{
                  ",," + path + ",,,,,0,ADC 0,Samp Eff,DAC,,,1," + verdict + ",1000000000,0\n",
                  ",," + path + ",,,,,0,ADC 1,Samp Eff,DAC,,,1," + verdict + ",1000000000,0\n"}),
              csv.lines);
}

} // namespace samp_eff_fir_test

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <cmath>

#include "FailingAllocationsScope.h"
#include "MvDrvD1Acquisition.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalDescKX996.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorGain.h"
#include "TRcChanConf.h"
#include "TRcCalibratorLikeKX996.h"
#include "TRcCalibratorMeasuresShort.h"
#include "TRcCalibratorOffset.h"
#include "TRcChanDesc.h"
#include "TRcKX996InstrumentRig.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetupFine.h"
#include "TestTempFolder.h"

namespace {

constexpr int32_t Kx996Untouched = 12345;
constexpr double Kx996UntouchedDouble = -7.5;

// A KX996 opened on its board, with the read-outs of its calibrator.
class Kx996Diagnostics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.open.GetCode() == 0 || rig.open.GetCode() == MORVANE_ERROR_NO_ACCESS)
            << rig.open.GetString();
        ASSERT_NE(nullptr, rig.board);
        calibrator = rig.board->GetCalibrator();
        ASSERT_NE(nullptr, calibrator);
        measures = rig.board->GetCalMeasures();
        interval = measures->GetTimeBaseSetup()->GetSampInterval(UTlVar::Status::Coherent);
        measures->GetLUVSetup()->GetChannelCombination(&converters, &mask);
    }
    DDrStatus Read(const TRcChanDesc& channel, int32_t param, MvFixedFS fullScale, int32_t adc,
                   double atInterval)
    {
        outLong = Kx996Untouched;
        outDouble = Kx996UntouchedDouble;
        return calibrator->TestCalParam(channel, param, fullScale, 0.0, 0, 0, converters, mask, adc,
                                        atInterval, 0, 0, &outLong, &outDouble);
    }
    const TRcChanDesc& Channel(int32_t channel) const { return *rig.board->GetDigChanDesc(channel); }

    Kx996InstrumentRig rig;
    TRcCalibratorLikeKX996* calibrator = nullptr;
    TRcCalibratorMeasuresShort* measures = nullptr;
    double interval = 0.0;
    int32_t converters = 0;
    int32_t mask = 0;
    int32_t outLong = Kx996Untouched;
    double outDouble = Kx996UntouchedDouble;
};

TEST_F(Kx996Diagnostics, EachCodeWritesOnlyItsOutputs)
{
    const double rate = 1.0 / (interval * measures->GetLUVSetup()->GetTotNbrTORsPerSignal());
    const TRcCalAdcIndex halfVolt(0, 0, measures->GetLUVSetup()->GetPath(), 0, 20, 0);
    const TRcCalDescKX996& calDesc = rig.board->GetCalDesc();

    ASSERT_EQ(0, Read(Channel(1), 0, 20, 0, interval).GetCode());
    EXPECT_EQ(calibrator->GetCorrOffsetDelta(Channel(1), halfVolt, rate, 0.0), outLong);
    EXPECT_EQ(TRcCalibratorOffset::GetCalConstantsValue(calDesc.GetAbsoluteOffset(20, 0)).dacCodes,
              outDouble);

    ASSERT_EQ(0, Read(Channel(1), 3, 20, 3, interval).GetCode());
    EXPECT_EQ(calibrator->GetCorrADCGain(3, halfVolt, rate), outLong);
    EXPECT_EQ(TRcCalibratorGain::GetCalConstantsValue(calDesc.GetGainSlave(20, 0)).dacCodes, outDouble);

    ASSERT_EQ(0, Read(Channel(0), 5, 20, 0, interval).GetCode());
    EXPECT_EQ(Kx996Untouched, outLong);
    const auto* user =
        dynamic_cast<const TRcTbSetupFine*>(rig.instrument->GetSetupP(TRcInstr::SetupUser)->GetTbSetup());
    ASSERT_NE(nullptr, user);
    EXPECT_EQ(1.0 / user->GetIntCkADCSampleRate(), outDouble);

    for (const int32_t param : {9, 10}) {
        ASSERT_EQ(0, Read(Channel(0), param, 20, 0, interval).GetCode());
        EXPECT_EQ(-1, outLong) << param;
        EXPECT_EQ(Kx996UntouchedDouble, outDouble) << param;
    }
    ASSERT_EQ(0, Read(Channel(0), 11, 20, 0, interval).GetCode());
    EXPECT_EQ(Kx996Untouched, outLong);
    EXPECT_EQ(Kx996UntouchedDouble, outDouble);
}

TEST_F(Kx996Diagnostics, FullScaleZeroAnswersForHalfAVolt)
{
    for (const int32_t param : {0, 1, 2, 3}) {
        ASSERT_EQ(0, Read(Channel(0), param, 20, 1, interval).GetCode()) << param;
        const int32_t halfVoltLong = outLong;
        const double halfVoltDouble = outDouble;
        ASSERT_EQ(0, Read(Channel(0), param, 0, 1, interval).GetCode()) << param;
        EXPECT_EQ(halfVoltLong, outLong) << param;
        EXPECT_EQ(halfVoltDouble, outDouble) << param;
    }
}

TEST_F(Kx996Diagnostics, RefusedRequestsWriteNothingAndRestoreTheCombination)
{
    struct Case
    {
        int32_t channel;
        int32_t param;
        int32_t adc;
        double interval;
    };
    // A trigger input has no channel entry, a converter off the board no
    // converter entry, an interval past the fastest clock no
    // calibration.
    const Case cases[] = {{-1, 0, 0, interval}, {-1, 1, 0, interval},         {0, 2, 8, interval},
                          {0, 3, -1, interval}, {0, 0, 0, interval / 1000.0}, {0, 5, 0, interval / 1000.0}};
    for (const Case& c : cases) {
        const TRcChanDesc& channel = *rig.board->GetDigChanDesc(c.channel);
        EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE, Read(channel, c.param, 20, c.adc, c.interval).GetCode())
            << c.channel << " " << c.param << " " << c.adc;
        EXPECT_EQ(Kx996Untouched, outLong);
        EXPECT_EQ(Kx996UntouchedDouble, outDouble);
        int32_t nowConverters = 0;
        int32_t nowMask = 0;
        measures->GetLUVSetup()->GetChannelCombination(&nowConverters, &nowMask);
        EXPECT_EQ(converters, nowConverters);
        EXPECT_EQ(mask, nowMask);
    }
}

TEST_F(Kx996Diagnostics, AnIntervalWithinAPicosecondIsTaken)
{
    EXPECT_EQ(0, Read(Channel(0), 0, 20, 0, interval + 0.5e-12).GetCode());
}

} // namespace

namespace {

TEST_F(Kx996Diagnostics, CurrentDelaysOfTwoInterleavedConvertersGiveSixValues)
{
    // Calibration mode interleaves both converters of a channel.
    rig.instrument->GetBoardConf()->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs);
    std::array<double, 8> y;
    y.fill(Kx996UntouchedDouble);
    const DDrStatus status = calibrator->TestCalCurve(Channel(0), 1, 0, 0.0, 0, 0, converters, mask, 0,
                                                      interval, 0, 0, 1, 0.0, 0.0, nullptr, y.data());
    ASSERT_LE(status.GetSeverity(), 1) << status.GetString();
    EXPECT_EQ(2.0, y[0]);
    EXPECT_DOUBLE_EQ(2 * interval * 1e9, y[1]);
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_NE(Kx996UntouchedDouble, y[i]) << i;
        EXPECT_LE(std::fabs(y[i]), 1e6) << i;
    }
    EXPECT_EQ(Kx996UntouchedDouble, y[6]);
    int32_t nowConverters = 0;
    int32_t nowMask = 0;
    measures->GetLUVSetup()->GetChannelCombination(&nowConverters, &nowMask);
    EXPECT_EQ(converters, nowConverters);
    EXPECT_EQ(mask, nowMask);
    EXPECT_FALSE(rig.instrument->GetBoardConf()->HasCalFlag(MvCalGenOnDelay));
}

TEST_F(Kx996Diagnostics, CurrentDelaysRefuseWhatTheyCannotMeasureAndWriteNothing)
{
    struct Case
    {
        int32_t channel;
        int32_t converters;
        double interval;
    };
    // A trigger input, converters not interleaved, an interval the
    // timebase cannot take exactly.
    for (const Case& c : {Case{-1, 1, interval}, Case{0, 0, interval}, Case{0, 1, interval + 0.5e-12}}) {
        rig.instrument->GetBoardConf()->SetIsCalibrationConfig(c.converters != 0,
                                                               TRcBoardConfA::InterleaveAllAdcs);
        std::array<double, 8> y;
        y.fill(Kx996UntouchedDouble);
        EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE,
                  calibrator
                      ->TestCalCurve(*rig.board->GetDigChanDesc(c.channel), 1, 0, 0.0, 0, 0, converters, mask,
                                     0, c.interval, 0, 0, 1, 0.0, 0.0, nullptr, y.data())
                      .GetCode())
            << c.channel << " " << c.converters;
        EXPECT_EQ(Kx996UntouchedDouble, y[0]);
        EXPECT_FALSE(rig.instrument->GetBoardConf()->HasCalFlag(MvCalGenOnDelay));
    }
    std::array<double, 8> y;
    y.fill(Kx996UntouchedDouble);
    EXPECT_EQ(0, calibrator
                     ->TestCalCurve(Channel(0), 7, 0, 0.0, 0, 0, converters, mask, 0, interval, 0, 0, 1, 0.0,
                                    0.0, nullptr, y.data())
                     .GetCode());
    EXPECT_EQ(Kx996UntouchedDouble, y[0]);
}

} // namespace

namespace {

TEST_F(Kx996Diagnostics, TheDelaySweepSpreadsItsCodesAndPutsTheConvertersCodeBack)
{
    rig.instrument->GetBoardConf()->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs);
    const int32_t maxCode =
        TRcCalibratorDelay::GetCalConstantsValue(rig.board->GetCalDesc().GetDelay()).dacCodes - 1;
    const TRcChanConf conf = measures->GetChanConfCal(Channel(0));
    const int32_t adc = conf.adcPosOnBoard[1];
    const int32_t before = calibrator->GetCorrADCDelay(adc, 0, conf.adcSampleRate, 0);
    struct Case
    {
        double start;
        double end;
        std::array<int32_t, 4> codes;
    };
    // Integer steps of (last - first) / count from the clamped start; an end
    // below the start stays at the start.
    for (const Case& c :
         {Case{-5.0, 1e9, {0, maxCode / 4, maxCode / 2, (3 * maxCode) / 4}}, Case{7.9, 3.0, {7, 7, 7, 7}}}) {
        std::array<double, 5> x;
        std::array<double, 5> y;
        x.fill(Kx996UntouchedDouble);
        y.fill(Kx996UntouchedDouble);
        calibrator->TestCalCurve(Channel(0), 0, 0, 0.0, 0, 0, converters, mask, 1, interval, 0, 0, 4, c.start,
                                 c.end, x.data(), y.data());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(static_cast<double>(c.codes[i]), x[i]) << c.start << " " << i;
            EXPECT_NE(Kx996UntouchedDouble, y[i]);
        }
        EXPECT_EQ(Kx996UntouchedDouble, x[4]);
        EXPECT_EQ(before, calibrator->GetCorrADCDelay(adc, 0, conf.adcSampleRate, 0));
        EXPECT_FALSE(rig.instrument->GetBoardConf()->HasCalFlag(MvCalGenOnDelay));
    }
}

// The sweep sets its codes as points at the rate it runs at: what it puts
// back is the table as it was, with no point of its own at a rate never
// calibrated, so the correction listing stays as it was too.
TEST_F(Kx996Diagnostics, TheDelaySweepLeavesTheConvertersTableAsItWas)
{
    rig.instrument->GetBoardConf()->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs);
    TestTempFolder folder;
    ASSERT_EQ(
        0, rig.instrument->GetAttrList().SetAttrString(0, "CALPATH", folder.Path().c_str(), false).GetCode());
    const auto listing = [&] {
        calibrator->ClearCalCorrCSVFile();
        EXPECT_EQ(0, calibrator->OutputCalCorrCSVFile("1").GetCode());
        return std::string(calibrator->GetCorrectionLog().Get());
    };
    const std::string before = listing();
    std::array<double, 2> x{};
    std::array<double, 2> y{};
    calibrator->TestCalCurve(Channel(0), 0, 0, 0.0, 0, 0, converters, mask, 1, interval, 0, 0, 2, 3.0, 9.0,
                             x.data(), y.data());
    EXPECT_TRUE(calibrator->GetDelayCalibrator().IsEmpty());
    EXPECT_EQ(before, listing());
}

// A delay measurement that runs out of memory part-way, wherever it does,
// puts back what it changed, as one that ends does: the calibration signal
// left on the delay line would take the amplifier off the user's signal
// path, and a swept code left in the converter's table would reach the
// calibration file.
TEST_F(Kx996Diagnostics, ADelayMeasurementThatRunsOutOfMemoryPutsBackTheSignalAndTheTable)
{
    rig.instrument->GetBoardConf()->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs);
    for (const int32_t type : {0, 1}) {
        SCOPED_TRACE(type == 0 ? "sweep" : "current delays");
        const long failures = failing_allocations::EachAllocationFailing(
            [&] {
                std::array<double, 8> x{};
                std::array<double, 8> y{};
                calibrator->TestCalCurve(Channel(0), type, 0, 0.0, 0, 0, converters, mask, 1, interval, 0, 0,
                                         2, 3.0, 9.0, x.data(), y.data());
            },
            [&](long number) {
                EXPECT_FALSE(rig.instrument->GetBoardConf()->HasCalFlag(MvCalGenOnDelay)) << number;
                EXPECT_TRUE(calibrator->GetDelayCalibrator().IsEmpty()) << number;
                rig.instrument->GetBoardConf()->RemoveCalFlag(MvCalGenOnDelay);
                calibrator->GetDelayCalibrator().Clear();
            });
        EXPECT_GT(failures, 0);
    }
}

TEST_F(Kx996Diagnostics, TheDelaySweepRefusesTheReferenceAConverterPastTheChannelOrAnInexactInterval)
{
    rig.instrument->GetBoardConf()->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs);
    struct Case
    {
        int32_t channel;
        int32_t index;
        double interval;
    };
    for (const Case& c : {Case{0, 0, interval}, Case{0, 2, interval}, Case{-1, 1, interval},
                          Case{0, 1, interval + 0.5e-12}}) {
        std::array<double, 2> x{Kx996UntouchedDouble, Kx996UntouchedDouble};
        std::array<double, 2> y{Kx996UntouchedDouble, Kx996UntouchedDouble};
        EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE,
                  calibrator
                      ->TestCalCurve(*rig.board->GetDigChanDesc(c.channel), 0, 0, 0.0, 0, 0, converters, mask,
                                     c.index, c.interval, 0, 0, 2, 0.0, 10.0, x.data(), y.data())
                      .GetCode())
            << c.channel << " " << c.index;
        EXPECT_EQ(Kx996UntouchedDouble, x[0]);
        EXPECT_EQ(Kx996UntouchedDouble, y[0]);
    }
}

TEST_F(Kx996Diagnostics, DelayAndTriggerReadOutsNeedWhatTheyReadFrom)
{
    // The delay read-out needs two interleaved converters.
    EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE, Read(Channel(0), 4, 20, 1, interval).GetCode());
    rig.instrument->GetBoardConf()->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs);
    ASSERT_EQ(0, Read(Channel(0), 4, 20, 1, interval).GetCode());
    EXPECT_EQ(TRcCalibratorDelay::GetCalConstantsValue(rig.board->GetCalDesc().GetDelay()).dacCodes,
              outDouble);

    ASSERT_EQ(0, Read(Channel(1), 6, 20, 0, interval).GetCode());
    EXPECT_EQ(calibrator->GetCorrTrigGain(Channel(1), 0, 2, 0, 20, 0, 0), outDouble);
    EXPECT_EQ(Kx996Untouched, outLong);
    ASSERT_EQ(0, Read(Channel(1), 8, 20, 0, interval).GetCode());
    EXPECT_EQ(calibrator->GetCorrTrigOffset(Channel(1), 0, 2, 0, 20, 0, 0, 1), outLong);
    EXPECT_EQ(Kx996UntouchedDouble, outDouble);

    // The external input answers only at its calibration full scales: this
    // one has none.
    const TRcChanDesc& external = *rig.board->GetDigChanDesc(-1);
    ASSERT_EQ(0, measures->GetNbrExtTrigFullScales());
    for (const MvFixedFS fullScale : {20, 22, 41}) {
        EXPECT_TRUE(calibrator->IsTrigCorrIndicesInvalid(external, 0, fullScale, 0, 0)) << fullScale;
        EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE, Read(external, 7, fullScale, 0, interval).GetCode());
        EXPECT_EQ(Kx996Untouched, outLong);
        EXPECT_FALSE(calibrator->IsTrigCorrIndicesInvalid(Channel(0), 0, fullScale, 0, 0));
    }
}

} // namespace

namespace {

TEST_F(Kx996Diagnostics, TheCorrectionTableGoesToTheCalibrationFolderUnderASafeName)
{
    // A delay code at the rate gives the delay calibrator a line.
    calibrator->GetDelayCalibrator().SetCorrDelay(1, measures->GetChanConfCal(Channel(0)).adcSampleRate, 3);
    TestTempFolder folder;
    ASSERT_EQ(
        0, rig.instrument->GetAttrList().SetAttrString(0, "CALPATH", folder.Path().c_str(), false).GetCode());
    calibrator->ClearCalCorrCSVFile();
    ASSERT_EQ(0, calibrator->OutputCalCorrCSVFile("12/34").GetCode());

    std::ifstream file(folder.PathOf("sn12_34_calCorrections.csv"));
    ASSERT_TRUE(file.good());
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(
        "Imp,Path,BwLimit,Coupling,FScale,DelIndx,IntChan,Nbr,CalCategory,CalName,BoardTemp,Time,IterNb,"
        "Status,Freq,Value",
        line);
    // The board's TDC and delay lines, behind the board's lead; the
    // channels' calibrators, never calibrated, list nothing.
    std::vector<std::string> lines;
    while (std::getline(file, line)) {
        lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty());
    for (const std::string& data : lines) {
        EXPECT_EQ(0u, data.rfind(",,,,,", 0)) << data;
    }
    EXPECT_NE(nullptr, std::strstr(calibrator->GetCorrectionLog().Get(), "Imp,Path"));
}

} // namespace

namespace {

TEST_F(Kx996Diagnostics, TheSimulatedKX996AcquiresOnItsBoard)
{
    EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(static_cast<ViSession>(rig.handle)));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(static_cast<ViSession>(rig.handle), 1000));
}

} // namespace

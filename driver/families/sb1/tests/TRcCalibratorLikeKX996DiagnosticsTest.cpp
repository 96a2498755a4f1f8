#include <gtest/gtest.h>

#include "TRcCalAdcIndex.h"
#include "TRcCalDescKX996.h"
#include "TRcCalibratorGain.h"
#include "TRcCalibratorLikeKX996.h"
#include "TRcCalibratorMeasuresShort.h"
#include "TRcCalibratorOffset.h"
#include "TRcChanDesc.h"
#include "TRcKX996InstrumentRig.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetupFine.h"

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
    DDrStatus Read(const TRcChanDesc& channel, int32_t param, MvFixedFS fullScale, int32_t adc, double atInterval)
    {
        outLong = Kx996Untouched;
        outDouble = Kx996UntouchedDouble;
        return calibrator->TestCalParam(channel, param, fullScale, 0.0, 0, 0, converters, mask, adc, atInterval, 0,
                                        0, &outLong, &outDouble);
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
    EXPECT_EQ(TRcCalibratorOffset::GetCalConstantsValue(calDesc.GetAbsoluteOffset(20, 0)).dacCodes, outDouble);

    ASSERT_EQ(0, Read(Channel(1), 3, 20, 3, interval).GetCode());
    EXPECT_EQ(calibrator->GetCorrADCGain(3, halfVolt, rate), outLong);
    EXPECT_EQ(TRcCalibratorGain::GetCalConstantsValue(calDesc.GetGainSlave(20, 0)).dacCodes, outDouble);

    ASSERT_EQ(0, Read(Channel(0), 5, 20, 0, interval).GetCode());
    EXPECT_EQ(Kx996Untouched, outLong);
    const auto* user = dynamic_cast<const TRcTbSetupFine*>(rig.instrument->GetSetupP(TRcInstr::SetupUser)->GetTbSetup());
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
    const Case cases[] = {{-1, 0, 0, interval}, {-1, 1, 0, interval},     {0, 2, 8, interval},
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

#include <gtest/gtest.h>

#include "CalibrationTestFiles.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcBoard.h"
#include "TRcCalInfo.h"
#include "TRcCalibratorValueA.h"
#include "TRcChanConf.h"
#include "TRcChannelSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TestCalMeasures.h"
#include "TestPartsDesc.h"
#include "TestRcBoard.h"
#include "TestRcSetups.h"
#include "TimeZoneHold.h"

#include <vector>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace cal_value_test {

class Value : public TRcCalibratorValueA
{
public:
    explicit Value(Type type = TypeDac) : TRcCalibratorValueA(type) {}
    void Clear() override {}
};

TEST(TRcCalibratorValueA, DacWindowsFollowTheKindOfDac)
{
    const struct
    {
        TRcCalibratorValueA::Type type;
        int32_t codes;
        bool margin;
        int32_t lowest;
        int32_t highest;
    } cases[] = {
        {TRcCalibratorValueA::TypeDacSigned, 4096, true, -1946, 1945},
        {TRcCalibratorValueA::TypeDacSigned, 4096, false, -2048, 2047},
        {TRcCalibratorValueA::TypeDacSigned, 5, false, -2, 2},
        {TRcCalibratorValueA::TypeDacFromZero, 256, true, 0, 243},
        {TRcCalibratorValueA::TypeDacFromZero, 256, false, 0, 255},
        {TRcCalibratorValueA::TypeDac, 20, true, 1, 18},
        {TRcCalibratorValueA::TypeDac, 4096, true, 102, 3993},
        {TRcCalibratorValueA::TypeTrigTdc, 20, true, 1, 18},
        {TRcCalibratorValueA::TypeTrigTdc, 256, false, 0, 255},
    };
    for (const auto& c : cases) {
        int32_t lowest = 0;
        int32_t highest = 0;
        TRcCalibratorValueA::GetDacWindow(c.type, c.codes, c.margin, &lowest, &highest);
        EXPECT_EQ(lowest, c.lowest) << c.type << " " << c.codes << " " << c.margin;
        EXPECT_EQ(highest, c.highest) << c.type << " " << c.codes << " " << c.margin;
    }
}

TEST(TRcCalibratorValueA, VerdictsOfAMeasureByIterationToleranceAndDac)
{
    const struct
    {
        double deviation;
        int32_t iteration;
        int32_t dac;
        TRcCalStatus::MvCalStatus verdict;
    } cases[] = {
        {0.5, 3, 2048, TRcCalStatus::CalSucceed},
        {-0.5, 3, 2048, TRcCalStatus::CalSucceed},
        {0.5, 10, 2048, TRcCalStatus::CalWarningSuccess},
        {1.5, 9, 2048, TRcCalStatus::CalInProgress},
        {1.5, 10, 2048, TRcCalStatus::CalWarningSuccess},
        {2.5, 10, 2048, TRcCalStatus::CalFailed},
        // A deviation at the tolerance counts as outside it.
        {1.0, 0, 2048, TRcCalStatus::CalInProgress},
        {-2.0, 11, 2048, TRcCalStatus::CalFailed},
        {0.5, 3, 101, TRcCalStatus::CalWarningDacLimits},
        {0.5, 3, 102, TRcCalStatus::CalSucceed},
        // Both ends of the window are inside it.
        {0.5, 3, 3993, TRcCalStatus::CalSucceed},
        {0.5, 10, 3993, TRcCalStatus::CalWarningSuccess},
        {0.5, 10, 102, TRcCalStatus::CalWarningSuccess},
        {0.5, 3, 3994, TRcCalStatus::CalWarningDacLimits},
        {1.5, 12, 3994, TRcCalStatus::CalWarningDacLimits},
        {1.5, 5, 4095, TRcCalStatus::CalInProgress},
    };
    for (const auto& c : cases) {
        Value value;
        value.SetStatus(c.deviation, 1.0, c.iteration, c.dac, 4096, 2.0);
        EXPECT_EQ(value.GetStatus().Get(), c.verdict) << c.deviation << " " << c.iteration << " " << c.dac;
        EXPECT_EQ(value.GetIterationsNbr(), c.iteration);
        EXPECT_EQ(value.GetStatus().GetDriverStatus().GetCode(), VI_SUCCESS);
    }
}

TEST(TRcCalibratorValueA, AGivenVerdictOtherThanSuccessIsKeptWhateverTheMeasure)
{
    Value value;
    EXPECT_TRUE(value.IsCalInvalid());
    EXPECT_TRUE(value.IsCalFailed());
    EXPECT_EQ(value.GetIterationsNbr(), -1);

    EXPECT_EQ(value.SetStatus(0.0, 1.0, 4, 2048, 4096, TRcCalStatus(TRcCalStatus::CalCancelled), 2.0).Get(),
              TRcCalStatus::CalCancelled);
    EXPECT_EQ(value.GetIterationsNbr(), 4);
    EXPECT_EQ(value.SetStatus(5.0, 1.0, 2, 2048, 4096, TRcCalStatus(TRcCalStatus::CalSucceed), 2.0).Get(),
              TRcCalStatus::CalInProgress);
    EXPECT_TRUE(value.IsCalInProgress());
    EXPECT_TRUE(value.IsCalFailed());
    value.SetStatus(TRcCalStatus(TRcCalStatus::CalWarning), 1);
    EXPECT_FALSE(value.IsCalFailed());
}

class ValueRecordRig : public testing::Test
{
protected:
    DDrStatus Load(Value& value, const CalibrationBytes& payload)
    {
        TRcCalBinFileBufferIn in;
        EXPECT_EQ(OpenCalibrationPayload(folder, payload, in).GetCode(), VI_SUCCESS);
        return value.CalLoadInfoFromFile(in);
    }

    CalibrationTestFolder folder;
};

TEST_F(ValueRecordRig, TheRecordIsTheIterationCountAndTheVerdictInOneByteEach)
{
    Value fresh;
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(fresh.CalSaveInfoToFile(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(CalibrationBytesOf(out), (CalibrationBytes{0xFF, 0x00}));

    Value loaded;
    loaded.SetStatus(TRcCalStatus(TRcCalStatus::CalFailed), 12);
    EXPECT_EQ(Load(loaded, CalibrationBytesOf(out)).GetCode(), VI_SUCCESS);
    EXPECT_EQ(loaded.GetIterationsNbr(), -1);
    EXPECT_TRUE(loaded.IsCalInvalid());

    EXPECT_EQ(Load(loaded, {0x05, 0x0B}).GetCode(), VI_SUCCESS);
    EXPECT_EQ(loaded.GetIterationsNbr(), 5);
    EXPECT_EQ(loaded.GetStatus().Get(), TRcCalStatus::CalSucceed);
}

TEST_F(ValueRecordRig, AnUnknownVerdictOrAShortRecordLeavesTheValueAsItWas)
{
    for (const CalibrationBytes& payload : {CalibrationBytes{0x03, 0x0F}, CalibrationBytes{0x03, 0xF0}}) {
        Value value;
        value.SetStatus(TRcCalStatus(TRcCalStatus::CalWarning), 7);
        EXPECT_EQ(Load(value, payload).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);
        EXPECT_EQ(value.GetStatus().Get(), TRcCalStatus::CalWarning);
        EXPECT_EQ(value.GetIterationsNbr(), 7);
    }
    Value value;
    value.SetStatus(TRcCalStatus(TRcCalStatus::CalWarning), 7);
    EXPECT_EQ(Load(value, {0x03}).GetCode(), MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS);
    EXPECT_EQ(value.GetStatus().Get(), TRcCalStatus::CalWarning);
    EXPECT_EQ(value.GetIterationsNbr(), 7);
}

TEST(TRcCalibratorValueA, ProgressLinesLetterForLetter)
{
    Value value;
    value.SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), 3);
    std::string out = "> ";
    value.GetProgressInfo(out, "Offset", 3, 0x7F, 1.5, "mV", 0.25, 0.0);
    EXPECT_EQ(
        out,
        "> \t\tit\xE9ration 3 Offset, InProgress: DAC value 0x7F measure 1.500000 [mV]stdev 0.250 [-]\r\n");

    out.clear();
    value.GetProgressInfo(out, "Gain", 11, -1, -0.125, "%", 0.5, 1.25);
    EXPECT_EQ(out, "\t\tit\xE9ration 11 Gain, InProgress: DAC value 0xFFFFFFFF measure -0.125000 [%]"
                   "stdev1 0.500 [-], stdev2 1.250 [-]\r\n");

    out.clear();
    value.GetProgressInfo(out, "Delay", 0, 5, 0.0, "ps", 0.0, 0.0);
    EXPECT_EQ(out, "\t\tit\xE9ration 0 Delay, InProgress: DAC value 0x 5 measure 0.000000 [ps]\r\n");
}

TEST(TRcCalibratorValueA, FailureLinesReportTheWholeDacRangeAndTheWidenedTolerance)
{
    Value value(TRcCalibratorValueA::TypeDacSigned);
    value.SetStatus(TRcCalStatus(TRcCalStatus::CalFailed), 10);
    const struct
    {
        int32_t channel;
        int32_t adc;
        const char* line;
    } cases[] = {
        {-1, -1,
         "FAILED Main board, Offset, 0.50 [V], 1000 [MS/s]: DAC 2047 (min -2048 max 2047), measure 3.25 [mV] "
         "(must be inside +/-2.00)\n"},
        {2, -1,
         "FAILED Channel 2, Offset, 0.50 [V], 1000 [MS/s]: DAC 2047 (min -2048 max 2047), measure 3.25 [mV] "
         "(must be inside +/-2.00)\n"},
        {2, 1,
         "FAILED Channel 2, ADC 1, Offset, 0.50 [V], 1000 [MS/s]: DAC 2047 (min -2048 max 2047), measure "
         "3.25 [mV] "
         "(must be inside +/-2.00)\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        value.GetFailedCalInfo(out, "Offset", c.channel, c.adc, 0.5, 1e9, 2047, 4096, 3.25, 1.0, "mV", 2.0);
        EXPECT_EQ(out, c.line);
    }
}

TEST(TRcCalibratorValueA, MultiAdcLinesIndexByTheAdcsPositionOnTheBoard)
{
    Value first;
    Value third;
    first.SetStatus(TRcCalStatus(TRcCalStatus::CalSucceed), 4);
    third.SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), 4);
    const TRcCalibratorValueA* values[3] = {&first, nullptr, &third};
    const int32_t dacs[3] = {0x10, 0, 0x5};
    const double measures[3] = {0.5, 0.0, -1.0};
    TRcChanConf conf;
    conf.nbrAdc = 2;
    conf.adcPosOnBoard[0] = 2;
    conf.adcPosOnBoard[1] = 0;

    std::string out;
    TRcCalibratorValueA::GetProgressMultiInfo(out, "Gain", 4, conf, dacs, measures, values, "%", false);
    EXPECT_EQ(out,
              "\t\tit\xE9ration 4 Gain, ADC 2 InProgress: DAC 0x05 measure -1.000000 [%], ADC 0 Succeed: DAC "
              "0x10 measure 0.500000 [%]\n");
    out.clear();
    TRcCalibratorValueA::GetProgressMultiInfo(out, "Gain", 4, conf, dacs, measures, values, "%", true);
    EXPECT_EQ(out, "\t\tit\xE9ration 4 Gain, ADC 0 Succeed: DAC 0x10 measure 0.500000 [%]\n");

    conf.nbrAdc = 1;
    out.clear();
    TRcCalibratorValueA::GetProgressMultiInfo(out, "Gain", 4, conf, dacs, measures, values, "%", true);
    EXPECT_EQ(out, "");
}

TEST(TRcCalibratorValueA, CalibrationRecordsClipToTheirFieldsAndTimeTextsKeepTwentyFourCharacters)
{
    Value value;
    value.SetStatus(TRcCalStatus(TRcCalStatus::CalWarningSuccess), 300);
    const std::time_t before = std::time(nullptr);
    const TRcCalInfo info = TRcCalibratorValueA::GetCalInfos(41.5, value, 40000, -200);
    EXPECT_GE(TRcCalInfo::Seconds(info.time), before);
    EXPECT_FLOAT_EQ(info.boardTemp, 41.5f);
    EXPECT_EQ(info.status.Get(), TRcCalStatus::CalWarningSuccess);
    EXPECT_EQ(info.iterNb, 127);
    EXPECT_EQ(info.intChan, 32767);
    EXPECT_EQ(info.nbr, -128);

    const TimeZoneHold zone("UTC");
    EXPECT_EQ(TRcCalibratorValueA::GetTimeString(0), "Not calibrated");
    EXPECT_EQ(TRcCalibratorValueA::GetTimeString(86400), "Fri Jan  2 00:00:00 1970");
}

int64_t PastTheSignedSeconds()
{
    return (int64_t{1} << 31) + 1000; // 2038-01-19 03:30:48 UTC
}

// A record keeps a calibration's time in 32 bits; one made from 2038-01-19
// 03:14:08 UTC on reads back as its own seconds and date, not as 1901.
TEST(TRcCalibratorValueA, ACalibrationFrom2038OnKeepsItsSecondsAndDate)
{
    const TRcBoard::Clock previous = TRcBoard::SetClock(&PastTheSignedSeconds);
    const TRcCalInfo info = TRcCalibratorValueA::GetCalInfos(20.0, Value(), 0, 0);
    TRcBoard::SetClock(previous);
    EXPECT_EQ(TRcCalInfo::Seconds(info.time), PastTheSignedSeconds());

    const TimeZoneHold zone("UTC");
    EXPECT_EQ(TRcCalibratorValueA::GetTimeString(info.time), "Tue Jan 19 03:30:48 2038");
    const struct
    {
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {0x7FFFFFFFu, "Tue Jan 19 03:14:07 2038"},
        {0x80000000u, "Tue Jan 19 03:14:08 2038"},
        {0xFFFFFFFFu, "Sun Feb  7 06:28:15 2106"},
    };
    for (const auto& c : cases) {
        const auto time = static_cast<int32_t>(c.seconds);
        EXPECT_EQ(TRcCalInfo::Seconds(time), int64_t{c.seconds});
        EXPECT_EQ(TRcCalibratorValueA::GetTimeString(time), c.text) << c.seconds;
    }
}

// A value of a channel configuration whose texts come from a calibration
// setup bound to a measurement service.
class ValueTextRig : public testing::Test
{
protected:
    ValueTextRig()
    {
        measures.BindCalibrationSetup(setup);
        setup.AddChannel(chanDesc);
        setup.Update();
        conf.intChan = 2;
        conf.userChan = 3;
        conf.sampleRate = 2e9;
        conf.adcSampleRate = 5e8;
    }

    std::string Settings() const
    {
        return setup.GetSetupOfChannel_IntNb(board.GetBoardId(), 2)->GetSettingsInfo();
    }
    std::string Path() const { return setup.luv.GetString(); }
    std::string GigaSamples() const
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", 1e-9 / setup.tb->GetSampInterval(UTlVar::Status::Coherent));
        return text;
    }

    TestRcBoard board{0};
    TestPartsDesc desc;
    UTlAttrList list{1};
    TestRcInstrSetup setup{list, desc};
    TRcChanDesc chanDesc{desc, desc, nullptr, 2, 1, -1};
    std::vector<std::string> journal;
    TestCalMeasures measures{desc, journal, &board};
    TRcChanConf conf;
};

TEST_F(ValueTextRig, TitleLinesNameTheChannelPathSettingsAndRates)
{
    ASSERT_FALSE(Settings().empty());
    Value value;
    std::string out;
    value.GetProgressInfoTitle(out, "Gain", conf, -1, &measures, 5e8);
    EXPECT_EQ(out, "Channel 3, " + Path() + ", " + Settings() + ", @" + GigaSamples() +
                       " [GS/s], Gain, ADC rate 500 [MS/s]\r\n");
    out.clear();
    value.GetProgressInfoTitle(out, "Gain", conf, 1, &measures, 2.5e8);
    EXPECT_EQ(out, "Channel 3, " + Path() + ", " + Settings() + ", @" + GigaSamples() +
                       " [GS/s], ADC 1, Gain, ADC rate 250 [MS/s]\r\n");
}

TEST_F(ValueTextRig, ExtendedFailureLinesKeepNineCharactersOfEachNumber)
{
    Value value(TRcCalibratorValueA::TypeDac);
    value.SetStatus(TRcCalStatus(TRcCalStatus::CalFailed), 10);
    std::string out;
    value.GetFailedCalInfoExt(out, "Gain", conf, 1, &measures, 300, 256, 1234.56789012, 0.5, "%.6f", "%",
                              2.0);
    EXPECT_EQ(out,
              "FAILED, Gain, " + Path() + ", Channel 3, " + Settings() +
                  ", ADC 1 at 500 [MS/s], SRate 2000 [MS/s]: DAC 300 (min 0 max 255), measure 1234.5678 [%] "
                  "(must be inside +/-1.000000)\n");
    out.clear();
    value.GetFailedCalInfoExt(out, "Gain", conf, -1, nullptr, 3, 256, -0.5, 0.25, "%.2f", "mV", 2.0);
    EXPECT_EQ(
        out,
        "FAILED, Gain, , Channel 3, , SRate 2000 [MS/s]: DAC 3 (min 0 max 255), measure -0.50 [mV] (must "
        "be inside +/-0.50)\n");
}

} // namespace cal_value_test

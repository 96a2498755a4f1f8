#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace cal_trigger_test {

constexpr TRcDescTrigA::TrgCouplAndImp TrigDC = 0;
constexpr TRcDescTrigA::TrgCouplAndImp TrigAC = 1;
constexpr TRcDescTrigA::TrgCouplAndImp TrigAC50 = 4;

TEST(TRcCalibratorTrigger, ANewValueIsInvalidAfterNoIterationsUntilAVerdictIsStored)
{
    TRcCalibratorTrigger trigger(nullptr, 1);
    EXPECT_EQ(trigger.GetType(), TRcCalibratorValueA::TypeTrigTdc);
    EXPECT_EQ(trigger.GetStatus().Get(), TRcCalStatus::CalInvalid);
    EXPECT_EQ(trigger.GetIterationsNbr(), -1);
    EXPECT_EQ(trigger.GetStatusString(), TRcCalStatus(TRcCalStatus::CalInvalid).GetString());

    trigger.SetStatus(TRcCalStatus(TRcCalStatus::CalWarningSuccess), 12);
    EXPECT_EQ(trigger.GetStatus().Get(), TRcCalStatus::CalWarningSuccess);
    EXPECT_EQ(trigger.GetIterationsNbr(), 12);
    EXPECT_EQ(trigger.GetStatusString(), TRcCalStatus(TRcCalStatus::CalWarningSuccess).GetString());
    // Clearing resets the corrections, not the verdict.
    trigger.Clear();
    EXPECT_EQ(trigger.GetStatus().Get(), TRcCalStatus::CalWarningSuccess);
}

TEST(TRcCalibratorTrigger, ConstantSetsGiveTheStartingValuesAndAnIndexPastTheTableTheLastSet)
{
    struct Case
    {
        TRcCalibratorTrigger::CalConstants set;
        int32_t originPos;
        int32_t originNeg;
        double gain;
    };
    for (const Case& c : {Case{0, 112, 128, 2.5}, Case{1, 128, 128, 1.75}, Case{2, 128, 128, 38.0},
                          Case{3, 128, 128, 38.0}, Case{-1, 128, 128, 38.0}}) {
        SCOPED_TRACE(c.set);
        const TRcCalibratorTrigger trigger(nullptr, c.set);
        EXPECT_EQ(trigger.GetOriginPos(), c.originPos);
        EXPECT_EQ(trigger.GetOriginNeg(), c.originNeg);
        EXPECT_DOUBLE_EQ(trigger.GetGain(), c.gain);
        EXPECT_EQ(trigger.GetOffsetAC(), 0);
    }
    EXPECT_DOUBLE_EQ(TRcCalibratorTrigger().GetGain(), 38.0);
    EXPECT_EQ(TRcCalibratorTrigger::GetCalConstantsValue(7).flag, 1);
}

TEST(TRcCalibratorTrigger, AnExternalInputCarriesTheGainOfTheConstantsFullScaleToItsOwn)
{
    TRcCalibratorTrigger oneVolt(nullptr, 2, 1.0);
    EXPECT_DOUBLE_EQ(oneVolt.GetGain(), 190.0);
    oneVolt.SetGain(40.0);
    EXPECT_DOUBLE_EQ(oneVolt.GetGain(), 200.0);
    EXPECT_DOUBLE_EQ(TRcCalibratorTrigger(nullptr, 2, 5.0).GetGain(), 38.0);
    // An input channel's gain holds at any full scale.
    TRcCalibratorTrigger channel(nullptr, 2);
    channel.SetGain(40.0);
    EXPECT_DOUBLE_EQ(channel.GetGain(), 40.0);
}

TEST(TRcCalibratorTrigger, TheOriginFollowsTheSlopeAndTheComparatorOfTheWindowSlopes)
{
    const TRcCalibratorTrigger trigger(nullptr, 0);
    struct Case
    {
        TRcDescTrigA::TrgSlope slope;
        int32_t comparator;
        int32_t origin;
    };
    for (const Case& c : {Case{0, 0, 112}, Case{0, 1, 112}, Case{1, 0, 128}, Case{2, 0, 112}, Case{2, 1, 128},
                          Case{3, 0, 128}, Case{3, 1, 112}, Case{4, 0, 112}, Case{5, 1, 112}, Case{6, 0, 0},
                          Case{-1, 0, 0}}) {
        SCOPED_TRACE(c.slope * 10 + c.comparator);
        for (const auto coupling : {TrigDC, TrigAC, TrigAC50}) {
            EXPECT_EQ(trigger.GetOffset(c.slope, coupling, c.comparator), c.origin);
        }
    }
}

// A calibration file may hold any origin and AC correction: their sum, the
// origin of an AC-coupled trigger, keeps to the 32-bit range.
TEST(TRcCalibratorTrigger, OriginsAndACCorrectionsOfAFileAddUpWithinTheCodesRange)
{
    using Codes = std::numeric_limits<int32_t>;
    constexpr int32_t Lowest = Codes::min();
    constexpr int32_t Highest = Codes::max();
    // The origin of the positive slope, the AC correction and the origin
    // they give an AC-coupled trigger.
    struct Case
    {
        int32_t originPos;
        double offsetAC;
        int32_t acOrigin;
    };
    for (const Case& c :
         {Case{Highest, 128.0, Highest}, Case{128, 1e300, Highest}, Case{Lowest, -1.0, Lowest},
          Case{-128, -1e300, Lowest}, Case{Highest, -1e300, -1}, Case{112, 16.0, 128}}) {
        SCOPED_TRACE(std::to_string(c.originPos) + " " + std::to_string(c.offsetAC));
        TRcCalBinFileBufferOut file;
        ASSERT_EQ(TRcCalibratorTrigger(nullptr, 0).CalSaveTo(file).GetCode(), VI_SUCCESS);
        // The record ends with the two origins, the gain and the AC correction.
        std::vector<unsigned char> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
        const size_t origins = bytes.size() - 24;
        const auto originBits = static_cast<uint32_t>(c.originPos);
        const auto offsetBits = std::bit_cast<uint64_t>(c.offsetAC);
        for (size_t i = 0; i < 4; ++i) {
            bytes[origins + i] = static_cast<unsigned char>(originBits >> (8 * i));
        }
        for (size_t i = 0; i < 8; ++i) {
            bytes[origins + 16 + i] = static_cast<unsigned char>(offsetBits >> (8 * i));
        }
        TRcCalibratorTrigger trigger(nullptr, 0);
        TRcCalBinFileBufferIn in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_EQ(trigger.CalLoadFrom(in).GetCode(), VI_SUCCESS);
        ASSERT_EQ(trigger.GetOriginPos(), c.originPos);
        EXPECT_EQ(trigger.GetOffset(0, TrigDC, 0), c.originPos);
        EXPECT_EQ(trigger.GetOffset(0, TrigAC, 0), c.acOrigin);
        EXPECT_EQ(trigger.GetOffset(0, TrigAC50, 0), c.acOrigin);
    }
}

TEST(TRcCalibratorTrigger, TestParametersReadTheGainTheOriginsAndTheMissingACCorrection)
{
    const TRcCalibratorTrigger trigger(nullptr, 0);
    int32_t code = -7;
    double gain = -7.0;
    EXPECT_EQ(trigger.TestCalParam(6, 0, TrigDC, &code, &gain).GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(gain, 2.5);
    EXPECT_EQ(code, -7);
    EXPECT_EQ(trigger.TestCalParam(7, 0, TrigDC, &code, &gain).GetCode(), VI_SUCCESS);
    EXPECT_EQ(code, 112);
    EXPECT_EQ(trigger.TestCalParam(8, 1, TrigAC, &code, &gain).GetCode(), VI_SUCCESS);
    EXPECT_EQ(code, 128);
    EXPECT_EQ(trigger.TestCalParam(9, 0, TrigAC, &code, &gain).GetCode(), VI_SUCCESS);
    EXPECT_EQ(code, 0);

    code = -7;
    for (const MvCalParam other : {0, 5, 10, -1}) {
        EXPECT_EQ(trigger.TestCalParam(other, 0, TrigDC, &code, &gain).GetCode(),
                  MORVANE_ERROR_NOT_SUPPORTED);
    }
    EXPECT_EQ(code, -7);
    EXPECT_EQ(trigger.TestCalParam(6, 0, TrigDC, &code, nullptr).GetCode(), VI_ERROR_PARAMETER5);
    EXPECT_EQ(trigger.TestCalParam(8, 0, TrigDC, nullptr, &gain).GetCode(), VI_ERROR_PARAMETER4);
}

TEST(TRcCalibratorTrigger, StoredLevelsTakeTheExternalGainPerVoltAndHalfTheACShiftInWholeCodes)
{
    const TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
    const TRcChanDesc channel(desc, desc, nullptr, 0, 1, -1);
    const TRcChanDesc external(desc, desc, nullptr, -1, 1, -1);
    struct Case
    {
        const TRcChanDesc* chanDesc;
        MvFixedFS fullScale;
        int32_t acPos;
        int32_t acNeg;
        double gain;
        int32_t offsetAC;
    };
    // (acPos + acNeg - 130 - 120) / 2 truncated toward zero; the external
    // input's gain per percent of 1 V (code 22) or 5 V (code 27) per volt.
    for (const Case& c : {Case{&channel, 22, 125, 134, 2.0, 4}, Case{&channel, 22, 117, 130, 2.0, -1},
                          Case{&external, 22, 120, 130, 200.0, 0}, Case{&external, 27, 121, 130, 40.0, 0}}) {
        TRcCalibratorTrigger trigger(nullptr, 2);
        trigger.CorrectTrigLevel(*c.chanDesc, c.fullScale, 120, 130, c.acPos, c.acNeg, 2.0);
        EXPECT_EQ(trigger.GetOriginPos(), 120);
        EXPECT_EQ(trigger.GetOriginNeg(), 130);
        EXPECT_DOUBLE_EQ(trigger.GetGain(), c.gain);
        EXPECT_EQ(trigger.GetOffsetAC(), c.offsetAC) << c.acPos << "/" << c.acNeg;
    }
}

TEST(TRcCalibratorTrigger, ASequenceCalibratesTriggersAt1VWithStyle0And05VWithStyle1)
{
    const TRcCalibratorTrigger trigger(nullptr, 0);
    struct Case
    {
        MvFixedFS fullScale;
        MvCalStyle style;
        bool last;
        bool other;
        bool five;
        bool six;
    };
    for (const Case& c : {Case{22, 0, true, false, true, true}, Case{22, 0, false, true, false, true},
                          Case{22, 0, false, false, false, false}, Case{20, 0, true, true, false, false},
                          Case{20, 1, true, false, true, true}, Case{22, 1, true, true, false, false},
                          Case{27, 2, true, false, true, true}, Case{27, 2, false, true, false, true}}) {
        EXPECT_EQ(trigger.CalibrateMe(1e9, c.fullScale, c.style, false, c.last), c.five)
            << c.fullScale << "/" << c.style << "/" << c.last;
        EXPECT_EQ(trigger.CalibrateMe(1e9, c.other, c.fullScale, c.style, false, c.last), c.six)
            << c.fullScale << "/" << c.style << "/" << c.last << "/" << c.other;
    }
}

} // namespace cal_trigger_test

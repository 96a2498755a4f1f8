#include <gtest/gtest.h>

#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcCalibratorMeasuresShort.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcTbSetup.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace cal_measures_widths_test {

// A service of either width bound to a calibration setup whose time base
// keeps 132 samples.
template <typename Service> class Bound : public Service
{
public:
    template <typename... Arguments>
    Bound(TestRcInstrSetup& setup, Arguments&&... arguments) : Service(std::forward<Arguments>(arguments)...)
    {
        setup.conf.realNbrSamplesRule = [](const TestRcBoardConf::RealNbrSamplesCall& call) {
            return std::array<uint64_t, 5>{call.nominalSamples, call.nominalSamples, 0, 0,
                                           call.nominalSamples};
        };
        Service::BindCalibrationSetup(setup);
        Service::SetNominalSamples(132);
    }
};

class WidthsRig : public testing::Test
{
protected:
    TestPartsDesc desc;
    UTlAttrList list{1};
    TestRcInstrSetup setup{list, desc};
};

TEST_F(WidthsRig, BuffersAndShiftsOfBothWidths)
{
    const TRcCalibratorMeasuresChar bytes(nullptr, desc);
    EXPECT_EQ(bytes.GetMaxNominalSamples(), 520000);
    EXPECT_EQ(bytes.GetArraySize(), 520032);
    EXPECT_EQ(bytes.GetCalibrationStyle(), 1);
    const TRcCalibratorMeasuresShort words(nullptr, desc, 3);
    EXPECT_EQ(words.GetMaxNominalSamples(), 1048576);
    EXPECT_EQ(words.GetArraySize(), 2097216);
    EXPECT_EQ(words.GetCalibrationStyle(), 3);
    EXPECT_EQ(words.GetSampleShift(), 16 - desc.GetNbrOfDataBits());
}

TEST_F(WidthsRig, EightBitDelaysTakeStreamZeroAsReferenceAndSwapForASecondFirstConverter)
{
    const Bound<TRcCalibratorMeasuresChar> service(setup, nullptr, desc);
    ASSERT_EQ(service.GetNominalSamples(), 132);
    // Stream 1 lags half a stream period behind stream 0 on a ramp.
    std::vector<signed char> ramp(132);
    for (size_t j = 0; j < ramp.size(); ++j)
        ramp[j] = static_cast<signed char>(static_cast<int32_t>(j) - 66);
    TRcChanConf conf;
    conf.nbrAdc = 2;
    conf.nbrTor = 2;
    conf.adcPosInTrace[0] = 0;
    conf.adcPosInTrace[1] = 1;
    double out[2] = {-7.0, -7.0};
    EXPECT_TRUE(service.PhaseDelay(conf, ramp.data(), out));
    EXPECT_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 0.5);

    conf.adcPosInTrace[0] = 1;
    conf.adcPosInTrace[1] = 0;
    std::vector<signed char> late(132);
    for (size_t j = 0; j < late.size(); ++j)
        late[j] = static_cast<signed char>(j % 2 == 0 ? static_cast<int32_t>(j) - 66
                                                      : static_cast<int32_t>(j) - 66 - 2);
    EXPECT_TRUE(service.PhaseDelay(conf, late.data(), out));
    // Computed: stream 1 at (1 - 2) / 2 = -0.5 stream periods.
    EXPECT_DOUBLE_EQ(out[0], 1.5);
    EXPECT_EQ(out[1], 0.0);

    conf.nbrTor = 0;
    EXPECT_FALSE(service.PhaseDelay(conf, ramp.data(), out));
}

TEST_F(WidthsRig, SixteenBitDelaysCoverEveryStreamInAdcCodes)
{
    const Bound<TRcCalibratorMeasuresShort> service(setup, nullptr, desc, 1);
    std::vector<short> ramp(132);
    for (size_t j = 0; j < ramp.size(); ++j)
        ramp[j] = static_cast<short>((static_cast<int32_t>(j) - 66) * (1 << service.GetSampleShift()));
    TRcChanConf conf;
    conf.nbrTor = 4;
    double out[4] = {};
    EXPECT_TRUE(service.PhaseDelay(conf, ramp.data(), out));
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 0.25);
    EXPECT_DOUBLE_EQ(out[2], 0.5);
    EXPECT_DOUBLE_EQ(out[3], 0.75);
}

TEST_F(WidthsRig, AServiceWithoutBoardOrInstrumentMeasuresNothing)
{
    Bound<TRcCalibratorMeasuresShort> service(setup, nullptr, desc, 1);
    const TRcCalFlags flags(0, 0, 0, nullptr);
    TRcChanConf conf;
    conf.nbrTor = 1;
    double mean = 9.0;
    double sdev = 9.0;
    EXPECT_EQ(service.ReadTraceAverage(conf, &mean, &sdev, 0, "Offset", flags, 0, nullptr).Get(),
              TRcCalStatus::CalWrongMeasure);
    double delays[64] = {};
    EXPECT_EQ(service.ReadTraceMultiDelay(conf, delays, 32, flags, 0, nullptr).Get(),
              TRcCalStatus::CalWrongMeasure);
    EXPECT_EQ(service.ReadTraceMultiDelay(conf, delays, -1, flags, 0, nullptr).Get(),
              TRcCalStatus::CalWrongMeasure);
    const short* samples = nullptr;
    EXPECT_NE(service.ReadTraceAsShort(TRcChanDesc(desc, desc, nullptr, 0, 1, -1), samples).GetCode(), 0);

    TRcCalStatus status(TRcCalStatus::CalSucceed);
    EXPECT_FALSE(service.IsCalibrateCancel(status));
    service.AcquireNormal_ForceTrig_WaitEnd(status);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
    EXPECT_GE(status.GetDriverStatus().GetSeverity(), 2);
}

} // namespace cal_measures_widths_test

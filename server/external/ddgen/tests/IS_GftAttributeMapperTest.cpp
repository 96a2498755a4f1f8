#include "DDGenFixture.h"
#include "GftSimulatedDevice.h"
#include "IS_GftAttributeMapper.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_Status.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace {

using Mapper = IS_GftAttributeMapper;

class IS_GftAttributeMapperTest : public DDGenFixture
{
protected:
    void SetUp() override
    {
        DDGenFixture::SetUp();
        Detect();
        ASSERT_NE(Instrument(), nullptr);
        TakeLines();
    }

    std::string ReadText(int32_t channel, const char* name, int32_t* status = nullptr)
    {
        std::array<char, 256> buffer{};
        const int32_t code = Mapper::GftReadString(Handle(), channel, name, buffer.data(), buffer.size());
        if (status != nullptr) {
            *status = code;
        }
        return buffer.data();
    }
};

TEST_F(IS_GftAttributeMapperTest, AmplitudeAndWidthConvertWithoutLosingAUnit)
{
    struct Case
    {
        const char* name;
        int32_t channel;
        double value;
        int32_t written;
    };
    const Case cases[] = {
        {"gft_amplitude", 0, 4.007, 4007}, {"gft_amplitude", 0, 3.9999, 3999},
        {"gft_amplitude", 0, 2.5, 2500},   {"gft_width", 3, 5e-7, 500},
        {"gft_width", 9, 2.9e-7, 290},     {"gft_width", 1, 1.2e-6, 1200},
    };
    for (const Case& item : cases) {
        ASSERT_EQ(Mapper::GftWriteDouble(Handle(), item.channel, item.name, item.value), 0) << item.name;
        const int32_t written =
            item.channel == 0 ? Device(&GftSimulatedDevice::amplitude)
                              : Device(&GftSimulatedDevice::widths)[static_cast<size_t>(item.channel - 1)];
        EXPECT_EQ(written, item.written) << item.name << " " << item.value;
    }
}

TEST_F(IS_GftAttributeMapperTest, EveryMillivoltAndNanosecondOfTheRangesRoundTrips)
{
    for (int32_t millivolts = 2500; millivolts <= 10000; ++millivolts) {
        GftSimulation::WithDevice(Serial, [&](GftSimulatedDevice& device) { device.amplitude = millivolts; });
        double value = 0.0;
        ASSERT_EQ(Mapper::GftReadDouble(Handle(), 0, "gft_amplitude", &value), 0);
        ASSERT_EQ(Mapper::GftWriteDouble(Handle(), 0, "gft_amplitude", value), 0);
        ASSERT_EQ(Device(&GftSimulatedDevice::amplitude), millivolts);
    }
    for (int32_t nanoseconds = 200; nanoseconds <= 1200; ++nanoseconds) {
        GftSimulation::WithDevice(Serial,
                                  [&](GftSimulatedDevice& device) { device.widths[4] = nanoseconds; });
        double value = 0.0;
        ASSERT_EQ(Mapper::GftReadDouble(Handle(), 5, "gft_width", &value), 0);
        ASSERT_EQ(Mapper::GftWriteDouble(Handle(), 5, "gft_width", value), 0);
        ASSERT_EQ(Device(&GftSimulatedDevice::widths)[4], nanoseconds);
    }
}

TEST_F(IS_GftAttributeMapperTest, NaNAndProductsPast32BitsAreRefusedWithoutACall)
{
    GftSimulation::SetFailure(Serial, "Gft1208AmpWrite", 1028);
    GftSimulation::SetFailure(Serial, "Gft1208WidthWrite", 1028);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double value : {nan, 2.2e6, -2.2e6, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(Mapper::GftWriteDouble(Handle(), 0, "gft_amplitude", value),
                  IS_Status::PropertyNotWritable);
    }
    for (const double value : {nan, 2.2, -2.2}) {
        EXPECT_EQ(Mapper::GftWriteDouble(Handle(), 1, "gft_width", value), IS_Status::PropertyNotWritable);
    }
    EXPECT_TRUE(TakeLines().isEmpty()) << "no library call was made";
    EXPECT_EQ(Mapper::GftWriteDouble(Handle(), 0, "gft_amplitude", 5.0), 1028);
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("Gft1208AmpWrite:")).size(), 1);
}

TEST_F(IS_GftAttributeMapperTest, TextsSelectCodesLetterForLetter)
{
    struct Case
    {
        const char* name;
        int32_t channel;
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {"gft_trig", 2, "Elec", "Elec"},
        {"gft_trig", 2, "Optique7", "Optique7"},
        {"gft_trig", 2, "Optique8", "Inactif"},
        {"gft_trig", 2, "", "Inactif"},
        {"gft_trig", 2, "elec", "Inactif"},
        {"gft_trigInput", 0, "Local", "Local"},
        {"gft_trigInput", 0, "local", "Optical"},
        {"gft_trigCmd", 0, "Poussoir", "Poussoir"},
        {"gft_trigCmd", 0, "Trig in", "Trig in"},
        {"gft_trigOutput", 0, "Copy trig in", "Copy trig in"},
        {"gft_trigOutput", 0, "T0 GDR", "T0 GDR"},
        {"gft_trigSource", 0, "Internal", "Internal"},
        {"gft_trigSource", 0, "internal", "External"},
    };
    for (const Case& item : cases) {
        ASSERT_EQ(Mapper::GftWriteString(Handle(), item.channel, item.name, item.written), 0) << item.written;
        EXPECT_EQ(ReadText(item.channel, item.name), item.read) << item.name << " " << item.written;
    }
    EXPECT_EQ(ReadText(9, "chConnectorName"), "TRIG OUT");
    EXPECT_EQ(ReadText(3, "chConnectorName"), "T3");
    int32_t status = 0;
    EXPECT_EQ(ReadText(3, "chUnits", &status), "");
    EXPECT_EQ(status, IS_Status::UnknownAttribute);
    double delay = 0.0;
    EXPECT_EQ(Mapper::GftReadDouble(Handle(), 9, "gft_delay", &delay), IS_Status::UnknownAttribute);
    EXPECT_EQ(Mapper::GftWriteDouble(Handle(), 9, "gft_delay", 0.5), IS_Status::UnknownAttribute);
}

// The trigger source, which only the mapper serves, reads "Internal" for
// code 1 alone: any other code is the external source.
TEST_F(IS_GftAttributeMapperTest, TriggerSourceReadsInternalForCodeOneAlone)
{
    for (const int32_t code : {0, 1, 2, -1, 0x101}) {
        OnDevice([&](GftSimulatedDevice& device) { device.triggerSource = code; });
        EXPECT_EQ(ReadText(0, "gft_trigSource"), code == 1 ? "Internal" : "External") << code;
    }
}

TEST_F(IS_GftAttributeMapperTest, RangeTables)
{
    Mapper::RangeTable table;
    ASSERT_EQ(Mapper::GftAttributeRanges("gft_width", table), 0);
    EXPECT_EQ(table.Table().type, IVI_VAL_RANGED);
    EXPECT_DOUBLE_EQ(table.Table().rangeValues[0].discreteOrMinValue, 2e-7);
    EXPECT_DOUBLE_EQ(table.Table().rangeValues[0].maxValue, 1.2e-6);
    EXPECT_EQ(table.Table().rangeValues[1].cmdString, IVI_RANGE_TABLE_END_STRING);
    ASSERT_EQ(Mapper::GftAttributeRanges("gft_trig", table), 0);
    EXPECT_EQ(table.Table().type, IVI_VAL_DISCRETE);
    EXPECT_STREQ(table.Table().rangeValues[7].cmdString, "Optique7");
    EXPECT_EQ(table.Table().rangeValues[7].cmdValue, 7);
    EXPECT_EQ(table.Table().rangeValues[8].cmdString, IVI_RANGE_TABLE_END_STRING);
    EXPECT_EQ(Mapper::GftAttributeRanges("chUnits", table), IS_Status::UnknownAttribute);
}

} // namespace

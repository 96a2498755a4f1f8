// Two paths to the same volts, through the C interface alone, on simulated
// digitizers and averagers, on random vertical settings of random channels:
// a calibration saved and loaded into a module opened afresh reads as the
// module that calibrated (the inputs carry no noise, so that two modules
// see the same wave); and the host's sums of a number of acquisitions,
// turned into volts, are the mean of the volts of as many plain
// acquisitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "MorvnLibraryFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcSimChanDig.h"
#include "TestTempFolder.h"

namespace morvn_d1_volts_agreement_test {

struct Model
{
    const char* name;
    // The model options of the simulated module.
    const char* options;
    MvReadType codes;
};

constexpr Model Models[] = {{"PCI::KX823", "", ReadInt8},
                            {"PCI::KX858", "", ReadInt16},
                            {"PCI::HQ896", "", ReadInt8},
                            {"PCI::R3659E663", "M256M PeakTDC Avg", ReadInt8}};

std::string ModelName(const ::testing::TestParamInfo<Model>& info)
{
    return std::string(info.param.name).substr(5);
}

// The vertical setting of one read.
struct Setting
{
    ViInt32 channel;
    double fullScale;
    double offset;
};

constexpr ViInt32 Samples = 256;
// A trigger a nanosecond after each start.
constexpr double ImmediateTriggerRate = 1e9;

class MorvnD1VoltsAgreement : public MorvnLibraryFixture, public ::testing::WithParamInterface<Model>
{
protected:
    void SetUp() override
    {
        MorvnLibraryFixture::SetUp();
        m_source = TRcSimChanDig::SetRandomSource([] { return TRcSimChanDig::NoNoise; });
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions(GetParam().options));
        ASSERT_NO_FATAL_FAILURE(Open());
    }
    void TearDown() override
    {
        MorvnLibraryFixture::TearDown();
        TRcSimChanDig::SetRandomSource(m_source);
    }

    void Open()
    {
        // An opening after the first may answer that it had no access to
        // the simulated device, and opens all the same.
        const ViStatus opened = MorvnD1_InitWithOptions(GetParam().name, VI_FALSE, VI_FALSE,
                                                        "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        ASSERT_NE(0u, m_handle);
        // The host's sums poll on the fixture's wait clock, which a poll's
        // pause moves at once, and the simulated trigger comes on the real
        // clock: at the default rate a pass would wait a real millisecond,
        // which fast polls outlast on the wait clock's time-out.
        ASSERT_EQ(VI_SUCCESS, MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", ImmediateTriggerRate, 0));
        ASSERT_LE(VI_SUCCESS, MorvnD1_configMode(m_handle, 0, 0, 0));
        // A period of the simulated wave in the record.
        ASSERT_LE(VI_SUCCESS, MorvnD1_configHorizontal(m_handle, 5e-9, 0.0));
        ASSERT_LE(VI_SUCCESS, MorvnD1_configMemory(m_handle, Samples, 1));
    }

    // Settings of their own, as the module adapts them.
    std::vector<Setting> RandomSettings(int count)
    {
        constexpr double FullScales[] = {0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0};
        ViInt32 channels = 0;
        EXPECT_EQ(VI_SUCCESS, Morvn_getNbrChannels(m_handle, &channels));
        std::mt19937 random(4471);
        std::vector<Setting> settings;
        for (int i = 0; i < count; ++i) {
            const ViInt32 channel = std::uniform_int_distribution<ViInt32>(1, channels)(random);
            const double fullScale =
                FullScales[std::uniform_int_distribution<size_t>(0, std::size(FullScales) - 1)(random)];
            const double offset = fullScale * std::uniform_int_distribution<int>(-40, 40)(random) / 100.0;
            settings.push_back({channel, fullScale, offset});
        }
        return settings;
    }

    void Configure(const Setting& setting) const
    {
        EXPECT_LE(VI_SUCCESS,
                  MorvnD1_configVertical(m_handle, setting.channel, setting.fullScale, setting.offset, 3, 0));
    }

    // One acquisition of the setting, read in volts.
    std::vector<double> Volts(const Setting& setting) const
    {
        Configure(setting);
        return Acquired(setting.channel);
    }

    // One acquisition of the settings in force, the channel read in volts.
    std::vector<double> Acquired(ViInt32 channel) const
    {
        EXPECT_LE(VI_SUCCESS, MorvnD1_acquire(m_handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
        MvReadParameters request = Request(ReadReal64);
        std::vector<double> data(static_cast<size_t>(Samples) + 64);
        request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(double));
        MvDataDescriptor descriptor{};
        MvSegmentDescriptor segment{};
        const ViStatus read =
            MorvnD1_readData(m_handle, channel, &request, data.data(), &descriptor, &segment);
        EXPECT_LE(VI_SUCCESS, read) << std::hex << read;
        EXPECT_EQ(Samples, descriptor.nbrReturnedSamples);
        return std::vector<double>(data.begin() + descriptor.indexFirstPoint,
                                   data.begin() + descriptor.indexFirstPoint + Samples);
    }

    static MvReadParameters Request(MvReadType type)
    {
        MvReadParameters request{};
        request.dataType = type;
        request.readMode = ReadModeStdW;
        request.nbrSegments = 1;
        request.nbrSamplesPerSeg = Samples;
        request.segDescArraySize = sizeof(MvSegmentDescriptor);
        return request;
    }

    ViSession m_handle = 0;
    TRcSimChanDig::RandomSource m_source = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Modules, MorvnD1VoltsAgreement, ::testing::ValuesIn(Models), ModelName);

// The first setting is in force before the calibration and before the
// load, and acquired without being set again after them.
TEST_P(MorvnD1VoltsAgreement, ALoadedCalibrationReadsAsTheOneThatCalibrated)
{
    constexpr ViInt32 FastCalibration = 4;
    constexpr ViInt32 NamedFile = 2;
    const std::vector<Setting> settings = RandomSettings(6);
    Configure(settings[0]);
    const ViStatus calibrated = MorvnD1_calibrateEx(m_handle, FastCalibration, 0, 0);
    ASSERT_GE(calibrated, VI_SUCCESS) << std::hex << calibrated;
    ASSERT_LE(calibrated, MORVANE_WARN_SETUP_ADAPTED) << std::hex << calibrated;
    std::vector<std::vector<double>> reads{Acquired(settings[0].channel)};
    for (size_t i = 1; i < settings.size(); ++i) {
        reads.push_back(Volts(settings[i]));
    }
    const TestTempFolder folder;
    const std::string file = folder.PathOf("saved.cal");
    ASSERT_EQ(VI_SUCCESS, Morvn_calSave(m_handle, file.c_str(), NamedFile));

    ASSERT_EQ(VI_SUCCESS, Morvn_closeAll());
    ASSERT_NO_FATAL_FAILURE(Open());
    Configure(settings[0]);
    ASSERT_EQ(VI_SUCCESS, Morvn_calLoad(m_handle, file.c_str(), NamedFile));
    for (size_t i = 0; i < settings.size(); ++i) {
        const Setting& setting = settings[i];
        EXPECT_EQ(reads[i], i == 0 ? Acquired(setting.channel) : Volts(setting))
            << "channel " << setting.channel << " at " << setting.fullScale << " V offset " << setting.offset
            << " V";
    }
}

// The simulated inputs hand out two waves of their noise in turn: an even
// number of passes sums the same waves whichever comes first. The means
// are the floor of the sums over the passes plus a half.
TEST_P(MorvnD1VoltsAgreement, HostSumsInVoltsAreTheMeanOfPlainAcquisitions)
{
    TRcSimChanDig::SetRandomSource(m_source);
    constexpr ViInt32 Passes = 4;
    for (const Setting& setting : RandomSettings(4)) {
        SCOPED_TRACE("channel " + std::to_string(setting.channel) + " at " +
                     std::to_string(setting.fullScale));
        std::vector<double> byHand(Samples, 0.0);
        for (int pass = 0; pass < Passes; ++pass) {
            const std::vector<double> volts = Volts(setting);
            for (size_t i = 0; i < volts.size(); ++i) {
                byHand[i] += volts[i] / Passes;
            }
        }
        MvReadParameters request = Request(GetParam().codes);
        std::vector<ViInt16> data(static_cast<size_t>(Samples) + 64);
        request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(ViInt16));
        std::vector<ViInt32> sums(Samples);
        MvDataDescriptor descriptor{};
        MvSegmentDescriptor segment{};
        for (const ViUInt16 mean : {VI_FALSE, VI_TRUE}) {
            const ViStatus averaged =
                MorvnD1_averagedData(m_handle, setting.channel, &request, Passes, mean, 1.0, data.data(),
                                     sums.data(), &descriptor, &segment);
            ASSERT_LE(VI_SUCCESS, averaged) << std::hex << averaged;
            ASSERT_EQ(Samples, descriptor.nbrReturnedSamples);
            for (size_t i = 0; i < byHand.size(); ++i) {
                const double codes = (byHand[i] + descriptor.vOffset) / descriptor.vGain;
                if (mean == VI_FALSE) {
                    ASSERT_NEAR(codes * Passes, sums[i], 1e-6) << i;
                } else {
                    ASSERT_EQ(std::floor(codes + 0.5 + 1e-6), sums[i]) << i << " mean " << codes;
                }
            }
        }
    }
}

} // namespace morvn_d1_volts_agreement_test

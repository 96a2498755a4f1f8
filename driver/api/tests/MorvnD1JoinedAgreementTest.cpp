// A channel of modules joined on the sync bus and the same channel of a
// module of the model opened alone read the same codes and volts, through
// the C interface alone, on random vertical settings of random channels of
// every module of the joined instrument (the inputs carry no noise, so that
// every module sees the same wave).
#include <gtest/gtest.h>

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

namespace morvn_d1_joined_agreement_test {

constexpr const char* SimulationOptions = "simulate=1,CalSim=1,Cal=0,NoSleep=1";
constexpr ViInt32 Modules = 3;
constexpr ViInt32 Samples = 256;

struct Model
{
    const char* name;
    MvReadType codes;
    // Joined by MorvnD1_multiInstrDefine, or else by the automatic
    // definition (the second bus takes no explicit join).
    bool explicitJoin;
};

constexpr Model Models[] = {{"PCI::KX823", ReadInt8, true}, {"PCI::KX858", ReadInt16, false}};

std::string ModelName(const ::testing::TestParamInfo<Model>& info)
{
    return std::string(info.param.name).substr(5);
}

bool Opened(ViStatus status)
{
    // An opening after the first may answer that it had no access to the
    // simulated device, and opens all the same.
    return status == VI_SUCCESS || status == MORVANE_ERROR_NO_ACCESS;
}

// A read of one channel in codes and in volts.
struct Read
{
    std::vector<int32_t> codes;
    std::vector<double> volts;
    double gain = 0.0;
    double offset = 0.0;
};

class MorvnD1JoinedAgreement : public MorvnLibraryFixture, public ::testing::WithParamInterface<Model>
{
protected:
    void SetUp() override
    {
        MorvnLibraryFixture::SetUp();
        m_source = TRcSimChanDig::SetRandomSource([] { return TRcSimChanDig::NoNoise; });
        ASSERT_NO_FATAL_FAILURE(Join());
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions(""));
        ASSERT_TRUE(Opened(
            MorvnD1_InitWithOptions(GetParam().name, VI_FALSE, VI_FALSE, SimulationOptions, &m_single)));
        ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(m_single, &m_perModule));
        ViInt32 channels = 0;
        ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(m_joined, &channels));
        ASSERT_EQ(Modules * m_perModule, channels);
        for (const ViSession handle : {m_joined, m_single}) {
            ASSERT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 0, 0, 0));
            // A period of the simulated wave in the record.
            ASSERT_LE(VI_SUCCESS, MorvnD1_configHorizontal(handle, 5e-9, 0.0));
            ASSERT_LE(VI_SUCCESS, MorvnD1_configMemory(handle, Samples, 1));
        }
    }

    void TearDown() override
    {
        MorvnLibraryFixture::TearDown();
        TRcSimChanDig::SetRandomSource(m_source);
    }

    void Join()
    {
        if (GetParam().explicitJoin) {
            std::vector<ViSession> handles(Modules);
            for (ViSession& handle : handles) {
                ASSERT_TRUE(Opened(MorvnD1_InitWithOptions(GetParam().name, VI_FALSE, VI_FALSE,
                                                           SimulationOptions, &handle)));
            }
            ASSERT_EQ(VI_SUCCESS, MorvnD1_multiInstrDefine(handles.data(), Modules, handles[0], &m_joined));
        } else {
            ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("ZKBUSSIM"));
            const std::string resource = std::string(GetParam().name) + "::PHYSICALONLY";
            for (ViInt32 module = 0; module < Modules; ++module) {
                ViSession unused = 0;
                ASSERT_TRUE(Opened(MorvnD1_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE,
                                                           SimulationOptions, &unused)));
            }
            ViInt32 count = 0;
            ASSERT_EQ(VI_SUCCESS, MorvnD1_multiInstrAutoDefine("", &count));
            ASSERT_EQ(1, count);
            ASSERT_EQ(VI_SUCCESS, MorvnD1_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE,
                                                          "Cal=0,NoSleep=1", &m_joined));
        }
        ViInt32 modules = 0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(m_joined, "NbrModulesInInstrument", &modules));
        ASSERT_EQ(Modules, modules);
    }

    static MvReadParameters Request(MvReadType type, size_t bytes)
    {
        MvReadParameters request{};
        request.dataType = type;
        request.readMode = ReadModeStdW;
        request.nbrSegments = 1;
        request.nbrSamplesPerSeg = Samples;
        request.dataArraySize = static_cast<ViInt32>(bytes);
        request.segDescArraySize = sizeof(MvSegmentDescriptor);
        return request;
    }

    // One acquisition with the channel at the setting, read in codes and
    // in volts.
    Read Acquired(ViSession handle, ViInt32 channel, double fullScale, double offset) const
    {
        Read read;
        EXPECT_LE(VI_SUCCESS, MorvnD1_configVertical(handle, channel, fullScale, offset, 3, 0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        const bool wide = GetParam().codes == ReadInt16;
        std::vector<int16_t> codes(static_cast<size_t>(Samples) + 64);
        MvReadParameters request = Request(GetParam().codes, codes.size() * sizeof(int16_t));
        MvDataDescriptor descriptor{};
        MvSegmentDescriptor segment{};
        EXPECT_EQ(VI_SUCCESS,
                  MorvnD1_readData(handle, channel, &request, codes.data(), &descriptor, &segment));
        EXPECT_EQ(Samples, descriptor.nbrReturnedSamples);
        const auto* const narrow = reinterpret_cast<const int8_t*>(codes.data());
        for (ViInt32 i = 0; i < Samples; ++i) {
            const ViInt32 at = descriptor.indexFirstPoint + i;
            read.codes.push_back(wide ? codes[static_cast<size_t>(at)] : narrow[at]);
        }
        std::vector<double> volts(static_cast<size_t>(Samples) + 64);
        request = Request(ReadReal64, volts.size() * sizeof(double));
        descriptor = MvDataDescriptor{};
        EXPECT_EQ(VI_SUCCESS,
                  MorvnD1_readData(handle, channel, &request, volts.data(), &descriptor, &segment));
        read.volts.assign(volts.begin() + descriptor.indexFirstPoint,
                          volts.begin() + descriptor.indexFirstPoint + Samples);
        read.gain = descriptor.vGain;
        read.offset = descriptor.vOffset;
        return read;
    }

    ViSession m_joined = 0;
    ViSession m_single = 0;
    ViInt32 m_perModule = 0;
    TRcSimChanDig::RandomSource m_source = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Modules, MorvnD1JoinedAgreement, ::testing::ValuesIn(Models), ModelName);

// Each module's first and last channel among the random ones, so that the
// numbering across modules is met at both ends.
TEST_P(MorvnD1JoinedAgreement, AJoinedChannelReadsAsTheSameChannelOfAModuleAlone)
{
    constexpr double FullScales[] = {0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0};
    std::mt19937 random(9173);
    for (int round = 0; round < 2 * Modules + 4; ++round) {
        const ViInt32 module = round % Modules;
        const ViInt32 local = round < 2 * Modules
                                  ? (round < Modules ? 1 : m_perModule)
                                  : std::uniform_int_distribution<ViInt32>(1, m_perModule)(random);
        const double fullScale =
            FullScales[std::uniform_int_distribution<size_t>(0, std::size(FullScales) - 1)(random)];
        const double offset = fullScale * std::uniform_int_distribution<int>(-40, 40)(random) / 100.0;
        const ViInt32 channel = module * m_perModule + local;
        SCOPED_TRACE("channel " + std::to_string(channel) + " (module " + std::to_string(module) +
                     " channel " + std::to_string(local) + ") at " + std::to_string(fullScale) +
                     " V, offset " + std::to_string(offset));
        const Read joined = Acquired(m_joined, channel, fullScale, offset);
        const Read single = Acquired(m_single, local, fullScale, offset);
        EXPECT_EQ(single.gain, joined.gain);
        EXPECT_EQ(single.offset, joined.offset);
        EXPECT_EQ(single.codes, joined.codes);
        EXPECT_EQ(single.volts, joined.volts);
    }
}

} // namespace morvn_d1_joined_agreement_test

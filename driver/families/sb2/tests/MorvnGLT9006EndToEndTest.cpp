// Simulated GLT9006 modules driven only through the C interface: opened by
// resource name, their information keys asked, every channel combination
// they offer acquired and read in codes and in volts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MorvnReadRecord.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcBoardGLT9006.h"
#include "TRcInstrGLT9006.h"
#include "TestRcReadout.h"
#include "UTlAttrList.h"

namespace glt9006_e2e {

constexpr ViInt32 Samples = 256;
constexpr const char* Options = "simulate=1,Cal=0,NoSleep=1";

class MorvnGLT9006EndToEnd : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        MvDrvLibrary::Register();
    }

    void TearDown() override
    {
        EXPECT_EQ(VI_SUCCESS, Morvn_closeAll());
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    static ViSession Open(const std::string& resource, const char* options = Options)
    {
        ViSession handle = 0;
        // A simulated module refuses the power request: the handle is good.
        const ViStatus opened =
            MorvnD1_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, options, &handle);
        EXPECT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        return handle;
    }
};

// One record acquired and waited for; the samples it keeps.
void AcquireOne(ViSession handle, ViInt32* kept)
{
    ASSERT_LE(MorvnD1_configMemory(handle, Samples, 1), MORVANE_WARN_SETUP_ADAPTED);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    ViInt32 segments = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getMemory(handle, kept, &segments));
}

// Reads the channel's record of the last acquisition in 16-bit codes and
// gives the read's status and the record's sampling interval.
ViStatus ReadRecordInterval(ViSession handle, ViInt32 channel, ViInt32 kept, ViReal64* interval)
{
    std::vector<ViInt16> samples(static_cast<size_t>(kept) + 64);
    MvDataDescriptor descriptor{};
    MvSegmentDescriptor segment{};
    MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeStdW, 1, kept);
    request.dataArraySize = static_cast<ViInt32>(samples.size() * sizeof(ViInt16));
    request.segDescArraySize = sizeof segment;
    const ViStatus read = MorvnD1_readData(handle, channel, &request, samples.data(), &descriptor, &segment);
    *interval = descriptor.sampInterval;
    return read;
}

void AcquireAndReadEveryChannel(ViSession handle)
{
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
    ASSERT_GT(channels, 0);
    ViInt32 kept = 0;
    ASSERT_NO_FATAL_FAILURE(AcquireOne(handle, &kept));
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        ASSERT_NO_FATAL_FAILURE(ExpectCodesAndVoltsAgree(handle, channel, kept)) << "channel " << channel;
    }
}

TEST_P(MorvnGLT9006EndToEnd, AcquiresAndReadsEveryChannelInCodesAndVolts)
{
    const ViSession handle = Open(std::string("PCI::") + GetParam());
    ASSERT_NO_FATAL_FAILURE(AcquireAndReadEveryChannel(handle));
    // The same setup again starts without a full load.
    ASSERT_NO_FATAL_FAILURE(AcquireAndReadEveryChannel(handle));
}

// A start of the setup the module already holds reloads only part of it;
// a simulated module, which has no board library behind it, starts every
// time it is asked all the same.
TEST_P(MorvnGLT9006EndToEnd, TheSameSetupStartsAgainAndAgain)
{
    const ViSession handle = Open(std::string("PCI::") + GetParam());
    for (int run = 1; run <= 3; ++run) {
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle)) << "run " << run;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000)) << "run " << run;
    }
}

// The module's reader empties the FIFOs once per acquisition and serves
// every later read of it from its own buffers. A read refused by the
// request checks transfers nothing, so the next read must still empty the
// FIFOs: it gives this acquisition's samples (not the empty buffers of a
// fresh module), and a second read gives the same ones again.
TEST_P(MorvnGLT9006EndToEnd, AReadRefusedByItsChecksLeavesTheAcquisitionToTheNextRead)
{
    struct Refusal
    {
        const char* name;
        MvReadType type;
        MvReadDataMode mode;
        ViInt32 firstSample;
        ViInt32 arrayBytes;
        ViStatus status;
    };
    const ViInt32 bytes = static_cast<ViInt32>((Samples + 64) * sizeof(ViInt16));
    const Refusal refusals[] = {
        {"8-bit data", ReadInt8, ReadModeStdW, 0, bytes, MORVANE_ERROR_DATATYPE},
        {"sequence mode", ReadInt16, ReadModeSeqW, 0, bytes, MORVANE_ERROR_READMODE},
        {"first sample past the record", ReadInt16, ReadModeStdW, Samples + 1, bytes,
         MORVANE_ERROR_FIRST_SAMPLE},
        {"array too small", ReadInt16, ReadModeStdW, 0, 2, MORVANE_ERROR_DATA_ARRAY},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const ViSession handle = Open(std::string("PCI::") + GetParam());
        ViInt32 kept = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireOne(handle, &kept));
        ASSERT_EQ(kept, Samples);
        std::vector<ViInt16> refused(Samples + 64);
        MvDataDescriptor descriptor{};
        MvSegmentDescriptor segment{};
        MvReadParameters request = TestRcReadout::Request(refusal.type, refusal.mode, 1, Samples);
        request.firstSample = refusal.firstSample;
        request.dataArraySize = refusal.arrayBytes;
        request.segDescArraySize = sizeof(MvSegmentDescriptor);
        EXPECT_EQ(refusal.status,
                  MorvnD1_readData(handle, 1, &request, refused.data(), &descriptor, &segment));

        std::vector<ViInt16> first(Samples + 64);
        ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(handle, 1, ReadInt16, Samples, first, descriptor));
        ASSERT_EQ(Samples, descriptor.nbrReturnedSamples);
        const std::vector<ViInt16> firstCodes(first.begin() + descriptor.indexFirstPoint,
                                              first.begin() + descriptor.indexFirstPoint + Samples);
        std::vector<ViInt16> second(Samples + 64);
        ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(handle, 1, ReadInt16, Samples, second, descriptor));
        const std::vector<ViInt16> secondCodes(second.begin() + descriptor.indexFirstPoint,
                                               second.begin() + descriptor.indexFirstPoint + Samples);
        EXPECT_NE(std::vector<ViInt16>(Samples, 0), firstCodes);
        EXPECT_EQ(firstCodes, secondCodes);
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

// The internal-clock interval in force that the horizontal settings
// answer is the reciprocal of the sampling frequency the module reports,
// over random requests and every combination of converters a channel can
// take; on the model with one converter per channel the records it reads
// have that interval too.
TEST_P(MorvnGLT9006EndToEnd, TheHorizontalIntervalIsTheIntervalOfTheSamplingFrequency)
{
    const ViSession handle = Open(std::string("PCI::") + GetParam());
    const bool oneConverterPerChannel = std::string(GetParam()) == "R3650E668";
    std::mt19937 random(9006);
    std::uniform_real_distribution<double> exponent(-10.5, -5.0);
    const ViInt32 converters[] = {1, 2, 4};
    for (int trial = 0; trial < 60; ++trial) {
        const ViInt32 perChannel = converters[random() % 3];
        const double requested = std::pow(10.0, exponent(random));
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << perChannel << " converters, "
                                          << requested << " s asked");
        ASSERT_LE(MorvnD1_configChannelCombination(handle, perChannel, 1), MORVANE_WARN_SETUP_ADAPTED);
        ASSERT_LE(MorvnD1_configHorizontal(handle, requested, 0.0), MORVANE_WARN_SETUP_ADAPTED);
        ViReal64 interval = 0.0;
        ViReal64 delay = 0.0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getHorizontal(handle, &interval, &delay));
        ViReal64 frequency = 0.0;
        ASSERT_EQ(VI_SUCCESS, Morvn_getAttributeDouble(handle, 0, "samplingFreq", &frequency));
        ASSERT_GT(frequency, 0.0);
        EXPECT_DOUBLE_EQ(interval, 1.0 / frequency);
        if (!oneConverterPerChannel) {
            continue;
        }
        ViInt32 kept = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireOne(handle, &kept));
        ViReal64 recorded = 0.0;
        ASSERT_LE(0, ReadRecordInterval(handle, 1, kept, &recorded));
        EXPECT_DOUBLE_EQ(interval, recorded);
    }
}

// Every converter samples at 500 MHz, a quarter of the 2 GHz clock, and
// the converters of a channel interleave: the records a channel reads, the
// horizontal interval, the external-clock read-back and the converter rate
// all tell the same rate, that of the converters a channel takes (its own
// and those the combination adds) times 500 MHz. The R3650E669 holds two
// converters in each channel and combines no further.
TEST_P(MorvnGLT9006EndToEnd, TheRecordsHaveTheRateOfTheConvertersOfTheirChannel)
{
    struct Combination
    {
        const char* model;
        ViInt32 combined;
        ViReal64 rate;
    };
    const Combination combinations[] = {
        {"R3650E668", 1, 5e8},
        {"R3650E668", 2, 1e9},
        {"R3650E668", 4, 2e9},
        {"R3650E669", 1, 1e9},
    };
    for (const Combination& combination : combinations) {
        if (std::string(combination.model) != GetParam()) {
            continue;
        }
        SCOPED_TRACE(::testing::Message() << combination.combined << " converters combined");
        const ViSession handle = Open(std::string("PCI::") + GetParam());
        ASSERT_LE(MorvnD1_configChannelCombination(handle, combination.combined, 1),
                  MORVANE_WARN_SETUP_ADAPTED);
        ASSERT_LE(MorvnD1_configHorizontal(handle, 1.0 / combination.rate, 0.0), MORVANE_WARN_SETUP_ADAPTED);
        ViInt32 kept = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireOne(handle, &kept));
        ViReal64 interval = 0.0;
        ViReal64 delay = 0.0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getHorizontal(handle, &interval, &delay));
        EXPECT_DOUBLE_EQ(1.0 / combination.rate, interval);
        ViInt32 clock = 0;
        ViReal64 threshold = 0.0;
        ViInt32 clockDelay = 0;
        ViReal64 input = 0.0;
        ViReal64 sampling = 0.0;
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_getExtClock(handle, &clock, &threshold, &clockDelay, &input, &sampling));
        EXPECT_DOUBLE_EQ(combination.rate, sampling);
        ViReal64 converterRate = 0.0;
        ASSERT_EQ(VI_SUCCESS, Morvn_getAttributeDouble(handle, 0, "adcSampRate", &converterRate));
        EXPECT_DOUBLE_EQ(5e8, converterRate);
        ViInt32 channels = 0;
        ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
        bool anyRead = false;
        for (ViInt32 channel = 1; channel <= channels; ++channel) {
            ViReal64 recorded = 0.0;
            const ViStatus read = ReadRecordInterval(handle, channel, kept, &recorded);
            if (read == MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL) {
                continue;
            }
            ASSERT_LE(0, read) << "channel " << channel;
            anyRead = true;
            EXPECT_DOUBLE_EQ(1.0 / combination.rate, recorded) << "channel " << channel;
        }
        EXPECT_TRUE(anyRead);
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MorvnGLT9006EndToEnd, ::testing::Values("R3650E668", "R3650E669"));

} // namespace glt9006_e2e

namespace glt9006_e2e {

// The module cannot calibrate (its simulation runs the calibration here):
// an open or a reset that calibrates by default gives a working module as
// an open without calibration does; a calibration asked for is refused.
TEST_F(MorvnGLT9006EndToEnd, TheImplicitCalibrationOfAnOpenAndAResetIsNoError)
{
    ViSession handle = 0;
    const ViStatus opened = MorvnD1_InitWithOptions("PCI::R3650E669", VI_FALSE, VI_FALSE,
                                                    "simulate=1,CalSim=1,NoSleep=1", &handle);
    EXPECT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, Morvn_calibrate(handle));
    EXPECT_EQ(VI_SUCCESS, Morvn_reset(handle));
    ASSERT_NO_FATAL_FAILURE(AcquireAndReadEveryChannel(handle));
}

} // namespace glt9006_e2e

namespace glt9006_e2e {

// The instrument of one module: the board in use alone, the calibration
// attributes of every channel read-only and empty, the setup types, the
// information keys through the C interface.
TEST_F(MorvnGLT9006EndToEnd, TheInstrumentOfOneModule)
{
    const ViSession handle = Open("PCI::R3650E668");
    DDrInstr* instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(handle));
    ASSERT_NE(nullptr, instrument);
    auto* glt = dynamic_cast<TRcInstrGLT9006*>(instrument);
    auto* board = dynamic_cast<TRcBoardGLT9006*>(instrument->GetMasterP());
    DDrMgr()->ReleaseDDrP(instrument);
    ASSERT_NE(nullptr, glt);
    ASSERT_NE(nullptr, board);
    EXPECT_EQ(board->GetStatus(), DDrBoard::InUse);
    EXPECT_NE(glt->GetBoardConf(), nullptr);
    EXPECT_EQ(glt->GetSetupP(TRcInstr::SetupFCounter), glt->GetSetupP(TRcInstr::SetupUser));
    EXPECT_NE(glt->GetSetupP(TRcInstr::SetupCalibration), glt->GetSetupP(TRcInstr::SetupUser));
    EXPECT_EQ(glt->GetZKBusType(), 0);
    EXPECT_EQ(glt->GetMaxNbrZkbusModules(), 1);
    bool generating = true;
    EXPECT_EQ(glt->GenerationRunning(&generating).GetCode(), 0);
    EXPECT_FALSE(generating);
    EXPECT_EQ(glt->WriteLookUpTable(0, 0.0, 0, 0, nullptr).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    for (ViInt32 channel = 1; channel <= 4; ++channel) {
        ViInt32 stamp = -1;
        EXPECT_EQ(VI_SUCCESS, Morvn_getAttributeLong(handle, channel, "calTimestamp", &stamp)) << channel;
        EXPECT_EQ(stamp, 0);
        ViChar text[64] = "x";
        EXPECT_EQ(VI_SUCCESS,
                  Morvn_getAttributeString(handle, channel, "calTimestampString", text, sizeof text));
        EXPECT_STREQ(text, "");
        ViReal64 temperature = -1.0;
        EXPECT_EQ(VI_SUCCESS, Morvn_getAttributeDouble(handle, channel, "calTemperature", &temperature));
        EXPECT_EQ(temperature, 0.0);
        EXPECT_EQ(MORVANE_ERROR_ATTR_IS_READ_ONLY,
                  Morvn_setAttributeLong(handle, channel, "calTimestamp", 5));
    }
    ViInt32 value = -1;
    EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "logdevtype2", &value));
    EXPECT_EQ(value, 13);
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, Morvn_getInstrumentInfo(handle, "LOGDEVTYPE3", &value));
    EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "LOGDEVCONFIGFLASH1Config2", &value));
    EXPECT_EQ(value, 4096);
}

} // namespace glt9006_e2e

namespace glt9006_e2e {

// Cleaning undoes the creation: the calibration attributes go first, the
// setups (which point at the boards' channel descriptors), the board
// configuration and the engine next, and the boards, which own those
// descriptors, last; under the sanitizers a board cleaned before the setups
// shows as a use after free. The closing of every instrument then finds
// nothing left to clean.
TEST_F(MorvnGLT9006EndToEnd, CleaningUndoesTheCreationBoardsLast)
{
    const ViSession handle = Open("PCI::R3650E668");
    ViInt32 kept = 0;
    ASSERT_NO_FATAL_FAILURE(AcquireOne(handle, &kept));
    DDrInstr* instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(handle));
    ASSERT_NE(nullptr, instrument);
    auto* glt = dynamic_cast<TRcInstrGLT9006*>(instrument);
    DDrBoard* board = instrument->GetMasterP();
    ASSERT_NE(nullptr, glt);
    ASSERT_NE(nullptr, board);
    UTlAttrList::iterator entry;
    ASSERT_TRUE(instrument->GetAttrList().Find("calTimestamp", 1, entry));
    EXPECT_EQ(instrument->Clean().GetCode(), 0);
    EXPECT_FALSE(instrument->GetAttrList().Find("calTimestamp", 1, entry));
    DDrMgr()->ReleaseDDrP(instrument);
    EXPECT_EQ(board->GetStatus(), DDrBoard::NotCreated);
    EXPECT_EQ(glt->GetBoardConf(), nullptr);
    for (const TRcInstr::SetupType type :
         {TRcInstr::SetupUser, TRcInstr::SetupCalibration, TRcInstr::SetupFCounter}) {
        EXPECT_EQ(glt->GetSetupP(type), nullptr) << type;
    }
}

// Every channel combination the models offer (the R3650E669's two
// converters a channel make one), with the channels it uses.
struct CombinationRow
{
    const char* resource;
    ViInt32 converters;
    ViInt32 mask;
};
constexpr CombinationRow EveryCombination[] = {{"PCI::R3650E668", 1, 0xF},
                                               {"PCI::R3650E668", 2, 0x5},
                                               {"PCI::R3650E668", 4, 0x1},
                                               {"PCI::R3650E669", 1, 0x3}};

// Every channel combination the models offer, acquired and read.
TEST_F(MorvnGLT9006EndToEnd, EveryChannelCombinationAcquiresAndReads)
{
    for (const CombinationRow& row : EveryCombination) {
        const ViSession handle = Open(row.resource);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configChannelCombination(handle, row.converters, row.mask))
            << row.resource << " " << row.converters;
        ViInt32 kept = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireOne(handle, &kept));
        ASSERT_NO_FATAL_FAILURE(ExpectCodesAndVoltsAgree(handle, 1, kept))
            << row.resource << " " << row.converters;
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

// A combination written after the acquisition reaches the converters at the
// next load only: the record reads as the samples acquired with the
// combination it was loaded with, whatever was written since.
TEST_F(MorvnGLT9006EndToEnd, ACombinationWrittenAfterTheAcquisitionLeavesTheRecordAsAcquired)
{
    struct Row
    {
        ViInt32 converters;
        ViInt32 mask;
        ViInt32 writtenConverters;
        ViInt32 writtenMask;
    };
    const Row rows[] = {{1, 0xF, 4, 0x1}, {4, 0x1, 1, 0xF}, {2, 0x5, 4, 0x1}, {4, 0x1, 2, 0x5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.converters << " converters acquired, " << row.writtenConverters
                                        << " written after");
        const ViSession handle = Open("PCI::R3650E668");
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configChannelCombination(handle, row.converters, row.mask));
        ViInt32 kept = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireOne(handle, &kept));
        std::vector<ViInt16> unchanged(static_cast<size_t>(kept) + 64);
        MvDataDescriptor first{};
        ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(handle, 1, ReadInt16, kept, unchanged, first));
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_configChannelCombination(handle, row.writtenConverters, row.writtenMask));
        std::vector<ViInt16> written(static_cast<size_t>(kept) + 64);
        MvDataDescriptor second{};
        ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(handle, 1, ReadInt16, kept, written, second));
        ASSERT_EQ(first.nbrReturnedSamples, second.nbrReturnedSamples);
        const auto before = unchanged.begin() + first.indexFirstPoint;
        const auto after = written.begin() + second.indexFirstPoint;
        EXPECT_EQ(std::vector<ViInt16>(before, before + first.nbrReturnedSamples),
                  std::vector<ViInt16>(after, after + second.nbrReturnedSamples));
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

} // namespace glt9006_e2e

namespace glt9006_e2e {

// A read from a first sample on holds the record's samples from that
// sample, in codes and in volts: the read of the whole record, shifted, for
// every combination (the four-converter one pairs its samples in the words
// of both FIFOs, so odd first samples count there) and every channel read.
TEST_F(MorvnGLT9006EndToEnd, AReadFromAFirstSampleStartsAtThatSample)
{
    const auto read = [](ViSession handle, ViInt32 channel, MvReadType type, ViInt32 first, ViInt32 count,
                         auto sample) {
        std::vector<decltype(sample)> data(static_cast<size_t>(count) + 64);
        MvDataDescriptor descriptor{};
        EXPECT_EQ(VI_SUCCESS, MorvnReadRecord(handle, channel, type, count, data, descriptor, first));
        EXPECT_EQ(descriptor.nbrReturnedSamples, count);
        const auto begin = data.begin() + descriptor.indexFirstPoint;
        return std::vector<decltype(sample)>(begin, begin + std::min(count, descriptor.nbrReturnedSamples));
    };
    for (const CombinationRow& row : EveryCombination) {
        const ViSession handle = Open(row.resource);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configChannelCombination(handle, row.converters, row.mask));
        ViInt32 kept = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireOne(handle, &kept));
        ASSERT_EQ(kept, Samples);
        ViInt32 channels = 0;
        ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
        for (ViInt32 channel = 1; channel <= channels; ++channel) {
            if ((row.mask & (1 << (channel - 1))) == 0) {
                continue;
            }
            const std::vector<ViInt16> codes = read(handle, channel, ReadInt16, 0, Samples, ViInt16{});
            const std::vector<ViReal64> volts = read(handle, channel, ReadReal64, 0, Samples, ViReal64{});
            ASSERT_EQ(codes.size(), static_cast<size_t>(Samples));
            ASSERT_EQ(volts.size(), static_cast<size_t>(Samples));
            for (const ViInt32 first : {1, 2, 3, 37, Samples / 2, Samples - 2, Samples - 1}) {
                SCOPED_TRACE(testing::Message()
                             << row.resource << ", " << row.converters << " converters, channel " << channel
                             << ", from sample " << first);
                EXPECT_EQ(read(handle, channel, ReadInt16, first, Samples - first, ViInt16{}),
                          std::vector<ViInt16>(codes.begin() + first, codes.end()));
                EXPECT_EQ(read(handle, channel, ReadReal64, first, Samples - first, ViReal64{}),
                          std::vector<ViReal64>(volts.begin() + first, volts.end()));
            }
        }
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

} // namespace glt9006_e2e

// Simulated KX858-family modules on the family's own classes, driven only
// through the C interface as a client program does: opened by resource
// name, configured, acquired, waited for, read in codes and volts, given
// look-up tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "MvAcqStatus.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Processing.h"
#include "MvDrvD1Service.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcBoardKX858.h"
#include "TRcBoardZkbus2.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcLUVSetup.h"
#include "TestRcReadout.h"
#include "TestTraceFile.h"

namespace kx858_e2e {

constexpr ViInt32 Samples = 256;
constexpr const char* Options = "simulate=1,CalSim=1,Cal=0,NoSleep=1";

// The samples follow the file's, line after line, from wherever the
// record starts in it; a 16-bit code holds the file's code in its high
// byte.
void ExpectFileOrder(const ViInt16* codes, ViInt32 count, bool wide)
{
    const auto& file = TestTraceFile::Codes;
    const auto codeOf = [wide](ViInt16 sample) { return wide ? sample >> 8 : sample; };
    const auto* const first = std::find(std::begin(file), std::end(file), codeOf(codes[0]));
    ASSERT_NE(std::end(file), first) << codes[0];
    const auto offset = first - std::begin(file);
    for (ViInt32 i = 0; i < count; ++i) {
        ASSERT_EQ(file[(offset + i) % std::size(file)], codeOf(codes[i])) << "sample " << i;
    }
}

class MorvnKX858EndToEnd : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.emplace();
        MvDrvLibrary::Register();
    }

    void TearDown() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.reset();
    }

    static ViSession Open(const std::string& resource, const char* options = Options)
    {
        ViSession handle = 0;
        const ViStatus opened =
            MorvnD1_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, options, &handle);
        EXPECT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        return handle;
    }

    // Three simulated modules, each opened alone, joined by the automatic
    // definition as the bus options connect them; the count it made.
    static ViInt32 DefineThreeModules()
    {
        for (int32_t module = 0; module < 3; ++module) {
            Open("PCI::KX858::PHYSICALONLY");
        }
        ViInt32 count = 0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_multiInstrAutoDefine("", &count));
        return count;
    }

    // The first instrument, opened by its resource name, and its number of
    // modules.
    static ViSession OpenFirstInstrument(ViInt32* modules)
    {
        ViSession handle = 0;
        EXPECT_EQ(VI_SUCCESS,
                  MorvnD1_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0,NoSleep=1", &handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(handle, "NbrModulesInInstrument", modules));
        return handle;
    }

    std::optional<TestTraceFile> m_trace;
};

// The codes of a read follow the file, and the volts of the same record
// are the codes times the gain less the offset.
void ExpectReadsOf(ViSession handle, ViInt32 channel, ViInt32 kept)
{
    // Codes of 16 bits where the module offers them, else of 8.
    std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
    MvSegmentDescriptor segment{};
    MvDataDescriptor descriptor{};
    MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeStdW, 1, kept);
    request.dataArraySize = static_cast<ViInt32>(codes.size() * sizeof(ViInt16));
    request.segDescArraySize = sizeof(MvSegmentDescriptor);
    const bool wide =
        MorvnD1_readData(handle, channel, &request, codes.data(), &descriptor, &segment) == VI_SUCCESS;
    if (!wide) {
        std::vector<ViInt8> narrow(codes.size());
        request = TestRcReadout::Request(ReadInt8, ReadModeStdW, 1, kept);
        request.dataArraySize = static_cast<ViInt32>(narrow.size());
        request.segDescArraySize = sizeof(MvSegmentDescriptor);
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_readData(handle, channel, &request, narrow.data(), &descriptor, &segment))
            << channel;
        std::copy(narrow.begin(), narrow.end(), codes.begin());
    }
    ASSERT_GT(descriptor.nbrReturnedSamples, 0);
    ExpectFileOrder(codes.data() + descriptor.indexFirstPoint, descriptor.nbrReturnedSamples, wide);
    std::vector<ViReal64> volts(static_cast<size_t>(kept) + 64);
    MvDataDescriptor real{};
    MvReadParameters realRequest = TestRcReadout::Request(ReadReal64, ReadModeStdW, 1, kept);
    realRequest.dataArraySize = static_cast<ViInt32>(volts.size() * sizeof(ViReal64));
    realRequest.segDescArraySize = sizeof(MvSegmentDescriptor);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, channel, &realRequest, volts.data(), &real, &segment));
    ASSERT_EQ(real.nbrReturnedSamples, descriptor.nbrReturnedSamples);
    for (ViInt32 i = 0; i < descriptor.nbrReturnedSamples; ++i) {
        const ViInt16 code = codes[static_cast<size_t>(descriptor.indexFirstPoint + i)];
        ASSERT_DOUBLE_EQ(descriptor.vGain * code - descriptor.vOffset,
                         volts[static_cast<size_t>(real.indexFirstPoint + i)])
            << "channel " << channel << " sample " << i << (wide ? " of 16 bits" : " of 8 bits");
    }
}

// Acquires one record on every channel and reads each of them.
void AcquireAndReadEveryChannel(ViSession handle)
{
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
    ASSERT_GT(channels, 0);
    ASSERT_LE(MorvnD1_configMemory(handle, Samples, 1), MORVANE_WARN_SETUP_ADAPTED);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    ViInt32 kept = 0;
    ViInt32 segments = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getMemory(handle, &kept, &segments));
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        ASSERT_NO_FATAL_FAILURE(ExpectReadsOf(handle, channel, kept)) << "channel " << channel;
    }
}

TEST_P(MorvnKX858EndToEnd, AcquiresAndReadsEveryChannelInCodesAndVolts)
{
    const ViSession handle = Open(std::string("PCI::") + GetParam());
    ASSERT_NO_FATAL_FAILURE(AcquireAndReadEveryChannel(handle));
}

// The trigger test reads of a channel answer from the channel's user
// setup, on every model: also where the front end is one part of a channel
// control that holds the converter too.
TEST_P(MorvnKX858EndToEnd, TriggerTestReadsFindTheChannelsUserSetup)
{
    const ViSession handle = Open(std::string("PCI::") + GetParam());
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
    ASSERT_GT(channels, 0);
    // Gain, positive and negative offsets, AC offset; the 0.5 V class the
    // 50 Ohm trigger is calibrated in.
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        for (const ViInt32 param : {6, 7, 8, 9}) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << " param " << param);
            ViInt32 out = -1;
            ViReal64 outValue = 0.0;
            EXPECT_EQ(VI_SUCCESS, MorvnD1_readTestCalParam(handle, channel, param, 20, 0.0, 0, 0, 0, 0, 0,
                                                           0.0, 0, 0, &out, &outValue));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MorvnKX858EndToEnd,
                         ::testing::Values("KX858", "KX808", "KX888", "KV3966", "R3623EHZ3", "KV3066"));

// "DMA=0" turns DMA off: the memory controllers of a module on the PCIe
// bridge leave their 64-bit DMA transfers, which a plain open uses, and the
// records read the same either way.
TEST_F(MorvnKX858EndToEnd, TheDmaOptionTurnsTheControllersDmaOff)
{
    for (const char* model : {"KX858", "KX888"}) {
        for (const bool dmaOff : {false, true}) {
            SCOPED_TRACE(testing::Message() << model << (dmaOff ? " with DMA=0" : " plain"));
            const std::string options = std::string(Options) + (dmaOff ? ",DMA=0" : "");
            const ViSession handle = Open(std::string("PCI::") + model, options.c_str());
            ViInt32 dma64 = -1;
            ASSERT_EQ(VI_SUCCESS, Morvn_getAttributeLong(handle, 0, "tor866Dma64 #0", &dma64));
            EXPECT_EQ(dmaOff ? 0 : 1, dma64);
            ASSERT_NO_FATAL_FAILURE(AcquireAndReadEveryChannel(handle));
            EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
        }
    }
}

// The C function tests its real argument first, the board then its target,
// its converter and its count; a table for the cache alone is taken.
TEST_F(MorvnKX858EndToEnd, LookUpTableArgumentsAndTheCacheTarget)
{
    const ViSession handle = Open("PCI::KX858");
    std::vector<ViInt32> table(1024);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<ViInt32>(i * 64);
    }
    EXPECT_EQ(VI_ERROR_PARAMETER3, MorvnD1_writeLookUpTable(handle, 0, std::nan(""), 1, 1024, table.data()));
    EXPECT_EQ(VI_ERROR_PARAMETER4, MorvnD1_writeLookUpTable(handle, 0, 0.0, 2, 1024, table.data()));
    EXPECT_EQ(MORVANE_ERROR_DATA_ARRAY, MorvnD1_writeLookUpTable(handle, 0, 0.0, 1, 1024, nullptr));
    EXPECT_EQ(VI_ERROR_PARAMETER5, MorvnD1_writeLookUpTable(handle, 0, 0.0, 1, 1023, table.data()));
    EXPECT_EQ(VI_ERROR_PARAMETER2, MorvnD1_writeLookUpTable(handle, -1, 0.0, 1, 1024, table.data()));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_writeLookUpTable(handle, 0, 0.0, 1, 1024, table.data()));
}

// Without a trigger of its own the acquisition ends when another thread
// forces one; a stop from another thread ends the next one.
TEST_F(MorvnKX858EndToEnd, ForceAndStopFromASecondThread)
{
    const ViSession handle = Open("PCI::KX858");
    ASSERT_LE(MorvnD1_configMemory(handle, Samples, 1), MORVANE_WARN_SETUP_ADAPTED);
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttributeDouble(handle, 0, "simTrigRate", 0.0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, MorvnD1_waitForEndOfAcquisition(handle, 10));
    ViStatus forced = VI_ERROR_PARAMETER1;
    std::thread forcing([handle, &forced] { forced = MorvnD1_forceTrig(handle); });
    forcing.join();
    EXPECT_EQ(VI_SUCCESS, forced);
    ViBoolean done = VI_FALSE;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
    EXPECT_EQ(VI_TRUE, done);

    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ViStatus stopped = VI_ERROR_PARAMETER1;
    std::thread stopping([handle, &stopped] { stopped = MorvnD1_stopAcquisition(handle); });
    stopping.join();
    EXPECT_EQ(VI_SUCCESS, stopped);
    done = VI_FALSE;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
    EXPECT_EQ(VI_TRUE, done);
}

// The wait gives the instrument up while it waits: a trigger forced from
// another thread meanwhile reaches the module and ends the wait long before
// its time-out. The module sleeps in its wait here (without "NoSleep" the
// simulated wait lasts until the end or the time-out; with it, it answers
// the time-out at once). Were the instrument held through the wait, the
// force would wait for the time-out and the wait would end with it.
TEST_F(MorvnKX858EndToEnd, AForceFromASecondThreadEndsAWaitInProgress)
{
    const ViSession handle = Open("PCI::KX858", "simulate=1,CalSim=1,Cal=0");
    ASSERT_LE(MorvnD1_configMemory(handle, Samples, 1), MORVANE_WARN_SETUP_ADAPTED);
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttributeDouble(handle, 0, "simTrigRate", 0.0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    std::atomic<bool> waiting{false};
    std::atomic<bool> ended{false};
    ViStatus waited = VI_ERROR_PARAMETER1;
    const auto start = std::chrono::steady_clock::now();
    std::thread waiter([&] {
        waiting = true;
        waited = MorvnD1_waitForEndOfAcquisition(handle, 5000);
        ended = true;
    });
    while (!waiting) {
        std::this_thread::yield();
    }
    // Forces until the wait ends; those after the first find the
    // acquisition stopped.
    ViStatus forced = VI_SUCCESS;
    while (!ended) {
        forced = MorvnD1_forceTrig(handle);
        std::this_thread::yield();
    }
    waiter.join();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(MORVANE_ERROR_ACQ_TIMEOUT, waited);
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_TRUE(forced == VI_SUCCESS || forced == MORVANE_ERROR_INSTRUMENT_STOPPED) << std::hex << forced;
    ViBoolean done = VI_FALSE;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
    EXPECT_EQ(VI_TRUE, done);
}

// A test read or test curve runs on the combination it names and gives the
// calibration setup's own combination back on every way out: a value read,
// a refused converter, a frequency the configuration cannot take, an
// unknown curve.
TEST_F(MorvnKX858EndToEnd, TestReadsRestoreTheChannelCombination)
{
    const ViSession handle = Open("PCI::KX858");
    DDrInstr* instrument = DDrMgr()->GetDDrP(handle);
    ASSERT_NE(nullptr, instrument);
    auto* board = dynamic_cast<TRcBoardKX858*>(instrument->GetMasterP());
    DDrMgr()->ReleaseDDrP(instrument);
    ASSERT_NE(nullptr, board);
    ASSERT_NE(nullptr, board->GetMeasures());
    const TRcLUVSetup& luv = *board->GetMeasures()->GetLUVSetup();
    const auto combination = [&luv] {
        std::pair<int32_t, int32_t> now{-1, -1};
        luv.GetChannelCombination(&now.first, &now.second);
        return now;
    };
    const std::pair<int32_t, int32_t> saved = combination();
    struct ReadCase
    {
        ViInt32 param;
        ViInt32 adc;
        ViReal64 interval;
    };
    for (const ReadCase& c : std::vector<ReadCase>{
             {0, 0, 1e-9}, {2, 99, 1e-9}, {0, 0, 1.0}, {5, 0, 1e-9}, {10, 0, 1e-9}, {11, 0, 1e-9}}) {
        SCOPED_TRACE(testing::Message()
                     << "param " << c.param << " adc " << c.adc << " interval " << c.interval);
        ViInt32 out = 0;
        ViReal64 outValue = 0.0;
        MorvnD1_readTestCalParam(handle, 1, c.param, 0, 0.0, 0, 0, 2, 3, c.adc, c.interval, 0, 0, &out,
                                 &outValue);
        EXPECT_EQ(saved, combination());
    }
    for (const ViInt32 kind : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "curve kind " << kind);
        std::vector<ViReal64> x(4);
        std::vector<ViReal64> y(4);
        MorvnD1_readTestCalCurve(handle, 1, kind, 0, 0.0, 0, 0, 2, 3, 0, 1e-9, 0, 0, 4, 0.0, 1.0, x.data(),
                                 y.data());
        EXPECT_EQ(saved, combination());
    }
}

// A test curve on a combination and interval the delay calibration serves
// (two converters per channel at 2 GS/s) refuses an array a service
// program left out, as one it cannot serve, and writes into the array it
// did give none of the curve.
TEST_F(MorvnKX858EndToEnd, ATestCurveRefusesAMissingArray)
{
    const ViSession handle = Open("PCI::KX858");
    constexpr ViInt32 Points = 4;
    constexpr ViReal64 Untouched = -7.0;
    struct CurveCase
    {
        ViInt32 kind;
        bool withX;
        bool withY;
    };
    for (const CurveCase& c : std::vector<CurveCase>{
             {0, true, true}, {0, false, true}, {0, true, false}, {1, true, true}, {1, true, false}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " x " << c.withX << " y " << c.withY);
        std::vector<ViReal64> x(2 + 4 * 4, Untouched);
        std::vector<ViReal64> y(2 + 4 * 4, Untouched);
        const ViStatus read =
            MorvnD1_readTestCalCurve(handle, 1, c.kind, 0, 0.0, 0, 0, 2, 3, 1, 5e-10, 0, 0, Points, 0.0,
                                     100.0, c.withX ? x.data() : nullptr, c.withY ? y.data() : nullptr);
        if (c.withX && c.withY) {
            EXPECT_EQ(VI_SUCCESS, read) << std::hex << read;
            continue;
        }
        EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE, read) << std::hex << read;
        EXPECT_EQ(std::vector<ViReal64>(x.size(), Untouched), x);
        EXPECT_EQ(std::vector<ViReal64>(y.size(), Untouched), y);
    }
}

// The 16-bit raw image of a record filling the two giga-samples of a KX888
// holds more bytes than 32 bits count: a sequence read of it asks for a
// larger array, as it does in 8 bits, and never says there is no data. The
// large array is mapped without pages: a refused read touches none of it.
TEST_F(MorvnKX858EndToEnd, ASequenceReadOfATwoGigaSampleRecordAsksForALargerArray)
{
    ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("M2G"));
    const ViSession handle = Open("PCI::KX888");
    Morvn_setSimulationOptions("");
    ASSERT_LE(MorvnD1_configMemory(handle, INT32_MAX, 1), MORVANE_WARN_SETUP_ADAPTED);
    ViInt32 kept = 0;
    ViInt32 segments = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getMemory(handle, &kept, &segments));
    ASSERT_GT(kept, INT32_MAX / 2);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    constexpr size_t Largest = INT32_MAX;
    void* const mapped =
        ::mmap(nullptr, Largest, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(MAP_FAILED, mapped);
    std::vector<ViInt16> small(4096);
    struct ReadCase
    {
        MvReadType type;
        MvReadDataMode mode;
        bool largest;
    };
    for (const ReadCase& c :
         {ReadCase{ReadInt8, ReadModeSeqW, false}, ReadCase{ReadInt16, ReadModeSeqW, false},
          ReadCase{ReadInt16, ReadModeSeqW, true}, ReadCase{ReadInt16, ReadModeSeqRawW, true},
          ReadCase{ReadInt16, ReadModeSeqRawW, false}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode
                                        << (c.largest ? " into the largest array" : " into a small one"));
        MvReadParameters request = TestRcReadout::Request(c.type, c.mode, 1, 1000);
        request.segmentOffset = 1000;
        request.dataArraySize = c.largest ? INT32_MAX : static_cast<ViInt32>(small.size() * sizeof(ViInt16));
        MvSegmentDescriptorRaw raw[1] = {};
        request.segDescArraySize = sizeof raw;
        MvDataDescriptor descriptor{};
        EXPECT_EQ(MORVANE_ERROR_BUFFER_OVERFLOW,
                  MorvnD1_readData(handle, 1, &request, c.largest ? mapped : small.data(), &descriptor, raw));
    }
    ::munmap(mapped, Largest);
}

// The internal memory only, asked for a module with 2 GS of external
// memory, holds the records of the module's internal memory: those of the
// same model without the external memory, alone and in banks.
TEST_F(MorvnKX858EndToEnd, TheInternalMemoryOfAModuleWithExternalMemoryHoldsItsOwnRecords)
{
    constexpr ViInt32 KeepBanks = static_cast<ViInt32>(0x80000000u);
    struct Limits
    {
        ViUInt32 alone = 0;
        ViInt32 segments = 0;
        ViUInt32 inBanks = 0;
    };
    const auto limitsOf = [](ViSession handle) {
        Limits limits;
        ViUInt32 high = 0;
        ViInt32 segments = 0;
        ViInt32 banks = 0;
        ViInt32 flags = 0;
        EXPECT_LE(MorvnD1_configMemoryEx(handle, 0, INT32_MAX, 1, KeepBanks, 1), MORVANE_WARN_SETUP_ADAPTED);
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getMemoryEx(handle, &high, &limits.alone, &segments, &banks, &flags));
        EXPECT_LE(MorvnD1_configMemoryEx(handle, 0, INT32_MAX, INT32_MAX, KeepBanks, 1),
                  MORVANE_WARN_SETUP_ADAPTED);
        ViUInt32 samples = 0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getMemoryEx(handle, &high, &samples, &limits.segments, &banks, &flags));
        EXPECT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 0, 0, 10));
        EXPECT_LE(MorvnD1_configMemoryEx(handle, 0, INT32_MAX, 1, 2, 1), MORVANE_WARN_SETUP_ADAPTED);
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getMemoryEx(handle, &high, &limits.inBanks, &segments, &banks, &flags));
        EXPECT_EQ(2, banks);
        return limits;
    };
    const Limits own = limitsOf(Open("PCI::KX888"));
    ASSERT_GT(own.alone, 0u);
    ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("M2G"));
    const ViSession handle = Open("PCI::KX888");
    Morvn_setSimulationOptions("");
    ViUInt32 high = 0;
    ViUInt32 samples = 0;
    ViInt32 segments = 0;
    ViInt32 banks = 0;
    ViInt32 flags = -1;
    ASSERT_LE(MorvnD1_configMemoryEx(handle, 0, INT32_MAX, 1, KeepBanks, 0), MORVANE_WARN_SETUP_ADAPTED);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getMemoryEx(handle, &high, &samples, &segments, &banks, &flags));
    ASSERT_GT(samples, own.alone) << "the external memory";
    ASSERT_EQ(0, flags);
    const Limits internal = limitsOf(handle);
    EXPECT_EQ(own.alone, internal.alone);
    EXPECT_EQ(own.segments, internal.segments);
    EXPECT_EQ(own.inBanks, internal.inBanks);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getMemoryEx(handle, &high, &samples, &segments, &banks, &flags));
    EXPECT_EQ(1, flags) << "the internal memory of a module that has external memory";
}

// A memory usage written by name while the updates are suspended (as a
// configuration writes) waits as the request; a memory configuration that
// then asks for the usage in force replaces it. Compared with the usage in
// force only, the configuration changed nothing and answered success, and
// the update at the resumption put the usage written by name in force.
TEST_F(MorvnKX858EndToEnd, AMemoryConfigurationOfTheUsageInForceReplacesOneWaitingWrittenByName)
{
    constexpr ViInt32 KeepBanks = static_cast<ViInt32>(0x80000000u);
    struct Case
    {
        ViInt32 flags;
        const char* waiting;
    };
    const Case cases[] = {{1, "External"}, {0, "Internal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("M2G"));
        const ViSession handle = Open("PCI::KX888");
        Morvn_setSimulationOptions("");
        const auto flagsNow = [handle] {
            ViUInt32 high = 0;
            ViUInt32 samples = 0;
            ViInt32 segments = 0;
            ViInt32 banks = 0;
            ViInt32 flags = -1;
            EXPECT_EQ(VI_SUCCESS, MorvnD1_getMemoryEx(handle, &high, &samples, &segments, &banks, &flags));
            return flags;
        };
        ASSERT_LE(MorvnD1_configMemoryEx(handle, 0, Samples, 1, KeepBanks, c.flags),
                  MORVANE_WARN_SETUP_ADAPTED);
        ASSERT_EQ(c.flags, flagsNow());
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttrOption(handle, "disableUpdate", 1));
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttributeString(handle, 0, "memoryUsage", c.waiting));
        EXPECT_LE(MorvnD1_configMemoryEx(handle, 0, Samples, 1, KeepBanks, c.flags),
                  MORVANE_WARN_SETUP_ADAPTED);
        EXPECT_EQ(c.flags, flagsNow()) << "at once";
        EXPECT_LE(Morvn_setAttrOption(handle, "disableUpdate", 0), MORVANE_WARN_SETUP_ADAPTED);
        EXPECT_EQ(c.flags, flagsNow()) << "after the update";
        Morvn_closeAll();
    }
}

// Three modules on the simulated bus become one instrument that acquires
// on every channel; with the bus unconnected each stays alone.
TEST_F(MorvnKX858EndToEnd, TheBusJoinsThreeModulesIntoOneInstrument)
{
    for (const auto& [options, instruments] : {std::pair<const char*, ViInt32>{"ZKBUSSIMNOCONNECT", 3},
                                               std::pair<const char*, ViInt32>{"ZKBUSSIM", 1}}) {
        Morvn_closeAll();
        DDrMgrDelete();
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions(options));
        EXPECT_EQ(instruments, DefineThreeModules()) << options;
    }
    ViInt32 modules = 0;
    const ViSession handle = OpenFirstInstrument(&modules);
    EXPECT_EQ(3, modules);
    ASSERT_NO_FATAL_FAILURE(AcquireAndReadEveryChannel(handle));
}

// Eight modules in a modelled crate: the first six sit in the slots of one
// crate whose positions leave a gap, so the chain the search finds there is
// refused as not contiguous; the last two sit side by side in the next
// crate. The refusal is answered, and the search goes on: the rest of the
// first crate stays alone, the two of the next crate become one instrument,
// and the count of every instrument is written.
TEST_F(MorvnKX858EndToEnd, AChainRefusedInOneCrateLeavesTheNextCrateToBeJoined)
{
    ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("ZKBUSSIMYF383"));
    for (int32_t module = 0; module < 8; ++module) {
        Open("PCI::KX858::PHYSICALONLY");
    }
    ViInt32 count = -1;
    EXPECT_EQ(MORVANE_ERROR_MODULES_NOT_CONTIGUOUS, MorvnD1_multiInstrAutoDefine("", &count));
    ASSERT_EQ(7, count);
    std::vector<ViInt32> modules;
    for (ViInt32 index = 0; index < count; ++index) {
        ViSession handle = 0;
        const std::string resource = "PCI::INSTR" + std::to_string(index);
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, "Cal=0,NoSleep=1", &handle));
        ViInt32 joined = 0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(handle, "NbrModulesInInstrument", &joined));
        modules.push_back(joined);
    }
    std::sort(modules.begin(), modules.end());
    EXPECT_EQ((std::vector<ViInt32>{1, 1, 1, 1, 1, 1, 2}), modules);
}

// The bus's board configuration, whose making finds no memory once: the
// search for the connected modules stops after it has made their boards.
TRcBoardZkbus2::BoardConfHook g_madeConf = nullptr;
bool g_confRunsOutOfMemory = false;

TRcBoardConfA* ConfRunningOutOfMemoryOnce(const TRcDesc& desc, const UTlIniFile& iniFile, UTlAttrList& list)
{
    if (std::exchange(g_confRunsOutOfMemory, false)) {
        throw std::bad_alloc();
    }
    return g_madeConf(desc, iniFile, list);
}

// A join whose search of the bus runs out of memory answers so, and leaves
// the modules as they were: the next join makes the one instrument of all
// three, and the close-all frees them.
TEST_F(MorvnKX858EndToEnd, AJoinThatRunsOutOfMemoryInTheBusSearchLeavesTheModulesToTheNext)
{
    ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("ZKBUSSIM"));
    for (int32_t module = 0; module < 3; ++module) {
        Open("PCI::KX858::PHYSICALONLY");
    }
    g_madeConf = TRcBoardZkbus2::GetBoardConfHook();
    ASSERT_NE(nullptr, g_madeConf);
    TRcBoardZkbus2::SetBoardConfHook(&ConfRunningOutOfMemoryOnce);
    g_confRunsOutOfMemory = true;
    ViInt32 count = 0;
    const ViStatus failed = MorvnD1_multiInstrAutoDefine("", &count);
    TRcBoardZkbus2::SetBoardConfHook(g_madeConf);
    EXPECT_FALSE(g_confRunsOutOfMemory);
    EXPECT_EQ(MORVANE_ERROR_OUT_OF_MEMORY, failed) << std::hex << failed;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_multiInstrAutoDefine("", &count));
    EXPECT_EQ(1, count);
    ViInt32 modules = 0;
    OpenFirstInstrument(&modules);
    EXPECT_EQ(3, modules);
    EXPECT_EQ(VI_SUCCESS, Morvn_closeAll());
}

// The external inputs of a joined instrument count on past -2 module after
// module: each of them answers its device type as the first module's do,
// and only the number past the last one names no input.
TEST_F(MorvnKX858EndToEnd, EveryModulesExternalInputsAnswerTheirDeviceType)
{
    ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("ZKBUSSIM"));
    ASSERT_EQ(1, DefineThreeModules());
    ViSession handle = 0;
    ASSERT_EQ(VI_SUCCESS,
              MorvnD1_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0,NoSleep=1", &handle));
    ViInt32 inputs = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(handle, "NbrExternalTriggers", &inputs));
    ASSERT_EQ(6, inputs);
    for (ViInt32 input = -1; input >= -inputs; --input) {
        ViInt32 type = -1;
        EXPECT_EQ(VI_SUCCESS, Morvn_getChanDevType(handle, input, &type)) << input;
        EXPECT_EQ(1, type) << input;
        // The trigger functions reach the same input under that number.
        ViInt32 coupling = 0;
        ViInt32 slope = 0;
        ViReal64 level1 = 0.0;
        ViReal64 level2 = 0.0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getTrigSource(handle, input, &coupling, &slope, &level1, &level2))
            << input;
    }
    ViInt32 none = -1;
    EXPECT_EQ(VI_ERROR_PARAMETER2, Morvn_getChanDevType(handle, -inputs - 1, &none));
    EXPECT_EQ(VI_ERROR_PARAMETER2, Morvn_getChanDevType(handle, 0, &none));
}

// A bank acquisition (mode flag 10, two banks) on a simulated module
// hands its banks back one after the other until it is stopped; the stop
// ends it as it ends any acquisition, and the next one starts anew.
TEST_F(MorvnKX858EndToEnd, AStopEndsABankAcquisition)
{
    const ViSession handle = Open("PCI::KX858");
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, 0, 0, 10));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMemoryEx(handle, 0, Samples, 1, 2, 0));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << "acquisition " << run);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_freeBank(handle, 0));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(handle));

        ViBoolean done = VI_FALSE;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
        EXPECT_EQ(VI_TRUE, done);
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_freeBank(handle, 0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(handle));
        ViInt32 state = -1;
        ViBoolean locked = VI_TRUE;
        ViInt32 unused = 0;
        ASSERT_EQ(VI_SUCCESS, Morvn_getState(handle, &state, &locked, &unused));
        EXPECT_EQ(MvAcqStopped, state);
    }
    // Stopped, the instrument takes another mode.
    EXPECT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, 0, 0, 0));
}

// Reading the state of a bank acquisition on a simulated module, or asking
// for what needs the acquisition ended, leaves it running: the banks are
// still waited for and handed back, a calibration is refused, and only the
// stop ends it.
TEST_F(MorvnKX858EndToEnd, TheStateOfABankAcquisitionIsReadWithoutEndingIt)
{
    const ViSession handle = Open("PCI::KX858");
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, 0, 0, 10));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMemoryEx(handle, 0, Samples, 1, 2, 0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ViInt32 state = -1;
    ViBoolean locked = VI_TRUE;
    ViInt32 unused = 0;
    for (int bank = 0; bank < 3; ++bank) {
        SCOPED_TRACE(testing::Message() << "bank " << bank);
        ASSERT_EQ(VI_SUCCESS, Morvn_getState(handle, &state, &locked, &unused));
        EXPECT_NE(MvAcqDone, state);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getAcqStatus(handle, &state, &locked, &unused));
        EXPECT_NE(MvAcqDone, state);
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_RUNNING, MorvnD1_calibrate(handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        ViBoolean done = VI_FALSE;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
        EXPECT_EQ(VI_TRUE, done);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_freeBank(handle, 0));
    }
    ASSERT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(handle));
    ASSERT_EQ(VI_SUCCESS, Morvn_getState(handle, &state, &locked, &unused));
    EXPECT_EQ(MvAcqStopped, state);
}

// The segments acquired so far: none while an acquisition waits for its
// trigger and none once the user stopped it before any came (the
// sync-bus-1 module's controller takes its stop back by one), all of them
// once it ended. The simulated memory controllers count no segment of their
// own; their counters were read as millions of segments.
TEST_F(MorvnKX858EndToEnd, TheAcquiredSegmentsAreThoseOfTheAcquisitionSoFar)
{
    struct Case
    {
        const char* model;
        ViInt32 running;
        ViInt32 stopped;
    };
    constexpr ViInt32 Segments = 3;
    for (const Case& c :
         {Case{"KX858", 0, 0}, Case{"KX808", 0, 0}, Case{"KV3966", 0, 0}, Case{"KX823", 0, -1}}) {
        SCOPED_TRACE(c.model);
        const ViSession handle = Open(std::string("PCI::") + c.model);
        ASSERT_LE(MorvnD1_configMemory(handle, Samples, Segments), MORVANE_WARN_SETUP_ADAPTED);
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttributeDouble(handle, 0, "simTrigRate", 0.0));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        ViInt32 acquired = -7;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_reportNbrAcquiredSegments(handle, &acquired));
        EXPECT_EQ(c.running, acquired) << "running";
        ASSERT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_reportNbrAcquiredSegments(handle, &acquired));
        EXPECT_EQ(c.stopped, acquired) << "stopped";

        ASSERT_EQ(VI_SUCCESS, Morvn_setAttributeDouble(handle, 0, "simTrigRate", 1000.0));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_reportNbrAcquiredSegments(handle, &acquired));
        EXPECT_EQ(Segments, acquired) << "ended";
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

} // namespace kx858_e2e

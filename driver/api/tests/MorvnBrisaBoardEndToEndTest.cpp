// A simulated Brisa module ("PCI::R3659E663") driven through the C interface
// as a client program does, with the family's instrument over the Brisa
// board: acquired, waited for, read in the digitizer mode,
// calibrated, asked for its information keys and its service tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrSettlingTime.h"
#include "DDrManager.h"
#include "FailingAllocationsScope.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcBoardBrisa.h"
#include "TRcAveragerCntrlBrisa.h"
#include "TRcBoardReadBrisa.h"
#include "TRcCalFlags.h"
#include "TRcChanConf.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcInstr.h"
#include "TRcLUVSetup.h"
#include "TestRcReadout.h"
#include "TestTraceFile.h"

namespace brisa_board_e2e {

constexpr const char* Options = "simulate=1,CalSim=1,Cal=0,NoSleep=1";
constexpr ViInt32 Samples = 256;

class MorvnBrisaBoardEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.emplace();
        MvDrvLibrary::Register();
        const ViStatus opened =
            MorvnD1_InitWithOptions("PCI::R3659E663", VI_FALSE, VI_FALSE, Options, &m_handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        ASSERT_NE(m_handle, 0u);
    }
    void TearDown() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.reset();
    }
    void Acquire()
    {
        ASSERT_LE(MorvnD1_configMemory(m_handle, Samples, 1), MORVANE_WARN_SETUP_ADAPTED);
        // The module is not calibrated (Cal=0): a warning.
        const ViStatus acquired = MorvnD1_acquire(m_handle);
        ASSERT_TRUE(acquired == VI_SUCCESS || acquired == MORVANE_WARN_NOT_CALIBRATED)
            << std::hex << acquired;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
    }

    // The instrument behind the handle and its board.
    TRcInstr& Instrument()
    {
        DDrInstr* instrument = DDrMgr()->GetDDrP(m_handle);
        DDrMgr()->ReleaseDDrP(instrument);
        return dynamic_cast<TRcInstr&>(*instrument);
    }
    TRcBoardBrisa& Board() { return dynamic_cast<TRcBoardBrisa&>(*Instrument().GetMasterP()); }
    // What a full load of the user setup does after it, straight on the
    // board.
    int32_t LoadUserSetup()
    {
        TRcInstr& instrument = Instrument();
        DDrSettlingTime settling;
        TRcBoard::AfterLoadType after = TRcBoard::AfterLoadNothing;
        EXPECT_LT(Board()
                      .LoadFull(instrument.GetSetupP(TRcInstr::SetupUser), instrument.GetBoardConf(),
                                &settling, nullptr, &after)
                      .GetSeverity(),
                  2);
        return after;
    }
    // The converters and the mask of the calibration measures' combination.
    std::array<int32_t, 2> MeasuresCombination()
    {
        std::array<int32_t, 2> combination{-1, -1};
        Board().GetMeasures()->GetLUVSetup()->GetChannelCombination(&combination[0], &combination[1]);
        return combination;
    }

    std::optional<TestTraceFile> m_trace;
    ViSession m_handle = 0;
};

TEST_F(MorvnBrisaBoardEndToEnd, OpensAcquiresAndWaits)
{
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(m_handle, &channels));
    EXPECT_EQ(channels, 2);
    ASSERT_NO_FATAL_FAILURE(Acquire());
    ViBoolean done = VI_FALSE;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(m_handle, &done));
    EXPECT_EQ(done, VI_TRUE);
}

TEST_F(MorvnBrisaBoardEndToEnd, InformationKeysOfTheBoard)
{
    ViInt32 function = -1;
    EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(m_handle, "MAINFIRMWAREFUNCTION", &function));
    EXPECT_GE(function, 0);
    EXPECT_LE(function, 31);
    ViInt32 temperature = -1000;
    EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(m_handle, "TEMPERATURE", &temperature));
    EXPECT_GT(temperature, -100);
}

// The next external sampling frequencies the timebase answers are ones the
// module runs at when asked: at its top, 2 GHz on a 2 GHz clock, none lies
// above (the family's last sparsing step, twice the clock, is not usable).
TEST_F(MorvnBrisaBoardEndToEnd, TheNextExternalSamplingFrequenciesAreOnesTheModuleTakes)
{
    ASSERT_LE(MorvnD1_configExtClock(m_handle, 1, 0.0, 0, 2e9, 2e9), MORVANE_WARN_SETUP_ADAPTED);
    ViInt32 type = -1;
    ViReal64 threshold = 0.0;
    ViInt32 delay = 0;
    ViReal64 input = 0.0;
    ViReal64 sampling = 0.0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getExtClock(m_handle, &type, &threshold, &delay, &input, &sampling));
    ASSERT_EQ(1, type);
    ASSERT_EQ(2e9, sampling);
    for (const char* key : {"TBNXTEXTSFREQUP", "TBNXTEXTSFREQDN"}) {
        ViReal64 next = 0.0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(m_handle, key, &next)) << key;
        ASSERT_LE(MorvnD1_configExtClock(m_handle, 1, 0.0, 0, 2e9, next), MORVANE_WARN_SETUP_ADAPTED) << key;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getExtClock(m_handle, &type, &threshold, &delay, &input, &sampling));
        EXPECT_EQ(next, sampling) << key;
        ASSERT_LE(MorvnD1_configExtClock(m_handle, 1, 0.0, 0, 2e9, 2e9), MORVANE_WARN_SETUP_ADAPTED);
    }
    ViReal64 up = 0.0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(m_handle, "TBNXTEXTSFREQUP", &up));
    EXPECT_EQ(2e9, up);
}

// Each calibration succeeds (a warning at most); the module then acquires
// calibrated.
TEST_F(MorvnBrisaBoardEndToEnd, FastAndFullCalibrations)
{
    for (const ViInt32 type : {4, 0}) {
        const ViStatus calibrated = MorvnD1_calibrateEx(m_handle, type, 0, 0);
        EXPECT_GE(calibrated, VI_SUCCESS) << type << std::hex << " " << calibrated;
        EXPECT_LE(calibrated, MORVANE_WARN_SETUP_ADAPTED) << type << std::hex << " " << calibrated;
    }
    ASSERT_LE(MorvnD1_configMemory(m_handle, Samples, 1), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(m_handle));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
}

TEST_F(MorvnBrisaBoardEndToEnd, TheServiceTestsReachTheBoard)
{
    ViUInt32 position = 0;
    ViUInt32 value = 0;
    EXPECT_EQ(VI_SUCCESS, MorvnD1_testSRAM(m_handle, "BLOCK1DEV1", 0, 0x5A5A5A5A, &position, &value));
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              MorvnD1_testSRAM(m_handle, "TOR0", 0, 0, &position, &value));
    ViInt32 result1 = 0;
    ViInt32 result2 = 0;
    // The module has no memory option.
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              MorvnD1_testDDrMemory(m_handle, "TOR0", 0, 0, 0, 0, &result1, &result2));
    std::array<ViInt32[9], 8> windows{};
    std::array<MvTOR166CaptureMarginInfo, 16> margins{};
    EXPECT_EQ(VI_SUCCESS, MorvnD1_testAdcCaptureWindow(m_handle, "TOR0", windows.data(), margins.data()));
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              MorvnD1_testAdcCaptureWindow(m_handle, "TOR1", windows.data(), margins.data()));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_adjustTorAdcCapture(m_handle, "TOR0"));
    ViInt32 out = -1;
    ViReal64 outValue = -1.0;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, MorvnD1_readTestCalParam(m_handle, 1, 10, 0, 0.0, 0, 0, 1, 1, 0,
                                                                    2.5e-10, 0, 0, &out, &outValue));
    EXPECT_EQ(out, 0);
    ViReal64 x = 0.0;
    ViReal64 y = 0.0;
    EXPECT_EQ(VI_ERROR_PARAMETER3, MorvnD1_readTestCalCurve(m_handle, 1, 2, 0, 0.0, 0, 0, 1, 1, 0, 2.5e-10, 0,
                                                            0, 0, 0.0, 0.0, &x, &y));
    ASSERT_NO_FATAL_FAILURE(Acquire());
}

// The calibration-parameter test on the calibration setups: the sampling
// interval must be one the setup takes; an ADC that feeds no channel is
// refused; selector 5 answers the converters' sampling period.
TEST_F(MorvnBrisaBoardEndToEnd, CalibrationParameterTestsByType)
{
    struct Case
    {
        ViInt32 selector;
        ViInt32 adc;
        ViReal64 interval;
        ViStatus code;
    };
    const Case cases[] = {
        {5, 0, 5e-10, VI_SUCCESS},
        {5, 0, 3.3e-10, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
        {2, 7, 5e-10, MORVANE_ERROR_PARAMETER10},
        {2, -1, 5e-10, MORVANE_ERROR_PARAMETER10},
        {10, 0, 5e-10, MORVANE_ERROR_NOT_SUPPORTED},
        {11, 0, 5e-10, VI_SUCCESS},
        {-3, 0, 5e-10, VI_SUCCESS},
    };
    for (const Case& c : cases) {
        ViInt32 out = -1;
        ViReal64 value = -1.0;
        EXPECT_EQ(c.code, MorvnD1_readTestCalParam(m_handle, 1, c.selector, 0, 0.0, 0, 0, 1, 1, c.adc,
                                                   c.interval, 0, 0, &out, &value))
            << c.selector << " " << c.interval;
        if (c.selector == 5) {
            if (c.code == VI_SUCCESS) {
                EXPECT_GE(value, c.interval);
            } else {
                EXPECT_EQ(value, -1.0);
            }
        }
    }
    ASSERT_NO_FATAL_FAILURE(Acquire());
}

// The samples follow the file's, from wherever the record starts in it.
void ExpectFileOrder(const ViInt8* codes, ViInt32 count, const char* what)
{
    const auto& file = TestTraceFile::Codes;
    const auto* const first = std::find(std::begin(file), std::end(file), codes[0]);
    ASSERT_NE(std::end(file), first) << what << " " << static_cast<int32_t>(codes[0]);
    const auto offset = first - std::begin(file);
    for (ViInt32 i = 0; i < count; ++i) {
        ASSERT_EQ(file[(offset + i) % std::size(file)], codes[i]) << what << " sample " << i;
    }
}

MvReadParameters Request(MvReadType type, MvReadDataMode mode, ViInt32 segments, ViInt32 samples,
                         size_t bytes)
{
    MvReadParameters request = TestRcReadout::Request(type, mode, segments, samples);
    request.dataArraySize = static_cast<ViInt32>(bytes);
    request.segDescArraySize =
        segments * static_cast<ViInt32>(mode == ReadModeSeqRawW ? sizeof(MvSegmentDescriptorRaw)
                                                                : sizeof(MvSegmentDescriptor));
    return request;
}

// Digitizer-mode reads of one segment (8-bit codes, the module's, and
// volts), of a sequence and of the raw memory image. Without DDR memory the
// module keeps one segment.
TEST_F(MorvnBrisaBoardEndToEnd, ReadsOfTheDigitizerModeFollowTheFile)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    ViInt32 kept = 0;
    ViInt32 segments = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getMemory(m_handle, &kept, &segments));
    ASSERT_GT(kept, 0);
    ASSERT_GT(segments, 0);

    // A sequence array holds room for the alignment of every segment.
    std::vector<ViInt8> codes((static_cast<size_t>(kept) + 1024) * static_cast<size_t>(segments));
    std::vector<MvSegmentDescriptor> segDescs(static_cast<size_t>(segments));
    MvDataDescriptor descriptor{};
    MvReadParameters one = Request(ReadInt8, ReadModeStdW, 1, kept, codes.size());
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(m_handle, 1, &one, codes.data(), &descriptor, segDescs.data()));
    ASSERT_EQ(descriptor.nbrReturnedSamples, kept);
    ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(codes.data() + descriptor.indexFirstPoint, kept, "segment"));
    std::vector<ViReal64> volts(static_cast<size_t>(kept) + 64);
    MvDataDescriptor real{};
    MvReadParameters inVolts = Request(ReadReal64, ReadModeStdW, 1, kept, volts.size() * sizeof(ViReal64));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(m_handle, 1, &inVolts, volts.data(), &real, segDescs.data()));
    ASSERT_EQ(real.nbrReturnedSamples, kept);
    for (ViInt32 i = 0; i < kept; ++i) {
        ASSERT_DOUBLE_EQ(descriptor.vGain * codes[static_cast<size_t>(descriptor.indexFirstPoint + i)] -
                             descriptor.vOffset,
                         volts[static_cast<size_t>(real.indexFirstPoint + i)])
            << "sample " << i;
    }

    MvReadParameters sequence = Request(ReadInt8, ReadModeSeqW, segments, kept, codes.size());
    ASSERT_EQ(VI_SUCCESS,
              MorvnD1_readData(m_handle, 1, &sequence, codes.data(), &descriptor, segDescs.data()));
    ASSERT_EQ(descriptor.nbrReturnedSegments, segments);
    for (ViInt32 g = 0; g < segments; ++g) {
        ASSERT_NO_FATAL_FAILURE(
            ExpectFileOrder(codes.data() + descriptor.indexFirstPoint + g * kept, kept, "sequence segment"));
    }

    std::vector<MvSegmentDescriptorRaw> raw(static_cast<size_t>(segments));
    MvReadParameters image = Request(ReadInt8, ReadModeSeqRawW, segments, kept, codes.size());
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(m_handle, 1, &image, codes.data(), &descriptor, raw.data()));
    EXPECT_EQ(descriptor.indexFirstPoint, -1);
    EXPECT_EQ(descriptor.nbrReturnedSegments, segments);
}

// Reads of one to five samples into arrays of exactly that size: whatever
// the transfer moves stays inside (the sanitizers watch).
TEST_F(MorvnBrisaBoardEndToEnd, TheShortestArraysStayInside)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    for (ViInt32 samples = 1; samples <= 5; ++samples) {
        MvSegmentDescriptor segment{};
        MvDataDescriptor descriptor{};
        std::vector<ViReal64> volts(static_cast<size_t>(samples));
        MvReadParameters request =
            Request(ReadReal64, ReadModeStdW, 1, samples, volts.size() * sizeof(ViReal64));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_readData(m_handle, 1, &request, volts.data(), &descriptor, &segment))
            << samples;
        EXPECT_EQ(descriptor.nbrReturnedSamples, samples);
        // Codes land where the transfer puts them: an array without room
        // for the alignment is refused.
        std::vector<ViInt8> codes(static_cast<size_t>(samples));
        MvReadParameters narrow = Request(ReadInt8, ReadModeStdW, 1, samples, codes.size());
        EXPECT_EQ(MORVANE_ERROR_DATA_ARRAY,
                  MorvnD1_readData(m_handle, 1, &narrow, codes.data(), &descriptor, &segment))
            << samples;
    }
}

// A calibration that calibrated, and a calibration-curve test, leave the
// clock to be restarted and the capture adjusted at the next full load; the
// curve test gives the combination back.
TEST_F(MorvnBrisaBoardEndToEnd, CalibrationsAndCurveTestsRestartTheClock)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    EXPECT_EQ(LoadUserSetup(), TRcBoard::AfterLoadStart);
    // Outside the instrument's calibration frame the fast calibration runs
    // but does not succeed; it calibrated all the same.
    bool calibrated = false;
    Board().Calibrate_Child(TRcCalFlags(4, 0, 0, nullptr), Instrument().GetBoardConf(), calibrated);
    EXPECT_TRUE(calibrated);
    EXPECT_EQ(LoadUserSetup(), TRcBoard::AfterLoadCaptureAdjusted);
    EXPECT_EQ(LoadUserSetup(), TRcBoard::AfterLoadStart);

    const std::array<int32_t, 2> combination = MeasuresCombination();
    // Room for what the curves write: the points, or the converters'
    // delays after two words.
    std::array<ViReal64, 64> x{};
    std::array<ViReal64, 64> y{};
    for (const ViInt32 kind : {2, 0, 1}) {
        MorvnD1_readTestCalCurve(m_handle, 1, kind, 0, 0.0, 0, 0, 2, 3, 0, 5e-10, 0, 0, 4, 0.0, 0.0, x.data(),
                                 y.data());
        EXPECT_EQ(MeasuresCombination(), combination) << kind;
        EXPECT_EQ(LoadUserSetup(), TRcBoard::AfterLoadCaptureAdjusted) << kind;
    }
    EXPECT_EQ(LoadUserSetup(), TRcBoard::AfterLoadStart);
}

// A curve test cut short by an exception (out of memory), whichever
// allocation fails, gives the combination back and leaves the clock to be
// restarted and the capture adjusted, as a test that ends does.
TEST_F(MorvnBrisaBoardEndToEnd, CurveTestsThatRunOutOfMemoryRestartTheClock)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    EXPECT_EQ(LoadUserSetup(), TRcBoard::AfterLoadStart);
    const std::array<int32_t, 2> combination = MeasuresCombination();
    std::array<ViReal64, 64> x{};
    std::array<ViReal64, 64> y{};
    const TRcChanDesc& channel = *Board().GetDigChanDesc(0);
    for (const int32_t kind : {0, 1}) {
        long runs = 0;
        // The failures spread over the whole test.
        for (long number = 1;; number += 1 + number / 8) {
            {
                const failing_allocations::FailingAllocations failing(number, true);
                try {
                    Board().TestCalCurve(channel, kind, 0, 0.0, 0, 0, 2, 3, 0, 5e-10, 0, 0, 4, 0.0, 0.0,
                                         x.data(), y.data());
                } catch (const std::bad_alloc&) {
                }
            }
            if (!failing_allocations::failed) {
                break;
            }
            ++runs;
            EXPECT_EQ(MeasuresCombination(), combination) << kind << ", allocation " << number;
            EXPECT_EQ(LoadUserSetup(), TRcBoard::AfterLoadCaptureAdjusted)
                << kind << ", allocation " << number;
        }
        EXPECT_GT(runs, 10) << kind;
    }
}

// A calibration-parameter test runs on the combination it names. Cut short
// by an exception (out of memory), whichever allocation fails, it gives the
// measures their own combination back, which the copy of the user's
// settings before a calibration leaves as it finds it.
TEST_F(MorvnBrisaBoardEndToEnd, ParameterTestsThatRunOutOfMemoryGiveTheCombinationBack)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    const std::array<int32_t, 2> combination = MeasuresCombination();
    const TRcChanDesc& channel = *Board().GetDigChanDesc(0);
    // The converters' sampling period, an offset, a converter's and a
    // mezzanine's parameter.
    for (const int32_t kind : {5, 0, 2, 6}) {
        long runs = 0;
        for (long number = 1;; number += 1 + number / 8) {
            {
                const failing_allocations::FailingAllocations failing(number, true);
                try {
                    int32_t out = 0;
                    double value = 0.0;
                    Board().TestCalParam(channel, kind, MvFixedFS{}, 0.0, MvBandWidthLimit{}, 0, 2, 3, 0,
                                         5e-10, 0, 0, &out, &value);
                } catch (const std::bad_alloc&) {
                }
            }
            if (!failing_allocations::failed) {
                break;
            }
            ++runs;
            // A giving back whose own update failed is made coherent by the
            // update that comes before any use of the setup.
            Board().GetMeasures()->GetLUVSetup()->Update();
            EXPECT_EQ(MeasuresCombination(), combination) << kind << ", allocation " << number;
        }
        EXPECT_GT(runs, 5) << kind;
    }
}

// Below the instrument: averaged blocks of 32-bit words come from the
// firmware's buffer in whole 8-byte words, starting where the buffer's
// simulated ramp starts, into arrays at either alignment of exactly the
// size the read-out asks for; descriptors and counts of the digitizer mode.
TEST_F(MorvnBrisaBoardEndToEnd, AveragedBlocksDescriptorsAndCountsBelowTheInstrument)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    TRcInstr& instrument = Instrument();
    TRcBoardReadBrisa& reader = *Board().GetBoardRead();
    const TRcInstrSetup& setup = *instrument.GetSetupP(TRcInstr::SetupUser);
    const TRcChanDesc& channel = *Board().GetDigChanDesc(0);
    const TRcChanConf conf{};
    for (const ViInt32 samples : {1, 2, 7, 64}) {
        for (const size_t lead : {size_t{0}, size_t{1}}) {
            // The array the read-out asks for, 8 bytes and the samples, ends
            // where the allocation ends; it starts at 0 or at 4 modulo 8.
            std::vector<uint32_t> storage(lead + static_cast<size_t>(samples) + 2);
            uint32_t* const data = storage.data() + lead;
            const int64_t bytes = 8 + 4 * static_cast<int64_t>(samples);
            int8_t* first = nullptr;
            ASSERT_EQ(VI_SUCCESS,
                      reader
                          .ReadAverage(setup, instrument.GetStateMachine(), channel, conf, ReadModeAvgW,
                                       ReadInt32, 0, 0, 0, samples, data, bytes, &first, nullptr)
                          .GetCode())
                << samples << " at " << lead;
            ASSERT_NE(first, nullptr);
            const auto* words = reinterpret_cast<const uint32_t*>(first);
            ASSERT_GE(first, reinterpret_cast<int8_t*>(data));
            for (ViInt32 i = 1; i < samples; ++i) {
                ASSERT_EQ(words[i], words[0] + static_cast<uint32_t>(i)) << samples << " at " << lead;
            }
        }
    }
    // The module loaded the digitizer mode: no averaged descriptors.
    std::array<TRcAveragerSegDescBrisa, 4> descriptors{};
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              reader.ReadDescAvg(setup, instrument.GetStateMachine(), 1, 0, 4, descriptors.data()).GetCode());
    int32_t segments = -1;
    EXPECT_EQ(
        VI_SUCCESS,
        reader.GetNbrAcquiredSegments(setup, instrument.GetStateMachine(), channel, &segments).GetCode());
    EXPECT_EQ(segments, 1);
    int32_t triggers = -1;
    EXPECT_EQ(
        VI_SUCCESS,
        reader.GetNbrTriggersInSeg(0, setup, instrument.GetStateMachine(), channel, &triggers).GetCode());
    EXPECT_EQ(triggers, 1);
}

} // namespace brisa_board_e2e

#include "FailingAllocationsScope.h"
#include "HQ896ControlsRig.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcAveragerCntrlLikeHQ896.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace hq896_cntrl_test {

using Trace = HQ896ControlsRig::Trace;
using Cntrl = TRcAveragerCntrlLikeHQ896;

constexpr uint32_t multiAccess = 0x318;

class HQ896Rig : public HQ896ControlsRig, public ::testing::Test
{
protected:
    explicit HQ896Rig(int32_t fpgas = 1, int32_t digMux = 2) : HQ896ControlsRig(fpgas, digMux)
    {
        Combine(1, 3);
    }

    void Load(Cntrl& cntrl) { cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq); }
    // The load's writes of one register on every FPGA, FPGA 0 first.
    std::vector<uint32_t> Written(Cntrl& cntrl, int32_t number)
    {
        Load(cntrl);
        std::vector<uint32_t> values;
        for (int32_t fpga = 0; fpga < desc.GetNbrLogDevs(0); ++fpga) {
            values.push_back(Last(fpga, number));
        }
        return values;
    }
};

class HQ896TwoFpgaRig : public HQ896Rig
{
protected:
    HQ896TwoFpgaRig() : HQ896Rig(2, 1) {}
};

TEST_F(HQ896Rig, AveragingSetupWritesItsRegistersInOrder)
{
    Mode(TRcDescBoardA::AcqAverager);
    Set("NbrSamples", 1000);
    Set("NbrSegments", 3);
    Set("NbrWaveforms", 10);
    Set("NbrRoundRobins", 2);
    Set("StartDelay", 64);
    Set("StopDelay", 32);
    Set("TrigResync", 1);
    Set("ContinuousAccu", 1);
    Set("TimeStampClock", 1);
    Set("MarkerLatchMode", 1);
    Cntrl cntrl(&board, desc, &device.GetControl());
    device.TakeTrace();
    Load(cntrl);

    ASSERT_EQ(Get("NbrSamples"), 1000);
    // Resync, both inputs used, command 1, time-stamp clock, marker latch.
    const uint32_t word = 1u << 4 | 1u << 14 | 1u << 17 | 1u << 26 | 1u << 30;
    EXPECT_EQ(cntrl.GetCtrlWord(0), word);
    const Trace expected{W(0, 30, 0),
                         W(0, 50, 1 | 1u << 3),
                         W(0, 31, 0),
                         W(0, 10, word),
                         W(0, 22, 0),
                         W(0, 51, static_cast<uint32_t>(Get("NbrRoundRobins") - 1)),
                         W(0, 52, static_cast<uint32_t>(Get("NbrSegments") - 1)),
                         W(0, 57, 0xF1),
                         W(0, 58, 0x71),
                         W(0, 59, 0x72),
                         W(0, 53, static_cast<uint32_t>(Get("NbrWaveforms") - 1)),
                         W(0, 54, static_cast<uint32_t>(Get("StartDelay") / 2)),
                         W(0, 55, 499),
                         W(0, 56, static_cast<uint32_t>(Get("StopDelay") / 2))};
    EXPECT_EQ(Writes(), expected);
    EXPECT_EQ(cntrl.GetADCsPerSignal(), 2);
    EXPECT_EQ(cntrl.GetTimeStampPeriod(), 100000);
    EXPECT_EQ(cntrl.GetAccumulatedTriggers(), int64_t{Get("NbrRoundRobins")} * Get("NbrWaveforms"));

    // Outside averaging the time-stamp clock and marker latch are not coded.
    Mode(TRcDescBoardA::AcqDigitizer);
    EXPECT_EQ(Written(cntrl, 10), std::vector<uint32_t>{1u << 4 | 1u << 14 | 1u << 17});
    EXPECT_EQ(Last(0, 50), 1u << 3);
    EXPECT_EQ(cntrl.GetTimeStampPeriod(), 30000);
}

TEST_F(HQ896Rig, DitherRangeSetsItsBitsOnlyWhenPositive)
{
    Cntrl cntrl(&board, desc, &device.GetControl());
    for (const auto& [range, bits] : {std::pair{0, 0u}, {5, 1u << 8 | 5u << 10}}) {
        Set("DitherRange", range);
        EXPECT_EQ(Written(cntrl, 10)[0] & 0x3F00, bits) << range;
    }
}

TEST_F(HQ896TwoFpgaRig, ChannelsAreServedByFpgasCountedFromTheLast)
{
    Mode(TRcDescBoardA::AcqAverager);
    Set("InvertData", 1, 1);
    Set("HistoTDCEnable", 1, 2);
    Set("TDCMinTOT", 3, 2);
    Set("TDCHistogramIncrement", 1, 2);
    Combine(1, 3);
    Cntrl cntrl(&board, desc, &device.GetControl());
    // Channel 1 is FPGA 1, channel 2 FPGA 0; an increment marks bit 1 too.
    const uint32_t histogram = static_cast<uint32_t>(Get("TDCMinTOT", 2) - 1) << 5 |
                               static_cast<uint32_t>(Get("TDCHistogramIncrement", 2) & 3) << 13 | 2u;
    EXPECT_EQ(Written(cntrl, 30), (std::vector<uint32_t>{histogram, 1}));
    // Both channels used; FPGA 1 carries its index in bits 22-23.
    const uint32_t word = 1u << 17 | 1u << 14;
    EXPECT_EQ(Written(cntrl, 10), (std::vector<uint32_t>{word, word | 1u << 22}));
}

TEST_F(HQ896TwoFpgaRig, TwoConvertersPerChannelTakeTheOtherFpgasWords)
{
    Mode(TRcDescBoardA::AcqAverager);
    Set("InvertData", 1, 1);
    Set("P1Control", 1);
    Combine(2, 1);
    Cntrl cntrl(&board, desc, &device.GetControl());
    EXPECT_EQ(Written(cntrl, 30), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(Last(0, 22), 1u);
    EXPECT_EQ(Last(0, 10) & (1u << 20 | 3u << 14), 1u << 20);
    // The memory words come from the second digitizer.
    EXPECT_EQ(Last(0, 58), 0x81u);
    EXPECT_EQ(Last(1, 59), 0x82u);
    EXPECT_EQ(cntrl.GetADCsPerSignal(), 2);
}

TEST_F(HQ896TwoFpgaRig, MarkerControlsGiveTheirCodes)
{
    struct Case
    {
        int32_t p1;
        int32_t p2;
        uint32_t fpga0;
        uint32_t fpga1;
    };
    Cntrl cntrl(&board, desc, &device.GetControl());
    for (const Case& c : {Case{1, 0, 0, 1}, Case{2, 0, 1, 0}, Case{3, 4, 0x201, 0x201}, Case{5, 6, 0x2203, 3},
                          Case{0, 2, 0x100, 0}}) {
        Set("P1Control", c.p1);
        Set("P2Control", c.p2);
        ASSERT_EQ(Get("P1Control") * 10 + Get("P2Control"), c.p1 * 10 + c.p2);
        EXPECT_EQ(Written(cntrl, 22), (std::vector<uint32_t>{c.fpga0, c.fpga1})) << c.p1 << " " << c.p2;
    }
}

TEST_F(HQ896Rig, OneFpgaMarkerCodes)
{
    Cntrl cntrl(&board, desc, &device.GetControl());
    for (const auto& [value, code] : {std::pair{0, 0u}, {1, 1u}, {3, 1u}, {4, 2u}, {5, 3u}, {6, 0x22u}}) {
        Set("P1Control", value);
        Set("P2Control", value);
        EXPECT_EQ(Written(cntrl, 22)[0], code | code << 8) << value;
    }
}

TEST_F(HQ896Rig, SegmentDescriptorsScaleTheirCountByThePeriod)
{
    Mode(TRcDescBoardA::AcqAverager);
    Set("TimeStampClock", 1);
    Cntrl cntrl(&board, desc, &device.GetControl());
    Load(cntrl);
    std::vector<uint32_t> words(2 * 16, 0);
    words[1] = 3;
    words[3] = 0xABCD;
    words[16 + 1] = 5;
    words[16 + 2] = 1;
    device.Script(Address(0, 0), words);
    device.TakeTrace();
    MvSegmentDescriptorAvg records[2] = {};
    EXPECT_EQ(cntrl.ReadSegDesc(Chan(0), 2, 2, records), 0);
    EXPECT_EQ(records[0].timeStampLo, 300000u);
    EXPECT_EQ(records[0].avgSegmentInfo, 0xABCDu);
    const uint64_t second = ((uint64_t{1} << 32) + 5) * 100000;
    EXPECT_EQ(records[1].timeStampLo, static_cast<uint32_t>(second));
    EXPECT_EQ(records[1].timeStampHi, static_cast<uint32_t>(second >> 32));
    const Trace expected{W(0, 2, 1), W(0, 1, 2 << 6), Line("W %04X %08X", multiAccess, 0x30000),
                         Line("read %04X %u", Address(0, 0), 32), Line("W %04X %08X", multiAccess, 0)};
    Trace trace;
    for (const std::string& line : device.TakeTrace()) {
        if (line.rfind("W ", 0) == 0 || line.rfind("read ", 0) == 0) {
            trace.push_back(line);
        }
    }
    EXPECT_EQ(trace, expected);
}

TEST_F(HQ896Rig, AveragedReadsAddressByReadMode)
{
    struct Case
    {
        signed char kind;
        uint32_t mode;
        uint32_t address;
        int32_t words;
    };
    Set("NbrSamples", 1000);
    Cntrl cntrl(&board, desc, &device.GetControl());
    Load(cntrl);
    const auto samples = static_cast<uint32_t>(Get("NbrSamples"));
    std::vector<uint32_t> data(64);
    for (const Case& c :
         {Case{0, 0x100, 4 * (3 + 2 * samples), 64}, Case{5, 0x300, 2 * (3 + 2 * samples), 32},
          Case{6, 0x200, 2 * (3 + 2 * samples), 32}}) {
        device.TakeTrace();
        EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, Chan(0), 2, 3, 64, data.data(), timer, c.kind),
                  static_cast<int32_t>(cntrl.GetAccumulatedTriggers()));
        const Trace trace = device.TakeTrace();
        EXPECT_EQ(device.LastWritten(Address(0, 2)), c.mode);
        EXPECT_EQ(device.LastWritten(Address(0, 1)), c.address) << int{c.kind};
        EXPECT_NE(std::find(trace.begin(), trace.end(), Line("read %04X %u", Address(0, 0), c.words)),
                  trace.end());
        EXPECT_EQ(device.LastWritten(multiAccess), 0u);
    }
}

// A setup whose writes the module refused is not on the FPGAs: the load
// answers the refusal, for the board to load it whole again.
TEST_F(HQ896Rig, ASetupTheModuleRefusedAnswersTheRefusal)
{
    Mode(TRcDescBoardA::AcqAverager);
    Cntrl cntrl(&board, desc, &device.GetControl());
    device.FailRequest(0, MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq).GetCode(), VI_SUCCESS);
}

TEST_F(HQ896Rig, FailedTransfersAreAnsweredAndTheMemoryIsDeselected)
{
    Cntrl cntrl(&board, desc, &device.GetControl());
    uint32_t data[4] = {};
    MvSegmentDescriptorAvg records[1] = {};
    device.FailRequest(1, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, Chan(0), 0, 0, 4, data, timer, 0), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(device.LastWritten(multiAccess), 0u);
    device.FailRequest(1, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.ReadSegDesc(Chan(0), 0, 1, records), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(device.LastWritten(multiAccess), 0u);
    device.FailRequest(1, MORVANE_ERROR_IO_READ);
    int64_t triggers = 0;
    EXPECT_EQ(cntrl.ReadAvgTriggers(*avg, Chan(0), &triggers, nullptr), MORVANE_ERROR_IO_READ);
    MvReadParameters params{};
    params.nbrSegments = 1;
    params.nbrSamplesPerSeg = 4;
    device.FailRequest(1, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.ReadAvgWform(&params, records, data), MORVANE_ERROR_IO_READ);
}

// A block read that runs out of memory, whichever of its allocations fails
// (its requests, the transfer), deselects the averager memory as a read that
// fails does: left selected, every later access of the board's FPGAs met it
// so.
TEST_F(HQ896Rig, ReadsThatRunOutOfMemoryDeselectTheMemory)
{
    struct Case
    {
        const char* what;
        std::function<void()> read;
    };
    Set("NbrSamples", 1000);
    Cntrl cntrl(&board, desc, &device.GetControl());
    Load(cntrl);
    std::vector<uint32_t> data(64);
    MvSegmentDescriptorAvg records[2] = {};
    const auto wform = [&](signed char kind) {
        return [&, kind] { cntrl.ReadAvgWform(setups.acq, Chan(0), 0, 3, 63, data.data(), timer, kind); };
    };
    for (const Case& c : {Case{"sums", wform(0)}, Case{"high halves", wform(5)}, Case{"low halves", wform(6)},
                          Case{"segment descriptors", [&] { cntrl.ReadSegDesc(Chan(0), 0, 2, records); }}}) {
        const long failures = failing_allocations::EachAllocationFailing(c.read, [&](long number) {
            EXPECT_EQ(device.LastWritten(multiAccess), 0u) << c.what << ", allocation " << number;
        });
        EXPECT_GT(failures, 2) << c.what;
    }
}

TEST_F(HQ896TwoFpgaRig, TriggerCountFollowsThePositionWords)
{
    Set("NbrSegments", 4, 1);
    Set("NbrWaveforms", 1000, 1);
    Cntrl cntrl(&board, desc, &device.GetControl());
    Load(cntrl);
    // Channel 1 of the board is FPGA 1.
    device.Script(Address(1, 12), {7});
    device.Script(Address(1, 13), {2});
    device.Script(Address(1, 14), {600000});
    int64_t triggers = 0;
    TRcAveragerCntrlA::CurAvgPos position;
    EXPECT_EQ(cntrl.ReadAvgTriggers(*avg, Chan(1), &triggers, &position), 1);
    EXPECT_EQ(position.waveform, 7);
    EXPECT_EQ(position.segment, 2);
    EXPECT_EQ(position.roundRobin, 600000);
    const int64_t expected = 7 + (int64_t{Get("NbrSegments", 1)} * 600000 + 2) * Get("NbrWaveforms", 1) + 1;
    EXPECT_GT(expected, int64_t{std::numeric_limits<int32_t>::max()});
    EXPECT_EQ(triggers, expected);
    EXPECT_EQ(Last(1, 12), 0u);
}

TEST_F(HQ896Rig, BoardsWithoutUsableFpgasWriteNothing)
{
    for (const int32_t fpgas : {0, 15}) {
        HQ896Desc other(fpgas, 1);
        other.values.logDevRegs = {fpgas == 0 ? 1 : 0, 0, 0, 0};
        TRcSupportCntrl otherSupport(parts, calParts, list, other, other, &device.GetControl(), ini, "HQ896");
        board.support = &otherSupport;
        Cntrl cntrl(&board, other, &device.GetControl());
        device.TakeTrace();
        Load(cntrl);
        EXPECT_TRUE(device.TakeTrace().empty()) << fpgas;
        uint32_t data[4] = {};
        EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, Chan(0), 0, 0, 4, data, timer, 0),
                  MORVANE_ERROR_NOT_SUPPORTED);
        board.support = support.get();
    }
}

} // namespace hq896_cntrl_test

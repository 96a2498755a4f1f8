#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "HQxxxBoardRig.h"
#include "MvStatusCodes.h"
#include "TRcAveragerCntrlA.h"

namespace hqxxx_reader_test {

using hqxxx_board_test::HQBoardRig;

constexpr int32_t Clipped32 = std::numeric_limits<int32_t>::max();
constexpr int64_t Beyond32 = int64_t{1} << 40;

// An averager control that writes down the last call the reader made and
// answers what the test sets.
class SpyControl : public TRcAveragerCntrlA
{
public:
    SpyControl() : TRcAveragerCntrlA(nullptr) {}

    void AddToLoadLists(HW_Control*) override {}
    int32_t GetDataSize(const TRcChanDesc&, const MvReadParameters&, int32_t* size) override
    {
        last = "GetDataSize";
        *size = 640;
        return answer;
    }
    DDrStatus GetInfo(const char*, void*) override { return MORVANE_ERROR_NOT_SUPPORTED; }
    DDrStatus LoadNewSetup(const TRcAveragerSetupHQxxx&, const TRcLUVSetup&, const TRcTbSetupDiscrete&,
                           const TRcAcqSetup&) override
    {
        return DDrStatus();
    }
    void LoadPreviousSetup() override {}
    int32_t ReadAvgTriggers(const TRcAveragerSetupHQxxx&, const TRcChanDesc&, int64_t* count,
                            CurAvgPos* where) override
    {
        last = "ReadAvgTriggers";
        *count = triggers;
        *where = position;
        return answer;
    }
    int32_t ReadAvgWform(const TRcAcqSetup&, const TRcChanDesc&, int32_t, int32_t first, int32_t count, void*,
                         TRcReadDataTimer&, signed char readMode) override
    {
        Note("ReadAvgWform", first, count, readMode, true);
        return answer;
    }
    int32_t ReadAvgWform(const MvReadParameters*, MvSegmentDescriptorAvg*, void*) override { return 0; }
    int32_t ReadTDCHisto(const TRcChanDesc&, int32_t, int32_t first, int32_t count, void*, TRcReadDataTimer&,
                         signed char readMode, bool histogram) override
    {
        Note("ReadTDCHisto", first, count, readMode, histogram);
        return answer;
    }
    int32_t ReadProcessData(int32_t count, void*, bool raw) override
    {
        Note("ReadProcessData", 0, count, 0, raw);
        return answer;
    }
    int32_t ReadSegDesc(const TRcChanDesc&, int32_t, int32_t, MvSegmentDescriptorAvg*) override
    {
        last = "ReadSegDesc";
        return answer;
    }
    void ResetProcessType() override {}
    DDrStatus ResetTimeStamps() override { return DDrStatus(); }
    DDrStatus SetProcessType(const TRcAveragerSetupHQxxx&, int32_t, int32_t) override { return DDrStatus(); }

    void Note(const char* call, int32_t first, int32_t count, signed char readMode, bool flag)
    {
        last = call;
        seenFirst = first;
        seenCount = count;
        seenReadMode = readMode;
        seenFlag = flag;
    }

    int32_t answer = 0;
    int64_t triggers = 0;
    CurAvgPos position;
    std::string last;
    int32_t seenFirst = 0;
    int32_t seenCount = 0;
    signed char seenReadMode = 0;
    bool seenFlag = false;
};

// The reader of the rig's board over spy controls: `second` may be left out.
class SpiedReader
{
public:
    SpiedReader(HQBoardRig& hq, bool withSecond)
        : hq(hq),
          reader(hq.rig.sim.get(), hq.board, &hq.board->GetTRcDesc(), hq.board->GetDigCntrl(0), &first,
                 withSecond ? &second : nullptr, *hq.board->GetAttrList(), hq.board->GetIniFile())
    {}

    DDrStatus Wform(int32_t flags = 0, int64_t firstSample = 0, int64_t count = 16, int32_t readMode = 2)
    {
        return reader.ReadHqWform(*hq.setup, hq.stateMachine, hq.Chan(0), hq.conf, readMode, 2, flags, 0,
                                  firstSample, count, data, sizeof data, &start, hq.timer);
    }
    DDrStatus Histo(int32_t flags, int64_t firstSample, int64_t count, int32_t readMode)
    {
        return reader.ReadTDCHisto(*hq.setup, hq.stateMachine, hq.Chan(0), hq.conf, readMode, 2, flags, 0,
                                   firstSample, count, data, sizeof data, &start, hq.timer);
    }

    HQBoardRig& hq;
    SpyControl first;
    SpyControl second;
    TRcBoardReadHQxxx reader;
    uint32_t data[16] = {};
    int8_t* start = nullptr;
};

// With one control every mode reads through it; with two, ping-pong, SSR
// and peak TDC read through the second and the averaging modes through the
// first.
TEST(TRcBoardReadHQxxx, RoutesByModeAndControlCount)
{
    HQBoardRig hq;
    for (const bool withSecond : {false, true}) {
        SpiedReader spied(hq, withSecond);
        for (const int32_t mode : {2, 3, 4, 5, 7}) {
            hq.Configure(mode);
            ASSERT_EQ(mode, hq.setup->GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent));
            spied.first.last.clear();
            spied.second.last.clear();
            ASSERT_EQ(0, spied.Wform().GetCode());
            const bool second = withSecond && (mode == 3 || mode == 5 || mode == 7);
            EXPECT_EQ(second ? "" : "ReadAvgWform", spied.first.last) << withSecond << " " << mode;
            EXPECT_EQ(second ? "ReadAvgWform" : "", spied.second.last) << withSecond << " " << mode;
            EXPECT_EQ(second ? &spied.second : &spied.first,
                      spied.reader.GetAvgCntrlP(hq.setup->GetAcqSetup()));
        }
    }
}

// Counts and positions beyond 32 bits reach the control as 2^31 - 1 and
// read modes beyond 8 bits as 127; the data start points at the buffer;
// flag bit 2 reads a histogram without freezing it; read type 2 asks for
// raw processed data.
TEST(TRcBoardReadHQxxx, PassesItsArgumentsClipped)
{
    HQBoardRig hq;
    hq.Configure(TRcDescBoardA::AcqAverager);
    SpiedReader spied(hq, false);
    SpyControl& control = spied.first;
    ASSERT_EQ(0, spied.Wform(0, Beyond32, Beyond32, 300).GetCode());
    EXPECT_EQ(Clipped32, control.seenFirst);
    EXPECT_EQ(Clipped32, control.seenCount);
    EXPECT_EQ(127, control.seenReadMode);
    EXPECT_EQ(reinterpret_cast<int8_t*>(spied.data), spied.start);

    ASSERT_EQ(0, spied.Histo(0, -Beyond32, 64, 9).GetCode());
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), control.seenFirst);
    EXPECT_EQ(9, control.seenReadMode);
    EXPECT_TRUE(control.seenFlag);
    ASSERT_EQ(0, spied.Histo(4, 0, 64, 9).GetCode());
    EXPECT_FALSE(control.seenFlag);

    ASSERT_EQ(0, spied.reader.ReadProcessData(*hq.setup, Beyond32, spied.data, 2).GetCode());
    EXPECT_EQ(Clipped32, control.seenCount);
    EXPECT_TRUE(control.seenFlag);
    ASSERT_EQ(0, spied.reader.ReadProcessData(*hq.setup, 8, spied.data, 1).GetCode());
    EXPECT_FALSE(control.seenFlag);
}

// A control's failed transfer comes back as its status from every read; a
// trigger read the control cannot make is MORVANE_ERROR_NOT_SUPPORTED; a
// made one hands the count and the position words last first.
TEST(TRcBoardReadHQxxx, PassesTheControlsAnswersOn)
{
    HQBoardRig hq;
    hq.Configure(TRcDescBoardA::AcqAverager, {{"NbrSegments", 9}, {"NbrWaveforms", 8}});
    SpiedReader spied(hq, false);
    SpyControl& control = spied.first;
    control.answer = MORVANE_ERROR_IO_READ;
    int64_t triggers = -1;
    int32_t size = 0;
    MvSegmentDescriptorAvg record = {};
    const MvReadParameters params = {};
    const DDrStatus failures[] = {
        spied.Wform(),
        spied.Histo(0, 0, 16, 9),
        spied.reader.ReadProcessData(*hq.setup, 4, spied.data, 2),
        spied.reader.ReadAvgSegDesc(*hq.setup, hq.stateMachine, hq.Chan(0), 0, 1, 0, &record),
        spied.reader.ReadAvgCurrentPos(*hq.setup, hq.Chan(0), &triggers, nullptr, nullptr, nullptr),
        spied.reader.GetDataSize(*hq.setup, hq.Chan(0), params, &size),
    };
    for (const DDrStatus& status : failures) {
        EXPECT_EQ(MORVANE_ERROR_IO_READ, status.GetCode());
    }
    EXPECT_EQ(-1, triggers);

    control.answer = 0;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              spied.reader.ReadAvgCurrentPos(*hq.setup, hq.Chan(0), &triggers, nullptr, nullptr, nullptr)
                  .GetCode());
    control.answer = 1;
    control.triggers = int64_t{1} << 33;
    control.position = {7, 8, 9};
    int32_t words[3] = {};
    ASSERT_EQ(
        0, spied.reader.ReadAvgCurrentPos(*hq.setup, hq.Chan(0), &triggers, &words[0], &words[1], &words[2])
               .GetCode());
    EXPECT_EQ(int64_t{1} << 33, triggers);
    EXPECT_EQ(9, words[0]);
    EXPECT_EQ(8, words[1]);
    EXPECT_EQ(7, words[2]);
    control.answer = 0;
    EXPECT_EQ(0, spied.reader.GetDataSize(*hq.setup, hq.Chan(0), params, &size).GetCode());
    EXPECT_EQ(640, size);
}

// The position registers of a 4-segment run of 10 waveforms read as what
// the run can reach, or the read answers MORVANE_ERROR_IO_READ and hands
// out nothing: the trigger reads of a running average fail alike.
TEST(TRcBoardReadHQxxx, RefusesAPositionTheSetupCannotGive)
{
    constexpr int32_t Segments = 4;
    constexpr int32_t Waveforms = 10;
    const struct
    {
        TRcAveragerCntrlA::CurAvgPos position;
        ViStatus expected;
    } cases[] = {
        {{0, 0, 0}, VI_SUCCESS},
        {{Waveforms - 1, Segments - 1, 0}, VI_SUCCESS},
        {{Waveforms - 1, Segments - 1, 1000}, VI_SUCCESS},
        {{Waveforms, 0, 0}, MORVANE_ERROR_IO_READ},
        {{0, Segments, 0}, MORVANE_ERROR_IO_READ},
        {{-1, 0, 0}, MORVANE_ERROR_IO_READ},
        {{0, -1, 0}, MORVANE_ERROR_IO_READ},
        {{0, 0, -1}, MORVANE_ERROR_IO_READ},
        // What registers 12 to 14 of the second FPGA read on a module that
        // answers every register with its address << 16.
        {{0x24300000, 0x24340000, 0x24380000}, MORVANE_ERROR_IO_READ},
    };
    HQBoardRig hq;
    hq.Configure(TRcDescBoardA::AcqAverager, {{"NbrSegments", Segments}, {"NbrWaveforms", Waveforms}});
    SpiedReader spied(hq, false);
    SpyControl& control = spied.first;
    control.answer = 1;
    control.triggers = 5;
    hq.stateMachine.AcqStart();
    for (const auto& c : cases) {
        control.position = c.position;
        int64_t triggers = -1;
        int32_t words[3] = {-1, -1, -1};
        const std::string label = std::to_string(c.position.waveform) + " " +
                                  std::to_string(c.position.segment) + " " +
                                  std::to_string(c.position.roundRobin);
        EXPECT_EQ(
            c.expected,
            spied.reader.ReadAvgCurrentPos(*hq.setup, hq.Chan(0), &triggers, &words[0], &words[1], &words[2])
                .GetCode())
            << label;
        EXPECT_EQ(c.expected == VI_SUCCESS ? 5 : -1, triggers) << label;
        EXPECT_EQ(c.expected == VI_SUCCESS ? c.position.waveform : -1, words[2]) << label;
        triggers = -1;
        EXPECT_EQ(
            c.expected,
            spied.reader.GetActualNbrTriggers(*hq.setup, hq.stateMachine, hq.Chan(0), &triggers).GetCode())
            << label;
        EXPECT_EQ(c.expected == VI_SUCCESS ? 5 : -1, triggers) << label;
    }
}

struct SegmentsCase
{
    const char* state;
    int32_t mode;
    int64_t counted;
    int64_t triggers;
    int32_t segments;
    bool asked;
};

// Mode 2 on a variant-2 board asks the control for the triggers counted
// while the run is stopped or running and not done; a stopped run reports
// as acquired segments the smaller of the configured segments and those
// triggers, never a negative count. Other modes and states answer the
// configured segments.
TEST(TRcBoardReadHQxxx, AStoppedAveragingRunCountsTheSegmentsAveragedSoFar)
{
    const SegmentsCase cases[] = {
        {"idle", 2, 3, 8, 8, false},     {"running", 2, 3, 3, 8, true},
        {"stopped", 2, 3, 3, 3, true},   {"stopped", 2, 20, 20, 8, true},
        {"stopped", 2, -1, -1, 0, true}, {"stopped", 2, Beyond32, Beyond32, 8, true},
        {"done", 2, 3, 8, 8, false},     {"stopped", 7, 3, 8, 8, false},
    };
    HQBoardRig hq;
    SpiedReader spied(hq, true);
    for (const SegmentsCase& test : cases) {
        hq.Configure(test.mode, {{"NbrSegments", 8}});
        ASSERT_EQ(8, hq.Avg().GetMemSegments(UTlVar::Status::Saved));
        const std::string state = test.state;
        hq.stateMachine.Init();
        if (state != "idle") {
            hq.stateMachine.AcqStart();
        }
        if (state == "stopped") {
            hq.stateMachine.AcqStop();
        } else if (state == "done") {
            hq.stateMachine.Done();
        }
        spied.first.last.clear();
        spied.first.answer = 1;
        spied.first.triggers = test.counted;
        int64_t triggers = 0;
        int32_t segments = 0;
        const std::string label =
            state + " " + std::to_string(test.mode) + " " + std::to_string(test.counted);
        ASSERT_EQ(
            0, spied.reader.GetActualNbrTriggers(*hq.setup, hq.stateMachine, hq.Chan(0), &triggers).GetCode())
            << label;
        EXPECT_EQ(test.triggers, triggers) << label;
        EXPECT_EQ(test.asked, spied.first.last == "ReadAvgTriggers") << label;
        ASSERT_EQ(
            0,
            spied.reader.GetNbrAcquiredSegments(*hq.setup, hq.stateMachine, hq.Chan(0), &segments).GetCode())
            << label;
        EXPECT_EQ(test.segments, segments) << label;
    }
    spied.first.answer = MORVANE_ERROR_IO_READ;
    hq.Configure(2, {{"NbrSegments", 8}});
    int32_t segments = 0;
    EXPECT_EQ(
        MORVANE_ERROR_IO_READ,
        spied.reader.GetNbrAcquiredSegments(*hq.setup, hq.stateMachine, hq.Chan(0), &segments).GetCode());
}

} // namespace hqxxx_reader_test

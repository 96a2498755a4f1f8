#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GEnBoard.h"
#include "TestG4BoardRig.h"

namespace gen_board_trace_test {

// A register trace in short: how many writes, and an FNV-1a digest of
// their addresses and values in order.
struct Trace
{
    size_t writes = 0;
    uint32_t digest = 0;
    bool operator==(const Trace&) const = default;
};

Trace Digest(const std::vector<TestG4Module::Write>& writes)
{
    uint32_t hash = 2166136261u;
    const auto mix = [&hash](uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash = (hash ^ ((word >> shift) & 0xFFu)) * 16777619u;
        }
    };
    for (const TestG4Module::Write& write : writes) {
        mix(write.address);
        mix(write.value);
    }
    return {writes.size(), hash};
}

std::string Text(const Trace& trace)
{
    char text[48];
    std::snprintf(text, sizeof text, "{%zu, 0x%08X}", trace.writes, trace.digest);
    return text;
}

using Step = std::function<void(TestG4BoardRig&)>;

struct Operation
{
    const char* name;
    Step run;
};

const Operation Operations[] = {
    {"init", [](TestG4BoardRig& rig) { rig.board->Init_Child(*rig.setup, false); }},
    {"reset", [](TestG4BoardRig& rig) { rig.board->Reset(); }},
    {"start 0",
     [](TestG4BoardRig& rig) {
         rig.board->GenerationStart(*rig.setup, &rig.conf, GEnBoard::GenStartRun, false);
     }},
    {"start 1",
     [](TestG4BoardRig& rig) {
         rig.board->GenerationStart(*rig.setup, &rig.conf, GEnBoard::GenStartReload, false);
     }},
    {"trigger", [](TestG4BoardRig& rig) { rig.board->GenerationForceTrigger(); }},
    {"stop", [](TestG4BoardRig& rig) { rig.board->GenerationStop(*rig.setup); }},
};

struct Golden
{
    const char* model;
    Trace traces[std::size(Operations)];
};

// Recorded from the board; a change of a sequence shows here first. The
// starts of the two generators write their standard waveforms, 20 words a
// channel, as register lists to the simulated module.
const Golden Goldens[] = {
    {"ZNT8966",
     {{217, 0xF9ED7AFA},
      {14, 0xFEB21F95},
      {367, 0xBC45BB4D},
      {355, 0x6F7BF004},
      {2, 0x4C4944CA},
      {7, 0x98115568}}},
    {"XNT9966",
     {{228, 0x085CF310},
      {14, 0x96BC36A5},
      {304, 0xD91BA4DB},
      {298, 0xD4580E10},
      {1, 0x085CF4EA},
      {5, 0x68C42CDD}}},
    // The processor has no generator channel: no channel steps, no trigger.
    {"QNT9066",
     {{203, 0x69259312},
      {14, 0xFEB21F95},
      {193, 0x6978A67F},
      {193, 0x6978A67F},
      {0, 0x811C9DC5},
      {1, 0x812330A4}}},
};

TEST(GEnBoardTrace, EverySequenceWritesItsGoldenTraceOnEveryModel)
{
    for (const Golden& golden : Goldens) {
        for (size_t op = 0; op < std::size(Operations); ++op) {
            SCOPED_TRACE(std::string(golden.model) + " " + Operations[op].name);
            TestG4BoardRig rig(golden.model);
            ASSERT_LE(rig.created.GetSeverity(), 1);
            rig.sim->ClearRecords();
            Operations[op].run(rig);
            const Trace trace = Digest(rig.sim->Writes());
            EXPECT_EQ(trace, golden.traces[op]) << Text(trace);
        }
    }
}

// A reload neither starts nor checks: it writes less than a start.
TEST(GEnBoardTrace, AReloadOfGeneratorChannelsWritesLessThanAStart)
{
    for (const char* model : {"ZNT8966", "XNT9966"}) {
        SCOPED_TRACE(model);
        std::vector<TestG4Module::Write> start;
        {
            TestG4BoardRig rig(model);
            rig.sim->ClearRecords();
            rig.board->GenerationStart(*rig.setup, &rig.conf, GEnBoard::GenStartRun, false);
            start = rig.sim->Writes();
        }
        TestG4BoardRig rig(model);
        rig.sim->ClearRecords();
        rig.board->GenerationStart(*rig.setup, &rig.conf, GEnBoard::GenStartReload, false);
        const auto reload = rig.sim->Writes();
        EXPECT_LT(reload.size(), start.size());
    }
}

} // namespace gen_board_trace_test

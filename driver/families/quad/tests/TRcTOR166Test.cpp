#include "BrisaRig.h"
#include "FailingAllocationsScope.h"
#include "HW_ListExec.h"
#include "MvDrvD1Service.h"
#include "MvStatusCodes.h"
#include "TRcBoardReadOptions.h"
#include "TRcChanDesc.h"
#include "TRcInstrStateMachine.h"
#include "TRcTOR166.h"
#include "TRcTOR166AdcPort.h"
#include "TestIniFile.h"
#include "TestListedAfterFailedMaking.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestRoundingMode.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace brisa_tor166_test {

class Tor166Rig : public BrisaRig
{
protected:
    explicit Tor166Rig(DDrDevice::BusType bus = DDrDevice::BusPCI) : BrisaRig(bus) {}

    TRcTOR166& Tor(int32_t index = 0, const TRcDescBoardA* boardDesc = nullptr)
    {
        auto& tor = tors[static_cast<size_t>(index)];
        if (!tor) {
            tor =
                std::make_unique<TRcTOR166>(parts, attributes, ini, boardDesc != nullptr ? *boardDesc : desc,
                                            desc, &device.GetControl(), nullptr, &firmware, index, 4);
        }
        return *tor;
    }
    TestRcInstrSetup& Setups()
    {
        if (!setup) {
            setup = std::make_unique<TestRcInstrSetup>(setupList, setupDesc);
        }
        return *setup;
    }
    void Configure(TRcTOR166& tor)
    {
        ASSERT_LT(Setups().Update().GetSeverity(), 2);
        HW_ListExec list("load");
        ASSERT_EQ(tor.ConfFull(list, *setup, setup->conf).GetCode(), VI_SUCCESS);
        ASSERT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
    }
    uint32_t Requested(const TRcTOR166& tor, TRcTOR166::Register reg) const
    {
        return tor.GetRegister(reg).RequestedVal();
    }
    std::string String(const char* name)
    {
        char text[256] = {};
        EXPECT_EQ(attributes.GetAttrString(0, name, text, sizeof text).GetCode(), VI_SUCCESS) << name;
        return text;
    }

    TestIniFile ini;
    TestPartsDesc setupDesc;
    UTlAttrList setupList{1};
    std::unique_ptr<TestRcInstrSetup> setup;
    TRcInstrStateMachine stateMachine;
    std::array<std::unique_ptr<TRcTOR166>, 4> tors;
};

class Tor166Simulated : public Tor166Rig
{
protected:
    Tor166Simulated() : Tor166Rig(DDrDevice::BusSimulated) {}
};

TEST_F(Tor166Rig, RegistersPortsAndAttributesOfEachController)
{
    TRcTOR166& first = Tor(0);
    TRcTOR166& second = Tor(1);
    EXPECT_EQ(first.GetRegister(TRcTOR166::SegmentDepth).GetName(), "#0 TOR166 Segment Depth");
    EXPECT_EQ(first.GetRegister(TRcTOR166::SegmentDepth).GetAddress(), 0x10C8);
    EXPECT_EQ(second.GetRegister(TRcTOR166::MainCommand).GetAddress(), 0x1348);
    EXPECT_EQ(second.GetRegister(TRcTOR166::TriggerAlign7).GetAddress(), 0x133C);
    ASSERT_NE(first.GetMultiTorFormatted(), nullptr);
    EXPECT_EQ(first.GetMultiTorMainCommand()->GetAddress(), 0x18F8);
    EXPECT_EQ(first.GetMultiTorMainCommand()->GetName(), "Multi-TOR Main Command Register");
    EXPECT_EQ(second.GetMultiTorFormatted(), nullptr);
    const HW_RegisterA& alignment = second.GetAdcPort(2).GetRegister(TRcTOR166AdcPort::AlignmentSet);
    EXPECT_EQ(alignment.GetName(), "#1 TOR166 Port 2 Alignment Set");
    EXPECT_EQ(alignment.GetAddress(), 0x1200 + 0x004 + 0x28 + 0x10);
    int32_t value = 0;
    EXPECT_EQ(attributes.GetAttrLong(0, "#1 TOR166_Port2_IdelayCalPt_BitOF", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(attributes.GetAttrLong(0, "TOR166nbrAdcPorts_#1", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(String("tor166 Config #0"), "Invalid");
    EXPECT_EQ(String("tor166 Status #1"), "TOR166::GetStatusString() not implemented");
    EXPECT_EQ(attributes.SetAttrString(0, "tor166 Config #0", "x", false).GetSeverity(), 2);
    tors[1].reset();
    EXPECT_EQ(attributes.GetAttrLong(0, "TOR166nbrAdcPorts_#1", &value).GetCode(),
              MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_TRUE(first.IsSimpleDigitizer());
}

// Example of the counts: 1000 samples at 1 ns in groups of 32 take 61 extra
// samples, 35 groups, 1120 samples, at most 1027 nominal samples.
TEST(TRcTOR166Counts, GroupsSamplesAndReservedGroups)
{
    const TestPartsDesc desc;
    struct Case
    {
        uint64_t samples;
        double interval;
        int32_t group;
        TRcTbSetup::MemoryUsage usage;
        std::array<uint64_t, 5> expected;
    };
    const Case cases[] = {
        {1000, 1e-9, 32, TRcTbSetup::MemoryInternal, {35, 1120, 0, 6, 1027}},
        {1000, 1e-9, 32, TRcTbSetup::MemoryExternal, {35, 1120, 0, 12, 1027}},
        {1000, 1e-9, 32, TRcTbSetup::MemoryExtDataIntDesc, {35, 1120, 0, 0, 1027}},
        // 60 ns at 4 ns is 16 samples: the extra is still 32.
        {100, 4e-9, 16, TRcTbSetup::MemoryInternal, {10, 160, 0, 6, 112}},
        // No group and no sampling time: one group of one and 32 extra.
        {100, 0.0, 0, TRcTbSetup::MemoryInternal, {133, 133, 0, 6, 100}},
    };
    for (const Case& c : cases) {
        std::array<uint64_t, 5> out{};
        TRcTOR166::RealNbrSamples(c.samples, c.interval, c.group, 2, 3, 0.0, desc, c.usage, &out[0], &out[1],
                                  &out[2], &out[3], &out[4]);
        EXPECT_EQ(out, c.expected) << c.samples << " " << c.interval << " " << c.group;
    }
    TRcTOR166::RealNbrSamples(10, 1e-9, 8, 1, 1, 0.0, desc, TRcTbSetup::MemoryInternal, nullptr, nullptr,
                              nullptr, nullptr, nullptr);
}

TEST(TRcTOR166Counts, InternalSamplesAndByteMasks)
{
    TRcDescBrisa desc(MvIface{}, MvDevTypeDigitizer);
    desc.BuildConfiguration("C06", 1, 0, DDrModelList::GetModel(87), nullptr, nullptr);
    EXPECT_EQ(TRcTOR166::NbrIntSamplesPerChan(desc), 8192u);
    EXPECT_EQ(TRcTOR166::MaxNbrIntSegments(), 1);
    struct Case
    {
        int32_t channels;
        bool swap;
        bool alt;
        std::array<int32_t, 4> masks;
        int32_t shift;
    };
    const Case cases[] = {
        {1, true, true, {0xFF, -1, -1, -1}, 0},        {2, false, false, {0x33, 0xCC, -1, -1}, 1},
        {2, true, false, {0xCC, 0x33, -1, -1}, 1},     {2, false, true, {0x55, 0xAA, -1, -1}, 1},
        {2, true, true, {0xAA, 0x55, -1, -1}, 1},      {4, false, false, {0x03, 0x0C, 0x30, 0xC0}, 2},
        {4, true, false, {0x03, 0x30, 0x0C, 0xC0}, 2}, {4, false, true, {0x11, 0x22, 0x44, 0x88}, 2},
        {4, true, true, {0x11, 0x44, 0x22, 0x88}, 2},  {3, false, false, {-1, -1, -1, -1}, 9},
    };
    for (const Case& c : cases) {
        for (int32_t channel = 0; channel < 4; ++channel) {
            int32_t shift = 9;
            int32_t mask = 0;
            TRcTOR166::GetBytesEnabled(c.channels, channel, c.swap, c.alt, shift, mask, 0, 0);
            EXPECT_EQ(mask, c.masks[static_cast<size_t>(channel)]) << c.channels << " " << channel;
            EXPECT_EQ(shift, c.shift);
        }
    }
}

// A controller whose construction runs out of memory, whichever allocation
// fails, leaves none of its attributes in the list: a board's creation
// again after it would read them freed.
TEST_F(Tor166Rig, AControllerThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    const auto make = [this](UTlAttrList& list) {
        return std::make_unique<TRcTOR166>(parts, list, ini, desc, desc, &device.GetControl(), nullptr,
                                           &firmware, 1, 2);
    };
    EXPECT_EQ(TestWronglyListedAfterFailedMaking(
                  make, {{"tor166 Status #1", 0}, {"tor166 Config #1", 0}, {"TOR166nbrAdcPorts_#1", 0}}),
              std::vector<std::string>{});
}

TEST_F(Tor166Rig, ServiceZonesCheckTheirArgumentsInOrder)
{
    std::array<int32_t, 16> buffer{};
    struct Case
    {
        int32_t offset;
        uint32_t count;
        int32_t* buffer;
        int32_t direction;
        int32_t zone;
        int32_t code;
    };
    const Case cases[] = {
        {0, 8, nullptr, 0, 0, VI_ERROR_PARAMETER5},
        {0, 8, buffer.data(), 2, 0, VI_ERROR_PARAMETER6},
        {0, 8, buffer.data(), -1, 0, VI_ERROR_PARAMETER6},
        {0, 8, buffer.data(), 0, 33, VI_ERROR_PARAMETER7},
        {4095, 8, buffer.data(), 0, 0, VI_ERROR_PARAMETER3},
        {-8, 8, buffer.data(), 0, 0, VI_ERROR_PARAMETER3},
        {4104, 8, buffer.data(), 0, 0, VI_ERROR_PARAMETER3},
        {0, 0, buffer.data(), 0, 0, VI_ERROR_PARAMETER4},
        {0, 7, buffer.data(), 1, 0, VI_ERROR_PARAMETER4},
        {4096, 8, buffer.data(), 0, 0, MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED},
        {0, 8, buffer.data(), 0, 1, MORVANE_ERROR_NO_DATA},
        {0, 8, buffer.data(), 0, 2, MORVANE_ERROR_NO_DATA},
        {0, 8, buffer.data(), 0, 17, MORVANE_ERROR_NOT_SUPPORTED},
        {0, 8, buffer.data(), 0, 31, MORVANE_ERROR_NOT_SUPPORTED},
        {0, 8, buffer.data(), 0, 32, VI_SUCCESS},
        {0, 8, buffer.data(), 0, 5, VI_ERROR_PARAMETER7},
        {0, 8, buffer.data(), 1, 0, MORVANE_ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tor().InternalDeviceIO(c.offset, c.count, c.buffer, c.direction, c.zone).GetCode(), c.code)
            << c.offset << " " << c.count << " " << c.zone;
    }
    EXPECT_TRUE(device.trace.empty());
}

TEST_F(Tor166Rig, AnInternalReadIsCutAtTheEndAndRestoresTheReadRegisters)
{
    AddMemory();
    device.Script(0x8000, {1, 2, 3, 4, 5, 6, 7, 8});
    std::array<int32_t, 16> buffer{};
    EXPECT_EQ(Tor().InternalDeviceIO(4088, 16, buffer.data(), 0, 0).GetCode(),
              MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED);
    EXPECT_EQ(buffer[7], 8);
    EXPECT_EQ(buffer[8], 0);
    const std::vector<std::string> trace = device.TakeTrace();
    EXPECT_EQ(TestTraceDevice::WrittenTo(trace, 0x1140), "42FF0000");
    EXPECT_EQ(TestTraceDevice::WrittenTo(trace, 0x10B4), "00001FF0");
    EXPECT_EQ(TestTraceDevice::WrittenTo(trace, 0x8008), "00000001");
    EXPECT_NE(std::find(trace.begin(), trace.end(), "read 8000 8"), trace.end());
    EXPECT_EQ(Tor().InternalDeviceIO(8, 8, buffer.data(), 0, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(TestTraceDevice::WrittenTo(device.TakeTrace(), 0x1140), "43FF0000");
    EXPECT_EQ(Tor().InternalDeviceIO(0x4000000 - 8, 16, buffer.data(), 0, 1).GetCode(), VI_ERROR_PARAMETER4);
}

// The mend: a memory fill that worked answers success.
TEST_F(Tor166Rig, AMemoryFillWritesEveryPatternAndSucceeds)
{
    EXPECT_EQ(Tor().ResetMemory(&device, 0).GetCode(), VI_SUCCESS);
    std::vector<std::string> trace = device.TakeTrace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "block 1100 1024"), 16);
    ASSERT_EQ(device.blocks.size(), 16u);
    EXPECT_EQ(device.blocks[0][0], 0xAAAAAAAAu);
    EXPECT_EQ(device.blocks[15][1023], 0xFFFFFFFFu);
    AddMemory();
    device.blocks.clear();
    EXPECT_EQ(Tor().ResetMemory(&device, 4096).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.blocks.size(), 16u + 8u);
    EXPECT_EQ(TestTraceDevice::WrittenTo(device.TakeTrace(), 0x1108), "42000000");
    device.FailRequest(3, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(Tor().ResetMemory(&device, 0).GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(Tor().WriteBlockToMemory(&device, 0x1100, 1, 0).GetCode(), VI_SUCCESS);
}

TEST_F(Tor166Rig, TdcValueAndHistogram)
{
    device.Script(0x1114, {0x80120000, 0x00120000});
    EXPECT_EQ(Tor().ReadTDCValue(0), 0x12);
    EXPECT_EQ(Tor().ReadTDCValue(0), -1);

    device.Script(0x111C, {0, 0, 0, 2});
    device.Script(0x8000, {0x04030201, 0x08070605});
    std::array<int8_t, 9> histogram{};
    EXPECT_EQ(Tor().ReadTDCHistogramHardware(histogram.data(), 9).GetCode(), VI_SUCCESS);
    EXPECT_EQ(histogram, (std::array<int8_t, 9>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
    std::vector<std::string> trace = device.TakeTrace();
    EXPECT_EQ(TestTraceDevice::WrittenTo(trace, 0x1118), "00000202");
    EXPECT_EQ(TestTraceDevice::WrittenTo(trace, 0x8008), "00000021");
    EXPECT_EQ(trace.back(), "W 1118 00000000");

    device.Script(0x111C, {0});
    EXPECT_EQ(Tor().ReadTDCHistogramHardware(histogram.data(), 8).GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
    trace = device.TakeTrace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "wait 100"), 5000);
    EXPECT_EQ(trace.back(), "W 1118 00000000");
    EXPECT_EQ(TestTraceDevice::WrittenTo(trace, 0x8008), "");
}

TEST_F(Tor166Simulated, ASimulatedHistogramIsReadWithoutWaiting)
{
    std::array<int8_t, 8> histogram{};
    EXPECT_EQ(Tor().ReadTDCHistogramHardware(histogram.data(), 8).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Tor().ResyncTrigger().GetCode(), VI_SUCCESS);
}

TEST_F(Tor166Rig, TriggerResyncWaitsForItsBitAndAlwaysClearsIt)
{
    device.Script(0x111C, {0, 0, 4});
    EXPECT_EQ(Tor().ResyncTrigger().GetCode(), VI_SUCCESS);
    std::vector<std::string> trace = device.TakeTrace();
    EXPECT_EQ(trace.front(), "W 1118 00000020");
    EXPECT_EQ(trace.back(), "W 1118 00000000");
    device.Script(0x111C, {0});
    EXPECT_EQ(Tor().ResyncTrigger().GetCode(), MORVANE_ERROR_TOR_RESYNC_ADJUSTMENT);
    trace = device.TakeTrace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "wait 10"), 100);
    EXPECT_EQ(trace.back(), "W 1118 00000000");
}

// A histogram complete at one of the last polls came in time: it is read.
TEST_F(Tor166Rig, AHistogramCompleteAtTheLastPollsIsRead)
{
    // Two reads of TrigStatus2 come before the 5000 polls.
    for (const size_t polls : {4998u, 4999u, 5000u}) {
        std::vector<uint32_t> script(2 + polls - 1, 0);
        script.push_back(2);
        device.Script(0x111C, script);
        device.Script(0x8000, {0x04030201, 0x08070605});
        std::array<int8_t, 8> histogram{};
        EXPECT_EQ(Tor().ReadTDCHistogramHardware(histogram.data(), 8).GetCode(), VI_SUCCESS) << polls;
        EXPECT_EQ(histogram, (std::array<int8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8})) << polls;
        std::vector<std::string> trace = device.TakeTrace();
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "wait 100"), static_cast<std::ptrdiff_t>(polls));
        EXPECT_EQ(trace.back(), "W 1118 00000000");
    }
}

// A histogram or memory read that runs out of memory, whichever of its
// allocations fails, leaves the registers it changed as it found them:
// TrigControl2 at its held value, and the four registers the memory read
// keeps at the values it read from them.
TEST_F(Tor166Rig, AReadThatRunsOutOfMemoryPutsBackTheRegistersItChanged)
{
    struct Case
    {
        const char* name;
        std::function<void(TRcTOR166&)> read;
        std::vector<std::pair<uint32_t, uint32_t>> kept;
    };
    const Case cases[] = {
        {"histogram",
         [](TRcTOR166& tor) {
             std::array<int8_t, 8> histogram{};
             tor.ReadTDCHistogramHardware(histogram.data(), 8);
         },
         {{0x1118, 0x01230058}}},
        {"memory",
         [](TRcTOR166& tor) {
             std::array<int32_t, 16> words{};
             tor.InternalDeviceIO(0, 16, words.data(), 0, 0);
         },
         {{0x1140, 0x2}, {0x10C8, 0x10}, {0x10CC, 0x4}, {0x10B4, 0x40}}},
    };
    for (const Case& c : cases) {
        TRcTOR166& tor = Tor();
        tor.GetRegister(TRcTOR166::TrigControl2).SetVal(0x01230058);
        device.Script(0x111C, {2});
        for (const auto& [address, value] : c.kept) {
            device.Script(address, {value});
        }
        c.read(tor);
        const long failures =
            failing_allocations::EachAllocationFailing([&] { c.read(tor); },
                                                       [&](long number) {
                                                           for (const auto& [address, value] : c.kept) {
                                                               EXPECT_EQ(device.LastWritten(address), value)
                                                                   << c.name << ", allocation " << number
                                                                   << ", register " << std::hex << address;
                                                           }
                                                       });
        EXPECT_GT(failures, 10) << c.name;
    }
}

// A resynchronisation acknowledged at the last poll succeeded.
TEST_F(Tor166Rig, AResyncDoneAtTheLastPollSucceeds)
{
    for (const size_t polls : {99u, 100u}) {
        std::vector<uint32_t> script(polls - 1, 0);
        script.push_back(4);
        device.Script(0x111C, script);
        EXPECT_EQ(Tor().ResyncTrigger().GetCode(), VI_SUCCESS) << polls;
        std::vector<std::string> trace = device.TakeTrace();
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "wait 10"), static_cast<std::ptrdiff_t>(polls));
        EXPECT_EQ(trace.back(), "W 1118 00000000");
    }
}

// The mend: before the first full configuration there is no segment size
// and no sampling interval to divide by.
TEST_F(Tor166Rig, TriggerPointsBeforeTheFirstConfigurationAreZero)
{
    TOR166Descriptor descriptor;
    descriptor.words = {3, 1000, 1, 0x10500, 0x80000000, 0, 0, 0};
    int64_t point = 7;
    double position = 7.0;
    int32_t low = 0;
    int32_t high = 0;
    Tor().ExtractTriggerPnt(&descriptor, stateMachine, 0, 0, &point, &position, &low, &high);
    EXPECT_EQ(point, 0);
    EXPECT_EQ(position, 0.0);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
}

// The configurations work the period out as clock cycles over a frequency
// (64 cycles of 500 MHz, 32 of 2 GHz) in the rounding mode of the calling
// program; a quotient a rounding below a whole picosecond is still that
// picosecond.
TEST_F(Tor166Rig, TheTimeStampPeriodIsWholePicosecondsInEveryRoundingMode)
{
    for (const TestRoundingMode::Period& period : TestRoundingMode::Periods) {
        for (const int mode : TestRoundingMode::Modes) {
            const TestRoundingMode rounding(mode);
            Setups().conf.values.tStampPeriod = TestRoundingMode::Seconds(period);
            Configure(Tor());
            EXPECT_EQ(period.picoseconds, Tor().GetTStampPeriodPs()) << TestRoundingMode::Name(mode);
        }
    }
}

// After a configuration: the trigger line in samples plus the whole samples
// of the TDC and the delay, within the segment; the position is the
// fraction left, in (-1, 0]; a simulated module's trigger point is 0.
TEST_F(Tor166Rig, TriggerPointsOfAConfiguredController)
{
    Setups().conf.values.torSegmentDepth = 64;
    Setups().conf.values.tStampPeriod = 1e-9;
    Configure(Tor());
    const int64_t group = Tor().GetAcqGroup();
    const int64_t segment = group * 64;
    ASSERT_GT(segment, 0);
    TOR166Descriptor descriptor;
    descriptor.words = {3, 100, 0, 0x10200, 0x40000000, 0, 0, 0};
    int64_t point = 0;
    double position = 1.0;
    int32_t low = 0;
    int32_t high = 0;
    Tor().ExtractTriggerPnt(&descriptor, stateMachine, 0, 0, &point, &position, &low, &high);
    const double interval = Setups().tb->GetSampInterval(UTlVar::Status::Coherent);
    const double x = 2.25 + Setups().tb->GetDelay(UTlVar::Status::Coherent) / interval;
    const int64_t whole = static_cast<int64_t>(std::floor(x));
    EXPECT_EQ(point, ((3 * group + whole) % segment + segment) % segment);
    EXPECT_DOUBLE_EQ(position, whole - x);
    EXPECT_GT(position, -1.0);
    EXPECT_LE(position, 0.0);
    EXPECT_EQ(low, static_cast<int32_t>(100 * 1000 - std::llround(x * interval * 1e12)));
    // Bit 0 of the read flags leaves the TDC and the correction out.
    Tor().ExtractTriggerPnt(&descriptor, stateMachine, 1, 0, &point, &position, &low, &high);
    EXPECT_EQ(low, 100 * 1000);
    descriptor.words[3] = 0x200;
    Tor().ExtractTriggerPnt(&descriptor, stateMachine, 0, 0, &point, &position, &low, &high);
    EXPECT_DOUBLE_EQ(position, std::floor(x - 2.25) - (x - 2.25)) << "no valid bit, no TDC";
}

// Without the TDC a delay typed as a whole number of samples moves the
// trigger point by that number and leaves no fraction, even where the delay
// over the interval divides to one ulp below it (3e-8 over 1e-8).
TEST_F(Tor166Rig, AWholeNumberOfSamplesOfDelayMovesTheTriggerPointByThem)
{
    Setups().conf.values.torSegmentDepth = 64;
    Setups().tb->SetSampInterval(1e-8);
    TOR166Descriptor descriptor;
    descriptor.words = {3, 100, 0, 0x200, 0, 0, 0, 0};
    for (int32_t samples = 0; samples <= 40; ++samples) {
        const double typed = std::stod(std::to_string(samples) + "e-8");
        Setups().tb->SetDelay(typed);
        Configure(Tor());
        ASSERT_EQ(1e-8, Setups().tb->GetSampInterval(UTlVar::Status::Coherent));
        ASSERT_EQ(typed, Setups().tb->GetDelay(UTlVar::Status::Coherent));
        const int64_t group = Tor().GetAcqGroup();
        int64_t point = -1;
        double position = 1.0;
        Tor().ExtractTriggerPnt(&descriptor, stateMachine, 0, 0, &point, &position, nullptr, nullptr);
        EXPECT_EQ(point, (3 * group + samples) % (group * 64)) << samples << " samples";
        EXPECT_EQ(position, 0.0) << samples << " samples";
    }
}

TEST_F(Tor166Simulated, ASimulatedTriggerPointIsZero)
{
    Setups().conf.values.torSegmentDepth = 64;
    Configure(Tor());
    TOR166Descriptor descriptor;
    descriptor.words = {3, 100, 0, 0x10200, 0x40000000, 0, 0, 0};
    int64_t point = 7;
    Tor().ExtractTriggerPnt(&descriptor, stateMachine, 0, 0, &point, nullptr, nullptr, nullptr);
    EXPECT_EQ(point, 0);
}

TEST_F(Tor166Rig, TimeStampWrapsCountOnlyForAcquiredDataOfRisingSegments)
{
    TOR166Descriptor descriptor;
    int32_t low = 0;
    int32_t high = 0;
    const auto at = [&](int32_t segment, uint32_t stampHigh) {
        descriptor.words[2] = stampHigh;
        Tor().ExtractTriggerPnt(&descriptor, stateMachine, 1, segment, nullptr, nullptr, &low, &high);
        return Tor().GetTsWrapCount();
    };
    EXPECT_EQ(at(0, 5), 0);
    EXPECT_EQ(at(1, 3), 0) << "no acquisition started";
    stateMachine.AcqStart();
    EXPECT_EQ(at(2, 9), 0);
    EXPECT_EQ(at(3, 2), 1);
    HW_ListExec reload("reload");
    Tor().ConfReload(reload);
    EXPECT_EQ(at(1, 3), 1) << "the next start's run follows from its first segment";
    EXPECT_EQ(at(1, 0), 2);
    HW_ListExec list("reset");
    Tor().ResetTimeStamps(list);
    EXPECT_EQ(Tor().GetTsWrapCount(), 0);
    EXPECT_EQ(list.Size(), 1u);
}

// Every channel's read takes the descriptors of the one controller: a
// segment read again answers the time stamp it answered first, also when
// the counter's upper bits wrapped within the acquisition, once or, over a
// long run, more often. Each start, bank or setup begins a new run whose
// wraps count on.
TEST_F(Tor166Rig, ASegmentReadAgainAfterAWrapAnswersItsFirstTimeStamp)
{
    Setups().conf.values.torSegmentDepth = 64;
    Setups().conf.values.tStampPeriod = 1e-9;
    Configure(Tor());
    TOR166Descriptor descriptor;
    const auto stamp = [&](int32_t segment, uint32_t stampHigh) {
        descriptor.words[1] = 1000u + static_cast<uint32_t>(segment);
        descriptor.words[2] = stampHigh;
        int32_t low = 0;
        int32_t high = 0;
        Tor().ExtractTriggerPnt(&descriptor, stateMachine, 1, segment, nullptr, nullptr, &low, &high);
        return static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | static_cast<uint32_t>(low);
    };
    const auto expected = [](int64_t wraps, uint32_t stampHigh, int32_t segment) {
        const uint64_t ticks =
            static_cast<uint64_t>(wraps * 65536 + stampHigh) << 32 | (1000u + static_cast<uint32_t>(segment));
        return ticks * 1000u;
    };
    struct Run
    {
        const char* name;
        std::array<uint32_t, 4> highs;
        std::array<int64_t, 4> wraps;
    };
    // The upper bits of the counter at the top of their 16 bits; the
    // neighbouring segments of one run lie less than a whole wrap apart.
    const std::array<Run, 5> runs = {{
        {"wrap between segments 1 and 2", {0xFFFE, 0xFFFF, 0x0000, 0x0001}, {0, 0, 1, 1}},
        {"no wrap in the next start", {0x0002, 0x0003, 0x0004, 0x0005}, {1, 1, 1, 1}},
        {"wrap before the next start", {0x0001, 0x0003, 0x0004, 0x0006}, {2, 2, 2, 2}},
        {"wrap after segment 0", {0xFFFF, 0x0000, 0x0001, 0x0002}, {2, 3, 3, 3}},
        {"wraps after segments 0 and 2", {0xF000, 0x0005, 0xF000, 0x0005}, {3, 4, 4, 5}},
    }};
    stateMachine.AcqStart();
    for (const Run& run : runs) {
        HW_ListExec reload("reload");
        Tor().ConfReload(reload);
        std::array<uint64_t, 4> first{};
        for (int32_t segment = 0; segment < 4; ++segment) {
            first[static_cast<size_t>(segment)] = stamp(segment, run.highs[static_cast<size_t>(segment)]);
            EXPECT_EQ(first[static_cast<size_t>(segment)],
                      expected(run.wraps[static_cast<size_t>(segment)],
                               run.highs[static_cast<size_t>(segment)], segment))
                << run.name << ", segment " << segment;
        }
        // The other channels, one of them from segment 1 on.
        for (const int32_t from : {0, 0, 1, 3}) {
            for (int32_t segment = from; segment < 4; ++segment) {
                EXPECT_EQ(stamp(segment, run.highs[static_cast<size_t>(segment)]),
                          first[static_cast<size_t>(segment)])
                    << run.name << ", segment " << segment << " read again from " << from;
            }
        }
        EXPECT_EQ(Tor().GetTsWrapCount(), run.wraps[3]) << run.name;
    }
    // The next bank's segments are a run of their own.
    Tor().GoToNextBank();
    const int64_t nextBank = runs.back().wraps[3] + 1;
    EXPECT_EQ(stamp(0, 0x0001), expected(nextBank, 0x0001, 0));
    EXPECT_EQ(stamp(0, 0x0001), expected(nextBank, 0x0001, 0));
}

// A descriptor the module did not answer holds no time stamp: taken as one
// of upper bits 0 it counted a wrap, and every later segment of the run
// answered a time stamp 2^48 ticks late.
TEST_F(Tor166Rig, AFailedDescriptorReadCountsNoWrap)
{
    Setups().conf.values.torSegmentDepth = 64;
    Setups().conf.values.tStampPeriod = 1e-9;
    Configure(Tor());
    stateMachine.AcqStart();
    const auto read = [&](int32_t segment, uint32_t stampHigh, uint64_t* stamp) {
        device.Script(0x10EC, {1000u + static_cast<uint32_t>(segment)});
        device.Script(0x10F0, {stampHigh});
        int32_t low = 0;
        int32_t high = 0;
        const DDrStatus status =
            Tor().ReadDescStd(segment, false, stateMachine, 1, nullptr, nullptr, &low, &high);
        *stamp = static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | static_cast<uint32_t>(low);
        return status.GetCode();
    };
    const auto expected = [](uint32_t stampHigh, int32_t segment) {
        return (uint64_t{stampHigh} << 32 | (1000u + static_cast<uint32_t>(segment))) * 1000u;
    };
    uint64_t stamp = 0;
    ASSERT_EQ(read(0, 5, &stamp), VI_SUCCESS);
    EXPECT_EQ(stamp, expected(5, 0));
    device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(read(1, 6, &stamp), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(Tor().GetTsWrapCount(), 0);
    // Segment 1 asked again, and the next one, answer their own stamps.
    for (const int32_t segment : {1, 2}) {
        ASSERT_EQ(read(segment, 6, &stamp), VI_SUCCESS) << segment;
        EXPECT_EQ(stamp, expected(6, segment)) << segment;
    }
    EXPECT_EQ(Tor().GetTsWrapCount(), 0);
}

TEST_F(Tor166Rig, DescriptorsComeFromTheRegistersUnlessTheModelReadsThemFromMemory)
{
    device.Script(0x10E8, {7});
    device.Script(0x10EC, {0x1234});
    device.Script(0x10F0, {0x56});
    device.Script(0x10F8, {0x80000000});
    double position = 0.0;
    int32_t low = 0;
    int32_t high = 0;
    EXPECT_EQ(Tor().ReadTimestamp(0, &position, &low, &high).GetCode(), VI_SUCCESS);
    EXPECT_EQ(position, -0.5);
    EXPECT_EQ(low, 0x1234);
    EXPECT_EQ(high, 0x56);

    TRcDescBrisa full(MvIface{}, MvDevTypeDigitizer);
    full.BuildConfiguration("C06", 5, 0, DDrModelList::GetModel(TRcDescBrisa::ModelR3629E), nullptr, nullptr);
    TRcTOR166 fromMemory(parts, attributes, ini, full, full, &device.GetControl(), nullptr, &firmware, 2, 4);
    EXPECT_FALSE(fromMemory.IsSimpleDigitizer());
    device.TakeTrace();
    TOR166Descriptor descriptor;
    EXPECT_EQ(fromMemory.GetDescriptorFullDigitizer(3, &descriptor).GetCode(), VI_SUCCESS);
    const std::vector<std::string> trace = device.TakeTrace();
    EXPECT_EQ(trace, (std::vector<std::string>{"W 14AC 00000000", "W 14C8 00000200", "W 1540 00000000",
                                               "W 8008 00000001", "W 8004 00000060", "read 8000 8",
                                               "W 8008 00000000"}));
}

TEST(TOR166DescriptorLayout, EightLittleEndianWords)
{
    std::array<uint8_t, 32> bytes{};
    bytes[0] = 0x10;
    bytes[4] = 0x78;
    bytes[7] = 0x12;
    bytes[8] = 0xCD;
    bytes[9] = 0xAB;
    bytes[13] = 0x15;
    bytes[14] = 0x01;
    bytes[19] = 0x80;
    const TOR166Descriptor descriptor = TOR166Descriptor::FromBytes(bytes.data());
    EXPECT_EQ(descriptor.TriggerLine(), 0x10u);
    EXPECT_EQ(descriptor.TimeStampLow(), 0x12000078u);
    EXPECT_EQ(descriptor.TimeStampHigh(), 0xABCDu);
    EXPECT_EQ(descriptor.TdcInteger(), 0x15u);
    EXPECT_TRUE(descriptor.TdcValid());
    EXPECT_EQ(descriptor.TdcFraction(), 0x80000000u);
    std::array<uint8_t, 32> back{};
    descriptor.ToBytes(back.data());
    EXPECT_EQ(back, bytes);
}

TEST_F(Tor166Rig, BanksAddressesAndFixedAnswers)
{
    TRcTOR166& tor = Tor();
    EXPECT_EQ(tor.GoToNextBank().GetCode(), VI_SUCCESS);
    EXPECT_EQ(tor.GetCurrentBank(), 0);
    EXPECT_EQ(tor.ReadNbrAcquiredSegments(false, false), 1);
    EXPECT_EQ(tor.ReadNbrAcquiredSegments(true, false), 0);
    int64_t address = 0;
    double position = 1.0;
    int32_t low = 1;
    int32_t high = 1;
    tor.GetStartOnTrigDataAddress(2, false, false, 0, &address, &position, &low, &high);
    EXPECT_EQ(address, 3);
    EXPECT_EQ(position, 0.0);
    EXPECT_EQ(low, 0);
    HW_ListExec list("misc");
    tor.ForcedTriggerSet(list);
    tor.ConfigureForAdcPortReset(list);
    ASSERT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(), (std::vector<std::string>{"W 1148 00000004", "W 1000 00000008"}));
    HW_ListExec none("none");
    EXPECT_EQ(tor.Power(none, DDrPart::PowerState{}).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(tor.Reset(none).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(tor.MemoryWrite(0, 8, false, nullptr).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

// A read before any configuration has no segment: offset 0, address 0.
TEST_F(Tor166Rig, AReadBeforeAnyConfigurationStartsAtZero)
{
    HW_ListExec list("read");
    uint64_t address = 1;
    int32_t offset = 1;
    const TRcChanDesc channel(setupDesc, setupDesc, nullptr, 0, 1, -1);
    EXPECT_EQ(Tor()
                  .DataReadout(list, TRcBoardReadOptions(), 0, 13, ReadInt8, ReadModeStdW, channel, &address,
                               &offset)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(offset, 0);
}

TEST_F(Tor166Rig, AFullConfigurationCodesTheSetupIntoTheList)
{
    TestRcInstrSetup& s = Setups();
    s.conf.values.torSegmentDepth = 100;
    s.conf.values.torPreTrig = 11;
    s.conf.values.torPostTrig = 22;
    s.conf.values.torSparserBin = 3;
    s.conf.values.nbrSignalsPerTOR = 2;
    s.conf.values.interleaveFactor = 2;
    s.conf.values.adcSampleRate = 1e9;
    s.conf.values.deltaDelayHardwareLong = 10e-9;
    s.conf.values.deltaDelayHardwareShort = 0.5e-9;
    s.conf.values.tStampPeriod = 16e-9;
    TRcTOR166& tor = Tor();
    Configure(tor);
    EXPECT_EQ(Requested(tor, TRcTOR166::StreamSparsing), 0x30u);
    EXPECT_EQ(Requested(tor, TRcTOR166::StreamMode) & 0x7FFu, 0x311u);
    EXPECT_EQ(Requested(tor, TRcTOR166::TrigControl1), 0u);
    EXPECT_EQ(Requested(tor, TRcTOR166::TrigControl2), 0xFF58u);
    EXPECT_EQ(Requested(tor, TRcTOR166::ReadDataSetting), 2u);
    // 10 samples coarse, 0.5 ns x 1e9 x 4 ports / 2 signals = 1 fine.
    EXPECT_EQ(Requested(tor, TRcTOR166::TriggerAlign0), 0x000A1000u);
    EXPECT_EQ(Requested(tor, TRcTOR166::TriggerAlign7), 0x000A1000u);
    EXPECT_EQ(Requested(tor, TRcTOR166::SegmentDepth), 100u);
    EXPECT_EQ(Requested(tor, TRcTOR166::SegmentWriteCurrentDepth), 100u);
    EXPECT_EQ(Requested(tor, TRcTOR166::PreTriggerCounter), 11u);
    EXPECT_EQ(Requested(tor, TRcTOR166::PostTriggerCounter), 22u);
    const int32_t segments =
        s.tb->GetMemSegments(UTlVar::Status::Coherent) * s.tb->GetMemBanks(UTlVar::Status::Coherent);
    EXPECT_EQ(tor.GetDescFirstAddr(), 512 - segments);
    EXPECT_EQ(Requested(tor, TRcTOR166::DescriptorFirstAddrAcq), static_cast<uint32_t>(512 - segments) * 16);
    EXPECT_EQ(Requested(tor, TRcTOR166::DescriptorCurrentAddr), static_cast<uint32_t>(512 - segments) * 16);
    EXPECT_EQ(tor.GetTStampPeriodPs(), 16000);
    EXPECT_EQ(String("tor166 Config #0"), "Single_x1");

    HW_ListExec reload("reload");
    tor.ConfReload(reload);
    EXPECT_EQ(reload.Size(), 2u);

    // A read of segment 0 from sample 13: aligned address and offset.
    HW_ListExec list("read");
    uint64_t address = 0;
    int32_t offset = 0;
    const TRcChanDesc channel(setupDesc, setupDesc, nullptr, 0, 1, -1);
    tor.DataReadout(list, TRcBoardReadOptions(), 0, 13, ReadInt8, ReadModeStdW, channel, &address, &offset);
    EXPECT_EQ(address % 8, 0u);
    EXPECT_EQ(static_cast<int64_t>(address) + offset,
              13 % (static_cast<int64_t>(tor.GetAcqGroup()) * tor.GetSegmentDepth()));
    TRcBoardReadOptions noCompensation;
    noCompensation.noFirstPointCompensation = true;
    tor.DataReadout(list, noCompensation, 0, 13, ReadInt8, ReadModeStdW, channel, &address, &offset);
    EXPECT_EQ(offset, 0);
}

// The register writes of a full configuration, in their order, for one and
// for two signals per controller.
TEST_F(Tor166Rig, FullConfigurationGoldenTraces)
{
    struct Case
    {
        int32_t signals;
        int32_t interleave;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {1, 1, {"W 1148 00000000", "W 10A4 00000010", "W 10A8 00000B00", "W 1110 00000000",
                "W 1118 0000FF58", "W 1140 00000000", "W 1120 00000000", "W 1124 00000000",
                "W 1128 00000000", "W 112C 00000000", "W 1130 00000000", "W 1134 00000000",
                "W 1138 00000000", "W 113C 00000000", "W 10AC 00000000", "W 10D4 00000000",
                "W 10C8 00000040", "W 10BC 00001FF0", "W 10E0 00000005", "W 10E4 00000006"}},
        {2, 4, {"W 1148 00000000", "W 10A4 00000010", "W 10A8 00000B31", "W 1110 00000000",
                "W 1118 0000FF58", "W 1140 00000002", "W 1120 00000000", "W 1124 00000000",
                "W 1128 00000000", "W 112C 00000000", "W 1130 00000000", "W 1134 00000000",
                "W 1138 00000000", "W 113C 00000000", "W 10AC 00000000", "W 10D4 00000000",
                "W 10C8 00000040", "W 10BC 00001FF0", "W 10E0 00000005", "W 10E4 00000006"}},
    };
    for (const Case& c : cases) {
        Setups().conf.values.torSegmentDepth = 64;
        Setups().conf.values.torPreTrig = 5;
        Setups().conf.values.torPostTrig = 6;
        Setups().conf.values.torSparserBin = 1;
        Setups().conf.values.nbrSignalsPerTOR = c.signals;
        Setups().conf.values.interleaveFactor = c.interleave;
        ASSERT_EQ(Setups().tb->GetMemSegments(UTlVar::Status::Coherent), 1);
        device.TakeTrace();
        Configure(Tor());
        EXPECT_EQ(device.TakeTrace(), c.trace) << c.signals;
        tors[0].reset();
        setup.reset();
    }
}

// A software delay far beyond the record puts the trigger before it: no
// post-trigger group, and no more pre-trigger groups than the record has.
TEST_F(Tor166Rig, ALargeNegativeDelayLeavesNoPostTriggerGroup)
{
    TestRcInstrSetup& s = Setups();
    ASSERT_LT(s.Update().GetSeverity(), 2);
    ASSERT_GT(s.tb->GetSampInterval(UTlVar::Status::Coherent), 0.0);
    UTlAttrCoherentDouble soft("soft", MvAttrAccessReadWrite, MvAttrCategoryInternal, 0);
    soft.Init(0.0, -1e8, 1e8);
    soft.Set(1.0, UTlAttrA::Consistency::UpdateAttribute);
    int64_t pre = -1;
    int64_t post = -1;
    uint64_t groups = 0;
    TRcTOR166::CalcPrePostTrigger(*s.tb, s.luv, s.acq, setupDesc, soft, pre, post, groups);
    EXPECT_GT(groups, 0u);
    EXPECT_EQ(post, 0);
    EXPECT_EQ(pre, static_cast<int64_t>(groups));
    soft.Set(0.0, UTlAttrA::Consistency::UpdateAttribute);
    TRcTOR166::CalcPrePostTrigger(*s.tb, s.luv, s.acq, setupDesc, soft, pre, post, groups);
    EXPECT_GE(post, 0);
    EXPECT_EQ(pre + post, static_cast<int64_t>(groups));
}

// A delay typed as a whole number of samples moves the trigger by that
// number, even where the delay over the interval divides to one ulp below
// it: the same groups as for half a sample more.
TEST_F(Tor166Rig, AWholeNumberOfSamplesOfDelayCountsEverySample)
{
    TestRcInstrSetup& s = Setups();
    s.tb->SetSampInterval(1e-8);
    ASSERT_LT(s.Update().GetSeverity(), 2);
    ASSERT_EQ(1e-8, s.tb->GetSampInterval(UTlVar::Status::Coherent));
    UTlAttrCoherentDouble soft("soft", MvAttrAccessReadWrite, MvAttrCategoryInternal, 0);
    soft.Init(0.0, -1e8, 1e8);
    const auto counts = [&](double delay) {
        s.tb->SetDelay(delay);
        EXPECT_LT(s.Update().GetSeverity(), 2);
        EXPECT_EQ(delay, s.tb->GetDelay(UTlVar::Status::Coherent));
        std::array<int64_t, 2> trigger{};
        uint64_t groups = 0;
        TRcTOR166::CalcPrePostTrigger(*s.tb, s.luv, s.acq, setupDesc, soft, trigger[0], trigger[1], groups);
        return trigger;
    };
    for (int32_t samples = 0; samples <= 600; ++samples) {
        const double typed = std::stod(std::to_string(samples) + "e-8");
        const double away = (samples + 0.5) * 1e-8;
        EXPECT_EQ(counts(away), counts(typed)) << samples << " samples";
    }
}

// The mend: a board descriptor without a converter count and a memory
// option divide by one.
TEST_F(Tor166Rig, NoConverterCountStillSizesTheExternalMemory)
{
    AddMemory();
    TestPartsDesc noConverters;
    noConverters.values.nbrADCsPerChannel = 0;
    TRcTOR166& tor = Tor(0, &noConverters);
    Configure(tor);
    EXPECT_EQ(tor.GetExtMemDepth(),
              noConverters.GetMemDepthPerChanInSamples(TRcDescBoardA::AcqDigitizer,
                                                       Setups().acq.GetAcqModeFlags(UTlVar::Status::Coherent),
                                                       false, false));
}

TEST_F(Tor166Rig, CascadedControllersNameTheirPlace)
{
    struct Case
    {
        int32_t converters;
        int32_t perAdc;
        int32_t index;
        const char* name;
    };
    const Case cases[] = {
        {1, 1, 0, "Single_x1"},
        {2, 1, 1, "Interlaced_x2"},
        {4, 1, 3, "Interlaced_x4"},
        {2, 2, 0, "CascadedMaster"},
        {2, 2, 1, "CascadedSlave_Pos1_Last"},
        {4, 4, 1, "CascadedSlave_Pos1"},
        {4, 4, 2, "CascadedSlave_Pos2"},
        {4, 4, 3, "CascadedSlave_Pos3_Last"},
    };
    for (const Case& c : cases) {
        setupDesc.values.nbrADCsPerChannel = c.converters;
        Setups().conf.values.nbrTORsPerADC = c.perAdc;
        Configure(Tor(c.index));
        EXPECT_STREQ(Tor(c.index).GetConfigString(), c.name)
            << c.converters << " " << c.perAdc << " " << c.index;
        setup.reset();
        tors[static_cast<size_t>(c.index)].reset();
    }
}

static_assert(sizeof(MvTOR166CaptureMarginInfo) == 32 && offsetof(MvTOR166CaptureMarginInfo, buffer) == 24,
              "the margin record crosses the C interface: five 32-bit fields, padding, a pointer");

// Port p's registers of controller 0: Idelay 0 Status, Idelay 1 Status,
// Alignment Status/Set.
constexpr uint32_t PortRegister(int32_t port, uint32_t offset)
{
    return 0x1004 + 0x14 * static_cast<uint32_t>(port) + offset;
}

TEST_F(Tor166Rig, WindowCaptureGoldenTrace)
{
    TRcTOR166& tor = Tor();
    device.Script(0x1000, {0, 0x9});
    ASSERT_EQ(tor.CalibrateWindowCapture().GetCode(), VI_SUCCESS);
    std::vector<std::string> expected = {"W 1000 00000010",   "W 1000 FF005F11", "wait 50",
                                         "R 1000 = 00000000", "wait 50",         "R 1000 = 00000009"};
    for (int32_t port = 0; port < 4; ++port) {
        for (uint32_t offset : {0x10u, 0x08u, 0x0Cu}) {
            char line[32];
            std::snprintf(line, sizeof line, "R %04X = 00000000", PortRegister(port, offset));
            expected.emplace_back(line);
        }
    }
    EXPECT_EQ(device.TakeTrace(), expected);
}

// Each calibration against the ADC Port Status words it reads in turn: a
// prerequisite missing stops before the start command; a result bit missing
// or a calibration that never completes is an adjustment error.
TEST_F(Tor166Rig, CalibrationsCheckTheirStatusBits)
{
    enum Step
    {
        Window,
        Word,
        Channel
    };
    struct Case
    {
        Step step;
        std::vector<uint32_t> status;
        int32_t code;
        bool started;
    };
    const Case cases[] = {
        {Window, {0x9}, VI_SUCCESS, true},
        {Window, {0x8}, MORVANE_ERROR_TOR_ADC_ADJUSTMENT, true},
        {Window, {0x1}, MORVANE_ERROR_TOR_ADC_ADJUSTMENT, true},
        {Word, {0x0}, MORVANE_ERROR_TOR_ADC_ADJUSTMENT, false},
        {Word, {0x1, 0xB}, VI_SUCCESS, true},
        {Word, {0x1, 0x9}, MORVANE_ERROR_TOR_ADC_ADJUSTMENT, true},
        {Word, {0x1, 0x3}, MORVANE_ERROR_TOR_ADC_ADJUSTMENT, true},
        {Channel, {0x1}, MORVANE_ERROR_TOR_ADC_ADJUSTMENT, false},
        {Channel, {0x2}, MORVANE_ERROR_TOR_ADC_ADJUSTMENT, false},
        {Channel, {0x3, 0xF}, VI_SUCCESS, true},
        {Channel, {0x3, 0xB}, MORVANE_ERROR_TOR_ADC_ADJUSTMENT, true},
    };
    const uint32_t starts[] = {0xFF005F11, 0xFF005F12, 0xFF005F14};
    for (const Case& c : cases) {
        tors[0].reset();
        TRcTOR166& tor = Tor();
        device.Script(0x1000, c.status);
        device.TakeTrace();
        const DDrStatus status = c.step == Window ? tor.CalibrateWindowCapture()
                                 : c.step == Word ? tor.CalibrateWordAlignment()
                                                  : tor.CalibrateChannelAlignment();
        EXPECT_EQ(status.GetCode(), c.code) << c.step << " " << c.status.back();
        char start[32];
        std::snprintf(start, sizeof start, "W 1000 %08X", starts[c.step]);
        EXPECT_EQ(Traced(start), c.started) << c.step << " " << c.status.back();
    }
}

// A controller gone off the bus answers every status read with all bits
// set: no histogram, resynchronisation, calibration step or full capture
// FIFO is seen in it.
TEST_F(Tor166Rig, AStatusReadAsAllOnesShowsNothingDone)
{
    enum Step
    {
        Histogram,
        Resync,
        Window,
        Word,
        Channel,
        Capture
    };
    struct Case
    {
        Step step;
        int32_t code;
    };
    const Case cases[] = {
        {Histogram, MORVANE_ERROR_ACQ_TIMEOUT},      {Resync, MORVANE_ERROR_TOR_RESYNC_ADJUSTMENT},
        {Window, MORVANE_ERROR_TOR_ADC_ADJUSTMENT},  {Word, MORVANE_ERROR_TOR_ADC_ADJUSTMENT},
        {Channel, MORVANE_ERROR_TOR_ADC_ADJUSTMENT}, {Capture, MORVANE_ERROR_ACQ_TIMEOUT},
    };
    for (const Case& c : cases) {
        tors[0].reset();
        TRcTOR166& tor = Tor();
        device.Script(0x111C, {0xFFFFFFFF});
        device.Script(0x1000, {0xFFFFFFFF});
        device.Script(0x8000, {0x04030201});
        device.TakeTrace();
        std::array<int8_t, 8> histogram{};
        std::array<MvTOR166CaptureMarginInfo[2], 8> margins{};
        DDrStatus status;
        switch (c.step) {
        case Histogram:
            status = tor.ReadTDCHistogramHardware(histogram.data(), 8);
            break;
        case Resync:
            status = tor.ResyncTrigger();
            break;
        case Window:
            status = tor.CalibrateWindowCapture();
            break;
        case Word:
            status = tor.CalibrateWordAlignment();
            break;
        case Channel:
            status = tor.CalibrateChannelAlignment();
            break;
        case Capture:
            status = tor.TestAdcCaptureWindow(nullptr, margins.data());
            break;
        }
        EXPECT_EQ(status.GetCode(), c.code) << c.step;
        // Nothing is read from the controller's buffers on such a word.
        EXPECT_EQ(histogram, (std::array<int8_t, 8>{})) << c.step;
        EXPECT_EQ(TestTraceDevice::WrittenTo(device.trace, 0x8008), "") << c.step;
        EXPECT_FALSE(Traced("W 1000 FF005F12")) << c.step;
        EXPECT_FALSE(Traced("W 1000 FF005F14")) << c.step;
    }
}

TEST_F(Tor166Rig, ChannelAlignmentSetsTheCalibrationPointsAndResetsTheMargins)
{
    TRcTOR166& tor = Tor();
    device.Script(0x1000, {0x3, 0xF});
    // Bits 0-4 are 1, 2, 3, 4, 5; bits 5-7 and the overflow 40, 41, 42, 63.
    device.Script(PortRegister(2, 0x08), {1u | 2u << 6 | 3u << 12 | 4u << 18 | 5u << 24 | 0xC0000000u});
    device.Script(PortRegister(2, 0x0C), {40u | 41u << 6 | 42u << 12 | 63u << 18 | 0xFF000000u});
    tor.GetAdcPort(2).GetAttribute(9).Set(7, UTlAttrA::Consistency::UpdateAttribute);
    ASSERT_EQ(tor.CalibrateChannelAlignment().GetCode(), VI_SUCCESS);
    const int32_t expected[] = {1, 2, 3, 4, 5, 40, 41, 42, 63, -1, -1};
    for (int32_t index = 0; index < TRcTOR166AdcPort::NbrAttributes; ++index) {
        EXPECT_EQ(tor.GetAdcPort(2).GetAttribute(index).Get(), expected[index]) << index;
        EXPECT_EQ(tor.GetAdcPort(1).GetAttribute(index).Get(), index < 9 ? 0 : -1) << index;
    }
}

// The points of the last alignment that succeeded stay until the next one;
// a failed one (channels not aligned, or never complete) still resets both
// margins.
TEST_F(Tor166Rig, AFailedChannelAlignmentKeepsTheLastCalibrationPoints)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> status;
    };
    const Case cases[] = {{"channels not aligned", {0x3, 0xB}}, {"never complete", {0x3}}};
    const uint32_t idelay0 = 1u | 2u << 6 | 3u << 12 | 4u << 18 | 5u << 24;
    const uint32_t idelay1 = 6u | 7u << 6 | 8u << 12 | 9u << 18;
    for (const Case& c : cases) {
        TRcTOR166& tor = Tor();
        device.Script(0x1000, {0x3, 0xF});
        device.Script(PortRegister(2, 0x08), {idelay0});
        device.Script(PortRegister(2, 0x0C), {idelay1});
        ASSERT_EQ(tor.CalibrateChannelAlignment().GetCode(), VI_SUCCESS) << c.name;
        device.Script(0x1000, c.status);
        device.Script(PortRegister(2, 0x08), {0x3FFFFFFFu});
        device.Script(PortRegister(2, 0x0C), {0x3FFFFFFFu});
        tor.GetAdcPort(2).GetAttribute(9).Set(7, UTlAttrA::Consistency::UpdateAttribute);
        EXPECT_EQ(tor.CalibrateChannelAlignment().GetCode(), MORVANE_ERROR_TOR_ADC_ADJUSTMENT) << c.name;
        const int32_t expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1};
        for (int32_t index = 0; index < TRcTOR166AdcPort::NbrAttributes; ++index) {
            EXPECT_EQ(tor.GetAdcPort(2).GetAttribute(index).Get(), expected[index])
                << c.name << ", " << index;
        }
    }
}

TEST_F(Tor166Rig, ACalibrationThatNeverCompletesGivesUpAfterItsPolls)
{
    TRcTOR166& tor = Tor();
    device.Script(0x1000, {0x1});
    EXPECT_EQ(tor.CalibrateWordAlignment().GetCode(), MORVANE_ERROR_TOR_ADC_ADJUSTMENT);
    size_t polls = 0;
    for (const std::string& line : device.TakeTrace()) {
        polls += line == "R 1000 = 00000001" ? 1 : 0;
    }
    EXPECT_EQ(polls, 1u + 1000u);
}

TEST_F(Tor166Simulated, CalibrationsOnASimulatedDeviceCheckNoBits)
{
    TRcTOR166& tor = Tor();
    device.Script(PortRegister(0, 0x0C), {17u << 18});
    EXPECT_EQ(tor.CalibrateWindowCapture().GetCode(), VI_SUCCESS);
    EXPECT_EQ(tor.CalibrateWordAlignment().GetCode(), VI_SUCCESS);
    EXPECT_EQ(tor.CalibrateChannelAlignment().GetCode(), VI_SUCCESS);
    EXPECT_EQ(tor.GetAdcPort(0).GetAttribute(8).Get(), 17);
    std::array<int32_t[9], 8> points{};
    std::array<MvTOR166CaptureMarginInfo[2], 8> margins{};
    EXPECT_EQ(tor.TestAdcCaptureWindow(points.data(), margins.data()).GetCode(), VI_SUCCESS)
        << "a FIFO read of zeros breaks the ramp at once";
    EXPECT_EQ(points[0][8], 17);
    EXPECT_EQ(points[4][0], -1) << "the controller has four ports";
    EXPECT_EQ(margins[3][1].nbrSteps, 1);
    EXPECT_EQ(margins[3][1].failIndex, 1);
    EXPECT_EQ(margins[3][1].expectedValue, 1);
    EXPECT_EQ(margins[5][0].nbrSteps, -1);
}

// A capture-window test that runs out of memory, whichever of its
// allocations fails, moves every port's delays back as many taps as it
// moved them, so the ports capture on their calibrated points again.
TEST_F(Tor166Simulated, ACaptureWindowTestThatRunsOutOfMemoryMovesThePortsBack)
{
    TRcTOR166& tor = Tor();
    // The taps each port's delays stand above where they began.
    std::array<int32_t, 4> taps{};
    device.written = [&taps](uint32_t address, uint32_t value) {
        for (int32_t port = 0; port < 4; ++port) {
            if (address == PortRegister(port, 0x10)) {
                taps[static_cast<size_t>(port)] += value == 0x1FF2 ? 1 : value == 0x1FF1 ? -1 : 0;
            }
        }
    };
    // The model's trace then grows without allocating: a failure inside the
    // model would leave part of a list applied, which no controller can know.
    device.trace.reserve(1u << 16);
    std::array<MvTOR166CaptureMarginInfo[2], 8> margins{};
    ASSERT_EQ(tor.TestAdcCaptureWindow(nullptr, margins.data()).GetCode(), VI_SUCCESS);
    ASSERT_EQ(taps, (std::array<int32_t, 4>{}));
    const long failures =
        failing_allocations::EachAllocationFailing([&] { tor.TestAdcCaptureWindow(nullptr, margins.data()); },
                                                   [&](long number) {
                                                       EXPECT_EQ(taps, (std::array<int32_t, 4>{}))
                                                           << "allocation " << number;
                                                       taps = {};
                                                   });
    EXPECT_GT(failures, 10);
}

} // namespace brisa_tor166_test

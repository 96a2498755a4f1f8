#include <gtest/gtest.h>

#include "ChildTempFolder.h"
#include "CommaLocale.h"
#include "DDrLog.h"
#include "FailingAllocationsScope.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "TRcBoardDelay.h"
#include "TRcBaseCntrl.h"
#include "TRcBoardReadOptions.h"
#include "TRcDesc.h"
#include "TRcInstrStateMachine.h"
#include "TRcTOR866.h"
#include "TRcTOR866LookUpTable.h"
#include "TempFolderLeftovers.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestRoundingMode.h"
#include "TestTraceDevice.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace tor866_test {

using Trace = std::vector<std::string>;

constexpr uint32_t Chip0 = 0x1000;
constexpr uint32_t DataPort = Chip0 + TRcTOR866::CPortDataAccess;
constexpr uint32_t LookupPort = Chip0 + TRcTOR866::CPortLookupData;

size_t Count(const Trace& trace, const std::string& prefix)
{
    return static_cast<size_t>(std::count_if(
        trace.begin(), trace.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// Chips of one board on a device that writes its accesses down, with the
// setups of a one-module instrument.
class Tor866Rig : public ::testing::Test
{
protected:
    explicit Tor866Rig(const std::string& iniLines = {}) : ini(iniLines) {}

    TRcTOR866& Chip(int32_t chip)
    {
        if (!chips[chip]) {
            chips[chip] =
                std::make_unique<TRcTOR866>(list, ini, desc, &device.GetControl(), nullptr, 0, chip, false);
        }
        return *chips[chip];
    }
    TestRcInstrSetup& Setups()
    {
        if (!setup) {
            setup = std::make_unique<TestRcInstrSetup>(setupList, desc);
            channel = &setup->AddChannel(chanDesc);
        }
        return *setup;
    }
    void NewSetup(int32_t chip)
    {
        TestRcInstrSetup& s = Setups();
        ASSERT_EQ(s.Update().GetSeverity() < 2, true);
        Chip(chip).ConfigureForNewSetup(*channel, s.luv, s.zkbus, *s.tb, s.conf, s.trigger, s.acq,
                                        TRcBoardDelay());
    }
    uint32_t Requested(int32_t chip, TRcTOR866::Register reg) { return Chip(chip).Reg(reg).RequestedVal(); }

    TestPartsDesc desc;
    TestTraceDevice device;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    TestIniFile ini;
    std::unique_ptr<TestRcInstrSetup> setup;
    TRcChanDesc chanDesc{desc, desc, nullptr, 0, 1, -1};
    TRcChannelSetup* channel = nullptr;
    std::array<std::unique_ptr<TRcTOR866>, 4> chips;
};

// Both factors are read as signed bytes of the image.
TEST(TRcTOR866, InternalMemoryOfTheDescriptor)
{
    struct Case
    {
        uint32_t demuxFactor;
        uint32_t converters;
        uint64_t samples;
    };
    const Case cases[] = {
        {16, 1, 262144}, {8, 2, 262144}, {4, 4, 262144}, {0, 4, 0}, {0xFF, 2, static_cast<uint64_t>(-32768)},
    };
    for (const Case& c : cases) {
        std::array<int32_t, 128> image{};
        image[36] = static_cast<int32_t>(c.demuxFactor << 16);
        image[37] = static_cast<int32_t>(c.converters);
        TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
        desc.DecodeFromRaw(image.data());
        EXPECT_EQ(c.samples, TRcTOR866::NbrIntSamplesPerChan(desc)) << c.demuxFactor << ' ' << c.converters;
    }
    EXPECT_EQ(1000, TRcTOR866::MaxNbrIntSegments());
}

// The register dump lists the registers in the order they are created.
TEST_F(Tor866Rig, RegistersInDumpOrder)
{
    const size_t before = device.GetControl().GetRegisters().size();
    Chip(1);
    Chip(0);
    const std::vector<HW_RegisterA*> registers(device.GetControl().GetRegisters().begin() +
                                                   static_cast<std::ptrdiff_t>(before),
                                               device.GetControl().GetRegisters().end());
    ASSERT_EQ(registers.size(), 64u + 64u + 2u);
    std::vector<int32_t> offsets;
    for (int32_t offset = 0; offset <= 0x44; offset += 4) {
        offsets.push_back(offset);
    }
    for (int32_t offset = 0x80; offset <= 0xF8; offset += 4) {
        offsets.push_back(offset);
    }
    offsets.push_back(0x7C);
    for (int32_t offset = 0x48; offset <= 0x78; offset += 4) {
        offsets.push_back(offset);
    }
    offsets.push_back(0xFC);
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(registers[i]->GetAddress(), 0x1100 + offsets[i]) << i;
    }
    EXPECT_EQ(registers[0]->GetName(), "#1 TOR866 A-Port Data +Timing");
    EXPECT_EQ(registers[49]->GetName(), "#1 TOR866 Status or Timestamp Register");
    EXPECT_FALSE(registers[49]->IsWritable());
    EXPECT_EQ(registers[63]->GetName(), "#1 TOR866 Identifier Register");
    EXPECT_EQ(registers[128]->GetName(), "Multi-TOR Formatted R/W");
    EXPECT_EQ(registers[128]->GetAddress(), 0x1850);
    EXPECT_EQ(registers[129]->GetAddress(), 0x18F8);
    EXPECT_EQ(Chip(0).GetFormattedPortAddress(), 0x1850u);
}

TEST_F(Tor866Rig, LoadListsOfADigitizerChip)
{
    HW_Control& control = device.GetControl();
    Chip(0).AddToDigLoadLists(&control);
    Chip(1).AddToDigLoadLists(&control);
    EXPECT_EQ(control.GetList("FullSetup")->size(), 49u + 47u);
    EXPECT_EQ(control.GetList("ReloadSetup")->size(), 5u + 3u);
    const std::vector<HW_RegisterA*>& end = *control.GetList("EndDataReadOut TOR1");
    ASSERT_EQ(end.size(), 2u);
    EXPECT_EQ(end[0], &Chip(1).Reg(TRcTOR866::DPortSetting));
    EXPECT_EQ(end[1], end[0]);
    EXPECT_EQ(control.GetList("ForcedTrigger")->size(), 2u);
    EXPECT_EQ(control.GetList("ReadDescriptor")->size(), 4u);
    EXPECT_EQ(control.GetList("WriteDescriptor")->size(), 8u);
    EXPECT_EQ(control.GetList("ReadMemory TOR0")->size(), 6u);
    EXPECT_EQ(control.GetList("WriteMemory TOR1")->size(), 4u);
    // A pure digitizer has no generator operations.
    EXPECT_EQ(control.GetList("WriteGen TOR0"), nullptr);
}

TEST_F(Tor866Rig, AttributesPerChipAndRemovedWithIt)
{
    Chip(0);
    Chip(2);
    int32_t value = 0;
    EXPECT_EQ(list.GetAttrLong(0, "tor866 DPortXOR #2", &value).GetCode(), VI_SUCCESS);
    double position = 0.0;
    EXPECT_EQ(list.GetAttrDouble(0, "tor866TrigPos", &position).GetCode(), VI_SUCCESS);
    EXPECT_EQ(position, -1.0);
    // No generator channel: no idle value.
    EXPECT_EQ(list.GetAttrLong(0, "tor866IdleValue #0", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
    chips[2].reset();
    EXPECT_EQ(list.GetAttrLong(0, "tor866 DPortXOR #2", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_EQ(list.GetAttrLong(0, "tor866 DPortXOR #0", &value).GetCode(), VI_SUCCESS);
}

// The chip's role in its signal: single or interlaced with one chip per
// converter, else master and slaves of a cascade.
TEST_F(Tor866Rig, ConfigurationTypePerChip)
{
    struct Case
    {
        int32_t convertersPerChannel;
        int32_t chipsPerAdc;
        int32_t chip;
        const char* type;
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
        {4, 2, 2, "CascadedMaster"},
        {4, 3, 2, "CascadedSlave_Pos2_Last"},
    };
    for (const Case& c : cases) {
        desc.values.nbrADCsPerChannel = c.convertersPerChannel;
        Setups().conf.values.nbrTORsPerADC = c.chipsPerAdc;
        NewSetup(c.chip);
        EXPECT_STREQ(Chip(c.chip).GetConfigString(), c.type)
            << c.convertersPerChannel << ' ' << c.chipsPerAdc << ' ' << c.chip;
        setup.reset();
        chips[c.chip].reset();
    }
}

// A converter count of 0 from the EEPROM counts as one chip per signal.
TEST_F(Tor866Rig, NoConverterCountsAsOne)
{
    desc.values.nbrADCsPerChannel = 0;
    NewSetup(1);
    EXPECT_EQ(Chip(1).GetNbrTORsPerSignal(), 1);
    EXPECT_EQ(Chip(1).GetIndexInSignal(), 0);
}

TEST_F(Tor866Rig, NewSetupRegisterWords)
{
    NewSetup(0);
    TRcTOR866& chip = Chip(0);
    EXPECT_EQ(Requested(0, TRcTOR866::CPortDataMemorySize), (16384u - 2) << 4);
    EXPECT_EQ(Requested(0, TRcTOR866::ABPortExtrSparsing), 1u << 20);
    // Not start on trigger, internal descriptors, chip 0 not a clock slave.
    const uint32_t mainA = Requested(0, TRcTOR866::MainControlA);
    EXPECT_EQ(mainA & 0xC000u, 0x8000u);
    EXPECT_EQ(mainA & 0x000C0030u, 0x000C0000u);
    EXPECT_EQ(mainA & 0x1E000000u, 0x1E000000u);
    EXPECT_EQ(Requested(0, TRcTOR866::MainControlB), (1u << 18) | (1u << 19) | (1u << 22));
    EXPECT_EQ(chip.GetDescStartAddr(),
              16384 - (Setups().tb->GetMemSegments(UTlVar::Status::Coherent) - 1) - 2);
    EXPECT_EQ(Requested(0, TRcTOR866::DescFirstAddrAcq), static_cast<uint32_t>(chip.GetDescStartAddr()) << 4);
    EXPECT_EQ(Requested(0, static_cast<TRcTOR866::Register>(0x14)), 0x1000FFu);
    EXPECT_EQ(Requested(0, TRcTOR866::DPortSetting), chip.GetDPortShadow());
    EXPECT_EQ(chip.GetTriggerPntVars().wordOffset, -2.0);
    EXPECT_EQ(chip.GetTriggerPntVars().muxFactor, 2.0);
}

// The counter holds the number of triggers to skip when the hold-off counts
// events, and the hold-off time in counter steps otherwise.
TEST_F(Tor866Rig, HoldOffCounterFollowsTheHoldOffType)
{
    TestRcInstrSetup& s = Setups();
    struct Case
    {
        int32_t holdType;
        int32_t events;
        double holdTime;
    };
    for (const Case& c :
         {Case{1, 1000, 0.0}, Case{1, 0x7FFFFFFF, 1e-3}, Case{0, 1000, 1e-3}, Case{0, 0, 0.0}}) {
        ASSERT_EQ(s.trigger.SetTrigHoldType(c.holdType).GetSeverity(), 0);
        ASSERT_EQ(s.trigger.SetTrigHoldByEventsValue(c.events).GetSeverity(), 0);
        s.trigger.Update();
        ASSERT_LT(s.tb->SetTrigHoldByTimeValue(c.holdTime).GetSeverity(), 2);
        NewSetup(0);
        ASSERT_EQ(s.trigger.GetTrigHoldType(), c.holdType);
        const uint32_t expected =
            c.holdType != 0 ? static_cast<uint32_t>(c.events) : s.tb->GetTrigHoldByTimeCount();
        EXPECT_EQ(Requested(0, TRcTOR866::GPCounter1), expected)
            << c.holdType << " " << c.events << " " << c.holdTime;
    }
}

class Tor866Override : public Tor866Rig
{
protected:
    Tor866Override() : Tor866Rig("TOR866_D_PORTSET_FULLSETUP_TOR0=4660\n") {}

    // The override is one value for every chip of the process, and a chip
    // made from an ini without the key keeps it: a chip made here sets it
    // back for the tests that follow.
    void TearDown() override
    {
        const TestIniFile reset("TOR866_D_PORTSET_FULLSETUP_TOR0=0\n");
        UTlAttrList resetList{1};
        const TRcTOR866 chip(resetList, reset, desc, &device.GetControl(), nullptr, 0, 0, false);
    }
};

// An override other than 0 is written as it stands; 0 writes the shadow
// through the XOR attribute.
TEST_F(Tor866Override, DPortOverrideBypassesTheXor)
{
    Chip(0);
    ASSERT_EQ(list.SetAttrLong(0, "tor866 DPortXOR #0", 0xFF, false).GetSeverity() < 2, true);
    NewSetup(0);
    EXPECT_EQ(Requested(0, TRcTOR866::DPortSetting), 4660u);
    EXPECT_EQ(Chip(0).ChooseValueToWriteIn_DPortSet(0x100, 0), 0x1FFu);
}

// Initialisation sets the read format by generator channels and chip, and
// the D-port clock timing by channel combination and FPGA links, and sends
// them with the read pointer in the caller's list.
TEST_F(Tor866Rig, InitialisationWords)
{
    struct Case
    {
        int32_t combination;
        int32_t links;
        uint32_t timing;
    };
    for (const Case& c : {Case{5, 3, 0x020F0F}, Case{6, 0, 0x020F0F}, Case{0, 3, 0x161212},
                          Case{0, 1, 0x020F0F}, Case{11, 3, 0x161212}, Case{16, 0, 0x020F0F},
                          Case{17, 3, 0x161212}, Case{2, 3, 0x1E0F0F}, Case{4, 0, 0x1E0F0F}}) {
        desc.values.chanCombination = c.combination;
        desc.values.fpgaLinks = c.links;
        Chip(0).Reg(TRcTOR866::MemReadStartAddr).SetVal(5);
        HW_ListExec list("init");
        EXPECT_EQ(Chip(0).ConfigureForInit(list).Get(), 0u);
        device.TakeTrace();
        ASSERT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        const Trace trace = device.TakeTrace();
        char timing[16];
        std::snprintf(timing, sizeof timing, "%08X", c.timing);
        EXPECT_EQ(TestTraceDevice::WrittenTo(trace, Chip0 + TRcTOR866::DPortClockTiming), timing)
            << c.combination << " links " << c.links;
        EXPECT_EQ(TestTraceDevice::WrittenTo(trace, Chip0 + TRcTOR866::CPortReadFormat), "40FF0000");
        EXPECT_EQ(TestTraceDevice::WrittenTo(trace, Chip0 + TRcTOR866::MemReadStartAddr), "00000000");
    }
    desc.BuildNewFrontend(13, 2);
    ASSERT_GT(desc.GetNbrOfGenChannels(), 0);
    HW_ListExec list("init");
    Chip(0).ConfigureForInit(list);
    Chip(1).ConfigureForInit(list);
    EXPECT_EQ(Requested(0, TRcTOR866::CPortReadFormat), 0x40FF0000u)
        << "chip 0 serves the digitizer channels";
    EXPECT_EQ(Requested(1, TRcTOR866::CPortReadFormat), 0x40FF0007u);
    desc.values.nbrDigChannels = 0;
    Chip(0).ConfigureForInit(list);
    EXPECT_EQ(Requested(0, TRcTOR866::CPortReadFormat), 0x40FF0007u);
}

// The trigger delay moves the post-trigger count block by block, except a
// positive one on channel combination 11, which counts as none; a
// post-trigger count at or below zero comes back as one block while the
// pre-trigger count keeps the value taken before that.
TEST_F(Tor866Rig, PreAndPostTriggerBlocks)
{
    struct Counts
    {
        int64_t pre = 0;
        int64_t post = 0;
        uint64_t groups = 0;
    };
    TestRcInstrSetup& s = Setups();
    ASSERT_LT(s.Update().GetSeverity(), 2);
    UTlAttrCoherentDouble trigDelay("m_trigDelay", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0);
    trigDelay.Init(0.0, -1.0, 1.0);
    const auto counts = [&](double delay) {
        EXPECT_LT(trigDelay.Set(delay, UTlAttrA::Consistency::UpdateAttribute).GetSeverity(), 2);
        Counts c;
        EXPECT_EQ(
            TRcTOR866::CalcPrePostTrigger(*s.tb, s.luv, s.acq, desc, trigDelay, &c.pre, &c.post, &c.groups)
                .GetCode(),
            VI_SUCCESS);
        return c;
    };
    const double interval = s.tb->GetSampInterval(UTlVar::Status::Coherent);
    const int64_t group = s.tb->GetAcqGroup(UTlVar::Status::Coherent);
    ASSERT_GT(interval, 0.0);
    ASSERT_GT(group, 0);
    // Half a sample more keeps the truncation off the block boundary.
    const auto blocks = [&](int64_t count) {
        return (static_cast<double>(count * group) + (count < 0 ? -0.5 : 0.5)) * interval;
    };
    desc.values.chanCombination = 0;
    const Counts none = counts(0.0);
    const Counts early = counts(blocks(-20));
    EXPECT_EQ(early.post, none.post + 20);
    EXPECT_EQ(counts(blocks(-16)).post, early.post - 4) << "a positive step counts";
    EXPECT_EQ(early.groups, none.groups);
    desc.values.chanCombination = 11;
    const Counts kept = counts(0.0);
    EXPECT_EQ(counts(blocks(4)).post, kept.post) << "a positive delay counts as none";
    EXPECT_EQ(counts(blocks(-4)).post, kept.post + 4);

    desc.values.chanCombination = 0;
    const Counts past = counts(blocks(none.post + 10));
    EXPECT_EQ(past.post, 1);
    EXPECT_EQ(past.pre, static_cast<int64_t>(none.groups) + 10) << "taken before the clamp";
}

// A delay typed as a whole number of samples moves the trigger by that
// number, even where the delay over the interval divides to one ulp below
// it: the same blocks as for half a sample more.
TEST_F(Tor866Rig, AWholeNumberOfSamplesOfDelayCountsEverySample)
{
    TestRcInstrSetup& s = Setups();
    s.tb->SetSampInterval(1e-8);
    ASSERT_LT(s.Update().GetSeverity(), 2);
    ASSERT_EQ(1e-8, s.tb->GetSampInterval(UTlVar::Status::Coherent));
    UTlAttrCoherentDouble trigDelay("m_trigDelay", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0);
    trigDelay.Init(0.0, -1.0, 1.0);
    desc.values.chanCombination = 0;
    const auto counts = [&](double delay) {
        s.tb->SetDelay(delay);
        EXPECT_LT(s.Update().GetSeverity(), 2);
        EXPECT_EQ(delay, s.tb->GetDelay(UTlVar::Status::Coherent));
        std::array<int64_t, 2> blocks{};
        uint64_t groups = 0;
        EXPECT_EQ(TRcTOR866::CalcPrePostTrigger(*s.tb, s.luv, s.acq, desc, trigDelay, &blocks[0], &blocks[1],
                                                &groups)
                      .GetCode(),
                  VI_SUCCESS);
        return blocks;
    };
    for (int32_t samples = 0; samples <= 600; ++samples) {
        const double typed = std::stod(std::to_string(samples) + "e-8");
        const double away = (samples + 0.5) * 1e-8;
        EXPECT_EQ(counts(away), counts(typed)) << samples << " samples";
    }
}

// The delays of the ini file are values for every chip of the process: the
// tests read one and set them back (no least pre-trigger, a 60 ns stop
// delay, 6 stop groups at the least) for the tests that follow.
class Tor866IniDelay : public Tor866Rig
{
protected:
    void Read(const std::string& lines)
    {
        const TestIniFile ini(lines);
        UTlAttrList chipList{1};
        const TRcTOR866 chip(chipList, ini, desc, &device.GetControl(), nullptr, 0, 0, false);
    }
    void Read(const char* key, int32_t nanoseconds)
    {
        Read(key + ("=" + std::to_string(nanoseconds)) + "\n");
    }
    void TearDown() override
    {
        Read("TOR866_PRETRIGGER_DELAY_NS=0\nTOR866_STOPDELAY_NS=60\nTOR866_MIN_STOPGRPS=6\n");
    }
};

// A least pre-trigger delay of whole nanoseconds (the ini file's unit) at
// one nanosecond a sample keeps that many samples before the trigger, in
// whole blocks, even where the delay over the interval divides to one ulp
// below the number (241 ns / 1 ns = 240.99999999999997).
TEST_F(Tor866IniDelay, TheLeastPreTriggerCountsEveryWholeSampleOfItsDelay)
{
    TestRcInstrSetup& s = Setups();
    s.tb->SetSampInterval(1e-9);
    ASSERT_LT(s.Update().GetSeverity(), 2);
    ASSERT_EQ(1e-9, s.tb->GetSampInterval(UTlVar::Status::Coherent));
    const int64_t group = s.tb->GetAcqGroup(UTlVar::Status::Coherent);
    ASSERT_GT(group, 0);
    // A trigger far after the record leaves the least pre-trigger alone.
    UTlAttrCoherentDouble trigDelay("m_trigDelay", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0);
    trigDelay.Init(0.0, -1.0, 1.0);
    ASSERT_LT(trigDelay.Set(-0.5, UTlAttrA::Consistency::UpdateAttribute).GetSeverity(), 2);
    desc.values.chanCombination = 0;
    const auto pre = [&](int32_t nanoseconds) {
        Read("TOR866_PRETRIGGER_DELAY_NS", nanoseconds);
        int64_t blocks = 0;
        int64_t post = 0;
        uint64_t groups = 0;
        EXPECT_EQ(TRcTOR866::CalcPrePostTrigger(*s.tb, s.luv, s.acq, desc, trigDelay, &blocks, &post, &groups)
                      .GetCode(),
                  VI_SUCCESS);
        return blocks;
    };
    for (int32_t samples = 0; samples <= 600; ++samples) {
        EXPECT_EQ(std::max<int64_t>((samples + group - 1) / group, 4), pre(samples)) << samples << " samples";
    }
}

TEST(TRcTOR866Sizing, RealNbrSamples)
{
    TestPartsDesc desc;
    struct Case
    {
        uint64_t nomSamples;
        double sampTime;
        int32_t acqGroup;
        int32_t segments;
        TRcTbSetup::MemoryUsage usage;
        std::array<uint64_t, 5> results;
    };
    // The stop delay of 60 ns is 60 samples at 1 GS/s, 6 at 100 MS/s; the 6
    // minimum stop groups win unless the groups are of 8 samples at 1 GS/s.
    const Case cases[] = {
        {1000, 1e-9, 16, 1, TRcTbSetup::MemoryInternal, {69, 1104, 6, 2, 1008}},
        {1000, 1e-9, 8, 1, TRcTbSetup::MemoryInternal, {133, 1064, 8, 2, 1004}},
        {1000, 1e-8, 16, 3, TRcTbSetup::MemoryInternal, {69, 1104, 6, 4, 1008}},
        {1000, 1e-9, 16, 2, TRcTbSetup::MemoryExternal, {128, 2048, 6, 4, 1952}},
        {1000, 1e-9, 16, 2, TRcTbSetup::MemoryExtDataIntDesc, {128, 2048, 6, 0, 1952}},
    };
    for (const Case& c : cases) {
        std::array<uint64_t, 5> results{};
        EXPECT_EQ(TRcTOR866::RealNbrSamples(c.nomSamples, c.sampTime, c.acqGroup, c.segments, 1, 0.0, desc,
                                            c.usage, &results[0], &results[1], &results[2], &results[3],
                                            &results[4])
                      .GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(results, c.results) << c.acqGroup << ' ' << c.segments << ' ' << c.usage;
    }
}

// The sizing of 1000 samples at one nanosecond a sample in groups of 8:
// groups, real samples, stop groups, reserved groups, most nominal samples.
std::array<uint64_t, 5> SizingAtOneNanosecond(const TRcDesc& desc, double maxInterChannelDelay)
{
    std::array<uint64_t, 5> results{};
    EXPECT_EQ(TRcTOR866::RealNbrSamples(1000, 1e-9, 8, 1, 1, maxInterChannelDelay, desc,
                                        TRcTbSetup::MemoryInternal, &results[0], &results[1], &results[2],
                                        &results[3], &results[4])
                  .GetCode(),
              VI_SUCCESS);
    return results;
}

// A maximal inter-channel delay of whole samples is acquired whole after the
// stop, even where it divides over the interval to one ulp below the number:
// the same sizing as for half a sample more.
TEST(TRcTOR866Sizing, AWholeNumberOfSamplesOfInterChannelDelayCountsEverySample)
{
    TestPartsDesc desc;
    for (int32_t samples = 0; samples <= 600; ++samples) {
        EXPECT_EQ(SizingAtOneNanosecond(desc, (samples + 0.5) * 1e-9),
                  SizingAtOneNanosecond(desc, std::stod(std::to_string(samples) + "e-9")))
            << samples << " samples";
    }
}

// A stop delay of whole nanoseconds at one nanosecond a sample is that many
// samples after the stop, even where it divides over the interval to one
// ulp below the number: the same sizing as no stop delay and an
// inter-channel delay of half a sample more.
TEST_F(Tor866IniDelay, AWholeNumberOfNanosecondsOfStopDelayCountsEverySample)
{
    const auto sizing = [&](int32_t stopNanoseconds, double maxInterChannelDelay) {
        Read("TOR866_STOPDELAY_NS", stopNanoseconds);
        return SizingAtOneNanosecond(desc, maxInterChannelDelay);
    };
    for (int32_t samples = 0; samples <= 600; ++samples) {
        EXPECT_EQ(sizing(0, (samples + 0.5) * 1e-9), sizing(samples, 0.0)) << samples << " samples";
    }
}

// A least number of stop groups from the ini file whose samples pass 32
// bits asks for the most stop samples there are, 2^31 - 1: its product with
// the group wrapped round (2^28 groups of 8 to -2^31, 2^29 to 0, 2^31 - 1
// to -8), and the 60 ns of stop delay sized the stop as if no minimum had
// been given.
TEST_F(Tor866IniDelay, ALeastNumberOfStopGroupsPastThirtyTwoBitsOfSamplesStopsAtTheMost)
{
    constexpr uint64_t most = INT32_MAX;
    struct Case
    {
        int32_t groups;
        uint64_t stopSamples;
    };
    const Case cases[] = {
        {1000, 8000}, {268435455, 2147483640}, {268435456, most}, {536870912, most}, {INT32_MAX, most},
    };
    for (const Case& c : cases) {
        Read("TOR866_MIN_STOPGRPS", c.groups);
        const std::array<uint64_t, 5> sizing = SizingAtOneNanosecond(desc, 0.0);
        EXPECT_EQ(sizing[2], (c.stopSamples + 7) / 8) << c.groups << " groups";
        EXPECT_EQ(sizing[1], (1000 + c.stopSamples + 7) / 8 * 8) << c.groups << " groups";
        EXPECT_EQ(sizing[4], sizing[1] - c.stopSamples) << c.groups << " groups";
    }
}

TEST(TRcTOR866Readout, BytesEnabledPerChipCount)
{
    struct Case
    {
        int32_t chips;
        int32_t index;
        bool invert;
        bool raw;
        int32_t mux;
        int32_t bytes;
    };
    const Case cases[] = {
        {1, 0, false, false, 0, 0xFF}, {1, 1, true, true, 0, -1},    {2, 1, false, false, 1, 0xCC},
        {2, 0, true, false, 1, 0xCC},  {2, 1, false, true, 1, 0xAA}, {4, 1, true, false, 2, 0x30},
        {4, 2, false, true, 2, 0x44},  {4, 3, true, true, 2, 0x88},  {3, 0, false, false, 0, -1},
        {0, 0, false, false, 0, -1},   {5, 1, false, false, 0, -1},  {4, 7, false, false, 2, -1},
    };
    for (const Case& c : cases) {
        int32_t mux = 99;
        int32_t bytes = 99;
        TRcTOR866::GetBytesEnabled(c.chips, c.index, c.invert, c.raw, mux, bytes);
        EXPECT_EQ(mux, c.mux) << c.chips << ' ' << c.index;
        EXPECT_EQ(bytes, c.bytes) << c.chips << ' ' << c.index;
    }
}

TEST(TRcTOR866Descriptor, FieldsOfTheWords)
{
    TOR866Descriptor d;
    d.words = {0x70000123, 0xABCDEF15, 0x80000042, 0x1234FFF0, 0xDEADBEEF};
    EXPECT_EQ(d.SDepth(), 0x123u);
    EXPECT_EQ(d.SSegNb(), 7u);
    EXPECT_EQ(d.SInDemux(), 5u);
    EXPECT_EQ(d.SMAddr(), 0xABCDEF1u);
    EXPECT_EQ(d.SSpars(), 0x42u);
    EXPECT_TRUE(d.STrig());
    EXPECT_EQ(d.SExtTDC(), 0xFFF0u);
    EXPECT_EQ(d.STimeStLow(), 0x1234u);
    EXPECT_EQ(d.STimeStHigh(), 0xDEADBEEFu);

    TOR866GEnDescriptor g;
    g.LDepth = 4;
    g.LdDep = g.LdAdd = true;
    g.LNSeg = 0xABCDEF;
    g.LMAddr = 0x3FF0;
    g.LYSet = 0xF1234567;
    g.LSegm = 2;
    g.LNTime = 1;
    const std::array<uint32_t, 5> words{0x30000004, 0x79BDE000, 0x3FF05, 0x81234567, 1};
    EXPECT_EQ(g.Words(), words);
}

// The trigger point of a segment on a chip of 16-sample blocks and segments
// of 100 blocks, no sparsing, no TDC.
class Tor866Trigger : public Tor866Rig
{
protected:
    explicit Tor866Trigger(const std::string& iniLines = {}) : Tor866Rig(iniLines) {}

    void SetUp() override
    {
        Setups().conf.values.torSegmentDepth = 100;
        Setups().conf.values.tStampPeriod = 1e-12;
        NewSetup(0);
        group = Setups().tb->GetAcqGroup(UTlVar::Status::Coherent);
    }
    // Sparsing counter 2 puts the trigger on a block boundary.
    static TOR866Descriptor Descriptor(uint32_t depth, uint32_t high, uint32_t low = 0)
    {
        TOR866Descriptor d;
        d.words = {depth, 0, 2, low << 16, high};
        return d;
    }
    struct Point
    {
        int64_t address = 0;
        double horPos = 1.0;
        int32_t low = 0;
        int32_t high = 0;
    };
    Point Extract(const TOR866Descriptor& d, int32_t seg, bool stopped = false)
    {
        TRcInstrStateMachine state;
        state.AcqStart();
        if (stopped) {
            state.AcqStop();
        }
        Point p;
        Chip(0).ExtractTriggerPnt(&d, state, 0, seg, &p.address, &p.horPos, &p.low, &p.high);
        return p;
    }
    // Two segments' descriptors read as a sequence from the data port's
    // blocks; the trace of the read.
    Trace ReadTwo(const std::vector<TOR866Descriptor>& blocks, std::array<Point, 2>& points)
    {
        Chip(0).AddToDigLoadLists(&device.GetControl());
        std::vector<uint32_t> words;
        for (const TOR866Descriptor& d : blocks) {
            words.insert(words.end(), d.words.begin(), d.words.end());
        }
        device.Script(DataPort, words);
        TRcInstrStateMachine state;
        state.AcqStart();
        int64_t addresses[2] = {};
        double horPos[2] = {1.0, 1.0};
        int32_t low[2] = {};
        int32_t high[2] = {};
        device.TakeTrace();
        EXPECT_EQ(Chip(0).ReadDescSeq(&device, 2, false, state, 0, addresses, horPos, low, high).GetCode(),
                  VI_SUCCESS);
        for (size_t i = 0; i < points.size(); ++i) {
            points[i] = Point{addresses[i], horPos[i], low[i], high[i]};
        }
        return device.TakeTrace();
    }

    int64_t group = 0;
};

TEST_F(Tor866Trigger, FullSegmentDepthGivesTheCorrectionAlone)
{
    ASSERT_GT(group, 0);
    // Without sparsing and one chip per signal the correction is 4 blocks.
    EXPECT_EQ(Extract(Descriptor(100, 0), 0).address, 4 * group);
    EXPECT_EQ(Extract(Descriptor(90, 0), 0).address, 14 * group);
    // The address wraps into the segment.
    EXPECT_EQ(Extract(Descriptor(2, 0), 0).address, 2 * group);
    EXPECT_EQ(Extract(Descriptor(2, 0), 0).horPos, 0.0);
}

// Without the TDC the trigger lies a whole number of samples of the delay
// after the correction: a delay typed as a whole number of samples moves it
// by that number, as half a sample more does, even where the delay over
// the interval divides to one last bit below the number.
TEST_F(Tor866Trigger, AWholeNumberOfSamplesOfDelayMovesTheTriggerByEverySample)
{
    TestRcInstrSetup& s = Setups();
    s.tb->SetSampInterval(1e-8);
    const auto address = [&](double delay) {
        s.tb->SetDelay(delay);
        NewSetup(0);
        EXPECT_EQ(delay, s.tb->GetDelay(UTlVar::Status::Coherent));
        const Point p = Extract(Descriptor(100, 0), 0);
        EXPECT_EQ(p.horPos, 0.0);
        return p.address;
    };
    ASSERT_EQ(address(0.0), 4 * group);
    for (int32_t samples = 0; samples <= 600; ++samples) {
        const double typed = std::stod(std::to_string(samples) + "e-8");
        EXPECT_EQ(address((samples + 0.5) * 1e-8), address(typed)) << samples << " samples";
    }
}

// With the TDC the horizontal position is the trigger's place before the
// sample the address counts, never after it: a delay of whole samples whose
// quotient falls a last bit below the number puts the trigger on that
// sample, with the TDC's count or without it.
TEST_F(Tor866Trigger, AWholeNumberOfSamplesOfDelayWithTheTdcLeavesNoPositionAfterTheSample)
{
    TestRcInstrSetup& s = Setups();
    s.conf.values.useTDC = true;
    s.tb->SetSampInterval(1e-8);
    TOR866Descriptor d = Descriptor(100, 0);
    d.words[2] |= 1u << 31;
    ASSERT_TRUE(d.STrig());
    TRcInstrStateMachine state;
    state.AcqStart();
    for (const int32_t flags : {0, 1}) {
        for (int32_t samples = 0; samples <= 600; ++samples) {
            SCOPED_TRACE(testing::Message() << samples << " samples, flags " << flags);
            s.tb->SetDelay(std::stod(std::to_string(samples) + "e-8"));
            NewSetup(0);
            Point p;
            Chip(0).ExtractTriggerPnt(&d, state, flags, 0, &p.address, &p.horPos, &p.low, &p.high);
            EXPECT_LE(p.horPos, 0.0);
            EXPECT_GT(p.horPos, -1.0);
        }
    }
}

// The trigger-point analysis file of the process, asked for by the ini; its
// switch is one for every chip of the process, so a chip made here turns it
// off again for the tests that follow.
class Tor866AnalysisFile : public Tor866Trigger
{
protected:
    Tor866AnalysisFile() : Tor866Trigger("TOR866_ADDRA_ADDRB_LOG_FOR_BM=1\n") {}

    void TearDown() override
    {
        const TestIniFile reset("TOR866_ADDRA_ADDRB_LOG_FOR_BM=0\n");
        UTlAttrList resetList{1};
        const TRcTOR866 chip(resetList, reset, desc, &device.GetControl(), nullptr, 0, 0, false);
    }
};

// Its lines keep six comma-separated fields with decimal points in a program
// that set a locale with a decimal comma. The file is written once per
// process, from its first 101 calls: a child process of its own writes it,
// so that the test holds when run again in one process, and tells on its
// error output what it found wrong; it ends without destructors, so the
// folders it makes lie in one that goes with the test.
TEST_F(Tor866AnalysisFile, LinesKeepTheirFieldsInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    const auto faults = [this] {
        const LogTestFolder folder;
        const std::filesystem::path working = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        for (int32_t call = 0; call < 101; ++call) {
            Extract(Descriptor(90, 0), 0);
        }
        std::filesystem::current_path(working);
        const std::vector<std::string> lines = folder.Lines("logForBM.csv");
        if (lines.size() != 100u) {
            return "lines: " + std::to_string(lines.size()) + " instead of 100\n";
        }
        std::string found;
        if (lines[0] != "AddrA, AddrB, TrigPos, SparsCoefRes, TrigCorrRes, TrigCorr") {
            found += "header: " + lines[0] + "\n";
        }
        for (size_t line = 1; line < lines.size(); ++line) {
            if (std::count(lines[line].begin(), lines[line].end(), ',') != 5) {
                found += "not six fields: " + lines[line] + "\n";
            }
        }
        if (lines[1].substr(0, 10) != "10.000000,") {
            found += "first line: " + lines[1] + "\n";
        }
        return found;
    };
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string found = faults();
            std::fputs(found.c_str(), stderr);
            std::_Exit(found.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The log is made at the first call. A first call that finds no memory for
// it leaves it to the next call: counted as made, the missing log took the
// line of the next call, which ended the program. A child of its own makes
// the calls, as the log is made once per process.
TEST_F(Tor866AnalysisFile, AFirstCallThatFindsNoMemoryLeavesTheLogToTheNext)
{
    const auto headed = [this] {
        const LogTestFolder folder;
        const std::filesystem::path working = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        failing_allocations::EachAllocationFailing([&] { Extract(Descriptor(90, 0), 0); }, [](long) {});
        for (int32_t call = 0; call < 101; ++call) {
            Extract(Descriptor(90, 0), 0);
        }
        std::filesystem::current_path(working);
        const std::vector<std::string> lines = folder.Lines("logForBM.csv");
        return !lines.empty() && lines[0] == "AddrA, AddrB, TrigPos, SparsCoefRes, TrigCorrRes, TrigCorr";
    };
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(headed() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The same for the 101st call, which saves the file: one that finds no
// memory for the save leaves it to the next call. Counted as done, the
// file was never written.
TEST_F(Tor866AnalysisFile, TheCallThatFindsNoMemoryToSaveTheLogLeavesTheSaveToTheNext)
{
    const auto saved = [this] {
        const LogTestFolder folder;
        const std::filesystem::path working = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        for (int32_t call = 0; call < 100; ++call) {
            Extract(Descriptor(90, 0), 0);
        }
        failing_allocations::EachAllocationFailing([&] { Extract(Descriptor(90, 0), 0); }, [](long) {});
        std::filesystem::current_path(working);
        const std::vector<std::string> lines = folder.Lines("logForBM.csv");
        std::fprintf(stderr, "lines: %zu\n", lines.size());
        return lines.size() == 100u &&
               lines[0] == "AddrA, AddrB, TrigPos, SparsCoefRes, TrigCorrRes, TrigCorr";
    };
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(saved() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The children of the tests above run their test again, fixture and all,
// and end without destructors: the folders they made go with the test.
TEST(Tor866AnalysisFileChild, LeavesNothingInTheTemporaryFolder)
{
    EXPECT_EQ(MV_TempFolderLeftovers("Tor866AnalysisFile.*"), std::vector<std::string>{});
}

TEST_F(Tor866Trigger, TimeStampWrapsWhenTheHighWordFalls)
{
    EXPECT_EQ(Extract(Descriptor(100, 5, 7), 0).low, (5 << 16) + 7);
    const Point second = Extract(Descriptor(100, 3, 1), 1);
    const int64_t expected = (int64_t{1} << 48) + (int64_t{3} << 16) + 1;
    EXPECT_EQ(second.low, static_cast<int32_t>(static_cast<uint32_t>(expected)));
    EXPECT_EQ(second.high, static_cast<int32_t>(expected >> 32));
    // The wrap stays counted for the later segments.
    EXPECT_EQ(Extract(Descriptor(100, 4), 2).high, 1 << 16);
    ASSERT_EQ(Chip(0).ResetTimeStamps().GetCode(), VI_SUCCESS);
    EXPECT_EQ(Extract(Descriptor(100, 4), 0).high, 0);
}

// A time-stamp reset, a new setup, a reload for the next start and the next
// bank each begin a new run of segments from segment 0: a wrap of the high
// word between its first segments counts, though an earlier run read
// further segments.
TEST_F(Tor866Trigger, ANewRunOfSegmentsCountsTheWrapFromItsFirstSegment)
{
    struct Case
    {
        const char* name;
        std::function<void()> restart;
    };
    const Case cases[] = {
        {"time-stamp reset", [&] { ASSERT_EQ(Chip(0).ResetTimeStamps().GetCode(), VI_SUCCESS); }},
        {"new setup", [&] { NewSetup(0); }},
        {"reload", [&] { Chip(0).ConfigureForSetupReload(); }},
        {"next bank", [&] { ASSERT_EQ(Chip(0).GoToNextBank().GetCode(), VI_SUCCESS); }},
    };
    const int64_t wrap = int64_t{1} << 48;
    for (const Case& c : cases) {
        ASSERT_EQ(Chip(0).ResetTimeStamps().GetCode(), VI_SUCCESS);
        for (int32_t seg = 0; seg < 4; ++seg) {
            Extract(Descriptor(100, 10 + static_cast<uint32_t>(seg)), seg);
        }
        c.restart();
        EXPECT_EQ(Extract(Descriptor(100, 20), 0).high, 0) << c.name;
        const Point wrapped = Extract(Descriptor(100, 3, 1), 1);
        const int64_t expected = wrap + (int64_t{3} << 16) + 1;
        EXPECT_EQ(wrapped.low, static_cast<int32_t>(static_cast<uint32_t>(expected))) << c.name;
        EXPECT_EQ(wrapped.high, static_cast<int32_t>(expected >> 32)) << c.name;
        EXPECT_EQ(Extract(Descriptor(100, 5), 2).high, 1 << 16) << c.name;
        // Within the run, a segment read again earlier than the last one
        // read counts no second wrap.
        EXPECT_EQ(Extract(Descriptor(100, 2), 0).high, 1 << 16) << c.name;
        EXPECT_EQ(Extract(Descriptor(100, 6), 3).high, 1 << 16) << c.name;
    }
}

// The descriptors of every channel are read from one chip, so the
// segments of an acquisition are read again, in any order: a segment read
// again answers the time stamp it answered first, also when the high word
// wrapped within the acquisition, once or, over a long run, more often.
TEST_F(Tor866Trigger, ASegmentReadAgainKeepsItsTimeStamp)
{
    struct Case
    {
        const char* name;
        std::array<uint32_t, 4> high;
    };
    const Case cases[] = {
        {"no wrap", {5, 5, 6, 7}},
        {"a wrap after segment 1", {0xFFFFFFFE, 0xFFFFFFFF, 0, 1}},
        {"wraps after segments 0 and 2", {0xF0000000, 5, 0xF0000000, 5}},
    };
    std::mt19937 random(866);
    for (const Case& c : cases) {
        ASSERT_EQ(Chip(0).ResetTimeStamps().GetCode(), VI_SUCCESS);
        const auto stamp = [&](int32_t seg) {
            const Point p = Extract(Descriptor(100, c.high[static_cast<size_t>(seg)], 10 * (seg + 1)), seg);
            return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(p.high)) << 32) |
                                        static_cast<uint32_t>(p.low));
        };
        std::array<int64_t, 4> first{};
        for (int32_t seg = 0; seg < 4; ++seg) {
            first[static_cast<size_t>(seg)] = stamp(seg);
        }
        for (size_t seg = 1; seg < first.size(); ++seg) {
            EXPECT_GT(first[seg], first[seg - 1]) << c.name << ", segment " << seg;
        }
        std::uniform_int_distribution<int32_t> pick(0, 3);
        for (int32_t read = 0; read < 40; ++read) {
            const int32_t seg = pick(random);
            EXPECT_EQ(first[static_cast<size_t>(seg)], stamp(seg))
                << c.name << ", read " << read << " of segment " << seg;
        }
    }
}

// A descriptor read that fails leaves words the module never sent: taken as
// a time stamp whose high word fell below the last one followed, they counted
// a wrap, and every segment read after it, the failed one read again too,
// answered a time stamp 2^48 periods late.
TEST_F(Tor866Trigger, AFailedDescriptorReadCountsNoWrapOfTheTimeStamp)
{
    struct Case
    {
        const char* what;
        // Reads segment 1 while the device fails every request.
        std::function<DDrStatus(const TRcInstrStateMachine&)> failedRead;
    };
    const Case cases[] = {
        {"a segment's descriptor",
         [&](const TRcInstrStateMachine& state) {
             int64_t address = 0;
             double horPos = 0.0;
             int32_t low = 0;
             int32_t high = 0;
             return Chip(0).ReadDescStd(1, false, state, 0, &address, &horPos, &low, &high);
         }},
        {"a sequence's descriptors",
         [&](const TRcInstrStateMachine& state) {
             int64_t addresses[2] = {};
             double horPos[2] = {};
             int32_t low[2] = {};
             int32_t high[2] = {};
             return Chip(0).ReadDescSeq(&device, 2, false, state, 0, addresses, horPos, low, high);
         }},
    };
    Chip(0).AddToDigLoadLists(&device.GetControl());
    for (const Case& c : cases) {
        ASSERT_EQ(Chip(0).ResetTimeStamps().GetCode(), VI_SUCCESS);
        TRcInstrStateMachine state;
        state.AcqStart();
        const auto stamp = [&](int32_t seg, uint32_t highWord) {
            const TOR866Descriptor d = Descriptor(100, highWord, 1);
            device.Script(Chip0 + TRcTOR866::CPortDescriptorAccess,
                          std::vector<uint32_t>(d.words.begin(), d.words.end()));
            int64_t address = 0;
            double horPos = 0.0;
            int32_t low = 0;
            int32_t high = 0;
            EXPECT_EQ(Chip(0).ReadDescStd(seg, false, state, 0, &address, &horPos, &low, &high).GetCode(),
                      VI_SUCCESS)
                << c.what;
            return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                        static_cast<uint32_t>(low));
        };
        const int64_t first = stamp(0, 5);
        device.FailRequest(0, MORVANE_ERROR_IO_READ, 1000);
        EXPECT_GE(c.failedRead(state).GetSeverity(), 2) << c.what;
        device.FailRequest(0, MORVANE_ERROR_IO_READ, 0);
        EXPECT_EQ(stamp(1, 6) - first, int64_t{1} << 16) << c.what;
        EXPECT_EQ(stamp(2, 7) - first, int64_t{2} << 16) << c.what;
    }
}

// The configurations work the period out as clock cycles over a frequency
// (64 cycles of 500 MHz, 32 of 2 GHz) in the rounding mode of the calling
// program; a quotient a rounding below a whole picosecond is still that
// picosecond.
TEST_F(Tor866Trigger, TheTimeStampPeriodIsWholePicosecondsInEveryRoundingMode)
{
    for (const TestRoundingMode::Period& period : TestRoundingMode::Periods) {
        for (const int mode : TestRoundingMode::Modes) {
            const TestRoundingMode rounding(mode);
            Setups().conf.values.tStampPeriod = TestRoundingMode::Seconds(period);
            NewSetup(0);
            ASSERT_EQ(Chip(0).ResetTimeStamps().GetCode(), VI_SUCCESS);
            EXPECT_EQ(Extract(Descriptor(100, 0, 3), 0).low, 3 * period.picoseconds)
                << period.picoseconds << " " << TestRoundingMode::Name(mode);
        }
    }
}

TEST_F(Tor866Trigger, SegmentsPastTheStopAnswerTheirDepth)
{
    device.Script(Chip0 + TRcTOR866::SegWriteCurNumber, {3});
    const Point p = Extract(Descriptor(90, 7, 7), 5, true);
    EXPECT_EQ(p.address, 10 * group);
    EXPECT_EQ(p.low, 0);
    EXPECT_EQ(p.high, 0);
    // Segments acquired before the stop are extracted as usual.
    EXPECT_EQ(Extract(Descriptor(90, 0), 2, true).address, 14 * group);
    // A depth counter beyond the segment answers the last block.
    EXPECT_EQ(Extract(Descriptor(0x0FFFFFFF, 0), 6, true).address, 99 * group);
}

// A sequence reads its descriptors in one block from the first one on and
// decodes each into its element.
TEST_F(Tor866Trigger, SequenceOfDescriptorsInOneBlock)
{
    std::array<Point, 2> points;
    const Trace trace = ReadTwo({Descriptor(100, 1, 2), Descriptor(90, 3, 4)}, points);
    EXPECT_EQ(Count(trace, "read 1050 10"), 1u);
    char start[16];
    std::snprintf(start, sizeof start, "%08X", static_cast<uint32_t>(Chip(0).GetDescAddress(0)) << 4);
    EXPECT_EQ(TestTraceDevice::WrittenTo(trace, Chip0 + TRcTOR866::MemReadStartAddr), start);
    EXPECT_EQ(points[0].address, 4 * group);
    EXPECT_EQ(points[1].address, 14 * group);
    EXPECT_EQ(points[1].low, (3 << 16) + 4);
    EXPECT_EQ(points[0].horPos, 0.0);
}

// With the descriptors in external memory every segment has two blocks:
// the sequence reads both and decodes the first of each pair.
class Tor866ExternalTrigger : public Tor866Trigger
{
protected:
    void SetUp() override
    {
        Setups().conf.values.hasExternalMemory = true;
        Tor866Trigger::SetUp();
    }
};

TEST_F(Tor866ExternalTrigger, SequenceSkipsTheSecondBlockOfEachSegment)
{
    ASSERT_EQ(Chip(0).GetDescAddress(1) - Chip(0).GetDescAddress(0), 2);
    const TOR866Descriptor spare = Descriptor(2, 9, 9);
    std::array<Point, 2> points;
    const Trace trace = ReadTwo({Descriptor(100, 1, 2), spare, Descriptor(90, 3, 4), spare}, points);
    EXPECT_EQ(Count(trace, "read 1050 20"), 1u);
    const auto read = std::find(trace.begin(), trace.end(), "read 1050 20");
    char dPort[16];
    std::snprintf(dPort, sizeof dPort, "W %X ", Chip0 + TRcTOR866::DPortSetting);
    EXPECT_TRUE(std::any_of(read, trace.end(), [&](const std::string& line) {
        return line.rfind(dPort, 0) == 0;
    })) << "the external readout is ended";
    EXPECT_EQ(points[0].address, 4 * group);
    EXPECT_EQ(points[1].address, 14 * group);
    EXPECT_EQ(points[1].low, (3 << 16) + 4);
    EXPECT_EQ(points[1].high, 0) << "the spare blocks count for no time stamp";
}

// The read pointers of a standard readout start at the block of the sample;
// the samples before it inside the block are left to the caller.
TEST_F(Tor866Trigger, ReadoutPointsAtTheSampleBlock)
{
    Chip(0).AddToDigLoadLists(&device.GetControl());
    const int64_t inBlock = group > 3 ? 3 : 0;
    TRcBoardReadOptions options;
    device.TakeTrace();
    const int32_t skip = Chip(0).PrepareForDataReadout(options, 1, 5 * group + inBlock, 1, 0, 0);
    const int64_t even = inBlock & 0xE;
    EXPECT_EQ(skip, static_cast<int32_t>(inBlock - even) * (desc.GetNbrOfDataBits() > 8 ? 2 : 1));
    const Trace trace = device.TakeTrace();
    EXPECT_EQ(Chip(0).Reg(TRcTOR866::CPortReadFormat).RequestedVal(), 0x40FF0004u);
    EXPECT_EQ(Chip(0).Reg(TRcTOR866::MemReadStartAddr).RequestedVal(), 100u << 4);
    EXPECT_EQ(Chip(0).Reg(TRcTOR866::MemReadCurrentAddr).RequestedVal(),
              static_cast<uint32_t>(((100 + 5) << 4) + even));
    EXPECT_EQ(Chip(0).Reg(TRcTOR866::SegReadCurDepth).RequestedVal(), 95u);
    // Without compensation the caller skips nothing.
    options.noFirstPointCompensation = true;
    EXPECT_EQ(Chip(0).PrepareForDataReadout(options, 1, 5 * group + inBlock, 1, 0, 0), 0);
}

// The count of acquired segments is that of the bank in use: after the next
// bank the count is asked again, not answered from the bank before.
TEST_F(Tor866Rig, TheNextBankCountsItsOwnAcquiredSegments)
{
    TestRcInstrSetup& s = Setups();
    s.conf.realNbrSamplesRule = TestRcBoardConf::ExactSegments();
    s.tb->SetMemSamples(1000);
    ASSERT_EQ(s.tb->SetMemSegments(4).GetSeverity() < 2, true);
    ASSERT_EQ(s.tb->SetMemBanks(2).GetSeverity() < 2, true);
    NewSetup(0);
    ASSERT_EQ(s.tb->GetMemBanks(UTlVar::Status::Coherent), 2);
    ASSERT_EQ(s.tb->GetMemSegments(UTlVar::Status::Coherent), 4);
    // The chip has written the 4 segments of bank 0 and 3 of bank 1.
    device.Script(Chip0 + TRcTOR866::SegWriteCurNumber, {7});
    EXPECT_EQ(Chip(0).ReadNbrAcquiredSegments(false, true), 4u) << "bank 0 is full";
    ASSERT_EQ(Chip(0).GoToNextBank().GetCode(), VI_SUCCESS);
    EXPECT_EQ(Chip(0).ReadNbrAcquiredSegments(false, true), 3u) << "bank 1 holds 3";
    EXPECT_EQ(Chip(0).ReadNbrAcquiredSegments(false, true), 3u) << "and keeps its count";
    ASSERT_EQ(Chip(0).GoToNextBank().GetCode(), VI_SUCCESS);
    EXPECT_EQ(Chip(0).ReadNbrAcquiredSegments(false, true), 4u) << "bank 0 again";
}

// A read of the count that got no word learnt nothing of the bank: it is not
// kept, so the next read asks the chip again, and meanwhile no segment is
// taken as missing. Kept, its 0 made every later read of the stopped
// acquisition answer no segment, and every segment read as unwritten.
TEST_F(Tor866Rig, AFailedReadOfTheAcquiredSegmentsIsNotKept)
{
    struct Case
    {
        int32_t banks;
        uint32_t written;
        uint32_t acquired;
    };
    for (const Case c : {Case{1, 3, 3}, Case{2, 6, 2}}) {
        SCOPED_TRACE(c.banks);
        chips = {};
        setup.reset();
        TestRcInstrSetup& s = Setups();
        s.conf.realNbrSamplesRule = TestRcBoardConf::ExactSegments();
        s.tb->SetMemSamples(1000);
        ASSERT_EQ(s.tb->SetMemSegments(4).GetSeverity() < 2, true);
        ASSERT_EQ(s.tb->SetMemBanks(c.banks).GetSeverity() < 2, true);
        NewSetup(0);
        ASSERT_EQ(s.tb->GetMemBanks(UTlVar::Status::Coherent), c.banks);
        device.Script(Chip0 + TRcTOR866::SegWriteCurNumber, {c.written});
        if (c.banks > 1) {
            ASSERT_EQ(Chip(0).GoToNextBank().GetCode(), VI_SUCCESS);
        }
        device.FailRequest(0, MORVANE_ERROR_IO_READ);
        EXPECT_EQ(Chip(0).ReadNbrAcquiredSegments(false, true), 4u) << "the failed read";
        EXPECT_EQ(Chip(0).ReadNbrAcquiredSegments(false, true), c.acquired) << "the read after it";
        EXPECT_EQ(Chip(0).ReadNbrAcquiredSegments(false, true), c.acquired) << "kept from then on";
    }
}

TEST_F(Tor866Rig, InternalDeviceIOBounds)
{
    TRcTOR866& chip = Chip(0);
    chip.AddToDigLoadLists(&device.GetControl());
    uint32_t data[16] = {};
    struct Case
    {
        int64_t addr;
        uint32_t nbr;
        int32_t direction;
        int32_t type;
        int32_t code;
    };
    const Case cases[] = {
        {0, 5, 2, 0, VI_ERROR_PARAMETER6},     {0, 5, 0, 33, VI_ERROR_PARAMETER7},
        {0, 5, 0, 3, VI_ERROR_PARAMETER7},     {-5, 5, 0, 0, VI_ERROR_PARAMETER3},
        {3, 5, 0, 0, VI_ERROR_PARAMETER3},     {81920, 5, 0, 0, VI_ERROR_PARAMETER3},
        {0, 0, 0, 0, VI_ERROR_PARAMETER4},     {0, 7, 1, 0, VI_ERROR_PARAMETER4},
        {0, 5, 0, 2, MORVANE_ERROR_NO_DATA},   {1025, 1, 0, 16, VI_ERROR_PARAMETER3},
        {1024, 1, 0, 16, VI_ERROR_PARAMETER3}, {1024, 4, 1, 31, VI_ERROR_PARAMETER3},
        {-1, 1, 0, 31, VI_ERROR_PARAMETER3},   {0, 0, 1, 17, VI_ERROR_PARAMETER4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chip.InternalDeviceIO(c.addr, c.nbr, data, c.direction, c.type).GetCode(), c.code)
            << c.addr << ' ' << c.nbr << ' ' << c.type;
    }
    EXPECT_EQ(chip.InternalDeviceIO(0, 5, nullptr, 0, 0).GetCode(), VI_ERROR_PARAMETER5);
    // An address and count that would wrap together.
    EXPECT_EQ(chip.InternalDeviceIO(0x4000000 - 5, UINT32_MAX, data, 0, 1).GetSeverity(), 2);

    device.TakeTrace();
    EXPECT_EQ(chip.InternalDeviceIO(81915, 10, data, 0, 0).GetCode(), MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED);
    const Trace trace = device.TakeTrace();
    EXPECT_EQ(Count(trace, "read 1050 5"), 1u);
    EXPECT_EQ(TestTraceDevice::WrittenTo(trace, Chip0 + TRcTOR866::MemReadStartAddr), "0003FFF0");
}

// A direct read of the D-port between two acquisitions of one setup leaves
// the D-port as that setup has it: the reload of the next start writes the
// D-Port Setting the reload before the read wrote, in the modes that keep
// the conversion off as in those that keep it on.
TEST_F(Tor866Rig, ADirectDPortReadLeavesTheReloadAsItWas)
{
    desc.SetMemDepthPerChanInSamples(uint64_t{1} << 30, 1000);
    desc.values.addedModes = 1u << TRcDescBoardA::AcqFpgaDDr2 | 1u << TRcDescBoardA::AcqFpgaInternal;
    ASSERT_LT(Setups().acq.MaskAcqModes(~0u).GetSeverity(), 2);
    TRcTOR866& chip = Chip(0);
    chip.AddToDigLoadLists(&device.GetControl());
    char dPort[16];
    std::snprintf(dPort, sizeof dPort, "W %X ", Chip0 + TRcTOR866::DPortSetting);
    const auto reload = [&] {
        device.TakeTrace();
        chip.ConfigureForSetupReload();
        EXPECT_LT(DDrStatus(device.GetControl().Load("ReloadSetup")).GetSeverity(), 2);
        Trace written;
        for (const std::string& line : device.TakeTrace()) {
            if (line.rfind(dPort, 0) == 0) {
                written.push_back(line);
            }
        }
        return written;
    };
    for (const int32_t mode :
         {TRcDescBoardA::AcqDigitizer, TRcDescBoardA::AcqFpgaDDr2, TRcDescBoardA::AcqFpgaInternal}) {
        SCOPED_TRACE(mode);
        Setups().acq.SetAcqMode(mode);
        NewSetup(0);
        ASSERT_EQ(Setups().acq.GetAcqMode(UTlVar::Status::Coherent), mode);
        const Trace before = reload();
        ASSERT_FALSE(before.empty());
        const uint32_t shadow = chip.GetDPortShadow();
        uint32_t word = 0;
        ASSERT_LT(chip.InternalDeviceIO(1, 1, &word, 0, 32).GetSeverity(), 2);
        EXPECT_EQ(chip.GetDPortShadow(), shadow);
        EXPECT_EQ(reload(), before);
    }
}

// A D-port step that runs out of memory part way leaves the D-Port Setting
// shadow as it found it: left with the step's reset, flush or conversion
// bits, the shadow sent them with the reload of every later start. It also
// ends with the port as a whole step leaves it: an end of a readout cut
// after its flush (or a direct read cut after turning the conversion off)
// left the port flushing, and the register's requested word sent the flush
// again with every later load of its lists. A direct read or write of the
// external memory, or of descriptors held there, ends as a readout does
// too, or the port kept the words of the read the ini file gives; and a
// descriptor access puts the register's word back, or it sent the access
// again with every later load of its lists.
TEST_F(Tor866Rig, ADPortStepThatRunsOutOfMemoryLeavesTheShadowAsItWas)
{
    desc.SetMemDepthPerChanInSamples(uint64_t{1} << 30, 1000);
    Setups().conf.values.hasExternalMemory = true;
    TRcTOR866& chip = Chip(0);
    chip.AddToDigLoadLists(&device.GetControl());
    NewSetup(0);
    ASSERT_TRUE(chip.GetUseDPort());
    uint32_t word = 0;
    std::array<uint32_t, 8> words{};
    const TRcInstrStateMachine state;
    struct Case
    {
        const char* name;
        std::function<void()> step;
    };
    const Case cases[] = {
        {"a D-port reset", [&] { chip.PortDReset(); }},
        {"the end of a readout", [&] { chip.EndDataReadout(); }},
        {"a direct D-port read", [&] { chip.InternalDeviceIO(1, 1, &word, 0, 32); }},
        {"an external memory read", [&] { chip.InternalDeviceIO(0, 8, words.data(), 0, 1); }},
        {"an external memory write", [&] { chip.InternalDeviceIO(0, 8, words.data(), 1, 1); }},
        {"a TDC value's descriptor", [&] { chip.ReadTDCValue(0); }},
        {"a generator's descriptor", [&] { chip.WriteDescriptor(0, TOR866GEnDescriptor{}); }},
        {"a segment's descriptor",
         [&] {
             int64_t address = 0;
             double horPos = 0.0;
             int32_t low = 0;
             int32_t high = 0;
             chip.ReadDescStd(1, false, state, 0, &address, &horPos, &low, &high);
         }},
        {"a sequence's descriptors",
         [&] {
             int64_t addresses[2] = {};
             double horPos[2] = {};
             int32_t low[2] = {};
             int32_t high[2] = {};
             chip.ReadDescSeq(&device, 2, false, state, 0, addresses, horPos, low, high);
         }},
    };
    // The descriptors are in the external memory: their reads end as a
    // readout does.
    ASSERT_TRUE(chip.GetDescInExtMem());
    const uint32_t address = Chip0 + TRcTOR866::DPortSetting;
    // The D-port words of a read and of its end, from the ini file or from
    // the shadow. The ini file's are one set for every chip of the process:
    // a chip made from an ini without them sets them back at the end.
    struct PortWords
    {
        PortWords(TestPartsDesc& desc, TestTraceDevice& device, const std::string& lines)
            : desc(desc), device(device)
        {
            Read(lines);
        }
        PortWords(const PortWords&) = delete;
        PortWords& operator=(const PortWords&) = delete;
        ~PortWords()
        {
            Read("TOR866_D_PORTSET_READMEMORY_TOR0=0\nTOR866_D_PORTSET_ENDDATAREADOUT_FLUSH=0\n"
                 "TOR866_D_PORTSET_ENDDATAREADOUT_SETIDLE=0\n");
        }
        void Read(const std::string& lines)
        {
            const TestIniFile words(lines);
            UTlAttrList wordsList{1};
            const TRcTOR866 reader(wordsList, words, desc, &device.GetControl(), nullptr, 0, 0, false);
        }
        TestPartsDesc& desc;
        TestTraceDevice& device;
    };
    for (const char* lines :
         {"", "TOR866_D_PORTSET_READMEMORY_TOR0=4660\nTOR866_D_PORTSET_ENDDATAREADOUT_FLUSH=4661\n"
              "TOR866_D_PORTSET_ENDDATAREADOUT_SETIDLE=4662\n"}) {
        const PortWords portWords(desc, device, lines);
        SCOPED_TRACE(*lines != 0 ? "words of the ini file" : "words of the shadow");
        for (const Case& c : cases) {
            c.step();
            const uint32_t shadow = chip.GetDPortShadow();
            const uint32_t written = device.LastWritten(address);
            const uint32_t requested = Requested(0, TRcTOR866::DPortSetting);
            const long failures = failing_allocations::EachAllocationFailing(c.step, [&](long number) {
                EXPECT_EQ(chip.GetDPortShadow(), shadow) << c.name << ", allocation " << number;
                EXPECT_EQ(device.LastWritten(address), written) << c.name << ", allocation " << number;
                EXPECT_EQ(Requested(0, TRcTOR866::DPortSetting), requested)
                    << c.name << ", allocation " << number;
            });
            EXPECT_GT(failures, 0) << c.name;
        }
    }
}

// A D-port reset that runs out of memory once its pulse has begun ends the
// pulse all the same: left written with its reset bit, the port stayed held
// in reset, and the register's requested word sent the reset again with
// every later load of its lists.
TEST_F(Tor866Rig, ADPortResetThatRunsOutOfMemoryLeavesThePortOutOfReset)
{
    desc.SetMemDepthPerChanInSamples(uint64_t{1} << 30, 1000);
    Setups().conf.values.hasExternalMemory = true;
    TRcTOR866& chip = Chip(0);
    chip.AddToDigLoadLists(&device.GetControl());
    NewSetup(0);
    ASSERT_LT(chip.PortDReset().GetSeverity(), 2);
    const uint32_t address = Chip0 + TRcTOR866::DPortSetting;
    const uint32_t written = device.LastWritten(address);
    const uint32_t requested = Requested(0, TRcTOR866::DPortSetting);
    ASSERT_EQ(written, requested);
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { chip.PortDReset(); },
        [&](long number) {
            EXPECT_EQ(device.LastWritten(address), written) << "allocation " << number;
            EXPECT_EQ(Requested(0, TRcTOR866::DPortSetting), requested) << "allocation " << number;
        });
    EXPECT_GT(failures, 0);
}

TEST_F(Tor866Rig, AcquisitionLockMarker)
{
    TRcTOR866& chip = Chip(0);
    EXPECT_EQ(chip.AcqLock().GetCode(), MORVANE_ERROR_INSTRUMENT_ACQ_NOT_LOCKED);
    device.Script(DataPort, {702});
    device.TakeTrace();
    EXPECT_EQ(chip.AcqLock().GetCode(), VI_SUCCESS);
    EXPECT_EQ(Count(device.TakeTrace(), "W 1050 000002BE"), 5u);
    EXPECT_EQ(chip.AcqUnlock().GetCode(), MORVANE_ERROR_IO_WRITE);
    device.Script(DataPort, {0});
    EXPECT_EQ(chip.AcqUnlock().GetCode(), VI_SUCCESS);
    EXPECT_FALSE(chip.AcqIsLocked());
}

// An unlock on a module gone off neither cleared the marker nor read it
// back: the zeros the read-back never overwrote read as unlocked, and the
// unlock answered success while the module kept the lock. It answers the
// read's failure.
TEST_F(Tor866Rig, AnUnlockWhoseMarkerIsNotReadBackAnswersTheFailure)
{
    TRcTOR866& chip = Chip(0);
    device.Script(DataPort, {702});
    ASSERT_EQ(chip.AcqLock().GetCode(), VI_SUCCESS);
    device.FailRequest(0, MORVANE_ERROR_IO_DEVICE_OFF, 1000);
    EXPECT_EQ(chip.AcqUnlock().GetSeverity(), 2);
    device.FailRequest(0, MORVANE_ERROR_IO_DEVICE_OFF, 0);
    EXPECT_TRUE(chip.AcqIsLocked()) << "the module kept the lock";
    device.Script(DataPort, {0});
    EXPECT_EQ(chip.AcqUnlock().GetCode(), VI_SUCCESS);
}

// A read or write whose pointer load failed reports the failure.
TEST_F(Tor866Rig, FailedPointerLoadFailsTheRead)
{
    TRcTOR866& chip = Chip(0);
    chip.AddToDigLoadLists(&device.GetControl());
    uint32_t data[5] = {};
    device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(chip.MemoryRead(false, 3, 5, false, false, data).GetCode(), MORVANE_ERROR_IO_WRITE);
    device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(chip.MemoryWrite(3, 5, false, data).GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(chip.MemoryRead(false, 3, 5, false, false, data).GetCode(), VI_SUCCESS);
    // The pointers are restored after the transfer.
    EXPECT_EQ(chip.Reg(TRcTOR866::MemReadStartAddr).RequestedVal(), 0u);
}

// A read whose pointer load failed points anywhere in the memory: what it
// would bring are no words of the block asked for, and the caller's words
// stay under the failure, whether the read comes from the chip's own
// memory access or from a caller's memory read. A look-up table read whose
// address load failed is the same.
TEST_F(Tor866Rig, AReadWhosePointerLoadFailedLeavesTheCallersWords)
{
    TRcTOR866& chip = Chip(0);
    chip.AddToDigLoadLists(&device.GetControl());
    const struct
    {
        uint32_t port;
        std::function<DDrStatus(uint32_t*)> read;
    } reads[] = {
        {DataPort, [&](uint32_t* data) { return chip.MemoryRead(false, 3, 5, false, false, data); }},
        {DataPort, [&](uint32_t* data) { return chip.MemoryRead(false, 3, 5, false, true, data); }},
        {DataPort, [&](uint32_t* data) { return chip.InternalDeviceIO(15, 5, data, 0, 0); }},
        {LookupPort, [&](uint32_t* data) { return chip.MemoryLookupRead(1, 4, 5, data); }},
    };
    for (size_t index = 0; index < std::size(reads); ++index) {
        SCOPED_TRACE("read " + std::to_string(index));
        device.Script(reads[index].port, {11, 12, 13, 14, 15});
        std::vector<uint32_t> data(5, 0x5A5A);
        device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
        EXPECT_EQ(reads[index].read(data.data()).GetCode(), MORVANE_ERROR_IO_WRITE);
        EXPECT_EQ(data, std::vector<uint32_t>(5, 0x5A5A));
        EXPECT_EQ(reads[index].read(data.data()).GetCode(), VI_SUCCESS);
        EXPECT_EQ(data, (std::vector<uint32_t>{11, 12, 13, 14, 15})) << "the next read reads the memory";
    }
}

// A write whose pointer or table address load failed would land wherever
// they were left and overwrite words of another block or table: none
// reaches the data port, and the next write goes through.
TEST_F(Tor866Rig, AWriteWhosePointerLoadFailedWritesNoWord)
{
    TRcTOR866& chip = Chip(0);
    chip.AddToDigLoadLists(&device.GetControl());
    const uint32_t words[5] = {21, 22, 23, 24, 25};
    const struct
    {
        uint32_t port;
        std::function<DDrStatus()> write;
    } writes[] = {
        {DataPort, [&] { return chip.MemoryWrite(3, 5, false, words); }},
        {LookupPort, [&] { return chip.MemoryLookupWrite(1, 4, 5, words); }},
    };
    for (size_t index = 0; index < std::size(writes); ++index) {
        SCOPED_TRACE("write " + std::to_string(index));
        device.TakeTrace();
        device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
        EXPECT_EQ(writes[index].write().GetCode(), MORVANE_ERROR_IO_WRITE);
        EXPECT_EQ(TestTraceDevice::WrittenTo(device.TakeTrace(), writes[index].port), "");
        EXPECT_EQ(writes[index].write().GetCode(), VI_SUCCESS);
        EXPECT_EQ(TestTraceDevice::WrittenTo(device.TakeTrace(), writes[index].port), "00000015")
            << "the next write writes the memory";
    }
}

// A memory access that runs out of memory part way puts back the registers
// it points with, and a read the read mode it gave the board's function
// settings: left, every later access saved them as the values to restore,
// and the read lists of the chip sent that read mode.
TEST_F(Tor866Rig, AMemoryAccessThatRunsOutOfMemoryPutsItsPointersBack)
{
    constexpr uint32_t functionSettings = 0x31C;
    TRcBaseCntrl base(&device.GetControl(), desc.GetTimebaseType(), ini);
    TRcTOR866 chip(list, ini, desc, &device.GetControl(), &base, 0, 0, false);
    chip.AddToDigLoadLists(&device.GetControl());
    const auto pointers = [&] {
        std::vector<std::string> values;
        for (const TRcTOR866::Register reg :
             {TRcTOR866::CPortReadFormat, TRcTOR866::CPortWriteFormat, TRcTOR866::SegmentDepth,
              TRcTOR866::SegReadCurDepth, TRcTOR866::SegWriteCurDepth, TRcTOR866::MemReadStartAddr,
              TRcTOR866::MemReadCurrentAddr, TRcTOR866::MemWriteStartAddr, TRcTOR866::MemWriteCurrentAddr}) {
            values.push_back(std::to_string(chip.Reg(reg).RequestedVal()));
        }
        device.TakeTrace();
        EXPECT_LT(DDrStatus(device.GetControl().Load("ReadMemory TOR0")).GetSeverity(), 2);
        values.push_back(TestTraceDevice::WrittenTo(device.TakeTrace(), functionSettings));
        return values;
    };
    uint32_t data[5] = {};
    struct Case
    {
        const char* name;
        std::function<void()> access;
    };
    const Case cases[] = {
        {"a read", [&] { chip.MemoryRead(false, 3, 5, false, false, data); }},
        {"a write", [&] { chip.MemoryWrite(3, 5, false, data); }},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> before = pointers();
        const long failures = failing_allocations::EachAllocationFailing(c.access, [&](long number) {
            EXPECT_EQ(pointers(), before) << c.name << ", allocation " << number;
        });
        EXPECT_GT(failures, 0) << c.name;
    }
}

TEST_F(Tor866Rig, LookUpWritesInQuarters)
{
    TRcTOR866& chip = Chip(0);
    chip.AddToDigLoadLists(&device.GetControl());
    const uint32_t values[7] = {1, 2, 3, 4, 5, 6, 7};
    device.TakeTrace();
    const uint32_t requestsBefore = device.requests;
    EXPECT_EQ(chip.MemoryLookupWrite(-1, 0x405, 7, values).GetCode(), VI_SUCCESS);
    const Trace trace = device.TakeTrace();
    EXPECT_EQ(TestTraceDevice::WrittenTo(trace, Chip0 + TRcTOR866::CPortLookupAddr), "0000F005");
    EXPECT_EQ(Count(trace, "W 104C"), 7u);
    EXPECT_EQ(device.requests - requestsBefore, 5u);

    // The same table is written once while it says it is loaded.
    TRcTOR866LookUpTable table(7, 8, false);
    table.SetLoaded(true);
    EXPECT_EQ(chip.WriteLookUpTable(table).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Count(device.TakeTrace(), "W 104C"), 1024u);
    EXPECT_EQ(chip.WriteLookUpTable(table).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Count(device.TakeTrace(), "W 104C"), 0u);

    // A write that failed part way leaves neither table in the chip: both
    // are written again.
    TRcTOR866LookUpTable other(9, 8, false);
    other.SetLoaded(true);
    device.FailRequest(1, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(chip.WriteLookUpTable(other).GetCode(), MORVANE_ERROR_IO_WRITE);
    device.TakeTrace();
    EXPECT_EQ(chip.WriteLookUpTable(table).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Count(device.TakeTrace(), "W 104C"), 1024u);
    device.FailRequest(1, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(chip.WriteLookUpTable(other).GetCode(), MORVANE_ERROR_IO_WRITE);
    device.TakeTrace();
    EXPECT_EQ(chip.WriteLookUpTable(other).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Count(device.TakeTrace(), "W 104C"), 1024u);
    EXPECT_EQ(chip.WriteLookUpTable(other).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Count(device.TakeTrace(), "W 104C"), 0u);
}

// As a write that fails part way: one that runs out of memory, wherever,
// may have written part of its table over the one written before, which is
// then written again.
TEST_F(Tor866Rig, ALookUpTableWriteThatRunsOutOfMemoryLeavesTheFormerTableToWriteAgain)
{
    TRcTOR866& chip = Chip(0);
    chip.AddToDigLoadLists(&device.GetControl());
    TRcTOR866LookUpTable table(7, 8, false);
    table.SetLoaded(true);
    TRcTOR866LookUpTable other(9, 8, false);
    other.SetLoaded(true);
    ASSERT_EQ(chip.WriteLookUpTable(table).GetCode(), VI_SUCCESS);
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { chip.WriteLookUpTable(other); },
        [&](long number) {
            device.TakeTrace();
            EXPECT_EQ(chip.WriteLookUpTable(table).GetCode(), VI_SUCCESS) << "allocation " << number;
            EXPECT_EQ(Count(device.TakeTrace(), "W 104C"), 1024u) << "allocation " << number;
        });
    EXPECT_GT(failures, 0);
}

TEST_F(Tor866Rig, StatusTextInBitOrder)
{
    device.Script(Chip0 + TRcTOR866::StatusRegister, {0xC0700001});
    const std::string text = Chip(0).GetStatusString();
    EXPECT_EQ(text.rfind("---- TOR 0 Status ----\nacqRun = 1\ngenRun = 0\n", 0), 0u);
    EXPECT_NE(text.find("limMem = 3\ndFpRdy = 1\n"), std::string::npos);
    EXPECT_NE(text.find("unused2 = 48\n"), std::string::npos);
}

// The lookup write turns the register log off only for its data words: one
// that runs out of memory, wherever, leaves the log on for everything after.
TEST_F(Tor866Rig, ALookUpWriteThatRunsOutOfMemoryLeavesTheLogOn)
{
    TRcTOR866& chip = Chip(0);
    chip.AddToDigLoadLists(&device.GetControl());
    const uint32_t values[7] = {1, 2, 3, 4, 5, 6, 7};
    for (long number = 1;; ++number) {
        DDrLog::SetIsRegLogEnabled(true);
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                chip.MemoryLookupWrite(-1, 0x405, 7, values);
            } catch (const std::bad_alloc&) {
            }
        }
        const bool reached = failing_allocations::failed;
        EXPECT_TRUE(DDrLog::IsRegistersLogEnabled()) << "allocation " << number;
        if (!reached) {
            break;
        }
    }
    DDrLog::SetIsRegLogEnabled(false);
}

} // namespace tor866_test

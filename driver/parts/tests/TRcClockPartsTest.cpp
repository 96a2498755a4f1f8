#include <gtest/gtest.h>

#include "DDrPartList.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "TRcChanDesc.h"
#include "TRcClkDist_AD9512.h"
#include "TRcClkDist_AD9514.h"
#include "TRcMck.h"
#include "TRcPLL_ADF4106.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <list>
#include <string>
#include <vector>

namespace clock_parts_test {

using Trace = std::vector<std::string>;

class ClockRig : public ::testing::Test
{
protected:
    Trace Executed(HW_ListExec& list)
    {
        device.TakeTrace();
        EXPECT_EQ(list.Execute(device).GetCode(), 0);
        return device.TakeTrace();
    }

    TestPartsDesc desc;
    TestTraceDevice device;
    DDrPartList parts;
    TestIniFile ini;
};

// The latches read back with the chip's published map: control bits
// DB1..DB0, reference counter DB15..DB2, A counter DB7..DB2, B counter
// DB20..DB8, prescaler DB23..DB22 (0 is 8/9).
TEST_F(ClockRig, Adf4106LatchesOfAFeedbackDivideBy200)
{
    TRcPLL_ADF4106 pll(&device.GetControl(), 0xB20);
    HW_ListExec list("PLL");
    ASSERT_EQ(pll.Init(list).GetCode(), 0);
    const Trace trace = Executed(list);
    ASSERT_EQ(trace, (Trace{"W 0B2C 1FFE8300", "W 0B28 1FFE8200", "W 0B20 00000400", "W 0B24 20190100"}));
    const auto latch = [&](size_t index) { return std::stoul(trace[index].substr(7), nullptr, 16) >> 8; };
    const uint32_t reference = latch(2);
    const uint32_t counter = latch(3);
    const uint32_t function = latch(1);
    const uint32_t init = latch(0);
    EXPECT_EQ(reference & 3, 0u);
    EXPECT_EQ((reference >> 2) & 0x3FFF, 1u);
    EXPECT_EQ(counter & 3, 1u);
    EXPECT_EQ((counter >> 2) & 0x3F, 0u);
    EXPECT_EQ((counter >> 8) & 0x1FFF, 25u);
    EXPECT_EQ(function & 3, 2u);
    EXPECT_EQ(init & 3, 3u);
    EXPECT_EQ((function >> 22) & 3, 0u);
    const uint32_t prescaler = 8;
    EXPECT_EQ(prescaler * ((counter >> 8) & 0x1FFF) + ((counter >> 2) & 0x3F), 200u);
}

TEST_F(ClockRig, Ad9512DividersPerType)
{
    TRcClkDist_AD9512 chip(&device.GetControl(), desc, 0xB80);
    struct Case
    {
        int32_t type;
        const char* divider;
    };
    for (const Case& c :
         {Case{2, "00000000"}, Case{4, "00330000"}, Case{1, "00110000"}, Case{3, "00110000"}}) {
        HW_ListExec list("init");
        chip.ConfigureForInit(list, c.type);
        const Trace trace = Executed(list);
        ASSERT_EQ(trace.size(), 17u);
        EXPECT_EQ(trace[0], "W 0B80 00300000");
        EXPECT_EQ(trace[1], "wait 30");
        for (const size_t index : {8u, 9u, 11u, 12u}) {
            EXPECT_EQ(trace[index].substr(7), c.divider) << c.type << ' ' << index;
        }
        EXPECT_EQ(trace[10], "W 0BA4 80000000");
        EXPECT_EQ(trace[13], "W 0B98 05000000");
        EXPECT_EQ(trace[15], "W 0BB4 00010000");
        EXPECT_EQ(trace[16], "W 0BB4 00010000");

        HW_ListExec setup("setup");
        chip.ConfigureForNewSetup(setup, c.type);
        const Trace words = Executed(setup);
        ASSERT_EQ(words.size(), 6u);
        EXPECT_EQ(words[0], std::string("W 0B9C ") + c.divider);
        EXPECT_EQ(words[3], std::string("W 0BAC ") + c.divider);
        EXPECT_EQ(words[5], "W 0BB4 00010000");
    }
}

class MezzanineClockRig : public ClockRig
{
protected:
    TRcChanDesc Channel(int32_t position)
    {
        return TRcChanDesc(TRcChanDesc(desc, desc, nullptr, 0, 1, -1), 0, position, position);
    }
};

TEST_F(MezzanineClockRig, RegisterNameByPosition)
{
    const TRcChanDesc first = Channel(1);
    const TRcChanDesc fifth = Channel(4);
    TRcMck low(parts, ini, desc, first, &device.GetControl());
    TRcClkDist_AD9514 high(parts, ini, desc, fifth, &device.GetControl());
    std::list<HW_RegisterA*> registers;
    low.GetRegisters(registers);
    high.GetRegisters(registers);
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(registers.front()->GetName(), std::string("MCK Register"));
    EXPECT_EQ(registers.front()->GetAddress(), first.GetMezzanineAddress() + 0xEC);
    EXPECT_EQ(registers.back()->GetName(), std::string("AD9514 2 Register"));
    EXPECT_EQ(registers.back()->GetAddress(), fifth.GetMezzanineAddress() + 0xEC);
    EXPECT_EQ(low.GetName(), "TRcMck");
    EXPECT_EQ(high.GetValue(1), 30 + 30 * fifth.GetIntChanNbr());
}

TEST_F(MezzanineClockRig, MckInitAndConfigByConverters)
{
    const TRcChanDesc channel = Channel(0);
    TRcMck mck(parts, ini, desc, channel, &device.GetControl());
    char address[8];
    std::snprintf(address, sizeof address, "%04X", channel.GetMezzanineAddress() + 0xEC);
    const auto w = [&](const char* value) { return std::string("W ") + address + " " + value; };
    HW_ListExec init("init");
    mck.Init(init);
    EXPECT_EQ(Executed(init),
              (Trace{w("80000000"), "wait 100", w("00000000"), w("01010000"), "wait 100", w("01110000")}));

    UTlAttrList list{1};
    TestRcInstrSetup setup(list, desc);
    int32_t converters = 0;
    setup.luv.GetChannelCombination(&converters, nullptr);
    const char* bits = converters == 1 ? "07" : converters == 2 ? "03" : converters == 4 ? "01" : "00";
    HW_ListExec config("config");
    mck.Config(config, setup);
    EXPECT_EQ(Executed(config),
              (Trace{w("00000000"), "wait 100", w((std::string("01") + bits + "0000").c_str()), "wait 100",
                     w((std::string("011") + bits[1] + "0000").c_str()), "wait 1000"}));
}

TEST_F(MezzanineClockRig, Ad9514InitOnly)
{
    const TRcChanDesc channel = Channel(2);
    TRcClkDist_AD9514 chip(parts, ini, desc, channel, &device.GetControl());
    HW_ListExec list("init");
    chip.Init(list);
    chip.Reset(list);
    chip.Power(list, DDrPart::PowerDown);
    const Trace trace = Executed(list);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].substr(7), "00020000");
}

} // namespace clock_parts_test

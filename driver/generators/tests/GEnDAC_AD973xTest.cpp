#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "GEnCaliber.h"
#include "GEnCommonCntrl.h"
#include "GEnDAC_AD973x.h"
#include "GEnDAC_AD973xTestTable.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "SignatureAD973x.h"
#include "TestGenSetup.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

namespace gen_dac_test {

using Trace = std::vector<std::string>;
using Dac = GEnDAC_AD973xRegisters;

struct DacRig
{
    explicit DacRig(int32_t position = 0) : dac(&device.GetControl(), 0x4300, 1, position) {}

    Trace Run(const std::function<void(HW_ListExec&)>& step)
    {
        HW_ListExec list("dac");
        step(list);
        list.Execute(device);
        return device.TakeTrace();
    }
    std::vector<std::string> Writes(const Trace& trace) const
    {
        std::vector<std::string> writes;
        for (const std::string& line : trace) {
            if (line.rfind("W ", 0) == 0) {
                writes.push_back(line.substr(2));
            }
        }
        return writes;
    }

    TestTraceDevice device;
    TestPartsDesc desc;
    UTlAttrList setupList{1};
    TestGenSetup setup{setupList, desc};
    GEnCommonCntrl common;
    GEnCaliber caliber;
    GEnDAC_AD973x dac;
};

TEST(GEnDAC_AD973x, TheRegisterMapOfEachPosition)
{
    const struct
    {
        Dac::Register reg;
        int32_t offset;
        const char* name;
    } rows[] = {
        {Dac::Mode, 0, "Ch1 DAC Mode"},
        {Dac::Irq, 4, "Ch1 DAC Irq"},
        {Dac::FullScaleCurrent1, 8, "Ch1 DAC FullScale current1"},
        {Dac::FullScaleCurrent2, 12, "Ch1 DAC FullScale current2"},
        {Dac::LvdsControl1, 16, "Ch1 DAC Lvds Control1"},
        {Dac::LvdsControl2, 20, "Ch1 DAC Lvds Control2"},
        {Dac::LvdsControl3, 24, "Ch1 DAC Lvds Control3"},
        {Dac::SynchControl1, 28, "Ch1 DAC Synch Control1"},
        {Dac::SynchControl2, 32, "Ch1 DAC Synch Control2"},
        {Dac::CrossControl1, 40, "Ch1 DAC Cross Control1"},
        {Dac::CrossControl2, 44, "Ch1 DAC Cross Control2"},
        {Dac::AnalogControl1, 56, "Ch1 DAC Analog Control1"},
        {Dac::AnalogControl2, 60, "Ch1 DAC Analog Control2"},
        {Dac::BuiltInSelfTestControl, 68, "Ch1 DAC BuilIn SelfTest Control"},
        {Dac::BuiltInSelfTest0_7, 72, "Ch1 DAC BuilIn SelfTest0_7"},
        {Dac::BuiltInSelfTest8_15, 76, "Ch1 DAC BuilIn SelfTest8_15"},
        {Dac::BuiltInSelfTest16_23, 80, "Ch1 DAC BuilIn SelfTest16_23"},
        {Dac::BuiltInSelfTest24_31, 84, "Ch1 DAC BuilIn SelfTest24_31"},
        {Dac::ControlClockPrediv, 88, "Ch1 DAC Control Clock Prediv"},
    };
    for (const int32_t position : {0, 1}) {
        DacRig rig(position);
        for (const auto& row : rows) {
            EXPECT_EQ(0x4300 + 1024 * position + row.offset, rig.dac.Reg(row.reg).GetAddress()) << row.name;
            EXPECT_EQ(row.name, rig.dac.Reg(row.reg).GetName());
        }
    }
    DacRig rig(1);
    EXPECT_EQ(0x4700, rig.dac.Reg(Dac::Mode).GetAddress());
    EXPECT_EQ(0x4758, rig.dac.Reg(Dac::ControlClockPrediv).GetAddress());
}

TEST(GEnDAC_AD973x, TheSequencesPulseModeAndFollowTheRecordedSetup)
{
    const struct
    {
        bool enabled;
        bool interpolated;
        const char* mode;
        const char* current;
    } cases[] = {{false, false, "00040000", "FF800000"},
                 {true, false, "00040000", "FF020000"},
                 {true, true, "00080000", "FF020000"}};
    for (const auto& c : cases) {
        DacRig rig;
        rig.setup.channel.SetOutputEnabled(c.enabled);
        rig.setup.channel.SetInterpolated(c.interpolated);
        // Channel 1 of the DAC is not the setup's channel 0: record from channel 0's DAC.
        GEnDAC_AD973x dac(&rig.device.GetControl(), 0x4300, 0, 0);
        EXPECT_TRUE(rig.Run([&](HW_ListExec& list) {
                           dac.ConfigureForGenSetup(&list, rig.setup, rig.common, rig.caliber);
                       })
                        .empty());
        const std::vector<std::string> start =
            rig.Writes(rig.Run([&](HW_ListExec& list) { dac.ConfigureForGenStart(&list, rig.setup); }));
        EXPECT_EQ(
            (std::vector<std::string>{"4300 00200000", "4300 00000000", std::string("4300 ") + c.mode,
                                      "4358 00030000", "4314 00000000", std::string("4308 ") + c.current}),
            start);
    }
    DacRig rig;
    EXPECT_EQ((std::vector<std::string>{"4300 00200000", "4300 00000000", "4300 00040000", "4358 00030000",
                                        "4314 00000000", "431C 00000000", "4320 00000000"}),
              rig.Writes(rig.Run([&](HW_ListExec& list) { rig.dac.ConfigureForInit(&list); })));
    EXPECT_EQ((std::vector<std::string>{"4300 00200000", "4300 00000000", "4308 FF800000"}),
              rig.Writes(rig.Run([&](HW_ListExec& list) { rig.dac.ConfigureForGenStop(&list, rig.setup); })));
    const Trace check = rig.Run([&](HW_ListExec& list) { rig.dac.ConfigureForGenCheck(&list, rig.setup); });
    EXPECT_TRUE(rig.Writes(check).empty());
    std::vector<std::string> reads;
    for (const std::string& line : check) {
        if (line.rfind("R ", 0) == 0) {
            reads.push_back(line.substr(2, 4));
        }
    }
    // Each front-end register answers on its second read.
    EXPECT_EQ((std::vector<std::string>{"4300", "4300", "4358", "4358", "4308", "4308", "430C", "430C",
                                        "4310", "4310", "4314", "4314", "4318", "4318"}),
              reads);
}

TEST(SignatureAD973x, TheTextFormLeavesTheStreamDecimalWithBlanks)
{
    EXPECT_EQ("[aabf0a00,2a400500,aabf0a00,2a400500]", string_of(GEnDAC_AD973xTestTable::Row(0).expected));
    EXPECT_EQ("[00000001,00000000,ffffffff,00000010]", string_of(SignatureAD973x{1, 0, 0xFFFFFFFF, 16}));
    std::ostringstream stream;
    stream << SignatureAD973x{} << std::setw(3) << 10;
    EXPECT_EQ("[00000000,00000000,00000000,00000000] 10", stream.str());
}

// A German program's number punctuation: a decimal comma, thousands grouped
// with points.
class GermanPunctuation : public std::numpunct<char>
{
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// The self-test logs keep the signature's text in a program whose global
// C++ locale groups digits.
TEST(SignatureAD973x, TheTextFormIsTheSameUnderAGroupingGlobalLocale)
{
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new GermanPunctuation));
    const std::string text = string_of(SignatureAD973x{0xAABF0A00, 1, 0xFFFFFFFF, 16});
    std::locale::global(previous);
    EXPECT_EQ("[aabf0a00,00000001,ffffffff,00000010]", text);
}

TEST(GEnDAC_AD973xTestTable, EachBitTogglesOnlyItsCodeBitInOnePattern)
{
    int32_t ones = 0;
    for (int32_t step = 0; step < GEnDAC_AD973xTestTable::NbrSamples; ++step) {
        ones += GEnDAC_AD973xTestTable::PatternBit(step) ? 1 : 0;
    }
    EXPECT_EQ(269, ones);
    const uint32_t rising[] = {0xAABF0A00, 0x2BBF0A00, 0x29BE0A00, 0x2DBC0A00, 0x25B80A00,
                               0x35B00A00, 0x15A00A00, 0x55800A00, 0xD5C00A00, 0xD5410A00,
                               0xD5430B00, 0xD5470900, 0xD54F0D00, 0xD55F0500};
    const uint32_t falling[] = {0x2A400500, 0x6B400500, 0xE9400500, 0xED410500, 0xE5430500,
                                0xF5470500, 0xD54F0500, 0x955F0500, 0x157F0500, 0x153E0500,
                                0x15BC0500, 0x15B80400, 0x15B00600, 0x15A00200};
    for (int32_t bit = 0; bit < GEnDAC_AD973xTestTable::NbrBits; ++bit) {
        const GEnDAC_AD973xTestRow& row = GEnDAC_AD973xTestTable::Row(bit);
        EXPECT_EQ((SignatureAD973x{rising[bit], falling[bit], rising[bit], falling[bit]}), row.expected)
            << bit;
        ASSERT_EQ(1024, row.nbrSamples);
        const auto on = static_cast<int16_t>(static_cast<uint16_t>(1u << (bit + 2)));
        EXPECT_EQ(on, row.waveform[256]) << bit;
        EXPECT_EQ(0, row.waveform[0]) << bit;
        EXPECT_EQ(0, row.waveform[1023]) << bit;
        for (int32_t step = 0; step < row.nbrSamples; ++step) {
            ASSERT_EQ(GEnDAC_AD973xTestTable::PatternBit(step) ? on : 0, row.waveform[step])
                << bit << " " << step;
        }
    }
    EXPECT_EQ(-32768, GEnDAC_AD973xTestTable::Row(13).waveform[256]);
}

} // namespace gen_dac_test

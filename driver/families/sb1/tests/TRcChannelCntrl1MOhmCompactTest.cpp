#include <gtest/gtest.h>

#include "MvStatusCodes.h"
#include "Sb1ControlsRig.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalIbiasMap.h"
#include "TRcCalibratorIBias.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChannelCntrl1MOhmCompact.h"
#include "TestIniFile.h"
#include "TestTraceDevice.h"
#include "UTlInterpolator.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace channel_compact_test {

using Trace = std::vector<std::string>;
using Compact = TRcChannelCntrl1MOhmCompact;

std::string Read(uint32_t address, uint32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "R %04X = %08X", address, value);
    return text;
}

// A compact 1 MOhm control on a channel of an eight-channel board, with ini
// lines of its own.
struct CompactRig : Sb1ControlsRig
{
    explicit CompactRig(int32_t channel = 0, const std::string& iniLines = {},
                        TRcChanDesc::FrontEndType kind = 8)
        : ini(iniLines), chanDesc(EightChannels(desc), desc, nullptr, channel, 1, -1, kind),
          channel(AddChannel(chanDesc)),
          cntrl(parts, calParts, timers, calDesc, adcMap, ibiasMap, ini, chanDesc, &Control()),
          base(static_cast<uint32_t>(chanDesc.GetMezzanineAddress()))
    {
        cntrl.AddToLoadLists(&Control());
    }

    static const TestPartsDesc& EightChannels(TestPartsDesc& desc)
    {
        desc.values.nbrDigChannels = 8;
        return desc;
    }
    DDrSettlingTime Code(MvCouplAndImp couplAndImp, MvFixedFS fullScale)
    {
        Select(channel, couplAndImp, fullScale, 0.0, 0, 0);
        return cntrl.ConfigureForNewSetup(setup->luv, channel, setup->trigger, setup->conf, nullptr);
    }
    // The CPLD's answers: the three attenuators' constants of each register,
    // after the read the CPLD answers with the previous register.
    void ScriptConstants(const std::array<uint32_t, 3>& loZ, const std::array<uint32_t, 3>& hiZ,
                         const std::array<uint32_t, 3>& flatness)
    {
        auto answers = [](const std::array<uint32_t, 3>& values, uint32_t shift) {
            std::vector<uint32_t> reads;
            for (const uint32_t value : values) {
                reads.push_back(0xDEAD0000);
                reads.push_back(value << shift);
            }
            return reads;
        };
        device.Script(base + 12, answers(loZ, 16));
        device.Script(base + 8, answers(hiZ, 16));
        device.Script(base + 20, answers(flatness, 16));
    }

    static std::string Hex(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", value);
        return text;
    }

    TestIniFile ini;
    TRcCalIbiasMap ibiasMap{parts, TRcCal::IdBoard_CalIbias, timers, calDesc, desc};
    TRcChanDesc chanDesc;
    TRcChannelSetup& channel;
    Compact cntrl;
    uint32_t base;
};

TEST(TRcChannelCntrl1MOhmCompact, RegistersSharingAnAddressAreKeyedApart)
{
    CompactRig rig(1);
    rig.ScriptConstants({128, 128, 128}, {128, 128, 128}, {0x1234, 0x2345, 0x3456});
    rig.device.Script(rig.base + 28, {0, 0x00080000});
    rig.device.TakeTrace();
    rig.cntrl.GetConstantsFromCPLDOrIniFile(Compact::HiZFlatness, Compact::Attenuator10);
    const uint32_t m = rig.base;
    EXPECT_EQ((Trace{Sb1ControlsRig::Write(m + 28, 0x10000), "wait 100", Read(m + 20, 0xDEAD0000), "wait 30",
                     Read(m + 20, 0x12340000), "wait 30"}),
              rig.device.TakeTrace())
        << "the selector is written, the flatness values read at the addresses they share";
    EXPECT_EQ(8, rig.cntrl.GetCPLDInfo(0)) << "the status at the selector's address";
    EXPECT_EQ(m + 20, static_cast<uint32_t>(rig.cntrl.GetFlatnessDac().GetAddress()));
    EXPECT_FALSE(rig.cntrl.GetFlatnessDac().IsReadable());
    EXPECT_EQ("Ch1 Flatness Corr DAC", rig.cntrl.GetFlatnessDac().GetName());

    TestPartsDesc desc;
    desc.values.dualInput = true;
    const TRcChanDesc inputB(TRcChanDesc(desc, desc, nullptr, 2, 1, -1, 8), 1, 2, 2);
    Compact second(rig.parts, rig.calParts, rig.timers, rig.calDesc, rig.adcMap, rig.ibiasMap, rig.ini,
                   inputB, &rig.Control());
    EXPECT_EQ("Ch2 Input B Leakage Corr DAC", second.GetLeakageDac().GetName());
}

TEST(TRcChannelCntrl1MOhmCompact, CPLDConstantsGiveTheAttenuationCorrections)
{
    CompactRig rig;
    rig.ScriptConstants({128, 0, 255}, {130, 126, 128}, {0x1000, 0x2000, 0x3000});
    rig.device.Script(rig.base + 28, {0, 0xBEEF0000});
    EXPECT_EQ(0, rig.cntrl.RetrieveCPLDValues().GetCode());
    EXPECT_EQ(0xBEEFu, rig.cntrl.GetFrontEndIdentity());
    struct Case
    {
        int32_t index;
        int32_t constant;
        double factor;
    };
    for (const Case& c :
         {Case{0, 128, 1.1}, Case{1, 0, 1.1 * (1 - 0.065)}, Case{2, 255, 1.1 * (1 + 0.065 * 127 / 128)},
          Case{3, 130, 1.1 * (1 + 0.065 * 2 / 128)}, Case{4, 126, 1.1 * (1 - 0.065 * 2 / 128)},
          Case{6, 0x1000, -1.0}, Case{8, 0x3000, -1.0}}) {
        EXPECT_EQ(c.constant, rig.cntrl.GetConstant(c.index)) << c.index;
        EXPECT_NEAR(c.factor, rig.cntrl.GetAttenuationFactor(c.index), 1e-12) << c.index;
    }
    rig.device.FailRequest(9 * 2, static_cast<int32_t>(MORVANE_ERROR_IO_READ));
    EXPECT_EQ(MORVANE_ERROR_IO_READ, rig.cntrl.RetrieveCPLDValues().GetCode())
        << "the identity read's status";
}

// An identity the module refused to give was never read: the identity kept
// stays the one read before.
TEST(TRcChannelCntrl1MOhmCompact, AnIdentityReadTheModuleRefusedKeepsTheIdentityReadBefore)
{
    CompactRig rig;
    rig.device.Script(rig.base + 28, {0, 0xBEEF0000});
    ASSERT_EQ(0, rig.cntrl.RetrieveCPLDValues().GetCode());
    ASSERT_EQ(0xBEEFu, rig.cntrl.GetFrontEndIdentity());
    rig.device.FailRequest(9 * 2, static_cast<int32_t>(MORVANE_ERROR_IO_READ));
    EXPECT_EQ(MORVANE_ERROR_IO_READ, rig.cntrl.RetrieveCPLDValues().GetCode());
    EXPECT_EQ(0xBEEFu, rig.cntrl.GetFrontEndIdentity());
}

// Each constant takes two requests, the selector's write and the CPLD's
// double read: a constant whose request the module refused keeps the value
// read before, where it took the word of a read never made (0, a factor of
// 1.1 x 0.935 and no flatness correction), and the re-read answers the error.
TEST(TRcChannelCntrl1MOhmCompact, AConstantWhoseReadTheModuleRefusedKeepsTheValueReadBefore)
{
    struct Case
    {
        uint32_t refused;
        int32_t index;
    };
    for (const Case& c : {Case{4, 2}, Case{5, 2}, Case{16, 8}, Case{17, 8}}) {
        CompactRig rig;
        rig.ScriptConstants({120, 121, 122}, {130, 131, 132}, {0x1000, 0x2000, 0x3000});
        ASSERT_EQ(0, rig.cntrl.RetrieveCPLDValues().GetCode());
        const int32_t before = rig.cntrl.GetConstant(c.index);
        const double factor = rig.cntrl.GetAttenuationFactor(c.index);
        rig.ScriptConstants({140, 141, 142}, {150, 151, 152}, {0x4000, 0x5000, 0x6000});
        rig.device.FailRequest(c.refused, static_cast<int32_t>(MORVANE_ERROR_IO_READ));
        EXPECT_EQ(MORVANE_ERROR_IO_READ, rig.cntrl.RetrieveCPLDValues().GetCode()) << c.refused;
        EXPECT_EQ(before, rig.cntrl.GetConstant(c.index)) << c.refused;
        EXPECT_DOUBLE_EQ(factor, rig.cntrl.GetAttenuationFactor(c.index)) << c.refused;
        EXPECT_EQ(140, rig.cntrl.GetConstant(0)) << "the constants the module answered are taken";
        EXPECT_EQ(0x4000, rig.cntrl.GetConstant(6)) << c.refused;
    }
}

TEST(TRcChannelCntrl1MOhmCompact, IniKeysOverrideSingleConstantsOfChannelsZeroToThree)
{
    const std::string lines = "TRCCHANNELCNTRL1MOHMCOMPACT_CH2_ATTHIZ_10=77\n"
                              "TRCCHANNELCNTRL1MOHMCOMPACT_CH4_ATTHIZ_10=77\n";
    for (const int32_t channel : {2, 4}) {
        CompactRig rig(channel, lines);
        rig.ScriptConstants({100, 101, 102}, {110, 111, 112}, {120, 121, 122});
        rig.cntrl.RetrieveCPLDValues();
        EXPECT_EQ(110, rig.cntrl.GetConstant(3)) << channel;
        EXPECT_EQ(channel == 2 ? 77 : 111, rig.cntrl.GetConstant(4)) << "no key above channel 3";
        EXPECT_EQ(112, rig.cntrl.GetConstant(5)) << channel;
    }
    EXPECT_STREQ("TRCCHANNELCNTRL1MOHMCOMPACT_CH0_ATTLOZ_1=", Compact::s_afactorIniString[0]);
    EXPECT_STREQ("TRCCHANNELCNTRL1MOHMCOMPACT_CH3_FLATHIZ_100=", Compact::s_afactorIniString[35]);
}

// An ini constant is a number as written, not the CPLD's byte: one near the
// lowest 32-bit number gives the factor of the formula. Its offset from 128
// was taken in 32 bits and wrapped round: -2^31 gave as large a factor of
// the other sign.
TEST(TRcChannelCntrl1MOhmCompact, IniConstantsAtTheEndsOfTheirTypeGiveTheFactorsOfTheFormula)
{
    for (const int32_t constant : {INT32_MIN, INT32_MIN + 127, INT32_MAX, -1000000, 1000000}) {
        CompactRig rig(1, "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_ATTLOZ_10=" + std::to_string(constant) + "\n" +
                              "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_ATTHIZ_100=" + std::to_string(constant) +
                              "\n");
        rig.ScriptConstants({128, 128, 128}, {128, 128, 128}, {0, 0, 0});
        rig.cntrl.RetrieveCPLDValues();
        const double factor = ((static_cast<double>(constant) - 128.0) * 0.065 / 128.0 + 1.0) * 1.1;
        for (const int32_t index : {1, 5}) {
            EXPECT_EQ(constant, rig.cntrl.GetConstant(index)) << index;
            EXPECT_DOUBLE_EQ(factor, rig.cntrl.GetAttenuationFactor(index)) << constant << ' ' << index;
        }
        EXPECT_DOUBLE_EQ(1.1, rig.cntrl.GetAttenuationFactor(0)) << "the CPLD's 128";
    }
}

TEST(TRcChannelCntrl1MOhmCompact, CPLDInfoItemsReportTheStoredConstants)
{
    std::string lines;
    const char* const names[] = {"ATTLOZ", "ATTHIZ", "FLATHIZ"};
    const char* const attenuators[] = {"1", "10", "100"};
    for (int32_t kind = 0; kind < 3; ++kind) {
        for (int32_t attenuator = 0; attenuator < 3; ++attenuator) {
            lines += std::string("TRCCHANNELCNTRL1MOHMCOMPACT_CH0_") + names[kind] + "_" +
                     attenuators[attenuator] + "=" + std::to_string(10 * kind + attenuator) + "\n";
        }
    }
    CompactRig rig(0, lines);
    struct Case
    {
        int32_t item;
        int32_t value;
    };
    for (const Case& c : {Case{7, 0}, Case{8, 1}, Case{9, 10}, Case{10, 11}, Case{11, 12}, Case{12, 20},
                          Case{13, 21}, Case{14, 22}, Case{2, -1}, Case{3, -1}, Case{4, -1}, Case{5, -1},
                          Case{6, -1}, Case{15, -1}, Case{-1, -1}}) {
        EXPECT_EQ(c.value, rig.cntrl.GetCPLDInfo(c.item)) << c.item;
    }
    rig.device.FailRequest(1, static_cast<int32_t>(MORVANE_ERROR_IO_READ));
    EXPECT_EQ(1, rig.cntrl.GetCPLDInfo(8)) << "the ini file's constant, whatever the read";
}

TEST(TRcChannelCntrl1MOhmCompact, TheFlatnessDacTakesTheConstantOfTheAttenuatorInUse)
{
    struct Case
    {
        MvCouplAndImp couplAndImp;
        MvFixedFS fullScale;
        uint32_t flatness;
    };
    // Attenuations 1, 10 and 100; a constant past 16 bits is clipped.
    for (const Case& c : {Case{3, 20, 0x1111}, Case{3, 22, 0x2222}, Case{1, 29, 0xFFFF}}) {
        CompactRig rig;
        rig.ScriptConstants({128, 128, 128}, {128, 128, 128}, {0x1111, 0x2222, 0xFFFF});
        rig.cntrl.RetrieveCPLDValues();
        rig.Code(c.couplAndImp, c.fullScale);
        EXPECT_EQ(c.flatness << 16, rig.cntrl.GetFlatnessDac().RequestedVal()) << c.fullScale;
    }
}

TEST(TRcChannelCntrl1MOhmCompact, TheLeakageDacTakesTheInputBiasCode)
{
    struct Case
    {
        bool calibrated;
        double code;
        uint32_t leakage;
    };
    for (const Case& c : {Case{false, 0, 0x3FF0000}, Case{true, 5000, 0xFFF0000}, Case{true, 4095, 0xFFF0000},
                          Case{true, 300, 300u << 16}, Case{true, -2, 0}}) {
        CompactRig rig;
        rig.setup->conf.values.adcSampleRate = 1e9;
        CompactRig::Select(rig.channel, 3, 22, 0.0, 0, 0);
        if (c.calibrated) {
            const TRcCalAdcIndex index(0, rig.channel.GetCalImpIndex(), rig.setup->luv.GetPath(),
                                       rig.channel.GetBandWidthLimit(), 22, rig.setup->conf.values.delayCase);
            rig.ibiasMap.GetCalVal(index)->GetCalValues(0)->Add(1e9, c.code);
        }
        rig.Code(3, 22);
        EXPECT_EQ(c.leakage, rig.cntrl.GetLeakageDac().RequestedVal()) << c.code;
    }
}

// A calibration file may hold any offset code, the ends of the 32-bit range
// among them: the front end moves the offset DAC the other way (the same way
// on its 1 MOhm path, which inverts the offset), to the end of its range,
// without leaving the range of the code.
TEST(TRcChannelCntrl1MOhmCompact, AnOffsetCodeAtTheEndsOfItsRangeMovesTheDacToAnEnd)
{
    struct Case
    {
        int32_t code;
        MvCouplAndImp couplAndImp;
        bool top;
    };
    constexpr int32_t Lowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t Highest = std::numeric_limits<int32_t>::max();
    for (const Case& c :
         {Case{Lowest, 3, true}, Case{Highest, 3, false}, Case{Lowest, 1, false}, Case{Highest, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.code) + " coupling and impedance " + std::to_string(c.couplAndImp));
        CompactRig rig;
        rig.ScriptConstants({128, 128, 128}, {128, 128, 128}, {0, 0, 0});
        rig.cntrl.RetrieveCPLDValues();
        rig.setup->conf.values.adcSampleRate = 1e9;
        CompactRig::Select(rig.channel, c.couplAndImp, 22, 0.0, 0, 0);
        const TRcCalAdcIndex index(0, rig.channel.GetCalImpIndex(), rig.setup->luv.GetPath(),
                                   rig.channel.GetBandWidthLimit(), 22, rig.setup->conf.values.delayCase);
        TRcCalAdcMap saved{rig.parts, TRcCal::IdBoard_CalAdcGainOffset, rig.timers, rig.calDesc, rig.desc};
        saved.GetCalVal(index)->RestoreDeltaOffset(rig.chanDesc, 1e9, c.code);
        TRcCalBinFileBufferOut file;
        ASSERT_EQ(saved.CalSaveTo(file).GetCode(), VI_SUCCESS);
        TRcCalBinFileBufferIn in(file.GetBuffer(), file.GetLength());
        ASSERT_EQ(rig.adcMap.CalLoadFrom(in).GetCode(), VI_SUCCESS);
        rig.Code(c.couplAndImp, 22);
        const uint32_t top = static_cast<uint32_t>(rig.chanDesc.GetOffDACCodes() - 1);
        EXPECT_EQ(TestTraceDevice::WrittenTo(rig.Load("FullSetup"), rig.base + 16),
                  CompactRig::Hex(c.top ? top << 16 : 0u));
    }
}

TEST(TRcChannelCntrl1MOhmCompact, AnUnchangedSetupAsksTheFrontEndsBaseSettling)
{
    for (const TRcChanDesc::FrontEndType kind : {8, 12}) {
        CompactRig rig(0, {}, kind);
        EXPECT_EQ(100000u, rig.Code(3, 22).Get()) << "the relays switch from power-up";
        rig.Load("FullSetup");
        EXPECT_EQ(kind == 12 ? 500u : 10000u, rig.Code(3, 22).Get()) << kind;
    }
}

} // namespace channel_compact_test

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "DDrModelList.h"
#include "TRcDescTestSupport.h"

namespace {

using Mode = TRcDescBoardA::AcqMode;
using Flag = TRcDescBoardA::AcqModeFlag;

const MvModelOption& RcOption(const char* name)
{
    return DDrModelList::GetOption(name);
}

// Every option with a rule is present once added, on a digitizer that had
// none; the others (and option 0) are not, but for "NoIO", which the PCI
// layout keeps itself.
TEST(TRcDescOption, EveryOptionWithARuleIsPresentOnceAdded)
{
    const std::set<uint32_t> withoutRule{0,  30, 31, 32, 33, 34, 35, 36, 37, 38, 42, 43,
                                         44, 45, 46, 47, 48, 49, 50, 51, 77, 85, 89};
    for (uint32_t id = 0; id < DDrModelList::NbrOptions; ++id) {
        const MvModelOption& option = DDrModelList::GetOption(id);
        const auto desc = RcDigitizer();
        const bool before = desc->IsOptionPresent(option);
        desc->AddOption(option);
        EXPECT_EQ(withoutRule.count(id) == 0, desc->IsOptionPresent(option)) << id << ' ' << option.name;
        const auto decoded = RcDecoded(RcCoded(*desc));
        EXPECT_EQ(desc->IsOptionPresent(option), decoded->IsOptionPresent(option))
            << id << ' ' << option.name;
        if (withoutRule.count(id) != 0) {
            EXPECT_FALSE(before) << id;
        }
    }
}

TEST(TRcDescOption, FullScaleOptionsOnAOneGigahertzFrontEnd)
{
    const auto desc = RcDigitizer();
    desc->AddOption(RcOption("FE:100"));
    TRcDescChanA::FullScaleMap fullScales;
    desc->GetFullScales1M(fullScales);
    EXPECT_EQ("13:22 15:22 17:22 20:22 29:40 31:40 34:40 ", RcMapText(fullScales));
    desc->GetFullScales50(fullScales);
    EXPECT_EQ("13:22 15:22 17:22 20:22 ", RcMapText(fullScales));
    EXPECT_FALSE(desc->IsOptionPresent(RcOption("FE:100Prog")));
    // The negative codes survive the image as signed bytes.
    const RcImage image = RcCoded(*desc);
    EXPECT_EQ(0xE5E8EAu, image.Bits(26, 8, 24));
    const auto decoded = RcDecoded(image);
    EXPECT_TRUE(decoded->IsOptionPresent(RcOption("FE:100")));
    decoded->GetFullScales1M(fullScales);
    EXPECT_EQ("13:22 15:22 17:22 20:22 29:40 31:40 34:40 ", RcMapText(fullScales));
}

TEST(TRcDescOption, RevisionOptions)
{
    for (const char* name : {"RevA", "RevB", "ADC_A"}) {
        const auto desc = RcDigitizer();
        desc->AddOption(RcOption(name));
        for (const char* asked : {"RevA", "RevB", "ADC_A"}) {
            EXPECT_TRUE(desc->IsOptionPresent(RcOption(asked))) << name << ' ' << asked;
        }
    }
    // A board whose combination 8 runs its synthesizer up to 200 MHz turns
    // into the low-frequency interleave of two converters.
    RcImage image = RcDigitizerImage();
    image.Field(44, 8, 8, 8).Field(57, 0, 10, 200).Field(37, 0, 8, 1).Field(58, 9, 1, 1);
    const auto desc = RcDecoded(image);
    desc->AddOption(RcOption("RevB"));
    EXPECT_EQ((std::array<int32_t, 5>{7, 2, 4, 3, 1}),
              (std::array<int32_t, 5>{desc->GetChanCombination(), desc->GetNbrOfADCsPerChannel(),
                                      desc->GetDigMuxFactor(), desc->GetTimebaseType(),
                                      desc->GetLowFreqInterleave()}));
    EXPECT_EQ(200e6, desc->GetExtCkMaxFreq());
    EXPECT_FALSE(desc->GetIsNotRevA());
    const auto other = RcDigitizer();
    other->AddOption(RcOption("RevA"));
    EXPECT_TRUE(other->GetLowFreqInterleave()) << "synthesizer top not 100";
}

TEST(TRcDescOption, NoAdvancedTriggerRebuildsTheTrigger)
{
    const auto desc = RcDigitizer();
    EXPECT_FALSE(desc->IsOptionPresent(RcOption("NoAdvTrig")));
    desc->AddOption(RcOption("NoAdvTrig"));
    EXPECT_EQ(2, desc->GetTriggerType());
    EXPECT_EQ(63, desc->GetTrigSlopeInternal());
    EXPECT_EQ(1, desc->GetNbrExternalTriggers());
}

// Shared segment counts divide by the converters per channel; a descriptor
// built without a digitizer block counts one.
TEST(TRcDescOption, SharedSegmentsDivideByTheConverters)
{
    struct Case
    {
        const char* name;
        int32_t converters;
        int32_t segments;
    };
    const Case cases[] = {{"M8K_", 0, 30},    {"M8K_", 2, 15},    {"M128M_", 4, 16000},
                          {"M1G", 0, 500000}, {"M2G", 3, 333333}, {"M256M", 2, 125000},
                          {"M1M", 2, 2000},   {"M32M", 2, 8000},  {"M8K", 2, 200}};
    for (const Case& c : cases) {
        TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
        if (c.converters != 0) {
            desc.BuildNewDigitizer(0, c.converters);
        }
        desc.AddOption(RcOption(c.name));
        EXPECT_EQ(c.segments, desc.GetMaxSegments(false)) << c.name << ' ' << c.converters;
        EXPECT_TRUE(desc.IsOptionPresent(RcOption(c.name)));
    }
}

TEST(TRcDescCapability, MemoryDepthPerChannel)
{
    struct Case
    {
        uint32_t memory;
        uint32_t dmxType;
        Mode mode;
        Flag flag;
        bool useInternal;
        bool limitToInternal;
        uint64_t depth;
    };
    // The internal memory of the demultiplexing board: 16 × 2 × 16384.
    const Case cases[] = {
        {2, 1, Mode::AcqDigitizer, Flag::FlagNormal, false, false, 0x7FFFFFFF},
        {0x40000000, 1, Mode::AcqDigitizer, Flag::FlagNormal, false, false, 0x40000000},
        {1, 1, Mode::AcqDigitizer, Flag::FlagNormal, false, false, 0x40000000},
        {3, 1, Mode::AcqDigitizer, Flag::FlagNormal, true, false, 3ull << 30},
        {0, 1, Mode::AcqDigitizer, Flag::FlagNormal, false, false, 0},
        {2, 0, Mode::AcqDigitizer, Flag::FlagNormal, true, true, 2},
        {0xFFFFFFFB, 1, Mode::AcqDigitizer, Flag::FlagNormal, false, false, 0xFFFFFFFFFFFFFFFB},
        {8192, 1, Mode::AcqDigitizer, Flag::FlagNormal, true, false, 524288},
        {0x2000000, 1, Mode::AcqDigitizer, Flag::FlagNormal, true, true, 524288},
        {0x2000000, 1, Mode::AcqQW1066, Flag::FlagFifoContinuous, false, true, 4096},
        {0x2000000, 1, Mode::AcqQW1066, Flag::FlagNormal, false, true, 524288},
        {0x2000000, 1, Mode::AcqFpgaInternal, Flag::FlagNormal, false, true, 16384},
        {8192, 1, Mode::AcqFpgaDDr2, Flag::FlagNormal, false, false, 0x10000000},
        // A memory of whole giga-samples is stored as their count: limited
        // to the internal memory, its depth in samples is.
        {2, 1, Mode::AcqDigitizer, Flag::FlagNormal, false, true, 524288},
        {1, 1, Mode::AcqDigitizer, Flag::FlagNormal, true, true, 524288},
        {1024, 1, Mode::AcqDigitizer, Flag::FlagNormal, false, true, 524288},
        {3, 1, Mode::AcqQW1066, Flag::FlagFifoSingle, false, true, 4096},
        {2, 1, Mode::AcqFpgaInternal, Flag::FlagNormal, false, true, 16384},
        {0, 1, Mode::AcqDigitizer, Flag::FlagNormal, false, true, 0},
        {2, 0, Mode::AcqDigitizer, Flag::FlagNormal, false, true, 2},
    };
    for (const Case& c : cases) {
        RcImage image = RcDigitizerImage();
        image.Field(38, 0, 32, c.memory).Field(36, 8, 8, c.dmxType).Field(37, 0, 8, 2);
        const auto desc = RcDecoded(image);
        EXPECT_EQ(c.depth,
                  desc->GetMemDepthPerChanInSamples(c.mode, c.flag, c.useInternal, c.limitToInternal))
            << c.memory << ' ' << c.dmxType << ' ' << c.mode;
    }
}

// Only a saved pair is restored: the module's own depth comes back after
// any number of overrides and restores.
TEST(TRcDescCapability, TemporaryDepthIsRestoredOnce)
{
    const auto desc = RcDigitizer();
    desc->BuildNewDigitizer(1, 1);
    desc->AddOption(RcOption("M32M"));
    const uint64_t giga = uint64_t{1} << 30;
    desc->SetMemDepthPerChanInSamples(3 * giga, 7);
    EXPECT_EQ(3, RcCoded(*desc).words[38]);
    EXPECT_EQ(3 * giga,
              desc->GetMemDepthPerChanInSamples(Mode::AcqDigitizer, Flag::FlagNormal, false, false));
    EXPECT_EQ(7, desc->GetMaxSegments(false));
    desc->SetMemDepthPerChanInSamples(5000, 9);
    EXPECT_EQ(5000u, desc->GetMemDepthPerChanInSamples(Mode::AcqDigitizer, Flag::FlagNormal, false, false));
    EXPECT_EQ(8000, desc->RestoreOriginalMemDepth());
    EXPECT_TRUE(desc->IsOptionPresent(RcOption("M32M")));
    EXPECT_EQ(8000, desc->RestoreOriginalMemDepth());
    EXPECT_TRUE(desc->IsOptionPresent(RcOption("M32M")));

    const auto empty = RcDigitizer();
    empty->SetMemDepthPerChanInSamples(uint64_t{1} << 40, 3);
    EXPECT_EQ(1024, RcCoded(*empty).words[38]);
    empty->SetMemDepthPerChanInSamples(uint64_t{1} << 62, 3);
    EXPECT_EQ(INT32_MAX, RcCoded(*empty).words[38]);
    EXPECT_EQ(200, empty->RestoreOriginalMemDepth());
    EXPECT_EQ(131072, RcCoded(*empty).words[38]);
}

// An instrument runs every module at the smallest depth among them, its own
// for a single module: a depth given back must read back as it was, the
// 2G option's 0x7FFFFFFF samples included.
TEST(TRcDescCapability, AModuleDepthGivenBackReadsTheSame)
{
    const uint64_t giga = uint64_t{1} << 30;
    for (const char* option : {"M2G", "M1G", "M512M", "M32M", "M8K_"}) {
        const auto desc = RcDigitizer();
        desc->BuildNewDigitizer(1, 1);
        desc->AddOption(RcOption(option));
        const uint64_t own =
            desc->GetMemDepthPerChanInSamples(Mode::AcqDigitizer, Flag::FlagNormal, false, false);
        desc->SetMemDepthPerChanInSamples(own, desc->GetMaxSegments(false));
        EXPECT_EQ(own, desc->GetMemDepthPerChanInSamples(Mode::AcqDigitizer, Flag::FlagNormal, false, false))
            << option;
        EXPECT_TRUE(desc->IsOptionPresent(RcOption(option))) << option;
    }
    const auto desc = RcDigitizer();
    desc->BuildNewDigitizer(1, 1);
    // 2 x 2^30 has no form of its own: the count 2 stands for 0x7FFFFFFF.
    for (const uint64_t depth : {3 * giga / 2, giga + 1, uint64_t{0x7FFFFFFF}, 5 * giga}) {
        desc->SetMemDepthPerChanInSamples(depth, 10);
        EXPECT_EQ(depth,
                  desc->GetMemDepthPerChanInSamples(Mode::AcqDigitizer, Flag::FlagNormal, false, false))
            << depth;
    }
}

TEST(TRcDescCapability, SegmentsBanksAndPostTrigger)
{
    RcImage image = RcDigitizerImage();
    image.Field(45, 0, 32, 5000).Field(36, 8, 8, 1).Field(36, 16, 8, 2).Field(53, 0, 32, 40);
    auto desc = RcDecoded(image);
    EXPECT_EQ(5000, desc->GetMaxSegments(false));
    EXPECT_EQ(1000, desc->GetMaxSegments(true));
    EXPECT_EQ(std::ldexp(2.0, 40), desc->GetMaxPostTrigSamples());
    image.Field(53, 0, 32, 5000);
    EXPECT_TRUE(std::isinf(RcDecoded(image)->GetMaxPostTrigSamples())) << "2 to the 5000th";
    image.Field(36, 8, 8, 0).Field(45, 0, 32, 0);
    desc = RcDecoded(image);
    EXPECT_EQ(5000.0, desc->GetMaxPostTrigSamples());
    EXPECT_EQ(1, desc->GetMaxSARBanks());
}

TEST(TRcDescCapability, AcquisitionModesAndFlags)
{
    const auto desc = RcDigitizer();
    EXPECT_TRUE(desc->GetAvailableMode(Mode::AcqDigitizer));
    EXPECT_FALSE(desc->GetAvailableMode(Mode::AcqRepeat));
    EXPECT_FALSE(desc->GetAvailableMode(Mode::AcqAverager));
    desc->AddOption(RcOption("A1M"));
    EXPECT_TRUE(desc->GetAvailableMode(Mode::AcqAverager));
    EXPECT_FALSE(desc->GetAvailableMode(Mode::AcqPingPong));
    desc->AddOption(RcOption("StrtOnTrig"));
    struct Case
    {
        Mode mode;
        const char* flags;
    };
    const Case cases[] = {
        {Mode::AcqDigitizer, "4 5 6 10 "}, {Mode::AcqRepeat, "4 "},       {Mode::AcqAverager, "4 "},
        {Mode::AcqPingPong, "8 9 "},       {Mode::AcqSSR, "8 9 "},        {Mode::AcqFpgaInternal, "4 5 "},
        {Mode::AcqQW1066, "13 "},          {Mode::AcqMezzIOClocks, "4 "}, {static_cast<Mode>(12), ""},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> flags;
        for (int32_t flag = 0; flag < 16; ++flag) {
            if (desc->GetAvailableModeFlag(c.mode, static_cast<Flag>(flag))) {
                flags.push_back(flag);
            }
        }
        EXPECT_EQ(c.flags, RcListText(flags)) << c.mode;
    }
    Mode mode = Mode::AcqAverager;
    Flag flag = Flag::FlagLong;
    EXPECT_EQ(&flag, desc->GetInitMode(&mode, &flag));
    EXPECT_EQ(Mode::AcqDigitizer, mode);
    EXPECT_EQ(Flag::FlagNormal, flag);

    // A mezzanine FIFO board (board type 1, timebase 12) takes its modes from
    // the mode bits alone and starts in the FIFO mode.
    RcImage image = RcDigitizerImage();
    image.Field(36, 8, 8, 1).Field(77, 16, 4, 3).Field(44, 0, 8, 12).Field(44, 8, 8, 1);
    const auto fifo = RcDecoded(image);
    EXPECT_FALSE(fifo->GetAvailableMode(Mode::AcqDigitizer));
    fifo->GetInitMode(&mode, &flag);
    EXPECT_EQ(Mode::AcqQW1066, mode);
    EXPECT_EQ(Flag::FlagFifoContinuous, flag);
    EXPECT_TRUE(fifo->GetAvailableModeFlag(Mode::AcqQW1066, Flag::FlagFifoSingle));
    EXPECT_TRUE(fifo->GetAvailableModeFlag(Mode::AcqDigitizer, Flag::FlagFreeRun));
}

TEST(TRcDescCapability, ReadModesAndTypes)
{
    struct Case
    {
        uint32_t bits;
        uint32_t dmxType;
        uint32_t combination;
        Mode mode;
        MvReadDataMode readMode;
        const char* types;
    };
    const Case cases[] = {
        {8, 0, 0, Mode::AcqDigitizer, ReadModeStdW, "0 3 "},
        {10, 0, 0, Mode::AcqDigitizer, ReadModeSeqW, "1 3 "},
        {10, 1, 0, Mode::AcqDigitizer, ReadModeStdW, "0 1 3 "},
        {10, 1, 17, Mode::AcqDigitizer, ReadModeStdW, "1 3 "},
        {8, 0, 0, Mode::AcqDigitizer, ReadModeSeqRawW, "0 "},
        {8, 0, 0, Mode::AcqDigitizer, ReadModeAvgW, ""},
        {8, 0, 0, Mode::AcqAverager, ReadModeAvgW, "2 3 "},
        {8, 0, 0, Mode::AcqAverager, ReadModeShAvgW, "1 3 "},
        {8, 0, 0, Mode::AcqPingPong, ReadModePeak, "3 "},
        {8, 0, 0, Mode::AcqPeakTDC, ReadModeHistogram, "1 2 "},
        {8, 0, 0, Mode::AcqSSR, ReadModeSSRW, "0 "},
        {8, 0, 0, Mode::AcqFpgaDDr2, ReadModeSeqRawW, "1 "},
        {8, 0, 0, Mode::AcqQW1066, ReadModeStdW, "1 "},
        {8, 0, 0, Mode::AcqRepeat, ReadModeStdW, ""},
        {8, 0, 0, static_cast<Mode>(12), ReadModeStdW, ""},
        {8, 0, 0, Mode::AcqDigitizer, 12, ""},
    };
    for (const Case& c : cases) {
        RcImage image = RcDigitizerImage();
        image.Field(36, 24, 8, c.bits).Field(36, 8, 8, c.dmxType).Field(44, 8, 8, c.combination);
        const auto desc = RcDecoded(image);
        std::vector<int32_t> types;
        for (MvReadType type = -1; type <= 8; ++type) {
            if (desc->GetReadTypeSupported(c.mode, c.readMode, type)) {
                types.push_back(type);
            }
        }
        EXPECT_EQ(c.types, RcListText(types)) << c.mode << ' ' << c.readMode << ' ' << c.bits;
        EXPECT_EQ(*c.types != '\0', desc->GetReadModeSupported(c.mode, c.readMode))
            << c.mode << ' ' << c.readMode;
    }
}

TEST(TRcDescCapability, ClockLimits)
{
    struct Case
    {
        uint32_t tbType;
        uint32_t viaVco;
        uint32_t digType;
        uint32_t combination;
        double minimum;
        double initial;
    };
    const Case cases[] = {
        {1, 0, 1, 0, 10e6, 100e6}, {4, 1, 1, 0, 20e6, 200e6},   {6, 0, 2, 0, 200e6, 1e9},
        {11, 1, 1, 0, 20e6, 1e9},  {12, 0, 1, 1, 500e6, 2e9},   {12, 0, 1, 0, 20e6, 125e6},
        {2, 1, 1, 0, 10e6, 100e6}, {200, 1, 1, 0, 10e6, 100e6},
    };
    for (const Case& c : cases) {
        RcImage image = RcDigitizerImage();
        image.Field(44, 0, 8, c.tbType).Field(46, 6, 1, c.viaVco).Field(36, 0, 8, c.digType);
        image.Field(44, 8, 8, c.combination);
        const auto desc = RcDecoded(image);
        EXPECT_EQ(c.minimum, desc->GetExtCkMinFreq()) << c.tbType << ' ' << c.viaVco;
        EXPECT_EQ(c.initial, desc->GetExtCkInitFreq()) << c.tbType << ' ' << c.viaVco;
    }
    RcImage image = RcDigitizerImage();
    image.Field(57, 0, 10, 420).Field(57, 10, 6, 6).Field(66, 0, 10, 0);
    image.Field(36, 0, 8, 3).Field(79, 0, 16, 7);
    EXPECT_EQ(840e6, RcDecoded(image)->GetIntCkMaxFreq()) << "doubled on old layouts of type 3";
    EXPECT_EQ(500e6, RcDecoded(image)->GetExtCkMaxFreq());
    image.Field(79, 0, 16, 8);
    EXPECT_EQ(420e6, RcDecoded(image)->GetIntCkMaxFreq());
}

TEST(TRcDescCapability, ExternalClockRatioAndStates)
{
    struct Ratio
    {
        uint32_t viaVco;
        uint32_t tbType;
        uint32_t combination;
        double ratio;
    };
    const Ratio ratios[] = {{1, 5, 11, 1.0}, {1, 5, 0, 2.0}, {0, 5, 11, 2.0},
                            {0, 6, 17, 1.0}, {0, 6, 0, 4.0}, {1, 6, 11, 2.0}};
    for (const Ratio& r : ratios) {
        RcImage image = RcDigitizerImage();
        image.Field(46, 6, 1, r.viaVco).Field(44, 0, 8, r.tbType).Field(44, 8, 8, r.combination);
        image.Field(37, 0, 8, 4);
        EXPECT_EQ(r.ratio, RcDecoded(image)->GetExtCkRatio())
            << r.viaVco << ' ' << r.tbType << ' ' << r.combination;
    }
    struct States
    {
        uint32_t mask;
        uint32_t dmxType;
        const char* states;
    };
    // Without a demultiplexer the board type is below 1.
    const States cases[] = {{1, 0, "0 1 2 3 4 0 "}, {23, 0, "0 1 2 4 0 "}, {1, 1, "0 "}, {23, 1, "0 1 2 4 "}};
    for (const States& c : cases) {
        RcImage image = RcDigitizerImage();
        image.Field(44, 24, 8, c.mask).Field(36, 8, 8, c.dmxType).Field(94, 0, 32, 2);
        std::vector<MvCkState> states{MvCkExtRefFree};
        RcDecoded(image)->GetCkStates(states);
        EXPECT_EQ(std::string("3 ") + c.states, RcListText(states)) << c.mask << ' ' << c.dmxType;
    }
    for (const auto& [sequence, expected] :
         {std::pair{0u, 0}, std::pair{5u, 5}, std::pair{6u, 3}, std::pair{0xFFu, 3}}) {
        RcImage image = RcDigitizerImage();
        image.Field(48, 0, 8, sequence);
        EXPECT_EQ(expected, RcDecoded(image)->GetClockSeq()) << sequence;
    }
}

// Full-scale maps hold codes of the channel setups' tables only, each with an
// offset range of theirs.
TEST(TRcDescCapability, FullScaleMaps)
{
    struct Case
    {
        uint32_t minimum;
        uint32_t maximum;
        uint32_t extras;
        uint32_t offsets;
        const char* fullScales;
    };
    const Case cases[] = {
        {13, 27, 0, 0x19191616, "13:22 15:22 17:25 20:25 22:22 24:22 27:22 "},
        {0, 0, 0, 0x19191616, ""},
        {0, 0, 25, 0x19191616, "25:22 "},
        {13, 20, 0x0000EB05, 0x2E2E2E2E, "5:0 13:0 15:0 17:0 20:22 "},
        {30, 60, 0x0000002A, 0x1616FF16, "30:22 31:0 34:22 36:22 38:22 41:22 "},
        {20, 20, 0x0000EC14, 0x16161616, ""},
    };
    for (const Case& c : cases) {
        RcImage image = RcDigitizerImage();
        image.Field(25, 0, 8, c.minimum).Field(25, 8, 8, c.maximum).Field(26, 8, 24, c.extras);
        image.Field(27, 0, 32, c.offsets).Field(28, 0, 32, 0x16161616).Field(29, 0, 32, 0x16161616);
        TRcDescChanA::FullScaleMap fullScales{{1, 1}};
        RcDecoded(image)->GetFullScales50(fullScales);
        EXPECT_EQ(c.fullScales, RcMapText(fullScales)) << c.minimum << ".." << c.maximum;
    }
    RcImage image = RcDigitizerImage();
    image.Field(65, 8, 8, 13).Field(65, 16, 8, 27).Field(26, 8, 8, 22);
    TRcDescChanA::FullScaleMap fullScales;
    RcDecoded(image)->GetFullScalesExtTrig(fullScales);
    EXPECT_EQ("13:0 15:0 17:0 20:0 22:0 24:0 27:0 ", RcMapText(fullScales)) << "no extras, no ranges";
}

TEST(TRcDescCapability, BandwidthAndTriggerDelays)
{
    RcImage image = RcDigitizerImage();
    image.Field(32, 0, 32, 0x04000302).Field(46, 14, 1, 1).Field(31, 10, 1, 1);
    for (int32_t element = 0; element < 10; ++element) {
        image.Field(82 + element / 2, 16 * (element % 2), 16, static_cast<uint32_t>(100 + element));
    }
    const auto desc = RcDecoded(image);
    TRcDescChanA::BandwidthLimits limits{9};
    desc->GetBandwidthLimits(limits);
    EXPECT_EQ("9 2 3 4 ", RcListText(limits));
    EXPECT_EQ(3, desc->GetReducedTo());
    const std::pair<int32_t, int16_t> delays[] = {{0, 100}, {5, 105}, {-2, 106}, {-1, 107},
                                                  {6, 108}, {7, 109}, {8, 109},  {-3, 109}};
    for (const auto& [channel, delay] : delays) {
        EXPECT_EQ(delay, desc->GetTrigChannelDelay(channel)) << channel;
    }
    desc->SetTrigChannelDelay(-1, -5);
    EXPECT_EQ(-5, desc->GetTrigChannelDelay(-1));
    const TRcDesc unnamed(MvIfaceStandardLoad, MvDevTypeDigitizer);
    EXPECT_EQ(-750, unnamed.GetMasterAdcRateTrigDelayAdjustment(0));
    EXPECT_EQ(-2300, unnamed.GetMasterAdcRateTrigDelayAdjustment(7));
}

TEST(TRcDescCapability, DerivedBoardFacts)
{
    struct Combination
    {
        uint32_t combination;
        int32_t maximum;
        int32_t paths;
    };
    const Combination combinations[] = {{0, 1, 1},  {1, 2, 3},   {2, 4, 11}, {6, 2, 3},
                                        {13, 2, 3}, {17, 4, 11}, {18, 1, 1}};
    for (const Combination& c : combinations) {
        RcImage image = RcDigitizerImage();
        image.Field(44, 8, 8, c.combination);
        const auto desc = RcDecoded(image);
        EXPECT_EQ(c.maximum, desc->GetMaxChannelCombination()) << c.combination;
        EXPECT_EQ(c.paths, desc->GetNbrPath()) << c.combination;
    }
    struct TriggerName
    {
        uint32_t trType;
        uint32_t clockRange;
        uint32_t controlIOs;
        uint32_t tbType;
        int32_t name;
    };
    const TriggerName names[] = {
        {2, 6000, 0, 1, 2}, {1, 6000, 0, 1, 0}, {1, 4000, 1, 1, 2}, {1, 4000, 0, 1, 1}, {1, 4000, 0, 5, 2}};
    for (const TriggerName& n : names) {
        RcImage image = RcDigitizerImage();
        image.Field(60, 0, 8, n.trType).Field(64, 0, 16, n.clockRange).Field(74, 0, 32, n.controlIOs);
        image.Field(44, 0, 8, n.tbType);
        EXPECT_EQ(n.name, RcDecoded(image)->GetExtTrigName()) << n.trType << ' ' << n.clockRange;
    }
    struct Calibrator
    {
        uint32_t feType;
        uint32_t calType;
        uint32_t model;
        int32_t calibrator;
    };
    const Calibrator calibrators[] = {{4, 3, 64, 3}, {4, 3, 78, 2}, {4, 9, 78, 0}, {4, 0, 78, 5},
                                      {2, 3, 78, 4}, {3, 0, 0, 3},  {7, 0, 0, 0}};
    for (const Calibrator& c : calibrators) {
        RcImage image = RcDigitizerImage();
        image.Field(24, 0, 8, c.feType).Field(31, 13, 8, c.calType);
        image.Field(22, 16, 16, 6).Field(100, 16, 8, c.model);
        EXPECT_EQ(c.calibrator, RcDecoded(image)->GetCalibratorType()) << c.feType << ' ' << c.calType;
    }
    RcImage image = RcDigitizerImage();
    image.Field(78, 0, 8, 4).Field(22, 16, 16, 6).Field(100, 16, 8, 68);
    EXPECT_EQ(6, RcDecoded(image)->GetTemperatureConf());
    image.Field(100, 16, 8, 75);
    EXPECT_EQ(4, RcDecoded(image)->GetTemperatureConf());

    // Banks of DDR memory by digitizer type, on four channels of two
    // converters each.
    for (const auto& [digType, banks] :
         {std::pair{2u, 4}, std::pair{7u, 4}, std::pair{9u, 4}, std::pair{5u, 1}, std::pair{8u, 1},
          std::pair{3u, 0}, std::pair{10u, 0}}) {
        image = RcDigitizerImage();
        image.Field(36, 0, 8, digType).Field(37, 0, 8, 2);
        const auto desc = RcDecoded(image);
        EXPECT_EQ(banks, desc->GetNbrPossibleDDrBanks()) << digType;
        EXPECT_EQ(digType == 3 ? 4 : 8, desc->GetNbrOfDigitizers()) << digType;
        EXPECT_EQ(8, desc->GetADCNbr());
    }

    const auto desc = RcDigitizer();
    EXPECT_EQ(5, desc->GetCalValuesToUse());
    EXPECT_EQ(4, desc->GetNbrPhysicalADCs());
    EXPECT_EQ(10000, desc->GetDefaultNbrSamplesForCal());
    EXPECT_EQ(256, desc->GetTdcNbrAdcCodes());
    desc->BuildNewFrontend(13, 125);
    EXPECT_EQ(-127, desc->GetNbrOfMezzanines()) << "4 + 125 as a signed byte";
    EXPECT_TRUE(desc->IsRepeater());
}

} // namespace

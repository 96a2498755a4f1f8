#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "TRcDescTestSupport.h"

namespace {

// Each block applied to an empty descriptor, read back from the coded image
// at the places of the EEPROM layout.
TEST(TRcDescBuild, FrontEndBlocks)
{
    struct Row
    {
        int32_t which;
        uint32_t feType, coupling, min50, max50, min1M, max1M, nbrBWL;
        const char* limits;
        uint32_t digChannels, genChannels, autoDetect, dualIn, dualChan, below700MHz;
    };
    const Row rows[] = {
        {0, 1, 30, 13, 27, 13, 27, 0, "", 3, 0, 0, 0, 0, 0},
        {1, 1, 8, 13, 20, 0, 0, 1, "1 ", 3, 0, 0, 1, 0, 0},
        {2, 2, 24, 13, 27, 0, 0, 3, "2 3 4 ", 3, 0, 0, 0, 0, 0},
        {3, 2, 24, 13, 27, 0, 0, 3, "2 3 4 ", 3, 0, 0, 0, 1, 0},
        {4, 2, 24, 13, 27, 0, 0, 2, "3 4 ", 3, 0, 0, 0, 1, 1},
        {5, 3, 24, 18, 29, 0, 0, 1, "5 ", 3, 0, 0, 0, 0, 0},
        {6, 4, 24, 13, 27, 0, 0, 3, "2 3 4 ", 3, 0, 1, 0, 0, 0},
        {7, 7, 24, 13, 27, 0, 0, 3, "2 3 4 ", 3, 0, 1, 0, 0, 0},
        {8, 14, 24, 13, 27, 0, 0, 3, "2 3 4 ", 3, 0, 1, 0, 0, 0},
        {9, 17, 24, 0, 0, 0, 0, 3, "2 3 4 ", 3, 0, 1, 0, 0, 0},
        {10, 18, 24, 28, 28, 0, 0, 3, "2 3 4 ", 3, 0, 1, 0, 0, 0},
        {11, 6, 24, 13, 27, 0, 0, 3, "2 3 4 ", 3, 0, 1, 0, 0, 0},
        {12, 6, 30, 13, 27, 13, 34, 3, "2 3 4 ", 3, 0, 1, 0, 0, 0},
        {13, 13, 0, 0, 0, 0, 0, 0, "", 0, 3, 1, 0, 0, 0},
        {14, 15, 8, 20, 20, 0, 0, 0, "", 3, 0, 1, 0, 0, 0},
        {15, 19, 24, 13, 27, 0, 0, 3, "2 3 4 ", 3, 0, 1, 0, 0, 0},
    };
    for (const Row& row : rows) {
        TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
        desc.BuildNewFrontend(row.which, 3);
        const RcImage image = RcCoded(desc);
        const std::array<uint32_t, 14> got{
            image.Bits(24, 0, 8),  image.Bits(24, 16, 8), image.Bits(25, 0, 8), image.Bits(25, 8, 8),
            image.Bits(25, 16, 8), image.Bits(25, 24, 8), image.Bits(31, 0, 8), image.Bits(24, 8, 8),
            image.Bits(78, 16, 8), image.Bits(31, 12, 1), image.Bits(31, 8, 1), image.Bits(31, 9, 1),
            image.Bits(31, 10, 1), image.Bits(26, 0, 8)};
        // Every block but 13 writes a full-scale range, itself or through the
        // block it starts from, and so the sequence kind.
        const uint32_t sequence = row.which == 13 ? 0 : 1;
        const std::array<uint32_t, 14> expected{row.feType,      row.coupling,   row.min50,  row.max50,
                                                row.min1M,       row.max1M,      row.nbrBWL, row.digChannels,
                                                row.genChannels, row.autoDetect, row.dualIn, row.dualChan,
                                                row.below700MHz, sequence};
        EXPECT_EQ(expected, got) << row.which;
        TRcDescChanA::BandwidthLimits limits;
        desc.GetBandwidthLimits(limits);
        EXPECT_EQ(row.limits, RcListText(limits)) << row.which;
    }
}

TEST(TRcDescBuild, FrontEndCorners)
{
    TRcDescChanA::FullScaleMap fullScales;
    auto desc = RcDigitizer();
    desc->BuildNewFrontend(3, 4);
    desc->BuildNewFrontend(4, 4);
    EXPECT_EQ(2, desc->GetReducedTo());

    desc = RcDigitizer();
    desc->BuildNewFrontend(9, 4);
    desc->GetFullScales50(fullScales);
    EXPECT_EQ("25:22 ", RcMapText(fullScales)) << "only the extra 2.2 V";

    desc = RcDigitizer();
    desc->BuildNewFrontend(14, 4);
    desc->GetFullScales50(fullScales);
    EXPECT_EQ("20:19 ", RcMapText(fullScales));
    const RcImage image = RcCoded(*desc);
    EXPECT_EQ(19u, image.Bits(27, 0, 32));
    for (const int32_t word : {28, 29, 30, 32}) {
        EXPECT_EQ(0, image.words[static_cast<std::size_t>(word)]) << word;
    }

    desc = RcDigitizer();
    desc->BuildNewFrontend(13, 2);
    EXPECT_EQ(4, desc->GetNbrOfDigChannels());
    EXPECT_EQ(2, desc->GetNbrOfGenChannels());
    desc->GetFullScales50(fullScales);
    EXPECT_EQ("13:22 15:22 17:22 20:22 22:25 24:25 27:25 ", RcMapText(fullScales));

    desc = RcDigitizer();
    desc->BuildNewFrontend(5, 4);
    desc->GetFullScales50(fullScales);
    EXPECT_EQ("18:19 20:19 22:19 24:22 27:25 29:28 ", RcMapText(fullScales));
    EXPECT_TRUE(desc->GetSingle1_75VFSatAC50());
}

TEST(TRcDescBuild, DigitizerBlocks)
{
    struct Row
    {
        int32_t which;
        int32_t digType, dmxType, demuxFactor, bits, memory;
    };
    const Row rows[] = {
        {0, 1, 0, 16, 8, 262144}, {1, 2, 1, 16, 10, 524288}, {2, 3, 0, 4, 12, 65536},
        {3, 4, 0, 16, 8, 262144}, {4, 4, 0, 8, 8, 65536},    {5, 5, 1, 8, 8, 131072},
        {6, 3, 0, 4, 12, 32768},  {7, 6, 0, 16, 8, 262144},  {8, 7, 1, 8, 12, 262144},
        {9, 9, 1, 4, 12, 65536},  {10, 10, 2, 8, 8, 262144},
    };
    for (const Row& row : rows) {
        TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
        desc.BuildNewDigitizer(row.which, 2);
        const std::array<int32_t, 6> got{
            desc.GetDigitizerType(),       desc.GetDemuxType(),
            desc.GetDigMuxFactor(),        desc.GetNbrOfDataBits(),
            desc.GetNbrOfADCsPerChannel(), static_cast<int32_t>(RcCoded(desc).words[38])};
        EXPECT_EQ(
            (std::array<int32_t, 6>{row.digType, row.dmxType, row.demuxFactor, row.bits, 2, row.memory}), got)
            << row.which;
    }
    TRcDesc divided(MvIfaceStandardLoad, MvDevTypeDigitizer);
    divided.BuildNewDigitizer(2, 3);
    EXPECT_EQ(2, divided.GetDigMuxFactor());
}

TEST(TRcDescBuild, TimebaseBlocks)
{
    struct Row
    {
        int32_t which;
        uint32_t tbType, extClk, maxSegs, clkSeq, minRate, maxRate, postTrig, nbrAdcRates;
        uint32_t extMantissa, extExponent, intMantissa, intExponent, stepRed, flags;
    };
    // flags: "extVCO", "extTDC", "tStSync", "extClVCO", "stOnTrig" from bit 4 down.
    const Row rows[] = {
        {0, 1, 23, 200, 3, 56, 100, 200000000, 3, 500, 6, 0, 0, 0, 0x00},
        {1, 1, 23, 200, 3, 56, 100, 200000000, 3, 500, 6, 0, 0, 0, 0x18},
        {2, 1, 23, 200, 3, 56, 100, 200000000, 3, 2, 9, 0, 0, 0, 0x1F},
        {3, 5, 23, 100, 4, 0, 0, 100000000, 0, 420, 6, 420, 6, 0, 0x1E},
        {4, 5, 23, 100, 4, 0, 0, 100000000, 0, 200, 6, 100, 6, 3, 0x1E},
        {5, 5, 23, 100, 4, 0, 0, 100000000, 0, 400, 6, 200, 6, 2, 0x1E},
        {6, 4, 23, 200, 3, 56, 100, 200000000, 3, 2, 9, 0, 0, 0, 0x1F},
        {7, 6, 7, 1000, 5, 56, 100, 31, 2, 2, 9, 8, 9, 0, 0x1F},
        {8, 8, 7, 1000, 5, 56, 100, 31, 2, 2, 9, 8, 9, 0, 0x1F},
        {9, 9, 7, 1000, 5, 56, 100, 31, 2, 2, 9, 8, 9, 0, 0x1F},
        {10, 10, 7, 1000, 5, 56, 100, 31, 2, 2, 9, 8, 9, 0, 0x1F},
    };
    for (const Row& row : rows) {
        TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
        desc.BuildNewTimebase(row.which, 100, 1);
        const RcImage image = RcCoded(desc);
        const uint32_t flags = image.Bits(46, 1, 1) << 4 | image.Bits(46, 2, 1) << 3 |
                               image.Bits(46, 5, 1) << 2 | image.Bits(46, 6, 1) << 1 | image.Bits(46, 7, 1);
        const std::array<uint32_t, 15> got{image.Bits(44, 0, 8),  image.Bits(44, 24, 8),
                                           image.Bits(45, 0, 32), image.Bits(48, 0, 8),
                                           image.Bits(48, 8, 8),  image.Bits(48, 16, 8),
                                           image.Bits(53, 0, 32), image.Bits(54, 0, 8),
                                           image.Bits(66, 0, 10), image.Bits(66, 10, 6),
                                           image.Bits(57, 0, 10), image.Bits(57, 10, 6),
                                           image.Bits(58, 0, 8),  flags,
                                           image.Bits(46, 0, 1)};
        const std::array<uint32_t, 15> expected{
            row.tbType,      row.extClk,      row.maxSegs,     row.clkSeq,      row.minRate,
            row.maxRate,     row.postTrig,    row.nbrAdcRates, row.extMantissa, row.extExponent,
            row.intMantissa, row.intExponent, row.stepRed,     row.flags,       1};
        EXPECT_EQ(expected, got) << row.which;
    }
}

TEST(TRcDescBuild, TimebaseRatesAndSynthesizer)
{
    TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
    desc.BuildNewTimebase(7, 105, 2);
    EXPECT_EQ((std::array<int32_t, 4>{107, 105, 0, 0}),
              (std::array<int32_t, 4>{desc.GetMasterAdcRate(0), desc.GetMasterAdcRate(1),
                                      desc.GetMasterAdcRate(2), desc.GetMasterAdcRate(3)}));
    EXPECT_EQ(109, desc.GetMode2xSRate(0));
    EXPECT_EQ(111, desc.GetMode4xSRate(1));
    EXPECT_EQ(100.0, desc.GetIntCkMinFreq());
    EXPECT_EQ(8e9, desc.GetIntCkMaxFreq());
    for (const auto& [maxRate, first2x] : {std::pair{103, 105}, std::pair{105, 107}}) {
        desc.BuildNewTimebase(8, maxRate, 2);
        EXPECT_EQ(first2x, desc.GetMode2xSRate(0)) << maxRate;
        EXPECT_EQ(103, desc.GetMasterAdcRate(1));
    }
    desc.BuildNewTimebase(3, 105, 2);
    const RcImage image = RcCoded(desc);
    EXPECT_EQ((std::array<uint32_t, 4>{200, 6, 250, 3}),
              (std::array<uint32_t, 4>{image.Bits(56, 0, 10), image.Bits(56, 10, 6), image.Bits(56, 16, 10),
                                       image.Bits(56, 26, 6)}));
    desc.BuildNewTimebase(4, 105, 2);
    EXPECT_EQ(0u, RcCoded(desc).Bits(56, 0, 32));
    EXPECT_EQ(105, desc.GetMasterAdcRate(0)) << "no converter rate named: the first boards' three";
}

TEST(TRcDescBuild, TriggerBlocks)
{
    struct Row
    {
        int32_t which;
        int32_t type, coupIn, coupEx, slopeIn, slopeEx, classes, intRange, extRange, clockRange, holdOff,
            extCpl;
        const char* extFullScales;
    };
    const Row rows[] = {
        {0, 1, 3, 27, 3, 3, 1, 120, 6000, 4000, 0, 0, ""},
        {1, 1, 3, 27, 3, 3, 5, 120, 6000, 4000, 1, 0, ""},
        {2, 1, 3, 27, 3, 3, 3, 120, 6000, 4000, 0, 0, ""},
        {3, 2, 7, 7, 31, 31, 1, 100, 0, 4000, 0, 8, "20:0 22:0 24:0 27:0 "},
        {4, 2, 7, 7, 63, 63, 1, 100, 0, 4000, 0, 8, "20:0 22:0 24:0 27:0 "},
        {5, 3, 7, 9, 63, 3, 121, 100, 10000, 1, 0, 8, "20:0 22:0 24:0 27:0 "},
        {6, 4, 7, 7, 63, 63, 121, 100, 0, 4000, 0, 8, "20:0 22:0 24:0 27:0 "},
    };
    for (const Row& row : rows) {
        TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
        desc.BuildNewTrigger(row.which, 2);
        const std::array<int32_t, 12> got{
            desc.GetTriggerType(),          desc.GetNbrExternalTriggers(), desc.GetTrigCouplingInternal(),
            desc.GetTrigCouplingExternal(), desc.GetTrigSlopeInternal(),   desc.GetTrigSlopeExternal(),
            desc.GetTrigClasses(),          desc.GetTrigInternalRange(),   desc.GetTrigExternalRange(),
            desc.GetExtCkLevelRange(),      desc.GetTrigHoldOffTypes(),    desc.GetExtCoupling()};
        const std::array<int32_t, 12> expected{
            row.type,    2,           row.coupIn,   row.coupEx,   row.slopeIn,
            row.slopeEx, row.classes, row.intRange, row.extRange, row.clockRange,
            row.holdOff, row.extCpl};
        EXPECT_EQ(expected, got) << row.which;
        TRcDescChanA::FullScaleMap fullScales;
        desc.GetFullScalesExtTrig(fullScales);
        EXPECT_EQ(row.extFullScales, RcMapText(fullScales)) << row.which;
    }
    TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
    desc.BuildNewTrigger(3, 300);
    EXPECT_EQ(127, desc.GetNbrExternalTriggers());
    desc.BuildNewTrigger(1, -300);
    EXPECT_EQ(1, desc.GetTriggerType());
    EXPECT_EQ(3, desc.GetTrigSlopeInternal());
    EXPECT_EQ(-128, desc.GetNbrExternalTriggers());
}

TEST(TRcDescBuild, SupportBlocks)
{
    struct Row
    {
        int32_t which;
        uint32_t type, variant, calConst, controlIOs, pxi, temperature;
    };
    const Row rows[] = {
        {0, 1, 0, 1, 0, 0, 0},      {1, 1, 0, 1, 0x206, 0, 0},  {2, 1, 0, 1, 0x1A06, 1, 0},
        {3, 1, 0, 1, 0x1A06, 1, 2}, {4, 1, 0, 1, 0x1A06, 1, 3}, {5, 2, 0, 2, 0x20E, 0, 3},
    };
    for (const Row& row : rows) {
        TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
        desc.BuildNewSupport(row.which);
        const RcImage image = RcCoded(desc);
        EXPECT_EQ(
            (std::array<uint32_t, 6>{row.type, row.variant, row.calConst, row.controlIOs, row.pxi,
                                     row.temperature}),
            (std::array<uint32_t, 6>{image.Bits(72, 0, 8), image.Bits(72, 12, 4), image.Bits(79, 24, 8),
                                     image.Bits(74, 0, 32), image.Bits(72, 10, 1), image.Bits(78, 0, 8)}))
            << row.which;
    }
}

// Selectors out of the tables, and the converter counts that would divide
// eight by zero, leave the descriptor as it was.
TEST(TRcDescBuild, UnknownSelectorsChangeNothing)
{
    const std::function<void(TRcDesc&)> changes[] = {
        [](TRcDesc& d) { d.BuildNewFrontend(16, 1); },
        [](TRcDesc& d) { d.BuildNewFrontend(-1, 1); },
        [](TRcDesc& d) { d.BuildNewDigitizer(11, 1); },
        [](TRcDesc& d) { d.BuildNewDigitizer(-1, 1); },
        [](TRcDesc& d) { d.BuildNewDigitizer(2, 0); },
        [](TRcDesc& d) { d.BuildNewDigitizer(6, 256); },
        [](TRcDesc& d) { d.BuildNewTimebase(11, 105, 1); },
        [](TRcDesc& d) { d.BuildNewTimebase(-1, 105, 1); },
        [](TRcDesc& d) { d.BuildNewTrigger(7, 1); },
        [](TRcDesc& d) { d.BuildNewSupport(6); },
    };
    const RcImage built = RcDigitizerImage();
    int32_t index = 0;
    for (const auto& change : changes) {
        const auto desc = RcDigitizer();
        change(*desc);
        EXPECT_EQ(built.words, RcCoded(*desc).words) << index++;
    }
    auto desc = RcDigitizer();
    desc->BuildNewTimebase(0, 105, 7);
    EXPECT_FALSE(desc->GetAutoSyncBus());
    desc->BuildNewTimebase(0, 105, 1);
    desc->BuildNewTimebase(0, 105, 2);
    EXPECT_TRUE(desc->GetAutoSyncBus());
    desc->BuildNewTimebase(0, 105, 0);
    EXPECT_FALSE(desc->GetAutoSyncBus());
}

} // namespace

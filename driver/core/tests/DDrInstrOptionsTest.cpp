#include <gtest/gtest.h>

#include "DDrInstrOptions.h"
#include "MissingTool.h"
#include "TurkishLocale.h"

namespace {

DDrInstrOptions Decode(const char* text, bool reset = false)
{
    DDrInstrOptions options;
    EXPECT_EQ(0, options.DecodeInitWithOptionsString(text, reset));
    return options;
}

TEST(DDrInstrOptions, DefaultsAndNullText)
{
    const DDrInstrOptions options = Decode(nullptr, true);
    EXPECT_FALSE(options.m_simulate);
    EXPECT_TRUE(options.m_calibrateAtOpen);
    EXPECT_TRUE(options.m_combine);
    EXPECT_TRUE(options.m_apiLockEnabled);
    EXPECT_FALSE(options.m_dmaOff);
    EXPECT_EQ(0, options.m_fpgaFlashImage);
    EXPECT_TRUE(options.m_reset);
    EXPECT_EQ("", options.GetString());
}

TEST(DDrInstrOptions, WordsMatchAsSubstringsWithoutRegardToCase)
{
    EXPECT_TRUE(Decode("simulate=1").m_simulate);
    EXPECT_TRUE(Decode("SIMULATE=TRUE").m_simulate);
    EXPECT_TRUE(Decode("xSimulate=vi_true").m_simulate);
    EXPECT_TRUE(Decode("NOTSIMULATE=1000").m_simulate);
    EXPECT_FALSE(Decode("SIMULATE=yes").m_simulate);
    EXPECT_FALSE(Decode("ABCCAL=0").m_calibrateAtOpen);
    EXPECT_TRUE(Decode("CALSIM=0").m_calibrateAtOpen);
    EXPECT_TRUE(Decode("CAL=TRUE").m_calibrateAtOpen);
    EXPECT_FALSE(Decode("Dma=1").m_dmaOff);

    const DDrInstrOptions all = Decode("simulate=1,CalSim=1,Cal=0,NoSleep=1 dma=false MUTEX=VI_FALSE "
                                       "combine=0ZKBUS1TEST=1;calfileauto=true");
    EXPECT_TRUE(all.m_simulate);
    EXPECT_TRUE(all.m_calSimulated);
    EXPECT_FALSE(all.m_calibrateAtOpen);
    EXPECT_TRUE(all.m_noSleep);
    EXPECT_TRUE(all.m_dmaOff);
    EXPECT_FALSE(all.m_apiLockEnabled);
    EXPECT_FALSE(all.m_combine);
    EXPECT_TRUE(all.m_zkbus1Test);
    EXPECT_TRUE(all.m_calFileAuto);
    EXPECT_FALSE(all.m_reset);
    EXPECT_EQ(
        "simulate=1,CalSim=1,Cal=0,NoSleep=1 dma=false MUTEX=VI_FALSE combine=0ZKBUS1TEST=1;calfileauto=true",
        all.GetString());
}

// A program that set a Turkish locale still finds the words with an 'i'.
TEST(DDrInstrOptions, WordsMatchWithoutRegardToCaseInATurkishLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    const DDrInstrOptions all = Decode("Simulate=TRUE,CalSim=1,ZkBus1Test=1,CalFileAuto=1");
    EXPECT_TRUE(all.m_simulate);
    EXPECT_TRUE(all.m_calSimulated);
    EXPECT_TRUE(all.m_zkbus1Test);
    EXPECT_TRUE(all.m_calFileAuto);
}

TEST(DDrInstrOptions, FpgaFlashImageInOneToSeven)
{
    struct Case
    {
        const char* text;
        int32_t image;
    };
    for (const Case& c : {Case{"FPGAFLASH=7", 7}, Case{"fpgaflash=3abc", 3}, Case{"FPGAFLASH=8", 0},
                          Case{"FPGAFLASH=0", 0}, Case{"FPGAFLASH=-2", 0}, Case{"FPGAFLASH=x", 0},
                          // Beyond 32 bits the nearest bound, not the low 32 bits (1 and 5).
                          Case{"FPGAFLASH=4294967297", 0}, Case{"FPGAFLASH=-4294967291", 0}}) {
        EXPECT_EQ(c.image, Decode(c.text).m_fpgaFlashImage) << c.text;
    }
}

} // namespace

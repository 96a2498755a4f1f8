#include <gtest/gtest.h>

#include <set>
#include <string>

#include "DDrSimOptions.h"
#include "DDrStatus.h"
#include "FailingAllocations.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "TurkishLocale.h"

namespace {

struct SimFlags
{
    bool zkbusSim;
    bool yf383Crate;
    bool noConnect;
    bool notContiguous;
};

void ExpectFlags(const DDrSimOptions& options, const SimFlags& flags)
{
    EXPECT_EQ(options.IsZkbusSim(), flags.zkbusSim);
    EXPECT_EQ(options.IsYF383Crate(), flags.yf383Crate);
    EXPECT_EQ(options.IsNoConnect(), flags.noConnect);
    EXPECT_EQ(options.IsNotContiguous(), flags.notContiguous);
}

TEST(DDrSimOptions, DecodesKeywordsAndOptionNames)
{
    struct Case
    {
        const char* text;
        SimFlags flags;
        std::set<uint32_t> options;
    };
    const Case cases[] = {
        {"ZKBUSSIM, M32M_", {true, false, false, false}, {23}},
        {"zkbussim", {true, false, false, false}, {}},
        {"ZKBUSSIMYF383", {true, true, false, false}, {}},
        {"ZKBUSSIMNOCONNECT ZKBUSSIMNOTCONTIGUOUS", {true, false, true, true}, {}},
        {"ZkBusSimNoConnectAndMore", {true, false, true, false}, {}},
        {"SSR\tSSR\nPeakTDC,,ZKBus", {false, false, false, false}, {52, 71, 89}},
        {"SSR\r\nPeakTDC\rZKBUSSIM\r\n", {true, false, false, false}, {71, 89}},
        {"", {false, false, false, false}, {}},
        {" ,\t\n ,", {false, false, false, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DDrSimOptions options;
        EXPECT_EQ(options.DecodeSimulatedOptionsString(c.text).GetCode(), VI_SUCCESS);
        ExpectFlags(options, c.flags);
        EXPECT_EQ(options.GetOptions(), c.options);
        EXPECT_EQ(options.GetNbrOptions(), c.options.size());
    }
}

// A program that set a Turkish locale still finds the keywords written with
// their 'i' in lower case.
TEST(DDrSimOptions, DecodesKeywordsInAnyCaseInATurkishLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    struct Case
    {
        const char* text;
        SimFlags flags;
    };
    const Case cases[] = {
        {"zkbussim", {true, false, false, false}},
        {"ZkbusSimYF383", {true, true, false, false}},
        {"ZkBusSimNoConnect zkbussimnotcontiguous", {true, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DDrSimOptions options;
        EXPECT_EQ(options.DecodeSimulatedOptionsString(c.text).GetCode(), VI_SUCCESS);
        ExpectFlags(options, c.flags);
        EXPECT_EQ(options.GetNbrOptions(), 0u);
    }
}

TEST(DDrSimOptions, UnknownWordsWarnAndTheOthersStay)
{
    DDrSimOptions options;
    const DDrStatus status = options.DecodeSimulatedOptionsString("m32m_ ZKBUSSIM NoSuch SSR");
    EXPECT_EQ(status.GetCode(), MORVANE_WARN_SIMOPTION_STRING_UNKNOWN);
    ExpectFlags(options, {true, false, false, false});
    EXPECT_EQ(options.GetOptions(), (std::set<uint32_t>{71}));
}

TEST(DDrSimOptions, EachDecodingReplacesTheWholeContent)
{
    DDrSimOptions options;
    options.DecodeSimulatedOptionsString("ZKBUSSIMYF383 M32M_");
    EXPECT_EQ(options.DecodeSimulatedOptionsString("SSR").GetCode(), VI_SUCCESS);
    ExpectFlags(options, {false, false, false, false});
    EXPECT_EQ(options.GetOptions(), (std::set<uint32_t>{71}));

    EXPECT_EQ(options.DecodeSimulatedOptionsString(nullptr).GetCode(), VI_SUCCESS);
    ExpectFlags(options, {false, false, false, false});
    EXPECT_TRUE(options.GetOptions().empty());
}

// The options decoded before stay whole when a new text cannot be decoded
// for want of memory: the caller is told the call failed.
TEST(DDrSimOptions, ADecodingThatRunsOutOfMemoryLeavesTheOptionsAsTheyWere)
{
    // Long enough that the work copy of the text is an allocation of its own.
    std::string text = "ZKBUSSIMNOCONNECT PeakTDC M32M_";
    text.resize(100, ' ');
    long number = 1;
    for (;; ++number) {
        SCOPED_TRACE(number);
        DDrSimOptions options;
        options.DecodeSimulatedOptionsString("ZKBUSSIMYF383 SSR");
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                options.DecodeSimulatedOptionsString(text.c_str());
            } catch (const std::bad_alloc&) {
            }
        }
        if (!failing_allocations::failed) {
            ExpectFlags(options, {true, false, true, false});
            EXPECT_EQ(options.GetOptions().size(), 2u);
            break;
        }
        ExpectFlags(options, {true, true, false, false});
        EXPECT_EQ(options.GetOptions(), (std::set<uint32_t>{71}));
    }
    EXPECT_GT(number, 1);
}

TEST(DDrSimOptions, CopyAndClear)
{
    DDrSimOptions original;
    original.DecodeSimulatedOptionsString("ZKBUSSIMNOTCONTIGUOUS SSR M32M_");
    DDrSimOptions copied(original);
    DDrSimOptions assigned;
    assigned.Copy(original);
    for (const DDrSimOptions* options : {&copied, &assigned}) {
        ExpectFlags(*options, {true, false, false, true});
        EXPECT_EQ(options->GetOptions(), (std::set<uint32_t>{23, 71}));
    }
    original.Clear();
    ExpectFlags(original, {false, false, false, false});
    EXPECT_TRUE(original.GetOptions().empty());
    EXPECT_EQ(copied.GetNbrOptions(), 2u);
}

TEST(DDrSimOptions, LongTextsAreCutToTheWorkBuffer)
{
    // 511 characters are decoded; the option placed after them is not.
    std::string text(505, ' ');
    text += "SSR   PeakTDC";
    DDrSimOptions options;
    EXPECT_EQ(options.DecodeSimulatedOptionsString(text.c_str()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(options.GetOptions(), (std::set<uint32_t>{71}));
}

TEST(DDrSimOptions, AWordCutByTheWorkBufferIsNotTakenForAnother)
{
    // The work buffer keeps 511 characters: a word that starts before that
    // and goes on past it is not the name written, whatever its kept start
    // would name.
    struct Case
    {
        const char* word;
        std::size_t start;
        std::set<uint32_t> options;
        SimFlags flags;
        int32_t status;
    };
    const Case cases[] = {
        // "M8M_" cut to "M8M", "SSR+AdvTDC" to "SSR", "ZKBUSSIMNOCONNECT" to
        // "ZKBUSSIM": each kept start is another name.
        {"M8M_", 508, {}, {false, false, false, false}, MORVANE_WARN_SIMOPTION_STRING_UNKNOWN},
        {"SSR+AdvTDC", 508, {}, {false, false, false, false}, MORVANE_WARN_SIMOPTION_STRING_UNKNOWN},
        {"ZKBUSSIMNOCONNECT", 503, {}, {false, false, false, false}, MORVANE_WARN_SIMOPTION_STRING_UNKNOWN},
        // A word that ends on the last kept character, with a separator or
        // nothing after it, is whole.
        {"SSR ", 508, {71}, {false, false, false, false}, VI_SUCCESS},
        {"SSR", 508, {71}, {false, false, false, false}, VI_SUCCESS},
        {"ZKBUSSIMNOCONNECT", 494, {}, {true, false, true, false}, VI_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " at " + std::to_string(c.start));
        // A whole word before the cut one stays in force.
        std::string text = "SSR";
        text.resize(c.start, ' ');
        text += c.word;
        DDrSimOptions options;
        EXPECT_EQ(options.DecodeSimulatedOptionsString(text.c_str()).GetCode(), c.status);
        std::set<uint32_t> expected = c.options;
        expected.insert(71);
        EXPECT_EQ(options.GetOptions(), expected);
        ExpectFlags(options, c.flags);
    }
}

} // namespace

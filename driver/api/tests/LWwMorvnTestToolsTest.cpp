#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DDrModelList.h"
#include "LWwMorvnTestTools.h"
#include "MvStatusCodes.h"
#include "ThreadEndingInside.h"

namespace lww_morvn_test_tools_test {

using Tools = LWwMorvnTestTools;

// The pieces a callback received, and its answer.
struct Received
{
    static inline std::vector<std::string> pieces;
    static inline int answer = 0;
    static int Keep(const char* text)
    {
        pieces.emplace_back(text);
        return answer;
    }
    // A host that gives up by throwing, at every piece it is handed.
    static int Throw(const char* text)
    {
        pieces.emplace_back(text);
        throw std::runtime_error("the host gave up");
    }
};

class LWwMorvnTestToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Received::pieces.clear();
        Received::answer = 0;
    }
};

TEST_F(LWwMorvnTestToolsTest, ALongLineReachesTheCallbackIn255CharacterPieces)
{
    {
        Tools::Report report(&Received::Keep);
        report.Stream() << std::string(300, 'x') << std::endl;
        report.Stream() << "short" << std::endl;
        EXPECT_EQ(Received::pieces.size(), 3u);
    }
    ASSERT_EQ(Received::pieces.size(), 3u);
    EXPECT_EQ(Received::pieces[0], std::string(255, 'x'));
    EXPECT_EQ(Received::pieces[1], std::string(45, 'x') + "\n");
    EXPECT_EQ(Received::pieces[2], "short\n");
}

TEST_F(LWwMorvnTestToolsTest, TextLeftUnflushedReachesTheCallbackWhenTheReportEnds)
{
    {
        Tools::Report report(&Received::Keep);
        report.Stream() << "no line end";
        EXPECT_TRUE(Received::pieces.empty());
    }
    EXPECT_EQ(Received::pieces, (std::vector<std::string>{"no line end"}));
}

TEST_F(LWwMorvnTestToolsTest, ARefusingCallbackEndsTheReportButNotTheChecks)
{
    Received::answer = 1;
    Tools::Report report(&Received::Keep);
    bool result = true;
    Tools::Check(result, VI_SUCCESS, VI_SUCCESS, "first", report.Stream());
    EXPECT_TRUE(report.Stream().fail());
    Tools::Check(result, MORVANE_ERROR_NOT_SUPPORTED, VI_SUCCESS, "second", report.Stream());
    report.Stream() << std::string(600, 'y') << std::endl;
    EXPECT_FALSE(result);
    EXPECT_EQ(Received::pieces.size(), 1u);
}

// The piece a callback refused is not handed over again when the report
// ends: the host that asked to stop hears nothing more, and never the same
// line twice.
TEST_F(LWwMorvnTestToolsTest, ARefusedPieceIsNotHandedOverAgainWhenTheReportEnds)
{
    Received::answer = 1;
    {
        Tools::Report report(&Received::Keep);
        report.Stream() << "first" << std::endl;
        report.Stream() << "second" << std::endl;
    }
    EXPECT_EQ(Received::pieces, (std::vector<std::string>{"first\n"}));

    Received::pieces.clear();
    {
        Tools::Report report(&Received::Keep);
        report.Stream() << std::string(300, 'z');
    }
    EXPECT_EQ(Received::pieces, (std::vector<std::string>{std::string(255, 'z')}));
}

// The callback's exception stays in the library, whose C caller could not
// catch it: the report ends as with a refusal, the checks go on.
TEST_F(LWwMorvnTestToolsTest, AThrowingCallbackEndsTheReportAsARefusalDoes)
{
    bool result = true;
    EXPECT_NO_THROW({
        Tools::Report report(&Received::Throw);
        Tools::Check(result, VI_SUCCESS, VI_SUCCESS, "first", report.Stream());
        EXPECT_TRUE(report.Stream().fail());
        Tools::Check(result, MORVANE_ERROR_NOT_SUPPORTED, VI_SUCCESS, "second", report.Stream());
        report.Stream() << "unflushed";
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(Received::pieces, (std::vector<std::string>{"PASS: first Status -> 'VI_SUCCESS'\n"}));
}

// A host's thread may end inside the callback (pthread_exit, or a
// cancellation served there), on a line of the report or on the last piece
// its end hands over: that is no refusal of the library's to keep, and kept,
// its unwinding would abort the whole host. The thread ends, the report is
// over for it, and the callback is not called again on the thread's way out.
TEST_F(LWwMorvnTestToolsTest, AThreadThatEndsInsideTheCallbackEndsAlone)
{
    const auto scenario = [] {
        struct Ending
        {
            static int Exit(const char* text)
            {
                Received::pieces.emplace_back(text);
                pthread_exit(nullptr);
            }
        };
        const bool ended = ThreadEndingInside::EachEnds({
            [](void*) -> void* {
                Tools::Report report(&Ending::Exit);
                report.Stream() << "a line" << std::endl << "never handed over" << std::endl;
                return ThreadEndingInside::Returned();
            },
            [](void*) -> void* {
                {
                    Tools::Report report(&Ending::Exit);
                    report.Stream() << "the last piece";
                }
                return ThreadEndingInside::Returned();
            },
        });
        std::_Exit(ended && Received::pieces == std::vector<std::string>{"a line\n", "the last piece"} ? 0
                                                                                                       : 1);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

struct CheckCase
{
    const char* what;
    std::function<bool(bool&, std::ostream&)> check;
    const char* line;
    bool result;
};

TEST_F(LWwMorvnTestToolsTest, ChecksWriteTheirLinesAndClearTheResultOnFailure)
{
    const Tools::Expected either{VI_SUCCESS, MORVANE_WARN_SETUP_ADAPTED};
    const std::vector<CheckCase> cases = {
        {"both ways, passed", [](bool& r, std::ostream& o) { return Tools::Check(r, 0, 0, "op(1)", o); },
         "PASS: op(1) Status -> 'VI_SUCCESS'\n", true},
        {"both ways, failed",
         [](bool& r, std::ostream& o) { return Tools::Check(r, MORVANE_ERROR_NO_DATA, 0, "op(1)", o); },
         "FAIL: op(1) Status -> 'MORVANE_ERROR_NO_DATA' (expected 'VI_SUCCESS')\n", false},
        {"failures only, passed",
         [](bool& r, std::ostream& o) { return Tools::Check(r, 0, 0, "op", "KX823 M32M", o); }, "", true},
        {"failures only, failed",
         [](bool& r, std::ostream& o) { return Tools::Check(r, VI_ERROR_PARAMETER1, 0, "op", "KX823 ", o); },
         "FAIL: KX823  Status: 'VI_ERROR_PARAMETER1' (expected 'VI_SUCCESS')\n", false},
        {"mode",
         [&](bool& r, std::ostream& o) {
             return Tools::CheckForMode(r, MORVANE_ERROR_NOT_SUPPORTED, either, "op", "KX823 ", 4, o);
         },
         "FAIL: KX823  Mode:4 Status: 'MORVANE_ERROR_NOT_SUPPORTED' (expected 'VI_SUCCESS', "
         "'MORVANE_WARN_SETUP_ADAPTED')\n",
         false},
        {"mode, warning in the set",
         [&](bool& r, std::ostream& o) {
             return Tools::CheckForMode(r, MORVANE_WARN_SETUP_ADAPTED, either, "op", "KX823 ", 4, o);
         },
         "", true},
        {"errors come before success",
         [](bool& r, std::ostream& o) {
             return Tools::Check(r, 0x3FFA4E10, {VI_SUCCESS, MORVANE_ERROR_INSTRUMENT_STOPPED}, "op", "d", o);
         },
         "FAIL: d Status: 'MORVANE_WARN_READPARA_NBRSEG_ADAPTED' (expected "
         "'MORVANE_ERROR_INSTRUMENT_STOPPED', 'VI_SUCCESS')\n",
         false},
        {"read data",
         [](bool& r, std::ostream& o) {
             return Tools::CheckForReadData(r, MORVANE_ERROR_DATATYPE, {0}, "op", "d", 2, 11, 3, o);
         },
         "FAIL: d Acq Mode:2 Read Mode:11 Data Type:3 Status: 'MORVANE_ERROR_DATATYPE' (expected "
         "'VI_SUCCESS')\n",
         false},
        {"read data, numbers left out",
         [](bool& r, std::ostream& o) {
             return Tools::CheckForReadData(r, MORVANE_ERROR_DATATYPE, {0}, "op", "d", -1, 11, -1, o);
         },
         "FAIL: d Read Mode:11 Status: 'MORVANE_ERROR_DATATYPE' (expected 'VI_SUCCESS')\n", false},
        {"unknown code", [](bool& r, std::ostream& o) { return Tools::Check(r, 0x12345678, 0, "op", o); },
         "FAIL: op Status -> 'Unknown Error 0x12345678' (expected 'VI_SUCCESS')\n", false},
    };
    for (const CheckCase& c : cases) {
        std::ostringstream out;
        bool result = true;
        EXPECT_EQ(c.check(result, out), c.result) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(out.str(), c.line) << c.what;
        // A later pass never sets the result back.
        Tools::Check(result, 0, 0, "again", out);
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST_F(LWwMorvnTestToolsTest, ListsOptionsAndModelsToSkip)
{
    EXPECT_EQ(Tools::GetList("A,B,C"), (std::list<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Tools::GetList(""), (std::list<std::string>{""}));
    EXPECT_TRUE(Tools::SkipOption("FPGA1M"));
    EXPECT_FALSE(Tools::SkipOption("FPGA1"));
    EXPECT_FALSE(Tools::SkipOption("M32M"));
    int32_t skipped = 0;
    for (uint32_t index = 0; index < DDrModelList::NbrModels; ++index) {
        const DDrModel model = DDrModelList::GetModel(index);
        EXPECT_EQ(Tools::SkipModel(model.name, index), model.selfTestClass == 0) << model.name;
        skipped += Tools::SkipModel(model.name, index) ? 1 : 0;
    }
    EXPECT_GT(skipped, 0);
    EXPECT_LT(skipped, static_cast<int32_t>(DDrModelList::NbrModels));
}

} // namespace lww_morvn_test_tools_test

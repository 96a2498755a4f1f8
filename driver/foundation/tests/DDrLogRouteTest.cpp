#include "DDrLogRoute.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RoutedLine
{
    std::string category;
    int32_t number;
    std::string text;
};

std::vector<RoutedLine> s_routedLines;
bool s_routedApiOn = true;

std::string FormatRouted(const char* format, va_list arguments)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    return text;
}

const DDrLogRoute::Writers RecordingWriters{
    [] { return s_routedApiOn; },
    [](int32_t number, const char* format, va_list arguments) {
        s_routedLines.push_back({"api", number, FormatRouted(format, arguments)});
    },
    [](const char* format, va_list arguments) {
        s_routedLines.push_back({"manager", -1, FormatRouted(format, arguments)});
    }};

class DDrLogRouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DDrStatus::InitStatics();
        s_routedLines.clear();
        s_routedApiOn = true;
        DDrLogRoute::Install(&RecordingWriters);
    }
    void TearDown() override { DDrLogRoute::Install(nullptr); }
};

TEST_F(DDrLogRouteTest, ApiStatusLineCarriesCodeAndMessageOnlyForFailures)
{
    EXPECT_EQ(DDrStatus(0).DDrLogApi_status(), 0);
    EXPECT_TRUE(s_routedLines.empty());

    EXPECT_EQ(DDrStatus(MORVANE_ERROR_INVALID_HANDLE).DDrLogApi_status(), MORVANE_ERROR_INVALID_HANDLE);
    // The description looks at the last file error, which may add a manager line.
    std::erase_if(s_routedLines, [](const RoutedLine& line) { return line.category != "api"; });
    ASSERT_EQ(s_routedLines.size(), 1u);
    EXPECT_EQ(s_routedLines[0].number, -1);
    EXPECT_EQ(s_routedLines[0].text,
              "Previous API call returned a non 0 value: 0xbffa4803 (ERROR: Invalid Handle)\n");
}

TEST_F(DDrLogRouteTest, ApiStatusWritesNothingWhileTheCategoryIsOffOrNoLogExists)
{
    s_routedApiOn = false;
    EXPECT_EQ(DDrStatus(MORVANE_ERROR_INVALID_HANDLE).DDrLogApi_status(), MORVANE_ERROR_INVALID_HANDLE);
    DDrLogRoute::Install(nullptr);
    s_routedApiOn = true;
    EXPECT_EQ(DDrStatus(MORVANE_ERROR_NO_ACCESS).DDrLogApi_status(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_TRUE(std::none_of(s_routedLines.begin(), s_routedLines.end(),
                             [](const RoutedLine& line) { return line.category == "api"; }));
}

TEST_F(DDrLogRouteTest, UnknownSystemErrorGoesToTheManagerCategory)
{
    EXPECT_EQ(UTlFunc::WinToMorvaneError(87), MORVANE_ERROR_INVALID_WINDOWS_PARAM);
    EXPECT_TRUE(s_routedLines.empty());
    EXPECT_EQ(UTlFunc::WinToMorvaneError(0x4D2), MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    ASSERT_EQ(s_routedLines.size(), 1u);
    EXPECT_EQ(s_routedLines[0].category, "manager");
    EXPECT_EQ(s_routedLines[0].text, "UTlFunc::WinToMorvaneError, Other windows error: 0x4D2\n");
}

} // namespace

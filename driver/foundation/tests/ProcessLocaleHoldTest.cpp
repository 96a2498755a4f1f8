#include "CommaLocale.h"
#include "EnvironmentVariableHold.h"
#include "LocaleDefinition.h"
#include "LogTestFolder.h"
#include "MissingTool.h"
#include "TurkishLocale.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <locale.h>
#include <stdlib.h>

namespace {

struct LocaleGuardCase
{
    const char* name;
    // Makes the guard for a scope and tells whether its locale was set.
    std::function<bool()> holdForAScope;
};

class ProcessLocaleHoldTest : public ::testing::TestWithParam<LocaleGuardCase>
{
};

// A program that runs in a locale of a folder of its own (named by LOCPATH)
// gets that locale back after a test's locale, and its LOCPATH as it was:
// looked up while LOCPATH still named the test's folder, the former locale
// was not found there and the test's locale stayed in force.
TEST_P(ProcessLocaleHoldTest, GivesBackALocaleFoundThroughTheFormerLocalePath)
{
    const LogTestFolder folder;
    ASSERT_TRUE(folder.IsValid());
    if (!MV_DefineLocale(
            folder, "former",
            "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\nLC_NUMERIC\ncopy \"POSIX\"\nEND LC_NUMERIC\n",
            "ANSI_X3.4-1968", "LC_NUMERIC")) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef is missing";
    }
    const std::string path = folder.Path().string();
    const EnvironmentVariableHold localePath("LOCPATH", path.c_str());
    const std::string kept = ::setlocale(LC_ALL, nullptr);
    ASSERT_NE(::setlocale(LC_ALL, "former"), nullptr);
    const bool active = GetParam().holdForAScope();
    const std::string after = ::setlocale(LC_ALL, nullptr);
    const char* const pathAfter = ::getenv("LOCPATH");
    ::setlocale(LC_ALL, kept.c_str());
    if (!active) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale source is missing";
    }
    EXPECT_EQ(after, "former");
    ASSERT_NE(pathAfter, nullptr);
    EXPECT_EQ(std::string(pathAfter), path);
}

INSTANTIATE_TEST_SUITE_P(Guards, ProcessLocaleHoldTest,
                         ::testing::Values(LocaleGuardCase{"Comma",
                                                           [] {
                                                               const CommaLocale comma;
                                                               return comma.Active();
                                                           }},
                                           LocaleGuardCase{"Turkish",
                                                           [] {
                                                               const TurkishLocale turkish;
                                                               return turkish.Active();
                                                           }}),
                         [](const ::testing::TestParamInfo<LocaleGuardCase>& info) {
                             return info.param.name;
                         });

} // namespace

#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// A check whose outside tool (openocd, h5dump, h5py, localedef, an X server)
// is missing reports itself skipped, so that a developer's build without
// them stays green. Under MV_REQUIRE_TOOLS=1, which scripts/test sets in CI
// where scripts/setup installed every tool, it fails instead: a check that
// silently stopped running would otherwise count as a pass.
inline bool ToolsRequired()
{
    const char* const required = std::getenv("MV_REQUIRE_TOOLS");
    return required != nullptr && std::strcmp(required, "1") == 0;
}

// Leaves the test as skipped or failed (see above); a message may follow
// with <<, as after GTEST_SKIP().
#define MV_SKIP_FOR_MISSING_TOOL()                                                                           \
    return GTEST_MESSAGE_(ToolsRequired() ? "MV_REQUIRE_TOOLS=1 and a tool the check needs is missing" : "", \
                          ToolsRequired() ? ::testing::TestPartResult::kFatalFailure                         \
                                          : ::testing::TestPartResult::kSkip)

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FailingAllocations.h"
#include "TRcBoardConfAttributes.h"
#include "TestListedAfterFailedMaking.h"
#include "UTlAttrList.h"

namespace {

// Attributes whose construction runs out of memory, whichever allocation
// fails, leave neither in the list: a board's creation again after it would
// read them freed.
TEST(TRcBoardConfAttributes, AConstructionThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    const auto make = [](UTlAttrList& list) { return std::make_unique<TRcBoardConfAttributes>(list); };
    EXPECT_EQ(TestWronglyListedAfterFailedMaking(make, {{"m_deltaDelay", 0}, {"adcSampRate", 0}}),
              std::vector<std::string>{});
}

} // namespace

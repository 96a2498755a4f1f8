#include "TempFolderLeftovers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A widget test program's application asks Qt for a runtime folder, which
// Qt makes in the temporary folder where the environment names none: the
// run's environment names one of its own, which goes with the run's folder.
// Its children take the parent's folder, so the run here is a child with
// neither named.
TEST(WidgetTestEnvironment, ARunLeavesNothingInTheTemporaryFolder)
{
    EXPECT_EQ(MV_TempFolderLeftovers("MV_BasicWidgetsTest.TabsAreFoundByLabel",
                                     {"XDG_RUNTIME_DIR", "MV_QT_TEST_FOLDER"}),
              std::vector<std::string>{});
}

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The driver reads its settings ("MvDrv4.ini") from the folder MorvaneDxDir
// names. A developer whose installed driver is named there would run every
// test on that installation's settings (a bus of one module, a trace file
// for every simulated channel) and see tests fail that pass elsewhere. The
// tests run as on a machine with no driver installed; one that wants a
// settings folder names its own.
class DriverTestEnvironment : public testing::Environment
{
public:
    void SetUp() override { unsetenv("MorvaneDxDir"); }
};

[[maybe_unused]] testing::Environment* const registeredDriverTestEnvironment =
    testing::AddGlobalTestEnvironment(new DriverTestEnvironment);

} // namespace

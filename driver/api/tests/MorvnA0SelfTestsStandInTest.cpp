// The timing self-tests on a module behind the kernel module's stand-in: the
// waits of the register lists pass on a clock the test holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "BusyWaitClock.h"
#include "MorvnLibraryFixture.h"
#include "MvDrvA0Devices.h"
#include "MvDrvA0SelfTests.h"
#include "MvStatusCodes.h"
#include "TestKmodRig.h"

namespace morvn_a0_self_tests_stand_in_test {

using Report = MorvnReportLines;

// A host that closes every device from its callback, once, on the first
// line that holds the text, and keeps the close's answer.
struct ClosingHost
{
    static inline std::string at;
    static inline std::optional<ViStatus> closed;
    static int Keep(const char* text)
    {
        if (!closed && std::string(text).find(at) != std::string::npos) {
            closed = MorvnA0_deviceCloseAll();
        }
        return Report::Keep(text);
    }
};

class MorvnA0SelfTestsStandInTest : public MorvnLibraryFixture
{
protected:
    void SetUp() override
    {
        MorvnLibraryFixture::SetUp();
        Report::lines.clear();
        // A bridge-PCI module (KV360) whose instrument opens on the modelled
        // hardware.
        m_kernel.AddModule(TestKmodRig::MakeModule(0));
    }

    const kmod::BusyWaitClock m_busyWaits;
};

// The module's own lists wait a little while the instrument opens; the test's
// lists wait 100 rounds of 100 long and 100 short lists, 400 s, in no time.
TEST_F(MorvnA0SelfTestsStandInTest, TheWaitTestTimesLongAndShortWaitsOnTheModule)
{
    EXPECT_EQ(MorvnA0_testWait1us_LogCb(&Report::Keep), VI_SUCCESS) << Report::Failures();
    EXPECT_EQ(Report::Count("PASS: Found 1 Instrument(s) (Note: This test need at least one physical "
                            "instrument)\n"),
              1u);
    EXPECT_EQ(Report::Count("PASS: InitWithOptions('PCI::INSTR0', 0, 0, 'Cal=0') Status -> 'VI_SUCCESS'\n"),
              1u);
    const size_t timed = static_cast<size_t>(
        std::count_if(Report::lines.begin(), Report::lines.end(), [](const std::string& line) {
            return line.find('\t') != std::string::npos && line.back() == '\n';
        }));
    EXPECT_EQ(timed, 100u);
    constexpr uint64_t ListWaits = 100u * (100u * 20000u + 100u * 20u * 1000u);
    EXPECT_GE(m_busyWaits.Waited(), ListWaits);
    EXPECT_LT(m_busyWaits.Waited(), ListWaits + 1000000u);
    EXPECT_EQ(Report::Failures(), "");
}

// The tests time the device they found while the host's callback hears the
// figures: a host that closes every device there is refused, so that the
// timing goes on with the device instead of freed memory.
TEST_F(MorvnA0SelfTestsStandInTest, TheWaitTestKeepsItsDeviceWhenTheHostClosesEveryDevice)
{
    ClosingHost::at = "\t";
    ClosingHost::closed.reset();
    EXPECT_EQ(MorvnA0_testWait1us_LogCb(&ClosingHost::Keep), VI_SUCCESS) << Report::Failures();
    EXPECT_EQ(ClosingHost::closed, std::optional<ViStatus>(MORVANE_WARN_INSTRUMENT_IN_USE));
    const size_t timed = static_cast<size_t>(
        std::count_if(Report::lines.begin(), Report::lines.end(),
                      [](const std::string& line) { return line.find('\t') != std::string::npos; }));
    EXPECT_EQ(timed, 100u);
}

// The modelled module answers register lists and reads but never ends an
// acquisition: the benchmark times it all the same and reports every figure.
// Some tens of seconds under the sanitizers: it runs under a label of its
// own.
TEST_F(MorvnA0SelfTestsStandInTest, TheBenchmarkTimesTheModule)
{
    const char* const wanted = std::getenv("MV_SELFTEST_MODELS");
    if (wanted == nullptr || std::string(wanted) != "1") {
        GTEST_SKIP() << "runs under a label of its own";
    }
    MorvnA0_testBenchmark_LogCb(&Report::Keep);
    const std::vector<std::string> expected = {
        "PASS: Found 1 Instrument(s) (Note: This test need at least one physical instrument)\n",
        "PASS: InitWithOptions('PCI::INSTR%d', 0, 0, 'Cal=0') Status -> 'VI_SUCCESS'\n",
        "Kernel Transition Time, without any operation (NOP, mean over 10000 measures): ",
        "Write 10 times (mean over 10000 measures): ",
        "Write 110 times (mean over 10000 measures): ",
        "Read 10 times (mean over 10000 measures): ",
        "Read 110 times (mean over 10000 measures): ",
        "------------------------------- Summary ------------------------------\n",
        "Device: KV360 sn0, bus: 0, slot: 0\n",
        "Kernel Transition: ",
        "Write register overhead: ",
        "Write 1 register: ",
        "Read register overhead: ",
        "Read 1 register: ",
        "--- Read Data 8 Bits ---\n",
        "--- Read Data 16 Bits ---\n",
        "----------------------------------------------------------------------\n"};
    for (const std::string& line : expected) {
        EXPECT_EQ(Report::Count(line), 1u) << line;
    }
    EXPECT_EQ(Report::Count("Combine x1:\n"), 2u);
    // The module takes no four-converter combination: one series a type.
    EXPECT_EQ(Report::Count("Combine x4:\n"), 0u);
    EXPECT_EQ(Report::Count("Read 10000x 8 bits samples in DMA (mean over 10000 measures): "), 1u);
    EXPECT_EQ(Report::Count("Read 1000x 16 bits samples in NO DMA (mean over 2000 measures): "), 1u);
    EXPECT_EQ(Report::lines.back(), expected.back());
}

// As the wait test: the register figures are timed on the device the host
// tried to close from its callback. Under the benchmark's label.
TEST_F(MorvnA0SelfTestsStandInTest, TheBenchmarkKeepsItsDeviceWhenTheHostClosesEveryDevice)
{
    const char* const wanted = std::getenv("MV_SELFTEST_MODELS");
    if (wanted == nullptr || std::string(wanted) != "1") {
        GTEST_SKIP() << "runs under a label of its own";
    }
    ClosingHost::at = "Kernel Transition Time";
    ClosingHost::closed.reset();
    MorvnA0_testBenchmark_LogCb(&ClosingHost::Keep);
    EXPECT_EQ(ClosingHost::closed, std::optional<ViStatus>(MORVANE_WARN_INSTRUMENT_IN_USE));
    EXPECT_EQ(Report::Count("Read 110 times (mean over 10000 measures): "), 1u);
    EXPECT_EQ(Report::Count("Device: KV360 sn0, bus: 0, slot: 0\n"), 1u);
}

} // namespace morvn_a0_self_tests_stand_in_test

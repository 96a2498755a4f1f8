#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "DDrDeviceSim.h"
#include "FailingAllocationsScope.h"
#include "GEnFamily.h"
#include "Glt9066ClockSetUp.h"
#include "GEnSimBoard.h"
#include "MvDrvG4.h"
#include "MvDrvGeneric.h"
#include "MvG4Fixture.h"
#include "MvStatusCodes.h"
#include "TestFailingDeviceSim.h"

namespace mv_g4_mezzanine_device_failure_test {

using Requests = TestFailingDeviceRequests;

// The mezzanine generator's control word (its "DacCS" register) in mode 1:
// the mode code 6 with the fixed flags of bits 25 to 27.
constexpr uint32_t DacControlAddress = 0x22D4;
constexpr uint32_t ModeOneControl = 0x0E000006;

bool WritesControl(const std::vector<uint32_t>& request, uint32_t value)
{
    for (size_t i = 2; i + 1 < request.size(); i += 2) {
        if (request[i] == DacControlAddress && request[i + 1] == value) {
            return true;
        }
    }
    return false;
}

// The place, counted from 1, of the first request since the last clearing
// that wrote the control word; none when no request did.
std::optional<int64_t> PlaceOfControlWrite(uint32_t value)
{
    for (size_t place = 0; place < Requests::requests.size(); ++place) {
        if (WritesControl(Requests::requests[place], value)) {
            return static_cast<int64_t>(place + 1);
        }
    }
    return std::nullopt;
}

using Request = std::vector<uint32_t>;

// Starts the generation on a module that refuses its request `refused`,
// counted from 1, which must be `request`, then stops it. Whether the start
// answered the refusal: some reads of the DDR2 configuration do not fail
// the start when refused, and only a start that answered it is followed.
bool StartAnsweringTheRefusal(ViSession vi, int64_t refused, const Request& request)
{
    Requests::requestsToFail = refused;
    const ViStatus started = MvG4_InitiateGeneration(vi);
    MvG4_AbortGeneration(vi);
    EXPECT_EQ(Requests::requestsToFail, 0);
    EXPECT_TRUE(!Requests::requests.empty() && Requests::requests.front() == request)
        << "another request was refused";
    return started != VI_SUCCESS;
}

// The requests made since the last clearing, from the one that loads the
// clock on; none when no request loaded it.
std::vector<Request> MadeFromTheClockOn()
{
    return {std::find_if(Requests::requests.begin(), Requests::requests.end(),
                         glt9066_clock_set_up::LoadsTheClock),
            Requests::requests.end()};
}

// The third-generation generators opened on a simulated module that refuses
// the request a test names, as a module that stops answering for a moment.
class MvG4MezzanineDeviceFailure : public MvG4Fixture
{
protected:
    void SetUp() override
    {
        MvG4Fixture::SetUp();
        DDrDeviceSim::RegisterSimBoard(GEnFamily::DescKindGEn, &TestFailingDeviceSim<GEnSimBoard>::Make);
    }

    void TearDown() override
    {
        Requests::requestsToFail = 0;
        Requests::requestCounted.clear();
        Requests::requests.clear();
        MvG4Fixture::TearDown();
        DDrDeviceSim::RegisterSimBoard(GEnFamily::DescKindGEn, &GEnSimBoard::Make);
    }
};

// A mezzanine generator setting made while the generation runs is loaded at
// once. When the module refused the load's control word, the setting reads
// the new mode while the mezzanine generates the former one: the same
// setting made again must load it, or it answers success over a module that
// never took it.
TEST_F(MvG4MezzanineDeviceFailure, ASettingWhoseLoadTheModuleRefusedIsLoadedByTheNextUpdate)
{
    for (const char* model : {"QNT9066", "ZNT8966", "XNT9966"}) {
        SCOPED_TRACE(model);
        const ViSession vi = Open(model);
        ASSERT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        Requests::requests.clear();
        ASSERT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOGenMode", 1), VI_SUCCESS);
        const std::optional<int64_t> place = PlaceOfControlWrite(ModeOneControl);
        ASSERT_TRUE(place.has_value()) << "the setting loaded no control word";
        ASSERT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOGenMode", 0), VI_SUCCESS);

        Requests::requests.clear();
        Requests::requestsToFail = *place;
        EXPECT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOGenMode", 1), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_FALSE(Requests::requests.empty());
        ASSERT_TRUE(WritesControl(Requests::requests.front(), ModeOneControl))
            << "another request was refused";
        ViInt32 mode = -1;
        EXPECT_EQ(Morvn_getAttributeLong(vi, 0, "mezzIOGenMode", &mode), VI_SUCCESS);
        EXPECT_EQ(mode, 1);

        // The refused request is kept first, then every request made after
        // it: the control word must go out again by the same setting made
        // once more at the latest.
        EXPECT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOGenMode", 1), VI_SUCCESS);
        Requests::requests.erase(Requests::requests.begin());
        EXPECT_TRUE(PlaceOfControlWrite(ModeOneControl).has_value())
            << "the refused control word was not loaded";
        EXPECT_EQ(MvG4_SendSoftwareTrigger(vi), VI_SUCCESS) << "the generation no longer runs";

        // Once the module took it, the same setting loads nothing again.
        Requests::requests.clear();
        EXPECT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOGenMode", 1), VI_SUCCESS);
        EXPECT_FALSE(PlaceOfControlWrite(ModeOneControl).has_value());
        EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

// A reset builds the generator again and initialises its module, which
// leaves the FPGAs' clock managers and the DDR2 memory for the next
// generation start to set. A reset whose initialisation the module refused
// has still reset the module: the next start sets them as after a reset
// that went through, not as they were set before the reset.
TEST_F(MvG4MezzanineDeviceFailure, AStartAfterAResetWhoseInitialisationTheModuleRefusedSetsTheClocksAgain)
{
    using Request = std::vector<uint32_t>;
    for (const char* model : {"QNT9066", "ZNT8966", "XNT9966"}) {
        SCOPED_TRACE(model);
        const ViSession vi = Open(model);
        ASSERT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        ASSERT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        Requests::requests.clear();
        ASSERT_EQ(Morvn_reset(vi), VI_SUCCESS);
        const std::vector<Request> reset = Requests::requests;
        // The list that begins the initialisation with the reset of the
        // control FPGA in Main Control Register 1.
        const auto init = std::find_if(reset.begin(), reset.end(), [](const Request& request) {
            return request.size() > 4 && request[2] == 0x300 && request[3] == 0x20000;
        });
        ASSERT_NE(init, reset.end());
        Requests::requests.clear();
        ASSERT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        const std::vector<Request> afterReset = Requests::requests;
        ASSERT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);

        Requests::requestsToFail = init - reset.begin() + 1;
        EXPECT_EQ(Morvn_reset(vi), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(Requests::requestsToFail, 0) << "the module was never initialised";
        ASSERT_EQ(Requests::requests.front(), *init);
        Requests::requests.clear();
        EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        EXPECT_TRUE(Requests::requests == afterReset)
            << Requests::requests.size() << " requests where a reset that went through leaves "
            << afterReset.size() << ": the start did not set what the reset left";
        EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

// The first generation start after a reset sets the module's clocks: it
// loads the QEM57723 clock, resets the FPGAs, sets their clock managers and
// configures the DDR2 memory. A start whose set-up the module refused at any
// of its requests has not set them: the next start sets them again, request
// for request as the first start after the reset did.
TEST_F(MvG4MezzanineDeviceFailure, AStartAfterAStartWhoseClockSetUpTheModuleRefusedSetsTheClocksAgain)
{
    using Request = std::vector<uint32_t>;
    using glt9066_clock_set_up::ConfiguresTheDdr2;
    using glt9066_clock_set_up::LoadsTheClock;
    for (const char* model : {"QNT9066", "ZNT8966", "XNT9966"}) {
        SCOPED_TRACE(model);
        const ViSession vi = Open(model);
        ASSERT_EQ(Morvn_reset(vi), VI_SUCCESS);
        Requests::requests.clear();
        ASSERT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        const std::vector<Request> afterReset = Requests::requests;
        ASSERT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        const auto setUp = std::find_if(afterReset.begin(), afterReset.end(), LoadsTheClock);
        ASSERT_NE(setUp, afterReset.end()) << "the start set no clock";
        const auto setUpEnd = std::find_if_not(setUp + 1, afterReset.end(), ConfiguresTheDdr2);
        ASSERT_GT(setUpEnd - setUp, 1) << "no DDR2 configuration";
        const std::vector<Request> expected(setUp, afterReset.end());
        for (int64_t refused = setUp - afterReset.begin() + 1; refused <= setUpEnd - afterReset.begin();
             ++refused) {
            SCOPED_TRACE(testing::Message() << "request " << refused << " refused");
            ASSERT_EQ(Morvn_reset(vi), VI_SUCCESS);
            if (!StartAnsweringTheRefusal(vi, refused, afterReset[static_cast<size_t>(refused - 1)])) {
                continue;
            }
            Requests::requests.clear();
            EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
            const std::vector<Request> made = MadeFromTheClockOn();
            EXPECT_TRUE(made == expected)
                << made.size() << " requests from the clock on where the first start "
                << "after a reset makes " << expected.size() << ": the start did not set the clocks again";
            EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        }
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

// A start in the FPGA output mode resets the FPGAs and sets their clock
// managers in its setup list, then configures the DDR2 memory, which the
// reset left unconfigured. A start in another output mode after it finds the
// managers set and configures nothing more. When the module refused the
// DDR2 configuration, the memory is left as the FPGAs' reset left it: the
// next start in another output mode sets the clocks, the managers and the
// DDR2 again, request for request as the first start after a reset does.
TEST_F(MvG4MezzanineDeviceFailure,
       AStartAfterAnFpgaModeStartWhoseDdr2ConfigurationTheModuleRefusedSetsItAgain)
{
    using glt9066_clock_set_up::ConfiguresTheDdr2;
    using glt9066_clock_set_up::LoadsTheClock;
    constexpr ViInt32 Standard = 0;
    constexpr ViInt32 Fpga = 501;
    for (const char* model : {"QNT9066", "ZNT8966", "XNT9966"}) {
        SCOPED_TRACE(model);
        const ViSession vi = Open(model);
        const auto start = [vi](ViInt32 outputMode) {
            EXPECT_EQ(MvG4_SetAttributeViInt32(vi, "", MVG4_ATTR_OUTPUT_MODE, outputMode), VI_SUCCESS);
            Requests::requests.clear();
            const ViStatus started = MvG4_InitiateGeneration(vi);
            EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
            return started;
        };
        ASSERT_EQ(Morvn_reset(vi), VI_SUCCESS);
        ASSERT_EQ(start(Standard), VI_SUCCESS);
        const auto setUp = std::find_if(Requests::requests.begin(), Requests::requests.end(), LoadsTheClock);
        ASSERT_NE(setUp, Requests::requests.end()) << "the start set no clock";
        const std::vector<Request> expected(setUp, Requests::requests.end());

        ASSERT_EQ(Morvn_reset(vi), VI_SUCCESS);
        ASSERT_EQ(start(Fpga), VI_SUCCESS);
        const std::vector<Request> fpgaStart = Requests::requests;
        // The DDR2 configuration: the last run of requests through the
        // DDR2's register, after the setup list that reset the FPGAs.
        const auto memoryEnd = std::find_if(fpgaStart.rbegin(), fpgaStart.rend(), ConfiguresTheDdr2);
        const auto memory = std::find_if_not(memoryEnd, fpgaStart.rend(), ConfiguresTheDdr2);
        ASSERT_GT(memory - memoryEnd, 1) << "no DDR2 configuration";
        for (auto refused = fpgaStart.rend() - memory + 1; refused <= fpgaStart.rend() - memoryEnd;
             ++refused) {
            SCOPED_TRACE(testing::Message() << "request " << refused << " refused");
            ASSERT_EQ(Morvn_reset(vi), VI_SUCCESS);
            ASSERT_EQ(MvG4_SetAttributeViInt32(vi, "", MVG4_ATTR_OUTPUT_MODE, Fpga), VI_SUCCESS);
            if (!StartAnsweringTheRefusal(vi, refused, fpgaStart[static_cast<size_t>(refused - 1)])) {
                continue;
            }
            EXPECT_EQ(start(Standard), VI_SUCCESS);
            const std::vector<Request> made = MadeFromTheClockOn();
            EXPECT_TRUE(made == expected)
                << made.size() << " requests from the clock on where the first start after a reset makes "
                << expected.size() << ": the start did not configure the DDR2 again";
        }
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

// A load at once that runs out of memory may leave the generation running
// on the former setting, which the setting reads over all the same: the
// same setting made again must load it, as after a load the module refused.
TEST_F(MvG4MezzanineDeviceFailure, ASettingWhoseLoadRanOutOfMemoryIsLoadedByTheNextUpdate)
{
    for (const char* model : {"QNT9066", "ZNT8966", "XNT9966"}) {
        SCOPED_TRACE(model);
        const ViSession vi = Open(model);
        ASSERT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        long leftOnTheFormerMode = 0;
        for (long number = 1;; ++number) {
            ASSERT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOGenMode", 0), VI_SUCCESS);
            Requests::requests.clear();
            ViStatus answer = VI_SUCCESS;
            {
                const failing_allocations::FailingAllocations failing(number, true);
                answer = Morvn_setAttributeLong(vi, 0, "mezzIOGenMode", 1);
            }
            if (!failing_allocations::failed) {
                break;
            }
            EXPECT_EQ(answer, MORVANE_ERROR_OUT_OF_MEMORY) << "allocation " << number;
            // A generation the load stopped starts on the whole setup.
            if (MvG4_SendSoftwareTrigger(vi) != VI_SUCCESS) {
                ASSERT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS) << "allocation " << number;
                continue;
            }
            if (PlaceOfControlWrite(ModeOneControl).has_value()) {
                continue;
            }
            ++leftOnTheFormerMode;
            Requests::requests.clear();
            EXPECT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOGenMode", 1), VI_SUCCESS)
                << "allocation " << number;
            EXPECT_TRUE(PlaceOfControlWrite(ModeOneControl).has_value())
                << "allocation " << number << ": the control word was not loaded";
        }
        EXPECT_GT(leftOnTheFormerMode, 0);
        EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

} // namespace mv_g4_mezzanine_device_failure_test

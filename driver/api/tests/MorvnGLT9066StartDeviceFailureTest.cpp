#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Glt9066ClockSetUp.h"
#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"
#include "TestFailingDeviceSim.h"

// The starts of the acquisition modes only the GLT9066 modules have, through
// the C interface, while the module refuses one request of the start.
namespace morvn_glt9066_start_device_failure_test {

using Request = std::vector<uint32_t>;

// The acquisition control register, whose write starts the module.
constexpr uint32_t StartRegister = 0x300;

// The clock distributor's first divider: the clock divider list and every
// programming of the distributor write it.
constexpr uint32_t ClockDividerRegister = 0xB9C;
// Its words for a clock divided by 2 and by 4.
constexpr uint32_t DividedBy2 = 0;
constexpr uint32_t DividedBy4 = 0x330000;
// The divider list of a clock divided by 2: the four dividers, then the
// distributor's two updates.
const Request DividerListBy2 = {
    6,          0,     ClockDividerRegister, DividedBy2, 0xBA0,   DividedBy2, 0xBA8,
    DividedBy2, 0xBAC, DividedBy2,           0xBB4,      0x10000, 0xBB4,      0x10000};

// The divider word the module holds after the requests, from the one it
// held before; a refused first request changed nothing.
uint32_t DividerAfter(uint32_t held, const std::vector<Request>& made, bool firstRefused)
{
    for (size_t r = firstRefused ? 1 : 0; r < made.size(); ++r) {
        for (size_t i = 2; i + 1 < made[r].size(); i += 2) {
            if (made[r][i] == ClockDividerRegister) {
                held = made[r][i + 1];
            }
        }
    }
    return held;
}

struct Engine
{
    const char* resource;
    ViInt32 mode;
    ViInt32 option;
};

// The internal-FPGA and DDR2 memories, the single and the continuous FIFO.
constexpr Engine Engines[] = {
    {"PCI::FRT3066", 9, 0},
    {"PCI::FRT3066", 8, 0},
    {"PCI::FRT1066", 11, 12},
    {"PCI::FRT1066", 11, 13},
};

class MorvnGLT9066StartDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardKXxxx>
{
protected:
    void SetUp() override
    {
        Enter(DDrDeviceSim::OtherFamilies, {"FRT3066_FRT1066_FRT9566FPGA1", "FRT3066_FRT1066_FRT9566FPGA2",
                                            "FRT3066_FRT1066_FRT9566FPGA3"});
    }

    void Open(const Engine& engine)
    {
        Morvn_closeAll();
        handle = 0;
        const ViStatus open =
            Morvn_InitWithOptions(engine.resource, 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        ASSERT_EQ(MorvnD1_configMode(handle, engine.mode, 0, engine.option), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_configMemory(handle, Samples, 1), VI_SUCCESS);
    }

    // The requests of an acquisition started and waited for.
    std::vector<Request> Acquire()
    {
        TestFailingDeviceRequests::requests.clear();
        EXPECT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        std::vector<Request> made = TestFailingDeviceRequests::requests;
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        return made;
    }

    ViStatus Read(ViInt32 samples = Samples, MvDataDescriptor* descriptor = nullptr)
    {
        std::vector<ViInt16> data(4 * static_cast<size_t>(samples), 0);
        MvReadParameters request{};
        request.dataType = ReadInt16;
        request.readMode = ReadModeStdW;
        request.nbrSegments = 1;
        request.nbrSamplesPerSeg = samples;
        request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(ViInt16));
        MvDataDescriptor own{};
        return MorvnD1_readData(handle, 1, &request, data.data(), descriptor != nullptr ? descriptor : &own,
                                nullptr);
    }

    // The last request that wrote the start register, counted from 1; 0
    // when none did.
    static int64_t StartOf(const std::vector<Request>& made)
    {
        const auto start = std::find_if(made.rbegin(), made.rend(), [](const Request& request) {
            return request.size() >= 4 && request[request.size() - 2] == StartRegister;
        });
        return made.rend() - start;
    }

    static bool Made(const Request& request)
    {
        const auto& made = TestFailingDeviceRequests::requests;
        return std::find(made.begin(), made.end(), request) != made.end();
    }

    static constexpr ViInt32 Samples = 1000;
    ViSession handle = 0;
};

// A start with a changed setup loads it whole, the setup's own list the
// longest request, then starts the module in a request of its own. A load
// the module refused leaves it with part of the setup at most: it is not
// started on it. A start refused after the load went through leaves it with
// the new setup and none of the records acquired under the one replaced (the
// FIFOs' load flushes them). Either way the records the driver holds of the
// setup replaced, read under the new one, would pass for records it
// acquired: they are no longer read, and the next start acquires under the
// new setup.
TEST_F(MorvnGLT9066StartDeviceFailure,
       AStartWhoseLoadOrStartTheModuleRefusedLeavesNoRecordsOfTheSetupReplaced)
{
    for (const bool loadRefused : {true, false}) {
        for (const Engine& engine : Engines) {
            SCOPED_TRACE(testing::Message()
                         << engine.resource << " mode " << engine.mode << " option " << engine.option
                         << (loadRefused ? ": the load" : ": the start") << " refused");
            ASSERT_NO_FATAL_FAILURE(Open(engine));
            Acquire();
            ASSERT_EQ(MorvnD1_configMemory(handle, Samples + 100, 1), VI_SUCCESS);
            const std::vector<Request> made = Acquire();
            ASSERT_EQ(Read(), VI_SUCCESS);
            const auto longest =
                std::max_element(made.begin(), made.end(),
                                 [](const Request& a, const Request& b) { return a.size() < b.size(); });
            const int64_t load = longest - made.begin() + 1;
            ASSERT_GT(StartOf(made), 0);
            const Request start = made[static_cast<size_t>(StartOf(made) - 1)];
            ASSERT_EQ(MorvnD1_configMemory(handle, Samples, 1), VI_SUCCESS);
            Acquire();
            ASSERT_EQ(Read(), VI_SUCCESS);

            ASSERT_EQ(MorvnD1_configMemory(handle, Samples + 100, 1), VI_SUCCESS);
            TestFailingDeviceRequests::requestsToFail = loadRefused ? load : StartOf(made);
            EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
            ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the request was never made";
            if (loadRefused) {
                ASSERT_EQ(TestFailingDeviceRequests::requests.front().size(), longest->size());
                EXPECT_FALSE(Made(start)) << "the module was started after the refused load";
            } else {
                ASSERT_EQ(TestFailingDeviceRequests::requests.front(), start);
            }
            EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), MORVANE_ERROR_INSTRUMENT_STOPPED);
            EXPECT_EQ(Read(Samples + 100), MORVANE_ERROR_NO_DATA);

            TestFailingDeviceRequests::requests.clear();
            ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
            // The internal-FPGA and DDR2 modes start the setup they hold
            // with a partial reload.
            if (loadRefused) {
                EXPECT_EQ(TestFailingDeviceRequests::requests.size(), made.size())
                    << "the setup was not loaded whole again";
                EXPECT_TRUE(Made(start));
            }
            EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
            EXPECT_EQ(Read(Samples + 100), VI_SUCCESS);
        }
    }
}

// A start with the setup already loaded starts the module again (the
// internal-FPGA and DDR2 modes reload the part of the setup that changes
// from one acquisition to the next with it; the FIFOs load their setup whole
// every time). Each first flushes or prepares the memory the module
// acquires into (the FIFOs in their load). A start the module refused
// after that acquires nothing: the wait reports the acquisition before,
// whose records the memory no longer holds, so the read no longer serves
// them; the next start acquires.
TEST_F(MorvnGLT9066StartDeviceFailure, AStartTheModuleRefusedIsNoAcquisition)
{
    for (const Engine& engine : Engines) {
        SCOPED_TRACE(testing::Message()
                     << engine.resource << " mode " << engine.mode << " option " << engine.option);
        ASSERT_NO_FATAL_FAILURE(Open(engine));
        Acquire();
        const std::vector<Request> made = Acquire();
        ASSERT_GT(StartOf(made), 0);

        TestFailingDeviceRequests::requestsToFail = StartOf(made);
        EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the module was never started";
        ASSERT_EQ(TestFailingDeviceRequests::requests.front(), made[static_cast<size_t>(StartOf(made) - 1)]);
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), MORVANE_ERROR_INSTRUMENT_STOPPED);
        EXPECT_EQ(Read(), MORVANE_ERROR_NO_DATA);

        Acquire();
        EXPECT_EQ(Read(), VI_SUCCESS);
    }
}

// A start with the setup already loaded in the internal-FPGA or DDR2 mode
// first prepares the memory (flushes and enables the internal one, loads
// the DDR2 path), then reloads the part of the setup that changes and
// starts the module in a request of its own. A preparation the module
// refused leaves the memory as the acquisition before left it: the module
// is not started on it, the read still serves that acquisition, and the
// next start prepares and starts.
TEST_F(MorvnGLT9066StartDeviceFailure, AStartWhoseMemoryTheModuleRefusedToPrepareStartsNothing)
{
    for (const Engine& engine : {Engines[0], Engines[1]}) {
        SCOPED_TRACE(testing::Message() << engine.resource << " mode " << engine.mode);
        ASSERT_NO_FATAL_FAILURE(Open(engine));
        Acquire();
        const std::vector<Request> made = Acquire();
        ASSERT_EQ(made.size(), 2u) << "the preparation, then the start";
        ASSERT_EQ(StartOf(made), 2);

        TestFailingDeviceRequests::requestsToFail = 1;
        EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the memory was never prepared";
        EXPECT_EQ(TestFailingDeviceRequests::requests.size(), 1u)
            << "the module was started after the refused preparation";
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), MORVANE_ERROR_INSTRUMENT_STOPPED);
        EXPECT_EQ(Read(), VI_SUCCESS);

        EXPECT_EQ(Acquire().size(), 2u);
    }
}

// A start on the continuous FIFO first asks the module whether its
// acquisition runs: a running one is only handed the FIFO again, any other
// is loaded whole and started. A question the module refused tells neither:
// the start answers the refusal and starts nothing, and the next start asks
// again and acquires.
TEST_F(MorvnGLT9066StartDeviceFailure, AContinuousStartWhoseRunningQuestionTheModuleRefusedStartsNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open(Engines[3]));
    Acquire();
    const std::vector<Request> made = Acquire();
    ASSERT_GT(StartOf(made), 1);
    const Request start = made[static_cast<size_t>(StartOf(made) - 1)];

    TestFailingDeviceRequests::requestsToFail = 1;
    EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
    ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the module was never asked";
    EXPECT_EQ(TestFailingDeviceRequests::requests.size(), 1u)
        << "the start went on after the refused question";
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), MORVANE_ERROR_INSTRUMENT_STOPPED);

    TestFailingDeviceRequests::requests.clear();
    EXPECT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    EXPECT_TRUE(Made(start));
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
}

// A reset builds the instrument again and initialises the module: the
// initialisation resets its FPGAs and leaves their clock managers and the
// DDR2 memory for the next start to set, which it does before it acquires.
// A reset whose initialisation the module refused answers the refusal and
// has still reset the module: the next start sets the clocks, the managers
// and the memory as after a reset that went through, not as the managers
// were set before the reset.
TEST_F(MorvnGLT9066StartDeviceFailure, AStartAfterAResetWhoseInitialisationTheModuleRefusedSetsTheClocksAgain)
{
    for (const Engine& engine : Engines) {
        SCOPED_TRACE(testing::Message()
                     << engine.resource << " mode " << engine.mode << " option " << engine.option);
        ASSERT_NO_FATAL_FAILURE(Open(engine));
        Acquire();
        TestFailingDeviceRequests::requests.clear();
        ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
        const std::vector<Request> reset = TestFailingDeviceRequests::requests;
        // The list that begins the initialisation with the reset of the
        // control FPGA.
        const auto init = std::find_if(reset.begin(), reset.end(), [](const Request& request) {
            return request.size() > 4 && request[2] == StartRegister && request[3] == 0x20000;
        });
        ASSERT_NE(init, reset.end());
        const std::vector<Request> afterReset = Acquire();

        TestFailingDeviceRequests::requestsToFail = init - reset.begin() + 1;
        EXPECT_EQ(Morvn_reset(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the module was never initialised";
        ASSERT_EQ(TestFailingDeviceRequests::requests.front(), *init);
        const std::vector<Request> made = Acquire();
        EXPECT_TRUE(made == afterReset) << made.size() << " requests where a reset that went through leaves "
                                        << afterReset.size() << ": the start did not set what the reset left";
        EXPECT_EQ(Read(), VI_SUCCESS);
    }
}

// The first start after a reset sets the module's clocks: it loads the
// QEM57723 clock, resets the FPGAs, sets their clock managers and configures
// the DDR2 memory before it acquires. A start whose set-up the module refused
// at any of its requests has not set them: the next start sets them again,
// request for request as the first start after the reset did.
TEST_F(MorvnGLT9066StartDeviceFailure, AStartAfterAStartWhoseClockSetUpTheModuleRefusedSetsTheClocksAgain)
{
    for (const Engine& engine : Engines) {
        SCOPED_TRACE(testing::Message()
                     << engine.resource << " mode " << engine.mode << " option " << engine.option);
        ASSERT_NO_FATAL_FAILURE(Open(engine));
        Acquire();
        ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
        const std::vector<Request> afterReset = Acquire();
        // The set-up begins with the list that loads the clock, resets the
        // FPGAs and sets their managers; the DDR2 configuration follows it.
        const auto setUp =
            std::find_if(afterReset.begin(), afterReset.end(), glt9066_clock_set_up::LoadsTheClock);
        ASSERT_NE(setUp, afterReset.end());
        const auto setUpEnd =
            std::find_if_not(setUp + 1, afterReset.end(), glt9066_clock_set_up::ConfiguresTheDdr2);
        ASSERT_GT(setUpEnd - setUp, 1) << "no DDR2 configuration";
        // What comes before the set-up (the look-up tables, loaded once
        // after a reset) the refused start did already.
        const std::vector<Request> expected(setUp, afterReset.end());
        for (int64_t refused = setUp - afterReset.begin() + 1; refused <= setUpEnd - afterReset.begin();
             ++refused) {
            SCOPED_TRACE(testing::Message() << "request " << refused << " refused");
            ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
            TestFailingDeviceRequests::requestsToFail = refused;
            const ViStatus refusedStart = MorvnD1_acquire(handle);
            ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0);
            ASSERT_EQ(TestFailingDeviceRequests::requests.front(),
                      afterReset[static_cast<size_t>(refused - 1)]);
            MorvnD1_waitForEndOfAcquisition(handle, 1000);
            if (refusedStart == VI_SUCCESS) {
                // Some reads of the DDR2 configuration do not fail the start when
                // refused; only a start that answered the refusal is followed.
                continue;
            }
            const std::vector<Request> start = Acquire();
            const std::vector<Request> made(
                std::find_if(start.begin(), start.end(), glt9066_clock_set_up::LoadsTheClock), start.end());
            EXPECT_TRUE(made == expected)
                << made.size() << " requests from the clock on where the first start after "
                << "a reset makes " << expected.size() << ": the start did not set the clocks again";
            EXPECT_EQ(Read(), VI_SUCCESS);
        }
    }
}

// An FRT1066 divides its clock by 4 on the internal clock, which only its
// mezzanine-clock mode offers, and by 2 on any other: each full load sends
// the divider on a list of its own, whose refusal the load does not answer.
// After a mezzanine read on the internal clock, the normal mode's external
// clock asks for 2; a load whose divider list the module refused leaves the
// module dividing by 4 while the setup and the read report the rate of 2,
// and the starts that follow only reload part of the setup: the next one
// sends the divider again, so from then on the module divides as in a run
// where nothing was refused.
TEST_F(MorvnGLT9066StartDeviceFailure, AStartAfterALoadWhoseClockDividerTheModuleRefusedSendsTheDividerAgain)
{
    std::vector<uint32_t> held[2];
    ViReal64 intervals[2] = {};
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "divider refused" : "nothing refused");
        ASSERT_NO_FATAL_FAILURE(Open({"PCI::FRT1066", 10, 0}));
        ASSERT_EQ(Morvn_setAttributeLong(handle, 0, "ckType", 0), VI_SUCCESS);
        ASSERT_EQ(Morvn_setAttributeLong(handle, 0, "mezzIOAcqMode", 1), VI_SUCCESS);
        std::string device = "MezzIO1";
        std::vector<ViInt32> values(8192);
        TestFailingDeviceRequests::requests.clear();
        ASSERT_EQ(MorvnD1_logicDeviceIO(handle, device.data(), 0, static_cast<ViInt32>(values.size()),
                                        values.data(), 0, 0),
                  VI_SUCCESS);
        uint32_t divider = DividerAfter(DividedBy2, TestFailingDeviceRequests::requests, false);
        ASSERT_EQ(divider, DividedBy4);

        ASSERT_EQ(MorvnD1_configMode(handle, 0, 0, 0), VI_SUCCESS);
        ViInt32 clock = -1;
        ASSERT_EQ(Morvn_getAttributeLong(handle, 0, "ckType", &clock), VI_SUCCESS);
        ASSERT_EQ(clock, 1) << "the normal mode has no internal clock";
        if (refuse) {
            TestFailingDeviceRequests::requestCounted = DividerListBy2;
            TestFailingDeviceRequests::requestsToFail = 1;
        }
        for (int start = 0; start < 3; ++start) {
            const std::vector<Request> made = Acquire();
            const bool refused = refuse && start == 0;
            if (refused) {
                ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the divider was never sent";
                TestFailingDeviceRequests::requestCounted.clear();
            }
            divider = DividerAfter(divider, made, refused);
            held[refuse ? 1 : 0].push_back(divider);
        }
        MvDataDescriptor descriptor{};
        EXPECT_EQ(Read(Samples, &descriptor), VI_SUCCESS);
        intervals[refuse ? 1 : 0] = descriptor.sampInterval;
    }
    EXPECT_EQ(held[0], std::vector<uint32_t>(3, DividedBy2));
    // The refused load itself still answers success and acquires on the
    // divider the module kept.
    ASSERT_EQ(held[1].size(), 3u);
    EXPECT_EQ(held[1][0], DividedBy4);
    EXPECT_EQ(std::vector<uint32_t>(held[1].begin() + 1, held[1].end()), std::vector<uint32_t>(2, DividedBy2))
        << "the starts after the refused load kept the module on the divider of the setup before";
    EXPECT_EQ(intervals[1], intervals[0]);
}

} // namespace morvn_glt9066_start_device_failure_test

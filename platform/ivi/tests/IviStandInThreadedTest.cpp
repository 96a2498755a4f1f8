#include "FailingAllocations.h"
#include "EnvironmentVariableHold.h"
#include "LogTestFolder.h"
#include "IviScopeDriver.h"
#include "IviSimulation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const Store = R"([Tek__0303]
manufacturer = TEKTRONIX
model = DPO4104
supportedModels = DPO4104
resource = TCPIP0::10.0.3.9::INSTR
channels = CH1, CH2, CH3, CH4
commands = scpi
)";

class IviStandInThreadedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IviSimulation::Reset();
        IviSimulation::SetStoreText(Store);
        ASSERT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("Tek__0303"), 1, 0, "", &m_vi), IVISIM_SUCCESS);
        ASSERT_EQ(IviScope_GetSpecificDriverCHandle(m_vi, &m_specific), IVISIM_SUCCESS);
    }
    void TearDown() override { IviSimulation::Reset(); }

    // The status of a channel count read on a thread of its own, which may
    // outlive a failing test: it owns what it uses.
    std::future<ViStatus> ChannelCountOnAnotherThread() const
    {
        auto called = std::make_shared<std::promise<ViStatus>>();
        std::future<ViStatus> result = called->get_future();
        std::thread([vi = m_vi, called] {
            ViInt32 count = 0;
            called->set_value(IviScope_GetAttributeViInt32(vi, nullptr, IVISIM_ATTR_CHANNEL_COUNT, &count));
        }).detach();
        return result;
    }

    ViSession m_vi = 0;
    ViSession m_specific = 0;
};

TEST_F(IviStandInThreadedTest, AnotherThreadsCallWaitsForTheHolder)
{
    std::promise<void> arrived;
    std::atomic<bool> released{false};
    IviSimulation::SetCallHook([&](const char* function, uint32_t) {
        if (std::strcmp(function, "IviScope_GetAttributeViInt32") == 0) {
            arrived.set_value();
        }
    });
    ASSERT_EQ(IviScope_LockSession(m_vi, nullptr), IVISIM_SUCCESS);
    bool sawRelease = false;
    ViStatus unlockByOther = 0;
    std::thread other([&] {
        unlockByOther = IviScope_UnlockSession(m_vi, nullptr);
        ViInt32 count = 0;
        IviScope_GetAttributeViInt32(m_vi, nullptr, IVISIM_ATTR_CHANNEL_COUNT, &count);
        sawRelease = released.load();
    });
    arrived.get_future().wait();
    released = true;
    EXPECT_EQ(IviScope_UnlockSession(m_vi, nullptr), IVISIM_SUCCESS);
    other.join();
    IviSimulation::SetCallHook(nullptr);
    EXPECT_EQ(unlockByOther, IVISIM_ERROR_NOT_LOCKED);
    EXPECT_TRUE(sawRelease);
    EXPECT_EQ(IviSimulation::LockDepth("Tek__0303"), 0);
}

// Closing gives the session's lock back, however deep its holder had
// locked it: a call of another thread that waited for the lock ends with
// the session closed instead of waiting for ever. A reset closes the
// session as a close does.
TEST_F(IviStandInThreadedTest, ClosingTheLockedSessionEndsTheCallsWaitingForIt)
{
    struct Case
    {
        const char* name;
        void (*close)(ViSession vi);
    };
    const Case cases[] = {
        {"close", [](ViSession vi) { EXPECT_EQ(IviScope_close(vi), IVISIM_SUCCESS); }},
        {"reset", [](ViSession) { IviSimulation::Reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViSession vi = 0;
        ASSERT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("Tek__0303"), 1, 0, "", &vi), IVISIM_SUCCESS);
        m_vi = vi;
        std::promise<void> arrived;
        IviSimulation::SetCallHook([&](const char* function, uint32_t) {
            if (std::strcmp(function, "IviScope_GetAttributeViInt32") == 0) {
                arrived.set_value();
            }
        });
        ASSERT_EQ(IviScope_LockSession(vi, nullptr), IVISIM_SUCCESS);
        ASSERT_EQ(IviScope_LockSession(vi, nullptr), IVISIM_SUCCESS);
        std::future<ViStatus> result = ChannelCountOnAnotherThread();
        arrived.get_future().wait();
        // The call has passed its hook; it is left the time to wait for the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.close(vi);
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(result.get(), IVISIM_ERROR_INVALID_SESSION);
        IviSimulation::SetCallHook(nullptr);
        EXPECT_EQ(IviScope_UnlockSession(vi, nullptr), IVISIM_ERROR_INVALID_SESSION);
        IviSimulation::SetStoreText(Store);
    }
}

// A hook may use what the one who set it owns: once it is replaced, no other
// thread runs it any more, and what it used may go.
TEST_F(IviStandInThreadedTest, ReplacingTheHookReturnsOnceNoOtherThreadRunsIt)
{
    auto owned = std::make_unique<std::atomic<int32_t>>(0);
    std::atomic<int32_t>* const used = owned.get();
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
    IviSimulation::SetCallHook([&, used](const char* function, uint32_t) {
        if (std::strcmp(function, "IviScope_GetAttributeViInt32") != 0) {
            return;
        }
        entered = true;
        while (!released) {
            std::this_thread::yield();
        }
        ++*used;
    });
    std::thread caller([this] {
        ViInt32 count = 0;
        IviScope_GetAttributeViInt32(m_vi, nullptr, IVISIM_ATTR_CHANNEL_COUNT, &count);
    });
    while (!entered) {
        std::this_thread::yield();
    }
    std::atomic<bool> replaced{false};
    std::thread replacer([&] {
        IviSimulation::SetCallHook(nullptr);
        replaced = true;
        owned.reset();
    });
    // The time to return while the hook still runs.
    for (int i = 0; i < 50 && !replaced; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(replaced);
    released = true;
    caller.join();
    replacer.join();
    EXPECT_TRUE(replaced);
}

// A call that runs out of memory while it holds the session (each of its
// allocations in turn) ends with the failure and gives the session back: a
// call of another thread then gets it.
TEST_F(IviStandInThreadedTest, ACallThatRunsOutOfMemoryGivesTheSessionBack)
{
    bool threw = true;
    for (long number = 1; threw; ++number) {
        threw = false;
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                IviScope_InitiateAcquisition(m_vi);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        std::future<ViStatus> result = ChannelCountOnAnotherThread();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "allocation " << number;
        EXPECT_EQ(result.get(), IVISIM_SUCCESS) << "allocation " << number;
    }
}

// An open that runs out of memory (each of its allocations in turn, the
// store read from its file) holds nothing: no descriptor of the store and
// no session that no caller was given.
TEST_F(IviStandInThreadedTest, AnOpenThatRunsOutOfMemoryHoldsNothing)
{
    IviSimulation::Reset();
    // The store file goes with its folder however the test ends.
    const LogTestFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.PathOf("store");
    // Longer than a read of the file at once, so that the text grows.
    std::string text(Store);
    text += std::string(20000, '#') + "\n";
    {
        std::ofstream file(path, std::ios::binary);
        file << text;
        ASSERT_TRUE(file.flush());
    }
    const EnvironmentVariableHold store(IviSimulation::StoreVariable, path.c_str());
    const auto descriptors = [] {
        const std::filesystem::directory_iterator entries("/proc/self/fd");
        return std::distance(begin(entries), end(entries));
    };
    const auto before = descriptors();
    const long failures = failing_allocations::EachAllocationFailing(
        [] {
            ViSession vi = 0;
            if (IviScope_InitWithOptions(const_cast<ViRsrc>("Tek__0303"), 1, 0, "", &vi) == IVISIM_SUCCESS) {
                IviScope_close(vi);
            }
        },
        [&](long number) {
            EXPECT_EQ(descriptors(), before) << "allocation " << number;
            EXPECT_EQ(IviSimulation::Session("Tek__0303"), 0u) << "allocation " << number;
        });
    EXPECT_GT(failures, 0);
}

// A range table whose building runs out of memory (each allocation in
// turn) is built whole by the next read: a table left half built was taken
// for the scope's, without the entry that ends it.
TEST_F(IviStandInThreadedTest, ARangeTableThatRunsOutOfMemoryIsBuiltWholeByTheNextRead)
{
    long number = 1;
    for (bool failed = true; failed; ++number) {
        ViSession vi = 0;
        ASSERT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("Tek__0303"), 1, 0, "", &vi), IVISIM_SUCCESS);
        IviRangeTablePtr table = nullptr;
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                Ivi_GetAttrRangeTable(vi, "CH1", IVISIM_ATTR_VERTICAL_COUPLING, &table);
            } catch (const std::bad_alloc&) {
            }
            failed = failing_allocations::failed;
        }
        ASSERT_EQ(Ivi_GetAttrRangeTable(vi, "CH1", IVISIM_ATTR_VERTICAL_COUPLING, &table), IVISIM_SUCCESS);
        ASSERT_NE(table, nullptr) << "allocation " << number;
        ASSERT_NE(table->rangeValues, nullptr) << "allocation " << number;
        std::vector<std::string> commands;
        for (const IviRangeTableEntry* entry = table->rangeValues;
             entry->cmdString != IVISIM_RANGE_END_STRING && commands.size() < 4; ++entry) {
            commands.push_back(entry->cmdString);
        }
        EXPECT_EQ(commands, (std::vector<std::string>{"AC", "DC", "GND"})) << "allocation " << number;
        EXPECT_EQ(IviScope_close(vi), IVISIM_SUCCESS);
    }
    EXPECT_GT(number, 2);
}

// An acquisition that runs out of memory (each allocation in turn) leaves
// the one before it as it was: a start cut short counted an acquisition,
// told it complete and gave the records of the channels made before it
// stopped, a later channel reading as not enabled.
TEST_F(IviStandInThreadedTest, AnAcquisitionThatRunsOutOfMemoryLeavesTheOneBefore)
{
    const auto fetch = [this](const char* channel) {
        std::vector<ViReal64> samples(100000);
        ViInt32 points = 0;
        ViReal64 initialX = 0.0;
        ViReal64 increment = 0.0;
        const ViStatus status = IviScope_FetchWaveform(m_vi, channel, static_cast<ViInt32>(samples.size()),
                                                       samples.data(), &points, &initialX, &increment);
        samples.resize(static_cast<size_t>(points));
        return std::make_pair(status, samples);
    };
    for (const bool acquiredBefore : {false, true}) {
        SCOPED_TRACE(acquiredBefore ? "after an acquisition" : "before any");
        ASSERT_EQ(IviSimulation::Acquisitions("Tek__0303"), 0);
        if (acquiredBefore) {
            ASSERT_EQ(IviScope_InitiateAcquisition(m_vi), IVISIM_SUCCESS);
        }
        const auto first = fetch("CH1");
        const auto last = fetch("CH4");
        ViInt32 status = 0;
        ASSERT_EQ(IviScope_AcquisitionStatus(m_vi, &status), IVISIM_SUCCESS);
        const int32_t acquisitions = IviSimulation::Acquisitions("Tek__0303");
        const long failures = failing_allocations::EachAllocationFailing(
            [this] { IviScope_InitiateAcquisition(m_vi); },
            [&](long number) {
                ViInt32 after = 0;
                EXPECT_EQ(IviScope_AcquisitionStatus(m_vi, &after), IVISIM_SUCCESS);
                EXPECT_EQ(after, status) << "allocation " << number;
                EXPECT_EQ(IviSimulation::Acquisitions("Tek__0303"), acquisitions) << "allocation " << number;
                EXPECT_EQ(fetch("CH1"), first) << "allocation " << number;
                EXPECT_EQ(fetch("CH4"), last) << "allocation " << number;
            });
        EXPECT_GT(failures, 3);
        IviSimulation::Reset();
        IviSimulation::SetStoreText(Store);
        ASSERT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("Tek__0303"), 1, 0, "", &m_vi), IVISIM_SUCCESS);
    }
}

// A save of a record that runs out of memory (each allocation in turn)
// puts nothing on the scope's disk: a file or a reference cut short was
// listed there with no name or no samples.
TEST_F(IviStandInThreadedTest, ASaveThatRunsOutOfMemoryPutsNothingOnTheDisk)
{
    ASSERT_EQ(IviScope_InitiateAcquisition(m_vi), IVISIM_SUCCESS);
    ASSERT_EQ(Ivi_WriteInstrData(m_specific, "FILES:MKD \"C:\\runs\""), IVISIM_SUCCESS);
    for (const char* command : {"SAV:WAVE CH1,\"C:\\runs\\scope_CH1.wfm\"", "SAV:WAVE CH1,REF2"}) {
        SCOPED_TRACE(command);
        const std::vector<std::string> files = IviSimulation::Files("Tek__0303");
        const std::vector<int32_t> references = IviSimulation::References("Tek__0303");
        const long failures = failing_allocations::EachAllocationFailing(
            [this, command] { Ivi_WriteInstrData(m_specific, command); },
            [&](long number) {
                EXPECT_EQ(IviSimulation::Files("Tek__0303"), files) << "allocation " << number;
                EXPECT_EQ(IviSimulation::References("Tek__0303"), references) << "allocation " << number;
            });
        EXPECT_GT(failures, 3);
        EXPECT_NE(std::make_pair(IviSimulation::Files("Tek__0303"), IviSimulation::References("Tek__0303")),
                  std::make_pair(files, references));
    }
}

// A full transcript drops its oldest entry only for a newer one: a note of
// a command that ran out of memory (each allocation in turn) dropped it and
// kept none, and the transcripts and the command logs ran short.
TEST_F(IviStandInThreadedTest, AFullTranscriptThatRunsOutOfMemoryKeepsItsEntries)
{
    for (size_t i = 0; i < IviSimulation::TranscriptEntries; ++i) {
        ASSERT_EQ(Ivi_WriteInstrData(m_specific, "LOC NONE"), IVISIM_SUCCESS);
    }
    const long failures = failing_allocations::EachAllocationFailing(
        [this] { Ivi_WriteInstrData(m_specific, "HORizontal:MODE:RECOrdlength 2000"); },
        [](long number) {
            EXPECT_EQ(IviSimulation::Transcript("Tek__0303").size(), IviSimulation::TranscriptEntries)
                << "allocation " << number;
            EXPECT_EQ(IviSimulation::Commands("Tek__0303").size(), IviSimulation::TranscriptEntries)
                << "allocation " << number;
        });
    EXPECT_GT(failures, 2);
}

// A full error queue drops its oldest error only for a newer one: an
// error of a command that ran out of memory (each allocation in turn) as it
// was queued dropped the oldest and queued none.
TEST_F(IviStandInThreadedTest, AFullErrorQueueThatRunsOutOfMemoryKeepsItsErrors)
{
    static constexpr int32_t QueueLength = 32;
    const auto fill = [this] {
        for (int32_t i = 0; i < QueueLength; ++i) {
            ASSERT_EQ(Ivi_WriteInstrData(m_specific, "LOC SOME"), IVISIM_ERROR_INSTRUMENT);
        }
    };
    fill();
    const long failures = failing_allocations::EachAllocationFailing(
        [this] { Ivi_WriteInstrData(m_specific, "NO:SUCH:HEADER 1"); },
        [this, &fill](long number) {
            int32_t queued = 0;
            for (ViInt32 code = 1; code != 0; ++queued) {
                ViChar text[256];
                ASSERT_EQ(IviScope_error_query(m_vi, &code, text), IVISIM_SUCCESS);
            }
            EXPECT_EQ(queued - 1, QueueLength) << "allocation " << number;
            fill();
        });
    EXPECT_GT(failures, 2);
}

// A call that runs out of memory (each allocation in turn) leaves the
// pending error whole for the next read: a read cut short as it wrote the
// description took the error with it, and a call that failed and was cut
// short as it kept its error left the new status under the name of the call
// that failed before.
TEST_F(IviStandInThreadedTest, ACallThatRunsOutOfMemoryLeavesThePendingErrorWhole)
{
    struct Case
    {
        const char* name;
        void (*call)(ViSession vi);
    };
    const Case cases[] = {
        {"a call that fails",
         [](ViSession vi) { IviScope_ConfigureEdgeTriggerSource(vi, "NO SUCH SOURCE", 0.0, 1); }},
        {"a read of the error",
         [](ViSession vi) {
             ViStatus code = 0;
             ViChar text[256];
             IviScope_GetError(vi, &code, sizeof text, text);
         }},
    };
    const auto failWrite = [this] {
        ASSERT_EQ(Ivi_WriteInstrData(m_specific, "LOC SOME"), IVISIM_ERROR_INSTRUMENT);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failWrite();
        const long failures = failing_allocations::EachAllocationFailing(
            [this, &c] { c.call(m_vi); },
            [this, &failWrite](long number) {
                ViStatus code = 0;
                ViChar text[256];
                ASSERT_EQ(IviScope_GetError(m_vi, &code, sizeof text, text), IVISIM_SUCCESS);
                ASSERT_NE(code, 0) << "allocation " << number;
                const char* const function = code == IVISIM_ERROR_INSTRUMENT
                                                 ? "(Ivi_WriteInstrData)"
                                                 : "(IviScope_ConfigureEdgeTriggerSource)";
                EXPECT_NE(std::strstr(text, function), nullptr) << text << ", allocation " << number;
                failWrite();
            });
        EXPECT_GT(failures, 0);
    }
}

// An open without a session that fails and runs out of memory as it keeps
// its error (each allocation in turn) leaves the thread's error before it
// whole: the new status was kept with the text of the call that failed
// before. Each run has a thread of its own, whose error has not yet grown to
// hold the longer text.
TEST_F(IviStandInThreadedTest, AThreadErrorKeptThatRunsOutOfMemoryLeavesTheOneBefore)
{
    const char* const name = "No scope is known by this logical name on this machine";
    bool failed = true;
    long number = 1;
    for (; failed; ++number) {
        std::thread([&] {
            ASSERT_EQ(IviScope_ConfigureEdgeTriggerSource(0x7fff0000, "CH1", 0.0, 1),
                      IVISIM_ERROR_INVALID_SESSION);
            {
                const failing_allocations::FailingAllocations failing(number, true);
                try {
                    ViSession vi = 0;
                    IviScope_InitWithOptions(const_cast<ViRsrc>(name), 1, 0, "", &vi);
                } catch (const std::bad_alloc&) {
                }
            }
            failed = failing_allocations::failed;
            ViStatus code = 0;
            ViChar text[256];
            ASSERT_EQ(IviScope_GetError(0, &code, sizeof text, text), IVISIM_SUCCESS);
            const std::string elaboration = code == IVISIM_ERROR_INVALID_SESSION
                                                ? "(IviScope_ConfigureEdgeTriggerSource)"
                                                : "(" + std::string(name) + ")";
            EXPECT_NE(std::strstr(text, elaboration.c_str()), nullptr) << text << ", allocation " << number;
        }).join();
    }
    EXPECT_GT(number, 2);
}

// A query that runs out of memory (each allocation in turn) as it answers
// leaves no reply or the whole one: one cut short lacked its terminator.
TEST_F(IviStandInThreadedTest, AQueryThatRunsOutOfMemoryLeavesNoReplyOrAWholeOne)
{
    const std::string reply = "MAKER OF SCOPES,MODEL 4104,SERIAL 12345";
    IviSimulation::SetReply("Tek__0303", "*IDN?", reply);
    const long failures = failing_allocations::EachAllocationFailing(
        [this] { Ivi_WriteInstrData(m_specific, "*IDN?"); },
        [this, &reply](long number) {
            ViChar buffer[80];
            ViInt32 count = 0;
            if (Ivi_ReadInstrData(m_specific, sizeof buffer, buffer, &count) == IVISIM_SUCCESS) {
                EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), reply + "\n")
                    << "allocation " << number;
            }
        });
    EXPECT_GT(failures, 0);
}

TEST_F(IviStandInThreadedTest, ALockedSequenceIsNotInterleaved)
{
    auto run = [this](int32_t points, std::vector<std::string>* replies) {
        const std::string command = "HOR:MODE:RECO " + std::to_string(points);
        for (int i = 0; i < 100; ++i) {
            IviScope_LockSession(m_vi, nullptr);
            IviScope_LockSession(m_vi, nullptr);
            Ivi_WriteInstrData(m_specific, command.c_str());
            Ivi_WriteInstrData(m_specific, "HOR:MODE:RECO?");
            IviScope_UnlockSession(m_vi, nullptr);
            ViChar buffer[80];
            ViInt32 count = 0;
            Ivi_ReadInstrData(m_specific, 80, buffer, &count);
            IviScope_UnlockSession(m_vi, nullptr);
            replies->emplace_back(buffer, static_cast<size_t>(count));
        }
    };
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::thread a(run, 1000, &first);
    std::thread b(run, 2000, &second);
    a.join();
    b.join();
    EXPECT_EQ(first, std::vector<std::string>(100, "1000\n"));
    EXPECT_EQ(second, std::vector<std::string>(100, "2000\n"));
    EXPECT_EQ(IviSimulation::LockDepth("Tek__0303"), 0);
}

} // namespace

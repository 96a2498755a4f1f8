#include "ArrayAllocationCeilingNew.h"
#include "CountedRelease.h"
#include "DiskSpaceHold.h"
#include "HeldAtState.h"
#include "HeldChannelTest.h"
#include "HeldStart.h"
#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_IdentityIviScope.h"
#include "IS_InstrumentIviScope.h"
#include "IS_InstrumentServer.h"
#include "IS_IviLibraries.h"
#include "IS_IviScopeConversion.h"
#include "IS_MemoryManager.h"
#include "InstrumentMemory.h"
#include "IS_StateMachineIviScopeLive.h"
#include "IS_StateMachineIviScopeSingleShot.h"
#include "IS_Status.h"
#include "LiveRequestSequence.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "IviSimulation.h"
#include "MVP_LittleEndian.h"
#include "MVP_TraceDataReply.h"
#include "ScopeStandInFixture.h"
#include "ShotRequestSequence.h"
#include "StepLatch.h"
#include "Z_Property.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// While it lives, the class driver's call of the name runs out of memory
// once, on the thread given; thrown tells whether it did.
class OutOfMemoryOnce
{
public:
    OutOfMemoryOnce(const char* call, const QThread* thread)
    {
        IviSimulation::SetCallHook([this, call, thread](const char* function, uint32_t) {
            if (std::strcmp(function, call) == 0 && QThread::currentThread() == thread &&
                !thrown.exchange(true)) {
                throw std::bad_alloc();
            }
        });
    }
    ~OutOfMemoryOnce() { IviSimulation::SetCallHook(nullptr); }
    OutOfMemoryOnce(const OutOfMemoryOnce&) = delete;
    OutOfMemoryOnce& operator=(const OutOfMemoryOnce&) = delete;

    std::atomic<bool> thrown{false};
};

constexpr int32_t Warning = 0x3FFA2001;
constexpr int32_t Failure = static_cast<int32_t>(0xBFFA0049u);

// The scope machines on the stand-in; the worker threads (QThread) of the
// scopes run every step.
class IS_StateMachineIviScopeTest : public ScopeStandInFixture
{
protected:
    // Runs the live machine in the mode until it rests; the machine.
    static IS_StateMachineIviScopeLive& Live(IS_InstrumentIviScope& scope, int32_t mode)
    {
        scope.ActivateStateMachine(0);
        IS_StateMachineIviScopeLive& machine = *scope.LiveMachine();
        machine.Run(mode);
        return machine;
    }
    // The live machine of the stand-in's "Scope__0101" after a single run,
    // which prepared the pool; the pool is stopped, so that the next run
    // prepares it again. Null when the run did not end.
    IS_StateMachineIviScopeLive* LiveToPrepareAgain()
    {
        IviSimulation::ClearFailures();
        IS_InstrumentIviScope* scope = Scope("Scope__0101");
        if (scope == nullptr) {
            return nullptr;
        }
        IS_StateMachineIviScopeLive& machine = Live(*scope, 1);
        return Finished(machine) && Pool(*scope)->Reset() ? &machine : nullptr;
    }
    static std::shared_ptr<IS_Waveform> Array(const IS_InstrumentIviScope& scope, int32_t channel)
    {
        return IS_MemoryManager::instance()->FindWaveform(
            QStringLiteral("CHS::%1::ch%2").arg(scope.Identity().SerialNumber()).arg(channel));
    }
    static std::shared_ptr<IS_WaveformProducerConsumerBase> Pool(const IS_InstrumentIviScope& scope)
    {
        return IS_MemoryManager::instance()->FindPool(QString::number(scope.Identity().SerialNumber()));
    }
    // The filled block of the pool, -1 when none.
    static int32_t FilledBlock(const IS_InstrumentIviScope& scope)
    {
        const auto pool = Pool(scope);
        for (int32_t block = 0; pool && block < pool->BlockCount(); ++block) {
            if (pool->StateOf(block) == IS_WaveformProducerConsumerBase::Filled) {
                return block;
            }
        }
        return -1;
    }
    static bool Called(const std::string& scope, const std::string& function)
    {
        const std::vector<std::string> calls = IviSimulation::Transcript(scope);
        return std::any_of(calls.begin(), calls.end(),
                           [&](const std::string& call) { return call.rfind(function, 0) == 0; });
    }
    static void Rest() { QThread::yieldCurrentThread(); }
    // The array clients find for the channel and the volts the stand-in
    // scope last gave it; either missing fails the test.
    static std::pair<std::shared_ptr<IS_Waveform>, std::vector<double>>
    Published(const IS_InstrumentIviScope& scope, int32_t channel)
    {
        auto array = Array(scope, channel);
        auto volts = IviSimulation::LastWaveform("Scope__0101", channel == 1 ? "CH1" : "CH2");
        EXPECT_NE(nullptr, array);
        EXPECT_FALSE(volts.empty());
        return {std::move(array), std::move(volts)};
    }
};

TEST_F(IS_StateMachineIviScopeTest, ASingleRunPublishesTheConvertedVoltsOfEveryChannel)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    ASSERT_EQ(0, scope->SetChannelAttribute(1, "chOffset", 0.125, Z_String()));
    for (const int32_t format : {8, 16, 64}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(0, scope->SetChannelAttribute(0, "dataFormat", format, Z_String()));
        IS_StateMachineIviScopeLive& machine = Live(*scope, 1);
        ASSERT_TRUE(Finished(machine));
        EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
        const int32_t block = FilledBlock(*scope);
        ASSERT_GE(block, 0);
        const int32_t size = format / 8;
        for (int32_t channel = 1; channel <= 2; ++channel) {
            SCOPED_TRACE(channel);
            const auto [array, volts] = Published(*scope, channel);
            ASSERT_TRUE(array != nullptr && !volts.empty());
            EXPECT_EQ(static_cast<int32_t>(volts.size()), array->DataDescriptor().nbrReturnedSamples);
            EXPECT_EQ(1, array->DataDescriptor().nbrReturnedSegments);
            const double gain = machine.Readout().Gain(channel);
            const double offset = machine.Readout().Offset(channel);
            EXPECT_EQ(format == 64 ? 1.0
                                   : std::ldexp(1.0, format) / scope->AttributeDouble("chFullScale", channel),
                      gain);
            EXPECT_EQ(format == 64 || channel == 2 ? 0.0 : 0.125, offset);
            EXPECT_EQ(1.0 / gain, array->DataDescriptor().vGain);
            EXPECT_EQ(-offset, array->DataDescriptor().vOffset);
            std::vector<uint8_t> expected(volts.size() * static_cast<size_t>(size));
            IS_IviScopeConversion::Convert(volts.data(), static_cast<int32_t>(volts.size()), offset, gain,
                                           size, expected.data());
            EXPECT_EQ(0, std::memcmp(expected.data(), array->Data(0, block), expected.size()));
            // The stand-in starts at the trigger delay: the position is 0.
            EXPECT_EQ(0.0, MVP_LittleEndian::Double(array->SegmentHeader(0, block)));
        }
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    }
}

// A narrower data format fits the arrays of the wider one: the arrays are
// reused, and their range is that of the new samples.
TEST_F(IS_StateMachineIviScopeTest, ANarrowerDataFormatMeasuresTheRangeOfItsOwnSamples)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    struct Case
    {
        int32_t format;
        int32_t maxRaw;
        int32_t minRaw;
    };
    const Case cases[] = {{64, 1, -1}, {16, 32512, -32513}, {8, 127, -128}};
    std::shared_ptr<IS_Waveform> first;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.format);
        ASSERT_EQ(0, scope->SetChannelAttribute(0, "dataFormat", test.format, Z_String()));
        IS_StateMachineIviScopeLive& machine = Live(*scope, 1);
        ASSERT_TRUE(Finished(machine));
        const auto array = Array(*scope, 1);
        ASSERT_NE(nullptr, array);
        if (!first) {
            first = array;
        }
        EXPECT_EQ(first, array);
        EXPECT_EQ(test.maxRaw, array->MaxRawValueOfConverter());
        EXPECT_EQ(test.minRaw, array->MinRawValueOfConverter());
    }
}

// The 8- and 16-bit samples are made with a channel's full scale and
// offset: a full scale or offset the driver cannot give is no factor. Its
// read's mark for "unreadable" (-DBL_MAX) made a gain of about -4e-304, so
// every sample took the code 0 and the vertical gain -3e303, and the run,
// live or single shot, ended as a success with those samples. A Tektronix
// scope's full scale is its reply to "CH1:SCA?": a reply holding no number
// read as a full scale of 0, so the gain was infinite, every sample took
// the code of the infinity and the vertical gain was 0, again with
// success. Both fail now with the read's status, and run again once the
// factors read.
TEST_F(IS_StateMachineIviScopeTest, AConversionFactorThatCannotBeReadFailsTheRun)
{
    struct Case
    {
        const char* scope;
        int32_t status;
        // Makes channel 1's full scale unreadable (true) or readable.
        void (*unreadable)(bool);
    };
    const Case cases[] = {
        {"Scope__0101", Failure,
         [](bool on) {
             if (on) {
                 IviSimulation::SetFailure("Scope__0101", "IviScope_GetAttributeViReal64", Failure);
             } else {
                 IviSimulation::ClearFailures();
             }
         }},
        {"Tek__0303", IS_Status::IviUnexpectedResponse,
         [](bool on) { IviSimulation::SetReply("Tek__0303", "CH1:SCA?", on ? "" : "5.0E-1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        IS_InstrumentIviScope* scope = Scope(c.scope);
        ASSERT_NE(nullptr, scope);
        ASSERT_EQ(0, scope->SetChannelAttribute(0, "dataFormat", 16, Z_String()));
        for (const int32_t mode : {1, 5}) {
            SCOPED_TRACE(mode);
            // A change the read-out has not taken: the run prepares it again.
            ASSERT_EQ(0, scope->SetChannelAttribute(1, "chOffset", mode == 1 ? 0.125 : 0.25, Z_String()));
            c.unreadable(true);
            IS_StateMachineBase* machine = mode == 5 ? Shoot(*scope, 5) : &Live(*scope, mode);
            ASSERT_NE(nullptr, machine);
            ASSERT_TRUE(Finished(*machine));
            c.unreadable(false);
            EXPECT_EQ(c.status, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
            machine->Unlock();
            ASSERT_TRUE(Finished(*machine));
            EXPECT_TRUE(DataFile(RunPath()).isEmpty());
            EXPECT_EQ(0, IviSimulation::LockDepth(c.scope));
        }
        IS_StateMachineIviScopeLive& machine = Live(*scope, 1);
        ASSERT_TRUE(Finished(machine));
        EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
        const auto array = Array(*scope, 1);
        ASSERT_NE(nullptr, array);
        EXPECT_EQ(scope->AttributeDouble("chFullScale", 1) / 65536.0, array->DataDescriptor().vGain);
        EXPECT_EQ(-0.25, array->DataDescriptor().vOffset);
    }
}

// The channel header holds the scope's rate and delay, and the segment
// record the start against the delay: a rate or delay the driver cannot
// give is none. Its read's mark for "unreadable" (-DBL_MAX) went into the
// header, and a delay's put the start of every record at 1.8e308 s, while
// the run, live or single shot, ended as a success. Both fail now with the
// read's status.
TEST_F(IS_StateMachineIviScopeTest, ARateOrDelayThatCannotBeReadFailsTheRun)
{
    struct Case
    {
        const char* scope;
        const char* query;
        int32_t status;
    };
    const Case cases[] = {{"Scope__0101", "IviScope_SampleRate", Failure},
                          {"Tek__0303", "HOR:MODE:SAMPLER?", IS_Status::IviUnexpectedResponse},
                          {"Tek__0303", "HOR:DEL:TIM?", IS_Status::IviUnexpectedResponse}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        IS_InstrumentIviScope* scope = Scope(c.scope);
        ASSERT_NE(nullptr, scope);
        const bool scpi = std::strchr(c.query, '?') != nullptr;
        const QString reply = scpi ? scope->AttributeValueText(std::strstr(c.query, "DEL") != nullptr
                                                                   ? QStringLiteral("trDelay")
                                                                   : QStringLiteral("samplingFreq"))
                                   : QString();
        for (const int32_t mode : {1, 5}) {
            SCOPED_TRACE(mode);
            // A change the read-out has not taken: the run prepares it again.
            ASSERT_EQ(0, scope->SetChannelAttribute(1, "chOffset", mode == 1 ? 0.125 : 0.25, Z_String()));
            if (scpi) {
                IviSimulation::SetReply(c.scope, c.query, "");
            } else {
                IviSimulation::SetFailure(c.scope, c.query, c.status);
            }
            IS_StateMachineBase* machine = mode == 5 ? Shoot(*scope, 5) : &Live(*scope, mode);
            ASSERT_NE(nullptr, machine);
            ASSERT_TRUE(Finished(*machine));
            IviSimulation::ClearFailures();
            if (scpi) {
                IviSimulation::SetReply(c.scope, c.query, reply.toStdString());
            }
            EXPECT_EQ(c.status, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
            machine->Unlock();
            ASSERT_TRUE(Finished(*machine));
            EXPECT_TRUE(DataFile(RunPath()).isEmpty());
            EXPECT_EQ(0, IviSimulation::LockDepth(c.scope));
        }
    }
}

// The segment record holds the start time against the trigger delay.
TEST_F(IS_StateMachineIviScopeTest, TheHorizontalPositionIsTheStartAgainstTheDelay)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    const double delay = scope->AttributeDouble("trDelay", 0);
    for (const double start : {delay + 1.000244140625e-6, delay - 2.5e-7, delay}) {
        SCOPED_TRACE(start);
        IviSimulation::SetInitialX("Scope__0101", start);
        IS_StateMachineIviScopeLive& machine = Live(*scope, 1);
        ASSERT_TRUE(Finished(machine));
        ASSERT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
        const int32_t block = FilledBlock(*scope);
        ASSERT_GE(block, 0);
        EXPECT_EQ(IS_IviScopeConversion::HorizontalPosition(start, delay),
                  MVP_LittleEndian::Double(Array(*scope, 2)->SegmentHeader(0, block)));
        ASSERT_TRUE(Pool(*scope)->Reset());
    }
    EXPECT_EQ(0.0, IS_IviScopeConversion::HorizontalPosition(delay, delay));
}

// Settings written while a live acquisition waits to be read hold for the
// next one: the block of this one keeps the samples, the sampling frequency
// and the start its samples were acquired with.
TEST_F(IS_StateMachineIviScopeTest, AHorizontalChangeBeforeTheReadKeepsTheAcquisitionsTimeAxis)
{
    using HeldRead =
        HeldAtState<IS_StateMachineIviScopeLive, IS_StateMachineIviScopeLive::AcquisitionComplete>;
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    HeldRead machine(*scope);
    struct Change
    {
        const char* name;
        const char* value;
    };
    for (const Change& change :
         {Change{"samples", "500"}, Change{"timeWindow", "4e-6"}, Change{"trDelay", "2e-7"}}) {
        SCOPED_TRACE(change.name);
        ASSERT_TRUE(machine.WaitForRest(10000));
        const int32_t samples = scope->AttributeLong("samples", 0);
        const double frequency = scope->AttributeDouble("samplingFreq", 0);
        const double start = scope->AttributeDouble("trDelay", 0);
        machine.reached = false;
        machine.release = false;
        machine.hold = true;
        machine.Run(1);
        ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
        ASSERT_EQ(0, scope->SetAttributeValueText(QLatin1String(change.name), QLatin1String(change.value)));
        machine.release = true;
        ASSERT_TRUE(Finished(machine));
        ASSERT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
        const int32_t block = FilledBlock(*scope);
        ASSERT_GE(block, 0);
        const auto array = Array(*scope, 1);
        ASSERT_NE(nullptr, array);
        MVP_TraceDataReply::TraceMetaData::Image image{};
        std::memcpy(image.data(), array->SlotDescriptor(block), image.size());
        const auto meta = MVP_TraceDataReply::TraceMetaData::FromImage(image);
        EXPECT_EQ(samples, meta.nbrSamples);
        EXPECT_DOUBLE_EQ(frequency, meta.samplingFrequency);
        EXPECT_DOUBLE_EQ(start, MVP_LittleEndian::Double(array->SegmentHeader(0, block)) + meta.delay);
        ASSERT_TRUE(Pool(*scope)->Reset());
    }
}

TEST_F(IS_StateMachineIviScopeTest, LiveRunsEndAsTheirStatusesSay)
{
    struct Case
    {
        const char* name;
        const char* function;
        int32_t status;
        int32_t passingCalls;
    };
    // A warning of the status poll fails the wait; a failed fetch of the
    // second channel gives the block back, the first one read.
    for (const Case& c : {Case{"status warning", "IviScope_AcquisitionStatus", Warning, 0},
                          Case{"failed fetch", "IviScope_FetchWaveform", Failure, 1},
                          Case{"fetch warning", "IviScope_FetchWaveform", Warning, 0},
                          Case{"failed start", "IviScope_InitiateAcquisition", Failure, 0}}) {
        SCOPED_TRACE(c.name);
        IviSimulation::ClearFailures();
        IS_InstrumentIviScope* scope = Scope("Scope__0101");
        ASSERT_NE(nullptr, scope);
        // A first run prepares the pool.
        IS_StateMachineIviScopeLive& machine = Live(*scope, 1);
        ASSERT_TRUE(Finished(machine));
        ASSERT_TRUE(Pool(*scope)->Reset());
        Pool(*scope)->Enable();
        IviSimulation::SetFailure("Scope__0101", c.function, c.status, c.passingCalls, 1);
        machine.Run(1);
        ASSERT_TRUE(Finished(machine));
        EXPECT_EQ(c.status, ErrorStatus(machine));
        EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
        EXPECT_EQ(-1, FilledBlock(*scope));
        EXPECT_TRUE(Pool(*scope)->AllBlocksFree() || Pool(*scope)->StateOf(0) != 1);
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    }
}

// A start that fails after a run passes the error step, which gives back a
// block the machine holds: the block the run published is the reader's (a
// client's trace read) that holds it, and stays so.
TEST_F(IS_StateMachineIviScopeTest, AFailedStartLeavesTheBlockAReaderHoldsToIt)
{
    IviSimulation::ClearFailures();
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    IS_StateMachineIviScopeLive& machine = Live(*scope, 1);
    ASSERT_TRUE(Finished(machine));
    ASSERT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    const auto pool = Pool(*scope);
    ASSERT_NE(nullptr, pool);
    const int32_t held = pool->AcquireForRead(false);
    ASSERT_LE(0, held);
    IviSimulation::SetFailure("Scope__0101", "IviScope_InitiateAcquisition", Failure, 0, 1);
    machine.Run(1);
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(Failure, ErrorStatus(machine));
    EXPECT_EQ(IS_WaveformProducerConsumerBase::InUse, pool->StateOf(held));
    pool->ReleaseRead(held, false);
}

// The error step gives the machine's block back first. The release built
// the pool's name, a string that on a machine out of memory found none: its
// failure ended the step, and "Memory allocation failed!" took the place of
// the failure the step followed. The release allocates nothing; the failure
// keeps its status, no block stays in use and the next run goes through.
TEST_F(IS_StateMachineIviScopeTest, TheErrorStepGivesTheBlockBackWithoutAllocating)
{
    if (!counted_allocations::Available()) {
        GTEST_SKIP() << "allocations are counted through a sanitizer's allocator";
    }
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    struct Case
    {
        const char* name;
        CountedReleaseMaker make;
        const char* failing;
        int32_t mode;
    };
    const Case cases[] = {
        {"a live run whose start fails", CountedReleaseOn<IS_StateMachineIviScopeLive>(*scope),
         "IviScope_InitiateAcquisition", 1},
        {"a shot whose fetch fails", CountedReleaseOn<IS_StateMachineIviScopeSingleShot>(*scope, RunPath()),
         "IviScope_FetchWaveform", 5}};
    const auto clear = [this] {
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IviSimulation::ClearFailures();
        clear();
        IS_InstrumentServer::instance()->ClearReservedBytes();
        ReleaseCounts* counts = nullptr;
        const std::unique_ptr<IS_StateMachineBase> machine = c.make(counts);
        ASSERT_TRUE(Finished(*machine));
        IviSimulation::SetFailure("Scope__0101", c.failing, Failure, 0, 1);
        ASSERT_TRUE(machine->Run(c.mode).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*machine));
        ExpectTheFailureKeptAndNoBlockInUse(*machine, *counts, Failure,
                                            QString::number(scope->Identity().SerialNumber()));
        IviSimulation::ClearFailures();
        ExpectTheNextRunToGoThrough(*machine, c.mode, c.mode == 5, PatienceMs, clear);
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    }
}

// Requests given while the live scope ends a failed run (held as the error
// step begins, before the acquisition is aborted) end as their replies
// promised: a run told the run mode changed goes on in that mode, unless a
// stop follows it.
TEST_F(IS_StateMachineIviScopeTest, RequestsGivenAsAFailedRunEndsEndAsTheRepliesPromised)
{
    using HeldError = HeldAtState<IS_StateMachineIviScopeLive, IS_StateMachineBase::Error>;
    IviSimulation::ClearFailures();
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    HeldError machine(*scope);
    for (const LiveRequestSequence& sequence : LiveRequestSequence::All()) {
        SCOPED_TRACE(sequence.Name());
        ASSERT_TRUE(machine.WaitForRest(10000));
        machine.reached = false;
        machine.release = false;
        machine.hold = true;
        IviSimulation::SetFailure("Scope__0101", "IviScope_AcquisitionStatus", Failure, 0, 1);
        machine.Run(IS_StateMachineBase::NormalMode);
        ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
        const std::vector<QString> replies = sequence.GiveTo(machine);
        // The failed run alone ends idle.
        bool idle = true;
        int32_t mode = IS_StateMachineBase::NoCommand;
        SCOPED_TRACE(sequence.Follow(replies, idle, mode));
        const auto where = [&] {
            return testing::Message()
                   << "state " << machine.StateValue() << ", command " << machine.CommandValue();
        };
        const int32_t before = IviSimulation::Acquisitions("Scope__0101");
        machine.release = true;
        if (idle || mode == IS_StateMachineBase::SingleMode) {
            ASSERT_TRUE(Finished(machine)) << where();
            EXPECT_EQ(before + (idle ? 0 : 1), IviSimulation::Acquisitions("Scope__0101")) << where();
        } else {
            EXPECT_TRUE(Eventually([&] { return IviSimulation::Acquisitions("Scope__0101") > before + 1; }))
                << where();
            EXPECT_EQ(mode, machine.CommandValue()) << where();
            machine.RequestStop();
            ASSERT_TRUE(Finished(machine));
        }
        EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
    }
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

// An attribute access that runs out of memory inside the class driver's call
// (a client's read of a channel's full scale on the server's thread, a live
// run's read of the settings as it prepares) gives the session back as the failure
// passes: the attribute's hold kept would leave the other thread's
// LockSession waiting for ever, so the run's worker, or the next client,
// never went on.
TEST_F(IS_StateMachineIviScopeTest, AnAttributeReadOutOfMemoryGivesTheSessionBack)
{
    for (const bool inWorker : {false, true}) {
        SCOPED_TRACE(inWorker ? "in the live run's preparation" : "in a client's read");
        IS_StateMachineIviScopeLive* const live = LiveToPrepareAgain();
        ASSERT_NE(nullptr, live);
        IS_StateMachineIviScopeLive& machine = *live;
        IS_InstrumentIviScope* const scope = Scope("Scope__0101");
        const QThread* const thrower = inWorker ? &machine : QThread::currentThread();
        OutOfMemoryOnce outOfMemory("IviScope_GetAttributeViReal64", thrower);
        const std::atomic<bool>& thrown = outOfMemory.thrown;
        if (inWorker) {
            machine.Run(1);
            ASSERT_TRUE(Eventually([&] { return thrown.load(); }));
            ASSERT_TRUE(Finished(machine));
            EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), ErrorStatus(machine))
                << machine.ErrorProperty().toStdString();
        } else {
            EXPECT_THROW(scope->AttributeDouble("chFullScale", 1), std::bad_alloc);
            ASSERT_TRUE(thrown);
        }
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
        IviSimulation::SetCallHook(nullptr);
        // A run from the other thread takes the session and acquires.
        machine.Run(1);
        ASSERT_TRUE(Finished(machine));
        EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
        EXPECT_LE(0, FilledBlock(*scope));
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    }
}

// A scope's own operation that runs out of memory inside a class-driver call
// it makes under its session (the sample rate's write, the acquisition
// settings a front-panel change applies) gives the session back as the
// failure passes, so the live run given next takes it and acquires.
TEST_F(IS_StateMachineIviScopeTest, AScopeOperationOutOfMemoryGivesTheSessionBack)
{
    struct Case
    {
        const char* name;
        const char* call;
        std::function<void(IS_InstrumentIviScope&)> operation;
    };
    const Case cases[] = {
        {"sample rate", "IviScope_ActualRecordLength",
         [](IS_InstrumentIviScope& scope) {
             scope.SetChannelAttribute(0, "samplingFreq", 1.0e9, Z_String());
         }},
        {"acquisition settings", "IviScope_ConfigureTriggerModifier",
         [](IS_InstrumentIviScope& scope) { scope.ConfigureAcquisitionSettings(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IS_StateMachineIviScopeLive* const live = LiveToPrepareAgain();
        ASSERT_NE(nullptr, live);
        IS_InstrumentIviScope* const scope = Scope("Scope__0101");
        const QThread* const client = QThread::currentThread();
        OutOfMemoryOnce outOfMemory(c.call, client);
        const std::atomic<bool>& thrown = outOfMemory.thrown;
        EXPECT_THROW(c.operation(*scope), std::bad_alloc);
        ASSERT_TRUE(thrown);
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
        IviSimulation::SetCallHook(nullptr);
        live->Run(1);
        ASSERT_TRUE(Finished(*live));
        EXPECT_EQ(0, ErrorStatus(*live)) << live->ErrorProperty().toStdString();
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    }
}

// A scope accessor that runs out of memory inside the class-driver or SCPI
// call it makes under the session (a client's write of a channel's coupling
// or enable, a read of a channel's enable, of the trigger source, the sample
// rate or mode, a connector's name, the trigger class, a Tektronix scope's
// query) gives the session back as the failure passes: a hold kept would
// leave every other thread's LockSession waiting for ever.
TEST_F(IS_StateMachineIviScopeTest, AnAccessorOutOfMemoryGivesTheSessionBack)
{
    struct Case
    {
        const char* scope;
        const char* call;
        std::function<void(IS_InstrumentIviScope&)> operation;
    };
    const Case cases[] = {
        {"Scope__0101", "IviScope_SetAttributeViInt32",
         [](IS_InstrumentIviScope& scope) { scope.SetChannelAttribute(1, "chCoupling", 1.0, "DC"); }},
        {"Scope__0101", "IviScope_SetAttributeViBoolean",
         [](IS_InstrumentIviScope& scope) { scope.SetChannelAttribute(1, "channelEnable", 1.0, "enabled"); }},
        {"Scope__0101", "IviScope_GetAttributeViBoolean",
         [](IS_InstrumentIviScope& scope) { scope.ChannelAttributeValueText("channelEnable", 1); }},
        {"Scope__0101", "IviScope_GetAttributeViString",
         [](IS_InstrumentIviScope& scope) { scope.ChannelAttributeValueText("trSrcEnabled", 1); }},
        {"Scope__0101", "IviScope_SampleRate",
         [](IS_InstrumentIviScope& scope) { scope.AttributeDouble("samplingFreq", 0); }},
        {"Scope__0101", "IviScope_SampleMode",
         [](IS_InstrumentIviScope& scope) {
             scope.ChannelAttributeValueText("IVISCOPE_ATTR_SAMPLE_MODE", 0);
         }},
        {"Scope__0101", "IviScope_GetChannelName",
         [](IS_InstrumentIviScope& scope) { scope.ChannelAttributeValueText("chConnectorName", 1); }},
        {"Scope__0101", "IviScope_GetAttributeViInt32",
         [](IS_InstrumentIviScope& scope) { scope.ChannelAttributeValueText("trClass", 0); }},
        {"Tek__0303", "Ivi_WriteInstrData",
         [](IS_InstrumentIviScope& scope) { scope.AttributeDouble("samples", 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scope << ", out of memory in " << c.call);
        IS_InstrumentIviScope* const scope = Scope(c.scope);
        ASSERT_NE(nullptr, scope);
        // Each case's own hold: one kept by a case before stays counted.
        const int32_t before = IviSimulation::LockDepth(c.scope);
        OutOfMemoryOnce outOfMemory(c.call, QThread::currentThread());
        EXPECT_THROW(c.operation(*scope), std::bad_alloc);
        EXPECT_TRUE(outOfMemory.thrown);
        EXPECT_EQ(before, IviSimulation::LockDepth(c.scope));
    }
    for (const char* name : {"Scope__0101", "Tek__0303"}) {
        EXPECT_EQ(0, IviSimulation::LockDepth(name)) << name;
    }
}

// A live read that runs out of memory (inside the fetch of a channel) fails
// the run as one that answers a failure, and gives back the block it was
// filling: left in use by a read that is gone, the block would hold every
// later stop of the pool, and the next run on another record length could
// not prepare its arrays.
TEST_F(IS_StateMachineIviScopeTest, ALiveReadOutOfMemoryGivesItsBlockBack)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    IS_StateMachineIviScopeLive& machine = Live(*scope, 1);
    ASSERT_TRUE(Finished(machine));
    const auto pool = Pool(*scope);
    ASSERT_NE(nullptr, pool);
    OutOfMemoryOnce outOfMemory("IviScope_FetchWaveform", &machine);
    const std::atomic<bool>& thrown = outOfMemory.thrown;
    machine.Run(1);
    ASSERT_TRUE(Eventually([&] { return thrown.load(); }));
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), ErrorStatus(machine))
        << machine.ErrorProperty().toStdString();
    for (int32_t block = 0; block < pool->BlockCount(); ++block) {
        EXPECT_NE(IS_WaveformProducerConsumerBase::InUse, pool->StateOf(block)) << block;
    }
    EXPECT_TRUE(pool->Reset());
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

// A step that runs out of memory while it holds the scope's session (inside
// each class-driver call a machine makes under its LockSession) fails as one
// that answers a failure, and gives the session back on its way: a hold its
// worker kept would leave every other thread's LockSession (the server's
// attribute reads, a detection's close) waiting for ever.
TEST_F(IS_StateMachineIviScopeTest, AStepOutOfMemoryInsideTheSessionLockGivesTheSessionBack)
{
    struct Case
    {
        int32_t mode;
        const char* call;
    };
    const Case cases[] = {{5, "IviScope_AcquisitionStatus"},  {5, "IviScope_ActualRecordLength"},
                          {5, "IviScope_FetchWaveform"},      {1, "IviScope_InitiateAcquisition"},
                          {1, "IviScope_ActualRecordLength"}, {1, "IviScope_AcquisitionStatus"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", out of memory in " << c.call);
        IviSimulation::ClearFailures();
        IS_InstrumentIviScope* scope = Scope("Scope__0101");
        ASSERT_NE(nullptr, scope);
        IS_StateMachineBase* machine = nullptr;
        if (c.mode == 5) {
            ASSERT_TRUE(scope->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
            machine = scope->ActiveStateMachine();
        } else {
            machine = &Live(*scope, c.mode);
            // A first run prepares the pool; the next prepares again.
            ASSERT_TRUE(Finished(*machine));
            ASSERT_TRUE(Pool(*scope)->Reset());
        }
        OutOfMemoryOnce outOfMemory(c.call, machine);
        const std::atomic<bool>& thrown = outOfMemory.thrown;
        if (c.mode == 5) {
            Shoot(*scope, c.mode);
        } else {
            machine->Run(c.mode);
        }
        ASSERT_TRUE(Eventually([&] { return thrown.load(); }));
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), ErrorStatus(*machine))
            << machine->ErrorProperty().toStdString();
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
        IviSimulation::SetCallHook(nullptr);
        if (c.mode == 5) {
            machine->Unlock();
            ASSERT_TRUE(Finished(*machine));
        }
    }
}

TEST_F(IS_StateMachineIviScopeTest, ARecordLengthChangeReallocatesAndFewBufferBlocksStillGiveTwo)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    ASSERT_EQ(0, scope->SetChannelAttribute(0, "nbBufferBlocks", 1, Z_String()));
    ASSERT_EQ(0, scope->SetChannelAttribute(0, "dataFormat", 16, Z_String()));
    for (const int32_t points : {1000, 500, 2000}) {
        SCOPED_TRACE(points);
        ASSERT_EQ(0, scope->SetChannelAttribute(0, "samples", points, Z_String()));
        // Two acquisitions: the second writes block 1. The third starts only
        // once the second was published; block 1 is the first filled block
        // only while a later acquisition writes block 0, too short a time to
        // be seen when the machine shares one core with the test.
        const int32_t before = IviSimulation::Acquisitions("Scope__0101");
        IS_StateMachineIviScopeLive& machine = Live(*scope, 2);
        ASSERT_TRUE(Eventually([&] {
            const auto pool = Pool(*scope);
            const int32_t second = pool ? pool->StateOf(1) : -1;
            return IviSimulation::Acquisitions("Scope__0101") >= before + 3 &&
                   (second == IS_WaveformProducerConsumerBase::Filled ||
                    second == IS_WaveformProducerConsumerBase::InUse);
        }));
        machine.RequestStop();
        ASSERT_TRUE(Finished(machine));
        EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
        EXPECT_EQ(points, machine.Readout().RecordLength());
        const auto array = Array(*scope, 1);
        ASSERT_NE(nullptr, array);
        EXPECT_GE(array->SlotCount(), 2);
        EXPECT_GE(array->DataSize(), static_cast<uint64_t>(points) * 2);
        EXPECT_EQ(points, array->DataDescriptor().nbrReturnedSamples);
        IviSimulation::ClearTranscript("Scope__0101");
    }
}

// A preparation that finds no memory for a channel's array gives back the
// memory of the channel arrays: it unregisters them, and arrays the
// read-out still held would keep their blocks taken for nothing, the
// memory a later layout needs for its own arrays.
TEST_F(IS_StateMachineIviScopeTest, APreparationWithoutMemoryGivesTheArraysMemoryBack)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    ASSERT_EQ(nullptr, Array(*scope, 1));
    const IS_MemoryAllocator& allocator = IS_MemoryManager::instance()->Allocator();
    const uint64_t before = allocator.AllocatedBytes();
    IS_StateMachineIviScopeLive& machine = Live(*scope, 1);
    ASSERT_TRUE(Finished(machine));
    ASSERT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    ASSERT_LT(before, allocator.AllocatedBytes());

    // A longer record, which no array of the last layout holds.
    ASSERT_EQ(0, scope->SetChannelAttribute(0, "samples", 2000, Z_String()));
    {
        const ArrayAllocationCeiling noMemory(0);
        machine.Run(1);
        ASSERT_TRUE(Finished(machine));
        EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), ErrorStatus(machine))
            << machine.ErrorProperty().toStdString();
        EXPECT_EQ(nullptr, machine.Readout().Waveform(1));
        EXPECT_EQ(nullptr, Array(*scope, 1));
        EXPECT_EQ(before, allocator.AllocatedBytes());
    }
    // With memory back, the next run prepares its arrays again.
    machine.Run(1);
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    EXPECT_NE(nullptr, Array(*scope, 1));
}

TEST_F(IS_StateMachineIviScopeTest, AStopAbortsARunningAcquisitionAndAStoppedPoolStartsOver)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {0});
    IS_StateMachineIviScopeLive& machine = Live(*scope, 2);
    ASSERT_TRUE(Eventually([] { return IviSimulation::StatusPolls("Scope__0101") > 3; }));
    // The pool stopped under the run: the next completion finds no block.
    ASSERT_TRUE(Pool(*scope)->Reset());
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {1});
    ASSERT_TRUE(Eventually([&] { return Pool(*scope)->IsEnabled() && FilledBlock(*scope) >= 0; }));
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine.CommandValue());
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {0});
    const int32_t polls = IviSimulation::StatusPolls("Scope__0101");
    ASSERT_TRUE(Eventually([&] { return IviSimulation::StatusPolls("Scope__0101") > polls + 3; }));
    IviSimulation::ClearTranscript("Scope__0101");
    machine.RequestStop();
    ASSERT_TRUE(Finished(machine));
    EXPECT_TRUE(Called("Scope__0101", "IviScope_Abort"));
    EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
    EXPECT_EQ(0, ErrorStatus(machine));
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

// A stop of the pool that gave up while a client read a block (the
// auto-store's start, after its drain's time) leaves the pool stopped with
// the block filled once the client lets it go: the run starts over as for a
// pool stopped free, instead of asking the stopped pool for a block for
// ever while the scope's traces stay still.
TEST_F(IS_StateMachineIviScopeTest, APoolWhoseStopGaveUpUnderTheRunStartsOver)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {1});
    IS_StateMachineIviScopeLive& machine = Live(*scope, 2);
    // Past the first starts, which prepare for the settings the scope
    // itself gave.
    ASSERT_TRUE(Eventually([&] { return scope->AcquisitionCount() >= 5; }));
    // The next acquisition waits for its trigger while the pool is stopped.
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {0});
    const int32_t polls = IviSimulation::StatusPolls("Scope__0101");
    ASSERT_TRUE(Eventually([&] { return IviSimulation::StatusPolls("Scope__0101") > polls + 3; }));
    const auto pool = Pool(*scope);
    ASSERT_NE(nullptr, pool);
    const int32_t held = pool->AcquireForRead(false);
    ASSERT_GE(held, 0);
    EXPECT_FALSE(pool->Reset());
    pool->ReleaseRead(held, false);
    const int32_t count = scope->AcquisitionCount();
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {1});
    EXPECT_TRUE(Eventually([&] {
        const auto now = Pool(*scope);
        return now != nullptr && now->IsEnabled() && scope->AcquisitionCount() > count + 2;
    })) << "state "
        << machine.StateName(IS_StateMachineBase::CurrentState).toStdString();
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine.CommandValue());
    machine.RequestStop();
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

// A stop asked for while the machine aborts the scope to start over from a
// pool stopped under the run ends the run: the start over must not
// acquire again after the client was told "Stopped".
TEST_F(IS_StateMachineIviScopeTest, AStopWhileAStoppedPoolStartsOverEndsTheRun)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {0});
    IS_StateMachineIviScopeLive& machine = Live(*scope, 2);
    ASSERT_TRUE(Eventually([] { return IviSimulation::StatusPolls("Scope__0101") > 3; }));
    std::atomic<bool> stopped{false};
    IviSimulation::SetCallHook([&](const char* function, uint32_t) {
        if (std::strcmp(function, "IviScope_Abort") == 0 && !stopped.exchange(true)) {
            machine.RequestStop();
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhook(&stopped,
                                                        [](void*) { IviSimulation::SetCallHook(nullptr); });
    // The next completion finds no block and starts the run over.
    ASSERT_TRUE(Pool(*scope)->Reset());
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {1});
    ASSERT_TRUE(Eventually([&] { return stopped.load(); }));
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
    const int32_t polls = IviSimulation::StatusPolls("Scope__0101");
    QThread::msleep(100);
    EXPECT_EQ(polls, IviSimulation::StatusPolls("Scope__0101"));
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

// A stop asked for before the next start, followed by a settings change
// (the auto-store stops its instrument and then switches itself off), ends
// the run at that start: the read-out is not prepared again for an
// acquisition that is aborted unread, so the stopped scope's pool still
// serves the last acquisition read under its trace. The next run prepares
// for the settings written meanwhile; a run asked for before the start
// withdraws the stop and goes on prepared.
TEST_F(IS_StateMachineIviScopeTest, AStopBeforeAStartWithChangedSettingsKeepsTheLastAcquisitionReadable)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    ASSERT_EQ(0, scope->SetChannelAttribute(0, "samples", 1000, Z_String()));
    const auto servedSamples = [&] {
        return InstrumentMemory::ServedSamples(scope->Identity().SerialNumber(), 1);
    };
    const std::unique_ptr<Z_Property> shorter = Z_Property::FromText("[samples=500]");
    ASSERT_NE(nullptr, shorter);
    HeldStart<IS_StateMachineIviScopeLive> machine(*scope);
    ASSERT_TRUE(machine.WaitForRest(10000));
    machine.Run(2);
    ASSERT_TRUE(Eventually([&] { return servedSamples() > 0; }));
    // The stop and the write come before the next start.
    machine.HoldNextStart();
    ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
    const int32_t before = servedSamples();
    ASSERT_LT(0, before);
    machine.RequestStop();
    ASSERT_TRUE(scope->ConfigureFromPropertyLocked(*shorter).startsWith(QStringLiteral("[info=")));
    machine.release = true;
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(IS_StateMachineBase::NoCommand, machine.CommandValue());
    EXPECT_EQ(before, servedSamples()) << "the stopped scope serves no acquisition";
    machine.Run(2);
    EXPECT_TRUE(Eventually([&] { return servedSamples() == 500; })) << servedSamples();
    // A run asked for before the start withdraws the stop: the run goes on,
    // prepared for the settings written.
    const std::unique_ptr<Z_Property> longer = Z_Property::FromText("[samples=1000]");
    ASSERT_NE(nullptr, longer);
    machine.HoldNextStart();
    ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
    machine.RequestStop();
    ASSERT_TRUE(scope->ConfigureFromPropertyLocked(*longer).startsWith(QStringLiteral("[info=")));
    EXPECT_TRUE(machine.Run(2).contains(QLatin1String("Run mode changed")));
    machine.release = true;
    EXPECT_TRUE(Eventually([&] { return servedSamples() == 1000; })) << servedSamples();
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine.CommandValue());
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    machine.RequestStop();
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

// A run given after a stop that the running machine has not acted on yet
// (here: while it polls the acquisition status) is answered "Run mode
// changed": the acquisitions must go on in that mode.
TEST_F(IS_StateMachineIviScopeTest, ARunAfterAStopNotYetSeenGoesOn)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {0});
    IS_StateMachineIviScopeLive& machine = Live(*scope, 2);
    ASSERT_TRUE(Eventually([] { return IviSimulation::StatusPolls("Scope__0101") > 3; }));
    std::atomic<bool> asked{false};
    std::atomic<bool> answered{false};
    QString reply;
    IviSimulation::SetCallHook([&](const char* function, uint32_t) {
        if (std::strcmp(function, "IviScope_AcquisitionStatus") == 0 && !asked.exchange(true)) {
            machine.RequestStop();
            reply = machine.Run(3);
            answered = true;
        }
    });
    ASSERT_TRUE(Eventually([&] { return answered.load(); }));
    IviSimulation::SetCallHook(nullptr);
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run mode changed to (Auto Mode)\"]]"), reply);
    const int32_t polls = IviSimulation::StatusPolls("Scope__0101");
    EXPECT_TRUE(Eventually([&] { return IviSimulation::StatusPolls("Scope__0101") > polls + 3; }));
    EXPECT_EQ(IS_StateMachineBase::AutoMode, machine.CommandValue());
    machine.RequestStop();
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

// A run given as a request the live scope does not serve ends (here: held
// as the machine goes idle) is answered "Running": it must go on instead of
// ending with the request before.
TEST_F(IS_StateMachineIviScopeTest, ARunGivenAsAnUnservedRequestEndsGoesOn)
{
    class HeldIdle : public IS_StateMachineIviScopeLive, public StepLatch
    {
    public:
        using IS_StateMachineIviScopeLive::IS_StateMachineIviScopeLive;

        int32_t SetIdle() override
        {
            Pass();
            return IS_StateMachineIviScopeLive::SetIdle();
        }
    };
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {0});
    HeldIdle machine(*scope);
    ASSERT_TRUE(machine.WaitForRest(10000));
    machine.hold = true;
    machine.Run(4);
    // The run is given inside SetIdle when the read mode ends through it,
    // else once the machine rests.
    ASSERT_TRUE(Eventually([&] {
        return machine.reached.load() || (machine.StateValue() == IS_StateMachineBase::Idle &&
                                          machine.CommandValue() == IS_StateMachineBase::NoCommand);
    }));
    EXPECT_TRUE(machine.Run(2).contains(QLatin1String("Normal Mode")));
    machine.release = true;
    const int32_t polls = IviSimulation::StatusPolls("Scope__0101");
    EXPECT_TRUE(Eventually([&] { return IviSimulation::StatusPolls("Scope__0101") > polls + 3; }))
        << "state " << machine.StateValue() << ", command " << machine.CommandValue();
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine.CommandValue());
    machine.RequestStop();
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

// Requests given while the live scope reads the temperature (held as the
// reading's step begins) end as they were answered: a single run asked for
// during a reading from idle is still to be made, the reading after a
// single run's acquisition ends that run, and a stop given during a normal
// run's reading starts no acquisition after the client was told "Stopped".
TEST_F(IS_StateMachineIviScopeTest, RequestsGivenWhileTheTemperatureIsReadEndAsAnswered)
{
    using HeldReading =
        HeldAtState<IS_StateMachineIviScopeLive, IS_StateMachineIviScopeLive::ReadingTemperature>;
    struct Case
    {
        const char* name;
        std::function<QString(IS_StateMachineBase&)> start;
        std::function<QString(IS_StateMachineBase&)> during;
        const char* answered;
        // The acquisitions made from the request given during the reading.
        int32_t made;
    };
    const Case cases[] = {
        {"a single run during a reading from idle",
         [](IS_StateMachineBase& m) { return m.UpdateTemperature(); },
         [](IS_StateMachineBase& m) { return m.Run(1); }, "(Single Mode)", 1},
        {"the reading after a single run", [](IS_StateMachineBase& m) { return m.Run(1); },
         [](IS_StateMachineBase&) { return QStringLiteral("nothing"); }, "nothing", 0},
        {"a stop during a normal run's reading", [](IS_StateMachineBase& m) { return m.Run(2); },
         [](IS_StateMachineBase& m) { return m.RequestStop(); }, "Stopped", 0},
    };
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    HeldReading machine(*scope);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(machine.WaitForRest(10000));
        machine.reached = false;
        machine.release = false;
        machine.hold = true;
        test.start(machine);
        ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
        const int32_t before = IviSimulation::Acquisitions("Scope__0101");
        const QString reply = test.during(machine);
        EXPECT_TRUE(reply.contains(QLatin1String(test.answered))) << reply.toStdString();
        machine.release = true;
        ASSERT_TRUE(Finished(machine))
            << "state " << machine.StateValue() << ", command " << machine.CommandValue();
        QThread::msleep(50);
        EXPECT_EQ(before + test.made, IviSimulation::Acquisitions("Scope__0101"));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine.CommandValue());
        EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
        EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    }
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

// A shot between two live runs takes the channel arrays with a block count
// of its own: the live run after it fills the arrays that clients find.
TEST_F(IS_StateMachineIviScopeTest, ALiveRunAfterAShotFillsTheArraysClientsFind)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    ASSERT_EQ(0, scope->SetChannelAttribute(0, "nbBufferBlocks", 4, Z_String()));
    ASSERT_EQ(0, scope->SetChannelAttribute(0, "dataFormat", 64, Z_String()));
    IS_StateMachineIviScopeLive& live = Live(*scope, 1);
    ASSERT_TRUE(Finished(live));
    ASSERT_EQ(0, ErrorStatus(live)) << live.ErrorProperty().toStdString();
    IS_StateMachineBase* shot = Shoot(*scope, 5);
    ASSERT_NE(nullptr, shot);
    ASSERT_TRUE(Finished(*shot));
    ASSERT_EQ(0, ErrorStatus(*shot)) << shot->ErrorProperty().toStdString();
    EXPECT_TRUE(shot->Unlock().startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(Finished(*shot));
    Live(*scope, 1);
    ASSERT_TRUE(Finished(live));
    ASSERT_EQ(0, ErrorStatus(live)) << live.ErrorProperty().toStdString();
    const int32_t block = FilledBlock(*scope);
    ASSERT_GE(block, 0);
    for (int32_t channel = 1; channel <= 2; ++channel) {
        SCOPED_TRACE(channel);
        const auto [array, volts] = Published(*scope, channel);
        ASSERT_TRUE(array != nullptr && !volts.empty());
        EXPECT_EQ(array.get(), live.Readout().Waveform(channel));
        EXPECT_EQ(0, std::memcmp(volts.data(), array->Data(0, block), volts.size() * sizeof(double)));
    }
}

// Requests the scope does not serve end at once and change nothing.
TEST_F(IS_StateMachineIviScopeTest, UnservedRequestsEndWithoutWork)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    IS_StateMachineIviScopeLive& live = *scope->LiveMachine();
    IS_StateMachineIviScopeSingleShot& shot = *scope->SingleShotMachine();
    const QString notImplemented = IS_StateMachineIviScopeLive::NotImplemented();
    EXPECT_TRUE(notImplemented.contains(QStringLiteral("Not implemented")));
    EXPECT_EQ(notImplemented, live.Calibrate(false));
    EXPECT_EQ(notImplemented, live.InstrumentFinder(3));
    EXPECT_EQ(notImplemented, shot.Calibrate(true));
    EXPECT_TRUE(shot.InstrumentFinder(3).startsWith(QStringLiteral("[warning=")));
    EXPECT_EQ(0, live.CommandValue());
    EXPECT_EQ(0, shot.CommandValue());
    const int32_t acquisitions = IviSimulation::Acquisitions("Scope__0101");
    Live(*scope, 4);
    ASSERT_TRUE(Finished(live));
    EXPECT_EQ(IS_StateMachineBase::Idle, live.StateValue());
    EXPECT_EQ(acquisitions, IviSimulation::Acquisitions("Scope__0101"));
    EXPECT_EQ(0, ErrorStatus(live));
}

TEST_F(IS_StateMachineIviScopeTest, AShotWritesAndComparesBothFilesAndStaysLockedUntilUnlock)
{
    for (const char* name : {"Scope__0101", "Tek__0303"}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        const QString serial = QString::number(scope->Identity().SerialNumber());
        IviSimulation::ClearTranscript(name);
        IS_StateMachineBase* machine = Shoot(*scope, 5);
        ASSERT_NE(nullptr, machine);
        ASSERT_TRUE(Finished(*machine));
        ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        const QString destination = DataFile(RunPath());
        const QString local = DataFile(TempPath());
        ASSERT_FALSE(destination.isEmpty());
        ASSERT_FALSE(local.isEmpty());
        EXPECT_EQ(FileContents(destination), FileContents(local));
        EXPECT_TRUE(
            QFile::exists(QDir(RunPath()).filePath(QStringLiteral("InstrConf_%1.MvConfig").arg(serial))));
        EXPECT_TRUE(
            QFile::exists(QDir(RunPath()).filePath(QStringLiteral("InstrRecoveryInfo_%1.txt").arg(serial))));
        EXPECT_TRUE(Called(name, "IviScope_ConfigureAcquisitionType 0"));
        EXPECT_TRUE(machine->IsLocked());
        EXPECT_TRUE(machine->IsProtected());
        const bool tek = std::string(name) == "Tek__0303";
        const std::vector<std::string> commands = IviSimulation::Commands(name);
        const auto sent = [&commands](const std::string& command) {
            return std::find(commands.begin(), commands.end(), command) != commands.end();
        };
        EXPECT_EQ(tek, sent("SAV:WAVE:FILEF INTERN"));
        EXPECT_EQ(tek, sent("SAV:WAVE CH1,REF1"));
        EXPECT_EQ(tek, sent("SAV:WAVE CH2,REF2"));
        if (tek) {
            EXPECT_EQ((std::vector<int32_t>{1, 2}), IviSimulation::References(name));
            const std::vector<std::string> files = IviSimulation::Files(name);
            const std::string base = QFileInfo(destination).completeBaseName().toStdString();
            EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& file) {
                return file.find(base + "_CH1.wfm") != std::string::npos;
            })) << base;
        }
        // Unlock sends nothing to the scope.
        IviSimulation::ClearTranscript(name);
        EXPECT_TRUE(machine->Unlock().startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*machine));
        EXPECT_FALSE(machine->IsLocked());
        EXPECT_FALSE(machine->IsProtected());
        EXPECT_TRUE(IviSimulation::Commands(name).empty());
        EXPECT_FALSE(Called(name, "IviScope_Abort"));
        EXPECT_FALSE(Called(name, "IviScope_Initiate"));

        // Read mode reads what the scope holds into both files again.
        QFile::remove(destination);
        QFile::remove(local);
        machine = Shoot(*scope, 4);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        ASSERT_FALSE(DataFile(RunPath()).isEmpty());
        EXPECT_EQ(FileContents(DataFile(RunPath())), FileContents(DataFile(TempPath())));
        EXPECT_EQ(0, IviSimulation::LockDepth(name));
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
    }
}

// A scope goes (its instrument destroyed, as the server's instruments go
// at a restart or the exit) while one of its machines is inside a call of
// the class driver: a live run polling or fetching, an armed shot polling
// or arming again after an outside abort. The teardown waits for the call
// and ends in bounded time, leaves no session lock held and closes the
// scope.
TEST_F(IS_StateMachineIviScopeTest, AScopeGoesWhileAMachineIsInsideADriverCall)
{
    struct Case
    {
        const char* call;
        int32_t mode;
        int32_t status;
    };
    const Case cases[] = {{"IviScope_AcquisitionStatus", 2, 0},
                          {"IviScope_FetchWaveform", 2, 1},
                          {"IviScope_AcquisitionStatus", 5, 0},
                          {"IviScope_InitiateAcquisition", 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " held in " << c.call);
        IS_InstrumentIviScope* scope = Scope("Scope__0101");
        ASSERT_NE(nullptr, scope);
        IviSimulation::SetAcquisitionStatuses("Scope__0101", {c.status});
        IS_StateMachineBase* machine = nullptr;
        if (c.mode == 5) {
            machine = Shoot(*scope, 5);
            ASSERT_NE(nullptr, machine);
            ASSERT_TRUE(
                Eventually([&] { return machine->StateValue() == IS_StateMachineBase::AcquisitionRunning; }));
        } else {
            machine = &Live(*scope, c.mode);
        }
        std::atomic<bool> inside{false};
        std::atomic<bool> closed{false};
        IviSimulation::SetCallHook([&](const char* function, uint32_t) {
            if (std::strcmp(function, c.call) == 0 && !inside.exchange(true)) {
                QThread::msleep(300);
            }
            closed = closed || std::strcmp(function, "IviScope_close") == 0;
        });
        const std::unique_ptr<void, void (*)(void*)> unhook(
            &inside, [](void*) { IviSimulation::SetCallHook(nullptr); });
        if (std::strcmp(c.call, "IviScope_InitiateAcquisition") == 0) {
            // An outside abort: the armed shot arms the scope again.
            ASSERT_EQ(0, scope->ConfigureAcquisitionSettings());
        }
        ASSERT_TRUE(Eventually([&] { return inside.load(); }));
        QElapsedTimer timer;
        timer.start();
        list.TakeAll();
        EXPECT_GT(5000, timer.elapsed());
        IviSimulation::SetCallHook(nullptr);
        EXPECT_TRUE(closed);
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    }
}

// The server's instruments go (a restart, the exit) as ClearInstruments ends
// them: the scope is stopped, then deleted. An armed shot's stop may then be
// under way in the shot's worker, which aborts the scope through the
// instrument and so reads the instrument's owner of the shot machine: that
// must not be let go (written) before the worker has ended. Seen by
// ThreadSanitizer; each scope kind deletes its machines in its own
// destructor.
TEST_F(IS_StateMachineIviScopeTest, AScopeStoppedAndDeletedWhileItsArmedShotStopsEndsTheShotFirst)
{
    for (const char* name : {"Scope__0101", "Vornell__0202", "Tek__0303"}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        IviSimulation::SetAcquisitionStatuses(name, {0});
        IS_StateMachineBase* const shot = Shoot(*scope, 5);
        ASSERT_NE(nullptr, shot);
        ASSERT_TRUE(
            Eventually([&] { return shot->StateValue() == IS_StateMachineBase::AcquisitionRunning; }));
        // The shot's own thread is the machine: only there is the machine
        // read, and only while it lives.
        QThread* const worker = shot;
        std::atomic<bool> held{false};
        std::atomic<int32_t> aborts{0};
        IviSimulation::SetCallHook([&](const char* function, uint32_t) {
            if (QThread::currentThread() != worker) {
                return;
            }
            if (std::strcmp(function, "IviScope_Abort") == 0) {
                ++aborts;
            }
            // Inside the stop: the command ended, the scope not yet aborted.
            if (std::strcmp(function, "IviScope_LockSession") == 0 && shot->CommandValue() == 0 &&
                shot->StateValue() == IS_StateMachineBase::AcquisitionRunning && !held.exchange(true)) {
                QThread::msleep(300);
            }
        });
        const std::unique_ptr<void, void (*)(void*)> unhook(
            &held, [](void*) { IviSimulation::SetCallHook(nullptr); });
        scope->Stop();
        ASSERT_TRUE(Eventually([&] { return held.load(); }));
        QElapsedTimer timer;
        timer.start();
        list.TakeAll();
        EXPECT_GT(5000, timer.elapsed());
        IviSimulation::SetCallHook(nullptr);
        EXPECT_EQ(1, aborts.load());
        EXPECT_EQ(0, IviSimulation::LockDepth(name));
        EXPECT_EQ(0, IviSimulation::OpenSessions());
    }
}

// The states the machine was in at its class-driver calls, each once in
// order: a shot runs 1, 8 ... 13 (14 for the Tektronix's own files), a read
// 1, 16, 5, 13; the saves and the comparison call nothing.
// A scope goes while its shot is read after the trigger, at the first
// reading or at the second: the worker ends once both files of the shot are
// written whole and equal.
TEST_F(IS_StateMachineIviScopeTest, AShotReadWhenItsScopeGoesIsSavedWhole)
{
    for (const int32_t heldFetch : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "fetch " << heldFetch << " held");
        IS_InstrumentIviScope* scope = Scope("Scope__0101");
        ASSERT_NE(nullptr, scope);
        IviSimulation::SetAcquisitionStatuses("Scope__0101", {1});
        std::atomic<int32_t> fetches{0};
        IviSimulation::SetCallHook([&](const char* function, uint32_t) {
            if (std::strcmp(function, "IviScope_FetchWaveform") == 0 && ++fetches == heldFetch) {
                QThread::msleep(300);
            }
        });
        const std::unique_ptr<void, void (*)(void*)> unhook(
            &fetches, [](void*) { IviSimulation::SetCallHook(nullptr); });
        ASSERT_NE(nullptr, Shoot(*scope, 5));
        ASSERT_TRUE(Eventually([&] { return fetches.load() >= heldFetch; }));
        list.TakeAll();
        IviSimulation::SetCallHook(nullptr);
        const QString destination = DataFile(RunPath());
        ASSERT_FALSE(destination.isEmpty());
        EXPECT_EQ(FileContents(destination), FileContents(DataFile(TempPath())));
        EXPECT_LT(1000, FileContents(destination).size());
        QFile::remove(destination);
        QFile::remove(DataFile(TempPath()));
    }
}

TEST_F(IS_StateMachineIviScopeTest, ShotsAndReadsPassThroughTheirStates)
{
    struct Case
    {
        const char* scope;
        int32_t mode;
        std::vector<int32_t> states;
    };
    const std::vector<Case> cases = {{"Scope__0101", 5, {1, 8, 9, 10, 11, 5, 13}},
                                     {"Scope__0101", 4, {1, 16, 5, 13}},
                                     {"Tek__0303", 5, {1, 8, 9, 10, 11, 5, 13, 14}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scope << " mode " << c.mode);
        IS_InstrumentIviScope* scope = Scope(c.scope);
        ASSERT_NE(nullptr, scope);
        ASSERT_TRUE(scope->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
        IS_StateMachineBase* machine = scope->ActiveStateMachine();
        ASSERT_TRUE(machine->WaitForRest(PatienceMs));
        const uint32_t session = IviSimulation::Session(c.scope);
        std::mutex mutex;
        std::vector<int32_t> states;
        IviSimulation::SetCallHook([&](const char*, uint32_t called) {
            if (called != session && called != scope->SpecificSession()) {
                return;
            }
            const int32_t state = machine->StateValue();
            const std::lock_guard lock(mutex);
            if (states.empty() || states.back() != state) {
                states.push_back(state);
            }
        });
        Shoot(*scope, c.mode);
        const bool finished = Finished(*machine);
        IviSimulation::SetCallHook(nullptr);
        ASSERT_TRUE(finished);
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(c.states, states);
        machine->Unlock();
        ASSERT_TRUE(Finished(*machine));
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
    }
}

TEST_F(IS_StateMachineIviScopeTest, AShotFailsAtEachCheck)
{
    struct Case
    {
        const char* name;
        const char* scope;
        std::vector<int32_t> statuses;
        int32_t status;
    };
    // A real scope complete at the arm check was triggered too early; a
    // simulating one always reads armed.
    const std::vector<Case> cases = {
        {"real scope complete at once", "Real__0505", {}, IS_Status::UnexpectedTrigger},
        {"real scope running at the arm check", "Real__0505", {0, 1}, 0},
        {"simulating scope complete at once", "Scope__0101", {}, 0},
        {"a disk-space hold under the minimum", "Scope__0101", {}, IS_Status::NoDiskSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IS_InstrumentIviScope* scope = Scope(c.scope);
        ASSERT_NE(nullptr, scope);
        IviSimulation::SetAcquisitionStatuses(c.scope,
                                              c.statuses.empty() ? std::vector<int32_t>{1} : c.statuses);
        std::optional<DiskSpaceHold> hold;
        if (c.status == IS_Status::NoDiskSpace) {
            hold.emplace(uint64_t{9999999});
        }
        IS_StateMachineBase* machine = Shoot(*scope, 5);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(c.status, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        if (c.status == IS_Status::UnexpectedTrigger) {
            EXPECT_TRUE(machine->ErrorProperty().contains(QLatin1String("Unexpected trigger occured!")));
        }
        EXPECT_EQ(c.status == 0, machine->IsAcquisitionRunning());
        machine->Unlock();
        ASSERT_TRUE(Finished(*machine));
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
        EXPECT_EQ(0, IviSimulation::LockDepth(c.scope));
    }
}

// The report of the failed call fetches the scope's own error; the
// machine's text asked after it finds none pending, and the class driver's
// word for that ("No error") must not stand for the failure.
TEST_F(IS_StateMachineIviScopeTest, AnInstrumentErrorIsNotToldAsNoError)
{
    constexpr int32_t InstrumentError = static_cast<int32_t>(0xBFFA0001u);
    for (const int32_t mode : {1, 5}) {
        SCOPED_TRACE(mode);
        IS_InstrumentIviScope* scope = Scope("Scope__0101");
        ASSERT_NE(nullptr, scope);
        IviSimulation::SetFailure("Scope__0101", "IviScope_InitiateAcquisition", InstrumentError, 0, 1);
        IviSimulation::QueueInstrumentError("Scope__0101", -200, "Execution error; trigger not ready");
        IS_StateMachineBase* machine = mode == 5 ? Shoot(*scope, 5) : &Live(*scope, mode);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(InstrumentError, ErrorStatus(*machine));
        const QString error = machine->ErrorProperty();
        EXPECT_FALSE(error.contains(QLatin1String("No error"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String("the scope reports an error of its own")))
            << error.toStdString();
        machine->Unlock();
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    }
}

// A recovery has the scope's waveforms and its data files once its
// preparation is through: it stands in "acq complete" when the disk-space
// check then fails, and the error names that state.
TEST_F(IS_StateMachineIviScopeTest, ARecoveryShortOfDiskSpaceFailsInTheCompleteState)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    IS_StateMachineBase* machine = Shoot(*scope, 5);
    ASSERT_NE(nullptr, machine);
    ASSERT_TRUE(Finished(*machine));
    ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    machine->Unlock();
    ASSERT_TRUE(Finished(*machine));
    QFile::remove(DataFile(RunPath()));
    QFile::remove(DataFile(TempPath()));
    {
        const DiskSpaceHold hold(uint64_t{9999999});
        machine = Shoot(*scope, 4);
        ASSERT_TRUE(Finished(*machine));
    }
    const QString error = machine->ErrorProperty();
    EXPECT_EQ(IS_Status::NoDiskSpace, ErrorStatus(*machine)) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("[state=5]"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("Current state: acq complete"))) << error.toStdString();
    EXPECT_FALSE(machine->IsAcquisitionRunning());
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    QFile::remove(DataFile(RunPath()));
    QFile::remove(DataFile(TempPath()));
}

TEST_F(IS_StateMachineIviScopeTest, AFetchWarningFailsTheReadingOnTheLastChannelOnly)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    struct Case
    {
        int32_t passingCalls;
        int32_t status;
    };
    // A warning on the first channel is only reported: the shot goes on to
    // the comparison, which finds the first reading's channel 1 unlike the
    // second's (the stand-in's warned fetch changes nothing).
    for (const Case& c : {Case{0, IS_Status::FilesDiffer}, Case{1, Warning}}) {
        SCOPED_TRACE(c.passingCalls);
        IviSimulation::ClearFailures();
        IviSimulation::SetFailure("Scope__0101", "IviScope_FetchWaveform", Warning, c.passingCalls, 1);
        IS_StateMachineBase* machine = Shoot(*scope, 5);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(c.status, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        // The last channel's warning fails the first reading (state 5).
        EXPECT_TRUE(machine->ErrorProperty().contains(QStringLiteral("[state=%1]")
                                                          .arg(c.status == Warning
                                                                   ? IS_StateMachineBase::AcquisitionComplete
                                                                   : IS_StateMachineBase::CheckFilesSaved)))
            << machine->ErrorProperty().toStdString();
        // A failed shot keeps no block.
        for (const int32_t block : {0, 1}) {
            EXPECT_NE(IS_WaveformProducerConsumerBase::InUse, Pool(*scope)->StateOf(block)) << block;
        }
        machine->Unlock();
        ASSERT_TRUE(Finished(*machine));
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
    }
}

// A machine of the test's own on a scope, to hold data files open.
class OwnShot : public IS_StateMachineIviScopeSingleShot
{
public:
    using IS_StateMachineIviScopeSingleShot::IS_StateMachineIviScopeSingleShot;
};

TEST_F(IS_StateMachineIviScopeTest, OpenFilesRefuseAShotBeforeTheScopeIsTouchedAndAStopAbortsIt)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    OwnShot machine(*scope);
    ASSERT_TRUE(machine.WaitForRest(PatienceMs));
    machine.SetRunDirectory(QDir::toNativeSeparators(RunPath()));
    ASSERT_EQ(0, machine.CreateDataFiles());
    IviSimulation::ClearTranscript("Scope__0101");
    machine.Run(5);
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(IS_Status::DataFilesOpen, ErrorStatus(machine));
    EXPECT_FALSE(Called("Scope__0101", "IviScope_ConfigureAcquisitionType"));
    EXPECT_FALSE(Called("Scope__0101", "IviScope_InitiateAcquisition"));
    QFile::remove(DataFile(RunPath()));
    QFile::remove(DataFile(TempPath()));

    // The files were closed by the failure: a shot that never completes
    // runs until a stop aborts it.
    IviSimulation::SetAcquisitionStatuses("Scope__0101", {0});
    IS_InstrumentServer::instance()->ClearReservedBytes();
    machine.Run(5);
    ASSERT_TRUE(Eventually([&] { return machine.IsAcquisitionRunning(); }));
    IviSimulation::ClearTranscript("Scope__0101");
    machine.RequestStop();
    ASSERT_TRUE(Finished(machine));
    EXPECT_TRUE(Called("Scope__0101", "IviScope_Abort"));
    EXPECT_FALSE(machine.IsAcquisitionRunning());
    EXPECT_EQ(0, ErrorStatus(machine));
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

// The front-panel lock of the maker's and Tektronix scopes applies the
// acquisition settings, which aborts the scope's acquisition: a live run
// waiting for that acquisition must start it again rather than wait for an
// end that never comes.
TEST_F(IS_StateMachineIviScopeTest, AFrontPanelLockDuringARunStartsTheAbortedAcquisitionAgain)
{
    for (const char* name : {"Vornell__0202", "Tek__0303"}) {
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope) << name;
        IviSimulation::SetAcquisitionStatuses(name, {0});
        IS_StateMachineIviScopeLive& machine = Live(*scope, 2);
        ASSERT_TRUE(Eventually([name] { return IviSimulation::StatusPolls(name) > 3; })) << name;
        EXPECT_EQ(0, scope->LockFrontPanel(true)) << name;
        const int32_t acquisitions = scope->AcquisitionCount();
        IviSimulation::SetAcquisitionStatuses(name, {1});
        EXPECT_TRUE(Eventually([&] { return scope->AcquisitionCount() > acquisitions + 2; })) << name;
        EXPECT_EQ(IS_StateMachineBase::NormalMode, machine.CommandValue()) << name;
        machine.RequestStop();
        ASSERT_TRUE(Finished(machine)) << name;
        EXPECT_EQ(0, ErrorStatus(machine)) << name;
        EXPECT_EQ(0, IviSimulation::LockDepth(name)) << name;
    }
}

// Holds the machine that polls a scope's session, once told to, before it
// takes the session for its next poll: the first thread that asks the
// session's acquisition status is taken for that machine. The hook stays
// until Remove (or the end of the object).
class HeldPolls
{
public:
    // Where the poller is held: as it takes the session for its next status
    // poll, or for the read of the acquisition its poll found complete.
    enum Point
    {
        AtPoll,
        AtRead
    };

    explicit HeldPolls(uint32_t session, Point point = AtPoll)
    {
        IviSimulation::SetCallHook([this, session, point](const char* function, uint32_t called) {
            if (called != session) {
                return;
            }
            const std::thread::id self = std::this_thread::get_id();
            {
                const std::lock_guard lock(m_mutex);
                if (std::strcmp(function, "IviScope_AcquisitionStatus") == 0 && !m_poller) {
                    m_poller = self;
                }
                if (m_poller != self) {
                    return;
                }
                const bool read = m_polled;
                if (std::strcmp(function, "IviScope_UnlockSession") != 0) {
                    m_polled = std::strcmp(function, "IviScope_AcquisitionStatus") == 0;
                }
                if (!hold || std::strcmp(function, "IviScope_LockSession") != 0 ||
                    (point == AtRead && !read)) {
                    return;
                }
            }
            held = true;
            while (hold) {
                QThread::msleep(1);
            }
        });
    }
    ~HeldPolls() { Remove(); }
    HeldPolls(const HeldPolls&) = delete;
    HeldPolls& operator=(const HeldPolls&) = delete;

    void Remove()
    {
        hold = false;
        IviSimulation::SetCallHook(nullptr);
    }

    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};

private:
    std::mutex m_mutex;
    std::optional<std::thread::id> m_poller;
    bool m_polled = false;
};

// The same lock under an armed shot aborts the acquisition the shot waits
// for: the shot is armed again and takes the next trigger, and an
// acquisition the scope completed before the lock is the shot's, not
// thrown away by a new arming.
TEST_F(IS_StateMachineIviScopeTest, AFrontPanelLockUnderAnArmedShotKeepsTheShot)
{
    struct Case
    {
        const char* scope;
        bool completeBeforeTheLock;
    };
    for (const Case& c : {Case{"Vornell__0202", false}, Case{"Tek__0303", false}, Case{"Vornell__0202", true},
                          Case{"Tek__0303", true}}) {
        SCOPED_TRACE(testing::Message() << c.scope << (c.completeBeforeTheLock ? " complete" : " armed"));
        IS_InstrumentIviScope* scope = Scope(c.scope);
        ASSERT_NE(nullptr, scope);
        IviSimulation::SetAcquisitionStatuses(c.scope, {0});
        const uint32_t session = IviSimulation::Session(c.scope);
        // Holds the machine before it takes the session for its next poll.
        HeldPolls polls(session);
        IS_StateMachineBase* machine = Shoot(*scope, 5);
        ASSERT_NE(nullptr, machine);
        ASSERT_TRUE(Eventually([&] {
            return machine->StateValue() == IS_StateMachineBase::AcquisitionRunning &&
                   IviSimulation::StatusPolls(c.scope) > 3;
        }));
        const int32_t acquisitions = IviSimulation::Acquisitions(c.scope);
        const std::vector<double> captured = IviSimulation::LastWaveform(c.scope, "CH1");
        if (c.completeBeforeTheLock) {
            // The trigger comes while the machine is between two polls.
            polls.hold = true;
            ASSERT_TRUE(Eventually([&] { return polls.held.load(); }));
            IviSimulation::SetAcquisitionStatuses(c.scope, {1});
        }
        EXPECT_EQ(0, scope->LockFrontPanel(true));
        polls.hold = false;
        if (!c.completeBeforeTheLock) {
            EXPECT_TRUE(Eventually([&] { return IviSimulation::Acquisitions(c.scope) == acquisitions + 1; }));
            EXPECT_TRUE(machine->IsAcquisitionRunning());
            IviSimulation::SetAcquisitionStatuses(c.scope, {1});
        }
        const bool finished = Finished(*machine);
        polls.Remove();
        ASSERT_TRUE(finished) << machine->StateName(IS_StateMachineBase::CurrentState).toStdString();
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        ASSERT_FALSE(DataFile(RunPath()).isEmpty());
        EXPECT_EQ(FileContents(DataFile(RunPath())), FileContents(DataFile(TempPath())));
        EXPECT_EQ(c.completeBeforeTheLock ? acquisitions : acquisitions + 1,
                  IviSimulation::Acquisitions(c.scope));
        EXPECT_EQ(c.completeBeforeTheLock, captured == IviSimulation::LastWaveform(c.scope, "CH1"));
        EXPECT_EQ(0, IviSimulation::LockDepth(c.scope));
        machine->Unlock();
        ASSERT_TRUE(Finished(*machine));
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
    }
}

// From its arming until its unlock a scope's shot refuses the server's
// changes: while it waits for the trigger, and after it, when a read mode
// may still read the scope again with the settings its configuration file
// holds. The stop, the unlock and the reads stay served.
TEST_F(IS_StateMachineIviScopeTest, AShotRefusesTheServersChangesUntilItsUnlock)
{
    const char* const name = "Scope__0101";
    ASSERT_NE(nullptr, Scope(name));
    IS_InstrumentServer* const server = IS_InstrumentServer::instance();
    for (std::unique_ptr<IS_InstrumentBase>& instrument : list.TakeAll()) {
        server->AppendInstrument(std::move(instrument));
    }
    IS_InstrumentBase* const scope = server->InstrumentAt(0);
    ASSERT_NE(nullptr, scope);
    const QString protectedError =
        QStringLiteral("[error=[status=-2146817783][msg=\"Instrument is protected.\"]]");
    const QString fullScale = QStringLiteral("<ch1>chFullScale");
    const QStringList names{fullScale, QStringLiteral("rnExpName")};
    QStringList before;
    server->GetAttrValues(0, names, before);
    ASSERT_EQ(2, before.size());
    const QString other = before.first().toDouble() > 1.5 ? QStringLiteral("1") : QStringLiteral("2");
    const auto expectRefused = [&] {
        EXPECT_TRUE(scope->IsProtected());
        EXPECT_EQ(protectedError, server->SetAttrValues(0, {fullScale}, {other}));
        EXPECT_EQ(protectedError, server->SetAttribute(0, fullScale, other));
        EXPECT_EQ(protectedError, server->Configure(0, QStringLiteral("[rnExpName=\"other\"]")));
        QStringList values;
        server->GetAttrValues(0, names, values);
        EXPECT_EQ(before, values);
        EXPECT_FALSE(server->State(0).isEmpty());
    };

    IviSimulation::SetAcquisitionStatuses(name, {0});
    IS_StateMachineBase* machine = scope->ActivateStateMachine(1).startsWith(QStringLiteral("[info="))
                                       ? scope->ActiveStateMachine()
                                       : nullptr;
    ASSERT_NE(nullptr, machine);
    server->ClearReservedBytes();
    machine->SetRunDirectory(QDir::toNativeSeparators(RunPath()));
    machine->Run(5);
    ASSERT_TRUE(Eventually([&] {
        return machine->StateValue() == IS_StateMachineBase::AcquisitionRunning &&
               IviSimulation::StatusPolls(name) > 2;
    }));
    {
        SCOPED_TRACE("armed");
        expectRefused();
        EXPECT_EQ(IS_StateMachineBase::AcquisitionRunning, machine->StateValue());
    }
    IviSimulation::SetAcquisitionStatuses(name, {1});
    ASSERT_TRUE(Finished(*machine));
    ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    {
        SCOPED_TRACE("after the shot");
        expectRefused();
    }
    EXPECT_TRUE(server->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(Finished(*machine));
    EXPECT_FALSE(scope->IsProtected());
    EXPECT_EQ(QString(), server->SetAttrValues(0, {fullScale}, {other}));
    QFile::remove(DataFile(RunPath()));
    QFile::remove(DataFile(TempPath()));
}

// A run asked for again of the machine that serves it is no switch: the
// armed shot keeps waiting for its event, and a live run goes on with the
// acquisition it started, as the machine's own Run takes either.
TEST_F(IS_StateMachineIviScopeTest, ARunAskedAgainOfItsMachineKeepsItsAcquisition)
{
    const char* const name = "Scope__0101";
    IS_InstrumentIviScope* const scope = Scope(name);
    ASSERT_NE(nullptr, scope);
    IS_InstrumentServer::instance()->ClearReservedBytes();
    struct Case
    {
        const char* what;
        int32_t first;
        int32_t again;
        int32_t waiting;
    };
    for (const Case& run : {Case{"shot", 5, 5, IS_StateMachineBase::AcquisitionRunning},
                            Case{"live", 2, 3, IS_StateMachineBase::AcquisitionStarted}}) {
        SCOPED_TRACE(run.what);
        IviSimulation::SetAcquisitionStatuses(name, {0});
        scope->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("run"));
        scope->SetAttributeValueText(QStringLiteral("rnDestination"), Path());
        ASSERT_TRUE(scope->Run(run.first).startsWith(QStringLiteral("[info=")));
        IS_StateMachineBase* const machine = scope->ActiveStateMachine();
        ASSERT_NE(nullptr, machine);
        ASSERT_TRUE(Eventually(
            [&] { return machine->StateValue() == run.waiting && IviSimulation::StatusPolls(name) > 2; }));
        IviSimulation::ClearTranscript(name);
        EXPECT_TRUE(scope->Run(run.again).startsWith(QStringLiteral("[info=")));
        EXPECT_EQ(machine, scope->ActiveStateMachine());
        EXPECT_EQ(run.waiting, machine->StateValue());
        EXPECT_FALSE(Called(name, "IviScope_Abort"));
        EXPECT_FALSE(Called(name, "IviScope_Initiate"));
        machine->RequestStop();
        ASSERT_TRUE(Finished(*machine));
        if (machine->IsLocked()) {
            machine->Unlock();
            ASSERT_TRUE(Finished(*machine));
        }
    }
}

// Unlock under a live run only asks the live machine to stop: a shot armed
// at once is not lost to the abort with which the live run then ends. The
// live run is held before its next poll, or past its stop check with a
// completed acquisition to read: that read fetches from the shot armed
// since, and the abort then arms the shot again, so the shot saves an
// acquisition of its own arming.
TEST_F(IS_StateMachineIviScopeTest, AShotArmedRightAfterUnlockOutlivesTheLiveRunsAbort)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    const uint32_t session = IviSimulation::Session("Scope__0101");
    for (const HeldPolls::Point point : {HeldPolls::AtPoll, HeldPolls::AtRead}) {
        SCOPED_TRACE(point == HeldPolls::AtPoll ? "held at the poll" : "held at the read");
        IviSimulation::SetAcquisitionStatuses("Scope__0101", {point == HeldPolls::AtRead ? 1 : 0});
        HeldPolls polls(session, point);
        IS_StateMachineIviScopeLive& live = Live(*scope, 2);
        const int32_t polled = IviSimulation::StatusPolls("Scope__0101");
        ASSERT_TRUE(Eventually([&] { return IviSimulation::StatusPolls("Scope__0101") > polled + 3; }));
        polls.hold = true;
        ASSERT_TRUE(Eventually([&] { return polls.held.load(); }));
        IviSimulation::SetAcquisitionStatuses("Scope__0101", {0});
        EXPECT_TRUE(scope->Unlock().startsWith(QStringLiteral("[info=")));
        IS_StateMachineBase* shot = scope->SingleShotMachine();
        ASSERT_TRUE(Finished(*shot));
        ASSERT_EQ(shot, Shoot(*scope, 5));
        ASSERT_TRUE(
            Eventually([&] { return shot->StateValue() == IS_StateMachineBase::AcquisitionRunning; }));
        const int32_t acquisitions = IviSimulation::Acquisitions("Scope__0101");
        polls.hold = false;
        ASSERT_TRUE(Finished(live));
        EXPECT_EQ(0, ErrorStatus(live));
        IviSimulation::SetAcquisitionStatuses("Scope__0101", {1});
        const bool finished = Finished(*shot);
        polls.Remove();
        ASSERT_TRUE(finished) << shot->StateName(IS_StateMachineBase::CurrentState).toStdString();
        EXPECT_EQ(0, ErrorStatus(*shot)) << shot->ErrorProperty().toStdString();
        EXPECT_FALSE(DataFile(RunPath()).isEmpty());
        EXPECT_EQ(acquisitions + 1, IviSimulation::Acquisitions("Scope__0101"));
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
        EXPECT_TRUE(scope->Unlock().startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*shot));
        QFile::remove(DataFile(RunPath()));
    }
}

// The abort of a scope's shot at a stop is where requests come while the
// scope stops, here in the machine's own thread: a run given then is served
// from idle once the scope stopped (the shot is tried again); a stop given
// after that run ends it there, and is not forgotten by the idle step,
// which would arm the shot the client had cancelled.
TEST_F(IS_StateMachineIviScopeTest, ARunGivenWhileAShotIsAbortedIsServedUnlessAStopFollowsIt)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    for (const ShotRequestSequence& sequence : ShotRequestSequence::All()) {
        SCOPED_TRACE(sequence.name);
        OwnShot machine(*scope);
        ASSERT_TRUE(machine.WaitForRest(PatienceMs));
        machine.SetRunDirectory(QDir::toNativeSeparators(RunPath()));
        IviSimulation::SetAcquisitionStatuses("Scope__0101", {0});
        IS_InstrumentServer::instance()->ClearReservedBytes();
        std::atomic<bool> given{false};
        std::atomic<int32_t> checks{0};
        QStringList replies;
        IviSimulation::SetCallHook([&](const char* function, uint32_t) {
            if (std::strcmp(function, "IviScope_Abort") == 0 && !given.exchange(true)) {
                replies = sequence.GiveTo(machine);
            }
            if (given && machine.StateValue() == IS_StateMachineBase::CheckInstrument) {
                ++checks;
            }
        });
        const std::unique_ptr<void, void (*)(void*)> unhook(
            &given, [](void*) { IviSimulation::SetCallHook(nullptr); });
        machine.Run(5);
        ASSERT_TRUE(Eventually([&] { return machine.IsAcquisitionRunning(); }));
        machine.RequestStop();
        ASSERT_TRUE(Eventually([&] { return given.load(); }));
        if (sequence.served) {
            // The shot served after the stop is armed again and takes the
            // next trigger.
            ASSERT_TRUE(Eventually([&] { return machine.IsAcquisitionRunning(); }));
            IviSimulation::SetAcquisitionStatuses("Scope__0101", {1});
        }
        ASSERT_TRUE(Finished(machine))
            << "state " << machine.StateValue() << ", command " << machine.CommandValue();
        EXPECT_TRUE(ShotRequestSequence::AllTaken(replies)) << replies.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine.CommandValue());
        // A shot taken keeps the scope's settings until its unlock.
        EXPECT_EQ(sequence.served, machine.IsAcquisitionRunning());
        EXPECT_EQ(sequence.served, checks > 0);
        EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
        if (sequence.served) {
            ASSERT_FALSE(DataFile(RunPath()).isEmpty());
            EXPECT_EQ(FileContents(DataFile(RunPath())), FileContents(DataFile(TempPath())));
        }
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
        machine.Unlock();
        ASSERT_TRUE(Finished(machine));
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    }
}

// Each request and short sequence of requests, made from inside each call
// of the scope's library that the live machine makes in a run (the first
// one after the run goes, or after the stop or the restart that aborts
// it), ends as the replies promised: idle after a last stop, in the mode
// of a last accepted run.
TEST_F(IS_StateMachineIviScopeTest, RequestsMadeInsideEachLibraryCallEndAsTheRepliesPromised)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    scope->ActivateStateMachine(0);
    IS_StateMachineIviScopeLive& machine = *scope->LiveMachine();
    enum class Provoke
    {
        Nothing,
        Stop,
        Restart
    };
    struct Call
    {
        const char* name;
        Provoke provoke;
    };
    const Call calls[] = {{"IviScope_InitiateAcquisition", Provoke::Nothing},
                          {"IviScope_AcquisitionStatus", Provoke::Nothing},
                          {"IviScope_FetchWaveform", Provoke::Nothing},
                          {"IviScope_LockSession", Provoke::Nothing},
                          {"IviScope_Abort", Provoke::Stop},
                          {"IviScope_Abort", Provoke::Restart}};
    // A failed check must not leave the hook of its round in place.
    const std::unique_ptr<void, std::function<void(void*)>> ended(&machine, [&](void*) {
        IviSimulation::SetCallHook(nullptr);
        machine.RequestStop();
        Finished(machine);
    });
    for (const Call& call : calls) {
        for (const LiveRequestSequence& sequence : LiveRequestSequence::All()) {
            [&] {
                SCOPED_TRACE(testing::Message()
                             << "inside " << call.name << " (provoked " << static_cast<int>(call.provoke)
                             << "): " << sequence.Name());
                std::atomic<bool> armed{false};
                std::atomic<bool> answered{false};
                std::vector<QString> replies;
                IviSimulation::SetCallHook([&](const char* function, uint32_t) {
                    if (std::strcmp(function, call.name) != 0 || !armed.exchange(false)) {
                        return;
                    }
                    replies = sequence.GiveTo(machine);
                    answered = true;
                });
                bool idle = false;
                int32_t mode = IS_StateMachineBase::NormalMode;
                const int32_t polls = IviSimulation::StatusPolls("Scope__0101");
                machine.Run(2);
                ASSERT_TRUE(
                    Eventually([&] { return IviSimulation::StatusPolls("Scope__0101") > polls + 2; }));
                armed = true;
                if (call.provoke == Provoke::Stop) {
                    idle = true;
                    machine.RequestStop();
                } else if (call.provoke == Provoke::Restart) {
                    // Asked for until the machine restarts for it: a restart
                    // asked for as an acquisition starts is forgotten.
                    ASSERT_TRUE(Eventually([&] {
                        machine.RestartAcquisition();
                        QThread::msleep(1);
                        return answered.load();
                    }));
                }
                ASSERT_TRUE(Eventually([&] { return answered.load(); })) << "the call did not come";
                IviSimulation::SetCallHook(nullptr);
                SCOPED_TRACE(sequence.Follow(replies, idle, mode));
                const auto where = [&] {
                    return testing::Message()
                           << "state " << machine.StateValue() << ", command " << machine.CommandValue();
                };
                if (idle || mode == IS_StateMachineBase::SingleMode) {
                    ASSERT_TRUE(Finished(machine)) << where();
                    const int32_t acquisitions = IviSimulation::Acquisitions("Scope__0101");
                    QThread::msleep(50);
                    EXPECT_EQ(acquisitions, IviSimulation::Acquisitions("Scope__0101")) << where();
                } else {
                    const int32_t now = IviSimulation::StatusPolls("Scope__0101");
                    EXPECT_TRUE(Eventually([&] {
                        return IviSimulation::StatusPolls("Scope__0101") > now + 3;
                    })) << where();
                    EXPECT_EQ(mode, machine.CommandValue()) << where();
                    machine.RequestStop();
                    ASSERT_TRUE(Finished(machine));
                }
                EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
                EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
                EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
            }();
        }
    }
}

// An Unlock taken in idle is pending while the idle step reads the scope's
// status; the requests a client gives then (here from inside that read) end
// as answered: a shot follows the unlock unless a stop or a live run comes
// after it, a second unlock is absorbed and the finder is refused.
TEST_F(IS_StateMachineIviScopeTest, RequestsWhileTheIdleStepBeginsAnUnlockEndAsAnswered)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    const uint32_t session = IviSimulation::Session("Scope__0101");
    struct Case
    {
        const char* name;
        std::function<QStringList(IS_InstrumentIviScope&)> give;
        // The shots armed after the unlock, and whether the live run goes on.
        int32_t shots;
        bool live;
    };
    const auto shoot = [this](IS_InstrumentIviScope& s) {
        IS_StateMachineBase* const machine = Shoot(s, 5);
        return machine != nullptr ? QStringLiteral("Running") : QStringLiteral("not shot");
    };
    const Case cases[] = {
        {"Run 5", [&](IS_InstrumentIviScope& s) { return QStringList{shoot(s)}; }, 1, false},
        {"Run 5 + Stop",
         [&](IS_InstrumentIviScope& s) {
             return QStringList{shoot(s), s.Stop()};
         },
         0, false},
        {"Stop + Run 5",
         [&](IS_InstrumentIviScope& s) {
             return QStringList{s.Stop(), shoot(s)};
         },
         1, false},
        {"Run 5 + Run 2",
         [&](IS_InstrumentIviScope& s) {
             return QStringList{shoot(s), s.Run(2)};
         },
         0, true},
        {"Run 5 + Unlock",
         [&](IS_InstrumentIviScope& s) {
             return QStringList{shoot(s), s.Unlock()};
         },
         1, false},
        {"Finder", [](IS_InstrumentIviScope& s) { return QStringList{s.InstrumentFinder(1)}; }, 0, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        IS_StateMachineBase* const shot = Shoot(*scope, 5);
        ASSERT_NE(nullptr, shot);
        ASSERT_TRUE(Finished(*shot));
        ASSERT_EQ(0, ErrorStatus(*shot)) << shot->ErrorProperty().toStdString();
        std::atomic<bool> armed{false};
        std::atomic<bool> answered{false};
        // The shots armed from the unlock on, counted as they are made: a
        // live run fills the scope's transcript, whose oldest entries it
        // drops, with an arming per acquisition, as fast as the build runs.
        std::atomic<int32_t> armings{0};
        QStringList replies;
        IviSimulation::SetCallHook([&](const char* function, uint32_t called) {
            if (called == session && std::strcmp(function, "IviScope_ConfigureAcquisitionType") == 0) {
                ++armings;
            }
            if (called == session && std::strcmp(function, "IviScope_AcquisitionStatus") == 0 &&
                shot->CommandValue() == IS_StateMachineBase::Unlocking &&
                shot->StateValue() == IS_StateMachineBase::Idle && armed.exchange(false)) {
                replies = test.give(*scope);
                answered = true;
            }
        });
        // The hook goes before the counts it writes to, however the case ends.
        const std::unique_ptr<void, void (*)(void*)> unhooked(
            scope, [](void*) { IviSimulation::SetCallHook(nullptr); });
        armed = true;
        EXPECT_TRUE(scope->Unlock().contains(QLatin1String("Unlocking")));
        ASSERT_TRUE(Eventually([&] { return answered.load(); })) << "the read did not come";
        SCOPED_TRACE(replies.join(QLatin1Char(' ')).toStdString());
        ASSERT_TRUE(Finished(*shot)) << "state " << shot->StateValue() << ", command "
                                     << shot->CommandValue();
        IS_StateMachineBase& live = *scope->LiveMachine();
        if (test.live) {
            const int32_t polls = IviSimulation::StatusPolls("Scope__0101");
            EXPECT_TRUE(Eventually([&] { return IviSimulation::StatusPolls("Scope__0101") > polls + 3; }));
            EXPECT_EQ(IS_StateMachineBase::NormalMode, live.CommandValue());
            live.RequestStop();
        }
        ASSERT_TRUE(Finished(live));
        QThread::msleep(50);
        IviSimulation::SetCallHook(nullptr);
        EXPECT_EQ(test.shots, armings.load());
        EXPECT_EQ(test.shots != 0, shot->IsLocked());
        EXPECT_EQ(0, ErrorStatus(*shot)) << shot->ErrorProperty().toStdString();
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    }
}

} // namespace

// Requests given while a failed shot ends (held as its error step begins) end
// as their replies promised: a shot answered as running is made once the
// failed shot was aborted, unless a stop follows it.
TEST_F(IS_StateMachineIviScopeTest, AShotGivenWhileAFailedShotEndsIsMadeUnlessAStopFollowsIt)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    HeldAtState<IS_StateMachineIviScopeSingleShot, IS_StateMachineBase::Error> machine(*scope);
    machine.SetRunDirectory(QDir::toNativeSeparators(RunPath()));
    for (const ShotRequestSequence& sequence : ShotRequestSequence::All()) {
        SCOPED_TRACE(sequence.name);
        ASSERT_TRUE(Finished(machine));
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
        IS_InstrumentServer::instance()->ClearReservedBytes();
        machine.reached = false;
        machine.release = false;
        machine.hold = true;
        // The first shot fails before anything is armed.
        IviSimulation::SetFailure("Scope__0101", "IviScope_InitiateAcquisition", Failure, 0, 1);
        machine.Run(5);
        QStringList replies;
        ASSERT_TRUE(sequence.GiveWhileHeld(machine, machine, PatienceMs, replies))
            << replies.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(Finished(machine)) << machine.StateName(IS_StateMachineBase::CurrentState).toStdString();
        if (sequence.served) {
            EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
            ASSERT_FALSE(DataFile(RunPath()).isEmpty());
            EXPECT_EQ(FileContents(DataFile(RunPath())), FileContents(DataFile(TempPath())));
            // The unlock ends in the worker, which reads the scope's status
            // under the session lock as it goes idle.
            EXPECT_TRUE(machine.Unlock().startsWith(QStringLiteral("[info=")));
            ASSERT_TRUE(Finished(machine));
        } else {
            EXPECT_EQ(Failure, ErrorStatus(machine));
            EXPECT_TRUE(DataFile(RunPath()).isEmpty());
        }
        EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    }
    IviSimulation::ClearFailures();
}

// The server clears a scope whose live machine's worker is inside the step
// that prepares a normal run, testing its channels: the step ends before
// anything of the scope goes. The scope went at once after its stop, and the
// worker's tests of the channels after the held one ran into the
// destructors of a subclass and of the scope (ThreadSanitizer saw the table
// pointer they called through change under them).
TEST_F(IS_StateMachineIviScopeTest, AClearedScopeLetsItsWorkerEndTheStepUnderWayFirst)
{
    ViSession session = 0;
    ASSERT_EQ(0, IS_IviLibraries::InitWithOptions("Scope__0101", 1, 0, "", &session));
    ASSERT_EQ(0, IS_IviLibraries::LockSession(session));
    auto held = std::make_unique<HeldChannelTest<IS_InstrumentIviScope>>(
        std::make_unique<IS_IdentityIviScope>(session));
    held->CreateSettings();
    ASSERT_EQ(0, IS_IviLibraries::UnlockSession(session));
    ASSERT_TRUE(held->IsComplete());
    HeldChannelTest<IS_InstrumentIviScope>& scope = *held;
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.AppendInstrument(std::move(held));
    scope.hold = true;
    ASSERT_TRUE(scope.Run(IS_Definitions::RunNormal).contains(QLatin1String("Running (Normal Mode)")));
    ASSERT_TRUE(Eventually([&] { return scope.reached.load(); }));
    server.ClearInstruments();
    EXPECT_EQ(0, server.NbrInstruments(6));
}

#include "ArrayAllocationCeilingNew.h"
#include "CountedRelease.h"
#include "FailingAllocations.h"
#include "HeldAtState.h"
#include "HeldCalibration.h"
#include "HeldStart.h"
#include "IS_Collector.h"
#include "IS_DataArray.h"
#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentStateBase.h"
#include "IS_MemoryManager.h"
#include "IS_Options.h"
#include "IS_StateMachineMvT3SingleCommonStart.h"
#include "IS_StateMachineMvT3SingleShot.h"
#include "IS_Status.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_FileStorageHDF5.h"
#include "MVP_TimeDataRecord.h"
#include "MvDriverDouble.h"
#include "MvDrvGeneric.h"
#include "MvDrvT3.h"
#include "MvStatusCodes.h"
#include "PerformanceCounterHold.h"
#include "ShotRequestSequence.h"
#include "SingleShotFixture.h"
#include "StepLatch.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTime>

#include <hdf5.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using ReadReal64 = decltype(MorvnT3_readDataReal64);
using AcqDone = decltype(MorvnT3_acqDone);

// A driver call's answer in a table of cases: the severity and the text of
// the line the server reports it with.
struct Case
{
    const char* name;
    ViStatus status;
    QChar severity;
    const char* reported;
};

// Every read answers element k of the request with k: the layout of the
// values in the buffer shows in the files.
void AnswerIndexes()
{
    MvDriverDouble::Replace<ReadReal64>("MorvnT3_readDataReal64", 0,
                                        [](ViSession, ViInt32, const MvT3ReadParameters* parameters,
                                           ViReal64* data, MvT3DataDescriptor* read) {
                                            for (ViInt32 k = 0; k < parameters->reserved1; ++k) {
                                                data[k] = k;
                                            }
                                            read->dataPtr = data;
                                            read->nbrValues = parameters->reserved1;
                                            return VI_SUCCESS;
                                        });
}

// Each read answers element k with k plus 100 times its number among the
// reads counted, so that a stale value shows.
void AnswerNumberedReads(std::atomic<int32_t>& reads)
{
    MvDriverDouble::Replace<ReadReal64>("MorvnT3_readDataReal64", 0,
                                        [&reads](ViSession, ViInt32, const MvT3ReadParameters* parameters,
                                                 ViReal64* data, MvT3DataDescriptor* read) {
                                            const int32_t number = ++reads;
                                            for (ViInt32 k = 0; k < parameters->reserved1; ++k) {
                                                data[k] = k + 100.0 * number;
                                            }
                                            read->dataPtr = data;
                                            read->nbrValues = parameters->reserved1;
                                            return VI_SUCCESS;
                                        });
}

// From inside the converter's next stop, in the machine's own thread: a run,
// then a stop when asked; `answered` is set once they are given.
void RunFromInsideTheNextStop(IS_StateMachineMvT3SingleCommonStart& machine, bool stopAgain, QString& reply,
                              std::atomic<bool>& answered)
{
    using StopAcquisition = decltype(MorvnT3_stopAcquisition);
    auto asked = std::make_shared<std::atomic<bool>>(false);
    MvDriverDouble::Replace<StopAcquisition>(
        "MorvnT3_stopAcquisition", 0, [&machine, &reply, &answered, stopAgain, asked](ViSession handle) {
            if (!asked->exchange(true)) {
                reply = machine.Run(2);
                if (stopAgain) {
                    machine.RequestStop();
                }
                answered = true;
            }
            return MvDriverDouble::Driver<StopAcquisition>("MorvnT3_stopAcquisition")(handle);
        });
}

} // namespace

class IS_StateMachineMvT3Test : public SingleShotFixture
{
protected:
    void SetUp() override
    {
        SingleShotFixture::SetUp();
        jr596 = Open("JR596", IS_Definitions::T3Class);
        ASSERT_NE(nullptr, jr596);
        channels = jr596->Identity().NbrChannels();
        ASSERT_LE(2, channels);
        serial = QString::number(jr596->Identity().SerialNumber());
    }

    // A JR596 whose machines wait for its interrupt or poll it: they take
    // their way of waiting as they are made, so the option is put back at
    // once.
    IS_InstrumentBase* OpenJR596Waiting(bool interrupt)
    {
        IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableIRQ"), interrupt ? 1 : 0);
        IS_InstrumentBase* const converter = Open("JR596", IS_Definitions::T3Class);
        IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableIRQ"), 0);
        return converter;
    }

    IS_StateMachineMvT3SingleCommonStart* CommonStart(IS_InstrumentBase& instrument)
    {
        EXPECT_TRUE(instrument.ActivateStateMachine(0).startsWith(QStringLiteral("[info=")));
        return dynamic_cast<IS_StateMachineMvT3SingleCommonStart*>(instrument.ActiveStateMachine());
    }

    std::shared_ptr<IS_WaveformProducerConsumerBase> Pool() const
    {
        return IS_MemoryManager::instance()->FindPool(serial);
    }

    // Runs the common start in normal mode, stops its pool under the run
    // (freeing it, or giving up under a reader) and waits for the run to go
    // on; stops the run.
    void APoolStoppedUnderTheCommonStart(bool givenUp);

    // A converter (made to poll for the end, or to wait for its interrupt)
    // whose common start runs in normal mode and is held in its poll or wait
    // while `held` stays set, as when no start comes (the held wait then ends
    // by its time-out), then left there by an Unlock: the converter, the
    // machine left and the single-shot machine made active, at rest.
    void LeaveAWaitingCommonStart(bool interrupt, const std::atomic<bool>& held,
                                  IS_InstrumentBase*& converter, IS_StateMachineBase*& left,
                                  IS_StateMachineBase*& unlocked);

    // The JR596 calibrated with channels 1 and 2 taking part and no array
    // of its registered yet; the bytes allocated then.
    void ReadyWithoutArrays(uint64_t& allocated)
    {
        ASSERT_TRUE(Calibrate(*jr596));
        Activate({1, 2});
        ASSERT_EQ(nullptr, ChannelArray(1));
        allocated = IS_MemoryManager::instance()->Allocator().AllocatedBytes();
    }

    std::shared_ptr<IS_DataArray> ChannelArray(int32_t channel) const
    {
        return IS_MemoryManager::instance()->FindDataArray(
            QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel));
    }

    // Only the channels given take part.
    void Activate(const std::vector<int32_t>& active)
    {
        for (int32_t channel = 1; channel <= channels; ++channel) {
            const bool on = std::find(active.begin(), active.end(), channel) != active.end();
            ASSERT_EQ(
                0, jr596->SetAttributeValueText(QStringLiteral("<ch%1>trActivated").arg(channel),
                                                on ? QStringLiteral("Enable") : QStringLiteral("Disable")));
        }
    }

    IS_InstrumentBase* jr596 = nullptr;
    int32_t channels = 0;
    QString serial;
};

void IS_StateMachineMvT3Test::LeaveAWaitingCommonStart(bool interrupt, const std::atomic<bool>& held,
                                                       IS_InstrumentBase*& converter,
                                                       IS_StateMachineBase*& left,
                                                       IS_StateMachineBase*& unlocked)
{
    using Wait = decltype(MorvnT3_waitForEndOfAcquisition);
    converter = OpenJR596Waiting(interrupt);
    ASSERT_NE(nullptr, converter);
    ASSERT_TRUE(Calibrate(*converter));
    IS_StateMachineBase* const live = CommonStart(*converter);
    ASSERT_NE(nullptr, live);
    left = live;
    SimulateConverterLock();
    const auto inside = std::make_shared<std::atomic<bool>>(false);
    MvDriverDouble::Replace<AcqDone>(
        "MorvnT3_acqDone", 0, [&held, live, inside](ViSession handle, ViBoolean* done) {
            if (QThread::currentThread() == live && held) {
                *inside = true;
                *done = 0;
                return VI_SUCCESS;
            }
            return MvDriverDouble::Driver<AcqDone>("MorvnT3_acqDone")(handle, done);
        });
    MvDriverDouble::Replace<Wait>(
        "MorvnT3_waitForEndOfAcquisition", 0, [&held, live, inside](ViSession handle, ViInt32 timeout) {
            if (QThread::currentThread() != live || !held) {
                return MvDriverDouble::Driver<Wait>("MorvnT3_waitForEndOfAcquisition")(handle, timeout);
            }
            *inside = true;
            while (held) {
                QThread::msleep(1);
            }
            return MORVANE_ERROR_ACQ_TIMEOUT;
        });
    ASSERT_TRUE(live->Run(2).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(Eventually([inside] { return inside->load(); }));
    EXPECT_TRUE(converter->Unlock().contains(QLatin1String("Unlocking")));
    unlocked = converter->ActiveStateMachine();
    ASSERT_NE(unlocked, live);
    ASSERT_TRUE(Finished(*unlocked));
}

TEST_F(IS_StateMachineMvT3Test, TheCommonStartPublishesEveryChannelsValueOfEachAcquisition)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    EXPECT_EQ(channels + 1, machine->ValueCount());
    AnswerIndexes();
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (Normal Mode)\"]]"), machine->Run(3));
    ASSERT_TRUE(Eventually([this] { return jr596->AcquisitionCount() >= 3; }));
    machine->RequestStop();
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    EXPECT_EQ(static_cast<ViUInt32>((channels + 1) * 8), machine->ReadParameters().dataSizeInBytes);
    EXPECT_EQ(channels, machine->ReadParameters().reserved1);
    const int32_t block = Pool()->AcquireForRead(false);
    ASSERT_LE(0, block);
    for (int32_t channel = 1; channel <= channels; ++channel) {
        const auto array = IS_MemoryManager::instance()->FindDataArray(
            QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel));
        ASSERT_NE(nullptr, array);
        double value = -1.0;
        std::memcpy(&value, array->Data(0, block), sizeof value);
        EXPECT_EQ(channel - 1, value);
    }
    Pool()->ReleaseRead(block, false);
}

TEST_F(IS_StateMachineMvT3Test, AJR598ReadsFourValuesPerChannel)
{
    IS_InstrumentBase* jr598 = Open("JR598", IS_Definitions::T3Class);
    ASSERT_NE(nullptr, jr598);
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr598);
    ASSERT_NE(nullptr, machine);
    const int32_t count = jr598->Identity().NbrChannels();
    EXPECT_EQ((count + 1) * 4, machine->ValueCount());
    machine->Run(1);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    EXPECT_EQ(1, jr598->AcquisitionCount());
    EXPECT_EQ(static_cast<ViUInt32>((count + 1) * 4 * 8), machine->ReadParameters().dataSizeInBytes);
}

TEST_F(IS_StateMachineMvT3Test, TheCommonStartTakesOneStartAndARunningConverterAsStarted)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    using Acquire = decltype(MorvnT3_acquire);
    MvDriverDouble::Replace<Acquire>("MorvnT3_acquire", 1, [](ViSession handle) {
        MvDriverDouble::Driver<Acquire>("MorvnT3_acquire")(handle);
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    });
    machine->Run(1);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    EXPECT_EQ(1, jr596->AcquisitionCount());

    // The driver answers that it adapted the setup.
    ASSERT_LE(0, jr596->SetAttributeValueText(QStringLiteral("tcStartCount"), QStringLiteral("2")));
    machine->Run(2);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(IS_Status::MultiHitNotSupported, ErrorStatus(*machine));
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(1, MvDriverDouble::Calls("MorvnT3_acquire"));
    EXPECT_EQ(1, jr596->AcquisitionCount());
}

// A start the driver answers with a warning has started the acquisition all
// the same: the common start reports the warning, and reads and publishes
// the acquisition as the digitizer's live machine does. A start the driver
// refuses ends the run with its error before anything is read.
TEST_F(IS_StateMachineMvT3Test, TheCommonStartGoesOnAfterAStartThatWarnsAndEndsOnOneRefused)
{
    using Acquire = decltype(MorvnT3_acquire);
    for (const Case& c : {Case{"warned", MORVANE_WARN_NOT_CALIBRATED, QLatin1Char('W'),
                               "MorvnT3_acquire: WARNING: Not calibrated"},
                          Case{"refused", MORVANE_ERROR_ACQ_TIMEOUT, QLatin1Char('E'),
                               "MorvnT3_acquire: ERROR: Acquisition timeout"}}) {
        SCOPED_TRACE(c.name);
        MvDriverDouble::Reset();
        IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
        ASSERT_NE(nullptr, machine);
        const ViStatus answer = c.status;
        MvDriverDouble::Replace<Acquire>("MorvnT3_acquire", 0, [answer](ViSession handle) {
            if (answer < 0) {
                return answer;
            }
            const ViStatus started = MvDriverDouble::Driver<Acquire>("MorvnT3_acquire")(handle);
            return started == VI_SUCCESS ? answer : started;
        });
        TakeMessagesOf(c.severity);
        const int32_t count = jr596->AcquisitionCount();
        machine->Run(1);
        ASSERT_TRUE(Finished(*machine));
        const bool warned = answer > 0;
        EXPECT_EQ(warned ? 0 : answer, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(count + (warned ? 1 : 0), jr596->AcquisitionCount());
        EXPECT_EQ(warned ? 1 : 0, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
        EXPECT_TRUE(TakeMessagesOf(c.severity).contains(QString::fromLatin1(c.reported)));
    }
}

// A read that fails publishes nothing: the clients keep the last good
// values as the newest.
TEST_F(IS_StateMachineMvT3Test, AFailedReadGivesItsBlockBack)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    MvDriverDouble::ReplaceStatus("MorvnT3_readDataReal64", 1, MORVANE_ERROR_READ_TIMEOUT);
    machine->Run(1);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(MORVANE_ERROR_READ_TIMEOUT, ErrorStatus(*machine));
    ASSERT_NE(nullptr, Pool());
    EXPECT_FALSE(Pool()->IsCurrentBlockFilled());
    EXPECT_GT(0, Pool()->AcquireForRead(false));
}

// The error step gives the machine's block back first. The release built
// the pool's name, a string that on a machine out of memory found none: its
// failure ended the step, "Memory allocation failed!" took the place of the
// failure the step followed, and the block the shot's read had taken, given
// up before the name was built, stayed in use for good. The release
// allocates nothing; the failure keeps its status, the block goes back and
// the next run goes through.
TEST_F(IS_StateMachineMvT3Test, TheErrorStepGivesTheBlockBackWithoutAllocating)
{
    if (!counted_allocations::Available()) {
        GTEST_SKIP() << "allocations are counted through a sanitizer's allocator";
    }
    ASSERT_TRUE(Calibrate(*jr596));
    const std::vector<FailedRunCase> cases = {
        {"a shot whose read fails", CountedReleaseOn<IS_StateMachineMvT3SingleShot>(*jr596, RunPath()),
         "MorvnT3_readDataReal64", MORVANE_ERROR_READ_TIMEOUT, 5, true},
        {"a common start whose start is refused",
         CountedReleaseOn<IS_StateMachineMvT3SingleCommonStart>(*jr596), "MorvnT3_acquire",
         MORVANE_ERROR_ACQ_TIMEOUT, 1, false}};
    ExpectTheErrorStepToGiveTheBlockBackWithoutAllocating(cases, serial, [] { SimulateConverterLock(); });
}

// A read that runs out of memory fails the run as one that answers a
// failure, and gives back the block it was filling: left in use by a read
// that is gone, the block would hold every later stop of the pool, and the
// next run on changed settings could not prepare its values.
TEST_F(IS_StateMachineMvT3Test, AReadOutOfMemoryGivesItsBlockBack)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    using Read = decltype(MorvnT3_readDataReal64);
    MvDriverDouble::Replace<Read>("MorvnT3_readDataReal64", 1,
                                  [](ViSession, ViInt32, const MvT3ReadParameters*, ViReal64*,
                                     MvT3DataDescriptor*) -> ViStatus { throw std::bad_alloc(); });
    machine->Run(1);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), ErrorStatus(*machine))
        << machine->ErrorProperty().toStdString();
    const auto pool = Pool();
    ASSERT_NE(nullptr, pool);
    for (int32_t block = 0; block < pool->BlockCount(); ++block) {
        EXPECT_NE(IS_WaveformProducerConsumerBase::InUse, pool->StateOf(block)) << block;
    }
    EXPECT_TRUE(pool->Reset());
}

// The values a run read are published: a calibration that fails after the
// run passes the error step, which must leave the newest block to the
// reader (a client's trace read) that holds it.
TEST_F(IS_StateMachineMvT3Test, AFailedCalibrationAfterARunLeavesTheBlockAReaderHoldsToIt)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    machine->Run(1);
    ASSERT_TRUE(Finished(*machine));
    ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    const auto pool = Pool();
    ASSERT_NE(nullptr, pool);
    ExpectARefusedCalibrationToLeaveTheHeldBlock(*machine, *pool);
}

// A run asked for after a stop that the common start has not acted on yet
// (while it polls the end of an acquisition, or reads one) is told "Run
// mode changed": it must go on in that mode instead of ending at the stop;
// a single acquisition still ends once its values are read.
TEST_F(IS_StateMachineMvT3Test, TheCommonStartGoesOnWithARunAfterAStopNotYetSeen)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    struct Case
    {
        const char* heldIn;
        int32_t mode;
    };
    const Case cases[] = {{"MorvnT3_acqDone", 1},
                          {"MorvnT3_acqDone", 2},
                          {"MorvnT3_readDataReal64", 1},
                          {"MorvnT3_readDataReal64", 2}};
    std::atomic<bool> hold{true};
    std::atomic<int32_t> held{0};
    // A failed check must not leave the worker held in the driver call.
    const std::unique_ptr<void, std::function<void(void*)>> release(&hold, [&](void*) {
        hold = false;
        machine->RequestStop();
        Finished(*machine);
        MvDriverDouble::Reset();
    });
    const auto wait = [&] {
        ++held;
        while (hold) {
            QThread::msleep(1);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heldIn << " mode " << c.mode);
        MvDriverDouble::Reset();
        hold = true;
        held = 0;
        if (QLatin1String(c.heldIn) == QLatin1String("MorvnT3_acqDone")) {
            MvDriverDouble::Replace<decltype(MorvnT3_acqDone)>(
                "MorvnT3_acqDone", 0, [&](ViSession handle, ViBoolean* done) {
                    wait();
                    return MvDriverDouble::Driver<decltype(MorvnT3_acqDone)>("MorvnT3_acqDone")(handle, done);
                });
        } else {
            MvDriverDouble::Replace<decltype(MorvnT3_readDataReal64)>(
                "MorvnT3_readDataReal64", 0,
                [&](ViSession handle, ViInt32 channel, const MvT3ReadParameters* parameters, ViReal64* data,
                    MvT3DataDescriptor* read) {
                    wait();
                    return MvDriverDouble::Driver<decltype(MorvnT3_readDataReal64)>("MorvnT3_readDataReal64")(
                        handle, channel, parameters, data, read);
                });
        }
        machine->Run(2);
        ASSERT_TRUE(Eventually([&] { return held > 0; }));
        machine->RequestStop();
        EXPECT_TRUE(machine->Run(c.mode).contains(QLatin1String("Run mode changed")));
        // The reads done before the held call; a held read is counted
        // already but has not read yet.
        const bool readHeld = QLatin1String(c.heldIn) == QLatin1String("MorvnT3_readDataReal64");
        const int32_t reads = MvDriverDouble::Calls("MorvnT3_readDataReal64") - (readHeld ? 1 : 0);
        const int32_t count = jr596->AcquisitionCount();
        hold = false;
        if (c.mode == 1) {
            ASSERT_TRUE(Finished(*machine));
            EXPECT_LT(reads, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
        } else {
            EXPECT_TRUE(Eventually([&] { return jr596->AcquisitionCount() >= count + 2; }));
            EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
        }
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        machine->RequestStop();
        ASSERT_TRUE(Finished(*machine));
    }
}

// A run given while the common start stops the converter for a stop is
// served from idle once it stopped (its reply says the mode changed); a
// stop given after that run, still while the converter stops, ends the run
// there instead of being forgotten by the idle step.
TEST_F(IS_StateMachineMvT3Test, AStopAfterARunGivenWhileTheConverterStopsIsKept)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    for (const bool stopAgain : {true, false}) {
        SCOPED_TRACE(stopAgain ? "run, then stop" : "run");
        MvDriverDouble::Reset();
        machine->Run(2);
        ASSERT_TRUE(Eventually([&] { return MvDriverDouble::Calls("MorvnT3_readDataReal64") > 0; }));
        std::atomic<bool> answered{false};
        QString reply;
        RunFromInsideTheNextStop(*machine, stopAgain, reply, answered);
        machine->RequestStop();
        ASSERT_TRUE(Eventually([&] { return answered.load(); }));
        if (stopAgain) {
            ASSERT_TRUE(Finished(*machine))
                << "state " << machine->StateValue() << ", command " << machine->CommandValue();
        } else {
            const int32_t reads = MvDriverDouble::Calls("MorvnT3_readDataReal64");
            EXPECT_TRUE(Eventually([&] { return MvDriverDouble::Calls("MorvnT3_readDataReal64") > reads; }));
            EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
            machine->RequestStop();
            ASSERT_TRUE(Finished(*machine));
        }
        EXPECT_TRUE(reply.contains(QLatin1String("Run mode changed"))) << reply.toStdString();
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    }
}

// The same after a failed read: the error step stops the converter, and a
// run given meanwhile, told "Run mode changed", goes on from idle unless a
// stop follows it, as the digitizer's live machine serves it.
TEST_F(IS_StateMachineMvT3Test, ARunGivenWhileTheConverterStopsAfterAnErrorIsServedUnlessAStopFollowsIt)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    for (const bool stopAgain : {false, true}) {
        SCOPED_TRACE(stopAgain ? "run, then stop" : "run");
        MvDriverDouble::Reset();
        MvDriverDouble::ReplaceStatus("MorvnT3_readDataReal64", 2, MORVANE_ERROR_READ_TIMEOUT);
        std::atomic<bool> answered{false};
        QString reply;
        RunFromInsideTheNextStop(*machine, stopAgain, reply, answered);
        machine->Run(2);
        ASSERT_TRUE(Eventually([&] { return answered.load(); })) << "the error step did not stop";
        EXPECT_TRUE(reply.contains(QLatin1String("Run mode changed"))) << reply.toStdString();
        if (stopAgain) {
            ASSERT_TRUE(Finished(*machine))
                << "state " << machine->StateValue() << ", command " << machine->CommandValue();
        } else {
            EXPECT_TRUE(Eventually([&] { return MvDriverDouble::Calls("MorvnT3_readDataReal64") > 3; }))
                << "state " << machine->StateValue() << ", command " << machine->CommandValue();
            EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
            machine->RequestStop();
            ASSERT_TRUE(Finished(*machine));
        }
    }
}

// A run given while the common start stops the converter for a stop,
// wherever the stop found the run (starting, waiting, reading), is served by
// a new start: the stopped acquisition is neither waited for nor read and
// counted as one of the run's.
TEST_F(IS_StateMachineMvT3Test, ARunGivenWhileTheConverterStopsStartsItAgainBeforeItsNextWaitOrRead)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    const std::unique_ptr<void, std::function<void(void*)>> ended(machine, [&](void*) {
        MvDriverDouble::Reset();
        machine->RequestStop();
        Finished(*machine);
    });
    using Generic = ViStatus(ViSession);
    for (const char* stopInside : {"MorvnT3_acquire", "MorvnT3_acqDone", "MorvnT3_readDataReal64"}) {
        SCOPED_TRACE(stopInside);
        MvDriverDouble::Reset();
        // Started: the converter was started since it was last stopped.
        std::atomic<bool> started{false};
        std::atomic<int32_t> ofAStoppedConverter{0};
        std::atomic<bool> stopGiven{false};
        std::atomic<bool> runGiven{false};
        std::atomic<bool> answered{false};
        QString reply;
        const auto use = [&](const char* function) {
            if (!started) {
                ++ofAStoppedConverter;
            }
            if (std::strcmp(function, stopInside) == 0 && !stopGiven.exchange(true)) {
                machine->RequestStop();
            }
        };
        MvDriverDouble::Before<Generic>("MorvnT3_acquire", [&] {
            started = true;
            use("MorvnT3_acquire");
        });
        MvDriverDouble::Before<decltype(MorvnT3_acqDone)>("MorvnT3_acqDone", [&] { use("MorvnT3_acqDone"); });
        MvDriverDouble::Before<decltype(MorvnT3_readDataReal64)>("MorvnT3_readDataReal64",
                                                                 [&] { use("MorvnT3_readDataReal64"); });
        MvDriverDouble::Before<Generic>("MorvnT3_stopAcquisition", [&] {
            started = false;
            if (stopGiven && !runGiven.exchange(true)) {
                reply = machine->Run(2);
                answered = true;
            }
        });
        machine->Run(2);
        ASSERT_TRUE(Eventually([&] { return answered.load(); }));
        const int32_t count = jr596->AcquisitionCount();
        EXPECT_TRUE(Eventually([&] { return jr596->AcquisitionCount() >= count + 2; }))
            << "state " << machine->StateValue() << ", command " << machine->CommandValue();
        EXPECT_TRUE(reply.contains(QLatin1String("Run mode changed"))) << reply.toStdString();
        EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
        machine->RequestStop();
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(0, ofAStoppedConverter.load());
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    }
}

// A stop asked for before the common start's next start, followed by a
// settings change (the auto-store stops its instrument and then switches
// itself off), ends the run at that start: the values are not prepared
// again for an acquisition that is aborted unread, so the stopped
// converter's pool still serves the last values read under its traces. The
// next run prepares for the settings written meanwhile; a run asked for
// before the start withdraws the stop and goes on prepared.
TEST_F(IS_StateMachineMvT3Test, AStopBeforeAStartWithChangedSettingsKeepsTheLastValuesReadable)
{
    HeldStart<IS_StateMachineMvT3SingleCommonStart> machine(*jr596);
    ASSERT_TRUE(machine.WaitForRest(10000));
    Activate({1, 2});
    // Each read answers element k with k plus 100 times the number of the
    // read.
    std::atomic<int32_t> reads{0};
    AnswerNumberedReads(reads);
    // A channel's first value of the latest block the pool serves a live
    // client, or -1 when it serves none.
    const auto served = [this](int32_t channel) {
        const auto pool = Pool();
        const auto array = IS_MemoryManager::instance()->FindDataArray(
            QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel));
        const int32_t block = pool != nullptr ? pool->AcquireForRead(false) : -1;
        if (block < 0) {
            return -1.0;
        }
        double value = -1.0;
        const uint8_t* const data = array != nullptr ? array->Data(0, block) : nullptr;
        if (data != nullptr) {
            std::memcpy(&value, data, sizeof value);
        }
        pool->ReleaseRead(block, false);
        return value;
    };
    const auto servedValue = [&] { return served(1); };
    machine.Run(2);
    ASSERT_TRUE(Eventually([&] { return servedValue() > 0; }));
    machine.HoldNextStart();
    ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
    const double before = servedValue();
    ASSERT_LT(0, before);
    machine.RequestStop();
    ASSERT_EQ(0, jr596->SetAttributeText(Z_String("<ch2>trActivated"), 0, Z_String("Disable")));
    machine.release = true;
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    EXPECT_EQ(before, servedValue()) << "the stopped converter serves no values";
    const int32_t readsBefore = reads;
    machine.Run(2);
    EXPECT_TRUE(Eventually([&] { return reads > readsBefore && servedValue() > before; }));
    // A run asked for before the start withdraws the stop: the run goes on,
    // prepared for the settings written, and the second channel's values
    // are those of reads after it.
    machine.HoldNextStart();
    ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
    machine.RequestStop();
    ASSERT_EQ(0, jr596->SetAttributeText(Z_String("<ch2>trActivated"), 0, Z_String("Enable")));
    EXPECT_TRUE(machine.Run(2).contains(QLatin1String("Run mode changed")));
    const double readsHeld = reads;
    machine.release = true;
    EXPECT_TRUE(Eventually([&] { return served(2) > 100.0 * readsHeld + 1.0; }));
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine.CommandValue());
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    machine.RequestStop();
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
}

// A stop given while the common start starts leaves that start's values
// unprepared; a run given after the start returned (held as the started
// step begins) withdraws the stop and is told "Run mode changed": the
// machine starts again, prepared, and goes on reading.
TEST_F(IS_StateMachineMvT3Test, ARunGivenAfterAStartThatAStopLeftUnpreparedGoesOn)
{
    class HeldSteps : public IS_StateMachineMvT3SingleCommonStart
    {
    public:
        using IS_StateMachineMvT3SingleCommonStart::IS_StateMachineMvT3SingleCommonStart;

        ~HeldSteps() override
        {
            starting.release = true;
            started.release = true;
            StopThread();
        }

        int32_t Step() override
        {
            if (StateValue() == StartingAcquisition) {
                starting.Pass();
            } else if (StateValue() == AcquisitionStarted) {
                started.Pass();
            }
            return IS_StateMachineMvT3SingleCommonStart::Step();
        }

        StepLatch starting;
        StepLatch started;
    };
    HeldSteps machine(*jr596);
    ASSERT_TRUE(machine.WaitForRest(10000));
    Activate({1, 2});
    std::atomic<int32_t> reads{0};
    AnswerNumberedReads(reads);
    machine.Run(2);
    ASSERT_TRUE(Eventually([&] { return reads > 0; }));
    machine.starting.hold = true;
    ASSERT_TRUE(Eventually([&] { return machine.starting.reached.load(); }));
    machine.RequestStop();
    machine.started.hold = true;
    machine.starting.release = true;
    ASSERT_TRUE(Eventually([&] { return machine.started.reached.load(); }));
    EXPECT_TRUE(machine.Run(2).contains(QLatin1String("Run mode changed")));
    const int32_t readsHeld = reads;
    machine.started.release = true;
    EXPECT_TRUE(Eventually([&] { return reads > readsHeld + 2; }))
        << "state " << machine.StateValue() << ", command " << machine.CommandValue();
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine.CommandValue());
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    machine.RequestStop();
    ASSERT_TRUE(Finished(machine));
}

// A run given as the common start's single mode ends (here: held as the
// machine goes idle after its acquisition) is answered as a change of
// mode: it must go on in that mode, not end with the single mode.
TEST_F(IS_StateMachineMvT3Test, TheCommonStartGoesOnWithARunGivenAsItsSingleModeEnds)
{
    class HeldIdle : public IS_StateMachineMvT3SingleCommonStart, public StepLatch
    {
    public:
        using IS_StateMachineMvT3SingleCommonStart::IS_StateMachineMvT3SingleCommonStart;

        int32_t SetIdle() override
        {
            Pass();
            return IS_StateMachineMvT3SingleCommonStart::SetIdle();
        }
    };
    HeldIdle machine(*jr596);
    ASSERT_TRUE(machine.WaitForRest(10000));
    const int32_t before = jr596->AcquisitionCount();
    machine.hold = true;
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (Single Mode)\"]]"), machine.Run(1));
    ASSERT_TRUE(Eventually([&] { return jr596->AcquisitionCount() > before; }));
    // The run is given inside SetIdle when the single mode ends through it,
    // else once the machine rests.
    ASSERT_TRUE(Eventually([&] {
        return machine.reached.load() || (machine.StateValue() == IS_StateMachineBase::Idle &&
                                          machine.CommandValue() == IS_StateMachineBase::NoCommand);
    }));
    EXPECT_TRUE(machine.Run(2).contains(QLatin1String("Normal Mode")));
    machine.release = true;
    const int32_t after = jr596->AcquisitionCount();
    EXPECT_TRUE(Eventually([&] { return jr596->AcquisitionCount() >= after + 2; }))
        << "state " << machine.StateValue() << ", command " << machine.CommandValue();
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine.CommandValue());
    machine.RequestStop();
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
}

// A run given while the common start's finder blinks, also just after a
// stop that it withdraws, ends the blink and goes on, as its reply "Run mode
// changed" says; the stop alone ends the blink.
TEST_F(IS_StateMachineMvT3Test, TheCommonStartGoesOnWithARunGivenWhileItBlinks)
{
    class HeldBlink : public IS_StateMachineMvT3SingleCommonStart, public StepLatch
    {
    public:
        using IS_StateMachineMvT3SingleCommonStart::IS_StateMachineMvT3SingleCommonStart;

        int32_t BlinkStep() override
        {
            Pass();
            return IS_StateMachineMvT3SingleCommonStart::BlinkStep();
        }
    };
    for (const bool run : {true, false}) {
        SCOPED_TRACE(run ? "stop, then run" : "stop");
        HeldBlink machine(*jr596);
        ASSERT_TRUE(machine.WaitForRest(10000));
        const int32_t before = jr596->AcquisitionCount();
        machine.hold = true;
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine.InstrumentFinder(0));
        ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
        machine.RequestStop();
        if (run) {
            EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run mode changed to (Normal Mode)\"]]"),
                      machine.Run(2));
        }
        machine.release = true;
        if (run) {
            EXPECT_TRUE(Eventually([&] { return jr596->AcquisitionCount() >= before + 2; }))
                << "state " << machine.StateValue() << ", command " << machine.CommandValue();
            EXPECT_EQ(IS_StateMachineBase::NormalMode, machine.CommandValue());
            machine.RequestStop();
        }
        ASSERT_TRUE(Finished(machine));
        EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
        EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
        if (!run) {
            EXPECT_EQ(before, jr596->AcquisitionCount());
        }
    }
}

// Requests given while the common start's blink ends for a stop, inside
// the driver call that switches the LED off, are the later requests: a
// finder (told "Blinking") withdraws the stop and blinks again, also after
// a run, and a stop after it leaves the converter idle.
TEST_F(IS_StateMachineMvT3Test, AFinderGivenWhileTheBlinkEndsBlinksAgain)
{
    class MarkedBlink : public IS_StateMachineMvT3SingleCommonStart
    {
    public:
        using IS_StateMachineMvT3SingleCommonStart::IS_StateMachineMvT3SingleCommonStart;

        int32_t BlinkStep() override
        {
            inBlinkStep = true;
            const int32_t status = IS_StateMachineMvT3SingleCommonStart::BlinkStep();
            inBlinkStep = false;
            return status;
        }

        std::atomic<bool> inBlinkStep{false};
    };
    struct Case
    {
        const char* name;
        std::vector<int32_t> asks; // 0 finder, -1 stop, else a run mode
        bool blinks;
    };
    const Case cases[] = {
        {"Finder", {0}, true}, {"Run 2 + Finder", {2, 0}, true}, {"Finder + Stop", {0, -1}, false}};
    using SetLed = decltype(Morvn_setLEDColor);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MvDriverDouble::Reset();
        MarkedBlink machine(*jr596);
        ASSERT_TRUE(machine.WaitForRest(10000));
        std::atomic<bool> armed{false};
        std::atomic<bool> answered{false};
        QStringList replies;
        MvDriverDouble::Replace<SetLed>("Morvn_setLEDColor", 0, [&](ViSession handle, ViInt32 colour) {
            if (colour == 0 && armed && !machine.inBlinkStep && !answered) {
                for (const int32_t ask : c.asks) {
                    replies << (ask == 0  ? machine.InstrumentFinder(1)
                                : ask < 0 ? machine.RequestStop()
                                          : machine.Run(ask));
                }
                answered = true;
            }
            return MvDriverDouble::Driver<SetLed>("Morvn_setLEDColor")(handle, colour);
        });
        ASSERT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine.InstrumentFinder(1));
        ASSERT_TRUE(Eventually([&] { return jr596->LEDColor() == 1; }));
        armed = true;
        machine.RequestStop();
        ASSERT_TRUE(Eventually([&] { return answered.load(); }));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"),
                  replies.value(c.asks.front() == 0 ? 0 : 1));
        if (c.blinks) {
            EXPECT_TRUE(Eventually([&] {
                return machine.StateValue() == IS_StateMachineBase::Blinking && jr596->LEDColor() == 1;
            })) << "state "
                << machine.StateValue() << ", command " << machine.CommandValue();
            EXPECT_EQ(IS_StateMachineBase::Finder, machine.CommandValue());
            machine.RequestStop();
        }
        ASSERT_TRUE(Finished(machine));
        EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
        EXPECT_EQ(0, jr596->LEDColor());
        EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
        MvDriverDouble::Reset();
    }
}

// A stop ends the common start's finder with the LED off wherever the
// blink was in its cycle: a pulse whose spell runs out as the stop switches
// the LED off must not light it again (in the pause colour) once the
// machine rests. The counter stands still but where the test moves it on.
TEST_F(IS_StateMachineMvT3Test, AStopEndsTheFinderWithTheLedOffAsASpellRunsOut)
{
    // Counts the blink steps done, each with its spell's mark set.
    class CountedBlink : public IS_StateMachineMvT3SingleCommonStart
    {
    public:
        using IS_StateMachineMvT3SingleCommonStart::IS_StateMachineMvT3SingleCommonStart;

        int32_t BlinkStep() override
        {
            const int32_t status = IS_StateMachineMvT3SingleCommonStart::BlinkStep();
            ++steps;
            return status;
        }

        std::atomic<int32_t> steps{0};
    };
    using SetLed = decltype(Morvn_setLEDColor);
    PerformanceCounterHold counter(PerformanceCounterHold::TicksPerSecond);
    MvDriverDouble::Reset();
    CountedBlink machine(*jr596);
    ASSERT_TRUE(machine.WaitForRest(10000));
    ASSERT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine.InstrumentFinder(0));
    // The cycle begins dark; once the dark spell is over the pulse lights.
    ASSERT_TRUE(Eventually([&] { return machine.steps.load() >= 1; }));
    counter.AdvanceSeconds(0.5);
    ASSERT_TRUE(Eventually([&] { return jr596->LEDColor() == 1; }));
    std::atomic<bool> ranOut{false};
    MvDriverDouble::Replace<SetLed>("Morvn_setLEDColor", 0, [&](ViSession handle, ViInt32 colour) {
        if (colour == 0 && !ranOut.exchange(true)) {
            counter.AdvanceSeconds(0.5);
        }
        return MvDriverDouble::Driver<SetLed>("Morvn_setLEDColor")(handle, colour);
    });
    machine.RequestStop();
    ASSERT_TRUE(Finished(machine));
    EXPECT_TRUE(ranOut);
    EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
    EXPECT_EQ(0, jr596->LEDColor());
    MvDriverDouble::Reset();
}

// A run given while the common start calibrates (here: in the driver's
// calibration call) is told "Run mode changed": the calibration stays busy
// to its end and the machine then goes on in that mode.
TEST_F(IS_StateMachineMvT3Test, TheCommonStartGoesOnWithARunGivenWhileItCalibrates)
{
    {
        IS_StateMachineMvT3SingleCommonStart machine(*jr596);
        HeldCalibration calibration;
        ASSERT_TRUE(machine.WaitForRest(10000));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Calibrating\"]]"), machine.Calibrate(false));
        ASSERT_TRUE(Eventually([&] { return calibration.Calls() > 0; }));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run mode changed to (Normal Mode)\"]]"),
                  machine.Run(2));
        EXPECT_TRUE(machine.IsBusy());
        const int32_t before = jr596->AcquisitionCount();
        calibration.Release();
        EXPECT_TRUE(Eventually([&] { return jr596->AcquisitionCount() >= before + 2; }))
            << "state " << machine.StateValue() << ", command " << machine.CommandValue();
        EXPECT_EQ(IS_StateMachineBase::NormalMode, machine.CommandValue());
        machine.RequestStop();
        ASSERT_TRUE(Finished(machine));
        EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    }
    MvDriverDouble::Reset();
}

TEST_F(IS_StateMachineMvT3Test, AShotOfThreeStartsOnTwoChannelsWritesEqualFiles)
{
    ASSERT_TRUE(Calibrate(*jr596));
    Activate({1, 2});
    SimulateConverterLock();
    AnswerStartCount(3);
    AnswerIndexes();
    IS_StateMachineBase* machine = Shoot(*jr596, 5);
    ASSERT_NE(nullptr, machine);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    const auto* tdc = dynamic_cast<IS_StateMachineMvT3SingleShot*>(machine);
    ASSERT_NE(nullptr, tdc);
    EXPECT_EQ(static_cast<ViUInt32>((channels + 1) * 3 * 8), tdc->ReadParameters().dataSizeInBytes);
    EXPECT_EQ(channels * 3, tdc->ReadParameters().reserved1);
    EXPECT_EQ(2, MvDriverDouble::Calls("MorvnT3_readDataReal64"));

    const QString destination = DataFile(RunPath());
    ASSERT_FALSE(destination.isEmpty());
    EXPECT_EQ(FileContents(destination), FileContents(DataFile(TempPath())));
    // The reader of the storage takes single-start files only: the datasets
    // are read as they are.
    const hid_t file = H5Fopen(QFile::encodeName(destination).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_LE(0, file);
    for (int32_t channel = 1; channel <= channels; ++channel) {
        SCOPED_TRACE(channel);
        const QByteArray name = QStringLiteral("/Acquisition.1/Time.1.ch%1").arg(channel).toLatin1();
        if (channel > 2) {
            EXPECT_LE(H5Lexists(file, name.constData(), H5P_DEFAULT), 0);
            continue;
        }
        const hid_t dataset = H5Dopen2(file, name.constData(), H5P_DEFAULT);
        ASSERT_LE(0, dataset);
        const hid_t space = H5Dget_space(dataset);
        std::vector<double> values(static_cast<size_t>(H5Sget_simple_extent_npoints(space)));
        EXPECT_LE(0, H5Dread(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()));
        H5Sclose(space);
        H5Dclose(dataset);
        const double first = channel - 1;
        EXPECT_EQ((std::vector<double>{first, first + channels, first + 2 * channels}), values);
    }
    H5Fclose(file);

    // The recovery of the shot reads what the converter holds and writes
    // both files again.
    QFile::remove(destination);
    QFile::remove(DataFile(TempPath()));
    machine = Shoot(*jr596, 4);
    ASSERT_NE(nullptr, machine);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    const QString recovered = DataFile(RunPath());
    ASSERT_FALSE(recovered.isEmpty());
    EXPECT_EQ(FileContents(recovered), FileContents(DataFile(TempPath())));
}

// An arm the driver answers with the warning of an unexpected trigger has
// started and locked the acquisition all the same (the converter ended
// before the driver saw it armed): the shot reports the warning, reads what
// the converter measured and saves it. An arm the driver refuses fails the
// shot before anything is read.
TEST_F(IS_StateMachineMvT3Test, AnArmThatWarnsIsSavedAndOneRefusedFailsTheShot)
{
    ASSERT_TRUE(Calibrate(*jr596));
    Activate({1, 2});
    for (const Case& c : {Case{"warned", MORVANE_WARN_UNEXPECTED_TRIGGER, QLatin1Char('W'),
                               "AcquireEx: WARNING: An unexpected trigger has occurred"},
                          Case{"refused", MORVANE_ERROR_ACQ_TIMEOUT, QLatin1Char('E'),
                               "AcquireEx: ERROR: Acquisition timeout"}}) {
        SCOPED_TRACE(c.name);
        const bool warned = c.status > 0;
        MvDriverDouble::Reset();
        SimulateConverterLock(nullptr, warned ? c.status : VI_SUCCESS);
        if (!warned) {
            MvDriverDouble::ReplaceStatus("MorvnT3_acquireEx", 1, c.status);
        }
        AnswerStartCount(3);
        AnswerIndexes();
        TakeMessagesOf(c.severity);
        IS_StateMachineBase* machine = Shoot(*jr596, 5);
        ASSERT_NE(nullptr, machine);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(warned ? 0 : c.status, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(warned ? 2 : 0, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
        EXPECT_TRUE(TakeMessagesOf(c.severity).contains(QString::fromLatin1(c.reported)));
        const QString destination = DataFile(RunPath());
        EXPECT_EQ(warned, !destination.isEmpty());
        if (!destination.isEmpty()) {
            EXPECT_EQ(FileContents(destination), FileContents(DataFile(TempPath())));
            QFile::remove(destination);
            QFile::remove(DataFile(TempPath()));
        }
        MvDriverDouble::Reset();
        machine->Unlock();
        ASSERT_TRUE(Finished(*machine));
    }
}

// The converter goes (the server's instruments go at a restart or the
// exit) while its shot is read, at the first reading or at the second: the
// worker ends once both files of the shot are written whole and equal.
TEST_F(IS_StateMachineMvT3Test, AShotReadWhenItsConverterGoesIsSavedWhole)
{
    for (const int32_t heldRead : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "read " << heldRead << " held");
        if (jr596 == nullptr) {
            jr596 = Open("JR596", IS_Definitions::T3Class);
            ASSERT_NE(nullptr, jr596);
        }
        ASSERT_TRUE(Calibrate(*jr596));
        Activate({1, 2});
        MvDriverDouble::Reset();
        SimulateConverterLock();
        AnswerStartCount(1);
        const auto reached = std::make_shared<std::atomic<int32_t>>(0);
        MvDriverDouble::Replace<decltype(MorvnT3_readDataReal64)>(
            "MorvnT3_readDataReal64", 0,
            [reached, heldRead](ViSession, ViInt32, const MvT3ReadParameters* parameters, ViReal64* data,
                                MvT3DataDescriptor* read) {
                if (++*reached == heldRead) {
                    QThread::msleep(300);
                }
                for (ViInt32 k = 0; k < parameters->reserved1; ++k) {
                    data[k] = k;
                }
                read->dataPtr = data;
                read->nbrValues = parameters->reserved1;
                return VI_SUCCESS;
            });
        ASSERT_NE(nullptr, Shoot(*jr596, 5));
        ASSERT_TRUE(Eventually([&] { return reached->load() >= heldRead; }));
        list.TakeAll();
        jr596 = nullptr;
        MvDriverDouble::Reset();
        const QString destination = DataFile(RunPath());
        ASSERT_FALSE(destination.isEmpty());
        EXPECT_EQ(FileContents(destination), FileContents(DataFile(TempPath())));
        const hid_t file = H5Fopen(QFile::encodeName(destination).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
        ASSERT_LE(0, file);
        EXPECT_LT(0, H5Lexists(file, "/Acquisition.1/Time.1.ch1", H5P_DEFAULT));
        H5Fclose(file);
        QFile::remove(destination);
        QFile::remove(DataFile(TempPath()));
    }
}

TEST(IS_StateMachineMvT3SingleShotDate, TheMillisecondsAreWrittenAsTheirNumber)
{
    const struct
    {
        int milliseconds;
        const char* text;
    } cases[] = {{0, "2024-01-02T3:4:5:0"},
                 {5, "2024-01-02T3:4:5:5"},
                 {50, "2024-01-02T3:4:5:50"},
                 {500, "2024-01-02T3:4:5:500"},
                 {999, "2024-01-02T3:4:5:999"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        EXPECT_EQ(QString::fromLatin1(c.text), IS_StateMachineMvT3SingleShot::DateText(QDateTime(
                                                   QDate(2024, 1, 2), QTime(3, 4, 5, c.milliseconds))));
    }
    EXPECT_EQ(QStringLiteral("2024-12-31T23:59:59:10"),
              IS_StateMachineMvT3SingleShot::DateText(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 10))));
}

TEST_F(IS_StateMachineMvT3Test, AShotRefusesNoChannelAndAStartCountBelowOne)
{
    ASSERT_TRUE(Calibrate(*jr596));
    Activate({});
    IS_StateMachineBase* machine = Shoot(*jr596, 5);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(IS_Status::NoActiveChannel, ErrorStatus(*machine));
    EXPECT_EQ(0, MvDriverDouble::Calls("MorvnT3_acquireEx"));

    Activate({1});
    for (const ViInt32 count : {0, -3}) {
        SCOPED_TRACE(count);
        SimulateConverterLock();
        AnswerStartCount(count);
        machine = Shoot(*jr596, 5);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(IS_Status::NoConfiguration, ErrorStatus(*machine));
        EXPECT_EQ(0, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
        MvDriverDouble::Reset();
        machine->Unlock();
        ASSERT_TRUE(Finished(*machine));
    }
}

// A shot's preparation that finds no memory for a channel's array gives
// back the memory of the channel arrays: it unregisters them, and arrays
// the machine still held would keep their blocks taken for nothing, the
// memory a later layout needs for its own arrays.
TEST_F(IS_StateMachineMvT3Test, AShotPreparedWithoutMemoryGivesTheArraysMemoryBack)
{
    uint64_t before = 0;
    ASSERT_NO_FATAL_FAILURE(ReadyWithoutArrays(before));
    const IS_MemoryAllocator& allocator = IS_MemoryManager::instance()->Allocator();
    AnswerIndexes();
    SimulateConverterLock();
    AnswerStartCount(3);
    IS_StateMachineBase* machine = Shoot(*jr596, 5);
    ASSERT_TRUE(Finished(*machine));
    ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    QFile::remove(DataFile(RunPath()));
    QFile::remove(DataFile(TempPath()));
    ASSERT_LT(before, allocator.AllocatedBytes());
    MvDriverDouble::Reset();
    machine->Unlock();
    ASSERT_TRUE(Finished(*machine));

    // More starts than the arrays of the last shot hold.
    SimulateConverterLock();
    AnswerStartCount(4);
    const ArrayAllocationCeiling noMemory(0);
    machine = Shoot(*jr596, 5);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), ErrorStatus(*machine))
        << machine->ErrorProperty().toStdString();
    EXPECT_EQ(nullptr, ChannelArray(1));
    EXPECT_EQ(before, allocator.AllocatedBytes());
}

TEST_F(IS_StateMachineMvT3Test, AHardwareTimeOutWaitsForContinueOrStop)
{
    ASSERT_TRUE(Calibrate(*jr596));
    // A converter whose shot waits for its interrupt, not polling for the end.
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableIRQ"), 1);
    IS_InstrumentBase* interrupted = Open("JR596", IS_Definitions::T3Class);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableIRQ"), 0);
    ASSERT_NE(nullptr, interrupted);
    ASSERT_TRUE(Calibrate(*interrupted));
    for (const auto& [converter, goOn] : {std::pair{jr596, true}, std::pair{jr596, false},
                                          std::pair{interrupted, true}, std::pair{interrupted, false}}) {
        SCOPED_TRACE(converter == interrupted ? "interrupt" : "polling");
        SCOPED_TRACE(goOn);
        MvDriverDouble::Reset();
        // The converter's own end of the acquisition, as its time-out.
        MvDriverDouble::Replace<AcqDone>("MorvnT3_acqDone", 0, [](ViSession handle, ViBoolean* done) {
            const ViStatus status = MvDriverDouble::Driver<AcqDone>("MorvnT3_acqDone")(handle, done);
            return status == VI_SUCCESS && *done != 0 ? MORVANE_WARN_HARDWARE_TIMEOUT : status;
        });
        using Wait = decltype(MorvnT3_waitForEndOfAcquisition);
        MvDriverDouble::Replace<Wait>(
            "MorvnT3_waitForEndOfAcquisition", 0, [](ViSession handle, ViInt32 timeout) {
                const ViStatus status =
                    MvDriverDouble::Driver<Wait>("MorvnT3_waitForEndOfAcquisition")(handle, timeout);
                return status == VI_SUCCESS ? MORVANE_WARN_HARDWARE_TIMEOUT : status;
            });
        SimulateConverterLock();
        QFile::remove(DataFile(RunPath()));
        IS_StateMachineBase* machine = Shoot(*converter, 5);
        ASSERT_TRUE(Eventually(
            [machine] { return machine->StateValue() == IS_StateMachineBase::AcquisitionIncompleteAck; }));
        if (goOn) {
            machine->Continue();
        } else {
            machine->RequestStop();
        }
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(goOn ? 2 : 0, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
        EXPECT_EQ(goOn ? 0 : 1, MvDriverDouble::Calls("MorvnT3_stopAcquisition"));
        EXPECT_EQ(converter == interrupted, MvDriverDouble::Calls("MorvnT3_waitForEndOfAcquisition") > 0);
        MvDriverDouble::Reset();
        machine->Unlock();
        ASSERT_TRUE(Finished(*machine));
    }
}

// A converter whose own time-out ended an acquisition says so once, with a
// warning beside the end: the common start reads the values and goes on,
// whether it polls for the end or waits for the converter's interrupt.
TEST_F(IS_StateMachineMvT3Test, TheCommonStartReadsAnAcquisitionItsConverterEndedByItsTimeOut)
{
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt);
        MvDriverDouble::Reset();
        // The end is told once: the converter has left its armed state then.
        const auto told = std::make_shared<std::atomic<bool>>(false);
        using Acquire = decltype(MorvnT3_acquire);
        MvDriverDouble::Replace<Acquire>("MorvnT3_acquire", 0, [told](ViSession handle) {
            *told = false;
            return MvDriverDouble::Driver<Acquire>("MorvnT3_acquire")(handle);
        });
        MvDriverDouble::Replace<AcqDone>("MorvnT3_acqDone", 0, [told](ViSession handle, ViBoolean* done) {
            const ViStatus status = MvDriverDouble::Driver<AcqDone>("MorvnT3_acqDone")(handle, done);
            return status == VI_SUCCESS && *done != 0 && !told->exchange(true) ? MORVANE_WARN_HARDWARE_TIMEOUT
                                                                               : status;
        });
        using Wait = decltype(MorvnT3_waitForEndOfAcquisition);
        MvDriverDouble::Replace<Wait>(
            "MorvnT3_waitForEndOfAcquisition", 0, [told](ViSession handle, ViInt32 timeout) {
                const ViStatus status =
                    MvDriverDouble::Driver<Wait>("MorvnT3_waitForEndOfAcquisition")(handle, timeout);
                return status == VI_SUCCESS && !told->exchange(true) ? MORVANE_WARN_HARDWARE_TIMEOUT : status;
            });
        IS_InstrumentBase* converter = OpenJR596Waiting(interrupt);
        ASSERT_NE(nullptr, converter);
        IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*converter);
        ASSERT_NE(nullptr, machine);
        const int32_t before = converter->AcquisitionCount();
        TakeMessagesOf(QLatin1Char('W'));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (Normal Mode)\"]]"), machine->Run(2));
        // An acquisition is counted at its end and read at the machine's next
        // step: the wait is for the reads, or a stop could come between the
        // third count and its read.
        EXPECT_TRUE(Eventually([&] {
            return converter->AcquisitionCount() >= before + 3 &&
                   MvDriverDouble::Calls("MorvnT3_readDataReal64") >= 3;
        })) << converter->AcquisitionCount() - before
            << " acquisitions, " << MvDriverDouble::Calls("MorvnT3_readDataReal64") << " reads";
        machine->RequestStop();
        ASSERT_TRUE(Finished(*machine));
        // The time-out is still reported, as a warning of the call that met it.
        const QLatin1String call(interrupt ? "MorvnT3_waitForEndOfAcquisition" : "MorvnT3_acqDone");
        const QStringList warnings = TakeMessagesOf(QLatin1Char('W'));
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [call](const QString& message) {
            return message.contains(call) && message.contains(QLatin1String("hardware timeout"));
        })) << warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_LE(3, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
        MvDriverDouble::Reset();
    }
}

// A converter that no longer answers (every poll or wait answers that the
// read failed, as a module taken off its bus does) is a lost instrument: the
// common start's run ends in "hardware failure" with the driver's error at
// its first poll, polling as waiting for the interrupt, instead of being
// polled for ever.
TEST_F(IS_StateMachineMvT3Test, TheCommonStartOfAConverterThatNoLongerAnswersEndsItsRun)
{
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "interrupt" : "polling");
        MvDriverDouble::Reset();
        const char* const wait = interrupt ? "MorvnT3_waitForEndOfAcquisition" : "MorvnT3_acqDone";
        MvDriverDouble::ReplaceStatus(wait, 0, MORVANE_ERROR_IO_READ);
        IS_InstrumentBase* converter = OpenJR596Waiting(interrupt);
        ASSERT_NE(nullptr, converter);
        IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*converter);
        ASSERT_NE(nullptr, machine);
        const int32_t before = converter->AcquisitionCount();
        machine->Run(2);
        ASSERT_TRUE(Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::NoCommand; }))
            << MvDriverDouble::Calls(wait) << " calls of " << wait;
        EXPECT_EQ(IS_StateMachineBase::HardwareFailure, machine->StateValue());
        EXPECT_EQ(MORVANE_ERROR_IO_READ, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(1, MvDriverDouble::Calls(wait));
        EXPECT_EQ(before, converter->AcquisitionCount());
        MvDriverDouble::Reset();
    }
}

// The common start of a lost converter rests in hardware failure, where
// nothing runs any more: a run asked for there is refused as busy, as a
// calibration is, and leaves no command standing that no stop ends.
TEST_F(IS_StateMachineMvT3Test, ARunAskedOfTheCommonStartOfALostConverterIsRefusedAsBusy)
{
    MvDriverDouble::Reset();
    MvDriverDouble::ReplaceStatus("MorvnT3_acqDone", 0, MORVANE_ERROR_IO_READ);
    IS_InstrumentBase* converter = OpenJR596Waiting(false);
    ASSERT_NE(nullptr, converter);
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*converter);
    ASSERT_NE(nullptr, machine);
    machine->Run(2);
    ASSERT_TRUE(Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::NoCommand; }));
    ASSERT_EQ(IS_StateMachineBase::HardwareFailure, machine->StateValue());
    const QString busy =
        QStringLiteral("[warning=[status=-2146817783][msg=\"Instrument is currently busy\"]]");
    for (const int32_t mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(busy, machine->Run(mode));
        machine->RequestStop();
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        EXPECT_EQ(IS_StateMachineBase::HardwareFailure, machine->StateValue());
    }
    EXPECT_EQ(busy, machine->Calibrate(false));
    MvDriverDouble::Reset();
}

// A poll that fails otherwise (a signal met the call) says nothing of the
// converter: the common start polls on and acquires.
TEST_F(IS_StateMachineMvT3Test, APollThatFailsOtherwiseLeavesTheCommonStartPolling)
{
    MvDriverDouble::Reset();
    IS_InstrumentBase* converter = OpenJR596Waiting(false);
    ASSERT_NE(nullptr, converter);
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*converter);
    ASSERT_NE(nullptr, machine);
    // The run's first poll fails.
    MvDriverDouble::ReplaceStatus("MorvnT3_acqDone", MvDriverDouble::Calls("MorvnT3_acqDone") + 1,
                                  MORVANE_ERROR_INTERRUPTED);
    const int32_t before = converter->AcquisitionCount();
    machine->Run(2);
    EXPECT_TRUE(Eventually([&] { return converter->AcquisitionCount() >= before + 2; }))
        << MvDriverDouble::Calls("MorvnT3_acqDone") << " polls";
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
    machine->RequestStop();
    ASSERT_TRUE(Finished(*machine));
    EXPECT_NE(IS_StateMachineBase::HardwareFailure, machine->StateValue());
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    MvDriverDouble::Reset();
}

// Two instruments' shots at once share the one file lock.
TEST_F(IS_StateMachineMvT3Test, TwoInstrumentsShootAtOnce)
{
    IS_InstrumentBase* kx823 = Open("KX823");
    ASSERT_NE(nullptr, kx823);
    ASSERT_TRUE(kx823->ConfigureFromText(QStringLiteral("[samples=100][segments=1]"))
                    .startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(Calibrate(*kx823));
    ASSERT_TRUE(Calibrate(*jr596));
    SimulateConverterLock();
    IS_StateMachineBase* first = Shoot(*kx823, 5);
    IS_StateMachineBase* second = Shoot(*jr596, 5);
    ASSERT_TRUE(Finished(*first));
    ASSERT_TRUE(Finished(*second));
    EXPECT_EQ(0, ErrorStatus(*first)) << first->ErrorProperty().toStdString();
    EXPECT_EQ(0, ErrorStatus(*second)) << second->ErrorProperty().toStdString();
    EXPECT_EQ(2, Messages(TakeLines(), QStringLiteral("Compared data file(s) successfully")).size());
    QThread::yieldCurrentThread();
}

// A shot of several starts takes the channel arrays under the names the
// common start had registered, with room for its starts: the common start
// after it, on unchanged settings, publishes into the arrays that clients
// find, not into the ones it had before.
TEST_F(IS_StateMachineMvT3Test, ACommonStartAfterAShotPublishesIntoTheArraysClientsFind)
{
    ASSERT_TRUE(Calibrate(*jr596));
    Activate({1, 2});
    // Each common-start read answers element k with k plus 100 times the
    // number of the read, so a stale value shows.
    std::atomic<int32_t> reads{0};
    const auto answerNumberedReads = [&reads] { AnswerNumberedReads(reads); };
    const auto commonStartRun = [this](double expectedBase) {
        IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
        ASSERT_NE(nullptr, machine);
        machine->Run(1);
        ASSERT_TRUE(Finished(*machine));
        ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        const int32_t block = Pool()->AcquireForRead(false);
        ASSERT_LE(0, block);
        for (int32_t channel = 1; channel <= 2; ++channel) {
            SCOPED_TRACE(channel);
            const auto array = IS_MemoryManager::instance()->FindDataArray(
                QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel));
            ASSERT_NE(nullptr, array);
            double value = -1.0;
            std::memcpy(&value, array->Data(0, block), sizeof value);
            EXPECT_EQ(expectedBase + channel - 1, value);
        }
        Pool()->ReleaseRead(block, false);
    };
    answerNumberedReads();
    commonStartRun(100.0);

    // The shot reads twice and compares: both reads answer alike.
    AnswerIndexes();
    SimulateConverterLock();
    AnswerStartCount(3);
    IS_StateMachineBase* shot = Shoot(*jr596, 5);
    ASSERT_NE(nullptr, shot);
    ASSERT_TRUE(Finished(*shot));
    ASSERT_EQ(0, ErrorStatus(*shot)) << shot->ErrorProperty().toStdString();
    QFile::remove(DataFile(RunPath()));
    QFile::remove(DataFile(TempPath()));
    MvDriverDouble::Reset();
    EXPECT_TRUE(shot->Unlock().startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(Finished(*shot));

    reads = 10;
    answerNumberedReads();
    commonStartRun(1100.0);
    EXPECT_EQ(11, reads);
}

namespace {

// The values of one time channel in a time-data file, as they are stored.
std::vector<double> StoredTimes(const QString& path, int32_t channel)
{
    std::vector<double> values;
    const hid_t file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) {
        return values;
    }
    const QByteArray name = QStringLiteral("/Acquisition.1/Time.1.ch%1").arg(channel).toLatin1();
    if (H5Lexists(file, name.constData(), H5P_DEFAULT) > 0) {
        const hid_t dataset = H5Dopen2(file, name.constData(), H5P_DEFAULT);
        const hid_t space = H5Dget_space(dataset);
        values.resize(static_cast<size_t>(H5Sget_simple_extent_npoints(space)));
        if (H5Dread(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) {
            values.clear();
        }
        H5Sclose(space);
        H5Dclose(dataset);
    }
    H5Fclose(file);
    return values;
}

// Keeps the times of each of the driver's converted reads, in their order.
void KeepDriverTimes(std::vector<std::vector<double>>& reads)
{
    using ReadTimes = decltype(MorvnT3_readDataReal64);
    MvDriverDouble::Replace<ReadTimes>(
        "MorvnT3_readDataReal64", 0,
        [&reads](ViSession handle, ViInt32 channel, const MvT3ReadParameters* parameters, ViReal64* data,
                 MvT3DataDescriptor* read) {
            const ViStatus status = MvDriverDouble::Driver<ReadTimes>("MorvnT3_readDataReal64")(
                handle, channel, parameters, data, read);
            reads.emplace_back(data, data + std::max(0, read->nbrValues));
            return status;
        });
}

} // namespace

// The times the simulated converter's driver converts for one acquisition
// reach the channel arrays, the time-data file and the file's reader
// unchanged, each under its own channel and start, on random channel sets
// and both start counts of the converter. The driver's answer is taken from
// the read itself: two acquisitions of the simulation differ.
TEST_F(IS_StateMachineMvT3Test, TheDriversTimesOfAShotReachTheArraysAndTheFileUnderTheirChannels)
{
    ASSERT_TRUE(Calibrate(*jr596));
    std::mt19937 random(15);
    for (const int32_t starts : {1, 512, 1, 512}) {
        std::vector<int32_t> active;
        for (int32_t channel = 1; channel <= channels; ++channel) {
            const bool on = (random() & 1) != 0 || channel == channels;
            if (on) {
                active.push_back(channel);
            }
            ASSERT_EQ(
                0, jr596->SetAttributeValueText(QStringLiteral("<ch%1>trActivated").arg(channel),
                                                on ? QStringLiteral("Enable") : QStringLiteral("Disable")));
        }
        const std::string label =
            std::to_string(starts) + " starts, " + std::to_string(active.size()) + " channels";
        SCOPED_TRACE(label);
        ASSERT_EQ(0, jr596->SetAttributeValueText(QStringLiteral("tcStartCount"), QString::number(starts)));
        std::vector<std::vector<double>> reads;
        MvDriverDouble::Reset();
        SimulateConverterLock();
        KeepDriverTimes(reads);
        IS_StateMachineBase* machine = Shoot(*jr596, 5);
        ASSERT_NE(nullptr, machine);
        ASSERT_TRUE(Finished(*machine));
        ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        ASSERT_EQ(2u, reads.size());
        ASSERT_EQ(static_cast<size_t>(starts * channels), reads[0].size());
        EXPECT_EQ(reads[0], reads[1]);
        const std::vector<double>& times = reads[0];
        const auto time = [&times, this](int32_t start, int32_t channel) {
            return times[static_cast<size_t>(start * channels + channel - 1)];
        };

        const QString destination = DataFile(RunPath());
        ASSERT_FALSE(destination.isEmpty());
        for (int32_t channel = 1; channel <= channels; ++channel) {
            SCOPED_TRACE(channel);
            std::vector<double> expected;
            if (std::find(active.begin(), active.end(), channel) != active.end()) {
                for (int32_t start = 0; start < starts; ++start) {
                    expected.push_back(time(start, channel));
                }
            }
            EXPECT_EQ(expected, StoredTimes(destination, channel));
        }
        // The reader of the storage takes files of one start only.
        if (starts == 1) {
            MVP_FileStorageHDF5 reader(destination, false);
            MVP_TimeDataRecord record;
            EXPECT_EQ(0, reader.ReadTimeData(record));
            for (const int32_t channel : active) {
                const MVP_TimeDataChannel& read = record.channels[static_cast<size_t>(channel - 1)];
                EXPECT_TRUE(read.active) << channel;
                EXPECT_EQ(std::vector<double>{time(0, channel)}, read.values) << channel;
            }
        }
        const int32_t block = Pool()->AcquireForRead(false);
        ASSERT_LE(0, block);
        for (const int32_t channel : active) {
            const auto array = IS_MemoryManager::instance()->FindDataArray(
                QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel));
            ASSERT_NE(nullptr, array);
            double value = -1.0;
            std::memcpy(&value, array->Data(0, block), sizeof value);
            EXPECT_EQ(time(0, channel), value) << channel;
        }
        Pool()->ReleaseRead(block, false);
        QFile::remove(destination);
        QFile::remove(DataFile(TempPath()));
        EXPECT_TRUE(machine->Unlock().startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*machine));
    }
}

// The common start publishes, for each channel, the time the driver
// converted for it in the same read, on both models that run it. The
// converter writes an event's times last timing channel first, and input 1
// owns the last timing channel: a calibrated JR596 with only some inputs on
// answers the invalid time at each other input's place, and each input on
// reaches its own channel with a valid time.
TEST_F(IS_StateMachineMvT3Test, TheCommonStartPublishesTheDriversTimeOfEachChannel)
{
    constexpr double InvalidTime = 1e10;
    constexpr double MeanStop = 5e-7;
    struct Case
    {
        const char* model;
        // None given: every input on, uncalibrated.
        std::vector<int32_t> active;
    };
    const std::array<Case, 3> cases = {{{"JR596", {}}, {"JR598", {}}, {"JR596", {1, 2, 4, 11}}}};
    for (const Case& test : cases) {
        const std::string model = test.model;
        SCOPED_TRACE(model + " with " + std::to_string(test.active.size()) + " inputs given");
        IS_InstrumentBase* instrument = model == "JR596" ? jr596 : Open(test.model, IS_Definitions::T3Class);
        ASSERT_NE(nullptr, instrument);
        if (!test.active.empty()) {
            ASSERT_TRUE(Calibrate(*instrument));
            Activate(test.active);
        }
        const int32_t count = instrument->Identity().NbrChannels();
        const QString number = QString::number(instrument->Identity().SerialNumber());
        std::vector<std::vector<double>> reads;
        MvDriverDouble::Reset();
        KeepDriverTimes(reads);
        IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*instrument);
        ASSERT_NE(nullptr, machine);
        machine->Run(1);
        ASSERT_TRUE(Finished(*machine));
        ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        ASSERT_FALSE(reads.empty());
        const std::vector<double>& times = reads.back();
        ASSERT_EQ(static_cast<size_t>(count), times.size());
        const auto pool = IS_MemoryManager::instance()->FindPool(number);
        ASSERT_NE(nullptr, pool);
        const int32_t block = pool->AcquireForRead(false);
        ASSERT_LE(0, block);
        for (int32_t channel = 1; channel <= count; ++channel) {
            const double time = times[static_cast<size_t>(channel - 1)];
            if (!test.active.empty()) {
                if (std::find(test.active.begin(), test.active.end(), channel) == test.active.end()) {
                    EXPECT_EQ(InvalidTime, time) << channel;
                    continue;
                }
                EXPECT_NEAR(MeanStop, time, 5e-9) << channel;
            }
            const auto array = IS_MemoryManager::instance()->FindDataArray(
                QStringLiteral("CHS::%1::ch%2").arg(number).arg(channel));
            ASSERT_NE(nullptr, array) << channel;
            double value = -1.0;
            std::memcpy(&value, array->Data(0, block), sizeof value);
            EXPECT_EQ(time, value) << channel;
        }
        pool->ReleaseRead(block, false);
    }
}

// The common start blinks the finder until a stop and reads the module's
// temperature on request; after either it rests idle and runs again.
TEST_F(IS_StateMachineMvT3Test, TheCommonStartBlinksUntilAStopAndReadsTheTemperatureOnRequest)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    ASSERT_TRUE(machine->WaitForRest(10000));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine->InstrumentFinder(1));
    ASSERT_TRUE(Eventually([&] { return jr596->LEDColor() == 1; }));
    EXPECT_EQ(QStringLiteral("blinking"), machine->StateName(IS_StateMachineBase::CurrentState));
    machine->RequestStop();
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();

    // The state record shows the temperature read.
    jr596->SetModuleTemperature(0, IS_InstrumentStateBase::NoTemperature);
    const auto temperature = [&] {
        const std::unique_ptr<IS_InstrumentStateBase> state = jr596->CreateState();
        return jr596->CopyState(*state, true).Temperature(0);
    };
    ASSERT_EQ(IS_InstrumentStateBase::NoTemperature, temperature());
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Updating temperature\"]]"),
              machine->UpdateTemperature());
    ASSERT_TRUE(Finished(*machine));
    EXPECT_NE(IS_InstrumentStateBase::NoTemperature, temperature());
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();

    const int32_t before = jr596->AcquisitionCount();
    EXPECT_TRUE(machine->Run(1).startsWith(QStringLiteral("[info=")));
    EXPECT_TRUE(Eventually([&] { return jr596->AcquisitionCount() > before; }));
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
}

// A pool stopped under the run (as the auto-store's start does with the
// pool of every instrument it is given) makes the common start start its
// mode again and prepare a pool, as the digitizer's live machine does,
// instead of asking for a block of the stopped pool for ever: a stop that
// freed the blocks, and one that gave up while a client read a block (the
// pool stays stopped with the block filled once the client lets it go).
// A common start that finds no memory for a channel's array gives back the
// memory of the channel arrays, as a shot does: arrays it still held would
// keep their blocks taken for nothing once unregistered.
TEST_F(IS_StateMachineMvT3Test, ACommonStartPreparedWithoutMemoryGivesTheArraysMemoryBack)
{
    uint64_t before = 0;
    ASSERT_NO_FATAL_FAILURE(ReadyWithoutArrays(before));
    const IS_MemoryAllocator& allocator = IS_MemoryManager::instance()->Allocator();
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    machine->Run(1);
    ASSERT_TRUE(Finished(*machine));
    ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    ASSERT_LT(before, allocator.AllocatedBytes());

    // The arrays released under the machine are asked for again.
    jr596->ReleaseChannelArrays();
    {
        const ArrayAllocationCeiling noMemory(0);
        machine->Run(1);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), ErrorStatus(*machine))
            << machine->ErrorProperty().toStdString();
        EXPECT_EQ(before, allocator.AllocatedBytes());
    }
    // With memory back, the next run prepares its arrays again.
    machine->Run(1);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    EXPECT_NE(nullptr, ChannelArray(1));
}

// A start that runs out of memory while it takes the settings the
// read-out is to be prepared for has seen the change all the same: the next
// run prepares for it, and the channel the change made take part publishes
// its value.
TEST_F(IS_StateMachineMvT3Test, AChangeSeenByAStartOutOfMemoryIsPreparedForByTheNextRun)
{
    ASSERT_TRUE(Calibrate(*jr596));
    Activate({1});
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    std::atomic<int32_t> reads{0};
    AnswerNumberedReads(reads);
    machine->Run(1);
    ASSERT_TRUE(Finished(*machine));
    ASSERT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();

    Activate({1, 2});
    // The first allocation after the converter started, on the machine's
    // thread, fails: the copy of the settings.
    std::atomic<bool> met{false};
    MvDriverDouble::Replace<decltype(MorvnT3_acquire)>("MorvnT3_acquire", 0, [&met](ViSession handle) {
        const ViStatus status = MvDriverDouble::Driver<decltype(MorvnT3_acquire)>("MorvnT3_acquire")(handle);
        if (!met.exchange(true)) {
            failing_allocations::failed = false;
            failing_allocations::failsAlone = true;
            failing_allocations::allocationsUntilFailure = 1;
        }
        return status;
    });
    machine->Run(1);
    ASSERT_TRUE(Finished(*machine));
    ASSERT_TRUE(met);
    ASSERT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), ErrorStatus(*machine))
        << machine->ErrorProperty().toStdString();

    machine->Run(1);
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    const auto array = ChannelArray(2);
    ASSERT_NE(nullptr, array);
    const int32_t block = Pool()->AcquireForRead(false);
    ASSERT_LE(0, block);
    uint8_t* const data = array->Data(0, block);
    double value = -1.0;
    if (data != nullptr) {
        std::memcpy(&value, data, sizeof value);
    }
    EXPECT_EQ(1.0 + 100.0 * reads, value);
    Pool()->ReleaseRead(block, false);
}

TEST_F(IS_StateMachineMvT3Test, APoolStoppedUnderTheCommonStartIsPreparedAgain)
{
    for (const bool givenUp : {false, true}) {
        SCOPED_TRACE(givenUp ? "stop given up under a reader" : "stop that freed the blocks");
        APoolStoppedUnderTheCommonStart(givenUp);
        if (HasFatalFailure()) {
            return;
        }
    }
}

void IS_StateMachineMvT3Test::APoolStoppedUnderTheCommonStart(bool givenUp)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    AnswerIndexes();
    ASSERT_TRUE(machine->Run(2).startsWith(QStringLiteral("[info=")));
    const int32_t first = jr596->AcquisitionCount();
    ASSERT_TRUE(Eventually([&] { return jr596->AcquisitionCount() >= first + 2; }));
    const auto pool = Pool();
    ASSERT_NE(nullptr, pool);
    if (givenUp) {
        int32_t held = -1;
        ASSERT_TRUE(Eventually([&] { return (held = pool->AcquireForRead(false)) >= 0; }));
        EXPECT_FALSE(pool->Reset());
        pool->ReleaseRead(held, false);
    } else {
        ASSERT_TRUE(Eventually([&] { return pool->Reset(); }));
    }
    const int32_t count = jr596->AcquisitionCount();
    EXPECT_TRUE(Eventually([&] {
        const auto now = Pool();
        return now != nullptr && now->IsEnabled() && jr596->AcquisitionCount() > count + 2;
    })) << "state "
        << machine->StateName(IS_StateMachineBase::CurrentState).toStdString() << ", acquisitions "
        << jr596->AcquisitionCount() - count;
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
    machine->RequestStop();
    ASSERT_TRUE(Finished(*machine));
    EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
}

// A stop given after a finder was taken in idle, before the idle step
// begins it, ends the finder there: the common start does not blink (the
// LED is left as it was), and rests at once.
TEST_F(IS_StateMachineMvT3Test, AStopBeforeTheCommonStartsFinderBeginsEndsItThere)
{
    class HeldFinder : public IS_StateMachineMvT3SingleCommonStart, public StepLatch
    {
    public:
        using IS_StateMachineMvT3SingleCommonStart::IS_StateMachineMvT3SingleCommonStart;

        ~HeldFinder() override
        {
            release = true;
            StopThread();
        }

        int32_t Step() override
        {
            if (StateValue() == Idle && CommandValue() == Finder) {
                Pass();
            }
            return IS_StateMachineMvT3SingleCommonStart::Step();
        }
    };
    HeldFinder machine(*jr596);
    ASSERT_TRUE(machine.WaitForRest(10000));
    const int32_t led = jr596->LEDColor();
    machine.hold = true;
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine.InstrumentFinder(50));
    ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]"), machine.RequestStop());
    machine.release = true;
    ASSERT_TRUE(Eventually([&] {
        return machine.CommandValue() == IS_StateMachineBase::NoCommand && machine.WaitForRest(0);
    })) << "state "
        << machine.StateValue() << ", command " << machine.CommandValue();
    EXPECT_EQ(QStringLiteral("idle"), machine.StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(led, jr596->LEDColor());
}

// A single run asked for while the common start reads the temperature the
// client asked for from idle is still to be made: the reading acquired
// nothing. Given from inside the reading, alone or after a normal run and
// its stop.
TEST_F(IS_StateMachineMvT3Test, ASingleRunGivenWhileATemperatureIsReadFromIdleIsMade)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    using Info = decltype(Morvn_getInstrumentInfo);
    for (const bool runAndStopFirst : {false, true}) {
        SCOPED_TRACE(runAndStopFirst ? "run, stop, single run" : "single run");
        ASSERT_TRUE(machine->WaitForRest(10000));
        MvDriverDouble::Reset();
        std::atomic<bool> asked{false};
        std::vector<QString> replies;
        MvDriverDouble::Before<Info>("Morvn_getInstrumentInfo", [&] {
            if (!asked.exchange(true)) {
                if (runAndStopFirst) {
                    replies.push_back(machine->Run(2));
                    replies.push_back(machine->RequestStop());
                }
                replies.push_back(machine->Run(1));
            }
        });
        const int32_t before = jr596->AcquisitionCount();
        EXPECT_TRUE(machine->UpdateTemperature().contains(QLatin1String("Updating temperature")));
        ASSERT_TRUE(Eventually([&] { return asked.load(); }));
        ASSERT_TRUE(Finished(*machine));
        ASSERT_FALSE(replies.empty());
        EXPECT_TRUE(replies.back().contains(QLatin1String("(Single Mode)"))) << replies.back().toStdString();
        EXPECT_LT(before, jr596->AcquisitionCount());
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
    }
    MvDriverDouble::Reset();
}

// A temperature reading asked for from idle is no run: a stop given while
// the driver reads it leaves the reading to end as any other, its failure
// recorded for the clients.
TEST_F(IS_StateMachineMvT3Test, AFailedTemperatureReadingFromIdleIsRecordedAlsoUnderAStop)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    using Info = decltype(Morvn_getInstrumentInfo);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "a stop during the reading" : "no stop");
        ASSERT_TRUE(machine->WaitForRest(10000));
        MvDriverDouble::Reset();
        MvDriverDouble::Replace<Info>("Morvn_getInstrumentInfo", 0,
                                      [machine, stop](ViSession, ViConstString, ViAddr) {
                                          if (stop) {
                                              machine->RequestStop();
                                          }
                                          return static_cast<ViStatus>(MORVANE_ERROR_NOT_SUPPORTED);
                                      });
        EXPECT_TRUE(machine->UpdateTemperature().contains(QLatin1String("Updating temperature")));
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        EXPECT_EQ(IS_StateMachineBase::Idle, machine->StateValue());
        EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, ErrorStatus(*machine))
            << machine->ErrorProperty().toStdString();
    }
    MvDriverDouble::Reset();
}

// Requests given while the common start reads the temperature (held as
// the reading's step begins) end as they were answered: the reading after a
// single run's acquisition ends that run, and a stop given during a normal
// run's reading starts the converter no more after the client was told
// "Stopped".
TEST_F(IS_StateMachineMvT3Test, RequestsGivenWhileTheTemperatureIsReadEndAsAnswered)
{
    using HeldReading = HeldAtState<IS_StateMachineMvT3SingleCommonStart,
                                    IS_StateMachineMvT3SingleCommonStart::ReadingTemperature>;
    struct Case
    {
        const char* name;
        int32_t mode;
        std::function<QString(IS_StateMachineBase&)> during;
        const char* answered;
    };
    const Case cases[] = {
        {"the reading after a single run", 1, [](IS_StateMachineBase&) { return QStringLiteral("nothing"); },
         "nothing"},
        {"a stop during a normal run's reading", 2, [](IS_StateMachineBase& m) { return m.RequestStop(); },
         "Stopped"},
    };
    HeldReading machine(*jr596);
    ASSERT_TRUE(machine.WaitForRest(10000));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(machine.WaitForRest(10000));
        machine.reached = false;
        machine.release = false;
        machine.hold = true;
        machine.Run(test.mode);
        ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
        const int32_t starts = MvDriverDouble::Calls("MorvnT3_acquire");
        const QString reply = test.during(machine);
        EXPECT_TRUE(reply.contains(QLatin1String(test.answered))) << reply.toStdString();
        machine.release = true;
        ASSERT_TRUE(Finished(machine));
        QThread::msleep(50);
        EXPECT_EQ(starts, MvDriverDouble::Calls("MorvnT3_acquire"));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine.CommandValue());
        EXPECT_EQ(IS_StateMachineBase::Idle, machine.StateValue());
        EXPECT_EQ(0, ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    }
}

// The stop of a converter's shot (of a stop request while it runs, or
// while it waits after the hardware's time-out) is where requests come
// while the device stops, here in the machine's own thread: a run given then
// is served from idle once the converter stopped; a stop given after that
// run ends it there, and is not forgotten by the idle step, which would start
// the shot the client had cancelled.
TEST_F(IS_StateMachineMvT3Test, ARunGivenWhileTheConverterStopsAShotIsServedUnlessAStopFollowsIt)
{
    ASSERT_TRUE(Calibrate(*jr596));
    using StopAcquisition = decltype(MorvnT3_stopAcquisition);
    for (const bool timedOut : {false, true}) {
        for (const ShotRequestSequence& sequence : ShotRequestSequence::All()) {
            SCOPED_TRACE(std::string(timedOut ? "after the time-out: " : "while running: ") + sequence.name);
            MvDriverDouble::Reset();
            QFile::remove(DataFile(RunPath()));
            QFile::remove(DataFile(TempPath()));
            SimulateConverterLock();
            // The first shot's acquisition ends only at its stop, or by the
            // hardware's time-out.
            std::atomic<bool> first{true};
            MvDriverDouble::Replace<AcqDone>("MorvnT3_acqDone", 0, [&](ViSession handle, ViBoolean* done) {
                const ViStatus status = MvDriverDouble::Driver<AcqDone>("MorvnT3_acqDone")(handle, done);
                if (!first) {
                    return status;
                }
                if (timedOut) {
                    return status == VI_SUCCESS && *done != 0 ? MORVANE_WARN_HARDWARE_TIMEOUT : status;
                }
                *done = 0;
                return VI_SUCCESS;
            });
            std::atomic<bool> given{false};
            QStringList replies;
            std::atomic<IS_StateMachineBase*> shooting{nullptr};
            MvDriverDouble::Replace<StopAcquisition>("MorvnT3_stopAcquisition", 0, [&](ViSession handle) {
                IS_StateMachineBase* const machine = shooting;
                if (machine != nullptr && !given.exchange(true)) {
                    replies = sequence.GiveTo(*machine);
                    first = false;
                }
                const ViStatus status =
                    MvDriverDouble::Driver<StopAcquisition>("MorvnT3_stopAcquisition")(handle);
                // Unlocked, as a client would, for a shot served after it.
                MorvnT3_acquireExUnlock(handle);
                return status;
            });
            ASSERT_TRUE(jr596->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
            shooting = jr596->ActiveStateMachine();
            IS_StateMachineBase* const machine = Shoot(*jr596, 5);
            ASSERT_EQ(shooting.load(), machine);
            const int32_t waiting = timedOut ? IS_StateMachineBase::AcquisitionIncompleteAck
                                             : IS_StateMachineBase::AcquisitionRunning;
            ASSERT_TRUE(Eventually([&] { return machine->StateValue() == waiting; }));
            machine->RequestStop();
            ASSERT_TRUE(Finished(*machine))
                << "state " << machine->StateValue() << ", command " << machine->CommandValue();
            ASSERT_TRUE(given);
            EXPECT_TRUE(ShotRequestSequence::AllTaken(replies))
                << replies.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
            EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
            EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
            EXPECT_EQ(sequence.served ? 2 : 1, MvDriverDouble::Calls("MorvnT3_acquireEx"));
            EXPECT_EQ(sequence.served ? 2 : 0, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
            if (sequence.served) {
                const QString destination = DataFile(RunPath());
                ASSERT_FALSE(destination.isEmpty());
                EXPECT_EQ(FileContents(destination), FileContents(DataFile(TempPath())));
            }
            MvDriverDouble::Reset();
            machine->Unlock();
            ASSERT_TRUE(Finished(*machine));
        }
    }
}

// A run given while the shot reads its values (answered as taken) changes
// the machine's command between the two readings: the second file must
// still hold what the first holds, or the comparison fails a shot that
// was taken and read whole.
TEST_F(IS_StateMachineMvT3Test, ARunGivenBetweenTheTwoReadingsOfAShotLeavesBothFilesEqual)
{
    ASSERT_TRUE(Calibrate(*jr596));
    Activate({1, 2});
    for (const auto& [mode, reading] : {std::pair{4, IS_StateMachineBase::AcquisitionComplete},
                                        std::pair{4, IS_StateMachineBase::ForceSecondReading},
                                        std::pair{5, IS_StateMachineBase::ForceSecondReading}}) {
        for (const int32_t shot : {5, 4}) {
            SCOPED_TRACE(QStringLiteral("run %1 during reading %2 of a run %3")
                             .arg(mode)
                             .arg(reading == IS_StateMachineBase::AcquisitionComplete ? 1 : 2)
                             .arg(shot)
                             .toStdString());
            MvDriverDouble::Reset();
            QFile::remove(DataFile(RunPath()));
            QFile::remove(DataFile(TempPath()));
            SimulateConverterLock();
            AnswerStartCount(3);
            std::atomic<IS_StateMachineBase*> shooting{nullptr};
            std::atomic<bool> given{false};
            QString reply;
            MvDriverDouble::Replace<decltype(MorvnT3_readDataReal64)>(
                "MorvnT3_readDataReal64", 0,
                [&](ViSession, ViInt32, const MvT3ReadParameters* parameters, ViReal64* data,
                    MvT3DataDescriptor* read) {
                    IS_StateMachineBase* const machine = shooting;
                    if (machine != nullptr && machine->StateValue() == reading && !given.exchange(true)) {
                        reply = machine->Run(mode);
                    }
                    for (ViInt32 k = 0; k < parameters->reserved1; ++k) {
                        data[k] = k;
                    }
                    read->dataPtr = data;
                    read->nbrValues = parameters->reserved1;
                    return VI_SUCCESS;
                });
            ASSERT_TRUE(jr596->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
            shooting = jr596->ActiveStateMachine();
            IS_StateMachineBase* const machine = Shoot(*jr596, shot);
            ASSERT_TRUE(Finished(*machine));
            ASSERT_TRUE(given);
            EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
            EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
            EXPECT_EQ(2, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
            const QString destination = DataFile(RunPath());
            ASSERT_FALSE(destination.isEmpty());
            EXPECT_EQ(FileContents(destination), FileContents(DataFile(TempPath())));
            EXPECT_LT(1000, FileContents(destination).size());
            MvDriverDouble::Reset();
            machine->Unlock();
            ASSERT_TRUE(Finished(*machine));
        }
    }
}

// Each request and short sequence of requests, made from inside each
// library call the common start makes in a run (the first one after the
// run is asked for, or after the stop that makes it stop the converter),
// ends as the replies promised: idle after a last stop, in the mode of a
// last accepted run, blinking after an accepted finder, and an accepted
// calibration served.
TEST_F(IS_StateMachineMvT3Test, RequestsMadeInsideEachLibraryCallEndAsTheRepliesPromised)
{
    IS_StateMachineMvT3SingleCommonStart* machine = CommonStart(*jr596);
    ASSERT_NE(nullptr, machine);
    enum class Ask
    {
        Run1,
        Run2,
        Run3,
        Stop,
        Finder,
        Calibrate,
        Temperature
    };
    struct Call
    {
        const char* name;
        // The stop makes the converter stop; without it the run's own calls.
        bool afterStop;
    };
    const Call calls[] = {{"MorvnT3_getAcqStatus", false},
                          {"MorvnT3_acquire", false},
                          {"MorvnT3_acqDone", false},
                          {"MorvnT3_readDataReal64", false},
                          {"MorvnT3_stopAcquisition", true}};
    const std::vector<std::vector<Ask>> sequences = {{Ask::Run1},
                                                     {Ask::Run3},
                                                     {Ask::Stop},
                                                     {Ask::Stop, Ask::Run2},
                                                     {Ask::Run2, Ask::Stop},
                                                     {Ask::Stop, Ask::Run2, Ask::Stop},
                                                     {Ask::Stop, Ask::Finder},
                                                     {Ask::Calibrate},
                                                     {Ask::Stop, Ask::Calibrate},
                                                     {Ask::Temperature},
                                                     {Ask::Stop, Ask::Temperature},
                                                     {Ask::Stop, Ask::Calibrate, Ask::Run2},
                                                     {Ask::Stop, Ask::Calibrate, Ask::Finder}};
    const auto ask = [&](Ask request) {
        switch (request) {
        case Ask::Run1:
            return machine->Run(1);
        case Ask::Run2:
            return machine->Run(2);
        case Ask::Run3:
            return machine->Run(3);
        case Ask::Stop:
            return machine->RequestStop();
        case Ask::Finder:
            return machine->InstrumentFinder(1);
        case Ask::Calibrate:
            return machine->Calibrate(false);
        case Ask::Temperature:
            return machine->UpdateTemperature();
        }
        return QString();
    };
    // A failed check must not leave the worker in a call of its round.
    const std::unique_ptr<void, std::function<void(void*)>> ended(machine, [&](void*) {
        MvDriverDouble::Reset();
        machine->RequestStop();
        Finished(*machine);
    });
    for (const Call& call : calls) {
        for (const std::vector<Ask>& sequence : sequences) {
            [&] {
                static const char* const names[] = {"Run 1",  "Run 2",     "Run 3",      "Stop",
                                                    "Finder", "Calibrate", "Temperature"};
                std::string asked;
                for (const Ask request : sequence) {
                    asked += std::string(asked.empty() ? "" : " + ") + names[static_cast<int>(request)];
                }
                SCOPED_TRACE(testing::Message() << "inside " << call.name << ": " << asked);
                MvDriverDouble::Reset();
                std::atomic<bool> armed{false};
                std::atomic<bool> answered{false};
                std::vector<QString> replies;
                const auto inside = [&](const char* function) {
                    if (armed && std::strcmp(function, call.name) == 0 && !answered &&
                        armed.exchange(false)) {
                        for (const Ask request : sequence) {
                            replies.push_back(ask(request));
                        }
                        answered = true;
                    }
                };
                using Status = decltype(MorvnT3_getAcqStatus);
                using Generic = ViStatus(ViSession);
                using Read = decltype(MorvnT3_readDataReal64);
                using Done = decltype(MorvnT3_acqDone);
                MvDriverDouble::Before<Status>("MorvnT3_getAcqStatus",
                                               [&] { inside("MorvnT3_getAcqStatus"); });
                for (const char* name : {"MorvnT3_acquire", "MorvnT3_stopAcquisition"}) {
                    MvDriverDouble::Before<Generic>(name, [&, name] { inside(name); });
                }
                MvDriverDouble::Before<Done>("MorvnT3_acqDone", [&] { inside("MorvnT3_acqDone"); });
                MvDriverDouble::Before<Read>("MorvnT3_readDataReal64",
                                             [&] { inside("MorvnT3_readDataReal64"); });
                enum
                {
                    Idle,
                    Running,
                    Blinking
                } expected = Running;
                int32_t mode = IS_StateMachineBase::NormalMode;
                bool calibration = false;
                if (!call.afterStop) {
                    armed = true;
                }
                machine->Run(2);
                if (call.afterStop) {
                    const int32_t count = jr596->AcquisitionCount();
                    ASSERT_TRUE(Eventually([&] { return jr596->AcquisitionCount() >= count + 2; }));
                    armed = true;
                    machine->RequestStop();
                    expected = Idle;
                }
                ASSERT_TRUE(Eventually([&] { return answered.load(); })) << "the call did not come";
                for (size_t index = 0; index < sequence.size(); ++index) {
                    const QString& reply = replies[index];
                    switch (sequence[index]) {
                    case Ask::Run1:
                    case Ask::Run2:
                    case Ask::Run3:
                        if (reply.contains(QLatin1String("Running (")) ||
                            reply.contains(QLatin1String("Run mode changed to ("))) {
                            expected = Running;
                            mode = sequence[index] == Ask::Run1 ? IS_StateMachineBase::SingleMode
                                                                : IS_StateMachineBase::NormalMode;
                        }
                        break;
                    case Ask::Stop:
                        expected = Idle;
                        break;
                    case Ask::Finder:
                        if (reply.contains(QLatin1String("\"Blinking\""))) {
                            expected = Blinking;
                        }
                        break;
                    case Ask::Calibrate:
                        if (reply.contains(QLatin1String("\"Calibrating\""))) {
                            expected = Idle;
                            calibration = true;
                        }
                        break;
                    case Ask::Temperature:
                        if (reply.contains(QLatin1String("Updating temperature"))) {
                            expected = Idle;
                        }
                        break;
                    }
                    SCOPED_TRACE(reply.toStdString());
                }
                std::string said;
                for (const QString& reply : replies) {
                    said += reply.toStdString() + " ";
                }
                SCOPED_TRACE(said);
                const auto where = [&] {
                    return testing::Message()
                           << "state " << machine->StateValue() << ", command " << machine->CommandValue();
                };
                if (calibration) {
                    EXPECT_TRUE(Eventually([] { return MvDriverDouble::Calls("Morvn_calibrateEx") > 0; }));
                }
                switch (expected) {
                case Idle:
                    ASSERT_TRUE(Finished(*machine)) << where();
                    {
                        const int32_t count = jr596->AcquisitionCount();
                        QThread::msleep(50);
                        EXPECT_EQ(count, jr596->AcquisitionCount()) << where();
                    }
                    break;
                case Blinking:
                    EXPECT_TRUE(Eventually([&] { return jr596->LEDColor() == 1; })) << where();
                    EXPECT_EQ(IS_StateMachineBase::Blinking, machine->StateValue()) << where();
                    machine->RequestStop();
                    ASSERT_TRUE(Finished(*machine));
                    break;
                case Running:
                    if (mode == IS_StateMachineBase::SingleMode) {
                        ASSERT_TRUE(Finished(*machine)) << where();
                    } else {
                        const int32_t count = jr596->AcquisitionCount();
                        EXPECT_TRUE(Eventually([&] { return jr596->AcquisitionCount() >= count + 2; }))
                            << where();
                        EXPECT_EQ(mode, machine->CommandValue()) << where();
                        machine->RequestStop();
                        ASSERT_TRUE(Finished(*machine));
                    }
                    break;
                }
                EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
                MvDriverDouble::Reset();
            }();
        }
    }
}

// An Unlock leaves the common start at once; the stop it asks for is served
// by the reading step that follows the acquisition read (of a normal run, or
// of a temperature reading taken in idle), held here as it begins, or by a
// run's start held as it begins. A shot armed meanwhile holds the converter
// locked: the left machine's stop would end the shot's acquisition before
// any start came, and the shot would read and save it as taken; the left
// run's start would start an acquisition under the shot (refused by a lock
// the converter reports itself, it would fail the run into a stop).
TEST_F(IS_StateMachineMvT3Test, TheCommonStartLeftByAnUnlockStopsNoShotArmedSince)
{
    // The driver's calibration answers at once; the shots want one recorded
    // as fresh.
    MvDriverDouble::ReplaceStatus("Morvn_calibrateEx", 0, VI_SUCCESS);
    ASSERT_TRUE(Calibrate(*jr596));
    using CommonStartMachine = IS_StateMachineMvT3SingleCommonStart;
    const HeldMachineMaker<CommonStartMachine> heldReading =
        HeldMachineAt<CommonStartMachine, IS_StateMachineBase::ReadingTemperature>();
    struct Case
    {
        const char* name;
        HeldMachineMaker<CommonStartMachine> make;
        std::function<QString(IS_StateMachineBase&)> start;
    };
    const auto run = [](IS_StateMachineBase& m) { return m.Run(2); };
    const Case cases[] = {
        {"a normal run", heldReading, run},
        {"a temperature reading", heldReading, [](IS_StateMachineBase& m) { return m.UpdateTemperature(); }},
        {"a normal run's start",
         HeldMachineAt<CommonStartMachine, IS_StateMachineBase::StartingAcquisition>(), run}};
    IS_StateMachineBase* const live = CommonStart(*jr596);
    ASSERT_NE(nullptr, live);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StepLatch* latch = nullptr;
        const std::unique_ptr<CommonStartMachine> machine = test.make(*jr596, latch);
        const ActiveGuard restored = ActiveUntilEnd(*jr596, *machine, *latch, live);
        ASSERT_NE(nullptr, restored);
        MvDriverDouble::Reset();
        SimulateConverterLock();
        // The shot's acquisition ends when the test lets it.
        std::atomic<bool> shotWaits{true};
        MvDriverDouble::Replace<AcqDone>("MorvnT3_acqDone", 0, [&](ViSession handle, ViBoolean* done) {
            const ViStatus status = MvDriverDouble::Driver<AcqDone>("MorvnT3_acqDone")(handle, done);
            if (QThread::currentThread() != machine.get() && shotWaits) {
                *done = 0;
            }
            return status;
        });
        latch->hold = true;
        ASSERT_TRUE(test.start(*machine).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Eventually([&] { return latch->reached.load(); }));
        const int32_t reads = MvDriverDouble::Calls("MorvnT3_readDataReal64");
        IS_StateMachineBase* shot = nullptr;
        ASSERT_NO_FATAL_FAILURE(ShootPastALeftMachine(*jr596, *machine, *latch,
                                                      {"MorvnT3_stopAcquisition", "MorvnT3_acquire"}, shot));
        shotWaits = false;
        ASSERT_TRUE(Finished(*shot));
        EXPECT_EQ(0, ErrorStatus(*shot)) << shot->ErrorProperty().toStdString();
        EXPECT_EQ(reads + 2, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
        MvDriverDouble::Reset();
        EXPECT_TRUE(shot->Unlock().startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*shot));
    }
}

// Left by an Unlock with no shot armed since, the common start serves the
// stop the Unlock asked for on the converter, held here as a normal run's
// start or reading begins: its acquisition must not go on under the
// single-shot machine.
TEST_F(IS_StateMachineMvT3Test, TheCommonStartLeftByAnUnlockWithNoShotStopsTheConverter)
{
    using CommonStartMachine = IS_StateMachineMvT3SingleCommonStart;
    const HeldMachineMaker<CommonStartMachine> makers[] = {
        HeldMachineAt<CommonStartMachine, IS_StateMachineBase::StartingAcquisition>(),
        HeldMachineAt<CommonStartMachine, IS_StateMachineBase::ReadingTemperature>()};
    IS_StateMachineBase* const live = CommonStart(*jr596);
    ASSERT_NE(nullptr, live);
    for (const HeldMachineMaker<CommonStartMachine>& make : makers) {
        StepLatch* latch = nullptr;
        const std::unique_ptr<CommonStartMachine> machine = make(*jr596, latch);
        const ActiveGuard restored = ActiveUntilEnd(*jr596, *machine, *latch, live);
        ASSERT_NE(nullptr, restored);
        ASSERT_NO_FATAL_FAILURE(UnlockPastALeftMachine(
            *jr596, *machine, *latch, [&machine] { return machine->Run(2); }, "MorvnT3_stopAcquisition"));
    }
}

// A client's next requests can come while the idle step reads the status for
// an unlock or a calibration the shot machine took a moment ago (here from
// inside that read): neither is dropped, and each later request ends as
// answered. A shot follows the command's end unless a stop or a live run
// (which makes the common start the active machine) comes after it; an
// unlock after a calibration not yet begun is refused as busy.
TEST_F(IS_StateMachineMvT3Test, RequestsWhileTheIdleStepBeginsAShotMachinesCommandEndAsAnswered)
{
    using Request = std::function<QString()>;
    const Request shoot = [this]() {
        IS_StateMachineBase* const machine = Shoot(*jr596, 5);
        return machine != nullptr ? QStringLiteral("[info=Running]") : QStringLiteral("not shot");
    };
    const Request stop = [this]() { return jr596->Stop(); };
    const Request unlock = [this]() { return jr596->Unlock(); };
    const Request run2 = [this]() { return jr596->Run(2); };
    struct Case
    {
        const char* name;
        int32_t pending;
        std::vector<Request> next;
        // In the last reply.
        const char* answered;
        int32_t unlocks;
        int32_t calibrations;
        int32_t shots;
        bool live;
    };
    // The driver's calibrations answer at once; the shots want one recorded
    // as fresh.
    MvDriverDouble::ReplaceStatus("Morvn_calibrateEx", 0, VI_SUCCESS);
    ASSERT_TRUE(Calibrate(*jr596));
    const Case cases[] = {
        {"calibration: a shot and a stop",
         IS_StateMachineBase::Calibration,
         {shoot, stop},
         "Stopped",
         0,
         1,
         0,
         false},
        {"calibration: an unlock", IS_StateMachineBase::Calibration, {unlock}, "busy", 0, 1, 0, false},
        {"calibration: a shot", IS_StateMachineBase::Calibration, {shoot}, "Running", 0, 1, 1, false},
        {"unlock: a shot", IS_StateMachineBase::Unlocking, {shoot}, "Running", 1, 0, 1, false},
        {"unlock: a shot and a stop",
         IS_StateMachineBase::Unlocking,
         {shoot, stop},
         "Stopped",
         1,
         0,
         0,
         false},
        {"unlock: a stop and a shot",
         IS_StateMachineBase::Unlocking,
         {stop, shoot},
         "Running",
         1,
         0,
         1,
         false},
        {"unlock: a shot and a normal run",
         IS_StateMachineBase::Unlocking,
         {shoot, run2},
         "Running (Normal Mode)",
         1,
         0,
         0,
         true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(jr596->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
        IS_StateMachineBase* const shot = jr596->ActiveStateMachine();
        ASSERT_TRUE(Finished(*shot));
        MvDriverDouble::Reset();
        MvDriverDouble::ReplaceStatus("Morvn_calibrateEx", 0, VI_SUCCESS);
        std::atomic<bool> given{false};
        QStringList replies;
        SimulateConverterLock([&] {
            if (QThread::currentThread() == shot && shot->StateValue() == IS_StateMachineBase::Idle &&
                shot->CommandValue() == c.pending && !given.exchange(true)) {
                for (const Request& request : c.next) {
                    replies.append(request());
                }
            }
        });
        const QString first =
            c.pending == IS_StateMachineBase::Unlocking ? jr596->Unlock() : shot->Calibrate(false);
        EXPECT_TRUE(first.startsWith(QStringLiteral("[info="))) << first.toStdString();
        ASSERT_TRUE(Eventually([&] { return given.load(); }));
        SCOPED_TRACE(replies.join(QLatin1Char(' ')).toStdString());
        ASSERT_TRUE(Finished(*shot)) << "state " << shot->StateValue() << ", command "
                                     << shot->CommandValue();
        ASSERT_EQ(static_cast<qsizetype>(c.next.size()), replies.size());
        EXPECT_TRUE(replies.back().contains(QLatin1String(c.answered))) << replies.back().toStdString();
        IS_StateMachineBase* const live = jr596->ActiveStateMachine();
        EXPECT_EQ(c.live, live != shot);
        if (c.live) {
            const int32_t count = jr596->AcquisitionCount();
            EXPECT_TRUE(Eventually([&] { return jr596->AcquisitionCount() > count + 1; }));
            EXPECT_EQ(IS_StateMachineBase::NormalMode, live->CommandValue());
            live->RequestStop();
            ASSERT_TRUE(Finished(*live));
        }
        EXPECT_EQ(0, ErrorStatus(*shot)) << shot->ErrorProperty().toStdString();
        EXPECT_EQ(c.unlocks, MvDriverDouble::Calls("MorvnT3_acquireExUnlock"));
        EXPECT_EQ(c.calibrations, MvDriverDouble::Calls("Morvn_calibrateEx"));
        EXPECT_EQ(c.shots, MvDriverDouble::Calls("MorvnT3_acquireEx"));
        if (c.shots > 0) {
            EXPECT_EQ(2, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
        }
        MvDriverDouble::Reset();
        EXPECT_TRUE(shot->Unlock().startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*shot));
    }
}

// An Unlock given while the common start waits for a start that does not
// come (in a converter waiting for its interrupt, for the whole time-out),
// then the live machine made active and run again, or a stop: each goes
// through as when the machine polls for the end. The run goes on acquiring;
// the stop ends the left machine, which stops the converter once.
TEST_F(IS_StateMachineMvT3Test, ALiveRunOrAStopAfterAnUnlockWhileTheCommonStartWaitsGoesThrough)
{
    for (const bool runAgain : {true, false}) {
        for (const bool interrupt : {false, true}) {
            SCOPED_TRACE(interrupt ? "interrupt" : "polling");
            SCOPED_TRACE(runAgain ? "live run" : "stop");
            MvDriverDouble::Reset();
            std::atomic<bool> held{true};
            IS_InstrumentBase* converter = nullptr;
            IS_StateMachineBase* live = nullptr;
            IS_StateMachineBase* unlocked = nullptr;
            const int32_t stops = MvDriverDouble::Calls("MorvnT3_stopAcquisition");
            ASSERT_NO_FATAL_FAILURE(LeaveAWaitingCommonStart(interrupt, held, converter, live, unlocked));
            const int32_t counted = converter->AcquisitionCount();
            if (runAgain) {
                ASSERT_TRUE(converter->ActivateStateMachine(0).startsWith(QStringLiteral("[info=")));
                ASSERT_EQ(live, converter->ActiveStateMachine());
                EXPECT_TRUE(live->Run(2).startsWith(QStringLiteral("[info=")));
                held = false;
                // An acquisition is counted as it ends and read at the next
                // step, which a stop given in between ends unread: the run
                // is stopped only once its third values were read.
                EXPECT_TRUE(Eventually([&] {
                    return converter->AcquisitionCount() >= counted + 3 &&
                           MvDriverDouble::Calls("MorvnT3_readDataReal64") >= 3;
                })) << converter->AcquisitionCount() - counted
                    << " acquisitions, " << MvDriverDouble::Calls("MorvnT3_readDataReal64") << " reads";
                EXPECT_EQ(IS_StateMachineBase::NormalMode, live->CommandValue());
                live->RequestStop();
                ASSERT_TRUE(Finished(*live));
                EXPECT_EQ(0, ErrorStatus(*live)) << live->ErrorProperty().toStdString();
                EXPECT_LE(3, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
            } else {
                EXPECT_TRUE(converter->Stop().contains(QLatin1String("Stopped")));
                // Polling, the machine is not kept in a call: it serves the
                // Unlock's stop at its next step. Released before that step,
                // its poll would reach the converter, whose acquisition then
                // ends and is counted before the stop is seen.
                if (!interrupt) {
                    ASSERT_TRUE(Finished(*live));
                }
                held = false;
                ASSERT_TRUE(Finished(*live));
                EXPECT_EQ(0, ErrorStatus(*live)) << live->ErrorProperty().toStdString();
                EXPECT_EQ(stops + 1, MvDriverDouble::Calls("MorvnT3_stopAcquisition"));
                EXPECT_EQ(0, MvDriverDouble::Calls("MorvnT3_readDataReal64"));
                EXPECT_EQ(counted, converter->AcquisitionCount());
                ViBoolean done = 0;
                EXPECT_EQ(VI_SUCCESS, MorvnT3_acqDone(converter->Handle(), &done));
                EXPECT_NE(0, done);
            }
            MvDriverDouble::Reset();
        }
    }
}

// Requests given once a shot's acquisition ended, before its values are
// stored (from inside either reading, or while an acquisition the converter
// ended by its time-out waits for Continue): the shot is no longer
// protected, so a client's time offsets are taken, and a read asked for is
// answered as taken. Neither is the shot's: its files and the header each
// reading publishes to the clients keep the offsets and the run mode the
// shot was prepared with, and the offsets go to the next shot.
TEST_F(IS_StateMachineMvT3Test, RequestsGivenAfterTheEndOfAShotDescribeTheNextOne)
{
    ASSERT_TRUE(Calibrate(*jr596));
    Activate({1, 2});
    IS_InstrumentServer& server = HandToServer();
    const int32_t id = jr596->InstrumentId();
    const QStringList offsetNames{QStringLiteral("<ch1>chTimeOffset"), QStringLiteral("<ch1>chTime2ndOffset"),
                                  QStringLiteral("<ch1>chTime3rdOffset")};
    const QStringList lateOffsets{QStringLiteral("2.5"), QStringLiteral("-1.5"), QStringLiteral("0.75")};
    using Offsets = std::array<double, 3>;
    using ReadTimes = decltype(MorvnT3_readDataReal64);
    using PollDone = decltype(MorvnT3_acqDone);
    struct Request
    {
        const char* name;
        std::function<QString()> give;
        const char* reply;
    };
    const Request requests[] = {
        {"time offsets", [&] { return server.SetAttrValues(id, offsetNames, lateOffsets); }, ""},
        {"read", [&] { return server.Run(id, IS_Definitions::RunRead); },
         "[info=[status=663554][msg=\"Running (Read Mode)\"]]"}};
    enum class Moment
    {
        FirstReading,
        SecondReading,
        AwaitingContinue
    };
    // What the shot stored and what the clients' array of channel 1 shows.
    struct Described
    {
        Offsets fileOffsets;
        QString fileRunMode;
        Offsets liveOffsets;
        QString liveRunMode;
    };
    const auto described = [&]() -> std::optional<Described> {
        const QString destination = DataFile(RunPath());
        if (destination.isEmpty() || FileContents(destination) != FileContents(DataFile(TempPath()))) {
            return std::nullopt;
        }
        MVP_FileStorageHDF5 reader(destination, false);
        MVP_TimeDataRecord record;
        const auto array = ChannelArray(1);
        const int32_t block = Pool()->AcquireForRead(false);
        MVP_FileStorageHDF5::TraceMetaData::Image image = {};
        const bool copied =
            array != nullptr && block >= 0 && array->CopySegmentDescriptor(image.data(), block);
        if (block >= 0) {
            Pool()->ReleaseRead(block, false);
        }
        if (reader.ReadTimeData(record) != 0 || !copied) {
            return std::nullopt;
        }
        const MVP_TimeDataChannel& stored = record.channels[0];
        const auto live = MVP_FileStorageHDF5::TraceMetaData::FromImage(image);
        return Described{{stored.timeOffset, stored.time2ndOffset, stored.time3rdOffset},
                         record.runMode,
                         {live.timeOffset, live.time2ndOffset, live.time3rdOffset},
                         MVP_FileStorageHDF5::TraceMetaData::TextOf(live.runMode)};
    };
    for (const Request& request : requests) {
        for (const Moment moment : {Moment::FirstReading, Moment::SecondReading, Moment::AwaitingContinue}) {
            SCOPED_TRACE(testing::Message()
                         << request.name << " given at moment " << static_cast<int>(moment));
            for (const QString& name : offsetNames) {
                ASSERT_EQ(0, jr596->SetAttributeValueText(name, QStringLiteral("0")));
            }
            MvDriverDouble::Reset();
            QFile::remove(DataFile(RunPath()));
            QFile::remove(DataFile(TempPath()));
            SimulateConverterLock();
            AnswerStartCount(1);
            ASSERT_TRUE(jr596->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
            IS_StateMachineBase* const shooting = jr596->ActiveStateMachine();
            std::atomic<bool> given{false};
            QString reply;
            if (moment == Moment::AwaitingContinue) {
                // The converter's own end of the acquisition, as its time-out.
                MvDriverDouble::Replace<PollDone>(
                    "MorvnT3_acqDone", 0, [](ViSession handle, ViBoolean* done) {
                        const ViStatus status =
                            MvDriverDouble::Driver<PollDone>("MorvnT3_acqDone")(handle, done);
                        return status == VI_SUCCESS && *done != 0 ? MORVANE_WARN_HARDWARE_TIMEOUT : status;
                    });
            } else {
                const int32_t reading = moment == Moment::FirstReading
                                            ? IS_StateMachineBase::AcquisitionComplete
                                            : IS_StateMachineBase::ForceSecondReading;
                MvDriverDouble::Replace<ReadTimes>(
                    "MorvnT3_readDataReal64", 0,
                    [&, reading](ViSession handle, ViInt32 channel, const MvT3ReadParameters* parameters,
                                 ViReal64* data, MvT3DataDescriptor* read) {
                        if (shooting->StateValue() == reading && !given.exchange(true)) {
                            reply = request.give();
                        }
                        return MvDriverDouble::Driver<ReadTimes>("MorvnT3_readDataReal64")(
                            handle, channel, parameters, data, read);
                    });
            }
            IS_StateMachineBase* const machine = Shoot(*jr596, 5);
            if (moment == Moment::AwaitingContinue) {
                ASSERT_TRUE(Eventually([machine] {
                    return machine->StateValue() == IS_StateMachineBase::AcquisitionIncompleteAck;
                }));
                reply = request.give();
                given = true;
                machine->Continue();
            }
            ASSERT_TRUE(Finished(*machine));
            ASSERT_TRUE(given);
            EXPECT_EQ(QString::fromLatin1(request.reply), reply);
            EXPECT_EQ(0, ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
            const std::optional<Described> shot = described();
            ASSERT_TRUE(shot.has_value()) << "no equal files, or no block published";
            EXPECT_EQ((Offsets{0.0, 0.0, 0.0}), shot->fileOffsets);
            EXPECT_EQ(shot->fileOffsets, shot->liveOffsets);
            EXPECT_EQ(QStringLiteral("SingleShot"), shot->fileRunMode);
            EXPECT_EQ(shot->fileRunMode, shot->liveRunMode);
            MvDriverDouble::Reset();
            ASSERT_TRUE(machine->Unlock().startsWith(QStringLiteral("[info=")));
            ASSERT_TRUE(Finished(*machine));

            // Offsets taken after the end describe the next shot.
            if (std::string(request.name) == "time offsets") {
                QFile::remove(DataFile(RunPath()));
                QFile::remove(DataFile(TempPath()));
                SimulateConverterLock();
                AnswerStartCount(1);
                ASSERT_TRUE(Finished(*Shoot(*jr596, 5)));
                const std::optional<Described> next = described();
                ASSERT_TRUE(next.has_value());
                EXPECT_EQ((Offsets{2.5, -1.5, 0.75}), next->fileOffsets);
                EXPECT_EQ(next->fileOffsets, next->liveOffsets);
                MvDriverDouble::Reset();
                ASSERT_TRUE(machine->Unlock().startsWith(QStringLiteral("[info=")));
                ASSERT_TRUE(Finished(*machine));
            }
        }
    }
}

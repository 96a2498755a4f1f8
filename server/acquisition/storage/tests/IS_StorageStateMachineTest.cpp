#include "ChildTempFolder.h"
#include "DriverInstrumentFixture.h"
#include "ExternalTool.h"
#include "FailingAllocations.h"
#include "FileSizeLimit.h"
#include "IS_Definitions.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_Options.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "MVP_FileStorageHDF5.h"
#include "MVP_SegmentEntry.h"
#include "MVP_StorageStatus.h"
#include "MVP_WaveformFileSummary.h"
#include "MachineWaits.h"
#include "MvDriverDouble.h"
#include "MvDrvD1Acquisition.h"
#include "MvInstrumentFixture.h"
#include "PerformanceCounterHold.h"
#include "UnderThreadSanitizer.h"
#include "Watchdog.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentSettingsMvD1.h"
#include "IS_MemoryManager.h"
#include "IS_ServerHooks.h"
#include "IS_StorageStateMachine.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "InstrumentMemory.h"
#include "ScriptedInstrument.h"
#include "ScriptedStateMachine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <hdf5.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dlfcn.h>
#include <pthread.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// The folder whose next listing fails as in a process out of file
// descriptors, once.
std::atomic<const char*> unlistableFolder{nullptr};

// Runs first in every call of the file layer below (listings, folders made,
// removed and renamed, HDF5 files created, written and closed), with the
// call's name, while a test has armed it; the test's hook picks the calls of
// the thread it looks at.
std::atomic<const std::function<void(const char*)>*> fileCallHook{nullptr};

void InsideFileCall(const char* call)
{
    if (const std::function<void(const char*)>* hook = fileCallHook.load()) {
        (*hook)(call);
    }
}

} // namespace

// Every listing of a folder in the test executable, Qt's included, comes
// here first.
extern "C" __attribute__((visibility("default"))) DIR* opendir(const char* name)
{
    using Open = DIR* (*)(const char*);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "opendir"));
    InsideFileCall("opendir");
    const char* unlistable = unlistableFolder.load();
    if (unlistable != nullptr && std::strcmp(name, unlistable) == 0 &&
        unlistableFolder.compare_exchange_strong(unlistable, nullptr)) {
        errno = EMFILE;
        return nullptr;
    }
    return next(name);
}

// The C++ library lists a folder through a descriptor.
extern "C" __attribute__((visibility("default"))) DIR* fdopendir(int folder)
{
    using Open = DIR* (*)(int);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fdopendir"));
    InsideFileCall("opendir");
    return next(folder);
}

namespace {

// The folder whose next rename fails as on a file system that refuses it,
// once.
std::atomic<const char*> unmovableFolder{nullptr};

bool RenameRefused(const char* from)
{
    const char* unmovable = unmovableFolder.load();
    if (unmovable != nullptr && std::strcmp(from, unmovable) == 0 &&
        unmovableFolder.compare_exchange_strong(unmovable, nullptr)) {
        errno = EACCES;
        return true;
    }
    return false;
}

} // namespace

// Every rename in the test executable, Qt's included, comes here first.
extern "C" __attribute__((visibility("default"))) int
renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    InsideFileCall("rename");
    return RenameRefused(from) ? -1 : next(fromFolder, from, toFolder, to, flags);
}

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    InsideFileCall("rename");
    return RenameRefused(from) ? -1 : next(from, to);
}

extern "C" __attribute__((visibility("default"))) int mkdir(const char* path, mode_t mode) noexcept
{
    using Make = int (*)(const char*, mode_t);
    static const auto next = reinterpret_cast<Make>(dlsym(RTLD_NEXT, "mkdir"));
    InsideFileCall("mkdir");
    return next(path, mode);
}

extern "C" __attribute__((visibility("default"))) int rmdir(const char* path) noexcept
{
    using Remove = int (*)(const char*);
    static const auto next = reinterpret_cast<Remove>(dlsym(RTLD_NEXT, "rmdir"));
    InsideFileCall("rmdir");
    return next(path);
}

// The locks on "temp" too (and HDF5's on its files).
extern "C" __attribute__((visibility("default"))) int flock(int descriptor, int operation) noexcept
{
    using Lock = int (*)(int, int);
    static const auto next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "flock"));
    InsideFileCall("flock");
    return next(descriptor, operation);
}

// The HDF5 calls of the waveform files come here first too.
extern "C" __attribute__((visibility("default"))) hid_t H5Fcreate(const char* path, unsigned flags,
                                                                  hid_t creation, hid_t access)
{
    using Create = hid_t (*)(const char*, unsigned, hid_t, hid_t);
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "H5Fcreate"));
    InsideFileCall("H5Fcreate");
    return next(path, flags, creation, access);
}

extern "C" __attribute__((visibility("default"))) herr_t H5Dwrite(hid_t dataset, hid_t memoryType,
                                                                  hid_t memorySpace, hid_t fileSpace,
                                                                  hid_t transfer, const void* buffer)
{
    using Write = herr_t (*)(hid_t, hid_t, hid_t, hid_t, hid_t, const void*);
    static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "H5Dwrite"));
    InsideFileCall("H5Dwrite");
    return next(dataset, memoryType, memorySpace, fileSpace, transfer, buffer);
}

extern "C" __attribute__((visibility("default"))) herr_t H5Fclose(hid_t file)
{
    using Close = herr_t (*)(hid_t);
    static const auto next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "H5Fclose"));
    InsideFileCall("H5Fclose");
    return next(file);
}

namespace {

// Set on a thread, its next wake of a condition variable is held back until
// ReleaseHeldWake gives it: the woken thread goes on waiting meanwhile, as
// one the scheduler has not run yet.
thread_local bool holdNextWake = false;
std::atomic<std::condition_variable*> heldWake{nullptr};

void RealNotifyAll(std::condition_variable* variable)
{
    using Notify = void (*)(std::condition_variable*);
    static const auto next =
        reinterpret_cast<Notify>(dlsym(RTLD_NEXT, "_ZNSt18condition_variable10notify_allEv"));
    next(variable);
}

void ReleaseHeldWake()
{
    if (std::condition_variable* variable = heldWake.exchange(nullptr)) {
        RealNotifyAll(variable);
    }
}

} // namespace

// Every wake of all waiters in the test executable comes here first.
__attribute__((visibility("default"))) void std::condition_variable::notify_all() noexcept
{
    if (holdNextWake) {
        holdNextWake = false;
        heldWake = this;
        return;
    }
    RealNotifyAll(this);
}

namespace {

// Set to a thread, it is held right after its next unlock of a mutex until
// releaseHeldUnlock is set: the scheduler may leave a thread there, having
// let go of a lock, for as long as it likes.
std::atomic<QThread*> holdAfterNextUnlock{nullptr};
std::atomic<bool> heldAfterUnlock{false};
std::atomic<bool> releaseHeldUnlock{false};

} // namespace

#if !MV_UNDER_THREAD_SANITIZER
// Every unlock of a mutex in the test executable comes here first. Not
// under ThreadSanitizer: a definition here would replace its own, which
// then never learns that a mutex was let go.
extern "C" __attribute__((visibility("default"))) int pthread_mutex_unlock(pthread_mutex_t* mutex) noexcept
{
    using Unlock = int (*)(pthread_mutex_t*);
    static const auto next = reinterpret_cast<Unlock>(dlsym(RTLD_NEXT, "pthread_mutex_unlock"));
    const int result = next(mutex);
    QThread* held = holdAfterNextUnlock.load();
    if (held != nullptr && QThread::currentThread() == held &&
        holdAfterNextUnlock.compare_exchange_strong(held, nullptr)) {
        heldAfterUnlock = true;
        while (!releaseHeldUnlock) {
            std::this_thread::yield();
        }
    }
    return result;
}
#endif

namespace {

constexpr int64_t PatienceMs = 60000;
constexpr unsigned long IdleMs = 20000;
constexpr int32_t NullPointer = 0x000A2004;
const QString IdleProperty =
    QStringLiteral("[Autostore Thread State=\n [NbTriggersWroteToDisk=]\n [State=\"Idle\"]]");

bool Eventually(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > PatienceMs) {
            return false;
        }
        QThread::yieldCurrentThread();
    }
    return true;
}

// The number of acquisitions the store shows stored for the serial number;
// -1 while it shows none. A running store moves on from any one number at
// once, so a wait asks for at least a number, never for it exactly.
int64_t StoredCount(const QString& property, qint64 serial)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\[%1=(\\d+)\\]").arg(serial)).match(property);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

// The auto-store over a simulated KX823 with the digitizer's own settings
// (they hold the run's software attributes); the files land in a
// temporary destination.
class IS_StorageStateMachineTest : public DriverInstrumentFixture
{
protected:
    void SetUp() override
    {
        DriverInstrumentFixture::SetUp();
        ASSERT_TRUE(destination.isValid());
        ScriptedInstrument* opened = Open("KX823");
        ASSERT_NE(nullptr, opened);
        const uint32_t handle = opened->Handle();
        instrument = std::make_unique<ScriptedInstrument>(
            std::make_unique<IS_IdentityMv>(handle, 1), nullptr,
            [handle] { return std::make_unique<IS_InstrumentSettingsMvD1>(handle); });
        kx823 = instrument.get();
        kx823->SetAttributeValueText(QStringLiteral("rnDestination"), destination.path());
        kx823->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("exp"));
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
        storage = std::make_unique<IS_StorageStateMachine>();
    }

    void TearDown() override
    {
        storage.reset();
        if (kx823 != nullptr) {
            InstrumentMemory::Release(kx823->Identity().SerialNumber(), 4);
        }
        instrument.reset();
        DriverInstrumentFixture::TearDown();
    }

    QString Serial() const { return QString::number(kx823->Identity().SerialNumber()); }

    // Activates the store and waits until it took the pool over.
    void ActivateAndWait()
    {
        ASSERT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running Autostore mode.\"]]"),
                  storage->Activate({kx823}));
        ASSERT_TRUE(
            Eventually([&] { return storage->StateValue() == IS_StorageStateMachine::WaitAcquisition; }));
    }

    QTemporaryDir destination;
    std::unique_ptr<ScriptedInstrument> instrument;
    ScriptedInstrument* kx823 = nullptr;
    std::unique_ptr<IS_StorageStateMachine> storage;
};

TEST_F(IS_StorageStateMachineTest, StatesHaveTheirNames)
{
    EXPECT_EQ(QStringLiteral("stopped"), IS_StorageStateMachine::StorageStateName(0));
    EXPECT_EQ(QStringLiteral("idle"), IS_StorageStateMachine::StorageStateName(1));
    EXPECT_EQ(QStringLiteral("storage complete"), IS_StorageStateMachine::StorageStateName(6));
    EXPECT_EQ(QStringLiteral("unknown state"), IS_StorageStateMachine::StorageStateName(7));
    EXPECT_EQ(QStringLiteral("unknown state"), IS_StorageStateMachine::StorageStateName(-1));
    EXPECT_EQ(IdleProperty, storage->StateProperty());
}

TEST_F(IS_StorageStateMachineTest, DeactivateCompletesTheRunAndRemovesAnEmptyTemp)
{
    ActivateAndWait();
    EXPECT_EQ(QStringLiteral("on"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    EXPECT_TRUE(QDir(destination.filePath(QStringLiteral("temp"))).exists());
    EXPECT_EQ(
        QStringLiteral("[Autostore Thread State=\n [NbTriggersWroteToDisk=\n  [%1=0]]\n [State=\"Running\"]]")
            .arg(Serial()),
        storage->StateProperty());
    EXPECT_EQ(QStringLiteral("[warning=[status=-2146818044][msg=\"Storage process is currently running.\"]]"),
              storage->Activate({kx823}));
    const int stops = kx823->Machine().StopCount();
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Exiting Autostore mode\"]]"),
              storage->Deactivate());
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_GT(kx823->Machine().StopCount(), stops);
    EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    EXPECT_TRUE(QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(IdleProperty, storage->StateProperty());
}

// A filled block whose channel array is gone ends the run with the
// null-pointer status instead of a read through null, and the run is then
// completed: the instrument leaves the auto-store and the list is empty.
TEST_F(IS_StorageStateMachineTest, AChannelArrayGoneIsANullPointerAndCompletesTheRun)
{
    const auto pool = IS_MemoryManager::instance()->ProducerConsumer(Serial(), true, 2);
    ASSERT_TRUE(pool);
    ActivateAndWait();
    pool->Enable();
    const int32_t block = pool->AcquireForWrite();
    ASSERT_GE(block, 0);
    pool->Publish(block);
    ASSERT_TRUE(Eventually([&] { return storage->LastErrorStatus() != 0; }));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_EQ(NullPointer, storage->LastErrorStatus());
    EXPECT_TRUE(storage->LastErrorText().startsWith(QStringLiteral("Null pointer!\nError code: 0x000A2004")))
        << storage->LastErrorText().toStdString();
    EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    EXPECT_EQ(IdleProperty, storage->StateProperty());
}

// The server asks whom a stop or new parameters would change: the
// instruments of a run from its activation on, none once it has ended.
TEST_F(IS_StorageStateMachineTest, TheInstrumentsOfARunAreHeldFromItsActivationToItsEnd)
{
    EXPECT_TRUE(storage->HeldInstruments().isEmpty());
    ActivateAndWait();
    EXPECT_EQ(QList<IS_InstrumentBase*>{kx823}, storage->HeldInstruments());
    storage->Deactivate();
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_TRUE(storage->HeldInstruments().isEmpty());
}

// A completed run forgets its instruments: parameters set after one of
// them went touch nothing of it.
TEST_F(IS_StorageStateMachineTest, ParametersAfterARunLeaveItsInstrumentsAlone)
{
    ActivateAndWait();
    storage->Deactivate();
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    InstrumentMemory::Release(kx823->Identity().SerialNumber(), 4);
    instrument.reset();
    kx823 = nullptr;
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"AutoStorage parameters changed.\"]]"),
              storage->SetParameters(5, 2));
}

// A client may ask for as many acquisitions as 32 bits hold: the run waits
// for them after the instrument's own count, it does not wrap to a count
// already reached.
TEST_F(IS_StorageStateMachineTest, ACountOfThirtyTwoBitsWaitsBeyondTheInstrumentsOwnCount)
{
    kx823->CountAcquisition();
    ASSERT_TRUE(storage->SetParameters(INT32_MAX, 2).startsWith(QStringLiteral("[info=")));
    ActivateAndWait();
    EXPECT_EQ(QStringLiteral("on"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    storage->Deactivate();
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
}

// An instrument's count goes on from the bottom past the top of its 32
// bits: a mode-2 run started just below the top still counts the
// acquisitions after it, where the plain difference would stay negative and
// the run would wait for ever.
TEST(IS_StorageAcquisitionsSinceTest, CountsAcrossTheWrapOfTheInstrumentsCount)
{
    struct Case
    {
        int32_t start;
        int32_t count;
        int64_t since;
    };
    const Case cases[] = {
        {0, 0, 0},
        {5, 8, 3},
        {-3, 2, 5},
        {INT32_MAX, INT32_MAX, 0},
        {INT32_MAX - 1, INT32_MIN + 1, 3},
        {INT32_MAX, INT32_MIN, 1},
        {-1, 0, 1},
        {-2, 1, 3},
        {1, INT32_MAX, INT32_MAX - 1},
        {INT32_MIN, INT32_MAX, int64_t{UINT32_MAX}},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(item.since, IS_StorageStateMachine::AcquisitionsSince(item.start, item.count))
            << item.start << " to " << item.count;
    }
}

// Without a performance counter the start's timer measures nothing: a
// block of the instrument's pool that a reader never gives back must still
// end the start's tries, with the start refused. A watchdog frees the block
// after a bound that only tries without end reach; the run it would then
// start is never idle.
TEST_F(IS_StorageStateMachineTest, APoolBlockNeverGivenBackEndsTheStartWithoutAPerformanceCounter)
{
    const auto pool = IS_MemoryManager::instance()->ProducerConsumer(Serial(), true, 2);
    ASSERT_TRUE(pool);
    pool->Enable();
    const int32_t block = pool->AcquireForWrite();
    ASSERT_GE(block, 0);
    Watchdog watchdog(std::chrono::seconds(30), [&] { pool->ReleaseBlock(block); });
    QString activated;
    bool idle = false;
    {
        const PerformanceCounterHold outage(0, false);
        activated = storage->Activate({kx823});
        idle = storage->WaitForIdle(IdleMs + 30000);
    }
    watchdog.End();
    pool->ReleaseBlock(block);
    if (!idle) {
        storage->Deactivate();
        ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    }
    EXPECT_TRUE(activated.startsWith(QStringLiteral("[info="))) << activated.toStdString();
    EXPECT_TRUE(idle);
    EXPECT_EQ(IS_Status::StorageCannotStart, storage->LastErrorStatus());
    EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
}

// A leave given while the worker has not yet taken the activation before
// it ends that run: the client was told the store left, so no run may
// start after it, take the instrument and wait for acquisitions.
TEST_F(IS_StorageStateMachineTest, ALeaveBeforeTheWorkerTookTheActivationStartsNoRun)
{
    holdNextWake = true;
    const QString activated = storage->Activate({kx823});
    holdNextWake = false;
    ASSERT_NE(nullptr, heldWake.load());
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Exiting Autostore mode\"]]"),
              storage->Deactivate());
    ReleaseHeldWake();
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running Autostore mode.\"]]"), activated);
    EXPECT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_EQ(IdleProperty, storage->StateProperty());
    EXPECT_TRUE(storage->HeldInstruments().isEmpty());
    EXPECT_NE(QStringLiteral("on"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    EXPECT_FALSE(QDir(destination.filePath(QStringLiteral("temp"))).exists());
}

// An activation the worker has taken but not yet begun to start is the
// store's run already: another activation then is refused as during the
// run, instead of replacing the instruments of the run the client was told
// is running.
TEST_F(IS_StorageStateMachineTest, AnActivationWhileTheWorkerTakesTheFormerIsRefused)
{
    if (underThreadSanitizer) {
        GTEST_SKIP() << "the worker is held in an unlock, which ThreadSanitizer intercepts itself";
    }
    holdAfterNextUnlock = storage.get();
    releaseHeldUnlock = false;
    const auto release = qScopeGuard([] {
        holdAfterNextUnlock = nullptr;
        releaseHeldUnlock = true;
    });
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running Autostore mode.\"]]"),
              storage->Activate({kx823}));
    ASSERT_TRUE(Eventually([] { return heldAfterUnlock.load(); }));
    heldAfterUnlock = false;
    EXPECT_EQ(QStringLiteral("[warning=[status=-2146818044][msg=\"Storage process is currently running.\"]]"),
              storage->Activate({kx823}));
    releaseHeldUnlock = true;
    ASSERT_TRUE(Eventually([&] { return storage->StateValue() == IS_StorageStateMachine::WaitAcquisition; }));
    storage->Deactivate();
    EXPECT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_TRUE(storage->HeldInstruments().isEmpty());
    EXPECT_EQ(IdleProperty, storage->StateProperty());
}

TEST_F(IS_StorageStateMachineTest, AnotherModeStoresNothing)
{
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"AutoStorage parameters changed.\"]]"),
              storage->SetParameters(1, 3));
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_FALSE(QDir(destination.filePath(QStringLiteral("temp"))).exists());
}

// An activation in a mode that stores nothing ends at once, as a run does:
// it holds its instruments no longer (a master's write check is not asked
// for them), and parameters set after one of them went touch nothing of it.
TEST_F(IS_StorageStateMachineTest, AnActivationThatStoresNothingHoldsNoInstrumentOnceItEnded)
{
    ASSERT_TRUE(storage->SetParameters(1, 3).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_TRUE(storage->HeldInstruments().isEmpty());
    InstrumentMemory::Release(kx823->Identity().SerialNumber(), 4);
    instrument.reset();
    kx823 = nullptr;
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"AutoStorage parameters changed.\"]]"),
              storage->SetParameters(5, 2));
}

namespace {

// Prints, for each file given, its acquisitions (in order) and for each
// the channels and the distinct codes of its segments:
// "<acquisition>:<channel>=<code>,<code> ..." per line.
const char* const CodesScript = R"py(
import sys, h5py, numpy
for path in sys.argv[1:]:
    with h5py.File(path, "r") as f:
        numbers = sorted(int(name.split(".")[1]) for name in f if name.startswith("Acquisition."))
        for number in numbers:
            group = f["Acquisition.%d" % number]
            channels = {}
            for name in group:
                if name.startswith("Segment."):
                    channel = int(name.split(".")[2][2:])
                    channels.setdefault(channel, set()).update(numpy.unique(group[name][()]).tolist())
            print("%d:%s" % (number, " ".join("%d=%s" % (c, ",".join(str(v & 0xFF) for v in sorted(channels[c])))
                                              for c in sorted(channels))))
)py";

// The segment descriptor the reads below give an acquisition's code.
MvSegmentDescriptor TriggerOf(uint8_t code)
{
    return MvSegmentDescriptor{code * 1e-9, code, 1};
}

} // namespace

// The auto-store of a simulated KX823 made by the digitizer's own factory,
// running its live machine (no sleeps). Every read fills the samples with
// the instrument's acquisition count, so a file shows which acquisition it
// holds.
class IS_StorageLiveRunTest : public MvInstrumentFixture
{
protected:
    void SetUp() override
    {
        MvInstrumentFixture::SetUp();
        MvDriverDouble::Reset();
        ASSERT_TRUE(destination.isValid());
        kx823 = OpenConfigured("KX823");
        ASSERT_NE(nullptr, kx823);
        kx823->SetAttributeValueText(QStringLiteral("rnDestination"), destination.path());
        kx823->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("exp"));
        fillWithCount = [this](ViSession, ViInt32, MvReadParameters* parameters, ViAddr data,
                               MvDataDescriptor* descriptor, ViAddr segDescs) {
            const int32_t size = parameters->dataType == 0 ? 1 : (parameters->dataType == 1 ? 2 : 4);
            const int32_t code = kx823->AcquisitionCount();
            auto* bytes = static_cast<uint8_t*>(data);
            for (int32_t index = 0; index < parameters->nbrSamplesPerSeg; ++index) {
                std::memset(bytes + static_cast<ptrdiff_t>(index) * size, 0, static_cast<size_t>(size));
                bytes[static_cast<ptrdiff_t>(index) * size] = static_cast<uint8_t>(code);
            }
            descriptor->nbrReturnedSamples = parameters->nbrSamplesPerSeg;
            descriptor->indexFirstPoint = 0;
            // The driver describes every segment it returns; the trigger
            // time and the time stamp carry the code too.
            auto* records = static_cast<uint8_t*>(segDescs);
            const int32_t described = std::max(parameters->nbrSegments, 1);
            for (int32_t segment = 0; records != nullptr && segment < described; ++segment) {
                const MvSegmentDescriptor record = TriggerOf(static_cast<uint8_t>(code));
                std::memcpy(records + static_cast<size_t>(segment) * sizeof record, &record, sizeof record);
            }
            return ViStatus{0};
        };
        MvDriverDouble::Replace<decltype(MorvnD1_readData)>("MorvnD1_readData", 0, fillWithCount);
        storage = std::make_unique<IS_StorageStateMachine>();
    }

    void TearDown() override
    {
        storage.reset();
        MvInstrumentFixture::TearDown();
        MvDriverDouble::Reset();
    }

    // An instrument of the model with the fixture's record (64 samples, 2
    // segments); null when it cannot be opened or configured.
    IS_InstrumentBase* OpenConfigured(const char* model)
    {
        IS_InstrumentBase* const instrument = Open(model);
        if (instrument == nullptr ||
            !instrument->ConfigureFromText(QStringLiteral("[samples=64][segments=2]"))
                 .startsWith(QStringLiteral("[info="))) {
            return nullptr;
        }
        return instrument;
    }

    // The instruments of a run of several, each stored in a single file of
    // its own in the fixture's destination under one experiment name.
    void StoreInSingleFiles(const QList<IS_InstrumentBase*>& instruments) const
    {
        for (IS_InstrumentBase* instrument : instruments) {
            instrument->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
            instrument->SetAttributeValueText(QStringLiteral("rnDestination"), destination.path());
            instrument->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("exp"));
        }
    }

    // Activates a run of the instruments in single files, count and mode
    // given.
    void ActivateInSingleFiles(const QList<IS_InstrumentBase*>& instruments, int32_t count, int32_t mode)
    {
        StoreInSingleFiles(instruments);
        ASSERT_TRUE(storage->SetParameters(count, mode).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate(instruments).startsWith(QStringLiteral("[info=")));
    }

    // Stops the instruments and waits until their machines rest.
    static void StopAll(const QList<IS_InstrumentBase*>& instruments)
    {
        for (IS_InstrumentBase* instrument : instruments) {
            instrument->Stop();
            ASSERT_TRUE(instrument->ActiveStateMachine()->WaitForRest(IdleMs));
        }
    }

    // Whether the instrument goes on acquiring in the normal mode a client
    // ran it in.
    static bool KeepsRunning(IS_InstrumentBase& instrument)
    {
        const int64_t before = instrument.AcquisitionCount();
        return Eventually([&] { return instrument.AcquisitionCount() >= before + 3; }) &&
               instrument.ActiveStateMachine()->CommandValue() == IS_StateMachineBase::NormalMode;
    }

    // Stores a run of count acquisitions in the mode and format given and
    // waits for its end.
    void StoreRun(int32_t count, int32_t mode, const char* format)
    {
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QLatin1String(format));
        ASSERT_TRUE(storage->SetParameters(count, mode).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
        EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    }

    // A file an earlier run left in the destination's "temp" folder.
    void LeaveAFileInTemp() const
    {
        ASSERT_TRUE(QDir(destination.path()).mkdir(QStringLiteral("temp")));
        QFile left(QDir(destination.path()).filePath(QStringLiteral("temp/") + FileName(0)));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("earlier");
    }
    // The destination's folders that hold the file LeaveAFileInTemp left.
    QStringList FoldersKeepingTheLeftFile() const
    {
        const QDir root(destination.path());
        QStringList kept;
        for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(root.filePath(folder + QLatin1Char('/') + FileName(0)));
            if (file.open(QIODevice::ReadOnly) && file.readAll() == "earlier") {
                kept.append(folder);
            }
        }
        return kept;
    }

    // A run that finds the file LeaveAFileInTemp left and cannot move it
    // apart: it stores nothing and reports why.
    void RunThatCannotMoveTheLeftFileApart()
    {
        const QByteArray temp = QFile::encodeName(QDir(destination.path()).filePath(QStringLiteral("temp")));
        unmovableFolder = temp.constData();
        const auto forget = qScopeGuard([] { unmovableFolder = nullptr; });
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("1 Acquisition/File"));
        ASSERT_TRUE(storage->SetParameters(1, 1).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        ASSERT_EQ(nullptr, unmovableFolder.load());
        EXPECT_EQ(IS_Status::StorageNoTempFolder, storage->LastErrorStatus())
            << storage->LastErrorText().toStdString();
    }

    // After a run that stored nothing: the next run sets the file
    // LeaveAFileInTemp left aside and stores in a run folder of its own.
    void ExpectTheNextRunSetsTheLeftFileAsideAndStores()
    {
        kx823->Stop();
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        EXPECT_EQ(1, FoldersKeepingTheLeftFile().size());
        const QDir root(destination.path());
        EXPECT_EQ(1, root.entryList({QStringLiteral("exp_*")}, QDir::Dirs).size())
            << root.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(' ').toStdString();
    }

    // The run's folder "exp_<stamp>" and its files, by name. Without one,
    // run names a folder that is not there: left a default folder (the
    // working one), a test's removal of the run after its failed check
    // would delete the working folder.
    QStringList RunFiles(QDir& run) const
    {
        const QStringList runs = QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (runs.size() != 1 || !runs.first().startsWith(QLatin1String("exp_"))) {
            ADD_FAILURE() << runs.join(QLatin1Char(' ')).toStdString();
            run = QDir(destination.filePath(QStringLiteral("no run folder")));
            return {};
        }
        run = QDir(destination.filePath(runs.first()));
        return run.entryList(QDir::Files, QDir::Name);
    }

    QString FileName(int32_t stored) const
    {
        return QStringLiteral("%1_%2.h5")
            .arg(IS_InstrumentServer::instance()->GeneratedFileName(kx823->Identity()))
            .arg(stored);
    }

    // The codes h5py reads from the files, one line per acquisition. A
    // code is the low byte of the acquisition count (a busy machine makes
    // more than 127 acquisitions before the first is stored, and an 8-bit
    // sample reads negative then), printed from 0 to 255 whatever the
    // sample size.
    static QStringList Codes(const QStringList& paths)
    {
        const QString python = ExternalTool::Python({QStringLiteral("h5py"), QStringLiteral("numpy")});
        if (python.isEmpty()) {
            return {QStringLiteral("no h5py")};
        }
        const auto result = ExternalTool::RunPython(python, QLatin1String(CodesScript), paths);
        EXPECT_EQ(0, result.exitCode) << result.output.toStdString();
        return result.output.trimmed().split(QLatin1Char('\n'));
    }

    // The file holds acquisitions 1 to count, consecutive acquisitions of
    // the instrument.
    static void ExpectConsecutive(const QString& path, int32_t count)
    {
        const QStringList codes = Codes({path});
        ASSERT_EQ(count, codes.size()) << codes.join(QLatin1Char('\n')).toStdString();
        const int32_t first = FirstCode(codes);
        for (int32_t number = 1; number <= count; ++number) {
            EXPECT_EQ(Line(number, first + number - 1), codes.at(number - 1));
        }
    }

    static int32_t FirstCode(const QStringList& codes)
    {
        return codes.first().section(QLatin1Char('='), 1, 1).section(QLatin1Char(' '), 0, 0).toInt();
    }

    // The line of an acquisition whose four channels hold one code.
    static QString Line(int32_t number, int32_t code)
    {
        return QStringLiteral("%1:1=%2 2=%2 3=%2 4=%2").arg(number).arg(code & 0xFF);
    }

    // Stores a run of one acquisition per file while no file may grow past
    // the limit; the run's last error status once it is idle, its text on
    // stderr.
    int32_t StatusOfARunUnderLimit(rlim_t limit)
    {
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("1 Acquisition/File"));
        storage->SetParameters(3, 1);
        if (!storage->Activate({kx823}).startsWith(QStringLiteral("[info="))) {
            return -1;
        }
        const bool idle = UnderFileSizeLimit(limit, [&] {
            kx823->Run(2);
            return storage->WaitForIdle(IdleMs);
        });
        std::cerr << "at " << limit << " bytes: " << storage->LastErrorText().toStdString() << "\n";
        return idle ? storage->LastErrorStatus() : -1;
    }

    // Empties the destination, starts a run of the format and count, switches
    // channel 2 on or off once the run stored an acquisition and waits for
    // the run's end; the instrument is stopped then.
    void SwitchChannelTwoDuringARun(const char* format, int32_t count, bool on)
    {
        const qint64 serial = kx823->Identity().SerialNumber();
        for (const QString& entry : QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(QDir(destination.filePath(entry)).removeRecursively());
        }
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QLatin1String(format));
        ASSERT_TRUE(storage->SetParameters(count, 1).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(Eventually([&] { return StoredCount(storage->StateProperty(), serial) >= 1; }));
        kx823->SetAttributeValueText(QStringLiteral("<2>channelUse"),
                                     on ? QStringLiteral("on") : QStringLiteral("off"));
        ASSERT_EQ(on, kx823->IsChannelValid(2));
        kx823->ActiveStateMachine()->SettingsChanged();
        EXPECT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        kx823->Stop();
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
    }

    QTemporaryDir destination;
    IS_InstrumentBase* kx823 = nullptr;
    std::unique_ptr<IS_StorageStateMachine> storage;
    // The reads' answer: the samples hold the acquisition count.
    std::function<decltype(MorvnD1_readData)> fillWithCount;

    // The live run's driver calls run the hook first, with their names.
    void HookDriverCalls(const std::function<void(const char*)>& inside)
    {
        using DriverCall = ViStatus(ViSession);
        for (const char* name : {"MorvnD1_acquire", "MorvnD1_stopAcquisition"}) {
            MvDriverDouble::Before<DriverCall>(name, [inside, name] { inside(name); });
        }
        MvDriverDouble::Before<decltype(MorvnD1_acqDone)>("MorvnD1_acqDone",
                                                          [inside] { inside("MorvnD1_acqDone"); });
        MvDriverDouble::Before<decltype(MorvnD1_getAcqStatus)>("MorvnD1_getAcqStatus",
                                                               [inside] { inside("MorvnD1_getAcqStatus"); });
        MvDriverDouble::Replace<decltype(MorvnD1_readData)>(
            "MorvnD1_readData", 0,
            [this, inside](ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                           MvDataDescriptor* descriptor, ViAddr segments) {
                inside("MorvnD1_readData");
                return fillWithCount(handle, channel, parameters, data, descriptor, segments);
            });
    }
};

// Each acquisition in a file of its own (_0, _1, _2), each as acquisition
// 1; the three are consecutive acquisitions of the run.
TEST_F(IS_StorageLiveRunTest, OneAcquisitionPerFileWritesThreeFiles)
{
    StoreRun(3, 1, "1 Acquisition/File");
    QDir run;
    const QStringList files = RunFiles(run);
    ASSERT_EQ((QStringList{FileName(0), FileName(1), FileName(2)}), files);
    QStringList paths;
    for (const QString& file : files) {
        paths.append(run.filePath(file));
        MVP_WaveformFileSummary summary;
        ASSERT_EQ(QString(), summary.Open(run.filePath(file)));
        EXPECT_EQ(1, summary.acquisitionCount);
        EXPECT_EQ(4, summary.channelCount);
        EXPECT_EQ(QString::number(kx823->Identity().SerialNumber()), summary.serialNumber);
    }
    const QStringList codes = Codes(paths);
    ASSERT_EQ(3, codes.size()) << codes.join(QLatin1Char('\n')).toStdString();
    const int32_t first = FirstCode(codes);
    EXPECT_EQ((QStringList{Line(1, first), Line(1, first + 1), Line(1, first + 2)}), codes);
}

// The server's instruments go (a restart detects them anew) while a run
// stores from one of them: the run ends first, as a leave would end it,
// so that its thread never touches an instrument that is gone; the run's
// files get their folder. The store sleeps between its looks, so that a
// run of a thousand acquisitions outlasts the test on any machine: a count
// large enough to outrun a store that does not sleep makes a single file
// whose groups alone take seconds to create, longer than the test's
// patience on a loaded machine.
TEST_F(IS_StorageLiveRunTest, InstrumentsThatGoEndTheRunBeforeTheyGo)
{
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableSleep"), 1);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/SleepValue"), 100);
    storage = std::make_unique<IS_StorageStateMachine>();
    IS_ServerHooks::SetAutoStoreOperations({{}, {}, {}, {}, [this] { storage->LeaveAndWait(); }, {}});
    const std::unique_ptr<void, void (*)(void*)> unhook(
        &storage, [](void*) { IS_ServerHooks::SetAutoStoreOperations({}); });
    IS_InstrumentServer* const server = IS_InstrumentServer::instance();
    for (auto& instrument : list.TakeAll()) {
        server->AppendInstrument(std::move(instrument));
    }
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
    ASSERT_TRUE(storage->SetParameters(1000, 1).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    kx823->Run(2);
    const qint64 serial = kx823->Identity().SerialNumber();
    ASSERT_TRUE(Eventually([&] { return StoredCount(storage->StateProperty(), serial) >= 3; }))
        << storage->LastErrorText().toStdString();
    server->ClearInstruments();
    kx823 = nullptr;
    EXPECT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    QDir run;
    const QStringList files = RunFiles(run);
    ASSERT_EQ(1, files.size());
    MVP_WaveformFileSummary summary;
    ASSERT_EQ(QString(), summary.Open(run.filePath(files.first())));
    EXPECT_LE(3, summary.acquisitionCount);
}

// A host's activation of the store from its own thread, beside the
// server's clear of the instrument it names (a restart that detects them
// anew): the run it starts ends before the instrument goes. The clear left
// the store's run first and then waited for the host's call, which had
// found the instrument before and activated the store after the leave: the
// store's thread went on with an instrument that was gone. The host's call
// activates once the server's thread sleeps waiting for it.
TEST_F(IS_StorageLiveRunTest, AnActivationBesideAClearEndsItsRunBeforeTheInstrumentGoes)
{
    IS_ServerHooks::SetAutoStoreThread([this] { return static_cast<QThread*>(storage.get()); });
    StartServerOnLoopback();
    IS_InstrumentServer* const server = IS_InstrumentServer::instance();
    for (auto& instrument : list.TakeAll()) {
        server->AppendInstrument(std::move(instrument));
    }
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
    ASSERT_TRUE(storage->SetParameters(1000, 1).startsWith(QStringLiteral("[info=")));
    const auto serverTask = static_cast<int64_t>(::syscall(SYS_gettid));
    const auto serverSleeps = [serverTask] {
        std::ifstream file("/proc/self/task/" + std::to_string(serverTask) + "/syscall");
        long call = -1;
        return static_cast<bool>(file >> call) && call == SYS_futex;
    };
    std::atomic<bool> inside{false};
    IS_ServerHooks::SetAutoStoreOperations({[&](const QList<IS_InstrumentBase*>& instruments) {
                                                inside = true;
                                                while (!serverSleeps()) {
                                                    std::this_thread::yield();
                                                }
                                                return storage->Activate(instruments);
                                            },
                                            {},
                                            {},
                                            {},
                                            [this] { storage->LeaveAndWait(); },
                                            [this] { return storage->HeldInstruments(); }});
    const std::unique_ptr<void, void (*)(void*)> unhook(
        &storage, [](void*) { IS_ServerHooks::SetAutoStoreOperations({}); });
    QString reply;
    std::thread host([&] { reply = server->AutoStoreActivate({QStringLiteral("0")}); });
    ASSERT_TRUE(Eventually([&] { return inside.load(); }));
    server->ClearInstruments();
    host.join();
    kx823 = nullptr;
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running Autostore mode.\"]]"), reply);
    EXPECT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_TRUE(storage->HeldInstruments().isEmpty());
}

// A client swaps the instrument's machines (to the single-shot machine
// and back) right after it left a run, while the store's thread ends the
// run: that thread stops the active machine as it completes the run, and
// must find one whole machine, never a pointer that the server's thread
// writes under it. The store sleeps between its looks, so that the swap
// lands before it sees the leave.
TEST_F(IS_StorageLiveRunTest, AMachineSwapWhileALeftRunEndsLeavesTheRunWhole)
{
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableSleep"), 1);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/SleepValue"), 100);
    storage = std::make_unique<IS_StorageStateMachine>();
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
    ASSERT_TRUE(storage->SetParameters(5, 1).startsWith(QStringLiteral("[info=")));
    for (const int32_t kind : {IS_Definitions::SingleShotStateMachine, IS_Definitions::LiveStateMachine}) {
        SCOPED_TRACE(testing::Message() << "swap to machine " << kind);
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(
            Eventually([&] { return storage->StateValue() == IS_StorageStateMachine::WaitAcquisition; }));
        storage->Deactivate();
        EXPECT_TRUE(kx823->ActivateStateMachine(kind).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
        EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    }
}

// A client writes the run's destination and experiment name while the
// store's thread starts the run and ends it: that thread reads the same
// texts (the destination as the run starts, the experiment name as it
// names the run's folder), and must read them whole, never a text that the
// server's thread frees under it.
TEST_F(IS_StorageLiveRunTest, RunSettingsWrittenWhileARunStartsAndEndsAreReadWhole)
{
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
    ASSERT_TRUE(storage->SetParameters(5, 1).startsWith(QStringLiteral("[info=")));
    for (int32_t run = 0; run < 3; ++run) {
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->SetAttributeValueText(QStringLiteral("rnDestination"), destination.path());
        kx823->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("exp"));
        ASSERT_TRUE(
            Eventually([&] { return storage->StateValue() == IS_StorageStateMachine::WaitAcquisition; }));
        storage->Deactivate();
        kx823->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("exp"));
        ASSERT_TRUE(storage->WaitForIdle(IdleMs));
        EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    }
    EXPECT_TRUE(QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// Each stored segment keeps the trigger time and the time stamp that the
// driver gave its acquisition.
TEST_F(IS_StorageLiveRunTest, SegmentsKeepTheDriversTriggerTimeAndTimeStamp)
{
    StoreRun(1, 1, "1 Acquisition/File");
    QDir run;
    const QStringList files = RunFiles(run);
    ASSERT_EQ(1, files.size());
    MVP_FileStorageHDF5 file(run.filePath(files.first()), false);
    ASSERT_TRUE(file.IsOpen());
    for (int32_t channel = 1; channel <= 4; ++channel) {
        QString traceId;
        MVP_FileStorageHDF5::TraceMetaData descriptor{};
        ASSERT_EQ(QString(), file.ReadChannelHeader(channel, false, traceId, descriptor, 1));
        ASSERT_GT(descriptor.nbrSegments, 0);
        ASSERT_GT(descriptor.nbrSamples, 0);
        const auto segments = static_cast<size_t>(descriptor.nbrSegments);
        std::vector<MVP_SegmentEntry> entries(segments);
        std::vector<std::vector<uint8_t>> samples(
            segments,
            std::vector<uint8_t>(static_cast<size_t>(descriptor.nbrSamples * descriptor.sampleSize)));
        std::vector<void*> buffers;
        for (std::vector<uint8_t>& segment : samples) {
            buffers.push_back(segment.data());
        }
        ASSERT_EQ(QString(), file.ReadAcquisition(1, channel, descriptor, entries.data(), buffers.data()));
        for (size_t segment = 0; segment < segments; ++segment) {
            const MvSegmentDescriptor expected = TriggerOf(samples[segment].front());
            EXPECT_DOUBLE_EQ(expected.horPos, entries[segment].t0);
            EXPECT_EQ(expected.timeStampLo, entries[segment].timeStampLow);
            EXPECT_EQ(expected.timeStampHi, entries[segment].timeStampHigh);
        }
    }
}

// One file holds acquisitions 1 to 3, consecutive acquisitions of the run.
TEST_F(IS_StorageLiveRunTest, SingleFileHoldsTheRunsAcquisitionsInOrder)
{
    StoreRun(3, 1, "Single File");
    QDir run;
    const QStringList files = RunFiles(run);
    ASSERT_EQ(QStringList{FileName(0)}, files);
    MVP_WaveformFileSummary summary;
    ASSERT_EQ(QString(), summary.Open(run.filePath(files.first())));
    EXPECT_EQ(3, summary.acquisitionCount);
    EXPECT_EQ(4, summary.channelCount);
    ExpectConsecutive(run.filePath(files.first()), 3);
}

// Mode 2 lets the instrument acquire the count into a pool of as many
// blocks, stops it, then stores them: the first acquisitions after the
// store took the pool over.
TEST_F(IS_StorageLiveRunTest, ModeTwoStoresTheAcquisitionsItWaitedFor)
{
    StoreRun(3, 2, "Single File");
    EXPECT_EQ(QStringLiteral("3"), kx823->AttributeValueText(QStringLiteral("nbBufferBlocks")));
    ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
    EXPECT_EQ(IS_StateMachineBase::NoCommand, kx823->ActiveStateMachine()->CommandValue());
    QDir run;
    const QStringList files = RunFiles(run);
    ASSERT_EQ(QStringList{FileName(0)}, files);
    ExpectConsecutive(run.filePath(files.first()), 3);
}

// A file that cannot be made (a folder holds its name) ends the run with
// the storage's status and "Cannot open", and the run is completed: the
// instrument leaves the auto-store and stops.
TEST_F(IS_StorageLiveRunTest, AFailedCreateEndsTheRunWithTheStoragesStatus)
{
    const QString blocked = destination.filePath(QStringLiteral("temp/") + FileName(0));
    ASSERT_TRUE(QDir().mkpath(blocked));
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
    storage->SetParameters(3, 1);
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    kx823->Run(2);
    ASSERT_TRUE(Eventually([&] { return storage->LastErrorStatus() != 0; }));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_EQ(static_cast<int32_t>(0x800A7001u), storage->LastErrorStatus());
    EXPECT_TRUE(storage->LastErrorText().startsWith(
        QStringLiteral("Cannot open %1").arg(QDir::toNativeSeparators(blocked))))
        << storage->LastErrorText().toStdString();
    EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
    EXPECT_EQ(IS_StateMachineBase::NoCommand, kx823->ActiveStateMachine()->CommandValue());
    EXPECT_EQ(IdleProperty, storage->StateProperty());
}

// A write step that runs out of memory on the store's thread (the file's
// create, the HDF5 write of a channel) fails as a write that fails does:
// the server goes on, the run ends with "Memory allocation failed!" as its
// error, the instrument leaves the store with the block given back to its
// pool, and the next run stores whole. So it does when the run's end runs
// out of memory too (its first file call after the failure): the run's
// "temp" is let go all the same.
TEST_F(IS_StorageLiveRunTest, AWriteThatRunsOutOfMemoryEndsTheRunAndTheNextRunStores)
{
    const auto emptyDestination = [this] {
        for (const QString& entry : QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            EXPECT_TRUE(QDir(destination.filePath(entry)).removeRecursively()) << entry.toStdString();
        }
    };
    struct Case
    {
        const char* call;
        bool endOutOfMemory;
    };
    for (const Case& c : {Case{"H5Fcreate", false}, Case{"H5Dwrite", false}, Case{"H5Fcreate", true},
                          Case{"H5Dwrite", true}}) {
        SCOPED_TRACE(c.call);
        SCOPED_TRACE(c.endOutOfMemory ? "end out of memory too" : "end with memory");
        std::atomic<int> thrown{0};
        const int failures = c.endOutOfMemory ? 2 : 1;
        const std::function<void(const char*)> hook = [&](const char* function) {
            if (QThread::currentThread() == storage.get() &&
                ((thrown == 0 && std::strcmp(function, c.call) == 0) || (thrown > 0 && thrown < failures))) {
                ++thrown;
                throw std::bad_alloc();
            }
        };
        fileCallHook = &hook;
        const auto unhook = qScopeGuard([] { fileCallHook = nullptr; });
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("1 Acquisition/File"));
        ASSERT_TRUE(storage->SetParameters(2, 1).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(Eventually([&] { return thrown.load() == failures; }));
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        fileCallHook = nullptr;
        EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), storage->LastErrorStatus());
        EXPECT_TRUE(storage->LastErrorText().startsWith(QStringLiteral("Memory allocation failed!")))
            << storage->LastErrorText().toStdString();
        EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
        const auto pool =
            IS_MemoryManager::instance()->FindPool(QString::number(kx823->Identity().SerialNumber()));
        ASSERT_TRUE(pool);
        for (int32_t block = 0; block < pool->BlockCount(); ++block) {
            EXPECT_NE(IS_WaveformProducerConsumerBase::InUse, pool->StateOf(block)) << block;
        }
        emptyDestination();
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        QDir run;
        EXPECT_EQ(QStringList({FileName(0), FileName(1)}), RunFiles(run));
        kx823->Stop();
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
        emptyDestination();
    }
}

// A failure's record and report, before the run's end, need memory too:
// each of their allocations failing in turn ends the run all the same, with
// the failure's status kept, instead of the exception ending the server.
TEST_F(IS_StorageLiveRunTest, AFailureWhoseRecordOrReportRunsOutOfMemoryEndsTheRun)
{
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("1 Acquisition/File"));
    ASSERT_TRUE(storage->SetParameters(1, 1).startsWith(QStringLiteral("[info=")));
    for (const long number : {1L, 2L, 3L, 4L, 6L, 8L, 12L, 16L}) {
        SCOPED_TRACE(number);
        std::atomic<bool> thrown{false};
        std::atomic<bool> armed{false};
        const std::function<void(const char*)> hook = [&](const char* function) {
            if (QThread::currentThread() != storage.get()) {
                return;
            }
            if (armed.exchange(false)) {
                // The run's end reached its files: the failure was met or
                // is never to be.
                failing_allocations::allocationsUntilFailure = 0;
            } else if (std::strcmp(function, "H5Fcreate") == 0 && !thrown.exchange(true)) {
                armed = true;
                failing_allocations::failed = false;
                failing_allocations::failsAlone = true;
                failing_allocations::allocationsUntilFailure = number;
                throw std::bad_alloc();
            }
        };
        fileCallHook = &hook;
        const auto unhook = qScopeGuard([] { fileCallHook = nullptr; });
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(Eventually([&] { return thrown.load(); }));
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        fileCallHook = nullptr;
        EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), storage->LastErrorStatus());
        kx823->Stop();
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
        for (const QString& entry : QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(QDir(destination.filePath(entry)).removeRecursively()) << entry.toStdString();
        }
    }
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    kx823->Run(2);
    ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
    QDir run;
    EXPECT_EQ(QStringList{FileName(0)}, RunFiles(run));
}

// A file that does not reach the disk ends the run with the storage's
// status, wherever its writing stops. HDF5 crashes at the exit of a
// process in which the close of a file failed, so each run is in a child
// process that ends without HDF5's clean-up.
TEST_F(IS_StorageLiveRunTest, AFileThatDoesNotReachTheDiskEndsTheRunWithTheStoragesStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    for (const rlim_t limit : {2000, 8000, 16000}) {
        EXPECT_EXIT(std::_Exit(StatusOfARunUnderLimit(limit) == static_cast<int32_t>(0x800A7001u) ? 0 : 1),
                    ::testing::ExitedWithCode(0), "")
            << limit;
    }
}

// A run that filled the disk leaves nothing behind that the instrument's
// next runs trip over (the instrument in the store, its pool, a file or the
// run's folder held): a live run acquires on, and once there is room the
// next store holds its count whole. In a child process, as HDF5 crashes at the exit of a process in
// which the close of a file failed.
TEST_F(IS_StorageLiveRunTest, TheRunAfterOneThatFilledTheDiskStoresWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    const auto storedAfterAFullDisk = [this] {
        if (StatusOfARunUnderLimit(8000) != static_cast<int32_t>(0x800A7001u)) {
            return -1;
        }
        // Out of the store: a live run without it acquires on.
        const int32_t before = kx823->AcquisitionCount();
        kx823->Run(2);
        const bool acquires = Eventually([&] { return kx823->AcquisitionCount() >= before + 8; });
        kx823->Stop();
        if (!acquires || !kx823->ActiveStateMachine()->WaitForRest(IdleMs)) {
            return -1;
        }
        for (const QString& entry : QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir(destination.filePath(entry)).removeRecursively();
        }
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
        if (!storage->SetParameters(3, 1).startsWith(QStringLiteral("[info=")) ||
            !storage->Activate({kx823}).startsWith(QStringLiteral("[info="))) {
            return -1;
        }
        kx823->Run(2);
        if (!storage->WaitForIdle(IdleMs)) {
            return -1;
        }
        QDir run;
        const QStringList files = RunFiles(run);
        MVP_WaveformFileSummary summary;
        if (files.size() != 1 || !summary.Open(run.filePath(files.first())).isEmpty()) {
            return -1;
        }
        return static_cast<int>(summary.acquisitionCount);
    };
    EXPECT_EXIT(std::_Exit(storedAfterAFullDisk() == 3 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The experiment's name comes from a client: separators and dot names do
// not lead the run's folder out of the destination.
TEST_F(IS_StorageLiveRunTest, TheRunFolderStaysInTheDestination)
{
    for (const char* name : {"../up", "..", "a\\..\\b"}) {
        SCOPED_TRACE(name);
        QTemporaryDir parent;
        ASSERT_TRUE(parent.isValid());
        const QString inner = parent.filePath(QStringLiteral("inner"));
        ASSERT_TRUE(QDir().mkpath(inner));
        kx823->SetAttributeValueText(QStringLiteral("rnDestination"), inner);
        kx823->SetAttributeValueText(QStringLiteral("rnExpName"), QLatin1String(name));
        StoreRun(1, 1, "Single File");
        EXPECT_EQ(QStringList{QStringLiteral("inner")},
                  QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        const QStringList runs = QDir(inner).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        ASSERT_EQ(1, runs.size());
        EXPECT_EQ(1, QDir(inner + QLatin1Char('/') + runs.first()).entryList(QDir::Files).size());
        EXPECT_FALSE(runs.first().contains(QLatin1Char('/')) || runs.first().contains(QLatin1Char('\\')));
        kx823->ActiveStateMachine()->RequestStop();
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
    }
}

// The parameters come before the activation names the instruments (as a
// client sends them): the pool must still hold a mode-2 run of more
// acquisitions than the three blocks an instrument starts with.
TEST_F(IS_StorageLiveRunTest, ModeTwoHoldsMoreAcquisitionsThanTheDefaultBlocks)
{
    StoreRun(5, 2, "Single File");
    EXPECT_EQ(QStringLiteral("5"), kx823->AttributeValueText(QStringLiteral("nbBufferBlocks")));
    QDir run;
    const QStringList files = RunFiles(run);
    ASSERT_EQ(QStringList{FileName(0)}, files);
    ExpectConsecutive(run.filePath(files.first()), 5);
}

// A mode-2 store taking the pool over from a running instrument: an
// acquisition under way when the pool stops is counted without reaching a
// block, and the run still stores the count.
TEST_F(IS_StorageLiveRunTest, ModeTwoTakesThePoolOverFromARunningInstrument)
{
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
    kx823->Run(2);
    ASSERT_TRUE(Eventually([&] { return kx823->AcquisitionCount() >= 3; }));
    // Slow acquisitions, so that the store's start lands in one. The flag
    // belongs to the replacement, which the instrument still calls after
    // the test's body, until the fixture stops it.
    const auto slow = std::make_shared<std::atomic<bool>>(true);
    MvDriverDouble::Replace<decltype(MorvnD1_acqDone)>(
        "MorvnD1_acqDone", 0, [slow](ViSession handle, ViBoolean* done) {
            if (*slow) {
                QThread::msleep(20);
            }
            return MvDriverDouble::Driver<decltype(MorvnD1_acqDone)>("MorvnD1_acqDone")(handle, done);
        });
    ASSERT_TRUE(storage->SetParameters(3, 2).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
    *slow = false;
    EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    QDir run;
    const QStringList files = RunFiles(run);
    ASSERT_EQ(QStringList{FileName(0)}, files);
    ExpectConsecutive(run.filePath(files.first()), 3);
}

// A start that fails on a later instrument (its destination is gone, so no
// "temp" folder can be made there) takes the instruments already switched
// into the store out of it again: an instrument left in the store would
// fill the blocks that no one empties and acquire no more. Nor does it
// leave the "temp" it made in an earlier one's destination, which holds
// nothing: the end of such a run removed an empty one only for the
// instruments it took into the store.
TEST_F(IS_StorageLiveRunTest, AStartFailedOnALaterInstrumentLeavesTheEarlierOnesOutOfTheStore)
{
    IS_InstrumentBase* second = Open("KX823");
    ASSERT_NE(nullptr, second);
    QTemporaryDir gone;
    ASSERT_TRUE(gone.isValid());
    second->SetAttributeValueText(QStringLiteral("rnDestination"), gone.path());
    ASSERT_TRUE(gone.remove());
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
    ASSERT_TRUE(storage->SetParameters(3, 1).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->Activate({kx823, second}).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_EQ(static_cast<int32_t>(0x800A2806u), storage->LastErrorStatus());
    EXPECT_EQ(QStringList{}, QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
    EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    EXPECT_EQ(QStringLiteral("off"), second->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    const int32_t before = kx823->AcquisitionCount();
    kx823->Run(2);
    EXPECT_TRUE(Eventually([&] { return kx823->AcquisitionCount() >= before + 8; }));
    kx823->Stop();
    EXPECT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
}

// A run left while its single file is open closes the file then; a close
// that cannot write the file's last part (the disk full) loses data and is
// reported as the run's error, in every run. The runs are in a child
// process: HDF5 crashes at the exit of a process in which a close failed.
TEST_F(IS_StorageLiveRunTest, AFileThatCannotBeClosedWhenTheRunIsLeftIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    const auto reportsOfLeftRuns = [this] {
        int32_t reports = 0;
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
        for (int32_t run = 0; run < 2; ++run) {
            if (!storage->SetParameters(5, 1).startsWith(QStringLiteral("[info=")) ||
                !storage->Activate({kx823}).startsWith(QStringLiteral("[info="))) {
                return -1;
            }
            // One acquisition, once the store holds the instrument's pool.
            if (!Eventually(
                    [&] { return storage->StateValue() == IS_StorageStateMachine::WaitAcquisition; })) {
                return -1;
            }
            kx823->Run(1);
            const QString oneStored = QStringLiteral("[%1=1]").arg(kx823->Identity().SerialNumber());
            if (!Eventually([&] { return storage->StateProperty().contains(oneStored); }) ||
                !kx823->ActiveStateMachine()->WaitForRest(IdleMs)) {
                return -1;
            }
            QCoreApplication::sendPostedEvents();
            TakeLines();
            const bool idle = UnderFileSizeLimit(1, [&] {
                storage->Deactivate();
                return storage->WaitForIdle(IdleMs);
            });
            if (!idle) {
                return -1;
            }
            // The store's entries come from its thread: the collector takes
            // them in this one.
            QCoreApplication::sendPostedEvents();
            for (const QString& line : TakeLines()) {
                reports += line.contains(QLatin1String("Error code: 0x800A7001")) &&
                                   line.endsWith(QLatin1String("\tAutostore"))
                               ? 1
                               : 0;
            }
            std::cerr << "run " << run << ": " << storage->LastErrorText().toStdString() << "\n";
        }
        return reports;
    };
    EXPECT_EXIT(std::_Exit(reportsOfLeftRuns() == 2 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Mode 2 holds for every run until the parameters change: a second run
// given no parameters again waits until the instrument has acquired its
// count before it stores the first acquisition. The store's count is
// looked at from the instrument's own acquisitions, which are slow here:
// a store that began early shows it during the wait (its run ends at once
// after its stores, so a look from outside could miss them all).
TEST_F(IS_StorageLiveRunTest, ASecondModeTwoRunWaitsForItsAcquisitionsToo)
{
    StoreRun(3, 2, "Single File");
    ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
    const int32_t start = kx823->AcquisitionCount();
    const qint64 serial = kx823->Identity().SerialNumber();
    const auto storedEarly = std::make_shared<std::atomic<int32_t>>(0);
    IS_StorageStateMachine* const store = storage.get();
    IS_InstrumentBase* const instrument = kx823;
    MvDriverDouble::Replace<decltype(MorvnD1_acqDone)>(
        "MorvnD1_acqDone", 0, [=](ViSession handle, ViBoolean* done) {
            QThread::msleep(20);
            if (instrument->AcquisitionCount() < start + 3 &&
                StoredCount(store->StateProperty(), serial) >= 1) {
                ++*storedEarly;
            }
            return MvDriverDouble::Driver<decltype(MorvnD1_acqDone)>("MorvnD1_acqDone")(handle, done);
        });
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    kx823->Run(2);
    ASSERT_TRUE(Eventually([&] { return kx823->AcquisitionCount() >= start + 3; }));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    EXPECT_EQ(0, *storedEarly);
    EXPECT_EQ(2, QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    // The double looks at the store: it goes before the store does.
    kx823->Stop();
    ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
    MvDriverDouble::Reset();
}

// A count below one asks for no acquisition: the run stores none and ends
// without an error, in either mode and format (it wrote a file and then
// failed, stored on, or waited for a block).
TEST_F(IS_StorageLiveRunTest, ACountBelowOneStoresNothingAndEnds)
{
    for (const char* format : {"Single File", "1 Acquisition/File"}) {
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QLatin1String(format));
        for (const int32_t mode : {1, 2}) {
            for (const int32_t count : {0, -1}) {
                SCOPED_TRACE(testing::Message() << format << ", mode " << mode << ", count " << count);
                ASSERT_TRUE(storage->SetParameters(count, mode).startsWith(QStringLiteral("[info=")));
                ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
                kx823->Run(2);
                ASSERT_TRUE(storage->WaitForIdle(IdleMs));
                EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
                EXPECT_EQ(QStringLiteral("off"),
                          kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
                EXPECT_TRUE(QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
                kx823->Stop();
                ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
            }
        }
    }
}

// The store drains the instrument's pool as a run starts; the live machine
// that finds its pool stopped under its run starts over and prepares the
// pool again, at any moment after that drain (here: a thread that prepares
// it all the time). A pool drained free is the store's to take: a start
// that looked at the pool again after the drain failed with "Unable to
// start" whenever the machine's preparation fell between the two looks.
TEST_F(IS_StorageLiveRunTest, APoolPreparedAgainRightAfterTheStartDrainedItDoesNotFailTheStart)
{
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("1 Acquisition/File"));
    const int32_t before = kx823->AcquisitionCount();
    kx823->Run(2);
    ASSERT_TRUE(Eventually([&] { return kx823->AcquisitionCount() > before; }));
    kx823->Stop();
    ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
    const auto pool =
        IS_MemoryManager::instance()->FindPool(QString::number(kx823->Identity().SerialNumber()));
    ASSERT_NE(nullptr, pool);
    std::atomic<bool> done{false};
    std::thread preparer([&] {
        while (!done) {
            if (!pool->IsEnabled()) {
                pool->Enable();
            }
        }
    });
    const auto joined = qScopeGuard([&] {
        done = true;
        preparer.join();
    });
    for (int32_t start = 0; start < 300; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        ASSERT_TRUE(storage->SetParameters(0, 1).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->WaitForIdle(IdleMs));
        ASSERT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    }
}

// A start whose drain of the pool gives up, because a client reads a block
// all that time, fails, and the instrument's live run goes on once the
// client lets the block go: the pool left stopped with the block filled is
// prepared again, instead of the machine asking it for a block for ever.
TEST_F(IS_StorageLiveRunTest, ALiveRunGoesOnAfterAStartThatCouldNotStopItsPool)
{
    kx823->Run(2);
    ASSERT_TRUE(Eventually([&] { return kx823->AcquisitionCount() > 2; }));
    const auto pool =
        IS_MemoryManager::instance()->FindPool(QString::number(kx823->Identity().SerialNumber()));
    ASSERT_NE(nullptr, pool);
    int32_t held = -1;
    ASSERT_TRUE(Eventually([&] { return (held = pool->AcquireForRead(false)) >= 0; }));
    ASSERT_TRUE(storage->SetParameters(1, 1).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_EQ(IS_Status::StorageCannotStart, storage->LastErrorStatus());
    pool->ReleaseRead(held, false);
    const int32_t count = kx823->AcquisitionCount();
    EXPECT_TRUE(Eventually([&] {
        const auto now =
            IS_MemoryManager::instance()->FindPool(QString::number(kx823->Identity().SerialNumber()));
        return now != nullptr && now->IsEnabled() && kx823->AcquisitionCount() > count + 2;
    })) << "state "
        << kx823->ActiveStateMachine()->StateName(IS_StateMachineBase::CurrentState).toStdString();
    EXPECT_EQ(0, MachineWaits::ErrorStatus(*kx823->ActiveStateMachine()))
        << kx823->ActiveStateMachine()->ErrorProperty().toStdString();
    kx823->Stop();
    ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
}

// A run that starts in the same second as an earlier one of the same
// experiment finds its name taken: it still gets a folder of its own, and
// leaves no files in "temp" for the next run to overwrite. The names of
// the coming seconds are taken beforehand, so every run meets one.
TEST_F(IS_StorageLiveRunTest, ARunWhoseNameIsTakenKeepsItsFilesInAFolderOfItsOwn)
{
    QDir root(destination.path());
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    for (int32_t second = -1; second <= 20; ++second) {
        const QString name =
            QStringLiteral("exp_") +
            now.addSecs(second).toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('_'));
        ASSERT_TRUE(root.mkdir(name));
        QFile marker(root.filePath(name + QStringLiteral("/marker")));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        taken.append(name);
    }
    for (const char* format : {"1 Acquisition/File", "Single File"}) {
        StoreRun(1, 1, format);
    }
    EXPECT_FALSE(root.exists(QStringLiteral("temp")));
    QStringList runs = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : taken) {
        EXPECT_EQ(QStringList{QStringLiteral("marker")}, QDir(root.filePath(name)).entryList(QDir::Files))
            << name.toStdString();
        runs.removeOne(name);
    }
    ASSERT_EQ(2, runs.size()) << runs.join(QLatin1Char(' ')).toStdString();
    for (const QString& run : runs) {
        EXPECT_TRUE(run.startsWith(QLatin1String("exp_"))) << run.toStdString();
        EXPECT_EQ(QStringList{FileName(0)}, QDir(root.filePath(run)).entryList(QDir::Files))
            << run.toStdString();
    }
}

// A channel name that holds Qt's place markers ("%1" ...) is traced as the
// client wrote it in the line of every stored block, instead of a marker
// taking the serial number or a time field and the fields after it moving.
TEST_F(IS_StorageLiveRunTest, AChannelNameHoldingPlaceMarkersIsTracedAsWritten)
{
    const QString channelName = QStringLiteral("gain %1 %5");
    kx823->SetAttributeValueText(QStringLiteral("<1>channelName"), channelName);
    QCoreApplication::sendPostedEvents();
    TakeLines();
    StoreRun(1, 1, "1 Acquisition/File");
    QCoreApplication::sendPostedEvents();
    QStringList traced;
    QStringList times;
    for (const QString& message : TakeMessagesOf(QLatin1Char('D'))) {
        if (message.startsWith(QLatin1String("Store the Acquisition 0 for ch gain"))) {
            traced.append(message.section(QLatin1String(" (time: "), 0, 0));
            times.append(message.section(QLatin1String(" (time: "), 1));
        }
    }
    const QString serial = QString::number(kx823->Identity().SerialNumber());
    EXPECT_EQ(
        QStringList{
            QStringLiteral("Store the Acquisition 0 for ch %1 of instr sn%2").arg(channelName, serial)},
        traced);
    // The time traced is the acquisition's, in its order.
    QDir run;
    const QStringList files = RunFiles(run);
    ASSERT_EQ(1, files.size());
    MVP_FileStorageHDF5 file(run.filePath(files.first()), false);
    QString traceId;
    MVP_FileStorageHDF5::TraceMetaData descriptor{};
    ASSERT_EQ(QString(), file.ReadChannelHeader(1, false, traceId, descriptor, 1));
    std::vector<MVP_SegmentEntry> entries(static_cast<size_t>(descriptor.nbrSegments));
    std::vector<std::vector<uint8_t>> samples(
        entries.size(),
        std::vector<uint8_t>(static_cast<size_t>(descriptor.nbrSamples * descriptor.sampleSize)));
    std::vector<void*> buffers;
    for (std::vector<uint8_t>& segment : samples) {
        buffers.push_back(segment.data());
    }
    ASSERT_EQ(QString(), file.ReadAcquisition(1, 1, descriptor, entries.data(), buffers.data()));
    EXPECT_EQ(
        QStringList{QStringLiteral("%1:%2:%3.%4)")
                        .arg(QString::number(descriptor.hour), QString::number(descriptor.minute),
                             QString::number(descriptor.second), QString::number(descriptor.millisecond))},
        times);
}

// A run whose folder name was taken is numbered after the experiment name a
// client wrote, also when that name holds a place marker: "exp%1_<start>_2",
// not "exp2_<start>_%2".
TEST_F(IS_StorageLiveRunTest, ARunNumberedForATakenNameKeepsAnExperimentNameHoldingAPlaceMarker)
{
    const QString experiment = QStringLiteral("exp%1");
    kx823->SetAttributeValueText(QStringLiteral("rnExpName"), experiment);
    QDir root(destination.path());
    const QDateTime now = QDateTime::currentDateTime();
    for (int32_t second = -1; second <= 20; ++second) {
        ASSERT_TRUE(root.mkdir(
            experiment + QLatin1Char('_') +
            now.addSecs(second).toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('_'))));
    }
    StoreRun(1, 1, "1 Acquisition/File");
    QStringList numbered;
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QDir(root.filePath(folder)).entryList(QDir::Files) == QStringList{FileName(0)}) {
            numbered.append(folder);
        }
    }
    ASSERT_EQ(1, numbered.size()) << numbered.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(numbered.first().startsWith(experiment + QLatin1Char('_'))) << numbered.first().toStdString();
    EXPECT_TRUE(numbered.first().endsWith(QLatin1String("_2"))) << numbered.first().toStdString();
}

// An instrument a client names twice is stored once: its run holds the
// count, in either format, instead of ending in a storage error at the
// file the first naming holds open.
TEST_F(IS_StorageLiveRunTest, AnInstrumentNamedTwiceIsStoredOnce)
{
    struct Case
    {
        const char* format;
        QStringList files;
    };
    for (const Case& item :
         {Case{"Single File", {FileName(0)}}, Case{"1 Acquisition/File", {FileName(0), FileName(1)}}}) {
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QLatin1String(item.format));
        ASSERT_TRUE(storage->SetParameters(2, 1).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate({kx823, kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << item.format;
        EXPECT_EQ(0, storage->LastErrorStatus())
            << item.format << ": " << storage->LastErrorText().toStdString();
        QDir run;
        const QStringList files = RunFiles(run);
        EXPECT_EQ(item.files, files) << item.format;
        QStringList paths;
        for (const QString& file : files) {
            paths.append(run.filePath(file));
        }
        const QStringList codes = Codes(paths);
        EXPECT_EQ(2, codes.size()) << item.format;
        for (const QString& line : codes) {
            EXPECT_TRUE(line.contains(QLatin1String(" 4="))) << item.format << ": " << line.toStdString();
        }
        ASSERT_TRUE(run.removeRecursively());
        kx823->Stop();
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
    }
}

// A run that did not end (the server ended during it) leaves its files in
// "temp". The next run, in a later session or this one, neither overwrites
// them nor takes them into its own folder: they stay together, apart from
// the new run.
TEST_F(IS_StorageLiveRunTest, FilesLeftInTempByAnEarlierRunAreKeptApartFromTheNextRun)
{
    QDir root(destination.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("temp")));
    const QStringList earlier{FileName(0), FileName(3)};
    for (const QString& name : earlier) {
        QFile file(root.filePath(QStringLiteral("temp/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("earlier " + name).toLatin1());
    }
    StoreRun(2, 1, "1 Acquisition/File");
    EXPECT_FALSE(root.exists(QStringLiteral("temp")));
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(2, folders.size()) << folders.join(QLatin1Char(' ')).toStdString();
    int32_t runs = 0;
    for (const QString& folder : folders) {
        const QDir dir(root.filePath(folder));
        if (folder.startsWith(QLatin1String("exp_"))) {
            ++runs;
            EXPECT_EQ((QStringList{FileName(0), FileName(1)}), dir.entryList(QDir::Files, QDir::Name));
            continue;
        }
        EXPECT_EQ(earlier, dir.entryList(QDir::Files, QDir::Name)) << folder.toStdString();
        for (const QString& name : earlier) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(("earlier " + name).toLatin1(), file.readAll()) << name.toStdString();
        }
    }
    EXPECT_EQ(1, runs);
}

// A file-name format that begins with the instrument's name makes hidden
// files of an instrument named ".scope": they are files all the same. The
// run's end gives "temp" the run's name, and a run's start sets such a file
// left in "temp" aside before it stores a file of the same name.
TEST_F(IS_StorageLiveRunTest, FilesOfAnInstrumentWhoseNameBeginsWithADotGetTheirRunFolder)
{
    kx823->SetAttributeValueText(QStringLiteral("name"), QStringLiteral(".scope"));
    ASSERT_TRUE(FileName(0).startsWith(QLatin1Char('.'))) << FileName(0).toStdString();
    LeaveAFileInTemp();
    StoreRun(1, 1, "Single File");
    const QDir root(destination.path());
    EXPECT_FALSE(root.exists(QStringLiteral("temp")));
    EXPECT_EQ(1, FoldersKeepingTheLeftFile().size());
    const QStringList runs = root.entryList({QStringLiteral("exp_*")}, QDir::Dirs);
    ASSERT_EQ(1, runs.size()) << root.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(' ').toStdString();
    const QString stored = QDir(root.filePath(runs.first())).filePath(FileName(0));
    MVP_WaveformFileSummary summary;
    ASSERT_EQ(QString(), summary.Open(stored));
    EXPECT_EQ(QString::number(kx823->Identity().SerialNumber()), summary.serialNumber);
    ExpectConsecutive(stored, 1);
}

// A listing of "temp" that fails when the run starts (no descriptor left)
// does not make the left files look absent: the run, which may write long
// after the descriptors are back, does not write over them.
TEST_F(IS_StorageLiveRunTest, FilesLeftInTempAreKeptApartWhenTempCannotBeListed)
{
    QDir root(destination.path());
    ASSERT_NO_FATAL_FAILURE(LeaveAFileInTemp());
    const QByteArray temp = QFile::encodeName(root.filePath(QStringLiteral("temp")));
    unlistableFolder = temp.constData();
    StoreRun(1, 1, "1 Acquisition/File");
    unlistableFolder = nullptr;
    const QStringList kept = FoldersKeepingTheLeftFile();
    EXPECT_EQ(1, kept.size()) << root.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(' ').toStdString();

    // At the run's end a listing that fails does not leave the run's files
    // in "temp" as if it had none: they move into the run's folder.
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ASSERT_TRUE(QDir(root.filePath(folder)).removeRecursively());
    }
    kx823->Stop();
    ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
    unlistableFolder = temp.constData();
    StoreRun(1, 1, "1 Acquisition/File");
    unlistableFolder = nullptr;
    EXPECT_FALSE(root.exists(QStringLiteral("temp")));
    QDir run;
    EXPECT_EQ(QStringList{FileName(0)}, RunFiles(run));
}

// Files left in "temp" that cannot be moved apart when the run starts stop
// the run: it would write its first file over theirs. The run reports why.
TEST_F(IS_StorageLiveRunTest, FilesLeftInTempThatCannotBeMovedApartStopTheRun)
{
    QDir root(destination.path());
    ASSERT_NO_FATAL_FAILURE(LeaveAFileInTemp());
    ASSERT_NO_FATAL_FAILURE(RunThatCannotMoveTheLeftFileApart());
    const QStringList kept = FoldersKeepingTheLeftFile();
    EXPECT_EQ(QStringList{QStringLiteral("temp")}, kept)
        << root.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(' ').toStdString();
}

// A start that runs out of memory right after it locked "temp" (as it
// looks there for files a former run left) lets "temp" go: kept locked by a
// descriptor the run no longer knows, it refused every later run into the
// destination as held by another AutoStore run. The next run takes it and
// stores.
TEST_F(IS_StorageLiveRunTest, AStartThatRunsOutOfMemoryOnceTempIsLockedLetsTempGo)
{
    std::atomic<bool> armed{false};
    const std::function<void(const char*)> hook = [&](const char* function) {
        if (std::strcmp(function, "flock") == 0 && QThread::currentThread() == storage.get() &&
            !armed.exchange(true)) {
            // The allocation after the lock, on the store's thread alone.
            failing_allocations::failed = false;
            failing_allocations::failsAlone = true;
            failing_allocations::allocationsUntilFailure = 1;
        }
    };
    fileCallHook = &hook;
    const auto unhook = qScopeGuard([] { fileCallHook = nullptr; });
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("1 Acquisition/File"));
    ASSERT_TRUE(storage->SetParameters(1, 1).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    kx823->Run(2);
    ASSERT_TRUE(Eventually([&] { return armed.load(); }));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
    fileCallHook = nullptr;
    EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), storage->LastErrorStatus())
        << storage->LastErrorText().toStdString();
    // Nor is the "temp" made for the start, which holds nothing, left.
    EXPECT_EQ(QStringList{}, QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
    kx823->Stop();
    ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    kx823->Run(2);
    ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
    QDir run;
    EXPECT_EQ(QStringList{FileName(0)}, RunFiles(run));
}

// A run's end lists "temp" before it names it after the run: memory that
// runs out anywhere from the listing after the last file on, the listing
// included, ends the run with the failure, and the next run stores,
// instead of ending the server.
TEST_F(IS_StorageLiveRunTest, EachAllocationOfARunsEndFailingEndsTheRunAndTheNextStores)
{
    std::atomic<long> number{0};
    std::atomic<int> created{0};
    std::atomic<bool> armed{false};
    std::atomic<bool> met{false};
    const std::function<void(const char*)> hook = [&](const char* function) {
        if (QThread::currentThread() != storage.get()) {
            return;
        }
        if (number == 0) {
            // The first file call of a run after one armed: the failure was
            // met or is never to be.
            if (armed.exchange(false)) {
                met = failing_allocations::failed;
                failing_allocations::allocationsUntilFailure = 0;
            }
        } else if (std::strcmp(function, "H5Fcreate") == 0) {
            ++created;
        } else if (std::strcmp(function, "opendir") == 0 && created == 2 && !armed.exchange(true)) {
            failing_allocations::failed = false;
            failing_allocations::failsAlone = true;
            failing_allocations::allocationsUntilFailure = number;
        }
    };
    fileCallHook = &hook;
    const auto unhook = qScopeGuard([] { fileCallHook = nullptr; });
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("1 Acquisition/File"));
    ASSERT_TRUE(storage->SetParameters(2, 1).startsWith(QStringLiteral("[info=")));
    const auto store = [&] {
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        kx823->Stop();
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
        for (const QString& entry : QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(QDir(destination.filePath(entry)).removeRecursively()) << entry.toStdString();
        }
    };
    for (long failing = 1;; ++failing) {
        SCOPED_TRACE(failing);
        number = failing;
        created = 0;
        met = false;
        store();
        const int32_t status = storage->LastErrorStatus();
        // The failure not met by the run may be met by the next one's start,
        // before its first file call ends the arming: the run after stores.
        number = 0;
        store();
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        kx823->Stop();
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
        QDir run;
        ASSERT_EQ(QStringList({FileName(0), FileName(1)}), RunFiles(run));
        ASSERT_TRUE(run.removeRecursively());
        if (!met) {
            break;
        }
        EXPECT_EQ(static_cast<int32_t>(IS_Status::InstantiationFailed), status);
    }
}

// A process the host forks while a run holds "temp" (a helper it keeps
// running) shares the descriptor of the run's lock. The run that could not
// set the left files aside lets "temp" go; the next run takes it, sets them
// aside and stores, while that child still lives.
TEST_F(IS_StorageLiveRunTest, ATempLetGoIsTheNextRunsWhileAChildForkedMeanwhileLives)
{
    ASSERT_NO_FATAL_FAILURE(LeaveAFileInTemp());
    std::atomic<pid_t> child{-1};
    const auto stopChild = qScopeGuard([&child] {
        if (child > 0) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    });
    const std::function<void(const char*)> hook = [&](const char* function) {
        if (std::strcmp(function, "rename") == 0 && QThread::currentThread() == storage.get() && child < 0) {
            const pid_t forked = ::fork();
            if (forked == 0) {
                for (;;) {
                    ::pause();
                }
            }
            child = forked;
        }
    };
    fileCallHook = &hook;
    const auto unhook = qScopeGuard([] { fileCallHook = nullptr; });
    ASSERT_NO_FATAL_FAILURE(RunThatCannotMoveTheLeftFileApart());
    fileCallHook = nullptr;
    ASSERT_GT(child, 0);
    ExpectTheNextRunSetsTheLeftFileAsideAndStores();
}

// Another server's run stores into the same destination: its files are in
// "temp", which it holds. A run started here neither sets them aside as if
// left by a run that did not end, nor stores beside them, to be taken into
// whichever run's folder ends first: it stops with its reason and leaves
// "temp" to the other run. Once that run has ended, the next run here
// stores.
TEST_F(IS_StorageLiveRunTest, ARunIntoATempAnotherServersRunHoldsLeavesItsFilesAlone)
{
    QDir root(destination.path());
    ASSERT_NO_FATAL_FAILURE(LeaveAFileInTemp());
    const QByteArray temp = QFile::encodeName(root.filePath(QStringLiteral("temp")));
    const int otherRun = ::open(temp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(otherRun, 0);
    auto release = qScopeGuard([otherRun] { ::close(otherRun); });
    ASSERT_EQ(0, ::flock(otherRun, LOCK_EX | LOCK_NB));
    kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("1 Acquisition/File"));
    ASSERT_TRUE(storage->SetParameters(1, 1).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    kx823->Run(2);
    ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
    EXPECT_EQ(IS_Status::StorageNoTempFolder, storage->LastErrorStatus())
        << storage->LastErrorText().toStdString();
    EXPECT_EQ(QStringList{QStringLiteral("temp")}, root.entryList(QDir::Dirs | QDir::NoDotAndDotDot));
    EXPECT_EQ(QStringList{FileName(0)}, QDir(root.filePath(QStringLiteral("temp"))).entryList(QDir::Files));

    release.dismiss();
    ::close(otherRun);
    ExpectTheNextRunSetsTheLeftFileAsideAndStores();
}

// Two servers start a run into a fresh destination at the same moment: both
// find no "temp", the other one makes it first and this one's make fails as
// the folder is there. The run stores into it all the same.
TEST_F(IS_StorageLiveRunTest, ATempMadeMeanwhileByAnotherServerIsStoredIn)
{
    const QDir root(destination.path());
    ASSERT_FALSE(root.exists(QStringLiteral("temp")));
    std::atomic<bool> madeMeanwhile{false};
    const std::function<void(const char*)> hook = [&](const char* function) {
        if (std::strcmp(function, "mkdir") == 0 && QThread::currentThread() == storage.get() &&
            !madeMeanwhile.exchange(true)) {
            root.mkdir(QStringLiteral("temp"));
        }
    };
    fileCallHook = &hook;
    const auto unhook = qScopeGuard([] { fileCallHook = nullptr; });
    StoreRun(1, 1, "1 Acquisition/File");
    fileCallHook = nullptr;
    EXPECT_TRUE(madeMeanwhile.load());
    QDir run;
    EXPECT_EQ(QStringList{FileName(0)}, RunFiles(run));
}

// The other server's run ends between this run's open of "temp" and its
// lock: that run names its "temp" and lets it go, so the lock is had, but
// on the other run's folder. The "temp" this run then stores in is another
// folder: none at all, or one the other server's next run made and stores
// in. The run takes a "temp" of its own where there is none, and leaves the
// other's files where they are.
TEST_F(IS_StorageLiveRunTest, ARunLockingATempNamedMeanwhileByAnotherServerStoresInATempOfItsOwn)
{
    for (const bool otherRunsAgain : {false, true}) {
        SCOPED_TRACE(otherRunsAgain ? "the other server runs again" : "the other server ends");
        QDir root(destination.path());
        ASSERT_TRUE(root.mkdir(QStringLiteral("temp")));
        const QByteArray temp = QFile::encodeName(root.filePath(QStringLiteral("temp")));
        int otherRun = -1;
        std::atomic<bool> namedMeanwhile{false};
        const std::function<void(const char*)> hook = [&](const char* function) {
            if (std::strcmp(function, "flock") != 0 || QThread::currentThread() != storage.get() ||
                namedMeanwhile.exchange(true)) {
                return;
            }
            root.rename(QStringLiteral("temp"), QStringLiteral("other_run"));
            if (otherRunsAgain && root.mkdir(QStringLiteral("temp"))) {
                otherRun = ::open(temp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::flock(otherRun, LOCK_EX | LOCK_NB);
                QFile stored(root.filePath(QStringLiteral("temp/other.h5")));
                if (stored.open(QIODevice::WriteOnly)) {
                    stored.write("other");
                }
            }
        };
        fileCallHook = &hook;
        const auto unhook = qScopeGuard([&] {
            fileCallHook = nullptr;
            if (otherRun >= 0) {
                ::close(otherRun);
            }
        });
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("1 Acquisition/File"));
        ASSERT_TRUE(storage->SetParameters(1, 1).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        fileCallHook = nullptr;
        EXPECT_TRUE(namedMeanwhile.load());
        EXPECT_TRUE(QDir(root.filePath(QStringLiteral("other_run"))).isEmpty());
        if (otherRunsAgain) {
            EXPECT_EQ(IS_Status::StorageNoTempFolder, storage->LastErrorStatus())
                << storage->LastErrorText().toStdString();
            EXPECT_EQ(QStringList{QStringLiteral("other.h5")},
                      QDir(root.filePath(QStringLiteral("temp"))).entryList(QDir::Files));
        } else {
            EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
            const QStringList runs = root.entryList({QStringLiteral("exp_*")}, QDir::Dirs);
            ASSERT_EQ(1, runs.size())
                << root.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(' ').toStdString();
            EXPECT_EQ(QStringList{FileName(0)}, QDir(root.filePath(runs.first())).entryList(QDir::Files));
        }
        kx823->Stop();
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
        for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(QDir(root.filePath(folder)).removeRecursively());
        }
    }
}

namespace {

// The calls of an auto-store run that requests come from inside: the
// store's own file calls ("temp" made, HDF5 files created, written and
// closed, "temp" listed and renamed at the end) and the driver calls of the
// live run it stores.
const char* const StoreRunCalls[] = {"mkdir",
                                     "H5Fcreate",
                                     "H5Dwrite",
                                     "H5Fclose",
                                     "opendir",
                                     "rename",
                                     "MorvnD1_acquire",
                                     "MorvnD1_acqDone",
                                     "MorvnD1_readData",
                                     "MorvnD1_stopAcquisition",
                                     "MorvnD1_getAcqStatus"};

// The acquisitions of one run folder of the store: the code of each
// acquisition stored whole, in file and acquisition order, and what is
// wrong with the folder's files.
struct StoredRun
{
    QString folder;
    std::vector<int32_t> codes;
    // Acquisitions a file counts in its header that hold no data.
    int32_t announcedEmpty = 0;
    std::string problems;
};

// The datasets the acquisition's group of the file holds; 0 without one.
int32_t AcquisitionLinks(const QString& path, int32_t acquisition)
{
    const hid_t file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) {
        return 0;
    }
    int32_t links = 0;
    const QByteArray name = QStringLiteral("/Acquisition.%1").arg(acquisition).toLatin1();
    if (H5Lexists(file, name.constData(), H5P_DEFAULT) > 0) {
        const hid_t group = H5Gopen2(file, name.constData(), H5P_DEFAULT);
        H5G_info_t info{};
        if (group >= 0 && H5Gget_info(group, &info) >= 0) {
            links = static_cast<int32_t>(info.nlinks);
        }
        if (group >= 0) {
            H5Gclose(group);
        }
    }
    H5Fclose(file);
    return links;
}

// The run folders of the auto-store in the roots ("<experiment>_<start>"),
// and what their files hold: they are named after the generated name in
// turn (one file for a single file), open, and hold whole acquisitions of
// the instrument (all four channels of one code, the codes rising). No
// "temp" folder and no set-aside one may be there.
std::vector<StoredRun> StoredRuns(const QStringList& roots, bool single, const QString& generatedName,
                                  bool setAside = false)
{
    std::vector<StoredRun> runs;
    for (const QString& path : roots) {
        const QDir root(path);
        for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            EXPECT_FALSE(entry == QLatin1String("temp")) << entry.toStdString();
            // Files an earlier run left, when the test left some.
            if (entry.startsWith(QLatin1String("temp_"))) {
                EXPECT_TRUE(setAside) << entry.toStdString();
                continue;
            }
            // A shot's folder is the experiment's name alone.
            if (!entry.contains(QRegularExpression(QStringLiteral("_\\d{4}-\\d\\d-\\d\\dT")))) {
                continue;
            }
            StoredRun run;
            run.folder = entry;
            const QDir dir(root.filePath(entry));
            // In the order of their numbers: by name, "_10" comes before "_2".
            QStringList files = dir.entryList(QDir::Files, QDir::Name);
            const auto fileNumber = [](const QString& file) {
                return file.section(QLatin1Char('_'), -1).section(QLatin1Char('.'), 0, 0).toInt();
            };
            std::stable_sort(files.begin(), files.end(), [&fileNumber](const QString& a, const QString& b) {
                return fileNumber(a) < fileNumber(b);
            });
            QStringList expected;
            for (int32_t number = 0; number < (single ? 1 : files.size()); ++number) {
                expected.append(QStringLiteral("%1_%2.h5").arg(generatedName).arg(number));
            }
            if (files != expected) {
                run.problems += " files " + files.join(QLatin1Char(' ')).toStdString();
            }
            int32_t lastCode = -1;
            bool gap = false;
            for (const QString& name : files) {
                MVP_WaveformFileSummary summary;
                if (!summary.Open(dir.filePath(name)).isEmpty()) {
                    run.problems += " " + name.toStdString() + " does not open";
                    continue;
                }
                const int32_t acquisitions = summary.acquisitionCount;
                MVP_FileStorageHDF5 file(dir.filePath(name), false);
                for (int32_t acquisition = 1; acquisition <= acquisitions; ++acquisition) {
                    int32_t code = -1;
                    int32_t held = 0;
                    for (int32_t channel = 1; channel <= 4; ++channel) {
                        QString traceId;
                        MVP_FileStorageHDF5::TraceMetaData descriptor{};
                        if (!file.ReadChannelHeader(channel, false, traceId, descriptor,
                                                    static_cast<unsigned>(acquisition))
                                 .isEmpty() ||
                            !file.HoldsSegments(static_cast<unsigned>(acquisition), channel, descriptor)) {
                            continue;
                        }
                        const auto segments = static_cast<size_t>(descriptor.nbrSegments);
                        std::vector<MVP_SegmentEntry> entries(segments);
                        std::vector<std::vector<uint8_t>> samples(
                            segments, std::vector<uint8_t>(static_cast<size_t>(descriptor.nbrSamples *
                                                                               descriptor.sampleSize)));
                        std::vector<void*> buffers;
                        for (std::vector<uint8_t>& segment : samples) {
                            buffers.push_back(segment.data());
                        }
                        if (!file.ReadAcquisition(static_cast<unsigned>(acquisition), channel, descriptor,
                                                  entries.data(), buffers.data())
                                 .isEmpty()) {
                            continue;
                        }
                        ++held;
                        if (code == -1) {
                            code = samples.front().front();
                        } else if (code != samples.front().front()) {
                            run.problems += " mixed channels";
                        }
                    }
                    const int32_t links = AcquisitionLinks(dir.filePath(name), acquisition);
                    if (held == 0 && links == 0) {
                        ++run.announcedEmpty;
                        gap = true;
                        continue;
                    }
                    if (held != 4) {
                        // The first such acquisition of the file tells.
                        if (run.problems.find(name.toStdString() + " readable") == std::string::npos) {
                            run.problems += " acquisition " + std::to_string(acquisition) + " of " +
                                            name.toStdString() + " readable on " + std::to_string(held) +
                                            " channels, " + std::to_string(links) + " datasets";
                        }
                        continue;
                    }
                    if (gap) {
                        run.problems += " empty acquisition before a stored one";
                    }
                    // The code is the count's low byte.
                    const int32_t step = (code - lastCode + 256) % 256;
                    if (lastCode >= 0 && (step == 0 || step > 128)) {
                        run.problems += " acquisitions out of order";
                    }
                    lastCode = code;
                    run.codes.push_back(code);
                }
            }
            runs.push_back(run);
        }
    }
    return runs;
}

} // namespace

// A configuration loaded while a run fills its one file (Single File, or
// any format but one acquisition per file) gives the next acquisitions
// another count of segments or samples than the file's headers give every
// acquisition in it: a reader would find them missing. The run ends there
// with the storage's status, before it stores one; every acquisition the
// file holds reads back whole as the headers describe it.
TEST_F(IS_StorageLiveRunTest, AConfigurationLoadedDuringARunEndsItBeforeItsFileMisdescribesAnAcquisition)
{
    const qint64 serial = kx823->Identity().SerialNumber();
    for (const char* configuration : {"[samples=128]", "[segments=3]", "[samples=32][segments=1]"}) {
        for (const char* format : {"Single File", "Stored together"}) {
            SCOPED_TRACE(testing::Message() << configuration << ", " << format);
            for (const QString& entry :
                 QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                ASSERT_TRUE(QDir(destination.filePath(entry)).removeRecursively());
            }
            ASSERT_TRUE(kx823->ConfigureFromText(QStringLiteral("[samples=64][segments=2]"))
                            .startsWith(QStringLiteral("[info=")));
            kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QLatin1String(format));
            ASSERT_TRUE(storage->SetParameters(100, 1).startsWith(QStringLiteral("[info=")));
            ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
            kx823->Run(2);
            ASSERT_TRUE(Eventually([&] { return StoredCount(storage->StateProperty(), serial) >= 1; }));
            ASSERT_TRUE(
                kx823->ConfigureFromText(QLatin1String(configuration)).startsWith(QStringLiteral("[info=")));
            kx823->ActiveStateMachine()->SettingsChanged();
            ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
            EXPECT_EQ(MVP_StorageStatus::FileCorrupted, storage->LastErrorStatus());
            EXPECT_TRUE(storage->LastErrorText().startsWith(QLatin1String("The settings of ch1 changed")))
                << storage->LastErrorText().toStdString();
            EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
            const std::vector<StoredRun> runs =
                StoredRuns({destination.path()}, true,
                           IS_InstrumentServer::instance()->GeneratedFileName(kx823->Identity()));
            ASSERT_EQ(1u, runs.size());
            EXPECT_EQ("", runs.front().problems);
            EXPECT_LE(1u, runs.front().codes.size());
            EXPECT_GT(100u, runs.front().codes.size());
            kx823->Stop();
            ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
        }
    }
}

// The same for settings that keep the counts but change what the file's
// headers give every acquisition to rebuild its times and volts (the
// sampling interval, the trigger delay, a channel's gain, offset,
// attenuation, scales, time offsets and unit): the acquisitions after the
// change would read back on the first one's time axis, scale and unit. A setting the
// headers do not give (a trigger threshold) lets the run go on to its end.
// The driver's own read describes the acquisitions.
TEST_F(IS_StorageLiveRunTest, ASettingChangedDuringARunEndsItBeforeItsFileMisscalesAnAcquisition)
{
    const qint64 serial = kx823->Identity().SerialNumber();
    MvDriverDouble::Reset();
    const double rate = kx823->AttributeDouble("samplingFreq", 0);
    const double fullScale = kx823->AttributeDouble("chFullScale", 1);
    const double delay = kx823->AttributeDouble("trDelay", 0);
    const double scaleFactor = kx823->AttributeDouble("chScaleFactor", 1);
    const double timeOffset = kx823->AttributeDouble("chTimeOffset", 1);
    const double threshold = kx823->AttributeDouble("trThres1", 1);
    const double offset = kx823->AttributeDouble("chOffset", 1);
    const double time2ndOffset = kx823->AttributeDouble("chTime2ndOffset", 1);
    const double time3rdOffset = kx823->AttributeDouble("chTime3rdOffset", 1);
    const double attenuation = kx823->AttributeDouble("chAttenuation", 1);
    const double scale2ndFactor = kx823->AttributeDouble("chScale2ndFactor", 1);
    const double scaleOffset = kx823->AttributeDouble("chScaleOffset", 1);
    const QString unit = kx823->ChannelAttributeValueText("chUnits", 1);
    // Written as a client's write is, under the instrument's mutex: the
    // machine reads the settings meanwhile.
    const auto setChannel1 = [&](const char* name, double value) {
        kx823->SetAttributeValueText(QStringLiteral("<ch1>") + QLatin1String(name),
                                     QString::number(value, 'g', 17));
    };
    const auto restore = [&] {
        kx823->SetAttributeValueText(QStringLiteral("samplingFreq"), QString::number(rate, 'g', 17));
        kx823->SetChannelAttributeLong(Z_String("chFullScale"), static_cast<int32_t>(fullScale), 1);
        kx823->SetAttributeValueText(QStringLiteral("trDelay"), QString::number(delay, 'g', 17));
        setChannel1("chScaleFactor", scaleFactor);
        setChannel1("chTimeOffset", timeOffset);
        setChannel1("trThres1", threshold);
        setChannel1("chOffset", offset);
        setChannel1("chTime2ndOffset", time2ndOffset);
        setChannel1("chTime3rdOffset", time3rdOffset);
        setChannel1("chAttenuation", attenuation);
        setChannel1("chScale2ndFactor", scale2ndFactor);
        setChannel1("chScaleOffset", scaleOffset);
        kx823->SetAttributeValueText(QStringLiteral("<ch1>chUnits"), unit);
    };
    struct Change
    {
        const char* name;
        const char* attribute;
        int32_t channel;
        std::function<void()> make;
        // Whether the file's headers give the setting.
        bool described;
    };
    // Without a change the driver describes every acquisition alike, and
    // the run ends by itself.
    const Change changes[] = {
        {"no change", nullptr, 0, nullptr, false},
        {"sampling rate", "samplingFreq", 0,
         [&] {
             kx823->SetAttributeValueText(QStringLiteral("samplingFreq"), QString::number(rate / 2, 'g', 17));
         },
         true},
        {"full scale", "chFullScale", 1,
         [&] { kx823->SetChannelAttributeLong(Z_String("chFullScale"), fullScale > 1 ? 1 : 5, 1); }, true},
        {"trigger delay", "trDelay", 0,
         [&] {
             kx823->SetAttributeValueText(QStringLiteral("trDelay"), QString::number(delay + 1e-6, 'g', 17));
         },
         true},
        {"scale factor", "chScaleFactor", 1, [&] { setChannel1("chScaleFactor", scaleFactor * 2 + 1); },
         true},
        {"time offset", "chTimeOffset", 1, [&] { setChannel1("chTimeOffset", timeOffset + 1e-6); }, true},
        {"vertical offset", "chOffset", 1, [&] { setChannel1("chOffset", offset != 0 ? 0 : 0.05); }, true},
        {"second time offset", "chTime2ndOffset", 1,
         [&] { setChannel1("chTime2ndOffset", time2ndOffset + 1e-6); }, true},
        {"third time offset", "chTime3rdOffset", 1,
         [&] { setChannel1("chTime3rdOffset", time3rdOffset + 1e-6); }, true},
        {"attenuation", "chAttenuation", 1, [&] { setChannel1("chAttenuation", attenuation != 0 ? 0 : 6); },
         true},
        {"second scale factor", "chScale2ndFactor", 1,
         [&] { setChannel1("chScale2ndFactor", scale2ndFactor * 2 + 1); }, true},
        {"scale offset", "chScaleOffset", 1, [&] { setChannel1("chScaleOffset", scaleOffset + 1); }, true},
        // A text: the values of the acquisitions after it are in another
        // unit than the header gives.
        {"unit", "chUnits", 1,
         [&] { kx823->SetAttributeValueText(QStringLiteral("<ch1>chUnits"), unit + QStringLiteral("A")); },
         true},
        {"trigger threshold", "trThres1", 1, [&] { setChannel1("trThres1", threshold > 0 ? 0 : 0.1); },
         false},
    };
    constexpr int32_t count = 500;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        for (const QString& entry : QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(QDir(destination.filePath(entry)).removeRecursively());
        }
        restore();
        const double before =
            change.attribute != nullptr ? kx823->AttributeDouble(change.attribute, change.channel) : 0;
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
        ASSERT_TRUE(storage->SetParameters(count, 1).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
        kx823->Run(2);
        ASSERT_TRUE(Eventually([&] { return StoredCount(storage->StateProperty(), serial) >= 1; }));
        if (change.make) {
            change.make();
            ASSERT_TRUE(std::strcmp(change.attribute, "chUnits") == 0
                            ? unit != kx823->ChannelAttributeValueText("chUnits", change.channel)
                            : before != kx823->AttributeDouble(change.attribute, change.channel))
                << "the setting did not change";
            kx823->ActiveStateMachine()->SettingsChanged();
        }
        EXPECT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        // The error of an earlier case stays recorded: the run's file
        // tells how the run ended.
        int32_t stored = 0;
        const QDir root(destination.path());
        for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir run(root.filePath(folder));
            for (const QString& file : run.entryList(QDir::Files)) {
                while (stored < count && AcquisitionLinks(run.filePath(file), stored + 1) > 0) {
                    ++stored;
                }
            }
        }
        if (change.described) {
            EXPECT_GT(count, stored);
            EXPECT_EQ(MVP_StorageStatus::FileCorrupted, storage->LastErrorStatus());
            EXPECT_TRUE(storage->LastErrorText().startsWith(QLatin1String("The settings of ch1 changed")))
                << storage->LastErrorText().toStdString();
        } else {
            EXPECT_EQ(count, stored);
        }
        kx823->Stop();
        ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
        storage->Deactivate();
        ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    }
    restore();
}

// A channel switched off during a run leaves the channel's array of the
// earlier acquisitions in place: the next acquisitions would go into the
// run's files with that channel's samples of an acquisition stored before.
// The run ends before it stores one, in one file or in a file each; every
// acquisition the files hold reads back whole, each channel of the same
// acquisition.
TEST_F(IS_StorageLiveRunTest, AChannelSwitchedOffDuringARunEndsItBeforeItsFilesMixAcquisitions)
{
    constexpr int32_t count = 100;
    for (const char* format : {"Single File", "1 Acq per File"}) {
        SCOPED_TRACE(format);
        ASSERT_NO_FATAL_FAILURE(SwitchChannelTwoDuringARun(format, count, false));
        kx823->SetAttributeValueText(QStringLiteral("<2>channelUse"), QStringLiteral("on"));
        const std::vector<StoredRun> runs =
            StoredRuns({destination.path()}, QLatin1String(format) == QLatin1String("Single File"),
                       IS_InstrumentServer::instance()->GeneratedFileName(kx823->Identity()));
        ASSERT_EQ(1u, runs.size());
        EXPECT_EQ("", runs.front().problems);
        EXPECT_LE(1u, runs.front().codes.size());
        EXPECT_GT(static_cast<size_t>(count), runs.front().codes.size());
        EXPECT_EQ(MVP_StorageStatus::FileCorrupted, storage->LastErrorStatus());
    }
}

// A channel switched on during a run is not one the run stores: every file
// of the run, those begun after the switch too, holds and counts the
// channels enabled when the run started, each acquisition whole on them
// and the acquisitions in order. The run goes on to its end.
TEST_F(IS_StorageLiveRunTest, AChannelSwitchedOnDuringARunLeavesItsFilesOnTheChannelsItStartedWith)
{
    constexpr int32_t count = 10;
    for (const char* format : {"Single File", "1 Acq per File"}) {
        SCOPED_TRACE(format);
        kx823->SetAttributeValueText(QStringLiteral("<2>channelUse"), QStringLiteral("off"));
        ASSERT_FALSE(kx823->IsChannelValid(2));
        ASSERT_NO_FATAL_FAILURE(SwitchChannelTwoDuringARun(format, count, true));
        EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
        QDir run;
        const QStringList files = RunFiles(run);
        const bool single = QLatin1String(format) == QLatin1String("Single File");
        ASSERT_EQ(single ? 1 : count, files.size()) << files.join(QLatin1Char(' ')).toStdString();
        QStringList paths;
        for (const QString& name : files) {
            paths.append(run.filePath(name));
            MVP_WaveformFileSummary summary;
            ASSERT_EQ(QString(), summary.Open(paths.last())) << name.toStdString();
            EXPECT_EQ(single ? count : 1, summary.acquisitionCount) << name.toStdString();
            EXPECT_EQ(3, summary.channelCount) << name.toStdString();
            EXPECT_EQ(3, summary.ChannelGroupCount()) << name.toStdString();
        }
        // The files in the order of their numbers, which their names do not
        // give (_10 before _2).
        std::sort(paths.begin(), paths.end(), [](const QString& left, const QString& right) {
            return left.section(QLatin1Char('_'), -1).section(QLatin1Char('.'), 0, 0).toInt() <
                   right.section(QLatin1Char('_'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        });
        const QStringList codes = Codes(paths);
        ASSERT_EQ(count, codes.size()) << codes.join(QLatin1Char('\n')).toStdString();
        // The settings change restarts the acquisitions: the codes rise,
        // not always by one (counted in the low byte, so a rise past 255
        // wraps).
        int32_t last = -1;
        for (int32_t index = 0; index < count; ++index) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^(\\d+):1=(\\d+) 3=\\2 4=\\2$")).match(codes.at(index));
            ASSERT_TRUE(match.hasMatch()) << codes.at(index).toStdString();
            EXPECT_EQ(single ? index + 1 : 1, match.captured(1).toInt());
            const int32_t code = match.captured(2).toInt();
            if (last >= 0) {
                const int32_t rise = (code - last) & 0xFF;
                EXPECT_TRUE(rise > 0 && rise < 128) << last << " to " << code;
            }
            last = code;
        }
    }
    kx823->SetAttributeValueText(QStringLiteral("<2>channelUse"), QStringLiteral("on"));
}

// The server's instruments cleared (a new detection) from inside each call
// of an auto-store run: the run ends before the instruments go, so that its
// thread touches none that is gone; the clearing returns; the run's files
// are whole, in their folder, and no "temp" stays.
TEST_F(IS_StorageLiveRunTest, InstrumentsClearedFromInsideEachCallOfARunGoOnceTheRunHasEnded)
{
    IS_ServerHooks::SetAutoStoreOperations({{}, {}, {}, {}, [this] { storage->LeaveAndWait(); }, {}});
    const auto unhook = qScopeGuard([] { IS_ServerHooks::SetAutoStoreOperations({}); });
    IS_InstrumentServer* const server = IS_InstrumentServer::instance();
    for (const char* call : StoreRunCalls) {
        [&] {
            SCOPED_TRACE(call);
            if (kx823 == nullptr) {
                kx823 = Open("KX823");
                ASSERT_NE(nullptr, kx823);
                ASSERT_TRUE(kx823->ConfigureFromText(QStringLiteral("[samples=64][segments=2]"))
                                .startsWith(QStringLiteral("[info=")));
                kx823->SetAttributeValueText(QStringLiteral("rnDestination"), destination.path());
                kx823->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("exp"));
            }
            kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
            for (const QString& entry :
                 QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                ASSERT_TRUE(QDir(destination.filePath(entry)).removeRecursively());
            }
            const QString generated = server->GeneratedFileName(kx823->Identity());
            std::atomic<bool> armed{false};
            std::atomic<bool> fired{false};
            std::atomic<bool> answered{false};
            std::atomic<bool> launched{false};
            // The test's own run goes to the instrument straight, not through
            // the server, which waits only for the calls it was given: the
            // clearing must not take the instrument while the run still
            // returns from it.
            std::atomic<bool> runReturned{false};
            const std::thread::id runner = std::this_thread::get_id();
            std::thread requester;
            const bool driverCall = std::strncmp(call, "Morvn", 5) == 0;
            const std::function<void(const char*)> inside = [&](const char* function) {
                if (!armed || std::strcmp(function, call) != 0 ||
                    (!driverCall && QThread::currentThread() != storage.get()) || fired.exchange(true)) {
                    return;
                }
                if (std::this_thread::get_id() != runner) {
                    QElapsedTimer returning;
                    returning.start();
                    while (!runReturned && returning.elapsed() < 10000) {
                        QThread::msleep(1);
                    }
                }
                requester = std::thread([&] {
                    server->ClearInstruments();
                    answered = true;
                });
                launched = true;
                QElapsedTimer timer;
                timer.start();
                while (!answered && timer.elapsed() < 300) {
                    QThread::msleep(1);
                }
            };
            MvDriverDouble::Reset();
            MvDriverDouble::Replace<decltype(MorvnD1_readData)>("MorvnD1_readData", 0, fillWithCount);
            HookDriverCalls(inside);
            Watchdog hung(std::chrono::seconds(120), [] {
                std::cerr << "a clearing inside the auto-store's calls hangs\n";
                std::abort();
            });
            const auto ended = qScopeGuard([&] {
                armed = false;
                fileCallHook = nullptr;
                while (fired && !launched) {
                    QThread::msleep(1);
                }
                if (requester.joinable()) {
                    requester.join();
                }
                storage->Deactivate();
                storage->WaitForIdle(IdleMs);
                MvDriverDouble::Reset();
                MvDriverDouble::Replace<decltype(MorvnD1_readData)>("MorvnD1_readData", 0, fillWithCount);
                hung.End();
            });
            HandToServer();
            ASSERT_TRUE(storage->SetParameters(3, 1).startsWith(QStringLiteral("[info=")));
            fileCallHook = &inside;
            armed = true;
            ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
            kx823->Run(2);
            runReturned = true;
            ASSERT_TRUE(Eventually([&] { return fired.load(); })) << "the call never came";
            ASSERT_TRUE(Eventually([&] { return answered.load() && launched.load(); }));
            requester.join();
            kx823 = nullptr;
            armed = false;
            fileCallHook = nullptr;
            EXPECT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
            EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
            EXPECT_EQ(IdleProperty, storage->StateProperty());
            const std::vector<StoredRun> runs = StoredRuns({destination.path()}, true, generated);
            for (const StoredRun& run : runs) {
                EXPECT_EQ("", run.problems) << run.folder.toStdString();
            }
        }();
    }
}

// The parameters given again while a run stores (a client sends them with
// every change of its panel). The same ones let a mode-2 run end by itself:
// its acquisitions are in, those it stored and those still in the pool, so
// it must not wait for acquisitions from the instrument it stopped itself.
// So does another count of mode 1, which the run took already. Another mode
// or block count is refused as the run holds its own: a larger count had
// the mode-2 run wait for acquisitions from the instrument it stopped, and
// mode 2 given to a mode-1 run had it wait so after it stopped the
// instrument, its file short of the acquisitions it announced.
TEST_F(IS_StorageLiveRunTest, ParametersGivenAgainWhileARunStoresLetItEndWhole)
{
    struct Case
    {
        int32_t count;
        int32_t mode;
        int32_t givenCount;
        int32_t givenMode;
        const char* reply;
    };
    const Case cases[] = {
        {3, 2, 3, 2, "[info="}, {4, 1, 3, 1, "[info="}, {3, 2, 5, 2, "[warning="}, {4, 1, 4, 2, "[warning="}};
    for (const Case& run : cases) {
        for (const char* format : {"Single File", "1 Acquisition/File"}) {
            SCOPED_TRACE(testing::Message() << format << " " << run.count << "/" << run.mode << " then "
                                            << run.givenCount << "/" << run.givenMode);
            storage = std::make_unique<IS_StorageStateMachine>();
            for (const QString& entry :
                 QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                ASSERT_TRUE(QDir(destination.filePath(entry)).removeRecursively());
            }
            std::atomic<bool> given{false};
            std::atomic<int32_t> writes{0};
            QString reply;
            const std::function<void(const char*)> hook = [&](const char* function) {
                if (std::strcmp(function, "H5Dwrite") != 0 || QThread::currentThread() != storage.get()) {
                    return;
                }
                // The second acquisition's first write (two segments of four
                // channels make one): one is stored, the others wait.
                if (++writes == 9 && !given.exchange(true)) {
                    std::thread client(
                        [&] { reply = storage->SetParameters(run.givenCount, run.givenMode); });
                    client.join();
                }
            };
            fileCallHook = &hook;
            const auto unhook = qScopeGuard([] { fileCallHook = nullptr; });
            kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QLatin1String(format));
            ASSERT_TRUE(storage->SetParameters(run.count, run.mode).startsWith(QStringLiteral("[info=")));
            ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
            kx823->Run(2);
            const bool ended = storage->WaitForIdle(IdleMs);
            fileCallHook = nullptr;
            EXPECT_TRUE(given);
            EXPECT_TRUE(reply.startsWith(QLatin1String(run.reply))) << reply.toStdString();
            EXPECT_TRUE(ended) << storage->StateValue();
            storage->Deactivate();
            ASSERT_TRUE(storage->WaitForIdle(IdleMs));
            EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
            kx823->Stop();
            ASSERT_TRUE(kx823->ActiveStateMachine()->WaitForRest(IdleMs));
            const std::vector<StoredRun> runs =
                StoredRuns({destination.path()}, std::strcmp(format, "Single File") == 0,
                           IS_InstrumentServer::instance()->GeneratedFileName(kx823->Identity()));
            ASSERT_EQ(1u, runs.size());
            EXPECT_EQ("", runs.front().problems);
            ASSERT_EQ(static_cast<size_t>(run.count), runs.front().codes.size());
            EXPECT_EQ(run.count - 1, runs.front().codes.back() - runs.front().codes.front());
            EXPECT_EQ(0, runs.front().announcedEmpty);
        }
    }
}

// Mode 2 stops the run's instruments once their acquisitions are in, before
// it stores the first: an instrument left running would go on acquiring
// into the blocks the store gives back, acquisitions that no file holds,
// until the store came to its last one; the second instrument would do so
// while it waits for its turn.
TEST_F(IS_StorageLiveRunTest, ModeTwoStopsItsInstrumentsBeforeItStoresTheirAcquisitions)
{
    IS_InstrumentBase* const other = OpenConfigured("KX823");
    ASSERT_NE(nullptr, other);
    const QList<IS_InstrumentBase*> run{kx823, other};
    StoreInSingleFiles(run);
    std::atomic<bool> firstWrite{false};
    std::vector<bool> restedAtFirstWrite;
    std::vector<int32_t> countsAtFirstWrite;
    const std::function<void(const char*)> hook = [&](const char* function) {
        if (std::strcmp(function, "H5Dwrite") != 0 || QThread::currentThread() != storage.get() ||
            firstWrite.exchange(true)) {
            return;
        }
        for (IS_InstrumentBase* instrument : run) {
            restedAtFirstWrite.push_back(instrument->ActiveStateMachine()->WaitForRest(5000));
            countsAtFirstWrite.push_back(instrument->AcquisitionCount());
        }
    };
    fileCallHook = &hook;
    const auto unhook = qScopeGuard([] { fileCallHook = nullptr; });
    constexpr int32_t count = 3;
    ASSERT_TRUE(storage->SetParameters(count, 2).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->Activate(run).startsWith(QStringLiteral("[info=")));
    for (IS_InstrumentBase* instrument : run) {
        instrument->Run(2);
    }
    ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
    fileCallHook = nullptr;
    EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    ASSERT_TRUE(firstWrite);
    EXPECT_EQ(std::vector<bool>({true, true}), restedAtFirstWrite);
    for (int32_t index = 0; index < static_cast<int32_t>(run.size()); ++index) {
        IS_InstrumentBase* const instrument = run.at(index);
        SCOPED_TRACE(index);
        ASSERT_TRUE(instrument->ActiveStateMachine()->WaitForRest(IdleMs));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, instrument->ActiveStateMachine()->CommandValue());
        EXPECT_EQ(countsAtFirstWrite.at(static_cast<size_t>(index)), instrument->AcquisitionCount());
    }
}

// The store takes the instruments of a run in turn. One that waits for its
// acquisitions (here one not running) and another stored completely must
// not keep the store from the others: every instrument that acquires is
// stored to its count while the run waits for the one that does not.
TEST_F(IS_StorageLiveRunTest, AnInstrumentWithoutAcquisitionsDoesNotKeepTheStoreFromTheOthers)
{
    IS_InstrumentBase* const fast = Open("KX823");
    IS_InstrumentBase* const slow = Open("KX858");
    ASSERT_NE(nullptr, fast);
    ASSERT_NE(nullptr, slow);
    const ViSession slowHandle = slow->Handle();
    MvDriverDouble::Replace<decltype(MorvnD1_acqDone)>(
        "MorvnD1_acqDone", 0, [slowHandle](ViSession handle, ViBoolean* done) {
            if (handle == slowHandle) {
                QThread::msleep(10);
            }
            return MvDriverDouble::Driver<decltype(MorvnD1_acqDone)>("MorvnD1_acqDone")(handle, done);
        });
    const QList<IS_InstrumentBase*> run{kx823, fast, slow};
    for (IS_InstrumentBase* instrument : run) {
        ASSERT_TRUE(instrument->ConfigureFromText(QStringLiteral("[samples=64][segments=2]"))
                        .startsWith(QStringLiteral("[info=")));
        instrument->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
        instrument->SetAttributeValueText(QStringLiteral("rnDestination"), destination.path());
        instrument->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("exp"));
    }
    constexpr int32_t count = 10;
    ASSERT_TRUE(storage->SetParameters(count, 1).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->Activate(run).startsWith(QStringLiteral("[info=")));
    fast->Run(2);
    slow->Run(2);
    const auto stored = [&](IS_InstrumentBase* instrument) {
        return StoredCount(storage->StateProperty(), instrument->Identity().SerialNumber());
    };
    // An instrument stored to its count leaves the store at the next turn.
    // The store writes the attribute under the instrument's mutex.
    const auto done = [&](IS_InstrumentBase* instrument) {
        const std::lock_guard lock(instrument->Mutex());
        return stored(instrument) == count &&
               instrument->AttributeValueText(QStringLiteral("rnAutoStoreEnable")) == QLatin1String("off");
    };
    EXPECT_TRUE(Eventually([&] { return done(fast) && done(slow); }))
        << "fast " << stored(fast) << ", slow " << stored(slow);
    EXPECT_EQ(IS_StorageStateMachine::WaitAcquisition, storage->StateValue());
    storage->Deactivate();
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    for (IS_InstrumentBase* instrument : run) {
        instrument->Stop();
        ASSERT_TRUE(instrument->ActiveStateMachine()->WaitForRest(IdleMs));
    }
    MvDriverDouble::Reset();
}

// An instrument stored to its count leaves the run: a client may run it
// again while the store waits for the others, and neither the store's later
// turns nor the run's end stop it.
TEST_F(IS_StorageLiveRunTest, AnInstrumentRunAgainAfterItWasStoredIsLeftRunning)
{
    IS_InstrumentBase* const other = OpenConfigured("KX823");
    ASSERT_NE(nullptr, other);
    // The stored instrument comes after the waiting one: the turn after the
    // waiting one's comes to it first.
    const QList<IS_InstrumentBase*> run{other, kx823};
    constexpr int32_t count = 3;
    ASSERT_NO_FATAL_FAILURE(ActivateInSingleFiles(run, count, 1));
    kx823->Run(2);
    const auto stored = [&](IS_InstrumentBase* instrument) {
        return StoredCount(storage->StateProperty(), instrument->Identity().SerialNumber());
    };
    IS_StateMachineBase* const machine = kx823->ActiveStateMachine();
    ASSERT_TRUE(Eventually([&] {
        const std::lock_guard lock(kx823->Mutex());
        return stored(kx823) == count &&
               kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")) == QLatin1String("off");
    }));
    ASSERT_TRUE(machine->WaitForRest(IdleMs));
    kx823->Run(2);
    // The store goes on taking turns, waiting for the other instrument.
    EXPECT_TRUE(KeepsRunning(*kx823));
    EXPECT_EQ(IS_StorageStateMachine::WaitAcquisition, storage->StateValue());
    other->Run(2);
    ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
    EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    EXPECT_TRUE(KeepsRunning(*kx823));
    StopAll(run);
}

// A mode-2 run that is given its parameters again (a client sends them with
// every change of its panel) looks again whether its acquisitions are in
// and stops its instruments once they are: an instrument it stored
// completely and a client ran again is no longer the run's, and stays
// running. The client's run and parameters come as the store closes the
// first instrument's file, while the second one's file is still open.
TEST_F(IS_StorageLiveRunTest, ParametersGivenAgainInModeTwoLeaveAnInstrumentRunAgainRunning)
{
    IS_InstrumentBase* const other = OpenConfigured("KX823");
    ASSERT_NE(nullptr, other);
    const QList<IS_InstrumentBase*> run{kx823, other};
    constexpr int32_t count = 2;
    std::atomic<bool> given{false};
    QString reply;
    const std::function<void(const char*)> hook = [&](const char* function) {
        if (std::strcmp(function, "H5Fclose") != 0 || QThread::currentThread() != storage.get() ||
            given.exchange(true)) {
            return;
        }
        std::thread client([&] {
            if (kx823->ActiveStateMachine()->WaitForRest(IdleMs)) {
                kx823->Run(2);
                reply = storage->SetParameters(count, 2);
            }
        });
        client.join();
    };
    fileCallHook = &hook;
    const auto unhook = qScopeGuard([] { fileCallHook = nullptr; });
    ASSERT_NO_FATAL_FAILURE(ActivateInSingleFiles(run, count, 2));
    for (IS_InstrumentBase* instrument : run) {
        instrument->Run(2);
    }
    ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
    fileCallHook = nullptr;
    ASSERT_TRUE(given);
    EXPECT_TRUE(reply.startsWith(QLatin1String("[info="))) << reply.toStdString();
    EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    EXPECT_TRUE(KeepsRunning(*kx823));
    StopAll(run);
}

// A pool stopped under the store while it still holds filled blocks (a
// stop that gave up under a client's reader, its instrument stopped): the
// store sees its next block filled but can never take it. It must give that
// instrument's turn up, not wait for the block, so that the run's other
// instruments are still stored to their count.
TEST_F(IS_StorageLiveRunTest, APoolStoppedWithFilledBlocksDoesNotKeepTheStoreFromTheOthers)
{
    IS_InstrumentBase* const other = OpenConfigured("KX823");
    ASSERT_NE(nullptr, other);
    const QList<IS_InstrumentBase*> run{kx823, other};
    StoreInSingleFiles(run);
    std::shared_ptr<IS_WaveformProducerConsumerBase> pool;
    int32_t held = -1;
    std::atomic<bool> firstWrite{false};
    bool stoppedWithFilledBlocks = false;
    // Inside the store's first write, of kx823's first acquisition, while
    // the other instrument has not begun: kx823's pool fills, a client
    // takes its latest block, kx823 stops, and a stop of the pool gives up
    // under that reader.
    const std::function<void(const char*)> hook = [&](const char* function) {
        if (std::strcmp(function, "H5Dwrite") != 0 || QThread::currentThread() != storage.get() ||
            firstWrite.exchange(true)) {
            return;
        }
        pool = IS_MemoryManager::instance()->FindPool(QString::number(kx823->Identity().SerialNumber()));
        const auto filled = [&] {
            int32_t blocks = 0;
            for (int32_t block = 0; block < pool->BlockCount(); ++block) {
                blocks += pool->StateOf(block) == IS_WaveformProducerConsumerBase::Filled ? 1 : 0;
            }
            return blocks;
        };
        if (!pool || !Eventually([&] { return filled() == pool->BlockCount() - 1; })) {
            return;
        }
        held = pool->AcquireForRead(false);
        kx823->Stop();
        const bool rested = kx823->ActiveStateMachine()->WaitForRest(IdleMs);
        stoppedWithFilledBlocks = held >= 0 && rested && !pool->Reset() && !pool->IsEnabled() && filled() > 0;
        other->Run(2);
    };
    fileCallHook = &hook;
    const auto unhook = qScopeGuard([&] {
        fileCallHook = nullptr;
        if (pool && held >= 0) {
            pool->ReleaseRead(held, false);
        }
    });
    constexpr int32_t count = 5;
    ASSERT_TRUE(storage->SetParameters(count, 1).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->Activate(run).startsWith(QStringLiteral("[info=")));
    kx823->Run(2);
    const auto stored = [&](IS_InstrumentBase* instrument) {
        return StoredCount(storage->StateProperty(), instrument->Identity().SerialNumber());
    };
    EXPECT_TRUE(Eventually([&] { return stored(other) == count; }))
        << "kx823 " << stored(kx823) << ", other " << stored(other);
    fileCallHook = nullptr;
    EXPECT_TRUE(stoppedWithFilledBlocks);
    EXPECT_EQ(1, stored(kx823));
    storage->Deactivate();
    ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
    EXPECT_EQ(0, storage->LastErrorStatus()) << storage->LastErrorText().toStdString();
    for (IS_InstrumentBase* instrument : run) {
        instrument->Stop();
        ASSERT_TRUE(instrument->ActiveStateMachine()->WaitForRest(IdleMs));
    }
}

// An error of one instrument ends a run of several: the files of the
// others close then, and a close that does not reach the disk (the disk
// full) loses that instrument's acquisitions too. The run keeps the error
// that ended it, each lost file is reported under its own instrument, as
// the run completes, and the next run's error carries none of their texts.
// The run is in a child process: HDF5 crashes at the exit of a process in
// which a close failed.
TEST_F(IS_StorageLiveRunTest, FilesLostWhenAnotherInstrumentsErrorEndsTheRunAreReportedUnderTheirInstrument)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    IS_InstrumentBase* const kx858 = OpenConfigured("KX858");
    ASSERT_NE(nullptr, kx858);
    const auto reports = [&]() -> std::string {
        const QList<IS_InstrumentBase*> both{kx823, kx858};
        StoreInSingleFiles(both);
        if (!storage->SetParameters(100, 1).startsWith(QStringLiteral("[info=")) ||
            !storage->Activate(both).startsWith(QStringLiteral("[info="))) {
            return "no run";
        }
        // One acquisition of the KX858, once the store holds its pool.
        if (!Eventually([&] { return storage->StateValue() == IS_StorageStateMachine::WaitAcquisition; })) {
            return "no start";
        }
        kx823->Run(2);
        kx858->Run(1);
        const qint64 serial = kx858->Identity().SerialNumber();
        if (!Eventually([&] {
                return StoredCount(storage->StateProperty(), serial) >= 1 &&
                       StoredCount(storage->StateProperty(), kx823->Identity().SerialNumber()) >= 1;
            }) ||
            !kx858->ActiveStateMachine()->WaitForRest(IdleMs)) {
            return "the KX858 stored nothing";
        }
        QCoreApplication::sendPostedEvents();
        TakeLines();
        // The KX823's next acquisitions no longer fit its file: its error
        // ends the run, while no file may grow.
        const bool idle = UnderFileSizeLimit(1, [&] {
            kx823->ConfigureFromText(QStringLiteral("[samples=128]"));
            kx823->ActiveStateMachine()->SettingsChanged();
            return storage->WaitForIdle(IdleMs);
        });
        if (!idle) {
            return "the run did not end";
        }
        QCoreApplication::sendPostedEvents();
        // The error entries of the store, by the instrument they name.
        std::string found;
        for (const QString& line : TakeLines()) {
            if (!line.contains(QLatin1String("Error code: 0x800A7001")) ||
                !line.endsWith(QLatin1String("\tAutostore"))) {
                continue;
            }
            for (IS_InstrumentBase* instrument : both) {
                if (line.contains(QStringLiteral("s/n %1)").arg(instrument->Identity().SerialNumber()))) {
                    found += instrument->Identity().Model().Data() + std::string(" ");
                }
            }
            if (line.contains(QStringLiteral("s/n %1)").arg(serial)) &&
                !line.contains(IS_InstrumentServer::instance()->GeneratedFileName(kx858->Identity()))) {
                found += "(not its file) ";
            }
            // Lost as the run completes, whatever step the KX823's error
            // stopped: the entry's context and its state say so.
            const QString completing =
                IS_StorageStateMachine::StorageStateName(IS_StorageStateMachine::StorageComplete);
            if (line.contains(QStringLiteral("s/n %1)").arg(serial)) &&
                (!line.contains(QStringLiteral(") %1\\n").arg(completing)) ||
                 !line.contains(QStringLiteral("Current state: %1").arg(completing)))) {
                found += "(not at the run's completion) ";
            }
            std::cerr << line.toStdString() << "\n";
        }
        if (storage->LastErrorStatus() != MVP_StorageStatus::FileCorrupted) {
            found += "status " + std::to_string(storage->LastErrorStatus());
        }
        // The next run's error is its own: the texts of the files lost as
        // this run ended are not carried into it (here: a start that finds
        // its destination gone).
        QTemporaryDir gone;
        kx823->SetAttributeValueText(QStringLiteral("rnDestination"), gone.path());
        if (!gone.remove() || !storage->Activate({kx823}).startsWith(QStringLiteral("[info=")) ||
            !storage->WaitForIdle(IdleMs) || storage->LastErrorStatus() != IS_Status::StorageNoTempFolder) {
            found += "(the next run did not fail) ";
        } else if (storage->LastErrorText().contains(QLatin1String("Cannot write"))) {
            found += "(the next run's error has a lost file's text) ";
        }
        std::cerr << "reported: " << found << "\n";
        return found;
    };
    EXPECT_EXIT(std::_Exit(reports() == "KX823 KX858 " ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The run's "temp" folder removed while a single file of two instruments of
// one destination is written there: the files go with it, and the run's end
// finds no folder to name. Each instrument that stored acquisitions reports
// that its run folder is gone, as for a destination removed; one that
// stored nothing lost nothing and reports nothing, and a run whose folder
// stays reports nothing (the first instrument names the folder of both).
// The acquisitions are slow, so that the run is still storing.
TEST_F(IS_StorageLiveRunTest, ARunFolderRemovedDuringARunIsReportedForEachInstrumentThatStoredInIt)
{
    IS_InstrumentBase* const kx858 = Open("KX858");
    ASSERT_NE(nullptr, kx858);
    MvDriverDouble::Replace<decltype(MorvnD1_acqDone)>(
        "MorvnD1_acqDone", 0, [](ViSession handle, ViBoolean* done) {
            QThread::msleep(5);
            return MvDriverDouble::Driver<decltype(MorvnD1_acqDone)>("MorvnD1_acqDone")(handle, done);
        });
    const QList<IS_InstrumentBase*> both{kx823, kx858};
    for (IS_InstrumentBase* instrument : both) {
        ASSERT_TRUE(instrument->ConfigureFromText(QStringLiteral("[samples=64][segments=2]"))
                        .startsWith(QStringLiteral("[info=")));
        instrument->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
        instrument->SetAttributeValueText(QStringLiteral("rnDestination"), destination.path());
        instrument->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("exp"));
    }
    struct Case
    {
        const char* name;
        bool removed;
        // The KX858 runs and stores; otherwise it stores nothing.
        bool secondRuns;
    };
    for (const Case& run : {Case{"temp kept", false, true}, Case{"temp removed", true, true},
                            Case{"temp removed, the KX858 idle", true, false}}) {
        SCOPED_TRACE(run.name);
        const bool removed = run.removed;
        const QList<IS_InstrumentBase*> running = run.secondRuns ? both : QList<IS_InstrumentBase*>{kx823};
        for (const QString& entry : QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(QDir(destination.filePath(entry)).removeRecursively());
        }
        ASSERT_TRUE(storage->SetParameters(400, 1).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate(both).startsWith(QStringLiteral("[info=")));
        for (IS_InstrumentBase* instrument : running) {
            instrument->Run(2);
        }
        ASSERT_TRUE(Eventually([&] {
            return std::all_of(running.begin(), running.end(), [&](IS_InstrumentBase* instrument) {
                return StoredCount(storage->StateProperty(), instrument->Identity().SerialNumber()) >= 1;
            });
        }));
        if (removed) {
            ASSERT_TRUE(QDir(destination.filePath(QStringLiteral("temp"))).removeRecursively());
        }
        QCoreApplication::sendPostedEvents();
        TakeLines();
        storage->Deactivate();
        ASSERT_TRUE(storage->WaitForIdle(IdleMs));
        QCoreApplication::sendPostedEvents();
        QStringList reported;
        for (const QString& line : TakeLines()) {
            if (line.contains(QLatin1String("Unable to find run directory"))) {
                reported.append(line.section(QLatin1Char(' '), 0, 1));
            }
        }
        QStringList expected;
        for (IS_InstrumentBase* instrument : running) {
            if (removed) {
                expected.append(QStringLiteral("%1 [%2]")
                                    .arg(instrument->Identity().Model().Data())
                                    .arg(instrument->Identity().SerialNumber()));
            }
        }
        EXPECT_EQ(expected, reported);
        EXPECT_EQ(removed ? 0 : 1,
                  QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        for (IS_InstrumentBase* instrument : both) {
            instrument->Stop();
            ASSERT_TRUE(instrument->ActiveStateMachine()->WaitForRest(IdleMs));
        }
    }
    MvDriverDouble::Reset();
}

// Two instruments store into one destination that they name in two ways (a
// link to it, with or without a closing slash, or the folder with a "."
// step): the first to end names the "temp" they share, which takes the
// files of both, and the second finds its run folder named, not lost.
TEST_F(IS_StorageLiveRunTest, ADestinationNamedTwoWaysIsNamedOnceAndReportsNoLostFolder)
{
    IS_InstrumentBase* const kx858 = OpenConfigured("KX858");
    ASSERT_NE(nullptr, kx858);
    QTemporaryDir links;
    ASSERT_TRUE(links.isValid());
    const QString link = links.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QFile::link(destination.path(), link));
    const QList<IS_InstrumentBase*> both{kx823, kx858};
    StoreInSingleFiles(both);
    for (const QString& spelling :
         {link, destination.path() + QStringLiteral("/."), link + QStringLiteral("/")}) {
        SCOPED_TRACE(spelling.toStdString());
        for (const QString& entry : QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(QDir(destination.filePath(entry)).removeRecursively());
        }
        kx858->SetAttributeValueText(QStringLiteral("rnDestination"), spelling);
        QCoreApplication::sendPostedEvents();
        TakeLines();
        ASSERT_TRUE(storage->SetParameters(2, 2).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate(both).startsWith(QStringLiteral("[info=")));
        for (IS_InstrumentBase* instrument : both) {
            instrument->Run(2);
        }
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        QCoreApplication::sendPostedEvents();
        QStringList reported;
        for (const QString& line : TakeLines()) {
            if (line.contains(QLatin1String("Unable to"))) {
                reported.append(line);
            }
        }
        EXPECT_EQ(QStringList(), reported);
        const QStringList folders = QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(1, folders.size()) << folders.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(folders.first().startsWith(QLatin1String("exp_")));
        EXPECT_EQ(2, QDir(destination.filePath(folders.first())).entryList(QDir::Files).size());
        for (IS_InstrumentBase* instrument : both) {
            instrument->Stop();
            ASSERT_TRUE(instrument->ActiveStateMachine()->WaitForRest(IdleMs));
        }
    }
}

// A file-name format without the serial number ("srv": the host's name
// alone) names the files of two instruments of one destination alike. The
// second instrument's first file must not replace the file the first one
// stored and closed: the run ends with the storage's status instead, and
// the run's folder keeps the first instrument's file, in one file or in a
// file each.
TEST_F(IS_StorageLiveRunTest, AFileNameAnotherInstrumentStoredIsNotWrittenOver)
{
    IS_InstrumentBase* const kx858 = OpenConfigured("KX858");
    ASSERT_NE(nullptr, kx858);
    IS_Options::instance()->SetValue(QStringLiteral("GeneratedFiles/FilenameFormat"), QStringLiteral("srv"));
    ASSERT_EQ(IS_InstrumentServer::instance()->GeneratedFileName(kx823->Identity()),
              IS_InstrumentServer::instance()->GeneratedFileName(kx858->Identity()));
    const QList<IS_InstrumentBase*> both{kx823, kx858};
    StoreInSingleFiles(both);
    for (const char* format : {"Single File", "1 Acq per File"}) {
        SCOPED_TRACE(format);
        for (const QString& entry : QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(QDir(destination.filePath(entry)).removeRecursively());
        }
        for (IS_InstrumentBase* instrument : both) {
            instrument->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QLatin1String(format));
        }
        ASSERT_TRUE(storage->SetParameters(1, 1).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(storage->Activate(both).startsWith(QStringLiteral("[info=")));
        // The first instrument is stored and its file closed before the
        // second one acquires.
        kx823->Run(2);
        ASSERT_TRUE(Eventually([&] {
            const std::lock_guard lock(kx823->Mutex());
            return StoredCount(storage->StateProperty(), kx823->Identity().SerialNumber()) == 1 &&
                   kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")) == QLatin1String("off");
        }));
        kx858->Run(2);
        ASSERT_TRUE(storage->WaitForIdle(IdleMs)) << storage->StateValue();
        EXPECT_EQ(MVP_StorageStatus::FileCorrupted, storage->LastErrorStatus());
        EXPECT_TRUE(storage->LastErrorText().startsWith(QLatin1String("Cannot open")))
            << storage->LastErrorText().toStdString();
        QStringList serials;
        const QDir root(destination.path());
        for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir run(root.filePath(folder));
            for (const QString& file : run.entryList(QDir::Files)) {
                MVP_WaveformFileSummary summary;
                EXPECT_EQ(QString(), summary.Open(run.filePath(file)));
                serials.append(summary.serialNumber);
            }
        }
        EXPECT_EQ(QStringList{QString::number(kx823->Identity().SerialNumber())}, serials);
        for (IS_InstrumentBase* instrument : both) {
            instrument->Stop();
            ASSERT_TRUE(instrument->ActiveStateMachine()->WaitForRest(IdleMs));
        }
    }
}

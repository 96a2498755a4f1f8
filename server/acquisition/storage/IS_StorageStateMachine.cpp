#include "IS_StorageStateMachine.h"

#include "IS_Collector.h"
#include "IS_DataArray.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentStorageConfiguration.h"
#include "IS_MemoryManager.h"
#include "IS_Options.h"
#include "IS_ServerHooks.h"
#include "IS_ServiceReply.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "IS_WaveformProducerMasterConsumer.h"
#include "MVP_FileStorageHDF5.h"
#include "MVP_SegmentEntry.h"
#include "MVP_StorageStatus.h"
#include "MV_StatusEmitter.h"
#include "MvReadTypes.h"
#include "Z_Exception.h"
#include "Z_FatalException.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned long StopWaitMs = 1000;
constexpr unsigned long LeaveWaitMs = 20;
constexpr int StartWaitMs = 5000;
constexpr double PoolStopSeconds = 3.0;
constexpr unsigned long ModeTwoWaitMs = 50;

// Whether the server's auto-store was made: a server that deletes its
// instruments need not make one to learn that no run uses them.
std::atomic<bool> theInstanceMade{false};

int32_t OptionValue(const char* key)
{
    return IS_Options::instance()->Value(QLatin1String(key)).toInt();
}

Z_String ToZ(const QString& text)
{
    return Z_String(text.toUtf8().constData());
}

double LittleEndianDouble(const uint8_t* bytes)
{
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i) {
        word = word << 8 | bytes[i];
    }
    double value = 0;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

uint32_t LittleEndianWord(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The filled blocks of an instrument's master-consumer pool: the
// acquisitions a mode-2 run holds. An acquisition counted while the store
// took the pool over never reaches one.
int32_t FilledBlocks(const QString& serial)
{
    const auto pool = std::dynamic_pointer_cast<IS_WaveformProducerMasterConsumer>(
        IS_MemoryManager::instance()->FindPool(serial));
    int32_t filled = 0;
    for (int32_t block = 0; pool && block < pool->BlockCount(); ++block) {
        filled += pool->StateOf(block) == IS_WaveformProducerConsumerBase::Filled ? 1 : 0;
    }
    return filled;
}

// Whether an acquisition of the block's shape reads back from a file whose
// headers were written from the other block: the headers give one count of
// segments, of samples and one sample size for every acquisition in the
// file, and a reader sizes its buffers and checks the datasets by them. They
// give one sampling interval, trigger delay and time offsets, and one gain,
// offset, attenuation and scale of each channel too, by which a reader
// rebuilds the times and volts of every acquisition, and the unit of those
// values. A setting the headers do not give (a trigger level) changes none
// of these.
bool DescribedBy(const MVP_TraceDataReply::TraceMetaData& header,
                 const MVP_TraceDataReply::TraceMetaData& block)
{
    using Meta = MVP_TraceDataReply::TraceMetaData;
    const auto same = [](double written, double taken) {
        return written == taken || (std::isnan(written) && std::isnan(taken));
    };
    return header.nbrSegments == block.nbrSegments && header.nbrSamples == block.nbrSamples &&
           header.sampleSize == block.sampleSize && same(header.samplingFrequency, block.samplingFrequency) &&
           same(header.delay, block.delay) && same(header.timeOffset, block.timeOffset) &&
           same(header.time2ndOffset, block.time2ndOffset) &&
           same(header.time3rdOffset, block.time3rdOffset) && same(header.gain, block.gain) &&
           same(header.offset, block.offset) && same(header.attenuation, block.attenuation) &&
           same(header.scaleFactor, block.scaleFactor) && same(header.scale2ndFactor, block.scale2ndFactor) &&
           same(header.scaleOffset, block.scaleOffset) &&
           Meta::TextOf(header.unit) == Meta::TextOf(block.unit);
}

void SetAutoStoreEnable(IS_InstrumentBase& instrument, const char* value)
{
    instrument.SetAttributeValueText(QStringLiteral("rnAutoStoreEnable"), QLatin1String(value));
}

// The run's name holds its start to the second: a run started in the same
// second as an earlier one of the experiment takes a numbered name instead
// of leaving its files in "temp", where the next run would overwrite them.
QString FreeRunName(const QDir& destination, const QString& runName)
{
    QString name = runName;
    for (int32_t number = 2; destination.exists(name); ++number) {
        // One substitution: a marker in the client's name stays text.
        name = QStringLiteral("%1_%2").arg(runName, QString::number(number));
    }
    return name;
}

// The folder a destination names, however its text spells it: through a
// link, or with "." and ".." steps, two destinations may be one folder.
QString FolderNamed(const QDir& destination)
{
    const QString canonical = destination.canonicalPath();
    return canonical.isEmpty() ? destination.absolutePath() : canonical;
}

// Whether the folder holds a file (a file or a link to one, a hidden one
// too: the run's own files are hidden when the file-name format begins with
// an instrument name that begins with a dot), or cannot be listed at all:
// a listing that failed for want of a descriptor shows no file, yet the
// files it missed are there. The folder is read through the system's own
// listing: the C++ library's iterator ends the process when it runs out of
// memory inside, where the run must end with the failure instead.
bool MayHoldFiles(const QString& folder)
{
    DIR* const listing = opendir(QFile::encodeName(folder).constData());
    if (listing == nullptr) {
        return true;
    }
    const auto close = qScopeGuard([listing] { closedir(listing); });
    for (;;) {
        errno = 0;
        const dirent* const entry = readdir(listing);
        if (entry == nullptr) {
            return errno != 0;
        }
        struct stat kind = {};
        if (fstatat(dirfd(listing), entry->d_name, &kind, 0) == 0 && S_ISREG(kind.st_mode)) {
            return true;
        }
    }
}

// Files in "temp" when a run starts belong to a run that did not end here
// (the server ended during it, or its folder could not be named): the new
// run would overwrite them and take the others into its own folder. They
// move together to a folder named after the time they were last written.
// The text of the failure when they could not be moved, else empty.
QString SetAsideLeftFiles(QDir& destination)
{
    const QDir temp(destination.filePath(QStringLiteral("temp")));
    if (!temp.exists() || !MayHoldFiles(temp.path())) {
        return {};
    }
    const QString stamp = QFileInfo(temp.path())
                              .lastModified()
                              .toString(Qt::ISODate)
                              .replace(QLatin1Char(':'), QLatin1Char('_'));
    const QString aside = FreeRunName(destination, QStringLiteral("temp_") + stamp);
    if (destination.rename(QStringLiteral("temp"), aside)) {
        return {};
    }
    return QObject::tr("Unable to rename %1 to %2.").arg(temp.absolutePath(), aside);
}

// Whether the folder open on the descriptor is the one the path names now.
bool StillNamedBy(int descriptor, const QByteArray& path)
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    return ::fstat(descriptor, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void StopInstrument(IS_InstrumentBase& instrument)
{
    if (IS_StateMachineBase* machine = instrument.ActiveStateMachine()) {
        machine->RequestStop();
    }
}

// Given back before the close: a process the host forked while the run held
// "temp" shares the descriptor, and with it the lock, for as long as it
// lives.
void LetGoOfTempFolder(int descriptor)
{
    ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
}

// A "temp" the run held that holds nothing goes when the run lets go of it,
// however the run ended (a start that failed, or ran out of memory, after
// the folder was made): the run's end removes an empty one only for the
// instruments it took. Only while the path still names the folder held:
// another run's "temp" may have that name since. No allocation: it runs
// on the way out of a run that ran out of memory.
void RemoveIfEmpty(int descriptor, const QByteArray& path)
{
    if (StillNamedBy(descriptor, path)) {
        ::rmdir(path.constData());
    }
}

} // namespace

IS_StorageStateMachine* IS_StorageStateMachine::instance()
{
    static IS_StorageStateMachine* const machine = new IS_StorageStateMachine();
    theInstanceMade = true;
    return machine;
}

void IS_StorageStateMachine::RegisterWithServer()
{
    IS_ServerHooks::SetAutoStoreThread([] { return static_cast<QThread*>(instance()); });
    IS_ServerHooks::SetAutoStoreOperations(
        {[](const QList<IS_InstrumentBase*>& instruments) { return instance()->Activate(instruments); },
         [] { return instance()->Deactivate(); },
         [](int32_t count, int32_t mode) { return instance()->SetParameters(count, mode); },
         [] { return instance()->StateProperty(); },
         [] {
             // A server that never made the auto-store has no run to end.
             if (theInstanceMade) {
                 instance()->LeaveAndWait();
             }
         },
         [] { return theInstanceMade ? instance()->HeldInstruments() : QList<IS_InstrumentBase*>(); }});
}

IS_StorageStateMachine::IS_StorageStateMachine()
    : QThread(nullptr), m_enableSleep(OptionValue("Performance/EnableSleep")),
      m_sleepValue(OptionValue("Performance/SleepValue")),
      m_emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("Autostore")))
{
    IS_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::Everything);
    const int32_t status = StartThread();
    if (status != 0) {
        throw Z_FatalException("Instrument State Machine start failed", static_cast<uint32_t>(status),
                               "MorvaneIS4_/IS_StorageStateMachine", 114);
    }
}

IS_StorageStateMachine::~IS_StorageStateMachine()
{
    StopThread();
}

int32_t IS_StorageStateMachine::StartThread()
{
    start(QThread::InheritPriority);
    std::unique_lock lock(m_wakeMutex);
    m_wakeUp.wait_for(lock, std::chrono::milliseconds(StartWaitMs),
                      [this] { return m_state != Stopped || !isRunning(); });
    return isRunning() ? 0 : IS_Status::ThreadNotStarted;
}

void IS_StorageStateMachine::StopThread()
{
    if (isRunning()) {
        do {
            const std::lock_guard lock(m_wakeMutex);
            m_exitRequested = true;
            m_wakeUp.notify_all();
        } while (!wait(QDeadlineTimer(StopWaitMs)));
    }
    // The thread ends under the wait mutex; taking it once more orders what
    // the thread wrote before the machine is freed (QThread::wait's own
    // ordering is invisible to ThreadSanitizer).
    const std::lock_guard lock(m_wakeMutex);
}

QString IS_StorageStateMachine::Activate(const QList<IS_InstrumentBase*>& instruments)
{
    const std::lock_guard lock(m_wakeMutex);
    if (!isRunning() || m_state == Stopped) {
        return IS_ServiceReply::Warning(static_cast<int32_t>(IS_Status::StorageNotReady),
                                        QObject::tr("Storage State Machine is not ready."));
    }
    // An activation the worker took is a run from then on, though the
    // worker has not left the idle state yet.
    if (m_state != Idle || m_activationPending || !m_runFinished) {
        return IS_ServiceReply::Warning(static_cast<int32_t>(IS_Status::StorageRunning),
                                        QObject::tr("Storage process is currently running."));
    }
    // An instrument named twice would get two configurations that share
    // its pool and its file names: the run ends at the file the first holds
    // open.
    m_instruments.clear();
    for (IS_InstrumentBase* instrument : instruments) {
        if (!m_instruments.contains(instrument)) {
            m_instruments.append(instrument);
        }
    }
    m_activationPending = true;
    m_wakeUp.notify_all();
    return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Running Autostore mode."));
}

QString IS_StorageStateMachine::Deactivate()
{
    {
        // An activation the worker has not taken yet belongs to the run this
        // leave ends: it is dropped, as the worker would start the run and
        // forget the request when it takes the activation.
        const std::lock_guard lock(m_wakeMutex);
        DropPendingActivationLocked();
        m_leaveRequested = true;
    }
    return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Exiting Autostore mode"));
}

void IS_StorageStateMachine::LeaveAndWait()
{
    {
        const std::lock_guard lock(m_wakeMutex);
        DropPendingActivationLocked();
    }
    // Taking an activation forgets an earlier leave request: it is asked
    // again until the run has completed.
    while (isRunning() && !WaitForIdle(LeaveWaitMs)) {
        m_leaveRequested = true;
    }
}

void IS_StorageStateMachine::DropPendingActivationLocked()
{
    if (m_activationPending) {
        m_activationPending = false;
        m_instruments.clear();
    }
}

QList<IS_InstrumentBase*> IS_StorageStateMachine::HeldInstruments()
{
    const std::lock_guard lock(m_wakeMutex);
    return m_instruments;
}

QString IS_StorageStateMachine::SetParameters(int32_t count, int32_t mode)
{
    if (!isRunning() || m_state == Stopped) {
        return IS_ServiceReply::Warning(static_cast<int32_t>(IS_Status::StorageNotReady),
                                        QObject::tr("Storage State Machine is not ready."));
    }
    QList<IS_InstrumentBase*> instruments;
    {
        const std::lock_guard lock(m_wakeMutex);
        // A run holds its mode and its blocks to its end: a mode-2 count
        // raised would have it wait for acquisitions from the instruments it
        // stopped, and another block count has a running instrument's next
        // start drain and replace the pool of the blocks not yet stored. A
        // count of mode 1 is taken by the instruments not yet begun.
        if ((m_activationPending || !m_runFinished) &&
            (mode != m_storageMode || BufferBlocks(count, mode) != BufferBlocks(m_acquisitionCount, mode))) {
            return IS_ServiceReply::Warning(static_cast<int32_t>(IS_Status::StorageRunning),
                                            QObject::tr("Storage process is currently running."));
        }
        m_acquisitionCount = count;
        m_storageMode = mode;
        m_readyToStore = mode == 1;
        instruments = m_instruments;
    }
    for (IS_InstrumentBase* instrument : instruments) {
        SetBufferBlocks(*instrument);
    }
    return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("AutoStorage parameters changed."));
}

void IS_StorageStateMachine::SetBufferBlocks(IS_InstrumentBase& instrument) const
{
    instrument.SetChannelAttributeLong(Z_String("nbBufferBlocks"),
                                       BufferBlocks(m_acquisitionCount, m_storageMode), 0);
}

int32_t IS_StorageStateMachine::BufferBlocks(int32_t count, int32_t mode)
{
    return mode == 1 ? 3 : count;
}

QString IS_StorageStateMachine::StateProperty()
{
    Z_Property root(Z_String("Autostore Thread State"));
    auto* triggers = root.AddProperty(Z_String("NbTriggersWroteToDisk"));
    {
        const std::lock_guard lock(m_wakeMutex);
        for (const auto& configuration : m_configurations) {
            triggers->AddProperty(ToZ(configuration->serialText), configuration->stored);
        }
    }
    const int32_t state = m_state;
    QString text;
    if (state == Stopped) {
        text = QStringLiteral("Stopped");
    } else if (state == Idle) {
        text = QStringLiteral("Idle");
    } else if (state >= StartingStorage && state <= StorageComplete) {
        text = QStringLiteral("Running");
    }
    root.AddProperty(Z_String("State"), ToZ(text));
    Z_String written;
    root.AsString(written);
    return QString::fromUtf8(written.Data());
}

int64_t IS_StorageStateMachine::AcquisitionsSince(int32_t startCount, int32_t count)
{
    return static_cast<uint32_t>(count) - static_cast<uint32_t>(startCount);
}

QString IS_StorageStateMachine::StorageStateName(int32_t state)
{
    static const std::array<const char*, 7> names = {"stopped",           "idle",
                                                     "starting storage",  "wait an acquisition",
                                                     "write acquisition", "prepare for next acquisition",
                                                     "storage complete"};
    if (state < 0 || state >= static_cast<int32_t>(names.size())) {
        return QStringLiteral("unknown state");
    }
    return QString::fromLatin1(names.at(static_cast<size_t>(state)));
}

bool IS_StorageStateMachine::WaitForIdle(unsigned long milliseconds)
{
    std::unique_lock lock(m_wakeMutex);
    return m_wakeUp.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return m_state == Idle && !m_activationPending && m_runFinished; });
}

int32_t IS_StorageStateMachine::LastErrorStatus() const
{
    const std::lock_guard lock(m_errorMutex);
    return m_errorStatus;
}

QString IS_StorageStateMachine::LastErrorText() const
{
    const std::lock_guard lock(m_errorMutex);
    return m_errorText;
}

void IS_StorageStateMachine::run()
{
    while (!m_exitRequested) {
        {
            std::unique_lock lock(m_wakeMutex);
            m_state = Idle;
            m_wakeUp.notify_all();
            m_wakeUp.wait(lock, [this] { return m_exitRequested || m_activationPending; });
            if (m_exitRequested) {
                break;
            }
            m_activationPending = false;
            m_runFinished = false;
            // A leave given before the activation is over; one given from
            // now on ends the run the worker took, even before its first
            // step.
            m_leaveRequested = false;
        }
        while (!m_exitRequested) {
            int32_t status = 0;
            try {
                status = Step();
            } catch (const std::bad_alloc&) {
                // An exception leaving the worker would end the server: a
                // step that runs out of memory fails as one that answers a
                // failure, and the run ends where it stands.
                m_failureText.clear();
                status = static_cast<int32_t>(IS_Status::InstantiationFailed);
            }
            if (status != 0) {
                EndFailedRun(status);
                break;
            }
            if (m_runFinished) {
                break;
            }
        }
    }
    ReleaseTempFolders();
    const std::lock_guard lock(m_wakeMutex);
    RemoveConfigurations();
    m_exitRequested = false;
    m_state = Stopped;
    m_runFinished = true;
    m_wakeUp.notify_all();
}

int32_t IS_StorageStateMachine::Step()
{
    switch (m_state) {
    case Idle:
        m_runFinished = false;
        // The mode holds for every run: a run of mode 2 waits for its
        // acquisitions again, not only the first after the parameters.
        m_readyToStore = m_storageMode == 1;
        if (m_storageMode == 1 || m_storageMode == 2) {
            m_state = StartingStorage;
        } else {
            // Nothing is stored: the activation ends here as a run does, and
            // its instruments may go at once.
            const std::lock_guard lock(m_wakeMutex);
            m_instruments.clear();
            m_runFinished = true;
        }
        return 0;
    case StartingStorage: {
        const int32_t status = StartRun();
        if (status == 0) {
            m_emitter->Info(QObject::tr("Autostore process started !"));
            m_state = WaitAcquisition;
        }
        return status;
    }
    case WaitAcquisition: {
        if (m_leaveRequested) {
            m_emitter->Info(QObject::tr("Exiting Autostore mode"));
            m_state = StorageComplete;
            return 0;
        }
        bool ready = false;
        const int32_t status = WaitForAcquisition(ready);
        if (status != 0) {
            return status;
        }
        if (m_allStored) {
            m_emitter->Info(QObject::tr("Autostore process terminated !"));
            m_state = StorageComplete;
        } else if (ready) {
            m_state = WriteAcquisition;
        }
        return 0;
    }
    case WriteAcquisition: {
        bool written = false;
        const int32_t status = WriteBlock(written);
        if (status == 0) {
            m_state = written ? PrepareNext : WaitAcquisition;
        }
        return status;
    }
    case PrepareNext: {
        const int32_t status = PrepareNextAcquisition();
        if (status == 0) {
            m_state = WaitAcquisition;
        }
        return status;
    }
    case StorageComplete:
        return CompleteRun(false);
    default:
        return 0;
    }
}

QString IS_StorageStateMachine::Header(const QString& name, const QString& serial) const
{
    return QStringLiteral("%1 [%2] Autostore").arg(name, serial);
}

int32_t IS_StorageStateMachine::StartFailure(IS_InstrumentBase& instrument, const QString& message,
                                             int32_t status)
{
    // The instruments already switched into the run would keep storing
    // into blocks that no one empties.
    QList<IS_InstrumentBase*> switchedOn;
    {
        const std::lock_guard lock(m_wakeMutex);
        for (const auto& configuration : m_configurations) {
            switchedOn.append(configuration->instrument);
        }
        RemoveConfigurations();
    }
    for (IS_InstrumentBase* switched : switchedOn) {
        SetAutoStoreEnable(*switched, "off");
    }
    const QString header = Header(instrument.ChannelAttributeValueText(Z_String("name"), 0),
                                  QString::number(instrument.Identity().SerialNumber()));
    m_emitter->Error(QStringLiteral("%1 \n %2").arg(header, message));
    return status;
}

int32_t IS_StorageStateMachine::StartRun()
{
    m_runStamp =
        QDateTime::currentDateTime().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('_'));
    QList<IS_InstrumentBase*> instruments;
    {
        const std::lock_guard lock(m_wakeMutex);
        instruments = m_instruments;
    }
    for (IS_InstrumentBase* instrument : instruments) {
        const QString format = instrument->AttributeValueText(QStringLiteral("rnStoreFormat"));
        const QString destination = instrument->AttributeValueText(QStringLiteral("rnDestination"));
        QDir directory(destination);
        if (const QString failure = TakeTempFolder(directory); !failure.isEmpty()) {
            return StartFailure(*instrument, failure, IS_Status::StorageNoTempFolder);
        }
        auto configuration =
            std::make_unique<IS_InstrumentStorageConfiguration>(*instrument, format, destination);
        if (const auto pool = IS_MemoryManager::instance()->FindPool(configuration->serialText)) {
            // The instrument's live machine, finding its pool stopped under
            // its run, starts over and enables the pool again at any moment
            // after the drain: a second look would fail the start then.
            if (!pool->Drain(PoolStopSeconds)) {
                return StartFailure(*instrument, QObject::tr("Unable to start the AutoStore process."),
                                    IS_Status::StorageCannotStart);
            }
        }
        configuration->startCount = instrument->AcquisitionCount();
        {
            const std::lock_guard lock(m_wakeMutex);
            m_configurations.push_back(std::move(configuration));
        }
        // The parameters may have come before this run's instruments were
        // known: the pool the machine prepares next must hold the run.
        SetBufferBlocks(*instrument);
        SetAutoStoreEnable(*instrument, "on");
    }
    m_allStored = false;
    return 0;
}

QString IS_StorageStateMachine::TakeTempFolder(QDir& destination)
{
    const QString folder = FolderNamed(destination);
    if (m_heldTempFolders.contains(folder)) {
        return {};
    }
    // The "temp" made after the left files moved aside is taken as it is.
    // A make that fails because another server's run made "temp" meanwhile
    // takes that one.
    bool leftFilesSetAside = false;
    for (;;) {
        if (!destination.exists(QStringLiteral("temp")) && !destination.mkdir(QStringLiteral("temp")) &&
            !destination.exists(QStringLiteral("temp"))) {
            return QObject::tr("Unable to create temp directory.");
        }
        const QByteArray temp = QFile::encodeName(destination.filePath(QStringLiteral("temp")));
        const int descriptor = ::open(temp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            return QObject::tr("Unable to create temp directory.");
        }
        // Let go of however this look ends, out of memory too, unless the
        // run holds it: a descriptor the run no longer knows would keep
        // "temp" locked, and every later run refused, for the server's life.
        auto letGo = qScopeGuard([descriptor] { LetGoOfTempFolder(descriptor); });
        // A folder that takes no lock at all is stored in as it is.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            return QObject::tr("The directory %1 is in use by another AutoStore run.")
                .arg(QDir(destination.filePath(QStringLiteral("temp"))).absolutePath());
        }
        auto removeIfEmpty = qScopeGuard([descriptor, &temp] { RemoveIfEmpty(descriptor, temp); });
        // Another server's run that named its "temp" and let it go between
        // the open and the lock leaves the lock on its run folder, while the
        // run stores in whatever "temp" is: the name is looked at again.
        if (!StillNamedBy(descriptor, temp)) {
            continue;
        }
        if (leftFilesSetAside || !MayHoldFiles(destination.filePath(QStringLiteral("temp")))) {
            m_heldTempFolders.insert(folder, HeldTempFolder{descriptor, temp});
            removeIfEmpty.dismiss();
            letGo.dismiss();
            return {};
        }
        // Left files that stay in "temp" would be written over by the run.
        const QString failure = SetAsideLeftFiles(destination);
        if (!failure.isEmpty()) {
            return failure;
        }
        leftFilesSetAside = true;
    }
}

void IS_StorageStateMachine::ReleaseTempFolders()
{
    for (const HeldTempFolder& held : std::as_const(m_heldTempFolders)) {
        RemoveIfEmpty(held.descriptor, held.path);
        LetGoOfTempFolder(held.descriptor);
    }
    m_heldTempFolders.clear();
}

IS_InstrumentStorageConfiguration* IS_StorageStateMachine::Current() const
{
    if (m_position < 0 || m_position >= static_cast<int32_t>(m_configurations.size())) {
        return nullptr;
    }
    return m_configurations.at(static_cast<size_t>(m_position)).get();
}

int32_t IS_StorageStateMachine::WaitForAcquisition(bool& ready)
{
    ready = false;
    if (m_enableSleep != 0) {
        QThread::msleep(static_cast<unsigned long>(std::max(0, m_sleepValue)));
    }
    if (!m_readyToStore) {
        bool allIn = true;
        for (const auto& configuration : m_configurations) {
            // A client's count may take all 32 bits: the sums are taken in
            // 64. An instrument that ran long may pass the top of its own
            // count during the run. The run holds the acquisitions it stored
            // already too: the parameters given again while it stores must
            // not make it wait for acquisitions from the instruments it
            // stopped.
            if (AcquisitionsSince(configuration->startCount, configuration->instrument->AcquisitionCount()) <
                    m_acquisitionCount ||
                int64_t{FilledBlocks(configuration->serialText)} + configuration->stored <
                    m_acquisitionCount) {
                allIn = false;
            }
        }
        if (allIn) {
            m_readyToStore = true;
            // An instrument stored completely left the run: a client may
            // have run it again since.
            for (const auto& configuration : m_configurations) {
                if (!configuration->done) {
                    StopInstrument(*configuration->instrument);
                }
            }
        } else {
            QThread::msleep(ModeTwoWaitMs);
        }
        return 0;
    }
    // The instruments not stored completely take turns from the one after
    // the last: an instrument that waits for its acquisitions must not keep
    // the store at it, away from the others whose pools fill meanwhile.
    const auto count = static_cast<int32_t>(m_configurations.size());
    int32_t next = -1;
    for (int32_t step = 1; step <= count && next < 0; ++step) {
        const int32_t candidate = (m_position + step) % count;
        if (!m_configurations.at(static_cast<size_t>(candidate))->done) {
            next = candidate;
        }
    }
    if (next < 0) {
        m_allStored = true;
        return 0;
    }
    m_position = next;
    IS_InstrumentStorageConfiguration& configuration = *Current();
    if (configuration.target != configuration.stored) {
        if (configuration.target == -1 && m_acquisitionCount <= 0) {
            // A count below one asks for no acquisition: the next wait finds
            // the instrument stored.
            const std::lock_guard lock(m_wakeMutex);
            configuration.stored = 0;
            configuration.target = 0;
            return 0;
        }
        const auto pool = std::dynamic_pointer_cast<IS_WaveformProducerMasterConsumer>(
            IS_MemoryManager::instance()->FindPool(configuration.serialText));
        if (pool && !pool->AllBlocksFree()) {
            ready = pool->IsCurrentBlockFilled();
        }
        if (ready && configuration.target == -1) {
            const std::lock_guard lock(m_wakeMutex);
            configuration.stored = 0;
            configuration.target = m_acquisitionCount;
        }
        return 0;
    }
    return FinishConfiguration(configuration);
}

int32_t IS_StorageStateMachine::FinishConfiguration(IS_InstrumentStorageConfiguration& configuration)
{
    StopInstrument(*configuration.instrument);
    SetAutoStoreEnable(*configuration.instrument, "off");
    const int32_t status = FinishFile(configuration);
    configuration.done = true;
    return status;
}

int32_t IS_StorageStateMachine::FinishFile(IS_InstrumentStorageConfiguration& configuration)
{
    // The last of a file goes out at its close, which a full disk may
    // refuse alone.
    const QString failure = configuration.file ? configuration.file->Finish() : QString();
    configuration.file.reset();
    if (!failure.isEmpty()) {
        StorageFailure(failure);
        return MVP_StorageStatus::FileCorrupted;
    }
    return 0;
}

void IS_StorageStateMachine::StorageFailure(const QString& text)
{
    m_failureText = text;
}

int32_t IS_StorageStateMachine::WriteBlock(bool& written)
{
    written = false;
    IS_InstrumentStorageConfiguration* configuration = Current();
    const auto pool = configuration != nullptr
                          ? IS_MemoryManager::instance()->FindPool(configuration->serialText)
                          : nullptr;
    if (!pool) {
        return IS_Status::NullPointer;
    }
    int32_t block = pool->AcquireForRead(true);
    while (block < 0) {
        // The block seen filled may never come: a stopped pool, a left run
        // or the thread ending gives the wait up without counting.
        if (!pool->IsEnabled() || m_leaveRequested || m_exitRequested) {
            return 0;
        }
        QThread::yieldCurrentThread();
        block = pool->AcquireForRead(true);
    }
    // The block goes back to the pool however its write ends, out of memory
    // too: a block kept in use would hold the pool from the instrument's
    // later runs.
    const auto release = qScopeGuard([&pool, block] { pool->ReleaseRead(block, true); });
    // A block taken with other settings (a configuration loaded during the
    // run) goes into no file begun before, and one whose channels hold
    // different acquisitions into no file at all: checked for every channel
    // before any is written, so that no acquisition is stored in part.
    int32_t status = CheckBlockFitsFile(*configuration, block);
    for (int32_t index = 0; index < static_cast<int32_t>(configuration->channelKeys.size()) && status == 0;
         ++index) {
        try {
            status = WriteChannel(*configuration, block, index);
        } catch (const Z_Exception& exception) {
            StorageFailure(QString::fromUtf8(exception.ErrorMessage().Data()));
            status = static_cast<int32_t>(exception.ErrorCode());
        }
    }
    if (status != 0) {
        return status;
    }
    configuration->newFile = false;
    written = true;
    return 0;
}

int32_t IS_StorageStateMachine::WriteChannel(IS_InstrumentStorageConfiguration& configuration, int32_t block,
                                             int32_t index)
{
    const QString& key = configuration.channelKeys.at(index);
    const auto array = IS_MemoryManager::instance()->FindDataArray(key);
    MVP_FileStorageHDF5::TraceMetaData::Image image = {};
    if (!array || !array->CopySegmentDescriptor(image.data(), block)) {
        return IS_Status::NullPointer;
    }
    const auto metadata = MVP_FileStorageHDF5::TraceMetaData::FromImage(image);
    const bool first = index == 0;
    if (configuration.newFile && first) {
        const QString path = QDir::toNativeSeparators(
            configuration.destination + QStringLiteral("/temp/") +
            QStringLiteral("%1_%2.%3")
                .arg(IS_InstrumentServer::instance()->GeneratedFileName(configuration.instrument->Identity()))
                .arg(configuration.stored)
                .arg(QStringLiteral("h5")));
        // The run set aside the files "temp" held as it started: a file of
        // the name is one the run stored, under a file-name format that
        // names two instruments' files alike, and the create would empty it.
        if (QFileInfo::exists(path)) {
            StorageFailure(QObject::tr("Cannot open %1: the name is taken").arg(path));
            return MVP_StorageStatus::FileCorrupted;
        }
        configuration.file = std::make_unique<MVP_FileStorageHDF5>(path, true);
        if (!configuration.file->IsOpen()) {
            configuration.file.reset();
            StorageFailure(QObject::tr("Cannot open %1").arg(path));
            return MVP_StorageStatus::FileCorrupted;
        }
        QString failure = configuration.file->WriteHeader(
            configuration.serialText, configuration.activeChannels,
            configuration.OneAcquisitionPerFile() ? 1 : configuration.target, metadata);
        if (failure.isEmpty() && !configuration.OneAcquisitionPerFile()) {
            failure = configuration.file->CreateAcquisitionGroups(configuration.target);
        }
        if (!failure.isEmpty()) {
            StorageFailure(failure);
            return MVP_StorageStatus::FileCorrupted;
        }
    }
    if (!configuration.file) {
        return IS_Status::NullPointer;
    }
    // One substitution: a marker in the client's channel name stays text.
    m_emitter->Debug(QStringLiteral("Store the Acquisition %1 for ch %2 of instr sn%3 (time: %4:%5:%6.%7)")
                         .arg(QString::number(configuration.stored),
                              MVP_FileStorageHDF5::TraceMetaData::TextOf(metadata.channelName),
                              configuration.serialText, QString::number(metadata.hour),
                              QString::number(metadata.minute), QString::number(metadata.second),
                              QString::number(metadata.millisecond)));
    const int32_t channel = IS_InstrumentStorageConfiguration::ChannelOfKey(key);
    if (configuration.newFile) {
        const QString failure = configuration.file->WriteChannelHeader(channel, metadata);
        if (!failure.isEmpty()) {
            StorageFailure(failure);
            return MVP_StorageStatus::FileCorrupted;
        }
        configuration.fileHeaders.resize(configuration.channelKeys.size());
        configuration.fileHeaders.at(static_cast<size_t>(index)) = metadata;
    }
    const int32_t segments = std::max(0, metadata.nbrSegments);
    std::vector<MVP_SegmentEntry> entries(static_cast<size_t>(segments));
    std::vector<const void*> buffers(static_cast<size_t>(segments));
    const int64_t bytes = int64_t{metadata.nbrSamples} * metadata.sampleSize;
    for (int32_t segment = 0; segment < segments; ++segment) {
        const uint8_t* header = array->SegmentHeader(segment, block);
        const uint8_t* data = array->Data(segment, block);
        if (header == nullptr || data == nullptr) {
            return IS_Status::NullPointer;
        }
        MVP_SegmentEntry& entry = entries.at(static_cast<size_t>(segment));
        entry.segmentIndex = segment;
        entry.byteCount = static_cast<int32_t>(std::clamp<int64_t>(bytes, 0, INT32_MAX));
        entry.t0 = LittleEndianDouble(header);
        entry.timeStampLow = LittleEndianWord(header + offsetof(MvSegmentDescriptor, timeStampLo));
        entry.timeStampHigh = LittleEndianWord(header + offsetof(MvSegmentDescriptor, timeStampHi));
        buffers.at(static_cast<size_t>(segment)) = data;
    }
    const QString failure =
        configuration.SingleFile()
            ? configuration.file->WriteAcquisitionChannel(configuration.stored + 1, channel, metadata,
                                                          entries.data(), buffers.data(), first)
            : configuration.file->WriteAcquisition(1, channel, metadata, entries.data(), buffers.data());
    if (!failure.isEmpty()) {
        StorageFailure(failure);
        return MVP_StorageStatus::FileCorrupted;
    }
    return 0;
}

int32_t IS_StorageStateMachine::CheckBlockFitsFile(const IS_InstrumentStorageConfiguration& configuration,
                                                   int32_t block)
{
    int32_t acquisition = 0;
    for (int32_t index = 0; index < static_cast<int32_t>(configuration.channelKeys.size()); ++index) {
        const QString& key = configuration.channelKeys.at(index);
        const auto array = IS_MemoryManager::instance()->FindDataArray(key);
        MVP_FileStorageHDF5::TraceMetaData::Image image = {};
        if (!array || !array->CopySegmentDescriptor(image.data(), block) ||
            (!configuration.newFile && static_cast<size_t>(index) >= configuration.fileHeaders.size())) {
            return IS_Status::NullPointer;
        }
        const auto metadata = MVP_FileStorageHDF5::TraceMetaData::FromImage(image);
        // A channel switched off during the run keeps the array of its last
        // acquisition, which no later one fills: its block holds another
        // acquisition than the first channel's.
        if (index == 0) {
            acquisition = metadata.acquisitionNumber;
        }
        if (metadata.acquisitionNumber != acquisition ||
            (!configuration.newFile &&
             !DescribedBy(configuration.fileHeaders.at(static_cast<size_t>(index)), metadata))) {
            StorageFailure(QObject::tr("The settings of ch%1 changed during the run: its acquisitions no "
                                       "longer fit the run's file.")
                               .arg(IS_InstrumentStorageConfiguration::ChannelOfKey(key)));
            return MVP_StorageStatus::FileCorrupted;
        }
    }
    return 0;
}

int32_t IS_StorageStateMachine::PrepareNextAcquisition()
{
    IS_InstrumentStorageConfiguration* configuration = Current();
    if (configuration == nullptr) {
        return IS_Status::NullPointer;
    }
    {
        const std::lock_guard lock(m_wakeMutex);
        ++configuration->stored;
    }
    if (configuration->stored < configuration->target && configuration->OneAcquisitionPerFile()) {
        configuration->newFile = true;
        return FinishFile(*configuration);
    }
    return 0;
}

int32_t IS_StorageStateMachine::CompleteRun(bool endedByError)
{
    const int32_t failed = endedByError ? m_position : -1;
    for (size_t index = 0; index < m_configurations.size(); ++index) {
        IS_InstrumentStorageConfiguration& configuration = *m_configurations[index];
        // A file that does not reach the disk at its close has lost data:
        // the error of a run left before its end, reported as such. A run
        // ended by an error keeps that error; the files of the other
        // instruments it closes lose theirs too, each reported under its
        // own instrument.
        if (!configuration.done && FinishConfiguration(configuration) != 0) {
            m_position = static_cast<int32_t>(index);
            if (endedByError) {
                if (m_position != failed) {
                    ReportLostFile(MVP_StorageStatus::FileCorrupted);
                }
            } else {
                HandleError(MVP_StorageStatus::FileCorrupted);
                ReportLastError();
            }
        }
        m_failureText.clear();
    }
    // The folders whose "temp" this run named or removed.
    QStringList named;
    for (const auto& configuration : m_configurations) {
        const QString runName =
            IS_InstrumentBase::SafeFolderName(
                configuration->instrument->AttributeValueText(QStringLiteral("rnExpName"))) +
            QLatin1Char('_') + m_runStamp;
        const QString header = Header(configuration->name, configuration->serialText);
        QDir destination(configuration->destination);
        if (!destination.exists()) {
            m_emitter->Error(
                QStringLiteral("%1 \n %2")
                    .arg(header,
                         QObject::tr("Unable to find run directory: %1.").arg(configuration->destination)));
            continue;
        }
        QDir temp(destination.filePath(QStringLiteral("temp")));
        if (!temp.exists()) {
            // The files of the acquisitions stored went with a "temp"
            // removed under the run, unless an instrument of the same
            // destination named or removed it before.
            if (configuration->stored > 0 && !named.contains(FolderNamed(destination))) {
                m_emitter->Error(QStringLiteral("%1 \n %2")
                                     .arg(header, QObject::tr("Unable to find run directory: %1.")
                                                      .arg(QDir::toNativeSeparators(temp.path()))));
            }
            continue;
        }
        named.append(FolderNamed(destination));
        if (!MayHoldFiles(temp.path())) {
            destination.rmdir(QStringLiteral("temp"));
            continue;
        }
        const QString freeName = FreeRunName(destination, runName);
        if (!destination.rename(QStringLiteral("temp"), freeName)) {
            m_emitter->Error(
                QStringLiteral("%1 \n %2")
                    .arg(header,
                         QObject::tr("Unable to rename %1 to %2.").arg(temp.absolutePath(), freeName)));
        }
    }
    EndRun();
    return 0;
}

// Completing a failed run needs memory too (the files' names, the run
// folder's), and an exception leaving the worker would end the whole
// server: an end that finds none leaves the files where they stand, which
// the next run's start moves aside as those of a run that did not end. So
// do the failure's message and report: without memory the failure keeps
// its status alone, and its line is lost.
void IS_StorageStateMachine::EndFailedRun(int32_t status)
{
    try {
        HandleError(status);
    } catch (const std::bad_alloc&) {
        m_failureText.clear();
        const std::lock_guard lock(m_errorMutex);
        m_errorState = m_state;
        m_errorStatus = status;
        m_errorText = QString();
    }
    try {
        ReportLastError();
    } catch (const std::bad_alloc&) {
    }
    try {
        CompleteRun(true);
    } catch (const std::bad_alloc&) {
        EndRun();
    }
}

void IS_StorageStateMachine::EndRun()
{
    // Another server's run may store there from now on.
    ReleaseTempFolders();
    const std::lock_guard lock(m_wakeMutex);
    RemoveConfigurations();
    // The instruments may go once the run is over.
    m_instruments.clear();
    m_readyToStore = true;
    m_leaveRequested = false;
    m_runFinished = true;
    m_state = Idle;
    m_wakeUp.notify_all();
}

void IS_StorageStateMachine::RemoveConfigurations()
{
    m_configurations.clear();
    m_position = -1;
}

void IS_StorageStateMachine::HandleError(int32_t status)
{
    const QString message =
        m_failureText.isEmpty() ? IS_StateMachineBase::ErrorMessage(status) : m_failureText;
    m_failureText.clear();
    RecordError(status, message);
}

QString IS_StorageStateMachine::ErrorText(int32_t status, const QString& message, int32_t state)
{
    const QString code =
        QStringLiteral("%1").arg(static_cast<uint32_t>(status), 8, 16, QLatin1Char('0')).toUpper();
    return message + QStringLiteral("\nError code: 0x%1").arg(code) +
           QStringLiteral("\nCurrent state: %1").arg(StorageStateName(state));
}

void IS_StorageStateMachine::RecordError(int32_t status, const QString& message)
{
    const QString text = ErrorText(status, message, m_state);
    const std::lock_guard lock(m_errorMutex);
    m_errorState = m_state;
    m_errorStatus = status;
    m_errorText = text;
}

void IS_StorageStateMachine::ReportLostFile(int32_t status)
{
    // The file is lost as the run completes, whatever step the error that
    // ended the run stopped.
    const QString completing = StorageStateName(StorageComplete);
    m_emitter->Error(FormatMessage(ErrorText(status, m_failureText, StorageComplete), completing));
}

void IS_StorageStateMachine::ReportLastError()
{
    int32_t status = 0;
    int32_t state = 0;
    QString text;
    {
        const std::lock_guard lock(m_errorMutex);
        status = m_errorStatus;
        state = m_errorState;
        text = m_errorText;
    }
    if (status == 0) {
        return;
    }
    const QString message = FormatMessage(text, StorageStateName(state));
    if (status < 0) {
        m_emitter->Error(message);
    } else {
        m_emitter->Warning(message);
    }
}

QString IS_StorageStateMachine::FormatMessage(const QString& text, const QString& context) const
{
    const QString where = context.isEmpty() ? StorageStateName(m_state) : context;
    const IS_InstrumentStorageConfiguration* configuration = Current();
    if (configuration == nullptr) {
        return QStringLiteral("No current instrument. %1\n%2").arg(where, text);
    }
    return QStringLiteral("%1 (%2 s/n %3) %4\n%5")
        .arg(configuration->name, configuration->model, configuration->serialText, where, text);
}

#include "IS_StateMachineSingleShotBase.h"

#include "DDrStatus.h"
#include "IS_Collector.h"
#include "IS_DataArray.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_MemoryManager.h"
#include "IS_Options.h"
#include "IS_ReportError.h"
#include "IS_ServiceReply.h"
#include "IS_Status.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_FileStorageHDF5.h"
#include "MVP_LittleEndian.h"
#include "MVP_SegmentEntry.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "UTlAtomicFile.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const StartTimeKey = "start time last run";

// Every shot writes these files again over the former shot's: a process
// ended in the middle of the write (the crash a recovery is kept for) must
// leave the former file whole, so the new text appears at once or not at all.
bool WriteWhole(const std::string& fileName, const Z_Property& tree)
{
    std::ostringstream text;
    text << tree;
    const std::string bytes = text.str();
    return UTlAtomicFile::Save(fileName, bytes.data(), bytes.size(), false, false).GetCode() == 0;
}

QString TemporaryDirectoryOfEnvironment()
{
    for (const char* variable : {"TEMP", "TMP"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) {
            return value;
        }
    }
    // Empty when the current folder was deleted: it has no path then.
    return QDir::currentPath();
}

// The local folder is the temporary one (TEMP, TMP), which other users may
// write in too: an entry one of them placed under the copy's name (a link,
// a second name of another file) must not lead the copy into a file of the
// server's user. Only a file of this user with no other name is written
// over; any other entry gives way to a file made here, which a link can no
// more divert. False when the name cannot be had so.
bool LocalNameIsOwn(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat entry
    {
    };
    if (::lstat(name.constData(), &entry) == 0) {
        if (S_ISREG(entry.st_mode) && entry.st_nlink == 1 && entry.st_uid == ::geteuid()) {
            return true;
        }
        if (::unlink(name.constData()) != 0) {
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    // The permissions HDF5 gives a file it makes, before the process's
    // file-creation mask.
    constexpr mode_t newFilePermissions = 0666;
    const int descriptor =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFilePermissions);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}

QString IsoNow()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

Z_String ToZString(const QString& text)
{
    return Z_String(text.toUtf8().constData());
}

} // namespace

std::mutex& IS_SingleShotFileMutex()
{
    // Never destroyed: machines of instruments that outlive statics may
    // still close their files. Made in place, without an allocation: its
    // first use may be a machine's destructor while memory has run out.
    alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
    static std::mutex* const mutex = new (storage) std::mutex;
    return *mutex;
}

IS_StateMachineSingleShotBase::IS_StateMachineSingleShotBase(IS_InstrumentBase& instrument)
    : IS_StateMachineBase(instrument), m_temporaryDirectory(TemporaryDirectoryOfEnvironment())
{}

IS_StateMachineSingleShotBase::~IS_StateMachineSingleShotBase()
{
    CloseDataFiles();
}

bool IS_StateMachineSingleShotBase::FinishesBeforeExit() const
{
    const int32_t state = m_state;
    return state == AcquisitionComplete || state == AcquisitionSaved || state == ForceSecondReading ||
           state == SavedToDestination || state == CheckFilesSaved;
}

bool IS_StateMachineSingleShotBase::IsBusy() const
{
    return m_command == Calibration || m_state == Calibrating;
}

bool IS_StateMachineSingleShotBase::IsAcquisitionRunning() const
{
    return m_acquisitionRunning;
}

bool IS_StateMachineSingleShotBase::IsProtected() const
{
    return IsAcquisitionRunning();
}

void IS_StateMachineSingleShotBase::SetRunDirectory(const QString& path)
{
    UnderWaitLock([this, &path] {
        const std::lock_guard lock(m_runDirectoryMutex);
        m_runDirectory = path;
        // A shot being prepared keeps the folder it began with: a run given
        // meanwhile (taken by this shot) would otherwise leave the shot's
        // configuration in one folder and its recovery and data files in
        // another.
        if (m_state != PreparingAcquisition && m_state != ReadyForRecovery) {
            m_shotDirectory = path;
        }
    });
}

QString IS_StateMachineSingleShotBase::ShotDirectory() const
{
    const std::lock_guard lock(m_runDirectoryMutex);
    return m_shotDirectory;
}

void IS_StateMachineSingleShotBase::TakeShotDirectoryLocked()
{
    const std::lock_guard lock(m_runDirectoryMutex);
    m_shotDirectory = m_runDirectory;
}

QString IS_StateMachineSingleShotBase::RunDirectory() const
{
    const std::lock_guard lock(m_runDirectoryMutex);
    return m_runDirectory;
}

QString IS_StateMachineSingleShotBase::Run(int32_t mode)
{
    return UnderWaitLock([this, mode] {
        if (!isRunning()) {
            return IS_ServiceReply::Warning(IS_Status::MachineNotReady,
                                            QObject::tr("SingleShot State Machine is not running"));
        }
        if (m_state == Stopped) {
            return IS_ServiceReply::Warning(IS_Status::MachineNotReady,
                                            QObject::tr("SingleShot State Machine is in Stopped state"));
        }
        // While the worker stops the device for an ended command the run is
        // served from idle once it stopped: a stop given before the run is
        // withdrawn, one given after it still ends it there. In idle too: the
        // idle step forgets a stop before it reads the status and the
        // command, so a stop given while it reads (which cancelled the shot
        // then pending) would otherwise end this later shot once armed. And
        // while a shot is prepared or armed, or an unlock, calibration or
        // temperature reading runs: the stop not acted on yet would end the
        // shot this run joins, or cancel the run kept for that command's end,
        // after the reply told the client it runs. An acquisition that ended
        // incomplete waits for Continue or a stop, which a run answers
        // neither.
        if (m_stoppingDevice || m_state != AcquisitionIncompleteAck) {
            m_stopRequested = false;
        }
        // Given while a failed shot ends (before its error step stops the
        // device), the run is the later request: it withdraws a stop given
        // before it and is served once the device stopped.
        if (m_state == Error) {
            m_runGivenSinceFailure = true;
        }
        // An unlock, calibration or temperature reading taken in idle and
        // not yet begun (the client's request before this one) is kept: the
        // run follows its end, as a run given while it runs does. Taking its
        // place would drop it unseen.
        const bool ownCommandPending =
            m_state == Idle &&
            (m_command == Unlocking || m_command == Calibration || m_command == Temperature);
        std::atomic<int32_t>& command = ownCommandPending ? m_runAfterOwnCommand : m_command;
        QString label;
        if (mode == 4) {
            command = ReadMode;
            label = QStringLiteral("Read Mode");
        } else if (mode == 5) {
            command = SingleShot;
            label = QStringLiteral("SingleShot");
        }
        Wake();
        return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Running (%1)").arg(label));
    });
}

QString IS_StateMachineSingleShotBase::InstrumentFinder(int32_t)
{
    return IS_ServiceReply::Warning(IS_Status::FinderRefused,
                                    QObject::tr("Instrument Finder command not supported in Single Shot"));
}

QString IS_StateMachineSingleShotBase::Unlock()
{
    return UnderWaitLock([this] {
        if (!isRunning() || m_state == Stopped) {
            return IS_ServiceReply::Warning(IS_Status::MachineNotReady,
                                            QObject::tr("SingleShot State Machine is not ready"));
        }
        // A command taken in idle and not yet begun (a shot the client was
        // told runs) is as busy as one begun: taking it over would drop it
        // unseen.
        if (m_state != Idle || (m_command != NoCommand && m_command != Unlocking)) {
            return IS_ServiceReply::Warning(
                static_cast<int32_t>(IS_Status::InstrumentBusy),
                QObject::tr("Instrument is currently busy in the '%1' state").arg(StateName(CurrentState)));
        }
        m_command = Unlocking;
        Wake();
        return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Unlocking"));
    });
}

int32_t IS_StateMachineSingleShotBase::SetIdle()
{
    CloseDataFiles();
    UnderWaitLock([this] { m_runAfterOwnCommand = NoCommand; });
    return IS_StateMachineBase::SetIdle();
}

QString IS_StateMachineSingleShotBase::RequestStop()
{
    // A run kept for the end of a command not yet begun is cancelled too:
    // the idle step forgets the stop before it begins that command.
    UnderWaitLock([this] { m_runAfterOwnCommand = NoCommand; });
    return IS_StateMachineBase::RequestStop();
}

void IS_StateMachineSingleShotBase::ReleaseCurrentBlock()
{
    IS_StateMachineBase::ReleaseCurrentBlock();
    CloseDataFiles();
}

QString IS_StateMachineSingleShotBase::SingleShotMessage(int32_t status) const
{
    switch (status) {
    case IS_Status::RecoverySaveFailed:
        return QObject::tr("Unable so save recovery information!");
    case IS_Status::NotArmed:
        return QObject::tr("The instrument is not armed!");
    case IS_Status::AlreadyLocked:
        return QObject::tr("Instrument is locked");
    case IS_Status::RecoveryInfoMissing:
        return QObject::tr("Unable to find recovery information!");
    case IS_Status::NoFreshCalibration:
        return QObject::tr("Instrument has no fresh calibration");
    case IS_Status::ConfigurationNotVerified:
        return QObject::tr("Unable to save instrument configuration correctly (disk error)");
    case IS_Status::DataFileNotCreated:
        return QObject::tr("Unable to create HDF data file! (%1)").arg(DestinationPath());
    case IS_Status::NoConfiguration:
        return QObject::tr("Unable to get the instrument configuration");
    case IS_Status::ConfigurationNotWritten:
        return QObject::tr("Unable to save instrument configuration on disk (Check disk space)");
    case IS_Status::HeaderNotStored:
    case IS_Status::DataNotStored:
        return QObject::tr("File storage failed!");
    case IS_Status::NoDiskSpace:
        return QObject::tr("Not enough disk space to store acquisition!");
    case IS_Status::LocalFileNotCreated:
        return QObject::tr("Unable to create HDF local data file ! (%1)").arg(LocalPath());
    case IS_Status::FilesDiffer:
        return QObject::tr("Waveform files comparaison failed! (Check your disk)");
    case IS_Status::DestinationNotReopened:
        return QObject::tr("Unable to open waveform file for comparaison!");
    case IS_Status::LocalNotReopened:
        return QObject::tr("Unable to open local waveform file for comparaison!");
    case IS_Status::NoActiveChannel:
        return QObject::tr("No active channel found!");
    case IS_Status::NotLocked:
        return QObject::tr("Instrument is not locked");
    case IS_Status::UnexpectedTrigger:
        return QObject::tr("Unexpected trigger occured!");
    case IS_Status::GeneratorNotRunning:
        return QObject::tr("The GFT1208 instrument mode is not set to RUN!");
    case IS_Status::GeneratorNotSingleShot:
        return QObject::tr("The GFT1208 instrument trigger mode is not set to SINGLE SHOT!");
    default:
        return QString();
    }
}

void IS_StateMachineSingleShotBase::HandleError(int32_t status)
{
    if (status == 0) {
        return;
    }
    const QString message = SingleShotMessage(status);
    if (message.isEmpty()) {
        IS_StateMachineBase::HandleError(status);
    } else {
        StatusText(status, message);
    }
}

int32_t IS_StateMachineSingleShotBase::WriteRecoveryExtras(Z_Property&)
{
    return 0;
}

int32_t IS_StateMachineSingleShotBase::ReadRecoveryExtras(const Z_Property&)
{
    return 0;
}

int32_t IS_StateMachineSingleShotBase::MoveFrom(std::initializer_list<int32_t> sources, int32_t target)
{
    return UnderWaitLock([this, sources, target] {
        if (std::find(sources.begin(), sources.end(), m_state.load()) != sources.end()) {
            m_state = target;
            if (target == PreparingAcquisition || target == ReadyForRecovery) {
                TakeShotDirectoryLocked();
            }
        }
        return 0;
    });
}

int32_t IS_StateMachineSingleShotBase::EnterReadyForRecovery()
{
    return MoveFromIdleFor(ReadMode, ReadyForRecovery);
}

int32_t IS_StateMachineSingleShotBase::EnterCheckInstrument()
{
    return MoveFromIdleFor(SingleShot, CheckInstrument);
}

int32_t IS_StateMachineSingleShotBase::MoveFromIdleFor(int32_t command, int32_t target)
{
    // The idle step read the command before this lock: a stop given since
    // cancelled the read or the shot and told the client "Stopped", and a
    // calibration or temperature reading may have been taken after it. The
    // step that follows serves whatever the command is now.
    return UnderWaitLock([this, command, target] {
        if (m_state == Idle && m_command == command) {
            m_state = target;
            if (target == ReadyForRecovery) {
                TakeShotDirectoryLocked();
            }
        }
        return 0;
    });
}

int32_t IS_StateMachineSingleShotBase::EnterPreparingAcquisition()
{
    return MoveFrom({CheckInstrument}, PreparingAcquisition);
}

int32_t IS_StateMachineSingleShotBase::EnterCheckingArm()
{
    return MoveFrom({PreparingAcquisition}, CheckingArm);
}

int32_t IS_StateMachineSingleShotBase::EnterAcquisitionRunning()
{
    return UnderWaitLock([this] {
        if (m_state == CheckingArm) {
            // The flag first: whoever reads the state without the lock and
            // sees the shot waiting must also see the instrument protected.
            m_acquisitionRunning = true;
            m_state = AcquisitionRunning;
        }
        return 0;
    });
}

int32_t IS_StateMachineSingleShotBase::EnterAcquisitionComplete()
{
    return MoveFrom({AcquisitionRunning, ReadyForRecovery, AcquisitionIncompleteAck}, AcquisitionComplete);
}

int32_t IS_StateMachineSingleShotBase::EnterAcquisitionSaved()
{
    return MoveFrom({AcquisitionComplete}, AcquisitionSaved);
}

int32_t IS_StateMachineSingleShotBase::EnterForceSecondReading()
{
    return MoveFrom({AcquisitionSaved}, ForceSecondReading);
}

int32_t IS_StateMachineSingleShotBase::EnterSavedToDestination()
{
    return MoveFrom({ForceSecondReading}, SavedToDestination);
}

int32_t IS_StateMachineSingleShotBase::EnterCheckFilesSaved()
{
    return MoveFrom({SavedToDestination}, CheckFilesSaved);
}

int32_t IS_StateMachineSingleShotBase::CheckArmed() const
{
    if (m_acquisitionStatus != 3) {
        return IS_Status::NotArmed;
    }
    return m_locked ? 0 : IS_Status::NotLocked;
}

int32_t IS_StateMachineSingleShotBase::CheckFreshCalibration()
{
    if (m_locked) {
        return IS_Status::AlreadyLocked;
    }
    const bool withTemperature =
        IS_Options::instance()->Value(QStringLiteral("hasFreshCalibTempCheck")).toBool();
    return m_instrument.IsCalibrationFresh(true, withTemperature) ? 0 : IS_Status::NoFreshCalibration;
}

int32_t IS_StateMachineSingleShotBase::SaveConfiguration()
{
    Z_Property configuration(Z_String("Configuration"));
    m_instrument.SettingsAsProperty(configuration);
    if (configuration.Type() == Z_Property::Z_PropertyType::Invalid) {
        return IS_Status::NoConfiguration;
    }
    const QString path = QDir::toNativeSeparators(
        QStringLiteral("%1/InstrConf_%2.MvConfig")
            .arg(ShotDirectory(), QString::number(m_instrument.Identity().SerialNumber())));
    const std::string fileName = QFile::encodeName(QDir::fromNativeSeparators(path)).toStdString();
    if (!WriteWhole(fileName, configuration)) {
        return IS_Status::ConfigurationNotWritten;
    }
    std::ifstream in(fileName);
    if (!in) {
        return IS_Status::ConfigurationNotVerified;
    }
    try {
        const Z_Property parsed(in);
        // The text form drops the quote marks around a text that a client
        // wrote in quotes (a name 'x' reads back as x); the file must hold
        // the tree as its text reads back, or the disk changed it.
        const Z_Property written(configuration);
        if (parsed.Type() == Z_Property::Z_PropertyType::Invalid || !(parsed && written)) {
            return IS_Status::ConfigurationNotVerified;
        }
    } catch (const Z_Exception&) {
        return IS_Status::ConfigurationNotVerified;
    }
    IS_Collector::instance()->Info(
        FormatMessage(QObject::tr("File %1 saved at %2.").arg(path, IsoNow()), QString()));
    return 0;
}

QString IS_StateMachineSingleShotBase::DataFilePath(const QString& directory) const
{
    return QStringLiteral("%1/%2.%3")
        .arg(directory, IS_InstrumentServer::instance()->GeneratedFileName(m_instrument.Identity()),
             QStringLiteral("h5"));
}

int32_t IS_StateMachineSingleShotBase::CreateDataFiles()
{
    const std::lock_guard lock(IS_SingleShotFileMutex());
    return CreateDataFilesHeld(false);
}

int32_t IS_StateMachineSingleShotBase::CreateDataFilesHeld(bool namingTheFile)
{
    CloseDataFilesHeld();
    m_destinationPath = QDir::toNativeSeparators(DataFilePath(ShotDirectory()));
    // A local folder without a path (a current folder that was deleted)
    // takes no file: joined to it, the name would make the local copy in the
    // root folder. The bare name is all the message can give.
    const bool localFolderKnown = !m_temporaryDirectory.isEmpty();
    const QString localPath = DataFilePath(m_temporaryDirectory);
    m_localPath = QDir::toNativeSeparators(localFolderKnown ? localPath : localPath.mid(1));
    m_destinationFile =
        std::make_unique<MVP_FileStorageHDF5>(QDir::fromNativeSeparators(m_destinationPath), true);
    if (localFolderKnown && LocalNameIsOwn(QDir::fromNativeSeparators(m_localPath))) {
        m_localFile = std::make_unique<MVP_FileStorageHDF5>(QDir::fromNativeSeparators(m_localPath), true);
    }
    if (m_destinationFile->IsOpen() && m_localFile != nullptr && m_localFile->IsOpen()) {
        return 0;
    }
    const bool destinationFailed = !m_destinationFile->IsOpen();
    CloseDataFilesHeld();
    return namingTheFile && destinationFailed ? IS_Status::DataFileNotCreated
                                              : IS_Status::LocalFileNotCreated;
}

void IS_StateMachineSingleShotBase::CloseDataFiles()
{
    const std::lock_guard lock(IS_SingleShotFileMutex());
    CloseDataFilesHeld();
}

void IS_StateMachineSingleShotBase::CloseDataFilesHeld()
{
    m_destinationFile.reset();
    m_localFile.reset();
}

bool IS_StateMachineSingleShotBase::HasDataFiles() const
{
    return m_destinationFile != nullptr || m_localFile != nullptr;
}

MVP_FileStorageHDF5* IS_StateMachineSingleShotBase::DataFile(bool local) const
{
    return local ? m_localFile.get() : m_destinationFile.get();
}

void IS_StateMachineSingleShotBase::ForgetDataFile(bool local)
{
    (local ? m_localFile : m_destinationFile).reset();
}

QString IS_StateMachineSingleShotBase::DestinationPath() const
{
    const std::lock_guard lock(IS_SingleShotFileMutex());
    return m_destinationPath;
}

QString IS_StateMachineSingleShotBase::LocalPath() const
{
    const std::lock_guard lock(IS_SingleShotFileMutex());
    return m_localPath;
}

int32_t IS_StateMachineSingleShotBase::SaveRecoveryInfo()
{
    const QString serial = QString::number(m_instrument.Identity().SerialNumber());
    const QString startTime = IsoNow();
    Z_Property recovery(ToZString(serial));
    recovery.AddProperty(Z_String(StartTimeKey), ToZString(startTime));
    // Values the family could not read would restore a recovered shot with
    // wrong registers: the former information stays, in the instrument and
    // on disk, and the shot is not armed without its own.
    if (WriteRecoveryExtras(recovery) != 0) {
        return IS_Status::RecoverySaveFailed;
    }
    m_instrument.SetRecoveryInfo(recovery);
    const QString path = QDir::toNativeSeparators(
        QStringLiteral("%1/%2%3.txt").arg(ShotDirectory(), QStringLiteral("InstrRecoveryInfo_"), serial));
    const std::string fileName = QFile::encodeName(QDir::fromNativeSeparators(path)).toStdString();
    if (!WriteWhole(fileName, recovery) || !RecoveryFileHolds(path, startTime)) {
        return IS_Status::RecoverySaveFailed;
    }
    IS_Collector::instance()->Info(
        FormatMessage(QObject::tr("File %1 (cal %2) successfully saved")
                          .arg(startTime, m_instrument.StateTime().toString(Qt::ISODate)),
                      QString()));
    return 0;
}

bool IS_StateMachineSingleShotBase::RecoveryFileHolds(const QString& path, const QString& startTime) const
{
    QFile file(QDir::fromNativeSeparators(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    QTextStream in(&file);
    QString joined;
    while (!in.atEnd()) {
        joined += in.readLine();
    }
    try {
        const std::unique_ptr<Z_Property> parsed = Z_Property::FromText(joined.toUtf8().constData());
        const Z_String* written = parsed ? parsed->StringChild(Z_String(StartTimeKey), 2) : nullptr;
        return written != nullptr && QString::fromUtf8(written->Data()) == startTime;
    } catch (const Z_Exception&) {
        return false;
    }
}

int32_t IS_StateMachineSingleShotBase::LoadRecoveryInfo()
{
    const Z_Property recovery = m_instrument.RecoveryInfo();
    const Z_String* startTime = recovery.StringChild(Z_String(StartTimeKey), 2);
    if (startTime == nullptr) {
        return IS_Status::RecoveryInfoMissing;
    }
    IS_Collector::instance()->Info(FormatMessage(
        QObject::tr("Recovery info of %1 successfully loaded").arg(QString::fromUtf8(startTime->Data())),
        QString()));
    return ReadRecoveryExtras(recovery);
}

int32_t IS_StateMachineSingleShotBase::CheckDiskSpaceFor(uint64_t bytes)
{
    IS_InstrumentServer* const server = IS_InstrumentServer::instance();
    for (const QString& directory : {ShotDirectory(), m_temporaryDirectory}) {
        if (server->CheckDiskSpace(directory, bytes) < MinimumFreeBytes) {
            return IS_Status::NoDiskSpace;
        }
    }
    return 0;
}

const IS_DataArray* IS_StateMachineSingleShotBase::ChannelArray(int32_t) const
{
    return nullptr;
}

int32_t IS_StateMachineSingleShotBase::SaveWaveforms(bool local)
{
    const std::lock_guard lock(IS_SingleShotFileMutex());
    MVP_FileStorageHDF5* const file = DataFile(local);
    if (file == nullptr) {
        return IS_Status::NullPointer;
    }
    if (!file->IsOpen()) {
        return IS_Status::FileNotOpen;
    }
    const QString serial = QString::number(m_instrument.Identity().SerialNumber());
    const auto pool = m_memoryManager->FindPool(serial);
    if (!pool) {
        return IS_Status::NullPointer;
    }
    const int32_t status = WriteWaveforms(*file, serial);
    if (status != 0) {
        return status;
    }
    // The last of the file goes out at its close, which a full disk may
    // refuse alone.
    if (!file->Finish().isEmpty()) {
        return IS_Status::DataNotStored;
    }
    pool->Publish(m_currentBlock.exchange(-1));
    const QString path = QDir::toNativeSeparators(file->FileName());
    IS_Collector::instance()->Info(
        FormatMessage(local ? QObject::tr("Saved waveforms to local file %1").arg(path)
                            : QObject::tr("Saved waveforms to %1").arg(path),
                      QString()));
    ForgetDataFile(local);
    return 0;
}

int32_t IS_StateMachineSingleShotBase::WriteWaveforms(MVP_FileStorageHDF5& file, const QString& serial)
{
    const int32_t block = m_currentBlock;
    const int32_t flagged = static_cast<int32_t>(
        std::count_if(m_channelFlags.begin(), m_channelFlags.end(), [](uint8_t flag) { return flag != 0; }));
    bool first = true;
    for (int32_t channel = 1; channel <= static_cast<int32_t>(m_channelFlags.size()); ++channel) {
        if (m_channelFlags[static_cast<size_t>(channel - 1)] == 0) {
            continue;
        }
        const IS_DataArray* const array = ChannelArray(channel);
        MVP_FileStorageHDF5::TraceMetaData::Image image = {};
        if (array == nullptr || !array->CopySegmentDescriptor(image.data(), block)) {
            return IS_Status::NullPointer;
        }
        const auto metadata = MVP_FileStorageHDF5::TraceMetaData::FromImage(image);
        if (first && !file.WriteHeader(serial, flagged, 1, metadata).isEmpty()) {
            return IS_Status::HeaderNotStored;
        }
        first = false;
        if (!file.WriteChannelHeader(channel, metadata).isEmpty()) {
            return IS_Status::HeaderNotStored;
        }
        const int32_t segments = std::max(0, metadata.nbrSegments);
        std::vector<MVP_SegmentEntry> entries(static_cast<size_t>(segments));
        std::vector<const void*> buffers(static_cast<size_t>(segments));
        const int64_t bytes = int64_t{metadata.nbrSamples} * metadata.sampleSize;
        for (int32_t segment = 0; segment < segments; ++segment) {
            const uint8_t* const header = array->SegmentHeader(segment, block);
            const uint8_t* const data = array->Data(segment, block);
            if (header == nullptr || data == nullptr) {
                return IS_Status::NullPointer;
            }
            entries[static_cast<size_t>(segment)] = MVP_SegmentEntry{
                segment, static_cast<int32_t>(std::clamp<int64_t>(bytes, 0, INT32_MAX)),
                MVP_LittleEndian::Double(header + offsetof(MvSegmentDescriptor, horPos)),
                MVP_LittleEndian::UInt32(header + offsetof(MvSegmentDescriptor, timeStampLo)),
                MVP_LittleEndian::UInt32(header + offsetof(MvSegmentDescriptor, timeStampHi))};
            buffers[static_cast<size_t>(segment)] = data;
        }
        if (!file.WriteAcquisition(1, channel, metadata, entries.data(), buffers.data()).isEmpty()) {
            return IS_Status::DataNotStored;
        }
    }
    return 0;
}

int32_t IS_StateMachineSingleShotBase::CompareFiles()
{
    const std::lock_guard lock(IS_SingleShotFileMutex());
    const MVP_FileStorageHDF5 local(QDir::fromNativeSeparators(m_localPath), false);
    if (!local.IsOpen()) {
        return IS_Status::LocalNotReopened;
    }
    const MVP_FileStorageHDF5 destination(QDir::fromNativeSeparators(m_destinationPath), false);
    if (!destination.IsOpen()) {
        return IS_Status::DestinationNotReopened;
    }
    if (!MVP_FileStorage::SameContents(local, destination)) {
        return IS_Status::FilesDiffer;
    }
    IS_Collector::instance()->Info(
        FormatMessage(QObject::tr("Compared data file(s) successfully"), QString()));
    return 0;
}

int32_t IS_StateMachineSingleShotBase::CheckChannels()
{
    return 0;
}

int32_t IS_StateMachineSingleShotBase::IncompleteStep()
{
    return 0;
}

int32_t IS_StateMachineSingleShotBase::Step()
{
    // Each check in turn; the first failing one fails the step.
    const auto first = [this](std::initializer_list<int32_t (IS_StateMachineSingleShotBase::*)()> checks) {
        for (const auto check : checks) {
            const int32_t status = (this->*check)();
            if (status != 0) {
                return status;
            }
        }
        return 0;
    };
    const auto then = [this](int32_t status, int32_t (IS_StateMachineSingleShotBase::*next)()) {
        return status != 0 ? Fail(status) : (this->*next)();
    };
    using Self = IS_StateMachineSingleShotBase;
    switch (m_state) {
    case Idle:
        return IdleStep();
    case UnlockInstrument: {
        const int32_t status = UnlockAcquisition();
        ReadAcquisitionStatus();
        return then(status, &Self::EndUnlocking);
    }
    case Calibrating:
        return then(CalibrationStep(), &Self::EndCalibration);
    case ReadingTemperature: {
        const int32_t status = ReadTemperature();
        return then(m_command == Temperature ? status : 0, &Self::EndTemperatureReading);
    }
    case AcquisitionComplete:
        return then(first({&Self::ReadAcquisitionStatus, &Self::ReadBlock}), &Self::EnterAcquisitionSaved);
    case AcquisitionIncompleteAck:
        return IncompleteStep();
    case CheckInstrument:
        return then(first({&Self::CheckChannels, &Self::ReadAcquisitionStatus, &Self::CheckFreshCalibration}),
                    &Self::EnterPreparingAcquisition);
    case PreparingAcquisition:
        return then(first({&Self::AcquireLocked, &Self::CheckDiskSpace}), &Self::EnterCheckingArm);
    case CheckingArm:
        return CheckingArmStep();
    case AcquisitionRunning:
        return RunningStep();
    case AcquisitionSaved:
        return then(SaveAcquisition(true), &Self::EnterForceSecondReading);
    case ForceSecondReading:
        return then(ReadBlock(), &Self::EnterSavedToDestination);
    case SavedToDestination:
        return then(SaveAcquisition(false), &Self::EnterCheckFilesSaved);
    case CheckFilesSaved:
        return then(CompareFiles(), &Self::SetIdle);
    case ReadyForRecovery:
        return then(first({&Self::Recover, &Self::CheckDiskSpace}), &Self::EnterAcquisitionComplete);
    case Error:
        return ErrorStep();
    default:
        return 0;
    }
}

int32_t IS_StateMachineSingleShotBase::IdleStep()
{
    const int32_t status = StartIdleStep();
    if (status != 0) {
        return Fail(status);
    }
    switch (m_command) {
    case SingleShot:
        return EnterCheckInstrument();
    case ReadMode:
        return EnterReadyForRecovery();
    case Calibration:
        return EnterCalibrating();
    case Temperature:
        return EnterReadingTemperature();
    case Unlocking:
        return EnterUnlocking();
    default:
        return 0;
    }
}

int32_t IS_StateMachineSingleShotBase::CheckingArmStep()
{
    int32_t status = ReadAcquisitionStatus();
    if (status == 0) {
        status = CheckArmed();
    }
    if (status == IS_Status::NotArmed) {
        // Armed a moment ago: only a trigger can have ended it since.
        status = IS_Status::UnexpectedTrigger;
    }
    return status != 0 ? Fail(status) : EnterAcquisitionRunning();
}

int32_t IS_StateMachineSingleShotBase::RunningStep()
{
    if (m_stopRequested) {
        return StopAcquisition();
    }
    const int32_t status = WaitForEndOfAcquisition();
    if (status != 0) {
        return Fail(status);
    }
    if (m_hardwareTimeout) {
        return EnterAcquisitionIncomplete();
    }
    return m_acquisitionDone ? EnterAcquisitionComplete() : 0;
}

int32_t IS_StateMachineSingleShotBase::ErrorStep()
{
    ReleaseCurrentBlock();
    TellLastError();
    if (IsHardwareFailure() != 0) {
        TellLastError();
        return EnterHardwareFailure();
    }
    // A stop that fails leaves the acquisition of the failed shot going:
    // the shot's error is told again beside the stop's own.
    const int32_t status = StopAcquisition();
    if (status != 0) {
        TellLastError();
    }
    return status;
}

void IS_StateMachineSingleShotBase::TakeCommandForStop()
{
    // The stop request that led here is served with the command. A run
    // given since a failure (answered as running) outlives the stop of the
    // failed shot, unless a stop followed it. So does a run given after the
    // wait saw the stop, which withdrew it: the wait stops only on a stop.
    UnderWaitLock([this] {
        const bool withdrawn = m_state == AcquisitionRunning && !m_stopRequested;
        if (!TakeRunGivenSinceFailureLocked() && !withdrawn) {
            m_command = NoCommand;
        }
        m_runAfterOwnCommand = NoCommand;
        m_stopRequested = false;
        m_stoppingDevice = true;
    });
}

bool IS_StateMachineSingleShotBase::TakeRunGivenSinceFailureLocked()
{
    const bool given = m_state == Error && m_runGivenSinceFailure && !m_stopRequested;
    m_runGivenSinceFailure = false;
    return given;
}

int32_t IS_StateMachineSingleShotBase::EndFailedShot()
{
    CloseDataFiles();
    UnderWaitLock([this] {
        if (!TakeRunGivenSinceFailureLocked()) {
            m_command = NoCommand;
        }
        m_runAfterOwnCommand = NoCommand;
        m_runAfterIdleCommand = NoCommand;
        m_state = Idle;
    });
    return 0;
}

void IS_StateMachineSingleShotBase::EndDeviceStop(int32_t status)
{
    // In one hold of the wait lock: a run given between the end of the stop
    // and the move to idle would otherwise no longer withdraw a stop given
    // before it.
    UnderWaitLock([this, status] {
        m_stoppingDevice = false;
        // A stop given after the run (while the device stopped) ends it
        // here: the idle step would forget the request and start the shot.
        if (status == 0) {
            IdleAfterDeviceStopLocked();
        }
    });
}

int32_t IS_StateMachineSingleShotBase::EnterAcquisitionIncomplete()
{
    return UnderWaitLock([this] {
        if (m_state == AcquisitionRunning) {
            m_state = AcquisitionIncompleteAck;
            m_continueRequested = false;
        }
        return 0;
    });
}

int32_t IS_StateMachineSingleShotBase::EndTemperatureReading()
{
    return EndOwnCommand(Temperature);
}

int32_t IS_StateMachineSingleShotBase::EndCalibration()
{
    return EndOwnCommand(Calibration);
}

int32_t IS_StateMachineSingleShotBase::EndUnlocking()
{
    return EndOwnCommand(Unlocking);
}

int32_t IS_StateMachineSingleShotBase::EndOwnCommand(int32_t command)
{
    CloseDataFiles();
    // Under the wait lock, which Run and RequestStop hold as they change the
    // command: the idle step clears a stop request before it starts the
    // command, so a stop seen here must end the command here.
    UnderWaitLock([this, command] {
        m_state = Idle;
        if (m_command == command) {
            m_command = m_stopRequested ? static_cast<int32_t>(NoCommand) : m_runAfterOwnCommand.load();
        } else if (m_stopRequested && (m_command == SingleShot || m_command == ReadMode)) {
            m_command = NoCommand;
        }
        m_runAfterOwnCommand = NoCommand;
    });
    return 0;
}

int32_t IS_StateMachineSingleShotBase::WaitForEnd(WaitCall wait, DoneCall done, const QString& waitText,
                                                  const QString& doneText, bool knowsHardwareTimeout)
{
    if (m_enableSleep != 0) {
        QThread::msleep(static_cast<unsigned long>(m_sleepValue));
    }
    m_acquisitionDone = false;
    m_hardwareTimeout = false;
    int32_t status = 0;
    if (m_enableIrq != 0) {
        status = wait(m_driverHandle, m_irqTimeout);
        if (status == MORVANE_ERROR_ACQ_TIMEOUT) {
            return 0;
        }
    } else {
        ViBoolean finished = 0;
        status = done(m_driverHandle, &finished);
        m_acquisitionDone = finished != 0;
        // A failing poll before the end is not reported.
        if (!m_acquisitionDone && status != MORVANE_ERROR_IO_READ) {
            return 0;
        }
    }
    if (status == MORVANE_ERROR_IO_READ) {
        m_acquisitionRunning = false;
        return status;
    }
    if (knowsHardwareTimeout && status == MORVANE_WARN_HARDWARE_TIMEOUT) {
        m_hardwareTimeout = true;
        m_acquisitionDone = true;
        status = 0;
    }
    if (status == 0 || status == MORVANE_ERROR_INSTRUMENT_STOPPED) {
        m_acquisitionDone = true;
        status = 0;
    }
    IS_ReportError(m_enableIrq != 0 ? waitText : doneText, status, __FILE__, __LINE__);
    if (status == 0 && m_acquisitionDone) {
        m_acquisitionRunning = false;
        m_instrument.CountAcquisition();
        m_instrument.CountTriggeredAcquisition();
    }
    return status;
}

int32_t IS_StateMachineSingleShotBase::ReadArmState(StateCall state, const QString& text)
{
    ViInt32 armState = 0;
    ViBoolean locked = 0;
    ViInt32 third = 0;
    const int32_t status = state(m_driverHandle, &armState, &locked, &third);
    IS_ReportError(text, status, __FILE__, __LINE__);
    m_acquisitionStatus = m_instrument.Identity().IsSimulated() ? 3 : armState;
    m_locked = locked != 0;
    return status;
}

int32_t IS_StateMachineSingleShotBase::StopWith(StopCall stop, const QString& text)
{
    CloseDataFiles();
    m_acquisitionRunning = false;
    TakeCommandForStop();
    int32_t status = stop(m_driverHandle);
    if (status == MORVANE_ERROR_INSTRUMENT_STOPPED) {
        status = 0;
    }
    IS_ReportError(text, status, __FILE__, __LINE__);
    EndDeviceStop(status);
    return status;
}

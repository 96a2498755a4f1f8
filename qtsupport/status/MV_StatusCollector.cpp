#include "MV_StatusCollector.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Guards every collector's list of the collectors it is a source of. It is
// taken before any collector's own mutex, never while one is held.
QMutex& LinksMutex()
{
    static QMutex mutex;
    return mutex;
}

// A host started with a standard stream closed (a daemon) leaves that
// number free for the log, which would then get whatever the host, Qt's
// message handler or the driver write to the console. The log moves to a
// number of its own; one that cannot move stays where it is, open all the
// same.
void MoveAboveStandardStreams(std::unique_ptr<QFile>& file, QIODevice::OpenMode mode)
{
    const int descriptor = file->handle();
    if (descriptor < 0 || descriptor > STDERR_FILENO) {
        return;
    }
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) {
        return;
    }
    auto movedFile = std::make_unique<QFile>(file->fileName());
    if (!movedFile->open(moved, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle)) {
        ::close(moved);
        return;
    }
    file = std::move(movedFile);
}

} // namespace

MV_StatusCollector::MV_StatusCollector(const QString& name)
    : MV_StatusEmitter(name), m_sourceEnds(std::make_shared<SourceEnds>(this))
{}

MV_StatusCollector::~MV_StatusCollector()
{
    // A source destroyed in another thread from now on must not reach this
    // collector: its QObject part leaves the sources' signals only after the
    // sources list and the mutex are gone, and an announcement already on
    // its way when a signal is left is delivered all the same.
    {
        const QMutexLocker closing(&m_sourceEnds->mutex);
        m_sourceEnds->collector = nullptr;
    }
    // A parent's TakeMessages in another thread calls this collector until
    // it leaves the parent's sources; its QObject part announces its end
    // only once its lines, its mutex and its operations are gone.
    {
        const QMutexLocker links(&LinksMutex());
        for (MV_StatusCollector* parent : std::as_const(m_parents)) {
            parent->slot_sourceDestroyed(this);
        }
        const QMutexLocker lock(&m_mutex);
        for (const Source& source : std::as_const(m_sources)) {
            if (source.collector != nullptr) {
                source.collector->m_parents.removeAll(this);
            }
        }
    }
    m_logStream.reset();
    m_logFile.reset();
}

void MV_StatusCollector::Log(const QString& message)
{
    Report(QLatin1Char('I'), message);
}

void MV_StatusCollector::AddSource(QObject* source, int flags)
{
    if (source == nullptr) {
        return;
    }
    auto* collector = qobject_cast<MV_StatusCollector*>(source);
    {
        const QMutexLocker links(&LinksMutex());
        const QMutexLocker lock(&m_mutex);
        for (const Source& known : m_sources) {
            if (known.object == source) {
                return;
            }
        }
        m_sources.append(Source{source, collector});
        if (collector != nullptr) {
            collector->m_parents.append(this);
        }
    }
    // The source leaves the list as it goes, in the thread that destroys it:
    // queued to this collector's thread, the entry would outlive it, and
    // meanwhile its sub-collector part be taken from, or another object made
    // at its address be refused as a source already listed.
    // The announcement stays with the source: the collector's QObject part,
    // leaving its signals as it ends, would free the announcement's call
    // while the source's thread may be about to make it.
    connect(
        source, &QObject::destroyed, source,
        [ends = m_sourceEnds](QObject* obj) {
            const QMutexLocker lock(&ends->mutex);
            if (ends->collector != nullptr) {
                ends->collector->slot_sourceDestroyed(obj);
            }
        },
        Qt::DirectConnection);
    if (collector != nullptr) {
        connect(this, &MV_StatusCollector::sig_cleared, collector, &MV_StatusCollector::slot_clear);
    }
    auto* emitter = qobject_cast<MV_StatusEmitter*>(source);
    if (emitter == nullptr) {
        return;
    }
    if ((flags & RelayProgress) != 0) {
        connect(emitter, &MV_StatusEmitter::sig_setProgress, this, &MV_StatusEmitter::sig_setProgress);
        connect(emitter, &MV_StatusEmitter::sig_progress, this, &MV_StatusEmitter::sig_progress);
        connect(emitter, &MV_StatusEmitter::sig_resetProgress, this, &MV_StatusEmitter::sig_resetProgress);
        connect(emitter, &MV_StatusEmitter::sig_status, this, &MV_StatusEmitter::sig_status);
        connect(emitter, &MV_StatusEmitter::sig_sbInfo, this, &MV_StatusEmitter::sig_sbInfo);
        connect(emitter, &MV_StatusEmitter::sig_message, this, &MV_StatusEmitter::sig_message);
    }
    if ((flags & CollectLog) != 0) {
        connect(emitter, &MV_StatusEmitter::sig_log, this, &MV_StatusCollector::slot_log);
    }
    if ((flags & RelayHelp) != 0) {
        connect(emitter, &MV_StatusEmitter::sig_help, this, &MV_StatusEmitter::sig_help);
    }
    connect(emitter, &MV_StatusEmitter::sig_animate, this, &MV_StatusEmitter::sig_animate);
}

void MV_StatusCollector::OpenLogFile(const QString& path, bool append)
{
    const QMutexLocker lock(&m_mutex);
    if (m_logFile != nullptr) {
        return;
    }
    const QString nativePath = QDir::toNativeSeparators(path);
    m_logFile = std::make_unique<QFile>(nativePath);
    // Another program of the user may write the same log at the same time
    // (one home folder): every line goes to the end of the file as it is
    // then, never over the other's lines nor past a truncation it made.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text | QIODevice::Append;
    if (!append) {
        mode |= QIODevice::Truncate;
    }
    if (m_logFile->open(mode)) {
        MoveAboveStandardStreams(m_logFile, mode);
    }
    m_logStream = std::make_unique<QTextStream>(m_logFile.get());
    *m_logStream << nativePath << '\n';
    m_logStream->flush();
}

void MV_StatusCollector::TakeMessages(QStringList& out)
{
    const QMutexLocker lock(&m_mutex);
    out.append(m_pending);
    m_pending.clear();
    for (const Source& source : m_sources) {
        if (source.collector != nullptr) {
            source.collector->TakeMessages(out);
        }
    }
}

void MV_StatusCollector::slot_clear()
{
    emit sig_cleared();
}

void MV_StatusCollector::slot_log(const QString& text)
{
    const QMutexLocker lock(&m_mutex);
    // A log that did not open takes no line: the stream would keep them all.
    if (m_logStream != nullptr && m_logFile->isOpen()) {
        // In one piece with its line feed: a text longer than the stream's
        // buffer goes out as it comes, and another program appending to the
        // same log would put its lines between the text and its line feed.
        *m_logStream << text + QLatin1Char('\n');
        m_logStream->flush();
        // The stream writes nothing more after a failed write (a full disk)
        // and keeps every later line in memory instead; the file keeps what
        // it could not take, and the next line tries again. A flush of the
        // file writes out one piece of what it holds, and after a refused
        // write it may hold more than one: the line must not wait behind
        // them for the next one.
        if (m_logStream->status() != QTextStream::Ok) {
            m_logStream->resetStatus();
        }
        while (m_logFile->bytesToWrite() > 0 && m_logFile->flush()) {
        }
    }
    if (!text.startsWith(QLatin1Char('L'))) {
        if (m_pending.size() >= MaxPendingLines) {
            m_pending.removeFirst();
        }
        m_pending.append(text);
    }
}

void MV_StatusCollector::slot_ferror(const QString& text)
{
    Report(QLatin1Char('E'), text);
}

void MV_StatusCollector::slot_sourceDestroyed(QObject* obj)
{
    const QMutexLocker lock(&m_mutex);
    m_sources.removeIf([obj](const Source& source) { return source.object == obj; });
}

void MV_StatusCollector::Report(QChar letter, const QString& message)
{
    slot_log(FormatLogLine(letter, message));
}

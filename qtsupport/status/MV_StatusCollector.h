#pragma once

#include "MV_StatusEmitter.h"

#include <QList>
#include <QMutex>
#include <QStringList>

#include <memory>

class QFile;
class QTextStream;

// An emitter that collects: the log lines of the sources registered with it
// and its own are written to its log file, and all but the plain log lines
// ("L") wait in a pending list until TakeMessages hands them out, followed
// by those of its sub-collectors. Its own lines go straight into the log,
// so they carry the collector's name; a collector's Log writes an "I" line.
// The pending list keeps the newest MaxPendingLines lines: a host that never
// takes them, or a peer that makes the server report each refused frame,
// cannot grow it without bound (the log file keeps every line).
class MV_StatusCollector : public MV_StatusEmitter
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxPendingLines = 10000;

    // The flags of AddSource.
    static constexpr int RelayProgress = 1;
    static constexpr int CollectLog = 2;
    static constexpr int RelayHelp = 4;
    static constexpr int Everything = 15;

    explicit MV_StatusCollector(const QString& name);
    ~MV_StatusCollector() override;

    void Log(const QString& message) override;

    // Registers a source once; a source that is itself a collector is
    // cleared with this one and has its lines taken with this one's. A
    // collector must not be a source of itself or of its sub-collectors.
    void AddSource(QObject* source, int flags);
    // The first call opens the log for the collector's lifetime; later
    // calls change nothing.
    virtual void OpenLogFile(const QString& path, bool append);
    virtual void TakeMessages(QStringList& out);

signals:
    void sig_cleared();

public slots:
    virtual void slot_clear();
    void slot_log(const QString& text);
    void slot_ferror(const QString& text);

protected slots:
    void slot_sourceDestroyed(QObject* obj);

protected:
    void Report(QChar letter, const QString& message) override;

private:
    struct Source
    {
        QObject* object;
        MV_StatusCollector* collector;
    };

    // Guards the sources, the pending lines and the log; sub-collectors are
    // taken while it is held, each under its own.
    QMutex m_mutex;
    QList<Source> m_sources;
    QStringList m_pending;
    std::unique_ptr<QFile> m_logFile;
    std::unique_ptr<QTextStream> m_logStream;
    // The collectors this one is a source of, guarded by the process-wide
    // lock of the links between collectors: it leaves their sources as its
    // destruction begins, while it can still be taken from.
    QList<MV_StatusCollector*> m_parents;

    // What the end of a source, announced in the thread that destroys it,
    // reaches: this collector until its destruction begins, nothing from
    // then on. Each announcement holds it, so it outlives the collector.
    struct SourceEnds
    {
        explicit SourceEnds(MV_StatusCollector* owner) : collector(owner) {}

        QMutex mutex;
        MV_StatusCollector* collector;
    };
    std::shared_ptr<SourceEnds> m_sourceEnds;
};

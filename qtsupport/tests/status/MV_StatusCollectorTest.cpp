#include "MV_StatusCollector.h"

#include "FileSizeLimit.h"
#include "TestFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A line without its time stamp: "letter message<TAB>name".
QString Plain(const QString& line)
{
    static const QRegularExpression stamp(
        QStringLiteral("^(.)\\t\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\\t"));
    const QRegularExpressionMatch match = stamp.match(line);
    EXPECT_TRUE(match.hasMatch()) << line.toStdString();
    return match.captured(1) + QLatin1Char(' ') + line.mid(match.capturedLength());
}

QStringList Plain(const QStringList& lines)
{
    QStringList plain;
    for (const QString& line : lines) {
        plain << Plain(line);
    }
    return plain;
}

QStringList Taken(MV_StatusCollector& collector)
{
    QStringList lines;
    collector.TakeMessages(lines);
    return Plain(lines);
}

QStringList FileLines(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines = QTextStream(&file).readAll().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.takeLast(), QString()) << "last line without line feed";
    return lines;
}

} // namespace

TEST(MV_StatusCollector, OwnLinesAreInformationAndEmittedLogLinesOnlyReachTheFile)
{
    TestFolder folder;
    MV_StatusCollector collector(QStringLiteral("Collector"));
    MV_StatusEmitter emitter(QStringLiteral("Source"));
    collector.AddSource(&emitter, MV_StatusCollector::CollectLog);
    collector.Info(QStringLiteral("before the log"));
    const QString path = folder.PathOf(QStringLiteral("first.MvLog"));
    collector.OpenLogFile(path, false);
    collector.OpenLogFile(folder.PathOf(QStringLiteral("second.MvLog")), false);
    collector.Log(QStringLiteral("own log"));
    emitter.Log(QStringLiteral("only in the file"));
    emitter.Info(QStringLiteral("Looks like a log line"));
    emitter.Error(QStringLiteral("broken"));
    collector.slot_ferror(QStringLiteral("fatal"));

    EXPECT_EQ(Taken(collector),
              (QStringList{"I before the log\tCollector", "I own log\tCollector",
                           "I Looks like a log line\tSource", "E broken\tSource", "E fatal\tCollector"}));
    EXPECT_TRUE(Taken(collector).isEmpty());
    const QStringList file = FileLines(path);
    ASSERT_EQ(file.size(), 6);
    EXPECT_EQ(file[0], QDir::toNativeSeparators(path));
    EXPECT_EQ(Plain(file.mid(1)),
              (QStringList{"I own log\tCollector", "L only in the file\tSource",
                           "I Looks like a log line\tSource", "E broken\tSource", "E fatal\tCollector"}));
    EXPECT_FALSE(QFile::exists(folder.PathOf(QStringLiteral("second.MvLog"))));
}

// Lines that no host takes, or that a peer makes the server report frame
// after frame, must not grow the pending list without bound: the newest stay,
// and the log file still gets every one.
TEST(MV_StatusCollector, ThePendingListKeepsTheNewestLines)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("kept.MvLog"));
    MV_StatusCollector collector(QStringLiteral("Collector"));
    collector.OpenLogFile(path, false);
    const qsizetype written = MV_StatusCollector::MaxPendingLines + 3;
    for (qsizetype line = 0; line < written; ++line) {
        collector.Log(QString::number(line));
    }
    const QStringList taken = Taken(collector);
    ASSERT_EQ(taken.size(), MV_StatusCollector::MaxPendingLines);
    EXPECT_EQ(taken.first(), QStringLiteral("I 3\tCollector"));
    EXPECT_EQ(taken.last(), QStringLiteral("I %1\tCollector").arg(written - 1));
    EXPECT_EQ(FileLines(path).size(), written + 1) << "the path's line and every line written";
    EXPECT_TRUE(Taken(collector).isEmpty());
}

// Messages and names that hold tabs, line feeds and carriage returns (a
// peer's text) among other characters: the log file and the pending list
// both get one line per message, the same line, of four fields whose
// message and name are the texts given with those three escaped.
TEST(MV_StatusCollector, TextsFromOutsideGiveOneWholeLineEach)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("forged.MvLog"));
    MV_StatusCollector collector(QStringLiteral("Collector"));
    collector.OpenLogFile(path, false);
    std::mt19937 random(20270103);
    const QString letters = QStringLiteral("\t\n\r\\ntrE[]:L I");
    const auto text = [&] {
        QString made;
        for (int length = std::uniform_int_distribution<int>(0, 24)(random); length > 0; --length) {
            made += letters.at(std::uniform_int_distribution<qsizetype>(0, letters.size() - 1)(random));
        }
        return made;
    };
    const auto escaped = [](QString field) {
        return field.replace(QLatin1Char('\t'), QStringLiteral("\\t"))
            .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
            .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    };
    QStringList expected;
    for (int k = 0; k < 200; ++k) {
        const QString message = text();
        MV_StatusEmitter source(text());
        collector.AddSource(&source, MV_StatusCollector::CollectLog);
        source.Error(message);
        expected << escaped(message) + QLatin1Char('|') + escaped(source.objectName());
    }
    QStringList pending;
    collector.TakeMessages(pending);
    QStringList file = FileLines(path);
    ASSERT_FALSE(file.isEmpty());
    file.removeFirst();
    EXPECT_EQ(file, pending);
    QStringList read;
    for (const QString& line : pending) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        EXPECT_EQ(fields[0], QStringLiteral("E")) << line.toStdString();
        read << fields[2] + QLatin1Char('|') + fields[3];
    }
    EXPECT_EQ(read, expected);
}

// A host started with a standard stream closed (a daemon) leaves that
// number free when the log opens; the log must not take it, or every
// console message of the host, of Qt's message handler or of the driver
// comes into the log between its lines.
TEST(MV_StatusCollector, ALogOpenedWhileAStandardStreamIsClosedGetsNoConsoleText)
{
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        SCOPED_TRACE("descriptor " + std::to_string(standard) + " closed");
        TestFolder folder;
        const QString path = folder.PathOf(QStringLiteral("daemon.MvLog"));
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(standard);
            MV_StatusCollector collector(QStringLiteral("Collector"));
            collector.OpenLogFile(path, false);
            [[maybe_unused]] const ssize_t stray = ::write(standard, "console\n", 8);
            collector.Log(QStringLiteral("own log"));
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const QStringList file = FileLines(path);
        ASSERT_EQ(file.size(), 2) << file.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(file[0], QDir::toNativeSeparators(path));
        EXPECT_EQ(Plain(file[1]), QStringLiteral("I own log\tCollector"));
    }
}

TEST(MV_StatusCollector, TheLogIsTruncatedOrAppendedTo)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("log.MvLog"));
    for (const bool append : {false, true, false}) {
        MV_StatusCollector collector(QStringLiteral("Collector"));
        collector.OpenLogFile(path, append);
        collector.Info(append ? QStringLiteral("appended") : QStringLiteral("fresh"));
    }
    EXPECT_EQ(FileLines(path).size(), 2);
    MV_StatusCollector collector(QStringLiteral("Collector"));
    collector.OpenLogFile(path, true);
    collector.Info(QStringLiteral("appended"));
    EXPECT_EQ(FileLines(path).size(), 4);
}

// Two programs of one user that run at once with the same home folder each
// open the same log at their start, the later truncating it under the
// earlier: from then on the lines of both must stay whole, with no gap of
// zero bytes where the earlier one goes on writing at its old offset.
TEST(MV_StatusCollector, TwoCollectorsOnOneLogKeepEachOthersLinesWhole)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("shared.MvLog"));
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "appending" : "truncating");
        QFile::remove(path);
        MV_StatusCollector earlier(QStringLiteral("Earlier"));
        earlier.OpenLogFile(path, append);
        earlier.Log(QStringLiteral("a line of the program that started first"));
        MV_StatusCollector later(QStringLiteral("Later"));
        later.OpenLogFile(path, append);
        later.Log(QStringLiteral("started"));
        earlier.Log(QStringLiteral("still running"));
        later.Log(QStringLiteral("running too"));

        QStringList file = FileLines(path);
        const QString pathLine = QDir::toNativeSeparators(path);
        ASSERT_EQ(file.count(pathLine), append ? 2 : 1);
        file.removeAll(pathLine);
        QStringList expected{"I started\tLater", "I still running\tEarlier", "I running too\tLater"};
        if (append) {
            expected.prepend(QStringLiteral("I a line of the program that started first\tEarlier"));
        }
        EXPECT_EQ(Plain(file), expected);
    }
}

namespace {

// While armed, the first write into the armed file (known by its device
// and inode) lets the other program write meanwhile, just after it.
std::atomic<ino_t> armedLog{0};
dev_t armedDevice = 0;
std::function<void()> armedMeanwhile;

} // namespace

extern "C" __attribute__((visibility("default"))) ssize_t write(int descriptor, const void* buffer,
                                                                size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    const ssize_t written = next(descriptor, buffer, size);
    struct stat file
    {
    };
    if (armedLog.load() != 0 && ::fstat(descriptor, &file) == 0 && file.st_ino == armedLog.load() &&
        file.st_dev == armedDevice) {
        // Disarmed first: the other program's own writes come here too.
        armedLog = 0;
        std::exchange(armedMeanwhile, nullptr)();
    }
    return written;
}

// Another program appending to the same log writes its lines between any
// two writes of this one: a line longer than the text stream's buffer
// (a long reply or setup logged whole) must still reach the file in one
// piece with its line feed, or a reader of lines takes the two programs'
// lines for one.
TEST(MV_StatusCollector, ALongLineStaysWholeBesideAnotherProgramsLines)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("shared.MvLog"));
    MV_StatusCollector earlier(QStringLiteral("Earlier"));
    earlier.OpenLogFile(path, false);
    MV_StatusCollector later(QStringLiteral("Later"));
    later.OpenLogFile(path, true);
    for (const qsizetype length : {qsizetype{100}, qsizetype{16384}, qsizetype{70000}}) {
        SCOPED_TRACE(length);
        QFile::resize(path, 0);
        const QString text(length, QChar(0x00e9));
        struct stat log
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &log), 0);
        armedMeanwhile = [&later] { later.Log(QStringLiteral("meanwhile")); };
        armedDevice = log.st_dev;
        armedLog = log.st_ino;
        earlier.Log(text);
        ASSERT_EQ(armedLog.load(), 0u) << "the line never reached the file";
        EXPECT_EQ(Plain(FileLines(path)),
                  (QStringList{QStringLiteral("I ") + text + QStringLiteral("\tEarlier"),
                               QStringLiteral("I meanwhile\tLater")}));
    }
}

// A full disk takes part of a line and refuses the lines written meanwhile;
// once it has room again the next line logged reaches the file at once, as
// the ones before it did.
TEST(MV_StatusCollector, TheLogGoesOnOnceTheDiskTakesWritesAgain)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("full.MvLog"));
    MV_StatusCollector collector(QStringLiteral("Collector"));
    collector.OpenLogFile(path, false);
    collector.Log(QStringLiteral("before"));
    const qint64 size = QFileInfo(path).size();
    UnderFileSizeLimit(static_cast<rlim_t>(size + 100), [&] {
        for (int line = 0; line < 1000; ++line) {
            collector.Log(QStringLiteral("refused %1").arg(line));
        }
        return true;
    });
    collector.Log(QStringLiteral("after"));
    const QStringList file = FileLines(path);
    ASSERT_GE(file.size(), 3);
    EXPECT_EQ(Plain(file.first(2).last()), QStringLiteral("I before\tCollector"));
    EXPECT_EQ(Plain(file.last()), QStringLiteral("I after\tCollector"));
}

TEST(MV_StatusCollector, ALogThatCannotBeOpenedLeavesLinesPending)
{
    TestFolder folder;
    MV_StatusCollector collector(QStringLiteral("Collector"));
    collector.OpenLogFile(folder.PathOf(QStringLiteral("missing/log.MvLog")), false);
    collector.Warning(QStringLiteral("kept"));
    EXPECT_EQ(Taken(collector), QStringList{"W kept\tCollector"});
}

TEST(MV_StatusCollector, SourcesAreRegisteredOnceAndRelayByTheirFlags)
{
    MV_StatusCollector collector(QStringLiteral("Collector"));
    MV_StatusEmitter logOnly(QStringLiteral("LogOnly"));
    MV_StatusEmitter everything(QStringLiteral("Everything"));
    collector.AddSource(nullptr, MV_StatusCollector::Everything);
    collector.AddSource(&logOnly, MV_StatusCollector::CollectLog);
    collector.AddSource(&logOnly, MV_StatusCollector::Everything);
    collector.AddSource(&everything, MV_StatusCollector::Everything);
    QStringList relayed;
    QObject::connect(&collector, &MV_StatusEmitter::sig_status,
                     [&](const QString& text) { relayed << text; });
    QObject::connect(&collector, &MV_StatusEmitter::sig_help, [&](const QString& text) { relayed << text; });
    QObject::connect(&collector, &MV_StatusEmitter::sig_animate,
                     [&](int code) { relayed << QString::number(code); });

    logOnly.Info(QStringLiteral("once"));
    emit logOnly.sig_status(QStringLiteral("not relayed"));
    emit logOnly.sig_help(QStringLiteral("not relayed"));
    emit logOnly.sig_animate(1);
    emit everything.sig_status(QStringLiteral("status"));
    everything.slot_help(QStringLiteral("help"));
    emit everything.sig_animate(2);

    EXPECT_EQ(Taken(collector), QStringList{"I once\tLogOnly"});
    EXPECT_EQ(relayed, (QStringList{"1", "status", "help", "2"}));
}

TEST(MV_StatusCollector, LinesFromWorkerThreadsArriveWholeAndInOrder)
{
    constexpr int threadCount = 4;
    constexpr int lineCount = 50;
    MV_StatusCollector collector(QStringLiteral("Collector"));
    std::vector<std::unique_ptr<MV_StatusEmitter>> emitters;
    for (int t = 0; t < threadCount; ++t) {
        emitters.push_back(std::make_unique<MV_StatusEmitter>(QStringLiteral("Worker%1").arg(t)));
        collector.AddSource(emitters.back().get(), MV_StatusCollector::Everything);
    }
    std::vector<std::thread> workers;
    workers.reserve(threadCount);
    for (int t = 0; t < threadCount; ++t) {
        workers.emplace_back([&, t] {
            for (int k = 0; k < lineCount; ++k) {
                emitters[static_cast<size_t>(t)]->Info(QStringLiteral("line %1").arg(k));
                collector.Warning(QStringLiteral("direct %1 %2").arg(QString::number(t), QString::number(k)));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // The emitted lines were queued to the collector's thread.
    QCoreApplication::sendPostedEvents();
    const QStringList lines = Taken(collector);
    ASSERT_EQ(lines.size(), 2 * threadCount * lineCount);
    for (int t = 0; t < threadCount; ++t) {
        const QStringList fromWorker = lines.filter(QStringLiteral("\tWorker%1").arg(t));
        const QStringList direct = lines.filter(QStringLiteral("W direct %1 ").arg(t));
        ASSERT_EQ(fromWorker.size(), lineCount);
        ASSERT_EQ(direct.size(), lineCount);
        for (int k = 0; k < lineCount; ++k) {
            EXPECT_EQ(fromWorker[k],
                      QStringLiteral("I line %1\tWorker%2").arg(QString::number(k), QString::number(t)));
            EXPECT_EQ(
                direct[k],
                QStringLiteral("W direct %1 %2\tCollector").arg(QString::number(t), QString::number(k)));
        }
    }
}

TEST(MV_StatusCollector, SubCollectorsAreTakenDepthFirstAndCleared)
{
    MV_StatusCollector top(QStringLiteral("Top"));
    MV_StatusCollector first(QStringLiteral("First"));
    MV_StatusCollector second(QStringLiteral("Second"));
    auto inner = std::make_unique<MV_StatusCollector>(QStringLiteral("Inner"));
    top.AddSource(&first, MV_StatusCollector::Everything);
    top.AddSource(&second, MV_StatusCollector::CollectLog);
    first.AddSource(inner.get(), MV_StatusCollector::Everything);
    second.Info(QStringLiteral("second"));
    inner->Info(QStringLiteral("inner"));
    first.Info(QStringLiteral("first"));
    top.Info(QStringLiteral("top"));
    EXPECT_EQ(Taken(top),
              (QStringList{"I top\tTop", "I first\tFirst", "I inner\tInner", "I second\tSecond"}));

    int cleared = 0;
    QObject::connect(inner.get(), &MV_StatusCollector::sig_cleared, [&cleared] { ++cleared; });
    QObject::connect(&second, &MV_StatusCollector::sig_cleared, [&cleared] { ++cleared; });
    top.slot_clear();
    EXPECT_EQ(cleared, 2);

    // A destroyed sub-collector leaves its parent's sources.
    inner.reset();
    first.Info(QStringLiteral("after"));
    EXPECT_EQ(Taken(top), QStringList{"I after\tFirst"});
}

namespace {

// Destroys an object in a thread of its own, as a worker that made and ends
// its sources does, and leaves the place to be used again.
template <typename Object> void DestroyInWorker(Object& object)
{
    std::thread([&object] { object.~Object(); }).join();
}

} // namespace

// A source destroyed in another thread than its collector's leaves the
// collector's sources at once: the next object made at its address is a
// source of its own, and a sub-collector there that was never registered is
// not taken from.
TEST(MV_StatusCollector, ASourceDestroyedInAnotherThreadLeavesAtOnce)
{
    MV_StatusCollector collector(QStringLiteral("Collector"));
    {
        alignas(MV_StatusEmitter) unsigned char place[sizeof(MV_StatusEmitter)];
        auto* gone = new (place) MV_StatusEmitter(QStringLiteral("Gone"));
        collector.AddSource(gone, MV_StatusCollector::Everything);
        DestroyInWorker(*gone);
        auto* next = new (place) MV_StatusEmitter(QStringLiteral("Next"));
        collector.AddSource(next, MV_StatusCollector::Everything);
        QCoreApplication::sendPostedEvents();
        next->Info(QStringLiteral("registered"));
        EXPECT_EQ(Taken(collector), QStringList{"I registered\tNext"}) << "the new emitter was refused";
        next->~MV_StatusEmitter();
    }
    {
        alignas(MV_StatusCollector) unsigned char place[sizeof(MV_StatusCollector)];
        auto* gone = new (place) MV_StatusCollector(QStringLiteral("GoneCollector"));
        collector.AddSource(gone, MV_StatusCollector::Everything);
        DestroyInWorker(*gone);
        auto* stranger = new (place) MV_StatusCollector(QStringLiteral("Stranger"));
        stranger->Info(QStringLiteral("not a source"));
        collector.Info(QStringLiteral("own"));
        EXPECT_EQ(Taken(collector), QStringList{"I own\tCollector"}) << "a gone sub-collector was taken from";
        stranger->~MV_StatusCollector();
    }
}

// A sub-collector destroyed in one thread while another takes its parent's
// lines: the parent stops taking from it as its destruction begins. Its
// QObject part announces the end only once its lines, its mutex and its
// collector operations are gone, and a parent that still listed it until
// then called into what was left of it. The first receiver of that
// announcement takes the parent's lines from another thread.
TEST(MV_StatusCollector, ASubCollectorBeingDestroyedIsNoLongerTakenFrom)
{
    MV_StatusCollector top(QStringLiteral("Top"));
    auto* sub = new MV_StatusCollector(QStringLiteral("Sub"));
    QStringList taken;
    QObject::connect(sub, &QObject::destroyed,
                     [&top, &taken] { std::thread([&top, &taken] { top.TakeMessages(taken); }).join(); });
    top.AddSource(sub, MV_StatusCollector::Everything);
    sub->Info(QStringLiteral("held by the sub"));
    top.Info(QStringLiteral("top"));
    delete sub;
    EXPECT_EQ(Plain(taken), QStringList{"I top\tTop"});
}

// A source destroyed in another thread while its collector is being
// destroyed: the collector must not be told of it once its list of sources
// is gone. Its QObject part announces its end after its members are gone
// and before it leaves its sources' signals; the first receiver of that
// announcement destroys the source from another thread.
TEST(MV_StatusCollector, ASourceDestroyedWhileItsCollectorIsDestroyedLeavesItAlone)
{
    auto* collector = new MV_StatusCollector(QStringLiteral("Collector"));
    auto* source = new MV_StatusEmitter(QStringLiteral("Source"));
    QObject::connect(collector, &QObject::destroyed,
                     [source] { std::thread([source] { delete source; }).join(); });
    collector->AddSource(source, MV_StatusCollector::Everything);
    delete collector;
}

// A sub-collector leaves its parent's sources as its destruction begins and
// announces its end only later, through its QObject part; the parent,
// destroyed meanwhile in another thread, must not be told of it once its
// members are gone. The first receiver of the sub-collector's announcement
// has the parent destroyed and waits until the parent announces its own end.
TEST(MV_StatusCollector, ASourceEndingWhileItsCollectorIsDestroyedDoesNotReachIt)
{
    auto* collector = new MV_StatusCollector(QStringLiteral("Collector"));
    auto* source = new MV_StatusCollector(QStringLiteral("Source"));
    std::promise<void> collectorEnding;
    std::promise<void> sourceGone;
    std::thread destroyer;
    QObject::connect(source, &QObject::destroyed, [&] {
        destroyer = std::thread([collector] { delete collector; });
        collectorEnding.get_future().wait();
    });
    collector->AddSource(source, MV_StatusCollector::Everything);
    QObject::connect(collector, &QObject::destroyed, [&] {
        collectorEnding.set_value();
        sourceGone.get_future().wait();
    });
    std::thread([&] {
        delete source;
        sourceGone.set_value();
    }).join();
    destroyer.join();
}

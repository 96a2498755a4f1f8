#include "ExternalTool.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

QString ExternalTool::H5dump()
{
    return SystemProgram(QStringLiteral("h5dump"));
}

QString ExternalTool::SystemProgram(const QString& name)
{
    const QString path = QStringLiteral("/usr/bin/") + name;
    return QFileInfo(path).isExecutable() ? path : QString();
}

QString ExternalTool::Python(const QStringList& modules)
{
    const QString path = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(path).isExecutable()) {
        return {};
    }
    // An empty list needs no probe: "import " alone is a syntax error, which
    // would report the interpreter missing.
    if (modules.isEmpty()) {
        return path;
    }
    const Result probe =
        Run(path, {QStringLiteral("-c"), QStringLiteral("import ") + modules.join(QLatin1Char(','))});
    return probe.exitCode == 0 ? path : QString();
}

namespace {

// Not QProcess: on Linux it starts its child with clone(CLONE_VM), sharing
// this process's memory until the exec, and ThreadSanitizer's clone
// interceptor sets its state up for a forked child inside that child, that
// is over the parent's own: it loses the locks and threads it knew and
// reports races in later tests of the executable that are not there. A
// plain fork it follows. Everything the child needs is made before the
// fork: it only redirects and execs.
struct Child
{
    pid_t pid = -1;
    int output = -1;  // the child's standard output and error
    int failure = -1; // a byte in it tells that the exec failed
};

Child Spawn(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> texts;
    texts.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments) {
        texts.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return {};
    }
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return {};
    }
    // The child inherits this process's buffered output, which an exec
    // that fails (its exit flushes under some run-times) would write into
    // the child's output.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        const char failed = 1;
        [[maybe_unused]] const ssize_t written = ::write(failure[1], &failed, 1);
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(failure[1]);
    if (pid < 0) {
        ::close(output[0]);
        ::close(failure[0]);
        return {};
    }
    return {pid, output[0], failure[0]};
}

// Reads what is there, false at the end of the output.
bool ReadSome(int fd, QByteArray& bytes)
{
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
        bytes.append(buffer, count);
        return true;
    }
    return count < 0 && errno == EINTR;
}

// Collects the child once its output ended (or kills it when told to).
ExternalTool::Result Reap(const Child& child, const QByteArray& bytes, bool kill)
{
    ::close(child.output);
    if (kill) {
        ::kill(child.pid, SIGKILL);
    }
    char failed = 0;
    ssize_t failedCount = 0;
    do {
        failedCount = ::read(child.failure, &failed, 1);
    } while (failedCount < 0 && errno == EINTR);
    ::close(child.failure);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    const QString text = QString::fromLocal8Bit(bytes);
    if (kill || failedCount == 1 || !WIFEXITED(status)) {
        return {-1, text};
    }
    return {WEXITSTATUS(status), text};
}

} // namespace

ExternalTool::Result ExternalTool::Run(const QString& program, const QStringList& arguments)
{
    const Child child = Spawn(program, arguments);
    if (child.pid < 0) {
        return {-1, QString()};
    }
    QByteArray bytes;
    while (ReadSome(child.output, bytes)) {
    }
    return Reap(child, bytes, false);
}

ExternalTool::Result ExternalTool::RunServing(const QString& program, const QStringList& arguments,
                                              int timeoutMs)
{
    const Child child = Spawn(program, arguments);
    if (child.pid < 0) {
        return {-1, QString()};
    }
    QByteArray bytes;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd ready{child.output, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 10);
        if (polled > 0 && !ReadSome(child.output, bytes)) {
            return Reap(child, bytes, false);
        }
        if (deadline.hasExpired()) {
            return Reap(child, bytes, true);
        }
    }
}

ExternalTool::Result ExternalTool::RunPython(const QString& python, const QString& script,
                                             const QStringList& arguments)
{
    return Run(python, QStringList{QStringLiteral("-c"), script} + arguments);
}

#include "ExternalTool.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

TEST(ExternalToolTest, RunGivesTheExitCodeAndBothOutputsOrMinusOneWhenTheProgramDidNotEnd)
{
    struct Case
    {
        const char* what;
        QString program;
        QStringList arguments;
        int exitCode;
        QString output;
    };
    const QString shell = QStringLiteral("/bin/sh");
    const Case cases[] = {
        {"both outputs, own code",
         shell,
         {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")},
         3,
         QStringLiteral("out\nerr\n")},
        {"found on the PATH",
         QStringLiteral("sh"),
         {QStringLiteral("-c"), QStringLiteral("printf x")},
         0,
         QStringLiteral("x")},
        {"no such program", QStringLiteral("/nonexistent/program"), {}, -1, QString()},
        {"killed by a signal",
         shell,
         {QStringLiteral("-c"), QStringLiteral("printf y; kill -9 $$")},
         -1,
         QStringLiteral("y")},
    };
    for (const Case& item : cases) {
        const ExternalTool::Result result = ExternalTool::Run(item.program, item.arguments);
        EXPECT_EQ(item.exitCode, result.exitCode) << item.what;
        EXPECT_EQ(item.output, result.output) << item.what;
    }
}

TEST(ExternalToolTest, RunServingDeliversEventsMeanwhileAndKillsAtItsTimeOut)
{
    bool delivered = false;
    QTimer::singleShot(0, [&] { delivered = true; });
    const ExternalTool::Result served = ExternalTool::RunServing(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.3; echo done")}, 30000);
    EXPECT_EQ(0, served.exitCode);
    EXPECT_EQ(QStringLiteral("done\n"), served.output);
    EXPECT_TRUE(delivered);

    QElapsedTimer clock;
    clock.start();
    const ExternalTool::Result late = ExternalTool::RunServing(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60")}, 200);
    EXPECT_EQ(-1, late.exitCode);
    EXPECT_LT(clock.elapsed(), 30000);
}

// A child that shares this process's memory until its exec (QProcess's on
// Linux) leaves ThreadSanitizer's state unsound: a hand-over under a lock to
// a thread started after the run is then reported as a race. Only a
// ThreadSanitizer build can tell.
TEST(ExternalToolTest, AHandOverToAThreadStartedAfterARunStaysOrdered)
{
    EXPECT_EQ(0, ExternalTool::Run(QStringLiteral("/bin/true"), {}).exitCode);
    std::mutex mutex;
    std::condition_variable changed;
    bool handedOver = false;
    int value = 0;
    int seen = 0;
    std::thread reader([&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return handedOver; });
        seen = value;
    });
    value = 7;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        handedOver = true;
    }
    changed.notify_all();
    reader.join();
    EXPECT_EQ(7, seen);
}

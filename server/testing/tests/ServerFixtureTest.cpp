#include "ServerFixture.h"

#include "IS_Collector.h"
#include "MV_StatusEmitter.h"

#include <gtest/gtest.h>

#include <thread>

// An emitter's line logged on another thread reaches the collector as a
// queued call, among this thread's events. The take holds the lines a
// test's thread logged before it; and the take of the fixture's start drops
// those a thread of an earlier test left queued, which the first test to
// run its events (a wait for a reply) found among its own.
TEST_F(ServerFixture, TheLinesTakenHoldThoseLoggedOnOtherThreadsBefore)
{
    MV_StatusEmitter emitter(QStringLiteral("Worker"));
    IS_Collector::instance()->AddSource(&emitter, MV_StatusCollector::Everything);
    std::thread([&] { emitter.Info(QStringLiteral("logged beside")); }).join();
    EXPECT_EQ(TakeLines(), QStringList{QStringLiteral("logged beside\tWorker")});
    EXPECT_EQ(TakeLines(), QStringList());
}

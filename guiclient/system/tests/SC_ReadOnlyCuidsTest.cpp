#include "SC_ReadOnlyCuids.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(SC_ReadOnlyCuidsTest, AnnouncesAdditionsOnceAndGivesBackWhatTurnedWritable)
{
    SC_ReadOnlyCuids tracker(nullptr);
    QSignalSpy enable(&tracker, &SC_ReadOnlyCuids::sig_enableCuids);
    tracker.AddReadOnly({});
    tracker.Flush();
    EXPECT_EQ(enable.size(), 0);

    const QStringList first = {QStringLiteral("1<ch1>"), QStringLiteral("1<ch2>")};
    tracker.AddReadOnly(first);
    tracker.AddReadOnly(first);
    tracker.AddReadOnly({QStringLiteral("2<ch1>")});
    tracker.Flush();
    ASSERT_EQ(enable.size(), 1);
    EXPECT_EQ(enable.first().at(0).toStringList(), QStringList(first) << QStringLiteral("2<ch1>"));
    EXPECT_FALSE(enable.first().at(1).toBool());
    tracker.Flush();
    EXPECT_EQ(enable.size(), 1);
}

} // namespace

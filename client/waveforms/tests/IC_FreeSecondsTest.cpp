#include "IC_FreeSeconds.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <random>

namespace {

// The identifiers of the records held, and how many times they were asked.
struct Records
{
    QSet<QString> held;
    int asked = 0;

    bool Taken(const QString& identifier)
    {
        ++asked;
        return held.contains(identifier);
    }
};

// The copy's second as every copy once took it: the first from its own on,
// tried one by one, whose identifier names no record.
QString WalkedIdentifier(const Records& records, const QString& prefix, QDateTime second)
{
    while (records.held.contains(IC_FreeSeconds::Identifier(prefix, second))) {
        second = second.addSecs(1);
    }
    return IC_FreeSeconds::Identifier(prefix, second);
}

QString Copy(IC_FreeSeconds& seconds, Records& records, const QString& prefix, const QDateTime& now)
{
    const QDateTime second =
        seconds.First(prefix, now, [&](const QString& identifier) { return records.Taken(identifier); });
    const QString identifier = IC_FreeSeconds::Identifier(prefix, second);
    records.held.insert(identifier);
    seconds.Taken(prefix, now, second);
    return identifier;
}

} // namespace

// Copies of live channels take the second they would take tried one by one
// from their own time: copies made within a second and over several, on
// two channels, with the clock set back and records released between
// them, the released seconds taken again.
TEST(IC_FreeSecondsTest, ACopyTakesTheFirstFreeSecondFromItsOwnTime)
{
    const QStringList prefixes = {QStringLiteral("MEM::7::ch1::"), QStringLiteral("MEM::7::ch2::")};
    const QDateTime start =
        QDateTime::fromString(QStringLiteral("2027-01-02T01:02:03.250"), Qt::ISODateWithMs);
    ASSERT_TRUE(start.isValid());
    IC_FreeSeconds seconds;
    Records records;
    QStringList copies;
    std::mt19937 random(20270102);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    QDateTime now = start;
    for (int event = 0; event < 3000; ++event) {
        const int kind = pick(0, 19);
        if (kind == 0 && !copies.isEmpty()) {
            const QString released = copies.takeAt(pick(0, static_cast<int>(copies.size()) - 1));
            records.held.remove(released);
            seconds.Forget();
            continue;
        }
        // Mostly forward by a part of a second, sometimes back by seconds.
        now = now.addMSecs(kind == 1 ? -1000 * pick(1, 30) : pick(0, 400));
        const QString& prefix = prefixes[pick(0, 1)];
        const QString expected = WalkedIdentifier(records, prefix, now);
        const QString copy = Copy(seconds, records, prefix, now);
        ASSERT_EQ(copy, expected) << "event " << event;
        copies.append(copy);
    }
}

// A thousand copies made at one time try each second once or twice, not
// every second before theirs again.
TEST(IC_FreeSecondsTest, CopiesMadeAtOneTimeTryEachSecondOnce)
{
    const QString prefix = QStringLiteral("MEM::2::ch3::");
    const QDateTime now = QDateTime::fromString(QStringLiteral("2027-01-02T01:02:03"), Qt::ISODate);
    IC_FreeSeconds seconds;
    Records records;
    for (int copy = 0; copy < 1000; ++copy) {
        ASSERT_EQ(Copy(seconds, records, prefix, now), IC_FreeSeconds::Identifier(prefix, now.addSecs(copy)));
    }
    EXPECT_LE(records.asked, 2000);
}

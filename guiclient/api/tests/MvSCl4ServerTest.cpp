#include "ModalAnswer.h"
#include "CyclesLeaveNoTimer.h"
#include "MvSCl4.h"
#include "TestFolder.h"

#include <QFile>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

QByteArray LogOf(const TestFolder& folder)
{
    QFile file(folder.PathOf(QStringLiteral("MvSC_.MvLog")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shows the box of a caught exception and gives its text.

TEST(MvSCl4ServerTest, StatusBeforeTheStartShowsTheMissingSystemConfiguration)
{
    QString shown;
    ModalAnswer::Next([&shown](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr) {
            shown = box->text();
        }
        widget->close();
    });
    EXPECT_EQ(MvSC_Status(0), MVSC_ERR_EXCEPTION);
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("ERR_ID = 0x800a3004\nThe System Configuration isn't initialised.")))
        << shown.toStdString();
}

TEST(MvSCl4ServerTest, ServerAndStatusFunctionsOverTwoCycles)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
        MvSC_Collector* collector = MvSC_StatusCollector();
        ASSERT_NE(collector, nullptr);
        EXPECT_EQ(MvSC_StatusCollector(), collector);
        EXPECT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
        // A second start polls nothing at once.
        EXPECT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
        // Only the in-process server exists: refused, and nothing reported.
        EXPECT_EQ(MvSC_AddServer("bench-host", 0, 1), static_cast<ViStatus>(0x800A5003));
        EXPECT_EQ(MvSC_RestoreServerConnection(), static_cast<ViStatus>(0x800A3047));
        EXPECT_EQ(MvSC_Status(0), MVSC_SUCCESS);
        EXPECT_EQ(MvSC_Status(0x11), MVSC_SUCCESS);
        EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
        const QByteArray log = LogOf(folder);
        EXPECT_TRUE(log.contains("*** Setup Manager status ***")) << cycle;
        EXPECT_TRUE(log.contains("Selected uids count = ")) << cycle;
        EXPECT_FALSE(log.contains("bench-host")) << cycle;
    }
}

// The poll's single-shot timers are objects of the thread's event
// dispatcher until they fire: a host that starts and ends the library
// without running its event loop between would keep one per cycle.
TEST(MvSCl4ServerTest, CyclesWithALocalServerLeaveNoPollTimerBehind)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    const auto cycle = [&base] {
        ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
        ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
        ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    };
    // The first cycle makes the in-process server, which lives on.
    ExpectCyclesLeaveNoTimer(cycle);
}

} // namespace

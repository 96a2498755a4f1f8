#include "ModalAnswer.h"
#include "MvSCl4.h"
#include "TestFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

namespace {

TEST(MvSCl4WindowTest, TheModuleVersionsWidgetIsKeptUntilItsParentGoes)
{
    auto parent = std::make_unique<QWidget>();
    QWidget other;
    QWidget* widget = MvSC_InstantiateModulesVersionsWidget(parent.get(), "Viewer", "1.0", "libMvSCl4.so,,");
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(MvSC_InstantiateModulesVersionsWidget(&other, "x", "y", ""), widget);
    EXPECT_EQ(widget->parentWidget(), parent.get());
    parent.reset();
    QPointer<QWidget> made = MvSC_InstantiateModulesVersionsWidget(&other, "x", "y", "");
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made->parentWidget(), &other);

    // The report as a modal dialog, deleted when it closes.
    QPointer<QWidget> shown;
    ModalAnswer::Next([&shown](QWidget* modal) {
        shown = modal;
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Module Versions"));
        EXPECT_TRUE(modal->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        modal->close();
    });
    EXPECT_EQ(MvSC_ShowModulesVersions("Viewer", "1.0", "libMvSCl4.so"), MVSC_SUCCESS);
    EXPECT_TRUE(shown.isNull());
}

// The headings are 8-bit texts of the interface, as the dialog of the report
// takes them: the widget shows them so, and its copy carries them so.
TEST(MvSCl4WindowTest, TheModuleVersionsWidgetShowsItsHeadingsAsTheHostWroteThem)
{
    QWidget parent;
    auto* report =
        MvSC_InstantiateModulesVersionsWidget(&parent, "Ger\xE4t \xB5V", "Version \xA9 2", "libMvSCl4.so");
    ASSERT_NE(report, nullptr);
    const QString title = QStringLiteral("Ger\u00E4t \u00B5V");
    EXPECT_EQ(report->findChild<QLabel*>(QStringLiteral("m_appTitle"))->text(), title);
    EXPECT_EQ(report->findChild<QLabel*>(QStringLiteral("m_version"))->text(),
              QStringLiteral("Version \u00A9 2"));
    parent.show();
    report->show();
    QTest::keyClick(report, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(title + QLatin1Char('\n')));
    delete report;
}

TEST(MvSCl4WindowTest, AReportAskedForWhileAModalWindowIsOpenShowsNothing)
{
    ViStatus nested = -7;
    int shown = 0;
    ModalAnswer::Next([&nested, &shown](QWidget* modal) {
        ++shown;
        nested = MvSC_ShowModulesVersions("Viewer", "1.0", "libMvSCl4.so");
        modal->close();
    });
    EXPECT_EQ(MvSC_ShowModulesVersions("Viewer", "1.0", "libMvSCl4.so"), MVSC_SUCCESS);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(nested, MVSC_SUCCESS);
}

TEST(MvSCl4WindowTest, TheExitDeletesTheKeptWidgetOfAStartedLibraryOnly)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    // Not started: the host's widget outlives the exit.
    QPointer<QWidget> kept = MvSC_InstantiateModulesVersionsWidget(nullptr, "Viewer", "1.0", "");
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    ASSERT_FALSE(kept.isNull());
    delete kept.data();

    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    kept = MvSC_InstantiateModulesVersionsWidget(nullptr, "Viewer", "1.0", "");
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_TRUE(kept.isNull());
}

} // namespace

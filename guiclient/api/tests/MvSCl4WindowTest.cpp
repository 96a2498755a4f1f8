#include "ModalAnswer.h"
#include "MvSCl4.h"
#include "TestFolder.h"

#include <QDialog>
#include <QPointer>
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

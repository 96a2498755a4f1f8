#include "ModalAnswer.h"
#include "MvSCl4.h"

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

} // namespace

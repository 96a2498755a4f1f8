#include "MVP_OptionsWidget.h"

#include "MVP_Options.h"
#include "QtPrinters.h"
#include "Z_Property.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PageOptions : public MVP_Options
{
public:
    PageOptions() : MVP_Options(QStringLiteral("MorvaneOptionsPage"), QStringLiteral("MvSCl"))
    {
        AddKey(QStringLiteral("General/Title"), QStringLiteral("Morvane"), UserScope);
        Load();
    }
};

// A page with one editor in each of three boxes, as the GUI client
// library's pages build them.
class TitlePage : public MVP_OptionsWidget
{
public:
    TitlePage(MVP_Options& options, QWidget* parent) : MVP_OptionsWidget(parent), m_options(options)
    {
        AddGroupBox(QStringLiteral("Names"));
        AddGroupBox(QStringLiteral("Colours"));
        title = new QLineEdit(this);
        AddWidget(title, 0, 0);
        AddRowWidget(title);
        slot_languageChange();
    }

    void LoadValues() override
    {
        ++loads;
        title->setText(m_options.Value(QStringLiteral("General/Title")).toString());
    }
    void slot_apply() override { m_options.SetValue(QStringLiteral("General/Title"), title->text()); }
    void slot_languageChange() override { setWindowTitle(QStringLiteral("General")); }

    QLineEdit* title;
    int loads = 0;

private:
    MVP_Options& m_options;
};

} // namespace

TEST(MVP_OptionsWidgetTest, BoxesAreNumberedAndStretchTheRowBelow)
{
    PageOptions options;
    TitlePage page(options, nullptr);
    EXPECT_EQ(page.windowFlags(), QWidget().windowFlags());
    EXPECT_EQ(page.MainLayout()->contentsMargins(), QMargins(11, 11, 11, 11));
    EXPECT_EQ(page.MainLayout()->rowStretch(1), 10);
    EXPECT_EQ(page.MainLayout()->rowStretch(2), 10);
    EXPECT_EQ(page.MainLayout()->rowStretch(3), 0);
    page.AddGroupBox(QStringLiteral("Third"));
    EXPECT_EQ(page.MainLayout()->rowStretch(3), 10);
    QGroupBox* first = page.GroupBox(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title(), QStringLiteral("Names"));
    EXPECT_TRUE(first->isFlat());
    EXPECT_EQ(first->alignment(), Qt::AlignHCenter);
    EXPECT_EQ(first->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(page.GroupBox(2)->title(), QStringLiteral("Third"));
    EXPECT_EQ(page.GroupBox(-1), page.GroupBox(2));
}

// The editor added after two boxes with box -1 lies in box 1; a widget for
// a box never made is not placed.
TEST(MVP_OptionsWidgetTest, WidgetsGoIntoTheNamedOrLastBox)
{
    PageOptions options;
    TitlePage page(options, nullptr);
    EXPECT_EQ(page.title->parentWidget(), page.GroupBox(1));
    auto* label = new QLabel(QStringLiteral("first"), &page);
    page.AddWidget(label, 1, 0, 1, 2, Qt::AlignLeft, 0);
    EXPECT_EQ(label->parentWidget(), page.GroupBox(0));
    auto* stray = new QLabel(QStringLiteral("stray"), &page);
    page.AddWidget(stray, 0, 0, Qt::Alignment(), 7);
    EXPECT_EQ(stray->parentWidget(), &page);
    page.SetColumnStretch(1, 3, 0);
    page.SetRowStretch(0, 2);
    EXPECT_EQ(static_cast<QGridLayout*>(page.GroupBox(0)->layout())->columnStretch(1), 3);
    EXPECT_EQ(static_cast<QGridLayout*>(page.GroupBox(1)->layout())->rowStretch(0), 2);
    page.SetRowStretch(0, 2, 7);
}

TEST(MVP_OptionsWidgetTest, RowWidgetsAnswerFromOne)
{
    PageOptions options;
    TitlePage page(options, nullptr);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.slot_showHideWidget(0, false);
    page.slot_showHideWidget(2, false);
    EXPECT_TRUE(page.title->isVisible());
    page.slot_showHideWidget(1, false);
    EXPECT_FALSE(page.title->isVisible());
    page.slot_showHideWidget(1, true);
    EXPECT_TRUE(page.title->isVisible());
    Z_Property settings(Z_String("settings"));
    page.slot_settings(settings);
}

// A page may delete a box or a recorded widget of its own before it goes
// itself: the box then takes no widgets, and the widget's number shows or
// hides nothing.
TEST(MVP_OptionsWidgetTest, DeletedBoxesAndRowWidgetsAreLeftAlone)
{
    PageOptions options;
    TitlePage page(options, nullptr);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    delete page.title;
    page.slot_showHideWidget(1, false);
    page.slot_showHideWidget(1, true);
    delete page.GroupBox(1);
    EXPECT_EQ(page.GroupBox(1), nullptr);
    EXPECT_EQ(page.GroupBox(-1), nullptr);
    auto* label = new QLabel(QStringLiteral("late"), &page);
    page.AddWidget(label, 0, 0);
    page.SetRowStretch(0, 2);
    page.SetColumnStretch(0, 2, 1);
    EXPECT_EQ(label->parentWidget(), &page);
    EXPECT_NE(page.GroupBox(0), nullptr);
}

// The values load on the first show only: switching tabs keeps what the
// user typed; applying writes it into the store.
TEST(MVP_OptionsWidgetTest, LoadsOnceAndAppliesIntoTheStore)
{
    PageOptions options;
    QTabWidget dialog;
    auto* page = new TitlePage(options, nullptr);
    dialog.addTab(new QWidget, QStringLiteral("Other"));
    dialog.addTab(page, QStringLiteral("General"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(page->loads, 0);
    EXPECT_FALSE(page->ValuesLoaded());
    dialog.setCurrentIndex(1);
    EXPECT_EQ(page->loads, 1);
    EXPECT_EQ(page->title->text(), QStringLiteral("Morvane"));
    page->title->setText(QStringLiteral("Typed"));
    dialog.setCurrentIndex(0);
    dialog.setCurrentIndex(1);
    EXPECT_EQ(page->loads, 1);
    EXPECT_EQ(page->title->text(), QStringLiteral("Typed"));
    page->slot_apply();
    EXPECT_EQ(options.Value(QStringLiteral("General/Title")).toString(), QStringLiteral("Typed"));
    // The store lives as long as the process: a repeated run starts again
    // from the default.
    options.SetValue(QStringLiteral("General/Title"), QStringLiteral("Morvane"));
}

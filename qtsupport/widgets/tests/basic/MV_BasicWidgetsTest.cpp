#include "MV_CheckBox.h"
#include "MV_HBox.h"
#include "MV_Label.h"
#include "MV_ProgressBar.h"
#include "MV_PushButton.h"
#include "MV_SetBoldFont.h"
#include "MV_TabWidget.h"
#include "MV_ToolButton.h"
#include "MV_VBox.h"

#include "QtPrinters.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

QSize TextHint(const QWidget& widget, const QString& text, int margin)
{
    const QFontMetrics metrics(widget.font());
    return QSize(metrics.horizontalAdvance(text) + margin, metrics.height() + 10);
}

} // namespace

TEST(MV_BasicWidgetsTest, SizeHintsFollowTheTextWhenAsked)
{
    MV_PushButton button;
    EXPECT_EQ(button.text(), QStringLiteral("OK"));
    EXPECT_FALSE(button.SizeHintFollowText());
    EXPECT_EQ(button.sizeHint(), QPushButton(QStringLiteral("OK")).sizeHint());
    button.setProperty("sizeHintFollowText", true);
    EXPECT_EQ(button.sizeHint(), TextHint(button, QStringLiteral("OK"), 10));

    MV_CheckBox box(QStringLiteral("Averaging"));
    EXPECT_TRUE(box.SizeHintFollowText());
    EXPECT_EQ(box.sizeHint(), TextHint(box, QStringLiteral("Averaging"), 30));
    box.SetSizeHintFollowText(false);
    EXPECT_EQ(box.sizeHint(), QCheckBox(QStringLiteral("Averaging")).sizeHint());

    MV_Label label(QStringLiteral("Full scale"));
    EXPECT_EQ(label.objectName(), QStringLiteral("mv_label"));
    EXPECT_FALSE(label.property("sizeHintFollowText").toBool());
    EXPECT_EQ(label.sizeHint(), QLabel(QStringLiteral("Full scale")).sizeHint());
    label.setProperty("sizeHintFollowText", true);
    EXPECT_EQ(label.sizeHint(), TextHint(label, QStringLiteral("Full scale"), 10));
}

TEST(MV_BasicWidgetsTest, TabsAreFoundByLabel)
{
    MV_TabWidget tabs(nullptr, "tabs");
    EXPECT_EQ(tabs.objectName(), QStringLiteral("tabs"));
    tabs.addTab(new QWidget, QStringLiteral("Channels"));
    tabs.addTab(new QWidget, QStringLiteral("Trigger"));
    tabs.addTab(new QWidget, QStringLiteral("Trigger"));
    tabs.SetCurrentTab(QStringLiteral("Trigger"));
    EXPECT_EQ(tabs.currentIndex(), 1);
    tabs.SetCurrentTab(QStringLiteral("Memory"));
    EXPECT_EQ(tabs.currentIndex(), 1);
    tabs.SetCurrentTab(QStringLiteral("Channels"));
    EXPECT_EQ(tabs.currentIndex(), 0);
}

// Fills, flips at the end without moving, empties, flips back.
TEST(MV_BasicWidgetsTest, BusyBarRunsBackAndForth)
{
    MV_ProgressBar bar;
    EXPECT_EQ(bar.ChunksColor(), QColor(78, 84, 86));
    bar.setProperty("chunksColor", QColor(Qt::red));
    EXPECT_EQ(bar.ChunksColor(), QColor(Qt::red));
    EXPECT_EQ(bar.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(Qt::red));

    bar.setRange(0, 2);
    bar.setValue(0);
    bar.SetBusyMode(true);
    std::vector<std::pair<int, bool>> steps;
    for (int step = 0; step < 6; ++step) {
        bar.BusyStep();
        steps.emplace_back(bar.value(), bar.invertedAppearance());
    }
    const std::vector<std::pair<int, bool>> expected = {{1, false}, {2, false}, {2, true},
                                                        {1, true},  {0, true},  {0, false}};
    EXPECT_EQ(steps, expected);

    bar.SetBusyMode(false);
    bar.BusyStep();
    EXPECT_EQ(bar.value(), 1);
}

// A bar reset on its way back (it then holds one below the minimum) turns
// there and runs again, instead of standing still at every later step.
TEST(MV_BasicWidgetsTest, BusyBarRunsAgainAfterAResetOnItsWayBack)
{
    MV_ProgressBar bar;
    bar.setRange(0, 2);
    bar.setValue(2);
    bar.SetBusyMode(true);
    bar.BusyStep();
    bar.BusyStep();
    ASSERT_EQ(bar.value(), 1);
    ASSERT_TRUE(bar.invertedAppearance());
    bar.reset();
    std::vector<std::pair<int, bool>> steps;
    for (int step = 0; step < 4; ++step) {
        bar.BusyStep();
        steps.emplace_back(bar.value(), bar.invertedAppearance());
    }
    const std::vector<std::pair<int, bool>> expected = {{-1, false}, {0, false}, {1, false}, {2, false}};
    EXPECT_EQ(steps, expected);
}

// A step up from the largest int has nowhere to go: the bar keeps its
// value, on a bar up to that number and on one of Qt's range [0, 0], which
// takes any value.
TEST(MV_BasicWidgetsTest, BusyStepFromTheLargestValueKeepsIt)
{
    constexpr int largest = std::numeric_limits<int>::max();
    const struct
    {
        bool busy;
        int maximum;
    } cases[] = {{false, largest}, {false, 0}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "busy " << c.busy << ", maximum " << c.maximum);
        MV_ProgressBar bar;
        bar.setRange(0, c.maximum);
        bar.setValue(largest);
        ASSERT_EQ(bar.value(), largest);
        bar.SetBusyMode(c.busy);
        bar.BusyStep();
        EXPECT_EQ(bar.value(), largest);
    }
}

TEST(MV_BasicWidgetsTest, BoxesButtonsAndBoldText)
{
    MV_HBox row;
    auto* first = new QWidget;
    row.AddWidget(first);
    ASSERT_NE(qobject_cast<QHBoxLayout*>(row.layout()), nullptr);
    EXPECT_EQ(row.layout()->indexOf(first), 0);
    EXPECT_EQ(first->parentWidget(), &row);
    MV_VBox column;
    column.AddWidget(new QWidget);
    ASSERT_NE(qobject_cast<QVBoxLayout*>(column.layout()), nullptr);
    EXPECT_EQ(column.layout()->count(), 1);

    MV_ToolButton tool;
    tool.setText(QStringLiteral("Run"));
    QSignalSpy texts(&tool, &MV_ToolButton::sig_clickedWithText);
    tool.click();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.first().first().toString(), QStringLiteral("Run"));

    MV_SetBoldFont(&tool, true);
    EXPECT_EQ(tool.font().weight(), QFont::Bold);
    MV_SetBoldFont(&tool, false);
    EXPECT_EQ(tool.font().weight(), QFont::Normal);
    MV_SetBoldFont(nullptr, true);
}

#include "MV_ComboBox.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Counts the Enter key presses a widget receives.
class EnterCounter : public QObject
{
public:
    int count = 0;
    QString lastText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter) {
            ++count;
            lastText = static_cast<QKeyEvent*>(event)->text();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST(MV_ComboBoxTest, SelectsItemsByText)
{
    MV_ComboBox combo;
    EXPECT_EQ(combo.objectName(), QStringLiteral("MV_ComboBox"));
    combo.addItems({QStringLiteral("lin1"), QStringLiteral("lin2"), QStringLiteral("log1")});
    EXPECT_EQ(combo.SetCurrentText(QStringLiteral("log1")), 2);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.SetCurrentText(QStringLiteral("log2")), -1);
    EXPECT_EQ(combo.SetCurrentText(QStringLiteral("LIN2")), -1);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.SetCurrentText(QStringLiteral("LIN2"), Qt::MatchFixedString), 1);

    combo.SetItemEnabled(0, false);
    EXPECT_FALSE(combo.IsItemEnabled(0));
    EXPECT_TRUE(combo.IsItemEnabled(1));
    EXPECT_FALSE(combo.IsItemEnabled(7));
}

// In validation mode each change of the current item is confirmed by one
// Enter key press that carries the item's text; switching the mode on again
// does not double it.
TEST(MV_ComboBoxTest, ValidationModeConfirmsChoices)
{
    MV_ComboBox combo;
    combo.addItems({QStringLiteral("1 V"), QStringLiteral("2 V"), QStringLiteral("5 V")});
    EnterCounter enters;
    combo.installEventFilter(&enters);

    combo.setCurrentIndex(1);
    EXPECT_EQ(enters.count, 0);

    EXPECT_TRUE(combo.SetValidationMode(true));
    EXPECT_TRUE(combo.SetValidationMode(true));
    EXPECT_TRUE(combo.ValidationMode());
    combo.setCurrentIndex(2);
    EXPECT_EQ(enters.count, 1);
    EXPECT_EQ(enters.lastText, QStringLiteral("5 V"));

    EXPECT_TRUE(combo.SetValidationMode(false));
    EXPECT_FALSE(combo.SetValidationMode(false));
    combo.setCurrentIndex(0);
    EXPECT_EQ(enters.count, 1);
}

#include "MVP_DoubleLineEditProperties.h"
#include "MVP_IntLineEditProperties.h"

#include "MV_ComboBox.h"
#include "MV_DoubleEditor.h"
#include "MV_IntEditor.h"
#include "MV_SBProgress.h"
#include "MV_X11Test.h"
#include "QtPrinters.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QList<int> IntValues(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& arguments : spy) {
        values.append(arguments.first().toInt());
    }
    return values;
}

} // namespace

// On X11 a line edit deletes the character right of the cursor on Ctrl+D;
// the numeric field takes Ctrl+D and Ctrl+P first, so no edited value is
// announced or becomes the previous one.
TEST_F(MV_X11Test, DefaultAndPreviousKeysOnTheX11KeyMap)
{
    QLineEdit plain(QStringLiteral("abc"));
    plain.setCursorPosition(0);
    QTest::keyClick(&plain, Qt::Key_D, Qt::ControlModifier);
    if (plain.text() != QLatin1String("bc")) {
        GTEST_SKIP() << "the platform does not bind Ctrl+D to deleting";
    }

    MV_IntLineEdit field({MV_IntRange(0, 1000, 0)}, 20, nullptr);
    field.Validator()->SetUnit(QStringLiteral("V"));
    field.SetDefaultValue(5);
    field.setValue(10, false);
    field.setValue(20, false);
    field.setCursorPosition(0);
    QSignalSpy values(&field, &MV_IntLineEdit::sig_newValue);
    QTest::keyClick(&field, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(field.Value(), 5);
    EXPECT_EQ(field.PreviousValue(), 20);
    QTest::keyClick(&field, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(IntValues(values), (QList<int>{5, 20, 5}));
    EXPECT_EQ(field.text(), QStringLiteral("5 V"));
}

// The strip of a value halfway through its sub-range is orange over its
// left half.
TEST_F(MV_X11Test, StripIsOrangeToHalfway)
{
    MV_IntEditor editor(MV_NumericEditorBase::SpinBox, {MV_IntRange(0, 10, 1)}, 5, nullptr);
    editor.resize(240, 60);
    Screenshot(editor, QStringLiteral("spinbox-editor"));
    const MV_SBProgress* strip = editor.progress();
    const QImage picture = const_cast<MV_SBProgress*>(strip)->grab().toImage();
    const int inner = strip->InnerWidth();
    EXPECT_NEAR(strip->FillWidth(), inner / 2.0, 1.0);
    const QColor orange(255, 135, 12);
    const int middle = strip->height() / 2;
    EXPECT_EQ(picture.pixelColor(2, middle), orange);
    EXPECT_EQ(picture.pixelColor(inner / 4, middle), orange);
    EXPECT_EQ(picture.pixelColor(inner / 2 - 2, middle), orange);
    EXPECT_NE(picture.pixelColor(inner / 2 + 3, middle), orange);
    EXPECT_NE(picture.pixelColor(inner * 3 / 4, middle), orange);
}

TEST_F(MV_X11Test, ScreenshotsForAPerson)
{
    MV_DoubleEditor combo(MV_NumericEditorBase::ComboBox, {MV_DoubleRange(0.0, 10.0, 0.5)}, 2.0, nullptr);
    combo.lineEdit()->Validator()->SetUnit(QStringLiteral("V"));
    combo.lineEdit()->Validator()->SetNumberFormat(5);
    combo.lineEdit()->setValue(2.0, false);
    combo.SetValueList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")});
    combo.resize(160, 30);
    Screenshot(combo, QStringLiteral("combo-editor"));
    EXPECT_EQ(combo.comboBox()->currentText(), QStringLiteral("2 V"));

    MV_IntLineEdit integer({MV_IntRange(-100, 0, 5), MV_IntRange(0, 1000, 10)}, 42, nullptr);
    integer.setObjectName(QStringLiteral("Offset"));
    integer.Validator()->SetUnit(QStringLiteral("mV"));
    MVP_IntLineEditProperties integerDialog(integer, true, nullptr);
    Screenshot(integerDialog, QStringLiteral("integer-properties"));

    MV_DoubleLineEdit real({MV_DoubleRange(0.0, 1.0, 0.0)}, 0.25, nullptr);
    real.setObjectName(QStringLiteral("Delay"));
    real.Validator()->SetUnit(QStringLiteral("s"));
    real.Validator()->SetNumberFormat(5);
    MVP_DoubleLineEditProperties realDialog(real, nullptr);
    Screenshot(realDialog, QStringLiteral("real-properties"));
}

#include "MV_DoubleLineEdit.h"
#include "MV_IntLineEdit.h"

#include "QtPrinters.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

// A value typed into the gap between sub-ranges stays (the base range
// spans both); the sub-range ahead of it becomes the current one.
TEST(MV_LineEditRangeTest, ValueInAGap)
{
    MV_IntLineEdit field({MV_IntRange(0, 10, 1), MV_IntRange(20, 30, 2)}, 5, nullptr);
    ASSERT_NE(field.CurrentRange(), nullptr);
    EXPECT_EQ(*field.CurrentRange(), MV_IntRange(0, 10, 1));
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("15"));
    EXPECT_EQ(field.Value(), 15);
    EXPECT_EQ(*field.CurrentRange(), MV_IntRange(20, 30, 2));
    field.setValue(-5, false);
    EXPECT_EQ(field.Value(), 0);
    EXPECT_EQ(*field.CurrentRange(), MV_IntRange(0, 10, 1));
}

// A list may run downwards, as the interval ranges inverted from a scope's
// rate ranges do. A value outside every sub-range takes the same sub-range
// in either order: the lowest below them all, the highest above them all
// and in a gap.
TEST(MV_LineEditRangeTest, OutsideTheSubRangesInEitherOrder)
{
    const MV_DoubleRange low(1e-9, 1e-6, 1e-9);
    const MV_DoubleRange middle(1e-6, 1e-4, 1e-6);
    const MV_DoubleRange high(1e-3, 1.0, 1e-3);
    struct Case
    {
        double value;
        MV_DoubleRange current;
    };
    const Case cases[] = {{5.0, high}, {1e-12, low}, {5e-4, high}, {5e-7, low}, {5e-5, middle}};
    const QList<MV_DoubleRange> upwards = {low, middle, high};
    QList<MV_DoubleRange> downwards = upwards;
    std::reverse(downwards.begin(), downwards.end());
    for (const QList<MV_DoubleRange>& list : {upwards, downwards}) {
        MV_DoubleValidator model;
        model.SetRanges(list);
        for (const Case& c : cases) {
            const bool descending = list.first() == high;
            MV_DoubleLineEdit built(list, c.value, nullptr);
            ASSERT_NE(built.CurrentRange(), nullptr);
            EXPECT_EQ(*built.CurrentRange(), c.current)
                << c.value << (descending ? " downwards" : " upwards");
            // A field given the validator keeps its value, also outside.
            MV_DoubleLineEdit given({MV_DoubleRange(-10.0, 10.0, 0.0)}, c.value, nullptr);
            given.setRange(model);
            ASSERT_NE(given.CurrentRange(), nullptr);
            EXPECT_EQ(given.Value(), c.value);
            EXPECT_EQ(*given.CurrentRange(), c.current)
                << c.value << (descending ? " downwards" : " upwards");
        }
    }
}

// The current sub-range follows every list the validator is given, also
// one with the same bounds, and also when it is replaced on the validator
// itself.
TEST(MV_LineEditRangeTest, CurrentRangeFollowsTheValidatorsList)
{
    MV_DoubleLineEdit field({MV_DoubleRange(0.0, 10.0, 1.0)}, 5.0, nullptr);
    field.Validator()->SetRanges({MV_DoubleRange(0.0, 4.0, 0.5), MV_DoubleRange(4.0, 10.0, 2.0)});
    ASSERT_NE(field.CurrentRange(), nullptr);
    EXPECT_EQ(*field.CurrentRange(), MV_DoubleRange(4.0, 10.0, 2.0));
    field.Validator()->setRange(0.0, 10.0, 3);
    EXPECT_EQ(*field.CurrentRange(), MV_DoubleRange(0.0, 10.0, 3.0));

    MV_DoubleValidator model;
    model.SetRanges({MV_DoubleRange(-1.0, 1.0, 0.1), MV_DoubleRange(1.0, 100.0, 1.0)});
    field.setRange(model);
    EXPECT_EQ(*field.CurrentRange(), MV_DoubleRange(1.0, 100.0, 1.0));
    EXPECT_EQ(field.text(), QStringLiteral("5.000e+00 "));
    EXPECT_NE(field.Validator(), &model);
    EXPECT_EQ(field.Validator()->parent(), &field);
}

// A validator without sub-ranges is discarded with "No range.": thrown to
// the caller of setRange, caught where a signal meets it; the field goes
// on without validator, and its slots do nothing.
TEST(MV_LineEditRangeTest, NoRange)
{
    MV_IntLineEdit field({MV_IntRange(0, 10, 1)}, 5, nullptr);
    MV_IntValidator empty;
    empty.SetRanges({});
    try {
        field.setRange(empty);
        FAIL() << "a validator without sub-ranges was installed";
    } catch (const Z_Exception& error) {
        EXPECT_EQ(error.ErrorCode(), 0x800A9001u);
        EXPECT_EQ(error.ErrorMessage(), Z_String("No range.\nPlease report this error to Vornell Support."));
    }
    EXPECT_EQ(field.Validator(), nullptr);
    EXPECT_EQ(field.validator(), nullptr);
    EXPECT_EQ(field.CurrentRange(), nullptr);
    EXPECT_EQ(field.ToolTipText(), QString());

    MV_IntLineEdit other({MV_IntRange(0, 10, 1)}, 5, nullptr);
    other.Validator()->SetRanges({});
    EXPECT_EQ(other.Validator(), nullptr);
    QSignalSpy values(&other, &MV_IntLineEdit::sig_newValue);
    QTest::keyClick(&other, Qt::Key_Up);
    EXPECT_EQ(other.Value(), 5);
    QTest::keyClick(&other, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(values.size(), 1);
    EXPECT_EQ(other.Value(), 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MV_LineEditRangeTest, SettingValues)
{
    MV_IntLineEdit field({MV_IntRange(-100, 100, 0)}, 7, nullptr);
    QSignalSpy values(&field, &MV_IntLineEdit::sig_newValue);
    field.setValue(7, true);
    EXPECT_EQ(values.size(), 1);
    field.setValue(8, false);
    EXPECT_EQ(values.size(), 1);
    EXPECT_EQ(field.PreviousValue(), 7);
    field.SetValueFromText(QStringLiteral("8 V"), true);
    EXPECT_EQ(values.size(), 1);
    field.SetValueFromText(QStringLiteral("-2.9"), true);
    EXPECT_EQ(field.Value(), -2);
    EXPECT_EQ(values.size(), 2);
    field.slot_setAndValidateTextValue(QStringLiteral("1k"));
    EXPECT_EQ(field.Value(), 100);
    EXPECT_EQ(values.size(), 3);
    field.slot_setAndValidateTextValue(QStringLiteral("100"));
    EXPECT_EQ(values.size(), 3);
    EXPECT_FALSE(field.StoreValue(100));
    EXPECT_TRUE(field.StoreValue(3));
    EXPECT_EQ(field.PreviousValue(), 100);

    // The parent-only field: value 0 over the whole range.
    MV_DoubleLineEdit real;
    EXPECT_EQ(real.Value(), 0.0);
    EXPECT_EQ(real.text(), QStringLiteral("0.000e+00 "));
    ASSERT_NE(real.CurrentRange(), nullptr);
    EXPECT_EQ(*real.CurrentRange(), MV_DoubleRange());
    EXPECT_EQ(real.alignment(), Qt::AlignHCenter);
}

TEST(MV_LineEditRangeTest, PropertiesWithTheDefaultValue)
{
    const std::unique_ptr<Z_Property> tree = Z_Property::FromText(
        "[field=[numberFormat=5][precision=4][unit='s'][defaultValue=0.25][steps=[smallStepType='log1']]]");
    MV_DoubleLineEdit field({MV_DoubleRange(0.0, 1.0, 0.0)}, 0.5, tree.get());
    EXPECT_EQ(field.DefaultValue(), 0.25);
    EXPECT_EQ(field.Validator()->Unit(), QStringLiteral("s"));
    EXPECT_EQ(field.text(), QStringLiteral("500 ms"));

    Z_Property written("field");
    field.WriteProperty(written);
    EXPECT_EQ(written.ValueAsReal(0.0, "defaultValue", 1), 0.25);
    MV_DoubleLineEdit copy;
    copy.ReadProperty(&written);
    EXPECT_EQ(copy.DefaultValue(), 0.25);
    EXPECT_EQ(copy.Validator()->StepType(false), QStringLiteral("log1"));
    copy.ReadProperty(nullptr);
    EXPECT_EQ(copy.DefaultValue(), 0.0);
    EXPECT_EQ(copy.Validator()->Unit(), QStringLiteral("s"));

    // A text where a number belongs throws and changes nothing.
    const std::unique_ptr<Z_Property> wrong = Z_Property::FromText("[field=[unit='V'][defaultValue='none']]");
    field.SetDefaultValue(0.75);
    EXPECT_THROW(field.ReadProperty(wrong.get()), Z_Exception);
    EXPECT_EQ(field.DefaultValue(), 0.75);
    EXPECT_EQ(field.Validator()->Unit(), QStringLiteral("s"));
    EXPECT_THROW(MV_IntLineEdit({}, 0, wrong.get()), Z_Exception);
}

// A NaN compares false with both limits, so nothing clamps it: whether it
// comes as a text, as a value, or as the default or the step a property
// tree holds, the field keeps the value it had and sends only that one on.
TEST(MV_LineEditRangeTest, NotANumberLeavesTheValue)
{
    const std::unique_ptr<Z_Property> tree =
        Z_Property::FromText("[field=[unit='V'][defaultValue=nan][steps=[smallStepDefault=nan]]]");
    ASSERT_NE(tree, nullptr);
    struct Case
    {
        const char* what;
        std::function<void(MV_DoubleLineEdit&)> act;
    };
    const Case cases[] = {
        {"text nan", [](MV_DoubleLineEdit& f) { f.SetValueFromText(QStringLiteral("nan"), true); }},
        {"text -NaN V", [](MV_DoubleLineEdit& f) { f.SetValueFromText(QStringLiteral("-NaN V"), true); }},
        {"checked text", [](MV_DoubleLineEdit& f) { f.slot_setAndValidateTextValue(QStringLiteral("nan")); }},
        {"value", [](MV_DoubleLineEdit& f) { f.setValue(std::numeric_limits<double>::quiet_NaN(), true); }},
        {"default", [](MV_DoubleLineEdit& f) { QMetaObject::invokeMethod(&f, "slot_defaultValue"); }},
        {"step up", [](MV_DoubleLineEdit& f) { QMetaObject::invokeMethod(&f, "slot_smallStepUp"); }},
        {"step down", [](MV_DoubleLineEdit& f) { QMetaObject::invokeMethod(&f, "slot_smallStepDown"); }},
    };
    for (const Case& c : cases) {
        MV_DoubleLineEdit field({MV_DoubleRange(-10.0, 10.0, 0.0)}, 2.5, tree.get());
        ASSERT_TRUE(std::isnan(field.DefaultValue()));
        QSignalSpy sent(&field, &MV_DoubleLineEdit::sig_newValue);
        c.act(field);
        EXPECT_EQ(field.Value(), 2.5) << c.what;
        EXPECT_EQ(field.text(), field.Validator()->FormatValue(2.5)) << c.what;
        for (const QList<QVariant>& arguments : sent) {
            EXPECT_EQ(arguments.first().toDouble(), 2.5) << c.what;
        }
    }
}

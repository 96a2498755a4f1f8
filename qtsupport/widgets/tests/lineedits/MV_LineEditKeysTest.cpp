#include "MV_DoubleLineEdit.h"
#include "MV_IntLineEdit.h"

#include "QtPrinters.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

namespace {

constexpr int intMaximum = std::numeric_limits<int>::max();

QList<int> IntValues(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& arguments : spy) {
        values.append(arguments.first().toInt());
    }
    return values;
}

// An integer field with unit 'V' over [0, 1000], small steps of 1 and big
// ones by the 1-2-5 progression.
std::unique_ptr<MV_IntLineEdit> VoltField(int value)
{
    auto field =
        std::make_unique<MV_IntLineEdit>(QList<MV_IntRange>{MV_IntRange(0, 1000, 0)}, value, nullptr);
    field->Validator()->SetUnit(QStringLiteral("V"));
    field->setValue(value, false);
    return field;
}

// A field standing at a value whose text it shows: the text is final, and
// Enter ends the edit on it, leaving the value and recording no clamp.
template <typename Field, typename Value>
void ExpectEnterEndsTheEditOn(Field& field, Value value, const char* shown)
{
    field.setValue(value, false);
    ASSERT_EQ(field.text(), QString::fromLatin1(shown));
    EXPECT_TRUE(field.hasAcceptableInput());
    QSignalSpy finished(&field, &QLineEdit::editingFinished);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(field.text(), QString::fromLatin1(shown));
    EXPECT_EQ(field.Value(), value);
    EXPECT_FALSE(field.Validator()->Coerced());
}

} // namespace

// Each key is a value at once, and the field keeps what was typed.
TEST(MV_LineEditKeysTest, TypingSetsTheValueAtEachKey)
{
    const auto field = VoltField(0);
    QSignalSpy values(field.get(), &MV_IntLineEdit::sig_newValue);
    field->selectAll();
    EXPECT_EQ(field->selectedText(), QStringLiteral("0"));
    QTest::keyClicks(field.get(), QStringLiteral("12"));
    EXPECT_EQ(IntValues(values), (QList<int>{1, 12}));
    EXPECT_EQ(field->text(), QStringLiteral("12 V"));
    EXPECT_EQ(field->Value(), 12);
    EXPECT_EQ(field->cursorPosition(), 2);

    // A prefix typed behind the number is a factor the base range judges.
    QTest::keyClick(field.get(), Qt::Key_K);
    EXPECT_EQ(field->Value(), 12);
    field->Validator()->setRange(0, 100000);
    QTest::keyClick(field.get(), Qt::Key_K);
    EXPECT_EQ(field->Value(), 12000);
    EXPECT_EQ(field->text(), QStringLiteral("12 kV"));

    QTest::keyClick(field.get(), Qt::Key_Space);
    EXPECT_EQ(field->text(), QStringLiteral("12 kV"));
}

// An apostrophe, the thousands separator of some locales, is refused: the
// field takes only the digits and holds the number they show.
TEST(MV_LineEditKeysTest, AnApostropheIsNotTyped)
{
    const auto field = VoltField(0);
    field->Validator()->setRange(0, 10000);
    field->selectAll();
    QTest::keyClicks(field.get(), QStringLiteral("1'500"));
    EXPECT_EQ(field->text(), QStringLiteral("1500 V"));
    EXPECT_EQ(field->Value(), 1500);
    QTest::keyClick(field.get(), Qt::Key_Apostrophe);
    EXPECT_EQ(field->text(), QStringLiteral("1500 V"));
    EXPECT_EQ(field->Value(), 1500);
}

// A unit that begins with a prefix letter is the unit, not a factor: typed
// digits are the value the field shows, and steps go on from there.
TEST(MV_LineEditKeysTest, TypingIntoAFieldWhoseUnitBeginsWithAPrefixLetter)
{
    for (const char* unit : {"mV", "m", "pts", "kg"}) {
        MV_IntLineEdit integer(QList<MV_IntRange>{MV_IntRange(0, 100000, 1)}, 0, nullptr);
        integer.Validator()->SetUnit(QString::fromLatin1(unit));
        integer.setValue(0, false);
        QSignalSpy values(&integer, &MV_IntLineEdit::sig_newValue);
        integer.selectAll();
        QTest::keyClicks(&integer, QStringLiteral("42"));
        EXPECT_EQ(IntValues(values), (QList<int>{4, 42})) << unit;
        EXPECT_EQ(integer.Value(), 42) << unit;
        EXPECT_EQ(integer.text(), QStringLiteral("42 %1").arg(QLatin1String(unit)));
        QTest::keyClick(&integer, Qt::Key_Up);
        EXPECT_EQ(integer.Value(), 43) << unit;

        MV_DoubleLineEdit real(QList<MV_DoubleRange>{MV_DoubleRange(0.0, 100000.0, 0.0)}, 0.0, nullptr);
        real.Validator()->SetUnit(QString::fromLatin1(unit));
        real.Validator()->SetNumberFormat(5);
        real.setValue(0.0, false);
        real.selectAll();
        QTest::keyClicks(&real, QStringLiteral("42"));
        EXPECT_DOUBLE_EQ(real.Value(), 42.0) << unit;
        real.SetValueFromText(QStringLiteral("1.5 k%1").arg(QLatin1String(unit)), false);
        EXPECT_DOUBLE_EQ(real.Value(), 1500.0) << unit;
        EXPECT_EQ(real.text(), QStringLiteral("1.5 k%1").arg(QLatin1String(unit)));
    }
}

TEST(MV_LineEditKeysTest, StepKeys)
{
    const auto field = VoltField(150);
    QSignalSpy values(field.get(), &MV_IntLineEdit::sig_newValue);
    QTest::keyClick(field.get(), Qt::Key_Up);
    QTest::keyClick(field.get(), Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(field.get(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(field.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(field.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(IntValues(values), (QList<int>{151, 150, 200, 100, 50}));
    EXPECT_EQ(field->text(), QStringLiteral("50 V"));

    // At the top the value stays and is announced all the same.
    field->setValue(1000, false);
    values.clear();
    QTest::keyClick(field.get(), Qt::Key_Up);
    EXPECT_EQ(IntValues(values), QList<int>{1000});
}

// Steps over the whole 32-bit range do not wrap.
TEST(MV_LineEditKeysTest, UpAtTheLargestIntegerStays)
{
    MV_IntLineEdit field;
    field.setValue(intMaximum, false);
    QSignalSpy values(&field, &MV_IntLineEdit::sig_newValue);
    QTest::keyClick(&field, Qt::Key_Up);
    QTest::keyClick(&field, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(IntValues(values), (QList<int>{intMaximum, intMaximum}));
    field.setValue(std::numeric_limits<int>::min(), false);
    QTest::keyClick(&field, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(field.Value(), std::numeric_limits<int>::min());
}

// Control+D sets the default; Control+P goes back to the previous value,
// and twice returns where it started.
TEST(MV_LineEditKeysTest, DefaultAndPreviousValue)
{
    const auto field = VoltField(10);
    field->SetDefaultValue(5);
    field->setValue(20, false);
    QSignalSpy values(field.get(), &MV_IntLineEdit::sig_newValue);
    QTest::keyClick(field.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(field->Value(), 10);
    QTest::keyClick(field.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(field->Value(), 20);
    QTest::keyClick(field.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(field->Value(), 5);
    EXPECT_EQ(field->PreviousValue(), 20);
    EXPECT_EQ(IntValues(values), (QList<int>{10, 20, 5}));
    EXPECT_EQ(field->text(), QStringLiteral("5 V"));
}

// A listener of the typed value may give the field another one (the
// instrument's own: it refused the value, or took the nearest it can): while
// the user types the field keeps the text typed, but once the edit ends, by
// Enter or by leaving the field, it shows the value it holds, not one that
// was never applied.
TEST(MV_LineEditKeysTest, TheEditEndsOnTheValueAListenerGaveBack)
{
    struct Case
    {
        const char* name;
        std::function<int(int)> instrument;
        bool byEnter;
        int value;
        const char* shown;
    };
    const Case cases[] = {
        {"refused", [](int) { return 2; }, true, 2, "2 V"},
        {"taken even", [](int typed) { return typed / 2 * 2; }, true, 14, "14 V"},
        {"refused, field left", [](int) { return 2; }, false, 2, "2 V"},
        {"taken as typed", [](int typed) { return typed; }, true, 15, "15 V"},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* field = new MV_IntLineEdit({MV_IntRange(0, 1000, 0)}, 2, nullptr, &window);
        field->Validator()->SetUnit(QStringLiteral("V"));
        field->setValue(2, false);
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.name;
        QObject::connect(field, &MV_IntLineEdit::sig_newValue, field, [field, &c](int typed) {
            if (const int taken = c.instrument(typed); taken != typed) {
                field->setValue(taken, false);
            }
        });
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("15"));
        EXPECT_EQ(field->text(), QStringLiteral("15 V")) << c.name;
        if (c.byEnter) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            other->setFocus();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(field->Value(), c.value) << c.name;
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.name;
    }
}

// A listener of a key's outcome may delete the field (a table that closes
// its cell editor once the value is in): the key's handling ends with it.
TEST(MV_LineEditKeysTest, AFieldDeletedByAListenerOfItsKeyEndsTheKey)
{
    struct Case
    {
        const char* what;
        Qt::Key key;
        std::function<void(MV_IntLineEdit*, std::function<void()>)> listen;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return,
         [](MV_IntLineEdit* field, std::function<void()> drop) {
             QObject::connect(field, &QLineEdit::returnPressed, field, drop);
         }},
        {"the end of the edit by Enter", Qt::Key_Enter,
         [](MV_IntLineEdit* field, std::function<void()> drop) {
             QObject::connect(field, &QLineEdit::editingFinished, field, drop);
         }},
        {"the step of Up", Qt::Key_Up,
         [](MV_IntLineEdit* field, std::function<void()> drop) {
             QObject::connect(field, &MV_IntLineEdit::sig_newValue, field, drop);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* field = new MV_IntLineEdit({MV_IntRange(0, 1000, 0)}, 2, nullptr, &window);
        field->setValue(2, false);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        field->selectAll();
        const QPointer<MV_IntLineEdit> guard(field);
        c.listen(field, [field] { delete field; });
        QTest::keyClick(field, c.key);
        EXPECT_TRUE(guard.isNull());
    }
}

// A value a listener gives back while a change is announced (the
// instrument refused the value, or took the nearest it can) is the outcome
// of that change: the previous value stays the one in force before it, not
// the value asked for, which was never applied. Going back to it then
// returns where the change started, and twice comes back again.
TEST(MV_LineEditKeysTest, PreviousValueAfterAValueAListenerGaveBack)
{
    struct Case
    {
        const char* name;
        std::function<int(int)> instrument;
        std::function<void(MV_IntLineEdit&)> change;
        int value;
        int previous;
        int valueBack;
    };
    const auto up = [](MV_IntLineEdit& field) { QTest::keyClick(&field, Qt::Key_Up); };
    const auto toFive = [](int asked) { return (asked + 4) / 5 * 5; };
    const auto notAboveTen = [](int asked) { return std::min(asked, 10); };
    const auto asAsked = [](int asked) { return asked; };
    const Case cases[] = {
        {"step up taken at the next five", toFive, up, 15, 10, 10},
        {"step up refused", notAboveTen, up, 10, 7, 7},
        {"step up taken as asked", asAsked, up, 11, 10, 10},
        {"default taken at the next five", toFive,
         [](MV_IntLineEdit& field) { QTest::keyClick(&field, Qt::Key_D, Qt::ControlModifier); }, 5, 10, 10},
        {"announced value taken at the next five", toFive,
         [](MV_IntLineEdit& field) { field.setValue(12, true); }, 15, 10, 10},
        {"announced value refused", notAboveTen, [](MV_IntLineEdit& field) { field.setValue(12, true); }, 10,
         7, 7},
        {"typed value taken at the next five", toFive,
         [](MV_IntLineEdit& field) {
             field.selectAll();
             QTest::keyClick(&field, Qt::Key_3);
         },
         5, 10, 10},
    };
    for (const Case& c : cases) {
        const auto field = VoltField(7);
        field->SetDefaultValue(3);
        field->setValue(10, false);
        ASSERT_EQ(field->PreviousValue(), 7) << c.name;
        QObject::connect(field.get(), &MV_IntLineEdit::sig_newValue, field.get(), [&field, &c](int asked) {
            if (const int taken = c.instrument(asked); taken != asked) {
                field->setValue(taken, false);
            }
        });
        c.change(*field);
        EXPECT_EQ(field->Value(), c.value) << c.name;
        EXPECT_EQ(field->PreviousValue(), c.previous) << c.name;
        QSignalSpy values(field.get(), &MV_IntLineEdit::sig_newValue);
        QTest::keyClick(field.get(), Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(IntValues(values), QList<int>{c.valueBack}) << c.name;
        EXPECT_EQ(field->Value(), c.valueBack) << c.name;
        QTest::keyClick(field.get(), Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(field->Value(), c.value) << c.name;
    }
}

TEST(MV_LineEditKeysTest, CursorStaysOnTheNumber)
{
    const auto field = VoltField(123);
    field->setCursorPosition(2);
    QTest::keyClick(field.get(), Qt::Key_Right);
    QTest::keyClick(field.get(), Qt::Key_Right);
    EXPECT_EQ(field->cursorPosition(), 3);
    QTest::keyClick(field.get(), Qt::Key_End);
    QTest::keyClick(field.get(), Qt::Key_Right);
    EXPECT_EQ(field->cursorPosition(), 3);

    field->selectAll();
    EXPECT_EQ(field->selectedText(), QStringLiteral("123"));
    field->setSelection(1, 4);
    EXPECT_EQ(field->selectedText(), QStringLiteral("23"));
    field->setSelection(3, 2);
    EXPECT_EQ(field->selectedText(), QStringLiteral("23"));
    // A length that runs to the end of any text is cut at the blank too.
    field->setSelection(1, std::numeric_limits<int>::max());
    EXPECT_EQ(field->selectedText(), QStringLiteral("23"));
    field->setSelection(-2147483640, std::numeric_limits<int>::max());
    EXPECT_EQ(field->selectedText(), QStringLiteral("23"));
    field->setText(QStringLiteral("45 V"));
    EXPECT_EQ(field->cursorPosition(), 2);
}

TEST(MV_LineEditKeysTest, RealFieldTakesPrefixesAsTyped)
{
    MV_DoubleLineEdit field({MV_DoubleRange(-10.0, 10.0, 0.0)}, 0.0, nullptr);
    field.Validator()->SetUnit(QStringLiteral("V"));
    field.Validator()->SetNumberFormat(5);
    QSignalSpy values(&field, &MV_DoubleLineEdit::sig_newValue);
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("1.5m"));
    EXPECT_DOUBLE_EQ(field.Value(), 0.0015);
    EXPECT_EQ(field.text(), QStringLiteral("1.5 mV"));
    ASSERT_FALSE(values.isEmpty());
    EXPECT_DOUBLE_EQ(values.last().first().toDouble(), 0.0015);

    // A comma is refused.
    QTest::keyClick(&field, Qt::Key_Comma);
    EXPECT_EQ(field.text(), QStringLiteral("1.5 mV"));
}

// A prefix typed behind a number gives the number times the prefix, however
// few digits the field's format writes: a text that would round the value
// (or write it as 0) keeps the number as typed, its prefix behind a blank.
TEST(MV_LineEditKeysTest, RealFieldKeepsAPrefixedValueItsFormatWouldRound)
{
    struct Case
    {
        int format;
        int precision;
        const char* typed;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {2, 1, "1.23456m", 1.23456e-3, "1.23456 mV"},
        {2, 1, "2u", 2e-6, "2 \xB5V"},
        {5, 3, "1.23456m", 1.23456e-3, "1.23456 mV"},
        {3, 3, "1.23456m", 1.23456e-3, "1.23456 mV"},
        {5, 3, "1.5m", 1.5e-3, "1.5 mV"},
        {0, 3, "1.5m", 1.5e-3, "1.500e-03 V"},
        {2, 1, "2k", 2000.0, "2000.0 V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MV_DoubleLineEdit field({MV_DoubleRange(-1e4, 1e4, 0.0)}, 0.0, nullptr);
        field.Validator()->SetUnit(QStringLiteral("V"));
        field.Validator()->SetNumberFormat(c.format);
        field.Validator()->SetPrecision(c.precision);
        field.setValue(0.0, false);
        QSignalSpy values(&field, &MV_DoubleLineEdit::sig_newValue);
        field.selectAll();
        QTest::keyClicks(&field, QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(field.Value(), c.value) << c.format;
        ASSERT_FALSE(values.isEmpty());
        EXPECT_DOUBLE_EQ(values.last().first().toDouble(), c.value) << c.format;
        EXPECT_EQ(field.text(), QString::fromLatin1(c.shown)) << c.format;
    }
}

// A number typed past either end of the range is taken clamped at once, and
// when the edit ends (Enter) the field shows the value it holds, not the
// number it refused; a number inside the range keeps the form it was typed
// in. A number past the largest real reads as an infinity and is clamped
// alike; one below the smallest real reads as 0 and keeps its form.
TEST(MV_LineEditKeysTest, RealFieldShowsTheClampedValueWhenTheEditEnds)
{
    struct Case
    {
        const char* typed;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {"5", 1.0, "1.000e+00 s"},
        {"-3", -1.0, "-1.000e+00 s"},
        {"2.5e3", 1.0, "1.000e+00 s"},
        {"0.5", 0.5, "0.5 s"},
        {"-1", -1.0, "-1 s"},
        {"1e400", 1.0, "1.000e+00 s"},
        {"-1e309", -1.0, "-1.000e+00 s"},
        {"1e-400", 0.0, "1e-400 s"},
    };
    for (const Case& c : cases) {
        MV_DoubleLineEdit field({MV_DoubleRange(-1.0, 1.0, 0.0)}, 0.25, nullptr);
        field.Validator()->SetUnit(QStringLiteral("s"));
        field.setValue(0.25, false);
        QSignalSpy values(&field, &MV_DoubleLineEdit::sig_newValue);
        QSignalSpy finished(&field, &QLineEdit::editingFinished);
        field.selectAll();
        QTest::keyClicks(&field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field.Value(), c.value) << c.typed;
        ASSERT_FALSE(values.isEmpty()) << c.typed;
        EXPECT_EQ(values.last().first().toDouble(), c.value) << c.typed;
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_EQ(finished.size(), 1) << c.typed;
        EXPECT_EQ(field.text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(field.Value(), c.value) << c.typed;
        EXPECT_TRUE(field.hasAcceptableInput()) << c.typed;
    }
}

// The repair that ends an edit on a number past the range writes a shorter
// text; the cursor then stands before the unit, so that the next digit goes
// into the number and not behind its blank.
TEST(MV_LineEditKeysTest, TheRepairOnEnterLeavesTheCursorOnTheNumber)
{
    struct Case
    {
        const char* typed;
        const char* repaired;
        const char* next;
        double value;
    };
    const Case cases[] = {
        {"59G", "1 V", "18 V", 1.0},
        {"-7k", "-1 V", "-18 V", -1.0},
        {"1234", "1 V", "18 V", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MV_DoubleLineEdit field({MV_DoubleRange(-1.0, 1.0, 0.0)}, 0.25, nullptr);
        field.Validator()->SetUnit(QStringLiteral("V"));
        field.Validator()->SetNumberFormat(5);
        field.setValue(0.25, false);
        field.selectAll();
        QTest::keyClicks(&field, QString::fromLatin1(c.typed));
        QTest::keyClick(&field, Qt::Key_Return);
        ASSERT_EQ(field.text(), QString::fromLatin1(c.repaired));
        EXPECT_EQ(field.cursorPosition(), field.text().indexOf(QLatin1Char(' ')));
        QTest::keyClick(&field, Qt::Key_8);
        EXPECT_EQ(field.text(), QString::fromLatin1(c.next));
        EXPECT_EQ(field.Value(), c.value);
    }
}

// Every way an edit ends repairs a number past the range as Enter does;
// once the focus is back, the cursor stands before the unit of the shorter
// text and the next digit goes into the number.
TEST(MV_LineEditKeysTest, EveryEndOfTheEditLeavesTheCursorOnTheNumber)
{
    struct Ending
    {
        const char* name;
        std::function<void(QLineEdit& field, QLineEdit& other)> end;
    };
    const Ending endings[] = {
        {"Enter", [](QLineEdit& field, QLineEdit&) { QTest::keyClick(&field, Qt::Key_Return); }},
        {"Tab", [](QLineEdit& field, QLineEdit&) { QTest::keyClick(&field, Qt::Key_Tab); }},
        {"focus elsewhere", [](QLineEdit&, QLineEdit& other) { other.setFocus(); }},
        {"focus cleared", [](QLineEdit& field, QLineEdit&) { field.clearFocus(); }},
    };
    const char* const typed[] = {"59G", "1234"};
    for (const Ending& ending : endings) {
        for (const char* text : typed) {
            SCOPED_TRACE(std::string(ending.name) + " after " + text);
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            auto* field = new MV_DoubleLineEdit({MV_DoubleRange(-1.0, 1.0, 0.0)}, 0.25, nullptr);
            field->Validator()->SetUnit(QStringLiteral("V"));
            field->Validator()->SetNumberFormat(5);
            field->setValue(0.25, false);
            auto* other = new QLineEdit;
            layout->addWidget(field);
            layout->addWidget(other);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QString::fromLatin1(text));
            ending.end(*field, *other);
            ASSERT_EQ(field->text(), QStringLiteral("1 V"));
            EXPECT_EQ(field->cursorPosition(), 1);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_8);
            EXPECT_EQ(field->text(), QStringLiteral("18 V"));
            EXPECT_EQ(field->Value(), 1.0);
        }
    }
}

// A prefixed text is judged by the value it reads as, not by its digits
// alone: '500 mV' lies inside [-1 V, 1 V] though 500 does not, so such a
// text is final, Enter ends the edit on it and keeps the value it gives.
TEST(MV_LineEditKeysTest, RealFieldJudgesAPrefixedTextByItsValue)
{
    struct Case
    {
        int format;
        int precision;
        const char* typed;
        double value;
    };
    const Case cases[] = {
        {5, 3, "", 0.5},      {5, 3, "1.5m", 1.5e-3}, {2, 1, "1.5m", 1.5e-3},
        {2, 1, "250m", 0.25}, {5, 3, "-20u", -2e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " '" << c.typed << "'");
        MV_DoubleLineEdit field({MV_DoubleRange(-1.0, 1.0, 0.0)}, 0.0, nullptr);
        field.Validator()->SetUnit(QStringLiteral("V"));
        field.Validator()->SetNumberFormat(c.format);
        field.Validator()->SetPrecision(c.precision);
        field.setValue(0.5, false);
        if (c.typed[0] != '\0') {
            field.selectAll();
            QTest::keyClicks(&field, QString::fromLatin1(c.typed));
        }
        const QString shown = field.text();
        EXPECT_TRUE(field.hasAcceptableInput()) << shown.toStdString();
        QSignalSpy finished(&field, &QLineEdit::editingFinished);
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_EQ(finished.size(), 1);
        EXPECT_EQ(field.text(), shown);
        EXPECT_DOUBLE_EQ(field.Value(), c.value);
    }
}

// A limit the field's format writes rounded ('1.0 V' for 0.96 V, '1.00 V'
// for 0.996 V) reads back past the range, and the "g" style writes up to
// three more decimals than it has significant digits ('0.000333333333333333
// V' for 15 digits), past the fifteen the field judges typed numbers by:
// either text is still the field's own for the value it holds, and Enter
// ends the edit on it.
TEST(MV_LineEditKeysTest, RealFieldEndsTheEditOnTheTextItWrites)
{
    struct Case
    {
        int format;
        int precision;
        double bottom;
        double top;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {2, 1, 0.0, 0.96, 0.96, "1.0 V"},
        {2, 1, -0.96, 0.0, -0.96, "-1.0 V"},
        {2, 2, 0.0, 0.996, 0.996, "1.00 V"},
        {3, 15, -1.0, 1.0, 1.0 / 3000, "0.000333333333333333 V"},
        {3, 14, -1.0, 1.0, 1.0 / 300, "0.0033333333333333 V"},
        {4, 13, -1.0, 1.0, -1.0 / 3000, "-0.0003333333333333 V"},
        // Both at once: a limit written with more than fifteen decimals and
        // rounded past the range.
        {3, 15, -1.0, 2.0 / 3000, 2.0 / 3000, "0.000666666666666667 V"},
        {4, 13, -2.0 / 3000, 1.0, -2.0 / 3000, "-0.0006666666666667 V"},
        {2, 16, 0.0, 2.0 / 3e13, 2.0 / 3e13, "0.0000000000000667 V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        MV_DoubleLineEdit field({MV_DoubleRange(c.bottom, c.top, 0.0)}, 0.0, nullptr);
        field.Validator()->SetUnit(QStringLiteral("V"));
        field.Validator()->SetNumberFormat(c.format);
        field.Validator()->SetPrecision(c.precision);
        ExpectEnterEndsTheEditOn(field, c.value, c.shown);
    }
}

// An integer limit that the engineering form writes rounded ('5.68 kV' for
// a top of 5678 V, '1e+03 kV' for 999999 V) reads back past the range:
// that text is still the field's own for the value it holds, and Enter
// ends the edit on it without recording a clamp.
TEST(MV_LineEditKeysTest, IntegerFieldEndsTheEditOnALimitItsFormatRounds)
{
    struct Case
    {
        int bottom;
        int top;
        int value;
        const char* shown;
    };
    const Case cases[] = {
        {0, 5678, 5678, "5.68 kV"},
        {0, 5678, 5677, "5.68 kV"},
        {1234, 5678, 1234, "1.23 kV"},
        {-5678, 0, -5678, "-5.68 kV"},
        {1, 999999, 999999, "1e+03 kV"},
        {0, intMaximum, intMaximum, "2.15 GV"},
        {-intMaximum - 1, 0, -intMaximum, "-2.15 GV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        MV_IntLineEdit field({MV_IntRange(c.bottom, c.top, 0)}, c.bottom, nullptr);
        field.Validator()->SetUnit(QStringLiteral("V"));
        field.Validator()->SetNumberFormat(1);
        ExpectEnterEndsTheEditOn(field, c.value, c.shown);
    }
}

// An integer field takes a typed fraction as its whole part ('1.5' as 1),
// and once the edit ends, by Enter or by leaving the field, it shows the
// whole number it holds and sent, not the fraction it never took. A text
// that names a whole number keeps the form it was typed in, a prefixed
// product a hair below it ('2.01k') included.
TEST(MV_LineEditKeysTest, IntegerFieldEndsTheEditOnTheWholeNumberItTook)
{
    struct Case
    {
        int bottom;
        int top;
        const char* typed;
        bool byEnter;
        int value;
        const char* shown;
    };
    const Case cases[] = {
        {0, 1000, "1.5", true, 1, "1 V"},
        {0, 1000, "1.9", false, 1, "1 V"},
        {-1000, 1000, "-1.9", true, -1, "-1 V"},
        {-1000, 1000, "-0.5", false, 0, "0 V"},
        {0, 1000, "1e-3", true, 0, "0 V"},
        {0, 100000, "1.2345k", true, 1234, "1234 V"},
        {0, intMaximum, "2147483647.9", false, intMaximum, "2147483647 V"},
        {0, 100000, "2.5k", true, 2500, "2.5 kV"},
        {0, 100000, "2.01k", false, 2010, "2.01 kV"},
        {0, 100000, "1e3", true, 1000, "1e3 V"},
        {-1000, 1000, "-0", true, 0, "-0 V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QWidget window;
        auto* field = new MV_IntLineEdit({MV_IntRange(c.bottom, c.top, 0)}, 7, nullptr, &window);
        field->Validator()->SetUnit(QStringLiteral("V"));
        field->setValue(7, false);
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QSignalSpy values(field, &MV_IntLineEdit::sig_newValue);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        if (c.byEnter) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            other->setFocus();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(field->Value(), c.value);
        ASSERT_FALSE(values.isEmpty());
        EXPECT_EQ(values.last().first().toInt(), c.value);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(field->hasAcceptableInput());
    }
}

// A number past the 32-bit range is judged as the number it names, not as
// the bound it is held at: in a field that ends at that bound, the key that
// takes it past the top is refused, and one below the bottom is repaired to
// the value the field holds when the edit ends.
TEST(MV_LineEditKeysTest, IntegerFieldJudgesANumberPastThe32BitRangeAsTyped)
{
    struct Case
    {
        int bottom;
        int top;
        const char* typed;
        int value;
        const char* shown;
    };
    const Case cases[] = {
        {0, intMaximum, "3G", 3, "3 V"},
        {0, intMaximum, "2.5T", 2, "2 V"},
        {0, intMaximum, "2147483648", 214748364, "214748364 V"},
        {0, intMaximum, "2147483647", intMaximum, "2147483647 V"},
        {0, intMaximum, "9e9", 9, "9e V"},
        {-intMaximum - 1, 0, "-3G", -intMaximum - 1, "-2147483648 V"},
        {-intMaximum - 1, 0, "-2147483649", -intMaximum - 1, "-2147483648 V"},
    };
    for (const Case& c : cases) {
        const auto field = VoltField(0);
        field->Validator()->setRange(c.bottom, c.top);
        field->selectAll();
        QTest::keyClicks(field.get(), QString::fromLatin1(c.typed));
        QTest::keyClick(field.get(), Qt::Key_Return);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(field->Value(), c.value) << c.typed;
        EXPECT_TRUE(field->hasAcceptableInput()) << c.typed;
    }
}

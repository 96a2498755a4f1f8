#include "MV_DoubleEditor.h"
#include "MV_IntEditor.h"

#include "MV_ComboBox.h"
#include "MV_SBProgress.h"
#include "MV_SBToolButton.h"
#include "QtPrinters.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Form = MV_NumericEditorBase::WidgetType;

// A shown spin-box editor over one sub-range.
std::unique_ptr<MV_IntEditor> SpinBox(const MV_IntRange& range, int value)
{
    auto editor = std::make_unique<MV_IntEditor>(Form::SpinBox, QList<MV_IntRange>{range}, value, nullptr);
    editor->resize(240, 60);
    editor->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    return editor;
}

double Fraction(const MV_IntEditor& editor)
{
    const MV_SBProgress* strip = editor.progress();
    return static_cast<double>(strip->FillWidth()) / strip->InnerWidth();
}

void PressStrip(MV_SBProgress* strip, QEvent::Type type, int fill, Qt::MouseButtons buttons)
{
    // The strip reads the position as one in its parent's coordinates.
    const QPoint position(strip->x() + 3 + fill, 5);
    QMouseEvent event(type, position, strip->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &event);
}

// The ways a value of 8 is put into a field without being announced (an
// instrument's value put back into it).
std::vector<std::pair<const char*, std::function<void(MV_IntLineEdit&)>>> SilentShows()
{
    return {
        {"setValue", [](MV_IntLineEdit& field) { field.setValue(8, false); }},
        {"SetValueFromText",
         [](MV_IntLineEdit& field) { field.SetValueFromText(QStringLiteral("8"), false); }},
    };
}

// Counts the Enter key presses a combo box is sent.
class EnterCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        count += event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter;
        return QObject::eventFilter(watched, event);
    }
};

// A pick of the given row from the editor's open list, as a user makes it.
std::function<void(MV_IntEditor&)> PickFromList(int row)
{
    return [row](MV_IntEditor& editor) {
        MV_ComboBox* combo = editor.comboBox();
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
    };
}

} // namespace

TEST(MV_EditorStripTest, StripShowsTheFractionOfTheSubRange)
{
    struct Case
    {
        MV_IntRange range;
        int value;
        double fraction;
    };
    const Case cases[] = {
        {MV_IntRange(0, 10, 1), 5, 0.5},   {MV_IntRange(0, 10, 1), 0, 0.0},  {MV_IntRange(0, 10, 1), 10, 1.0},
        {MV_IntRange(-10, 0, 1), -5, 0.5}, {MV_IntRange(-10, 0, 1), 0, 1.0}, {MV_IntRange(), 0, 0.5},
    };
    for (const Case& c : cases) {
        const auto editor = SpinBox(c.range, c.value);
        EXPECT_NEAR(Fraction(*editor), c.fraction, 1.0 / editor->progress()->InnerWidth())
            << c.range.Minimum() << ".." << c.range.Maximum() << " at " << c.value;
    }

    const auto editor = SpinBox(MV_IntRange(0, 10, 1), 5);
    editor->lineEdit()->setValue(10, true);
    EXPECT_EQ(Fraction(*editor), 1.0);
}

// The strip a change of form makes shows the value as soon as the layout
// gives it its width, in a shown editor and in one shown later: the editor
// keeps its size then, and the strip stood empty until the value moved.
TEST(MV_EditorStripTest, AStripMadeByAChangeOfFormShowsTheValue)
{
    for (const Form from : {Form::LineEdit, Form::ComboBox}) {
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(testing::Message() << "from form " << from << (shown ? ", shown" : ", hidden"));
            MV_IntEditor editor(from, {MV_IntRange(0, 10, 1)}, 5, nullptr);
            editor.resize(240, 60);
            editor.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
            editor.setVisible(shown);
            ASSERT_TRUE(editor.setWidgetType(Form::SpinBox));
            editor.show();
            QCoreApplication::processEvents();
            ASSERT_GT(editor.progress()->InnerWidth(), 100);
            EXPECT_NEAR(Fraction(editor), 0.5, 1.0 / editor.progress()->InnerWidth());
        }
    }
}

// A sub-range of reals from the lowest to the largest double, wider than
// the largest double, has its strip and its drags where a narrower one has
// them.
TEST(MV_EditorStripTest, StripOfASubRangeWiderThanTheLargestReal)
{
    constexpr double largest = std::numeric_limits<double>::max();
    const MV_DoubleRange range(-largest, largest, 0.0);
    struct Case
    {
        double value;
        double fraction;
    };
    const Case cases[] = {
        {0.0, 0.5}, {largest / 2, 0.75}, {-largest / 2, 0.25}, {-largest, 0.0}, {largest, 1.0}};
    for (const Case& c : cases) {
        MV_DoubleEditor editor(Form::SpinBox, {range}, c.value, nullptr);
        editor.resize(240, 60);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        const MV_SBProgress* strip = editor.progress();
        EXPECT_NEAR(static_cast<double>(strip->FillWidth()) / strip->InnerWidth(), c.fraction,
                    1.0 / strip->InnerWidth())
            << c.value;
    }

    MV_DoubleEditor editor(Form::SpinBox, {range}, -largest, nullptr);
    editor.resize(240, 60);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    MV_SBProgress* strip = editor.progress();
    const int half = strip->InnerWidth() / 2;
    PressStrip(strip, QEvent::MouseButtonPress, half, Qt::LeftButton);
    PressStrip(strip, QEvent::MouseButtonRelease, half, Qt::NoButton);
    const double share = static_cast<double>(half) / strip->InnerWidth();
    EXPECT_NEAR(editor.lineEdit()->Value() / largest, 2 * share - 1, 0.01);
}

// Dragging moves the value silently; the release announces it once.
TEST(MV_EditorStripTest, DragSetsTheValueAndReleaseAnnouncesIt)
{
    const auto editor = SpinBox(MV_IntRange(0, 10, 1), 0);
    MV_SBProgress* strip = editor->progress();
    QSignalSpy values(editor.get(), &MV_IntEditor::sig_newValue);
    const int fill = static_cast<int>(std::lround(strip->InnerWidth() * 0.55));
    PressStrip(strip, QEvent::MouseButtonPress, fill / 2, Qt::LeftButton);
    PressStrip(strip, QEvent::MouseMove, fill, Qt::LeftButton);
    EXPECT_EQ(editor->lineEdit()->Value(), 5);
    EXPECT_EQ(strip->FillWidth(), fill);
    EXPECT_EQ(values.size(), 0);
    PressStrip(strip, QEvent::MouseButtonRelease, fill, Qt::NoButton);
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values.first().first().toInt(), 5);
    EXPECT_NEAR(Fraction(*editor), 0.5, 1.0 / strip->InnerWidth());

    // Moves without the left button and other buttons do nothing.
    PressStrip(strip, QEvent::MouseMove, 0, Qt::RightButton);
    EXPECT_EQ(editor->lineEdit()->Value(), 5);
}

// A value shown without being announced (an instrument's value put back
// into the field) moves the strip as an announced one does; the drag that
// sets values silently keeps the strip under the mouse.
TEST(MV_EditorStripTest, StripFollowsAValueShownSilently)
{
    for (const auto& [name, show] : SilentShows()) {
        const auto editor = SpinBox(MV_IntRange(0, 10, 1), 2);
        QSignalSpy values(editor.get(), &MV_IntEditor::sig_newValue);
        show(*editor->lineEdit());
        EXPECT_EQ(editor->lineEdit()->Value(), 8) << name;
        EXPECT_NEAR(Fraction(*editor), 0.8, 1.0 / editor->progress()->InnerWidth()) << name;
        EXPECT_TRUE(values.isEmpty()) << name;
    }
}

// The instrument's value put into the field while the strip is dragged (a
// poll of its state) leaves the strip under the mouse: the release takes
// the position the user dragged to, from the instrument's value.
TEST(MV_EditorStripTest, AValueShownDuringADragLeavesTheReleaseItsPosition)
{
    for (const auto& [name, show] : SilentShows()) {
        const auto editor = SpinBox(MV_IntRange(0, 100, 1), 20);
        MV_IntLineEdit* field = editor->lineEdit();
        MV_SBProgress* strip = editor->progress();
        QSignalSpy values(editor.get(), &MV_IntEditor::sig_newValue);
        const int fill = static_cast<int>(std::lround(strip->InnerWidth() * 0.615));
        PressStrip(strip, QEvent::MouseButtonPress, fill / 2, Qt::LeftButton);
        PressStrip(strip, QEvent::MouseMove, fill, Qt::LeftButton);
        ASSERT_EQ(field->Value(), 61) << name;
        show(*field);
        EXPECT_EQ(strip->FillWidth(), fill) << name;
        PressStrip(strip, QEvent::MouseButtonRelease, fill, Qt::NoButton);
        EXPECT_EQ(field->Value(), 61) << name;
        ASSERT_EQ(values.size(), 1) << name;
        EXPECT_EQ(values.first().first().toInt(), 61) << name;
        EXPECT_EQ(field->PreviousValue(), 8) << name;
    }
}

// A value announced while the strip is dragged (a step key or the default
// key pressed in the field, the program's own value) leaves the strip under
// the mouse as a silent one does: the release announces the position
// dragged to, with the announced value as the one to go back to.
TEST(MV_EditorStripTest, AValueAnnouncedDuringADragLeavesTheReleaseItsPosition)
{
    struct Case
    {
        const char* name;
        std::function<void(MV_IntLineEdit&)> announce;
        int announced;
    };
    const Case cases[] = {
        {"Up", [](MV_IntLineEdit& field) { QTest::keyClick(&field, Qt::Key_Up); }, 62},
        {"Control+D", [](MV_IntLineEdit& field) { QTest::keyClick(&field, Qt::Key_D, Qt::ControlModifier); },
         9},
        {"setValue", [](MV_IntLineEdit& field) { field.setValue(8, true); }, 8},
    };
    for (const Case& c : cases) {
        const auto editor = SpinBox(MV_IntRange(0, 100, 1), 20);
        MV_IntLineEdit* field = editor->lineEdit();
        field->SetDefaultValue(9);
        MV_SBProgress* strip = editor->progress();
        QSignalSpy values(editor.get(), &MV_IntEditor::sig_newValue);
        const int fill = static_cast<int>(std::lround(strip->InnerWidth() * 0.615));
        PressStrip(strip, QEvent::MouseButtonPress, fill / 2, Qt::LeftButton);
        PressStrip(strip, QEvent::MouseMove, fill, Qt::LeftButton);
        ASSERT_EQ(field->Value(), 61) << c.name;
        c.announce(*field);
        EXPECT_EQ(strip->FillWidth(), fill) << c.name;
        PressStrip(strip, QEvent::MouseButtonRelease, fill, Qt::NoButton);
        EXPECT_EQ(field->Value(), 61) << c.name;
        EXPECT_EQ(values, (QList<QList<QVariant>>{{c.announced}, {61}})) << c.name;
        EXPECT_EQ(field->PreviousValue(), c.announced) << c.name;
    }
}

TEST(MV_EditorStripTest, StripPixels)
{
    QWidget parent;
    MV_SBProgress strip(&parent, Qt::red);
    strip.setGeometry(0, 0, 103, 10);
    EXPECT_EQ(strip.InnerWidth(), 100);
    EXPECT_EQ(strip.maximumHeight(), 10);
    strip.SetPerValue(0.5);
    EXPECT_EQ(strip.FillWidth(), 50);
    strip.SetPerValue(1.7);
    EXPECT_EQ(strip.FillWidth(), 100);
    strip.SetFillWidth(-4);
    EXPECT_EQ(strip.FillWidth(), 0);

    strip.SetPerValue(0.3);
    QSignalSpy fractions(&strip, &MV_SBProgress::sig_perValue);
    PressStrip(&strip, QEvent::MouseButtonPress, -1, Qt::LeftButton);
    EXPECT_EQ(strip.FillWidth(), 0);
    ASSERT_EQ(fractions.size(), 1);
    EXPECT_EQ(fractions.first().at(0).toDouble(), 0.0);
    EXPECT_FALSE(fractions.first().at(1).toBool());

    // A strip without inner width fills nothing and reports no fraction.
    strip.setGeometry(0, 0, 2, 10);
    strip.SetPerValue(0.5);
    EXPECT_EQ(strip.FillWidth(), 0);
    strip.SetFromMouse(5, true);
    EXPECT_EQ(fractions.last().at(0).toDouble(), 0.0);
}

// The item that shows the field's text is current; a value in no item
// leaves none current and stays. Picking an item sets the value and sends
// the combo box one Enter.
TEST(MV_EditorStripTest, ValueList)
{
    MV_IntEditor editor(Form::ComboBox, {MV_IntRange(0, 10, 1)}, 2, nullptr);
    editor.lineEdit()->Validator()->SetUnit(QStringLiteral("V"));
    editor.lineEdit()->setValue(2, false);
    editor.SetValueList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")});
    MV_ComboBox* combo = editor.comboBox();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("1 V"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("5 V"));
    EXPECT_EQ(combo->currentIndex(), 1);

    EnterCounter enters;
    combo->installEventFilter(&enters);
    QSignalSpy values(&editor, &MV_IntEditor::sig_newValue);
    combo->setCurrentIndex(2);
    EXPECT_EQ(editor.lineEdit()->Value(), 5);
    EXPECT_EQ(values.size(), 1);
    EXPECT_EQ(enters.count, 1);

    editor.lineEdit()->setValue(3, false);
    editor.SetValueList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")});
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(editor.lineEdit()->Value(), 3);
    EXPECT_EQ(editor.lineEdit()->text(), QStringLiteral("3 V"));
    EXPECT_EQ(values.size(), 1);
    EXPECT_EQ(enters.count, 1);

    // Outside the combo-box form there is no list.
    MV_IntEditor plain;
    plain.SetValueList({QStringLiteral("1")});
    EXPECT_EQ(plain.comboBox(), nullptr);
}

// An item gives the value listed, not the one its text reads as: a format
// that writes fewer digits than the list holds (1234 as '1.23 kV') would
// set a value that is in no item.
TEST(MV_EditorStripTest, PickedItemGivesTheListedValue)
{
    const auto byIndex = [](int row) {
        return [row](MV_IntEditor& editor) { editor.comboBox()->setCurrentIndex(row); };
    };
    struct Case
    {
        const char* name;
        std::function<void(MV_IntEditor&)> pick;
        int value;
    };
    const Case cases[] = {
        {"another item", byIndex(0), 1234},
        {"another item from the list", PickFromList(2), 5678},
        {"the current item from the list", PickFromList(1), 2500},
    };
    for (const Case& c : cases) {
        MV_IntEditor editor(Form::ComboBox, {MV_IntRange(0, 10000, 1)}, 2500, nullptr);
        editor.lineEdit()->Validator()->SetUnit(QStringLiteral("V"));
        editor.lineEdit()->Validator()->SetNumberFormat(1);
        editor.lineEdit()->setValue(2500, false);
        editor.SetValueList({QStringLiteral("1234"), QStringLiteral("2500"), QStringLiteral("5678")});
        ASSERT_EQ(editor.comboBox()->itemText(0), QStringLiteral("1.23 kV")) << c.name;
        ASSERT_EQ(editor.comboBox()->currentIndex(), 1) << c.name;
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor)) << c.name;
        // The value leaves the current item.
        editor.lineEdit()->setValue(3000, false);
        QSignalSpy values(&editor, &MV_IntEditor::sig_newValue);
        c.pick(editor);
        EXPECT_EQ(editor.lineEdit()->Value(), c.value) << c.name;
        ASSERT_EQ(values.size(), 1) << c.name;
        EXPECT_EQ(values.last().first().toInt(), c.value) << c.name;
    }
}

// A pick from the list, and Enter on a text that completes to an item, set
// the item's value once, also when the item is the current one (Qt tells no
// index change then, yet shows the item) and when it lies beyond the range.
TEST(MV_EditorStripTest, PickedItemSetsTheValue)
{
    const auto byEnter = [](MV_IntEditor& editor) {
        QTest::keyClick(editor.lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor.lineEdit(), Qt::Key_Return);
    };
    struct Case
    {
        const char* name;
        int current;
        std::function<void(MV_IntEditor&)> pick;
        int index;
        int value;
    };
    const Case cases[] = {
        {"the current item from the list", 1, PickFromList(1), 1, 2},
        {"the current item by Enter", 1, byEnter, 1, 2},
        {"another item from the list", 1, PickFromList(0), 0, 1},
        {"an item beyond the range from the list", 1, PickFromList(2), 2, 10},
    };
    for (const Case& c : cases) {
        MV_IntEditor editor(Form::ComboBox, {MV_IntRange(0, 10, 1)}, 2, nullptr);
        editor.lineEdit()->Validator()->SetUnit(QStringLiteral("V"));
        editor.lineEdit()->setValue(2, false);
        editor.SetValueList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("50")});
        editor.comboBox()->setCurrentIndex(c.current);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor)) << c.name;
        // The value leaves the current item.
        editor.lineEdit()->setValue(3, false);
        QSignalSpy values(&editor, &MV_IntEditor::sig_newValue);
        c.pick(editor);
        EXPECT_EQ(editor.comboBox()->currentIndex(), c.index) << c.name;
        EXPECT_EQ(editor.lineEdit()->Value(), c.value) << c.name;
        EXPECT_EQ(editor.lineEdit()->text(), editor.lineEdit()->Validator()->FormatValue(c.value)) << c.name;
        EXPECT_EQ(values.size(), 1) << c.name;
        EXPECT_EQ(values.isEmpty() ? -1 : values.last().first().toInt(), c.value) << c.name;
        EXPECT_EQ(editor.lineEdit()->PreviousValue(), 3) << c.name;
    }
}

// Qt writes a picked item into the field past the field's setText, with
// the cursor at the end; picking the item already current sets no value
// that would write it again. The cursor ends before the unit either way,
// so the next digit goes into the number.
TEST(MV_EditorStripTest, APickFromTheListLeavesTheCursorOnTheNumber)
{
    struct Case
    {
        const char* name;
        int row;
        const char* shown;
        const char* next;
        int value;
    };
    const Case cases[] = {
        {"another item", 0, "1 V", "18 V", 18},
        {"the current item", 1, "2 V", "28 V", 28},
    };
    for (const Case& c : cases) {
        MV_IntEditor editor(Form::ComboBox, {MV_IntRange(0, 100, 1)}, 2, nullptr);
        editor.lineEdit()->Validator()->SetUnit(QStringLiteral("V"));
        editor.lineEdit()->setValue(2, false);
        editor.SetValueList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")});
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor)) << c.name;
        editor.lineEdit()->setFocus();
        PickFromList(c.row)(editor);
        ASSERT_EQ(editor.lineEdit()->text(), QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(editor.lineEdit()->cursorPosition(), 1) << c.name;
        QTest::keyClick(editor.lineEdit(), Qt::Key_8);
        EXPECT_EQ(editor.lineEdit()->text(), QString::fromLatin1(c.next)) << c.name;
        EXPECT_EQ(editor.lineEdit()->Value(), c.value) << c.name;
    }
}

// A list given while the user edits the field (one that follows the
// instrument's allowed values) leaves the cursor on the number: the item
// that shows the field's text becomes current, and Qt writes it into the
// field with the cursor at the end, behind the unit, where an integer field
// took no digit and a real field took one into its unit ('2 V8').
TEST(MV_EditorStripTest, AValueListLeavesTheCursorOnTheNumber)
{
    const auto typeAfterList = [](auto& editor, const char* name, const char* next, double valueAfter) {
        editor.lineEdit()->Validator()->SetUnit(QStringLiteral("V"));
        editor.lineEdit()->setValue(editor.lineEdit()->Value(), false);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor)) << name;
        editor.lineEdit()->setFocus();
        editor.SetValueList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")});
        EXPECT_EQ(editor.lineEdit()->cursorPosition(), 1) << name;
        QTest::keyClick(editor.lineEdit(), Qt::Key_8);
        EXPECT_EQ(editor.lineEdit()->text(), QString::fromLatin1(next)) << name;
        EXPECT_EQ(editor.lineEdit()->Value(), valueAfter) << name;
    };
    struct Case
    {
        const char* name;
        int value;
        const char* next;
        int valueAfter;
    };
    const Case cases[] = {
        {"a value in the list", 2, "28 V", 28},
        {"a value in no item", 3, "38 V", 38},
    };
    for (const Case& c : cases) {
        MV_IntEditor editor(Form::ComboBox, {MV_IntRange(0, 100, 1)}, c.value, nullptr);
        typeAfterList(editor, c.name, c.next, c.valueAfter);
    }
    MV_DoubleEditor real(Form::ComboBox, {MV_DoubleRange(0.0, 100.0, 1.0)}, 2.0, nullptr);
    real.lineEdit()->Validator()->SetNumberFormat(5);
    typeAfterList(real, "a real value in the list", "28 V", 28.0);
}

// Enter on a field left as it was shown changes nothing, also when an item
// is written as the field's value is: 1234 shows '1.23 kV' as the item of
// 1230 does, and Enter wrote 1230 over the value. A value the user types
// is taken as before.
TEST(MV_EditorStripTest, EnterOnTheShownValueKeepsIt)
{
    struct Case
    {
        const char* name;
        int value;
        const char* typed;
        int expected;
    };
    const Case cases[] = {
        {"shown as an item", 1234, nullptr, 1234},
        {"shown as the item of its own value", 1230, nullptr, 1230},
        {"shown as no item", 3456, nullptr, 3456},
        {"an item typed", 3456, "1.23k", 1230},
        {"another number typed", 1234, "2.5k", 2500},
    };
    for (const Case& c : cases) {
        MV_IntEditor editor(Form::ComboBox, {MV_IntRange(0, 10000, 1)}, 0, nullptr);
        editor.lineEdit()->Validator()->SetUnit(QStringLiteral("V"));
        editor.lineEdit()->Validator()->SetNumberFormat(1);
        editor.lineEdit()->setValue(c.value, false);
        editor.SetValueList({QStringLiteral("1230"), QStringLiteral("2500"), QStringLiteral("5678")});
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor)) << c.name;
        QSignalSpy values(&editor, &MV_IntEditor::sig_newValue);
        if (c.typed != nullptr) {
            QTest::keyClick(editor.lineEdit(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(editor.lineEdit(), Qt::Key_Backspace);
            QTest::keyClicks(editor.lineEdit(), QString::fromLatin1(c.typed));
            values.clear();
        }
        QTest::keyClick(editor.lineEdit(), Qt::Key_Return);
        EXPECT_EQ(editor.lineEdit()->Value(), c.expected) << c.name;
        if (c.typed == nullptr) {
            EXPECT_TRUE(values.isEmpty()) << c.name;
        }
    }
}

// Prefixes differ by case alone, milli and mega: a typed value is not taken
// for an item written with the prefix of the other case, neither as it is
// typed nor by Enter.
TEST(MV_EditorStripTest, TypedPrefixesKeepTheirCase)
{
    struct Case
    {
        const char* name;
        QStringList items;
        const char* typed;
        double value;
        int index;
    };
    const Case cases[] = {
        {"mega beside milli items", {QStringLiteral("0.001"), QStringLiteral("0.002")}, "1 M", 1e6, -1},
        {"mega with its own item", {QStringLiteral("0.001"), QStringLiteral("1e6")}, "1 M", 1e6, 1},
        {"milli beside a mega item", {QStringLiteral("1e6")}, "1 m", 1e-3, -1},
    };
    for (const Case& c : cases) {
        MV_DoubleEditor editor(Form::ComboBox, {MV_DoubleRange(-1e9, 1e9, 0)}, 2.0, nullptr);
        editor.lineEdit()->Validator()->SetUnit(QStringLiteral("V"));
        editor.lineEdit()->Validator()->SetNumberFormat(5);
        editor.lineEdit()->setValue(2.0, false);
        editor.SetValueList(c.items);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor)) << c.name;
        QSignalSpy values(&editor, &MV_DoubleEditor::sig_newValue);
        QTest::keyClick(editor.lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor.lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(editor.lineEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(editor.lineEdit()->text(), QString::fromLatin1(c.typed) + QLatin1Char('V')) << c.name;
        QTest::keyClick(editor.lineEdit(), Qt::Key_Return);
        EXPECT_EQ(editor.lineEdit()->Value(), c.value) << c.name;
        EXPECT_EQ(editor.comboBox()->currentIndex(), c.index) << c.name;
        ASSERT_FALSE(values.isEmpty()) << c.name;
        EXPECT_EQ(values.last().first().toDouble(), c.value) << c.name;
    }
}

// The four step buttons repeat while held; default and previous do not.
TEST(MV_EditorStripTest, StepButtonsRepeat)
{
    const auto editor = SpinBox(MV_IntRange(0, 100000, 0), 0);
    MV_SBToolButton* up = editor->button(MV_NumericEditorBase::SmallStepUp);
    QTest::mousePress(up, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&editor]() { return editor->lineEdit()->Value() >= 3; }));
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
    const int released = editor->lineEdit()->Value();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->lineEdit()->Value(), released);

    for (const auto which : {MV_NumericEditorBase::DefaultValue, MV_NumericEditorBase::PreviousValue}) {
        MV_SBToolButton* button = editor->button(which);
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(button).isEmpty());
        QTest::mouseRelease(button, Qt::LeftButton);
    }
}

// A drag of the strip whose release never comes (the editor disabled, as a
// resource turned read-only is, or hidden, or its window blocked by a modal
// message) announced nothing, yet the field went on showing the value the
// drag had reached. The drag is dropped there: the field shows again the
// value it held before, and a drag started later announces its own value.
TEST(MV_EditorStripTest, ADragWhoseReleaseNeverComesPutsTheValueBack)
{
    using Ending = std::function<void(MV_IntEditor&, QWidget&)>;
    const std::pair<const char*, Ending> endings[] = {
        {"disabled", [](MV_IntEditor& editor, QWidget&) { editor.setEnabled(false); }},
        {"hidden", [](MV_IntEditor& editor, QWidget&) { editor.hide(); }},
        {"blocked", [](MV_IntEditor&, QWidget& dialog) { dialog.show(); }},
    };
    for (const auto& [name, ending] : endings) {
        QWidget container;
        container.resize(300, 100);
        auto* const editor = new MV_IntEditor(Form::SpinBox, QList<MV_IntRange>{MV_IntRange(0, 10, 1)}, 2,
                                              nullptr, &container);
        editor->resize(240, 60);
        container.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&container)) << name;
        QWidget dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.resize(100, 50);
        MV_SBProgress* strip = editor->progress();
        QSignalSpy values(editor, &MV_IntEditor::sig_newValue);
        const int fill = static_cast<int>(std::lround(strip->InnerWidth() * 0.55));
        PressStrip(strip, QEvent::MouseButtonPress, fill / 2, Qt::LeftButton);
        PressStrip(strip, QEvent::MouseMove, fill, Qt::LeftButton);
        ASSERT_EQ(editor->lineEdit()->Value(), 5) << name;
        ending(*editor, dialog);
        // The window system's release, which goes elsewhere or is blocked.
        const QPoint at = strip->mapTo(&container, QPoint(3 + fill, 5));
        QTest::mouseRelease(container.windowHandle(), Qt::LeftButton, {}, at);
        dialog.hide();
        editor->setEnabled(true);
        editor->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(values.size(), 0) << name;
        EXPECT_EQ(editor->lineEdit()->Value(), 2) << name;
        EXPECT_EQ(editor->lineEdit()->text(), QStringLiteral("2")) << name;
        EXPECT_NEAR(Fraction(*editor), 0.2, 1.0 / strip->InnerWidth()) << name;

        PressStrip(strip, QEvent::MouseButtonPress, fill, Qt::LeftButton);
        PressStrip(strip, QEvent::MouseButtonRelease, fill, Qt::NoButton);
        ASSERT_EQ(values.size(), 1) << name;
        EXPECT_EQ(values.first().first().toInt(), 5) << name;
        EXPECT_EQ(editor->lineEdit()->Value(), 5) << name;
    }
}

// A drag dropped while the button is held (the editor hidden, disabled or
// its window closed, then back) is over: the release the window then
// delivers to the strip announces nothing, as a button pressed and then
// disabled gives no click, and a drag started later announces its own value.
TEST(MV_EditorStripTest, TheReleaseOfADroppedDragAnnouncesNothing)
{
    using Step = std::function<void(MV_IntEditor&, QWidget&)>;
    struct Case
    {
        const char* name;
        Step end;
        Step back;
    };
    const Case cases[] = {
        {"hidden", [](MV_IntEditor& editor, QWidget&) { editor.hide(); },
         [](MV_IntEditor& editor, QWidget&) { editor.show(); }},
        {"disabled", [](MV_IntEditor& editor, QWidget&) { editor.setEnabled(false); },
         [](MV_IntEditor& editor, QWidget&) { editor.setEnabled(true); }},
        {"closed", [](MV_IntEditor&, QWidget& window) { window.close(); },
         [](MV_IntEditor&, QWidget& window) { window.show(); }},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(300, 100);
        auto* const editor =
            new MV_IntEditor(Form::SpinBox, QList<MV_IntRange>{MV_IntRange(0, 100, 1)}, 20, nullptr, &window);
        editor->resize(240, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.name;
        QSignalSpy values(editor, &MV_IntEditor::sig_newValue);
        MV_SBProgress* strip = editor->progress();
        const QPoint start = strip->mapTo(&window, QPoint(strip->width() / 2, 5));
        const QPoint end = start + QPoint(30, 0);
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, start);
        QTest::mouseMove(window.windowHandle(), end);
        ASSERT_GT(editor->lineEdit()->Value(), 50) << c.name;
        c.end(*editor, window);
        QCoreApplication::processEvents();
        c.back(*editor, window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.name;
        EXPECT_EQ(editor->lineEdit()->Value(), 20) << c.name;
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, end);
        EXPECT_EQ(editor->lineEdit()->Value(), 20) << c.name;
        EXPECT_TRUE(values.isEmpty()) << c.name;

        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, end);
        ASSERT_EQ(values.size(), 1) << c.name;
        EXPECT_GT(values.first().first().toInt(), 50) << c.name;
    }
}

// A drag of the strip is one change, from the value shown when it began to
// the value its release announces: the values it passed through were never
// announced, and going back to one of them would send the instrument a
// value the user never chose. The previous value is the one the drag
// started from, or the one before it when the drag ends where it began, is
// refused by the listener or never gets its release.
TEST(MV_EditorStripTest, ADragLeavesThePreviousValueOfItsStart)
{
    struct Case
    {
        const char* name;
        double to; // the strip's fraction at the release
        bool refused;
        bool released;
        int value;
        int previous;
    };
    const Case cases[] = {
        {"released further on", 0.75, false, true, 7, 2},
        {"released where it began", 0.25, false, true, 2, 1},
        {"released and refused", 0.75, true, true, 2, 1},
        {"never released", 0.75, false, false, 2, 1},
    };
    for (const Case& c : cases) {
        const auto editor = SpinBox(MV_IntRange(0, 10, 1), 1);
        MV_IntLineEdit* field = editor->lineEdit();
        field->setValue(2, false);
        ASSERT_EQ(field->PreviousValue(), 1) << c.name;
        QObject::connect(field, &MV_IntLineEdit::sig_newValue, field, [field, &c](int) {
            if (c.refused) {
                field->setValue(2, false);
            }
        });
        MV_SBProgress* strip = editor->progress();
        const auto at = [strip](double fraction) {
            return static_cast<int>(std::lround(strip->InnerWidth() * fraction));
        };
        PressStrip(strip, QEvent::MouseButtonPress, at(0.35), Qt::LeftButton);
        PressStrip(strip, QEvent::MouseMove, at(0.45), Qt::LeftButton);
        PressStrip(strip, QEvent::MouseMove, at(c.to), Qt::LeftButton);
        if (c.released) {
            PressStrip(strip, QEvent::MouseButtonRelease, at(c.to), Qt::NoButton);
        } else {
            editor->setEnabled(false);
        }
        EXPECT_EQ(field->Value(), c.value) << c.name;
        EXPECT_EQ(field->PreviousValue(), c.previous) << c.name;
    }
}

// Going back in the middle of a drag (Control+P in the field, the mouse
// still held) goes back from the drag, the one change under way, to where
// it started: the positions it passed through were never announced.
TEST(MV_EditorStripTest, GoingBackDuringADragReturnsWhereItBegan)
{
    const auto editor = SpinBox(MV_IntRange(0, 10, 1), 1);
    MV_IntLineEdit* field = editor->lineEdit();
    field->setValue(2, false);
    MV_SBProgress* strip = editor->progress();
    QSignalSpy values(editor.get(), &MV_IntEditor::sig_newValue);
    const auto at = [strip](double fraction) {
        return static_cast<int>(std::lround(strip->InnerWidth() * fraction));
    };
    PressStrip(strip, QEvent::MouseButtonPress, at(0.35), Qt::LeftButton);
    PressStrip(strip, QEvent::MouseMove, at(0.45), Qt::LeftButton);
    PressStrip(strip, QEvent::MouseMove, at(0.75), Qt::LeftButton);
    ASSERT_EQ(field->Value(), 7);
    EXPECT_EQ(field->PreviousValue(), 2);
    QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(field->Value(), 2);
    EXPECT_EQ(values, QList<QList<QVariant>>{{2}});
    PressStrip(strip, QEvent::MouseButtonRelease, at(0.75), Qt::NoButton);
    EXPECT_EQ(values, (QList<QList<QVariant>>{{2}, {7}}));
    EXPECT_EQ(field->PreviousValue(), 2);
}

// Only the left button holds a step button down, as only it clicks one: a
// press of another button steps nothing however long it is held, and one
// pressed and let go while the left button is held leaves the hold going.
TEST(MV_EditorStripTest, OnlyTheLeftButtonHoldsAStepButton)
{
    for (const Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        const auto editor = SpinBox(MV_IntRange(0, 100000, 0), 0);
        const QSignalSpy steps(editor.get(), &MV_IntEditor::sig_newValue);
        MV_SBToolButton* up = editor->button(MV_NumericEditorBase::SmallStepUp);
        QTest::mousePress(up, other);
        EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty()) << other;
        QTest::qWait(MV_SBToolButton::RepeatDelay + 200);
        QTest::mouseRelease(up, other);
        EXPECT_EQ(steps.size(), 0) << other;

        QTest::mousePress(up, Qt::LeftButton);
        QTest::mousePress(up, other, Qt::NoModifier, {}, 1);
        QTest::mouseRelease(up, other, Qt::NoModifier, {}, 1);
        EXPECT_FALSE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty()) << other;
        QTest::mouseRelease(up, Qt::LeftButton);
        EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty()) << other;
    }
}

// A step button dragged off while held is no longer down, and a release
// there gives no click: the user takes the step back that way. The repeat
// steps only while the button is down, and goes on when the mouse comes
// back onto it with the button still held.
TEST(MV_EditorStripTest, AStepButtonHeldOffItStepsNothing)
{
    const auto editor = SpinBox(MV_IntRange(0, 100000, 0), 0);
    const QSignalSpy steps(editor.get(), &MV_IntEditor::sig_newValue);
    MV_SBToolButton* up = editor->button(MV_NumericEditorBase::SmallStepUp);
    const auto move = [up](const QPoint& at) {
        QMouseEvent event(QEvent::MouseMove, at, up->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(up, &event);
    };
    QTest::mousePress(up, Qt::LeftButton);
    move(QPoint(up->width() + 40, up->height() / 2));
    ASSERT_FALSE(up->isDown());
    QTest::qWait(MV_SBToolButton::RepeatDelay + 200);
    EXPECT_EQ(steps.size(), 0);
    move(up->rect().center());
    ASSERT_TRUE(up->isDown());
    EXPECT_TRUE(QTest::qWaitFor([&steps]() { return steps.size() >= 2; }));
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
}

// A disabled widget gets no mouse events: a step button held while its
// editor is disabled never gets its release, and its hold ends there, or it
// would go on stepping the value after the mouse is let go.
TEST(MV_EditorStripTest, AStepButtonDisabledWhileHeldStopsRepeating)
{
    const auto editor = SpinBox(MV_IntRange(0, 100000, 0), 0);
    MV_SBToolButton* up = editor->button(MV_NumericEditorBase::SmallStepUp);
    QTest::mousePress(up, Qt::LeftButton);
    ASSERT_FALSE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
    editor->setEnabled(false);
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
    editor->setEnabled(true);
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
}

// A hidden widget gets no mouse events either: the release of a step button
// held while its editor is hidden goes to what lies under the mouse, and the
// hold ends with the hiding, or the hidden editor would go on stepping its
// value, and telling each step, after the mouse is let go.
TEST(MV_EditorStripTest, AStepButtonHiddenWhileHeldStopsRepeating)
{
    QWidget container;
    container.resize(300, 100);
    auto* const editor = new MV_IntEditor(Form::SpinBox, QList<MV_IntRange>{MV_IntRange(0, 100000, 0)}, 0,
                                          nullptr, &container);
    editor->resize(240, 60);
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    const QSignalSpy steps(editor, &MV_IntEditor::sig_newValue);
    MV_SBToolButton* up = editor->button(MV_NumericEditorBase::SmallStepUp);
    const QPoint at = up->mapTo(&container, up->rect().center());
    QTest::mousePress(up, Qt::LeftButton);
    ASSERT_FALSE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
    editor->hide();
    QTest::mouseRelease(&container, Qt::LeftButton, {}, at);
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
    const qsizetype before = steps.size();
    QTest::qWait(MV_SBToolButton::RepeatDelay + 200);
    EXPECT_EQ(before, steps.size());
    editor->show();
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
}

// A window blocked by a modal one gets no mouse events: the release of a
// step button held while a modal dialog opens over its editor (a message a
// step itself may raise) never reaches it, and its hold ends with the
// blocking, or the editor would go on stepping its value behind the dialog.
TEST(MV_EditorStripTest, AStepButtonHeldWhileAModalDialogOpensStopsRepeating)
{
    const auto editor = SpinBox(MV_IntRange(0, 100000, 0), 0);
    const QSignalSpy steps(editor.get(), &MV_IntEditor::sig_newValue);
    MV_SBToolButton* up = editor->button(MV_NumericEditorBase::SmallStepUp);
    const QPoint at = up->mapTo(editor.get(), up->rect().center());
    QTest::mousePress(up, Qt::LeftButton);
    ASSERT_FALSE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
    QWidget dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.resize(100, 50);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The window system's release, which the modal dialog blocks.
    QTest::mouseRelease(editor->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
    const qsizetype before = steps.size();
    QTest::qWait(MV_SBToolButton::RepeatDelay + 200);
    EXPECT_EQ(before, steps.size());
    dialog.hide();
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty());
}

// The press or a step may itself end the hold: a listener that disables or
// hides the editor, or opens a modal dialog over it (the button gets no
// release after any of them). What ended the hold must not arm a step.
TEST(MV_EditorStripTest, APressOrStepThatEndsTheHoldArmsNoStep)
{
    using Ending = std::function<void(MV_IntEditor&, QWidget&)>;
    const std::pair<const char*, Ending> endings[] = {
        {"disabled", [](MV_IntEditor& editor, QWidget&) { editor.setEnabled(false); }},
        {"hidden", [](MV_IntEditor& editor, QWidget&) { editor.hide(); }},
        {"blocked", [](MV_IntEditor&, QWidget& dialog) { dialog.show(); }},
    };
    for (const bool atPress : {true, false}) {
        for (const auto& [name, ending] : endings) {
            const std::string where = std::string(name) + (atPress ? " at the press" : " at a step");
            const auto editor = SpinBox(MV_IntRange(0, 100000, 0), 0);
            QWidget dialog;
            dialog.setWindowModality(Qt::ApplicationModal);
            dialog.resize(100, 50);
            MV_SBToolButton* up = editor->button(MV_NumericEditorBase::SmallStepUp);
            const auto end = [&, ending = ending] { ending(*editor, dialog); };
            if (atPress) {
                QObject::connect(up, &QAbstractButton::pressed, editor.get(), end);
                QTest::mousePress(up, Qt::LeftButton);
            } else {
                QTest::mousePress(up, Qt::LeftButton);
                const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(up);
                ASSERT_EQ(timers.size(), 1) << where;
                QObject::connect(editor.get(), &MV_IntEditor::sig_newValue, editor.get(), end);
                // The repeat's step, as its timer gives it.
                QTimerEvent step(timers.front().timerId);
                QCoreApplication::sendEvent(up, &step);
                EXPECT_EQ(editor->lineEdit()->Value(), 1) << where;
            }
            EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(up).isEmpty()) << where;
        }
    }
}

// A listener of the press, of a step or of the release's click may change
// the editor's form, which deletes its buttons: the button in whose event
// that happened must not touch itself after.
TEST(MV_EditorStripTest, AButtonReplacedByItsPressStepOrClick)
{
    for (const char* when : {"press", "step", "release"}) {
        const auto editor = SpinBox(MV_IntRange(0, 100000, 0), 0);
        MV_SBToolButton* up = editor->button(MV_NumericEditorBase::SmallStepUp);
        const auto replace = [&editor] { editor->setWidgetType(Form::LineEdit); };
        if (std::strcmp(when, "press") == 0) {
            QObject::connect(up, &QAbstractButton::pressed, editor.get(), replace);
            QTest::mousePress(up, Qt::LeftButton);
        } else {
            QTest::mousePress(up, Qt::LeftButton);
            QObject::connect(editor.get(), &MV_IntEditor::sig_newValue, editor.get(), replace);
            if (std::strcmp(when, "step") == 0) {
                const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(up);
                ASSERT_EQ(timers.size(), 1) << when;
                QTimerEvent step(timers.front().timerId);
                QCoreApplication::sendEvent(up, &step);
            } else {
                QTest::mouseRelease(up, Qt::LeftButton);
            }
        }
        EXPECT_TRUE(editor->findChildren<MV_SBToolButton*>().isEmpty()) << when;
    }
}

// The step buttons tell their step while the editor's tool tips are on.
TEST(MV_EditorStripTest, StepToolTips)
{
    MV_DoubleEditor editor(Form::SpinBox, {MV_DoubleRange(0.0, 1000.0, 0.0)}, 150.0, nullptr);
    editor.lineEdit()->Validator()->SetUnit(QStringLiteral("V"));
    editor.lineEdit()->Validator()->SetNumberFormat(5);
    EXPECT_EQ(editor.StepToolTip(QStringLiteral("m_bigStepUp")), QStringLiteral("50 V"));
    EXPECT_EQ(editor.StepToolTip(QStringLiteral("m_bigStepDown")), QStringLiteral("50 V"));
    EXPECT_EQ(editor.StepToolTip(QStringLiteral("m_smallStepUp")), QStringLiteral("1 V"));
    EXPECT_EQ(editor.StepToolTip(QStringLiteral("m_default")), QStringLiteral("0 V"));

    MV_SBToolButton* up = editor.button(MV_NumericEditorBase::BigStepUp);
    EXPECT_EQ(up->StepToolTip(), QStringLiteral("50 V"));
    const QPoint position(2, 2);
    QHelpEvent help(QEvent::ToolTip, position, up->mapToGlobal(position));
    QCoreApplication::sendEvent(up, &help);
    EXPECT_FALSE(QToolTip::isVisible());
    editor.SetToolTipEnabled(true);
    EXPECT_TRUE(editor.lineEdit()->toolTipEnabled);
    QCoreApplication::sendEvent(up, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("50 V"));
    QToolTip::hideText();

    editor.setWidgetType(Form::LineEdit);
    EXPECT_EQ(editor.StepToolTip(QStringLiteral("m_bigStepUp")), QStringLiteral("0 V"));
}

// After "No range." the strip shows nothing and drags change nothing.
TEST(MV_EditorStripTest, StripWithoutRange)
{
    const auto editor = SpinBox(MV_IntRange(0, 10, 1), 5);
    editor->lineEdit()->Validator()->SetRanges({});
    EXPECT_EQ(editor->lineEdit()->Validator(), nullptr);
    editor->resize(260, 60);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(editor->progress()->FillWidth(), 0);
    editor->progress()->SetFromMouse(20, false);
    editor->progress()->SetFromMouse(20, true);
    EXPECT_EQ(editor->lineEdit()->Value(), 5);
    EXPECT_EQ(editor->StepToolTip(QStringLiteral("m_bigStepUp")), QString());
}

// A listener of the value a control gives may change the editor's form,
// which takes that control away inside its own event or signal: the
// strip's release, a choice in the combo box by code or by key (also of
// the current item), and a value typed into it.
TEST(MV_EditorStripTest, AControlReplacedByTheValueItGives)
{
    struct Case
    {
        const char* name;
        Form from;
        Form to;
        std::function<void(MV_IntEditor&)> give;
        int value;
    };
    const Case cases[] = {
        {"strip release", Form::SpinBox, Form::LineEdit,
         [](MV_IntEditor& editor) {
             MV_SBProgress* strip = editor.progress();
             PressStrip(strip, QEvent::MouseButtonPress, strip->InnerWidth(), Qt::LeftButton);
             PressStrip(strip, QEvent::MouseButtonRelease, strip->InnerWidth(), Qt::NoButton);
         },
         10},
        {"choice by code", Form::ComboBox, Form::SpinBox,
         [](MV_IntEditor& editor) { editor.comboBox()->setCurrentIndex(2); }, 5},
        {"choice by key", Form::ComboBox, Form::LineEdit,
         [](MV_IntEditor& editor) { QTest::keyClick(editor.comboBox(), Qt::Key_Down); }, 5},
        {"the current item again by Enter", Form::ComboBox, Form::LineEdit,
         [](MV_IntEditor& editor) {
             editor.lineEdit()->setValue(3, false);
             QTest::keyClick(editor.lineEdit(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(editor.lineEdit(), Qt::Key_Return);
         },
         2},
        {"typed into the combo box", Form::ComboBox, Form::SpinBox,
         [](MV_IntEditor& editor) {
             editor.lineEdit()->selectAll();
             QTest::keyClick(editor.lineEdit(), Qt::Key_5);
         },
         5},
    };
    for (const Case& c : cases) {
        MV_IntEditor editor(c.from, {MV_IntRange(0, 10, 1)}, 2, nullptr);
        editor.resize(240, 60);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor)) << c.name;
        editor.SetValueList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")});
        QSignalSpy values(&editor, &MV_IntEditor::sig_newValue);
        QObject::connect(&editor, &MV_IntEditor::sig_newValue, &editor,
                         [&editor, to = c.to] { editor.setWidgetType(to); });
        c.give(editor);
        EXPECT_EQ(editor.widgetType(), c.to) << c.name;
        EXPECT_EQ(editor.lineEdit()->Value(), c.value) << c.name;
        EXPECT_EQ(values.size(), 1) << c.name;
        EXPECT_EQ(editor.comboBox() != nullptr, c.to == Form::ComboBox) << c.name;
        EXPECT_EQ(editor.progress() != nullptr, c.to == Form::SpinBox) << c.name;
        // What was taken away goes once the events it was in are over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A listener of the value a spin-box control gives may delete the whole
// editor (a table that closes its cell editor once the value is in): the
// control's event ends with it.
TEST(MV_EditorStripTest, AnEditorDeletedByTheValueItsControlGives)
{
    struct Case
    {
        const char* name;
        std::function<void(MV_IntEditor&)> give;
    };
    const Case cases[] = {
        {"strip release",
         [](MV_IntEditor& editor) {
             MV_SBProgress* strip = editor.progress();
             PressStrip(strip, QEvent::MouseButtonPress, strip->InnerWidth(), Qt::LeftButton);
             PressStrip(strip, QEvent::MouseButtonRelease, strip->InnerWidth(), Qt::NoButton);
         }},
        {"step button click",
         [](MV_IntEditor& editor) {
             QTest::mouseClick(editor.button(MV_NumericEditorBase::SmallStepUp), Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* editor = new MV_IntEditor(Form::SpinBox, {MV_IntRange(0, 10, 1)}, 2, nullptr);
        editor->resize(240, 60);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        const QPointer<MV_IntEditor> guard(editor);
        QObject::connect(editor, &MV_IntEditor::sig_newValue, editor, [editor] { delete editor; });
        c.give(*editor);
        EXPECT_TRUE(guard.isNull());
    }
}

#include "MV_DoubleEditor.h"
#include "MV_IntEditor.h"

#include "MV_ComboBox.h"
#include "MV_SBProgress.h"
#include "MV_SBToolButton.h"
#include "QtPrinters.h"

#include <QCompleter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Form = MV_NumericEditorBase::WidgetType;

const char* FormName(Form form)
{
    switch (form) {
    case Form::LineEdit:
        return "LineEdit";
    case Form::ComboBox:
        return "ComboBox";
    case Form::SpinBox:
        return "SpinBox";
    }
    return "?";
}

// The line edit is the editor's own in every form, with its frame, its
// completer-free typing and its context menu outside the combo box (which
// takes them while it holds the line edit), shown once the new controls
// are; only the current form's controls exist.
void ExpectForm(const MV_IntEditor& editor, MV_IntLineEdit* field, Form form, const std::string& where)
{
    EXPECT_EQ(editor.lineEdit(), field) << where;
    EXPECT_EQ(editor.widgetType(), form) << where;
    EXPECT_TRUE(QTest::qWaitFor([field]() { return field->isVisible(); })) << where;
    EXPECT_EQ(editor.comboBox() != nullptr, form == Form::ComboBox) << where;
    EXPECT_EQ(editor.progress() != nullptr, form == Form::SpinBox) << where;
    EXPECT_EQ(editor.findChildren<MV_SBToolButton*>().size(), form == Form::SpinBox ? 6 : 0) << where;
    EXPECT_EQ(editor.findChildren<MV_ComboBox*>().size(), form == Form::ComboBox ? 1 : 0) << where;
    if (form == Form::ComboBox) {
        EXPECT_EQ(editor.comboBox()->lineEdit(), field) << where;
    } else {
        EXPECT_EQ(field->parent(), &editor) << where;
        EXPECT_EQ(field->contextMenuPolicy(), Qt::DefaultContextMenu) << where;
        EXPECT_TRUE(field->hasFrame()) << where;
        EXPECT_EQ(field->completer(), nullptr) << where;
    }
}

} // namespace

// Every change of form, from every form: the line edit, its value and its
// context menu survive (the sanitizers watch the line edit's memory).
TEST(MV_EditorFormTest, EveryChangeOfFormKeepsTheLineEdit)
{
    const Form forms[] = {Form::LineEdit, Form::ComboBox, Form::SpinBox};
    for (const Form from : forms) {
        for (const Form to : forms) {
            if (from == to) {
                continue;
            }
            const std::string where = std::string(FormName(from)) + " -> " + FormName(to);
            MV_IntEditor editor(from, {MV_IntRange(0, 10, 1)}, 7, nullptr);
            editor.show();
            MV_IntLineEdit* field = editor.lineEdit();
            ExpectForm(editor, field, from, where);
            EXPECT_TRUE(editor.setWidgetType(to)) << where;
            ExpectForm(editor, field, to, where);
            EXPECT_TRUE(editor.setWidgetType(from)) << where;
            ExpectForm(editor, field, from, where);
            EXPECT_EQ(field->Value(), 7) << where;

            QSignalSpy values(&editor, &MV_IntEditor::sig_newValue);
            QTest::keyClick(field, Qt::Key_Up);
            ASSERT_EQ(values.size(), 1) << where;
            EXPECT_EQ(values.first().first().toInt(), 8) << where;
        }
    }
}

TEST(MV_EditorFormTest, RefusesTheCurrentAndUnknownForms)
{
    MV_DoubleEditor editor;
    EXPECT_EQ(editor.widgetType(), Form::LineEdit);
    EXPECT_FALSE(editor.setWidgetType(Form::LineEdit));
    EXPECT_FALSE(editor.setWidgetType(static_cast<Form>(3)));
    EXPECT_FALSE(editor.setWidgetType(static_cast<Form>(-1)));
    EXPECT_TRUE(editor.setProperty("widgetType", QVariant::fromValue(Form::SpinBox)));
    EXPECT_EQ(editor.widgetType(), Form::SpinBox);
    EXPECT_TRUE(editor.property("fixedSizeHint").toBool());
    EXPECT_EQ(editor.minimumWidth(), 140);
    EXPECT_EQ(editor.minimumHeight(), 52);
    editor.setAlignment(Qt::AlignRight);
    EXPECT_EQ(editor.alignment(), Qt::AlignRight);
    EXPECT_EQ(editor.lineEdit()->alignment(), Qt::AlignRight);
}

TEST(MV_EditorFormTest, SpinBoxButtons)
{
    MV_IntEditor editor(Form::SpinBox, {MV_IntRange(0, 1000, 0)}, 150, nullptr);
    struct Expected
    {
        MV_NumericEditorBase::Button button;
        const char* name;
        const char* text;
        int repeat;
        bool bold;
        int value;
    };
    editor.lineEdit()->SetDefaultValue(3);
    const Expected buttons[] = {
        {MV_NumericEditorBase::SmallStepUp, "m_smallStepUp", "+", 50, false, 151},
        {MV_NumericEditorBase::SmallStepDown, "m_smallStepDown", "-", 50, false, 150},
        {MV_NumericEditorBase::BigStepUp, "m_bigStepUp", "+", 50, true, 200},
        {MV_NumericEditorBase::BigStepDown, "m_bigStepDown", "-", 50, true, 100},
        {MV_NumericEditorBase::DefaultValue, "m_default", "*", 0, false, 3},
        {MV_NumericEditorBase::PreviousValue, "m_previous", "<", 0, false, 100},
    };
    QSignalSpy values(&editor, &MV_IntEditor::sig_newValue);
    for (const Expected& expected : buttons) {
        MV_SBToolButton* button = editor.button(expected.button);
        ASSERT_NE(button, nullptr) << expected.name;
        EXPECT_EQ(button->objectName(), QLatin1String(expected.name));
        EXPECT_EQ(button->text(), QLatin1String(expected.text));
        EXPECT_EQ(button->RepeatInterval(), expected.repeat) << expected.name;
        EXPECT_EQ(button->font().weight() == QFont::Bold, expected.bold) << expected.name;
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(button->sizeHint(), QSize(15, 15));
        button->click();
        EXPECT_EQ(editor.lineEdit()->Value(), expected.value) << expected.name;
    }
    // Each click steps once, however often the line edit was placed.
    EXPECT_EQ(values.size(), 6);
    EXPECT_EQ(editor.button(MV_NumericEditorBase::DefaultValue)->toolTip(),
              QStringLiteral("Set default value"));
    EXPECT_EQ(editor.button(MV_NumericEditorBase::PreviousValue)->toolTip(),
              QStringLiteral("Set previous edited value (circular undo)"));
}

// The strip starts orange; its colour can change only while it exists.
TEST(MV_EditorFormTest, ProgressColourAndBackground)
{
    MV_IntEditor editor;
    editor.setProperty("ProgressColor", QColor(Qt::blue));
    EXPECT_EQ(editor.ProgressColor(), QColor(255, 135, 12));
    editor.setWidgetType(Form::SpinBox);
    EXPECT_EQ(editor.progress()->FillColor(), QColor(255, 135, 12));
    EXPECT_EQ(editor.progress()->objectName(), QStringLiteral("m_progress"));
    editor.SetProgressColor(Qt::blue);
    EXPECT_EQ(editor.ProgressColor(), QColor(Qt::blue));
    EXPECT_EQ(editor.progress()->FillColor(), QColor(Qt::blue));

    QPixmap tile(4, 4);
    tile.fill(Qt::green);
    editor.SetBackgroundPixmap(tile);
    EXPECT_EQ(editor.palette().brush(editor.backgroundRole()).texture().cacheKey(), tile.cacheKey());
    EXPECT_EQ(editor.button(MV_NumericEditorBase::SmallStepUp)
                  ->palette()
                  .brush(editor.backgroundRole())
                  .texture()
                  .cacheKey(),
              tile.cacheKey());
}

// An editor deleted while its field holds a typed text that is not its
// value (the instrument took another) takes the field's last loss of
// focus, which rewrites the text, without following it: in every form,
// alone and in a window.
TEST(MV_EditorFormTest, AnEditorDeletedWhileItsFieldIsEditedFollowsNothing)
{
    for (const Form form : {Form::LineEdit, Form::ComboBox, Form::SpinBox}) {
        for (const bool alone : {true, false}) {
            SCOPED_TRACE(std::string(FormName(form)) + (alone ? " alone" : " in a window"));
            auto window = std::make_unique<QWidget>();
            auto* editor =
                new MV_IntEditor(form, {MV_IntRange(0, 10, 1)}, 2, nullptr, alone ? nullptr : window.get());
            QWidget* shown = alone ? static_cast<QWidget*>(editor) : window.get();
            shown->resize(240, 60);
            shown->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            MV_IntLineEdit* field = editor->lineEdit();
            QObject::connect(editor, &MV_IntEditor::sig_newValue, field, [field](int value) {
                if (value != 3) {
                    field->setValue(3, false);
                }
            });
            field->setFocus();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, QStringLiteral("5"));
            ASSERT_EQ(field->text(), QStringLiteral("5"));
            delete editor;
        }
    }
}

#include "MVP_IntLineEditProperties.h"

#include "CapitalsTranslator.h"
#include "FailingAllocations.h"
#include "MV_IntEditor.h"
#include "ModalAnswer.h"
#include "OwnAllocationFailing.h"
#include "QtPrinters.h"
#include "Z_Property.h"

#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The settings of a validator that a dialog may change.
struct Settings
{
    QString unit;
    int format;
    int digits;
    QString smallType;
    QString bigType;
    int bigDefault;
    int bigFactor;
    int defaultValue;

    bool operator==(const Settings& other) const = default;
};

Settings SettingsOf(const MV_IntLineEdit& field)
{
    const MV_IntValidator& validator = *field.Validator();
    return {validator.Unit(),           validator.NumberFormat(), validator.Digits(),
            validator.StepType(false),  validator.StepType(true), validator.StepDefault(true),
            validator.StepFactor(true), field.DefaultValue()};
}

} // namespace

// A target field 'Offset' over three sub-ranges in volts.
class MVP_IntLineEditPropertiesTest : public testing::Test
{
protected:
    MVP_IntLineEditPropertiesTest()
        : target({MV_IntRange(-100, 0, 5), MV_IntRange(0, 100, 1), MV_IntRange(100, 1000, 10)}, 42, nullptr)
    {
        target.setObjectName(QStringLiteral("Offset"));
        target.Validator()->SetUnit(QStringLiteral("V"));
        target.Validator()->SetNumberFormat(1);
        target.SetDefaultValue(7);
        target.setValue(42, false);
    }

    MV_IntLineEdit target;
};

TEST_F(MVP_IntLineEditPropertiesTest, PreviewIsACopyOfTheTarget)
{
    MVP_IntLineEditProperties dialog(target, true, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Offset"));
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    MV_IntLineEdit* preview = dialog.m_edit->lineEdit();
    EXPECT_EQ(preview->Value(), 42);
    EXPECT_EQ(preview->DefaultValue(), 7);
    EXPECT_NE(preview->Validator(), target.Validator());
    EXPECT_EQ(preview->Validator()->Ranges(), target.Validator()->Ranges());
    EXPECT_EQ(preview->text(), QStringLiteral("42 V"));
    EXPECT_TRUE(dialog.m_edit->ToolTipEnabled());

    // The default value lives in the base range, in the same unit; the
    // step editors write prefixes.
    const MV_IntValidator* defaults = dialog.m_defaultValue->lineEdit()->Validator();
    EXPECT_EQ(defaults->bottom(), -100);
    EXPECT_EQ(defaults->top(), 1000);
    EXPECT_EQ(dialog.m_defaultValue->lineEdit()->text(), QStringLiteral("7 V"));
    EXPECT_EQ(dialog.m_bDefault->lineEdit()->Validator()->Unit(), QStringLiteral("V"));
    EXPECT_EQ(dialog.m_bFactor->lineEdit()->Validator()->NumberFormat(), 1);
    EXPECT_EQ(dialog.m_bType->currentText(), QStringLiteral("log1"));
    EXPECT_EQ(dialog.m_sType->currentText(), QStringLiteral("lin1"));
    EXPECT_EQ(dialog.m_numberFormat->currentIndex(), 1);
    EXPECT_TRUE(dialog.m_digits->isEnabled());
    EXPECT_EQ(dialog.m_digits->currentText(), QStringLiteral("3"));
    EXPECT_EQ(dialog.m_unit->text(), QStringLiteral("V"));

    // Three sub-ranges to choose from; the first is shown.
    EXPECT_TRUE(dialog.m_count->isEnabled());
    EXPECT_EQ(dialog.m_count->count(), 3);
    EXPECT_EQ(dialog.m_min->text(), QStringLiteral("-100 V"));
    dialog.m_count->setCurrentIndex(1);
    emit dialog.m_count->activated(1);
    EXPECT_EQ(dialog.m_min->text(), QStringLiteral("0 V"));
    EXPECT_EQ(dialog.m_max->text(), QStringLiteral("100 V"));
    EXPECT_EQ(dialog.m_step->text(), QStringLiteral("1 V"));

    // No button is a default button, so Enter in a field presses none.
    for (QPushButton* button : {dialog.m_help, dialog.m_restore, dialog.m_cancel, dialog.m_ok}) {
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    }
    dialog.show();
    QTest::keyClick(dialog.m_unit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(MVP_IntLineEditPropertiesTest, OneSubRangeLeavesTheChooserDisabled)
{
    MV_IntLineEdit single({MV_IntRange(0, 10, 1)}, 5, nullptr);
    MVP_IntLineEditProperties dialog(single, false, nullptr);
    EXPECT_FALSE(dialog.m_count->isEnabled());
    EXPECT_EQ(dialog.m_count->count(), 1);
    EXPECT_EQ(dialog.m_count->itemText(0), QStringLiteral("1"));
    EXPECT_FALSE(dialog.m_unit->isEnabled());
    EXPECT_FALSE(dialog.m_digits->isEnabled());
    dialog.SetRangesTitle(QStringLiteral("Full scale"));
    EXPECT_EQ(dialog.m_rangesGroup->title(), QStringLiteral("Full scale"));
}

TEST_F(MVP_IntLineEditPropertiesTest, AcceptAppliesTheCopy)
{
    MVP_IntLineEditProperties dialog(target, true, nullptr);
    dialog.m_unit->setText(QStringLiteral("mV"));
    dialog.m_bType->setCurrentIndex(3);
    emit dialog.m_bType->activated(3);
    dialog.m_defaultValue->lineEdit()->setValue(9, true);
    dialog.m_digits->setCurrentIndex(2);
    emit dialog.m_digits->activated(2);
    EXPECT_EQ(target.Validator()->Unit(), QStringLiteral("V"));
    dialog.m_ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(target.Validator()->Unit(), QStringLiteral("mV"));
    EXPECT_EQ(target.Validator()->StepType(true), QStringLiteral("log2"));
    EXPECT_EQ(target.Validator()->Digits(), 5);
    EXPECT_EQ(target.DefaultValue(), 9);
    EXPECT_EQ(target.Value(), 42);
    EXPECT_EQ(target.text(), QStringLiteral("42 mV"));
}

// OK is pressed from the event loop, where an exception let out ends the
// program: an apply that runs out of memory, at any of the library's own
// allocations, lets none out and leaves the field with its old settings,
// the dialog open; OK once more applies them.
TEST_F(MVP_IntLineEditPropertiesTest, AnApplyThatRunsOutOfMemoryLetsNoExceptionOutAndOkAgainApplies)
{
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        target.Validator()->SetUnit(QStringLiteral("V"));
        MVP_IntLineEditProperties dialog(target, true, nullptr);
        dialog.m_unit->setText(QStringLiteral("mV"));
        const OwnAllocationFailure failure = WithOwnAllocationFailing(number, [&] { dialog.accept(); });
        EXPECT_FALSE(failure.thrown);
        if (dialog.result() != QDialog::Accepted) {
            EXPECT_EQ(target.Validator()->Unit(), QStringLiteral("V"));
            dialog.accept();
        }
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(target.Validator()->Unit(), QStringLiteral("mV"));
        EXPECT_EQ(target.text(), QStringLiteral("42 mV"));
        if (!failure.reached) {
            break;
        }
    }
}

// The step rules are kept and compared by their names: a translation of
// the dialog shows them as they are, picks the rule the field has, and
// gives the field the name of the rule chosen.
TEST_F(MVP_IntLineEditPropertiesTest, StepRulesKeepTheirNamesUnderATranslation)
{
    const CapitalsTranslator capitals;
    target.Validator()->SetStepType(true, QStringLiteral("lin2"));
    MVP_IntLineEditProperties dialog(target, true, nullptr);
    EXPECT_EQ(dialog.m_bType->currentIndex(), 1);
    EXPECT_EQ(dialog.m_sType->currentIndex(), 0);
    EXPECT_FALSE(dialog.m_bDefault->isEnabled());
    EXPECT_EQ(dialog.m_bType->itemText(3), QStringLiteral("log2"));
    dialog.m_bType->setCurrentIndex(3);
    emit dialog.m_bType->activated(3);
    dialog.m_sType->setCurrentIndex(2);
    emit dialog.m_sType->activated(2);
    dialog.m_ok->click();
    EXPECT_EQ(target.Validator()->StepType(true), QStringLiteral("log2"));
    EXPECT_EQ(target.Validator()->StepType(false), QStringLiteral("log1"));
}

// Stepping the preview past the top is trying the rules out: the target
// keeps its own record of clamped values, with or without one, and does not
// take the preview's as a value it was asked for.
TEST_F(MVP_IntLineEditPropertiesTest, AcceptKeepsTheTargetsRecordOfClamping)
{
    struct Case
    {
        const char* name;
        int asked;
        bool coerced;
        int requested;
    };
    const Case cases[] = {
        {"no record", 42, false, 0},
        {"a record of its own", 5000, true, 5000},
    };
    for (const Case& c : cases) {
        MV_IntLineEdit field({MV_IntRange(-100, 0, 5), MV_IntRange(0, 100, 1), MV_IntRange(100, 1000, 10)},
                             42, nullptr);
        field.setValue(c.asked, false);
        field.setValue(42, false);
        MVP_IntLineEditProperties dialog(field, true, nullptr);
        MV_IntLineEdit* preview = dialog.m_edit->lineEdit();
        for (int step = 0; step < 6; ++step) {
            QTest::keyClick(preview, Qt::Key_Up, Qt::ShiftModifier);
        }
        ASSERT_EQ(preview->Value(), 1000) << c.name;
        ASSERT_TRUE(preview->Validator()->Coerced()) << c.name;
        dialog.m_ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
        EXPECT_EQ(field.Value(), 42) << c.name;
        EXPECT_EQ(field.Validator()->Coerced(), c.coerced) << c.name;
        EXPECT_EQ(field.Validator()->RequestedValue(), c.requested) << c.name;
    }
}

// The dialog edits how the field shows and steps its value, not the
// sub-ranges it takes: a list the field is given while the dialog runs (the
// instrument's ranges changed) stays in force after OK, with the settings
// chosen in the dialog.
TEST_F(MVP_IntLineEditPropertiesTest, AcceptKeepsTheSubRangesTheFieldHoldsNow)
{
    const QList<MV_IntRange> opened = target.Validator()->Ranges();
    const QList<MV_IntRange> replaced = {MV_IntRange(-10, 0, 1), MV_IntRange(0, 10, 2)};
    for (const QList<MV_IntRange>& now : {opened, replaced}) {
        MV_IntLineEdit field(opened, 42, nullptr);
        field.Validator()->SetUnit(QStringLiteral("V"));
        MVP_IntLineEditProperties dialog(field, true, nullptr);
        field.Validator()->SetRanges(now);
        field.setValue(5, false);
        dialog.m_unit->setText(QStringLiteral("mV"));
        dialog.m_ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(field.Validator()->Ranges(), now);
        EXPECT_EQ(field.Validator()->bottom(), now.first().Minimum());
        EXPECT_EQ(field.Validator()->top(), now.last().Maximum());
        ASSERT_NE(field.CurrentRange(), nullptr);
        EXPECT_TRUE(field.CurrentRange()->Contains(5));
        EXPECT_EQ(field.Validator()->Unit(), QStringLiteral("mV"));
        EXPECT_EQ(field.Value(), 5);
        EXPECT_EQ(field.text(), QStringLiteral("5 mV"));
    }
}

// Cancel leaves the target as it was, also after a restore.
TEST_F(MVP_IntLineEditPropertiesTest, CancelLeavesTheTarget)
{
    const Settings before = SettingsOf(target);
    const std::unique_ptr<Z_Property> factory = Z_Property::FromText(
        "[factory=[numberFormat=0][unit='A'][defaultValue=3][steps=[smallStepType='log1']]]");
    MVP_IntLineEditProperties dialog(target, true, factory.get());
    dialog.m_unit->setText(QStringLiteral("Hz"));
    dialog.m_sType->setCurrentIndex(1);
    emit dialog.m_sType->activated(1);
    dialog.m_restore->click();
    EXPECT_EQ(dialog.m_unit->text(), QStringLiteral("A"));
    EXPECT_EQ(dialog.m_sType->currentText(), QStringLiteral("log1"));
    EXPECT_EQ(dialog.m_defaultValue->lineEdit()->Value(), 3);
    EXPECT_EQ(dialog.m_edit->lineEdit()->DefaultValue(), 3);
    dialog.m_cancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(SettingsOf(target), before);
    EXPECT_EQ(target.text(), QStringLiteral("42 V"));
}

// A factory tree with a text where a number belongs is reported, and the
// preview keeps what it had.
TEST_F(MVP_IntLineEditPropertiesTest, RestoreReportsAWrongTreeAndChangesNothing)
{
    const std::unique_ptr<Z_Property> factory =
        Z_Property::FromText("[factory=[numberFormat=0][unit='A'][steps=[bigStepFactor='ten']]]");
    MVP_IntLineEditProperties dialog(target, true, factory.get());
    const Settings before = SettingsOf(*dialog.m_edit->lineEdit());
    QString report;
    ModalAnswer::Next([&report](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        report = box->text();
        box->accept();
    });
    dialog.slot_restoreFactoryDefaults();
    EXPECT_TRUE(report.startsWith(QStringLiteral("ERR_ID = 0x800A1202\n"))) << report.toStdString();
    EXPECT_EQ(SettingsOf(*dialog.m_edit->lineEdit()), before);
    EXPECT_EQ(dialog.m_unit->text(), QStringLiteral("V"));

    MVP_IntLineEditProperties without(target, true, nullptr);
    without.slot_restoreFactoryDefaults();
    EXPECT_EQ(SettingsOf(*without.m_edit->lineEdit()), SettingsOf(target));
}

// Restoring the factory settings brings their prefixes back also after the
// unit was made a percentage, which had switched them off.
TEST_F(MVP_IntLineEditPropertiesTest, RestoreAfterAPercentageBringsThePrefixesBack)
{
    const std::unique_ptr<Z_Property> factory =
        Z_Property::FromText("[factory=[numberFormat=1][digits=3][unit='V']]");
    MVP_IntLineEditProperties dialog(target, true, factory.get());
    MV_IntLineEdit* preview = dialog.m_edit->lineEdit();
    dialog.m_unit->setText(QStringLiteral("%"));
    ASSERT_EQ(preview->Validator()->NumberFormat(), 0);
    preview->setValue(1000, false);
    dialog.m_restore->click();
    EXPECT_EQ(preview->Validator()->Unit(), QStringLiteral("V"));
    EXPECT_EQ(preview->Validator()->NumberFormat(), 1);
    EXPECT_EQ(preview->text(), QStringLiteral("1 kV"));
    EXPECT_EQ(dialog.m_numberFormat->currentIndex(), 1);
    EXPECT_TRUE(dialog.m_numberFormat->IsItemEnabled(1));
}

// Prefixes need a unit that is not a percentage.
TEST_F(MVP_IntLineEditPropertiesTest, EngineerNeedsAUnit)
{
    MVP_IntLineEditProperties dialog(target, true, nullptr);
    EXPECT_TRUE(dialog.m_numberFormat->IsItemEnabled(1));
    dialog.m_unit->setText(QStringLiteral("%"));
    EXPECT_EQ(dialog.m_numberFormat->currentIndex(), 0);
    EXPECT_FALSE(dialog.m_numberFormat->IsItemEnabled(1));
    EXPECT_EQ(dialog.m_edit->lineEdit()->Validator()->NumberFormat(), 0);
    dialog.m_unit->setText(QString());
    EXPECT_FALSE(dialog.m_numberFormat->IsItemEnabled(1));
    // A request for the engineering form while it is not shown is ignored.
    dialog.slot_setNumberFormat(1);
    EXPECT_EQ(dialog.m_edit->lineEdit()->Validator()->NumberFormat(), 0);
    dialog.m_unit->setText(QStringLiteral("A"));
    EXPECT_TRUE(dialog.m_numberFormat->IsItemEnabled(1));
    dialog.m_numberFormat->setCurrentIndex(1);
    emit dialog.m_numberFormat->activated(1);
    EXPECT_EQ(dialog.m_edit->lineEdit()->Validator()->NumberFormat(), 1);
    EXPECT_TRUE(dialog.m_digits->isEnabled());
}

TEST_F(MVP_IntLineEditPropertiesTest, StepTypesEnableTheirEditors)
{
    MVP_IntLineEditProperties dialog(target, true, nullptr);
    struct Case
    {
        int index;
        bool defaultEnabled;
        bool factorEnabled;
    };
    for (const Case& c :
         {Case{0, true, true}, Case{1, false, true}, Case{2, true, false}, Case{3, false, true}}) {
        dialog.m_sType->setCurrentIndex(c.index);
        emit dialog.m_sType->activated(c.index);
        EXPECT_EQ(dialog.m_sDefault->isEnabled(), c.defaultEnabled) << c.index;
        EXPECT_EQ(dialog.m_sFactor->isEnabled(), c.factorEnabled) << c.index;
        EXPECT_EQ(dialog.m_edit->lineEdit()->Validator()->StepType(false), dialog.m_sType->itemText(c.index));
    }
    dialog.m_bFactor->lineEdit()->setValue(4, true);
    EXPECT_EQ(dialog.m_edit->lineEdit()->Validator()->StepFactor(true), 4);
}

TEST_F(MVP_IntLineEditPropertiesTest, HelpAsksForItsPage)
{
    MVP_IntLineEditProperties dialog(target, true, nullptr);
    QSignalSpy pages(&dialog, &MVP_IntLineEditProperties::sig_help);
    dialog.m_help->click();
    EXPECT_EQ(pages.size(), 0);
    dialog.helpPage = QStringLiteral("offset.html");
    dialog.m_help->click();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.first().first().toString(), QStringLiteral("offset.html"));
    EXPECT_EQ(dialog.m_help->shortcut(), QKeySequence(Qt::Key_F1));
}

// The field being edited may go while the dialog runs (a cell editor that a
// refresh of its table closes from the dialog's event loop): OK then has
// nothing to apply to, and the dialog ends as cancelled, so that its opener
// takes nothing from a field that is gone.
TEST_F(MVP_IntLineEditPropertiesTest, OkAfterTheFieldWentAppliesNothing)
{
    QWidget cell;
    auto* field = new MV_IntLineEdit({MV_IntRange(0, 100, 1)}, 42, nullptr, &cell);
    field->setObjectName(QStringLiteral("Gain"));
    MVP_IntLineEditProperties dialog(*field, true, nullptr);
    dialog.m_unit->setText(QStringLiteral("dB"));
    const QPointer<MV_IntLineEdit> watched(field);
    ModalAnswer::Next([&dialog, field](QWidget* shown) {
        EXPECT_EQ(shown, &dialog);
        delete field;
        dialog.m_ok->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(watched.isNull());
    EXPECT_FALSE(dialog.isVisible());
}

#include "MVP_DoubleLineEditProperties.h"

#include "CapitalsTranslator.h"
#include "MV_DoubleEditor.h"
#include "ModalAnswer.h"
#include "OwnAllocationFailing.h"
#include "QtPrinters.h"
#include "Z_Property.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

// A target field 'Delay' in seconds with prefixes.
class MVP_DoubleLineEditPropertiesTest : public testing::Test
{
protected:
    MVP_DoubleLineEditPropertiesTest() : target({MV_DoubleRange(0.0, 1.0, 0.0)}, 0.25, nullptr)
    {
        target.setObjectName(QStringLiteral("Delay"));
        target.Validator()->SetUnit(QStringLiteral("s"));
        target.Validator()->SetNumberFormat(3);
        target.Validator()->SetPrecision(1);
        target.setValue(0.25, false);
    }

    MV_DoubleLineEdit target;
};

TEST_F(MVP_DoubleLineEditPropertiesTest, EngineerRaisesThePrecision)
{
    MVP_DoubleLineEditProperties dialog(target, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delay"));
    EXPECT_EQ(dialog.m_precision->currentIndex(), 1);
    EXPECT_EQ(dialog.m_precisionLabel->text(), QStringLiteral("Precision"));
    EXPECT_FALSE(dialog.m_count->isEnabled());

    dialog.m_numberFormat->setCurrentIndex(5);
    emit dialog.m_numberFormat->activated(5);
    MV_DoubleValidator* preview = dialog.m_edit->lineEdit()->Validator();
    EXPECT_EQ(preview->Precision(), 3);
    EXPECT_EQ(dialog.m_precision->currentIndex(), 3);
    EXPECT_EQ(dialog.m_precisionLabel->text(), QStringLiteral("Digits"));
    for (int index = 0; index < 3; ++index) {
        EXPECT_FALSE(dialog.m_precision->IsItemEnabled(index)) << index;
    }
    EXPECT_EQ(dialog.m_edit->lineEdit()->text(), QStringLiteral("250 ms"));

    dialog.m_numberFormat->setCurrentIndex(3);
    emit dialog.m_numberFormat->activated(3);
    EXPECT_EQ(dialog.m_precisionLabel->text(), QStringLiteral("Precision"));
    EXPECT_TRUE(dialog.m_precision->IsItemEnabled(0));
    dialog.m_precision->setCurrentIndex(2);
    emit dialog.m_precision->activated(2);
    EXPECT_EQ(preview->Precision(), 2);
    EXPECT_EQ(dialog.m_edit->lineEdit()->text(), QStringLiteral("0.25 s"));
}

TEST_F(MVP_DoubleLineEditPropertiesTest, PercentUnitsTakeTheGFormat)
{
    MVP_DoubleLineEditProperties dialog(target, nullptr);
    dialog.m_numberFormat->setCurrentIndex(5);
    emit dialog.m_numberFormat->activated(5);
    dialog.m_unit->setText(QStringLiteral("%"));
    EXPECT_EQ(dialog.m_numberFormat->currentIndex(), 0);
    EXPECT_FALSE(dialog.m_numberFormat->IsItemEnabled(5));
    EXPECT_EQ(dialog.m_edit->lineEdit()->Validator()->NumberFormat(), 0);
    dialog.m_unit->setText(QStringLiteral("%r"));
    EXPECT_FALSE(dialog.m_numberFormat->IsItemEnabled(5));
    dialog.m_unit->setText(QStringLiteral("V"));
    EXPECT_TRUE(dialog.m_numberFormat->IsItemEnabled(5));
}

// Restoring percentage factory settings gives their format whichever format
// was shown before: the Engineer entry shown until then is no choice of the
// user's that the percentage unit has to undo.
TEST_F(MVP_DoubleLineEditPropertiesTest, RestoreToAPercentageKeepsItsFormat)
{
    const std::unique_ptr<Z_Property> factory = Z_Property::FromText("[factory=[numberFormat=2][unit='%']]");
    // Engineer has raised the precision to 3.
    const std::pair<int, const char*> cases[] = {{3, "0.2 %"}, {5, "0.250 %"}};
    for (const auto& [shown, text] : cases) {
        MVP_DoubleLineEditProperties dialog(target, factory.get());
        dialog.m_numberFormat->setCurrentIndex(shown);
        emit dialog.m_numberFormat->activated(shown);
        dialog.m_restore->click();
        EXPECT_EQ(dialog.m_edit->lineEdit()->Validator()->NumberFormat(), 2) << shown;
        EXPECT_EQ(dialog.m_numberFormat->currentIndex(), 2) << shown;
        EXPECT_FALSE(dialog.m_numberFormat->IsItemEnabled(5)) << shown;
        EXPECT_EQ(dialog.m_edit->lineEdit()->text(), QString::fromUtf8(text)) << shown;
    }
}

// The restore button is pressed from the event loop, where an exception let
// out ends the program: a restore whose reading of the factory settings
// runs out of memory, at any of the library's own allocations, lets none
// out and leaves the preview and its controls as they were; a restore once
// more takes the factory settings.
TEST_F(MVP_DoubleLineEditPropertiesTest, ARestoreThatRunsOutOfMemoryLetsNoExceptionOutAndChangesNothing)
{
    const std::unique_ptr<Z_Property> factory =
        Z_Property::FromText("[factory=[unit='V'][numberFormat=5][precision=4][defaultValue=0.5]]");
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        MVP_DoubleLineEditProperties dialog(target, factory.get());
        MV_DoubleLineEdit* preview = dialog.m_edit->lineEdit();
        const OwnAllocationFailure failure =
            WithOwnAllocationFailing(number, [&] { dialog.slot_restoreFactoryDefaults(); });
        EXPECT_FALSE(failure.thrown);
        if (failure.reached) {
            EXPECT_EQ(preview->Validator()->Unit(), QStringLiteral("s"));
            EXPECT_EQ(preview->Validator()->NumberFormat(), 3);
            EXPECT_EQ(preview->Validator()->Precision(), 1);
            EXPECT_EQ(preview->DefaultValue(), 0.0);
            EXPECT_EQ(dialog.m_unit->text(), QStringLiteral("s"));
            EXPECT_EQ(dialog.m_precision->currentIndex(), 1);
            dialog.slot_restoreFactoryDefaults();
        }
        EXPECT_EQ(preview->Validator()->Unit(), QStringLiteral("V"));
        EXPECT_EQ(preview->DefaultValue(), 0.5);
        EXPECT_EQ(dialog.m_unit->text(), QStringLiteral("V"));
        EXPECT_EQ(dialog.m_precision->currentIndex(), 4);
        EXPECT_EQ(preview->text(), QStringLiteral("250 mV"));
        if (!failure.reached) {
            break;
        }
    }
}

TEST_F(MVP_DoubleLineEditPropertiesTest, AcceptAppliesAndCancelLeaves)
{
    const std::unique_ptr<Z_Property> factory =
        Z_Property::FromText("[factory=[unit='V'][numberFormat=5][defaultValue=0.5]]");
    {
        MVP_DoubleLineEditProperties dialog(target, factory.get());
        dialog.m_restore->click();
        EXPECT_EQ(dialog.m_unit->text(), QStringLiteral("V"));
        dialog.m_cancel->click();
    }
    EXPECT_EQ(target.Validator()->Unit(), QStringLiteral("s"));
    EXPECT_EQ(target.DefaultValue(), 0.0);

    MVP_DoubleLineEditProperties dialog(target, factory.get());
    dialog.m_restore->click();
    dialog.m_bDefault->lineEdit()->setValue(0.125, true);
    dialog.m_ok->click();
    EXPECT_EQ(target.Validator()->Unit(), QStringLiteral("V"));
    EXPECT_EQ(target.Validator()->NumberFormat(), 5);
    EXPECT_EQ(target.Validator()->StepDefault(true), 0.125);
    EXPECT_EQ(target.DefaultValue(), 0.5);
    EXPECT_EQ(target.text(), QStringLiteral("250 mV"));
}

// The step rules are kept by their names, whatever the dialog's language.
TEST_F(MVP_DoubleLineEditPropertiesTest, StepRulesKeepTheirNamesUnderATranslation)
{
    const CapitalsTranslator capitals;
    target.Validator()->SetStepType(true, QStringLiteral("log2"));
    MVP_DoubleLineEditProperties dialog(target, nullptr);
    EXPECT_EQ(dialog.m_bType->currentIndex(), 3);
    EXPECT_FALSE(dialog.m_bDefault->isEnabled());
    dialog.m_sType->setCurrentIndex(1);
    emit dialog.m_sType->activated(1);
    dialog.m_ok->click();
    EXPECT_EQ(target.Validator()->StepType(true), QStringLiteral("log2"));
    EXPECT_EQ(target.Validator()->StepType(false), QStringLiteral("lin2"));
}

TEST_F(MVP_DoubleLineEditPropertiesTest, ControlGroups)
{
    MVP_DoubleLineEditProperties dialog(target, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.SetControlShown(MVP_DoubleLineEditProperties::PrecisionControls, false);
    EXPECT_FALSE(dialog.m_precision->isVisible());
    EXPECT_FALSE(dialog.m_precisionLabel->isVisible());
    dialog.SetControlShown(MVP_DoubleLineEditProperties::StepControls, false);
    EXPECT_FALSE(dialog.m_stepsGroup->isVisible());
    dialog.SetControlShown(MVP_DoubleLineEditProperties::PrecisionControls, true);
    EXPECT_TRUE(dialog.m_precision->isVisible());
    dialog.SetControlShown(9, false);

    dialog.SetControlEnabled(MVP_DoubleLineEditProperties::UnitControls, false);
    EXPECT_FALSE(dialog.m_unit->isEnabled());
    EXPECT_TRUE(dialog.m_unitLabel->isEnabled());
    dialog.SetControlEnabled(MVP_DoubleLineEditProperties::RestoreControls, false);
    EXPECT_FALSE(dialog.m_restore->isEnabled());
    dialog.SetControlEnabled(-1, false);
}

// A field that goes while its dialog runs (its table's refresh closed the
// cell editor) takes nothing on OK, and the dialog ends as cancelled.
TEST_F(MVP_DoubleLineEditPropertiesTest, OkAfterTheFieldWentAppliesNothing)
{
    QWidget cell;
    auto* field = new MV_DoubleLineEdit({MV_DoubleRange(0.0, 1.0, 0.0)}, 0.5, nullptr, &cell);
    MVP_DoubleLineEditProperties dialog(*field, nullptr);
    dialog.m_unit->setText(QStringLiteral("V"));
    ModalAnswer::Next([&dialog, field](QWidget*) {
        delete field;
        dialog.m_ok->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

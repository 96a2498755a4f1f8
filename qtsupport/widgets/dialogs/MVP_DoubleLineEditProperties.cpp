#include "MVP_DoubleLineEditProperties.h"

namespace {

// Below three digits the engineering form shows three all the same.
constexpr int fewestEngineeringDigits = 3;

} // namespace

MVP_DoubleLineEditProperties::MVP_DoubleLineEditProperties(MV_DoubleLineEdit& target,
                                                           const Z_Property* factoryDefaults)
    : MVP_TLineEditProperties(target, factoryDefaults)
{
    Initialise();
    connect(m_precision, &QComboBox::activated, this, &MVP_DoubleLineEditProperties::slot_setPrecision);
}

// By group number: a label and its control, or a control alone.
QList<QWidget*> MVP_DoubleLineEditProperties::Group(int group) const
{
    const QList<QList<QWidget*>> groups = {
        {m_fTypeLabel, m_numberFormat},
        {m_precisionLabel, m_precision},
        {m_unitLabel, m_unit},
        {m_defaultValueLabel, m_defaultValue},
        {m_stepsGroup},
        {m_rangesGroup},
        {m_restore},
    };
    return group >= 0 && group < groups.size() ? groups[group] : QList<QWidget*>();
}

void MVP_DoubleLineEditProperties::SetControlShown(int group, bool shown)
{
    for (QWidget* widget : Group(group)) {
        widget->setVisible(shown);
    }
    adjustSize();
}

void MVP_DoubleLineEditProperties::SetControlEnabled(int group, bool enabled)
{
    const QList<QWidget*> widgets = Group(group);
    if (!widgets.isEmpty()) {
        widgets.last()->setEnabled(enabled);
    }
}

void MVP_DoubleLineEditProperties::LoadFormatControls()
{
    m_precision->setCurrentIndex(PreviewValidator()->Precision());
    UpdatePrecisionItems();
}

void MVP_DoubleLineEditProperties::SetNumberFormat(int index)
{
    PreviewValidator()->SetNumberFormat(index);
    UpdatePrecisionItems();
    ShowPreviewValue();
}

void MVP_DoubleLineEditProperties::UpdatePrecisionItems()
{
    const bool engineering = PreviewValidator()->NumberFormat() == MV_DoubleValidator::EngineeringFormat;
    m_precisionLabel->setText(engineering ? tr("Digits") : tr("Precision"));
    for (int index = 0; index < fewestEngineeringDigits; ++index) {
        m_precision->SetItemEnabled(index, !engineering);
    }
    if (engineering && m_precision->currentIndex() < fewestEngineeringDigits) {
        m_precision->setCurrentIndex(fewestEngineeringDigits);
    }
}

void MVP_DoubleLineEditProperties::accept()
{
    ApplyToTarget();
}

void MVP_DoubleLineEditProperties::slot_restoreFactoryDefaults()
{
    RestoreFactoryDefaults();
}

void MVP_DoubleLineEditProperties::slot_help()
{
    AskForHelp();
}

void MVP_DoubleLineEditProperties::slot_setDefaultValue(double value)
{
    SetDefaultValue(value);
}

void MVP_DoubleLineEditProperties::slot_setBigType(int index)
{
    SetStepType(true, index);
}

void MVP_DoubleLineEditProperties::slot_setBigDefault(double value)
{
    SetStepDefault(true, value);
}

void MVP_DoubleLineEditProperties::slot_setBigFactor(double value)
{
    SetStepFactor(true, value);
}

void MVP_DoubleLineEditProperties::slot_setSmallType(int index)
{
    SetStepType(false, index);
}

void MVP_DoubleLineEditProperties::slot_setSmallDefault(double value)
{
    SetStepDefault(false, value);
}

void MVP_DoubleLineEditProperties::slot_setSmallFactor(double value)
{
    SetStepFactor(false, value);
}

void MVP_DoubleLineEditProperties::slot_setNumberFormat(int index)
{
    SetNumberFormat(index);
}

void MVP_DoubleLineEditProperties::slot_setUnit(const QString& unit)
{
    SetUnit(unit);
}

void MVP_DoubleLineEditProperties::slot_setPrecision(int index)
{
    PreviewValidator()->SetPrecision(index);
    m_precision->setCurrentIndex(PreviewValidator()->Precision());
    ShowPreviewValue();
}

void MVP_DoubleLineEditProperties::slot_updateRangeValues(int index)
{
    UpdateRangeValues(index);
}

#include "MVP_IntLineEditProperties.h"

namespace {

constexpr int firstDigits = 3;

} // namespace

MVP_IntLineEditProperties::MVP_IntLineEditProperties(MV_IntLineEdit& target, bool unitEditable,
                                                     const Z_Property* factoryDefaults)
    : MVP_TLineEditProperties(target, factoryDefaults), m_unitEditable(unitEditable)
{
    Initialise();
    connect(m_digits, &QComboBox::activated, this, &MVP_IntLineEditProperties::slot_setDigits);
}

void MVP_IntLineEditProperties::LoadFormatControls()
{
    m_unit->setEnabled(m_unitEditable);
    m_digits->setEnabled(PreviewValidator()->NumberFormat() == MV_IntValidator::EngineeringFormat);
    m_digits->setCurrentIndex(PreviewValidator()->Digits() - firstDigits);
}

// The engineering form is taken only while its entry shows.
void MVP_IntLineEditProperties::SetNumberFormat(int index)
{
    if (index == MV_IntValidator::EngineeringFormat && m_numberFormat->currentIndex() != index) {
        return;
    }
    PreviewValidator()->SetNumberFormat(index);
    m_digits->setEnabled(index == MV_IntValidator::EngineeringFormat);
    ShowPreviewValue();
}

void MVP_IntLineEditProperties::accept()
{
    ApplyToTarget();
}

void MVP_IntLineEditProperties::slot_restoreFactoryDefaults()
{
    RestoreFactoryDefaults();
}

void MVP_IntLineEditProperties::slot_help()
{
    AskForHelp();
}

void MVP_IntLineEditProperties::slot_setDefaultValue(int value)
{
    SetDefaultValue(value);
}

void MVP_IntLineEditProperties::slot_setBigType(int index)
{
    SetStepType(true, index);
}

void MVP_IntLineEditProperties::slot_setBigDefault(int value)
{
    SetStepDefault(true, value);
}

void MVP_IntLineEditProperties::slot_setBigFactor(int value)
{
    SetStepFactor(true, value);
}

void MVP_IntLineEditProperties::slot_setSmallType(int index)
{
    SetStepType(false, index);
}

void MVP_IntLineEditProperties::slot_setSmallDefault(int value)
{
    SetStepDefault(false, value);
}

void MVP_IntLineEditProperties::slot_setSmallFactor(int value)
{
    SetStepFactor(false, value);
}

void MVP_IntLineEditProperties::slot_setNumberFormat(int index)
{
    SetNumberFormat(index);
}

void MVP_IntLineEditProperties::slot_setDigits(int index)
{
    PreviewValidator()->SetDigits(index + firstDigits);
    m_digits->setCurrentIndex(PreviewValidator()->Digits() - firstDigits);
    ShowPreviewValue();
}

void MVP_IntLineEditProperties::slot_setUnit(const QString& unit)
{
    SetUnit(unit);
}

void MVP_IntLineEditProperties::slot_updateRangeValues(int index)
{
    UpdateRangeValues(index);
}

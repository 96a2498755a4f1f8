#pragma once

#include "MVP_TLineEditProperties.h"
#include "ui_MVP_IntLineEditPropertiesBase.h"

#include "MV_IntLineEdit.h"

class MVP_IntLineEditProperties;
extern template class MVP_TLineEditProperties<MVP_IntLineEditProperties, Ui::MVP_IntLineEditPropertiesBase,
                                              MV_IntLineEdit>;

// The modal dialog in which a user edits the display and step rules of an
// integer field (unit, format, digits, default value, small and big step)
// on a preview, looks at its sub-ranges, and applies them on OK only.
class MVP_IntLineEditProperties
    : public MVP_TLineEditProperties<MVP_IntLineEditProperties, Ui::MVP_IntLineEditPropertiesBase,
                                     MV_IntLineEdit>
{
    Q_OBJECT

public:
    // Without parent; the title is the target's object name. The factory
    // defaults (not owned) are what Restore reads; none disables it.
    MVP_IntLineEditProperties(MV_IntLineEdit& target, bool unitEditable, const Z_Property* factoryDefaults);

signals:
    void sig_help(const QString& help_page);

public slots:
    void accept() override;
    void slot_restoreFactoryDefaults();
    void slot_help();
    void slot_setDefaultValue(int value);
    void slot_setBigType(int index);
    void slot_setBigDefault(int value);
    void slot_setBigFactor(int value);
    void slot_setSmallType(int index);
    void slot_setSmallDefault(int value);
    void slot_setSmallFactor(int value);
    void slot_setNumberFormat(int index);
    void slot_setDigits(int index);
    void slot_setUnit(const QString& unit);
    void slot_updateRangeValues(int index);

protected:
    void LoadFormatControls() override;
    void SetNumberFormat(int index) override;

private:
    bool m_unitEditable;
};

#pragma once

#include "MVP_TLineEditProperties.h"
#include "ui_MVP_DoubleLineEditPropertiesBase.h"

#include "MV_DoubleLineEdit.h"

class MVP_DoubleLineEditProperties;
extern template class MVP_TLineEditProperties<MVP_DoubleLineEditProperties,
                                              Ui::MVP_DoubleLineEditPropertiesBase, MV_DoubleLineEdit>;

// The modal dialog in which a user edits the display and step rules of a
// real field (unit, format, precision, default value, small and big step)
// on a preview, looks at its sub-ranges, and applies them on OK only.
class MVP_DoubleLineEditProperties
    : public MVP_TLineEditProperties<MVP_DoubleLineEditProperties, Ui::MVP_DoubleLineEditPropertiesBase,
                                     MV_DoubleLineEdit>
{
    Q_OBJECT

public:
    // The groups of controls an opener can show, hide, enable or disable.
    enum ControlGroup
    {
        FormatControls = 0,
        PrecisionControls = 1,
        UnitControls = 2,
        DefaultValueControls = 3,
        StepControls = 4,
        RangeControls = 5,
        RestoreControls = 6
    };

    // Without parent; the title is the target's object name. The factory
    // defaults (not owned) are what Restore reads; none disables it.
    MVP_DoubleLineEditProperties(MV_DoubleLineEdit& target, const Z_Property* factoryDefaults);

    // Showing acts on the label too and fits the dialog's size again;
    // enabling acts on the control only. Other groups do nothing.
    void SetControlShown(int group, bool shown);
    void SetControlEnabled(int group, bool enabled);

signals:
    void sig_help(const QString& help_page);

public slots:
    void accept() override;
    void slot_restoreFactoryDefaults();
    void slot_help();
    void slot_setDefaultValue(double value);
    void slot_setBigType(int index);
    void slot_setBigDefault(double value);
    void slot_setBigFactor(double value);
    void slot_setSmallType(int index);
    void slot_setSmallDefault(double value);
    void slot_setSmallFactor(double value);
    void slot_setNumberFormat(int index);
    void slot_setUnit(const QString& unit);
    void slot_setPrecision(int index);
    void slot_updateRangeValues(int index);

protected:
    void LoadFormatControls() override;
    void SetNumberFormat(int index) override;

private:
    void UpdatePrecisionItems();
    QList<QWidget*> Group(int group) const;
};

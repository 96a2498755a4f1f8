#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <type_traits>
#include <utility>

class Z_Property;

// What the two line-edit property dialogs share. Dialog is the concrete
// dialog (whose slots the controls are connected to), Form its form class,
// LineEdit the type of the line edit it edits.
//
// The dialog works on a copy: the preview field gets a copy of the target's
// validator and its default value, every control edits the copy, and only
// accept gives the target a copy of it back.
template <typename Dialog, typename Form, typename LineEdit>
class MVP_TLineEditProperties : public QDialog, public Form
{
public:
    using Value = typename LineEdit::ValueType;
    using Validator = typename LineEdit::ValidatorType;
    using Editor = std::remove_pointer_t<decltype(std::declval<Form&>().m_edit)>;

    ~MVP_TLineEditProperties() override;

    // The help page the Help button asks for; none when empty.
    QString helpPage;

    void SetRangesTitle(const QString& title);

protected:
    MVP_TLineEditProperties(LineEdit& target, const Z_Property* factoryDefaults);

    // The construction after the form is built; the concrete dialog calls
    // it once its own fields are set.
    void Initialise();
    void LoadControls();
    void EnableStepControls(bool big, int typeIndex);
    void UpdateEngineerItem();
    void ShowPreviewValue();

    void SetDefaultValue(Value value);
    void SetStepType(bool big, int index);
    void SetStepDefault(bool big, Value value);
    void SetStepFactor(bool big, Value value);
    void SetUnit(const QString& unit);
    void UpdateRangeValues(int index);
    void RestoreFactoryDefaults();
    void AskForHelp();
    void ApplyToTarget();

    // The format controls of the value type.
    virtual void LoadFormatControls() = 0;
    virtual void SetNumberFormat(int index) = 0;

    LineEdit* Preview() const { return this->m_edit->lineEdit(); }
    Validator* PreviewValidator() const { return Preview()->Validator(); }

private:
    Dialog* Self() { return static_cast<Dialog*>(this); }
    void Connect();
    void ShowError(const char* message, uint32_t code);

    // Watched: the field may go while the dialog runs (a cell editor that a
    // refresh of its table closes from the dialog's event loop).
    QPointer<LineEdit> m_target;
    const Z_Property* m_factoryDefaults;
};

#include "MVP_TLineEditProperties.h"

#include "MVP_DoubleLineEditProperties.h"
#include "MVP_IntLineEditProperties.h"

#include "MV_DoubleEditor.h"
#include "MV_IntEditor.h"
#include "Z_Exception.h"

#include <QMessageBox>

#include <new>

namespace {

// The step type entries that have no default step (lin2, log2) or no
// factor (log1).
constexpr int lin2Entry = 1;
constexpr int log1Entry = 2;
constexpr int log2Entry = 3;

} // namespace

template <typename Dialog, typename Form, typename LineEdit>
MVP_TLineEditProperties<Dialog, Form, LineEdit>::MVP_TLineEditProperties(LineEdit& target,
                                                                         const Z_Property* factoryDefaults)
    : QDialog(nullptr), m_target(&target), m_factoryDefaults(factoryDefaults)
{
    this->setupUi(this);
}

template <typename Dialog, typename Form, typename LineEdit>
MVP_TLineEditProperties<Dialog, Form, LineEdit>::~MVP_TLineEditProperties() = default;

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::SetRangesTitle(const QString& title)
{
    this->m_rangesGroup->setTitle(title);
}

// A target that lost its validator ("No range.") leaves the preview its
// own default one.
template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::Initialise()
{
    setWindowTitle(m_target->objectName());
    LineEdit* preview = Preview();
    preview->StoreValue(m_target->Value());
    if (m_target->Validator() != nullptr) {
        preview->setRange(*m_target->Validator());
    }
    this->m_edit->SetToolTipEnabled(true);
    preview->SetDefaultValue(m_target->DefaultValue());

    Validator* validator = PreviewValidator();
    this->m_defaultValue->lineEdit()->Validator()->setRange(validator->bottom(), validator->top());
    for (Editor* editor : {this->m_defaultValue, this->m_bDefault, this->m_sDefault}) {
        editor->lineEdit()->Validator()->SetUnit(validator->Unit());
    }
    for (Editor* editor :
         {this->m_defaultValue, this->m_bDefault, this->m_sDefault, this->m_bFactor, this->m_sFactor}) {
        editor->lineEdit()->Validator()->SetNumberFormat(Validator::EngineeringFormat);
    }
    LoadControls();
    Connect();

    const qsizetype ranges = validator->Ranges().size();
    this->m_count->setEnabled(ranges >= 2);
    if (ranges == 0) {
        this->m_count->addItem(QStringLiteral("none"));
    } else {
        for (qsizetype range = 1; range <= ranges; ++range) {
            this->m_count->addItem(QString::number(range));
        }
        connect(this->m_count, &QComboBox::activated, Self(), &Dialog::slot_updateRangeValues);
        UpdateRangeValues(0);
    }
    ShowPreviewValue();
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::Connect()
{
    Dialog* dialog = Self();
    connect(this->m_defaultValue, &Editor::sig_newValue, dialog, &Dialog::slot_setDefaultValue);
    connect(this->m_bType, &QComboBox::activated, dialog, &Dialog::slot_setBigType);
    connect(this->m_sType, &QComboBox::activated, dialog, &Dialog::slot_setSmallType);
    connect(this->m_bDefault, &Editor::sig_newValue, dialog, &Dialog::slot_setBigDefault);
    connect(this->m_sDefault, &Editor::sig_newValue, dialog, &Dialog::slot_setSmallDefault);
    connect(this->m_bFactor, &Editor::sig_newValue, dialog, &Dialog::slot_setBigFactor);
    connect(this->m_sFactor, &Editor::sig_newValue, dialog, &Dialog::slot_setSmallFactor);
    connect(this->m_numberFormat, &QComboBox::activated, dialog, &Dialog::slot_setNumberFormat);
    connect(this->m_unit, &QLineEdit::textChanged, dialog, &Dialog::slot_setUnit);
    this->m_help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(this->m_help, &QPushButton::clicked, dialog, &Dialog::slot_help);
    connect(this->m_restore, &QPushButton::clicked, dialog, &Dialog::slot_restoreFactoryDefaults);
    connect(this->m_ok, &QPushButton::clicked, dialog, &Dialog::accept);
    connect(this->m_cancel, &QPushButton::clicked, dialog, &Dialog::reject);
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::LoadControls()
{
    const Validator* validator = PreviewValidator();
    this->m_defaultValue->lineEdit()->setValue(Preview()->DefaultValue(), true);
    for (const bool big : {true, false}) {
        MV_ComboBox* type = big ? this->m_bType : this->m_sType;
        EnableStepControls(big, type->SetCurrentText(validator->StepType(big)));
    }
    this->m_bDefault->lineEdit()->setValue(validator->StepDefault(true), true);
    this->m_sDefault->lineEdit()->setValue(validator->StepDefault(false), true);
    this->m_bFactor->lineEdit()->setValue(validator->StepFactor(true), true);
    this->m_sFactor->lineEdit()->setValue(validator->StepFactor(false), true);
    // An Engineer entry still shown from before the settings were read is
    // not the format they hold: judged as selected, it would be replaced by
    // entry 0 over the format just read.
    if (validator->NumberFormat() != Validator::EngineeringFormat) {
        this->m_numberFormat->setCurrentIndex(validator->NumberFormat());
    }
    UpdateEngineerItem();
    this->m_numberFormat->setCurrentIndex(validator->NumberFormat());
    this->m_unit->setText(validator->Unit());
    LoadFormatControls();
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::EnableStepControls(bool big, int typeIndex)
{
    (big ? this->m_bDefault : this->m_sDefault)->setEnabled(typeIndex != lin2Entry && typeIndex != log2Entry);
    (big ? this->m_bFactor : this->m_sFactor)->setEnabled(typeIndex != log1Entry);
}

// Prefixes need a unit, and a percentage has none.
template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::UpdateEngineerItem()
{
    const QString& unit = PreviewValidator()->Unit();
    const bool usable = !unit.isEmpty() && !unit.startsWith(QLatin1Char('%'));
    this->m_numberFormat->SetItemEnabled(Validator::EngineeringFormat, usable);
    if (!usable && this->m_numberFormat->currentIndex() == Validator::EngineeringFormat) {
        this->m_numberFormat->setCurrentIndex(0);
        SetNumberFormat(0);
    }
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::ShowPreviewValue()
{
    Preview()->setValue(Preview()->Value(), false);
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::SetDefaultValue(Value value)
{
    Preview()->SetDefaultValue(value);
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::SetStepType(bool big, int index)
{
    PreviewValidator()->SetStepType(big, (big ? this->m_bType : this->m_sType)->itemText(index));
    EnableStepControls(big, index);
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::SetStepDefault(bool big, Value value)
{
    PreviewValidator()->SetStepDefault(big, value);
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::SetStepFactor(bool big, Value value)
{
    PreviewValidator()->SetStepFactor(big, value);
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::SetUnit(const QString& unit)
{
    PreviewValidator()->SetUnit(unit);
    for (Editor* editor : {this->m_defaultValue, this->m_bDefault, this->m_sDefault}) {
        LineEdit* field = editor->lineEdit();
        field->Validator()->SetUnit(unit);
        field->setValue(field->Value(), false);
    }
    ShowPreviewValue();
    UpdateRangeValues(this->m_count->currentIndex());
    UpdateEngineerItem();
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::UpdateRangeValues(int index)
{
    const Validator* validator = PreviewValidator();
    if (index < 0 || index >= validator->Ranges().size()) {
        return;
    }
    const auto& range = validator->Ranges()[index];
    this->m_min->setText(validator->FormatValue(range.Minimum()));
    this->m_max->setText(validator->FormatValue(range.Maximum()));
    this->m_step->setText(validator->FormatValue(range.Step()));
}

// A tree with a text where a number belongs is reported and changes
// nothing.
template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::RestoreFactoryDefaults()
{
    if (m_factoryDefaults == nullptr) {
        return;
    }
    try {
        Preview()->ReadProperty(m_factoryDefaults);
    } catch (const Z_Exception& error) {
        ShowError(error.ErrorMessage().Data(), error.ErrorCode());
        return;
    } catch (const std::bad_alloc&) {
        // The button is pressed from the event loop, where an exception let
        // out ends the program. The tree is read whole before the preview
        // takes any of it: the preview and its controls stay as they were,
        // and the button can be pressed once more.
        return;
    }
    ShowPreviewValue();
    LoadControls();
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::AskForHelp()
{
    if (!helpPage.isEmpty()) {
        emit Self()->sig_help(helpPage);
    }
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::ApplyToTarget()
{
    // A field gone while the dialog ran has nothing to apply to: the dialog
    // ends as cancelled, so that its opener takes nothing from it either.
    if (m_target.isNull()) {
        QDialog::reject();
        return;
    }
    // The record of clamped values is the target's own: the preview's tells
    // only what the user tried out in it, and a user of the target would
    // take its requested value for one the target was asked for.
    const Validator* own = m_target->Validator();
    const bool coerced = own != nullptr && own->Coerced();
    const Value requested = own != nullptr ? own->RequestedValue() : Value();
    // The dialog edits how the field shows and steps its value, not the
    // sub-ranges it takes: those stay the field's as they are now, which the
    // instrument may have changed while the dialog ran. The preview's are
    // the ones copied when the dialog opened.
    Validator settings(*PreviewValidator());
    settings.setParent(nullptr);
    if (own != nullptr) {
        settings.SetRanges(own->Ranges());
    }
    try {
        m_target->setRange(settings);
    } catch (const Z_Exception& error) {
        ShowError(error.ErrorMessage().Data(), error.ErrorCode());
        return;
    } catch (const std::bad_alloc&) {
        // OK comes from the event loop, where an exception let out ends the
        // program: the field keeps its settings and the dialog stays open
        // for OK once more.
        return;
    }
    m_target->Validator()->SetCoerced(coerced);
    m_target->Validator()->SetRequestedValue(requested);
    m_target->SetDefaultValue(Preview()->DefaultValue());
    m_target->setValue(m_target->Value(), false);
    QDialog::accept();
}

template <typename Dialog, typename Form, typename LineEdit>
void MVP_TLineEditProperties<Dialog, Form, LineEdit>::ShowError(const char* message, uint32_t code)
{
    QMessageBox::critical(this, windowTitle(),
                          QStringLiteral("ERR_ID = 0x%1\n%2")
                              .arg(QString::number(code, 16).toUpper(), QString::fromLatin1(message)));
}

template class MVP_TLineEditProperties<MVP_IntLineEditProperties, Ui::MVP_IntLineEditPropertiesBase,
                                       MV_IntLineEdit>;
template class MVP_TLineEditProperties<MVP_DoubleLineEditProperties, Ui::MVP_DoubleLineEditPropertiesBase,
                                       MV_DoubleLineEdit>;

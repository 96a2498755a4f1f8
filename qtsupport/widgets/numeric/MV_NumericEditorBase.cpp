#include "MV_NumericEditorBase.h"

#include "MV_ComboBox.h"
#include "MV_NumericLineEditBase.h"
#include "MV_SBProgress.h"
#include "MV_SBToolButton.h"
#include "MV_SetBoldFont.h"

#include <QCompleter>
#include <QGridLayout>
#include <QLineEdit>
#include <QPalette>

#include <array>
#include <utility>

namespace {

const QColor orange(255, 135, 12);
constexpr int buttonRepeatInterval = 50;

struct ButtonLayout
{
    MV_NumericEditorBase::Button button;
    const char* name;
    const char* text;
    int repeatInterval;
    bool bold;
    int row;
    int column;
};

constexpr ButtonLayout buttonLayouts[MV_NumericEditorBase::ButtonCount] = {
    {MV_NumericEditorBase::SmallStepUp, "m_smallStepUp", "+", buttonRepeatInterval, false, 0, 3},
    {MV_NumericEditorBase::SmallStepDown, "m_smallStepDown", "-", buttonRepeatInterval, false, 1, 3},
    {MV_NumericEditorBase::BigStepUp, "m_bigStepUp", "+", buttonRepeatInterval, true, 0, 2},
    {MV_NumericEditorBase::BigStepDown, "m_bigStepDown", "-", buttonRepeatInterval, true, 1, 2},
    {MV_NumericEditorBase::DefaultValue, "m_default", "*", 0, false, 0, 0},
    {MV_NumericEditorBase::PreviousValue, "m_previous", "<", 0, false, 1, 0},
};

} // namespace

MV_NumericEditorBase::MV_NumericEditorBase(QWidget* parent, WidgetType type)
    : QFrame(parent), m_progressColor(orange), m_widgetType(type), m_layout(new QGridLayout(this))
{
    setAutoFillBackground(true);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    BuildControls();
}

// The field goes after this part of the editor, and its loss of focus as
// it goes ends its editing, which may rewrite its text: the editor that
// follows its text and values is no more.
MV_NumericEditorBase::~MV_NumericEditorBase()
{
    if (m_lineEdit != nullptr) {
        disconnect(m_lineEdit, nullptr, this, nullptr);
    }
}

void MV_NumericEditorBase::SetProgressColor(const QColor& color)
{
    if (m_progress == nullptr) {
        return;
    }
    m_progressColor = color;
    m_progress->SetFillColor(color);
}

void MV_NumericEditorBase::SetBackgroundPixmap(const QPixmap& pixmap)
{
    QPalette colors = palette();
    colors.setBrush(backgroundRole(), QBrush(pixmap));
    setPalette(colors);
    for (MV_SBToolButton* button : m_buttons) {
        if (button != nullptr) {
            button->setPalette(colors);
        }
    }
    if (m_comboBox != nullptr) {
        m_comboBox->setPalette(colors);
    }
}

void MV_NumericEditorBase::BuildControls()
{
    if (m_comboBox != nullptr) {
        TakeBackLineEdit();
        // Taken out at once and deleted later: a listener of the value its
        // choice gives may change the form inside the combo box's own
        // signal, after which Qt's code of the combo box goes on with it.
        m_layout->removeWidget(m_comboBox);
        m_comboBox->setParent(nullptr);
        m_comboBox->deleteLater();
        m_comboBox = nullptr;
    }
    if (m_buttons[DefaultValue] != nullptr) {
        for (MV_SBToolButton*& button : m_buttons) {
            delete button;
            button = nullptr;
        }
        delete m_progress;
        m_progress = nullptr;
    }
    if (m_widgetType == ComboBox) {
        m_comboBox = new MV_ComboBox(this);
        m_comboBox->setObjectName(QStringLiteral("MV_ComboBox editor"));
        m_comboBox->setEditable(true);
        m_comboBox->setFocusPolicy(Qt::StrongFocus);
        m_comboBox->setInsertPolicy(QComboBox::NoInsert);
        m_comboBox->setDuplicatesEnabled(false);
        m_comboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_layout->addWidget(m_comboBox, 0, 0);
    } else if (m_widgetType == SpinBox) {
        setFrameStyle(QFrame::Box | QFrame::Raised);
        setMinimumWidth(140);
        setMinimumHeight(52);
        for (const ButtonLayout& layout : buttonLayouts) {
            auto* button = new MV_SBToolButton(this, layout.repeatInterval);
            button->setObjectName(QLatin1String(layout.name));
            button->setText(QLatin1String(layout.text));
            MV_SetBoldFont(button, layout.bold);
            m_layout->addWidget(button, layout.row, layout.column);
            m_buttons[layout.button] = button;
        }
        m_buttons[DefaultValue]->setToolTip(tr("Set default value"));
        m_buttons[PreviousValue]->setToolTip(tr("Set previous edited value (circular undo)"));
        m_progress = new MV_SBProgress(this, orange);
        m_progress->setObjectName(QStringLiteral("m_progress"));
        connect(m_progress, &MV_SBProgress::sig_perValue, this, &MV_NumericEditorBase::slot_setPerValue);
        // The fill is kept in pixels: the editor fills it anew whenever the
        // strip's width changes (see MV_NumericEditor::eventFilter).
        m_progress->installEventFilter(this);
        m_layout->addWidget(m_progress, 2, 0, 1, 4);
        for (MV_SBToolButton* button : m_buttons) {
            button->show();
        }
        m_progress->show();
    }
}

// QComboBox::setLineEdit makes the combo box own the line edit, connects it
// and changes its look; deleting the combo box would delete the line edit.
void MV_NumericEditorBase::TakeBackLineEdit()
{
    if (m_lineEdit == nullptr || m_comboBox->lineEdit() != m_lineEdit) {
        return;
    }
    disconnect(m_lineEdit, nullptr, m_comboBox, nullptr);
    disconnect(m_comboBox, nullptr, m_lineEdit, nullptr);
    // The combo box's completer: QLineEdit deletes a completer it owns when
    // it lets it go, the guard deletes it otherwise.
    if (const QPointer<QCompleter> completer = m_lineEdit->completer();
        completer != nullptr && completer->model() == m_comboBox->model()) {
        m_lineEdit->setCompleter(nullptr);
        delete completer.data();
    }
    m_lineEdit->setFrame(m_lineEditLook.frame);
    m_lineEdit->setContextMenuPolicy(m_lineEditLook.contextMenuPolicy);
    m_lineEdit->setFocusProxy(m_lineEditLook.focusProxy);
    m_lineEdit->setParent(this);
}

void MV_NumericEditorBase::SetLineEdit(MV_NumericLineEditBase* lineEdit)
{
    if (lineEdit == nullptr) {
        return;
    }
    m_layout->removeWidget(lineEdit);
    lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (m_widgetType == SpinBox && m_buttons[DefaultValue] != nullptr) {
        m_layout->addWidget(lineEdit, 0, 1, 2, 1);
        ConnectButtons(lineEdit);
    } else if (m_widgetType == ComboBox && m_comboBox != nullptr) {
        m_comboBox->lineEdit()->setText(lineEdit->text());
        m_lineEditLook = {lineEdit->hasFrame(), lineEdit->contextMenuPolicy(), lineEdit->focusProxy()};
        m_comboBox->setLineEdit(lineEdit);
        // Prefixes differ by case alone: the completer Qt gives the combo box
        // ignores case, and with it Enter matches the items, so '1 M' typed
        // completed to the item '1 mV' and a mega value was set as milli.
        if (QCompleter* completer = m_comboBox->completer(); completer != nullptr) {
            completer->setCaseSensitivity(Qt::CaseSensitive);
        }
    } else {
        m_layout->addWidget(lineEdit, 0, 0);
    }
    m_lineEdit = lineEdit;
}

// Connected exactly once, however often the line edit is placed.
void MV_NumericEditorBase::ConnectButtons(MV_NumericLineEditBase* lineEdit)
{
    using Slot = void (MV_NumericLineEditBase::*)();
    const std::array<std::pair<Button, Slot>, ButtonCount> buttonSlots = {{
        {DefaultValue, &MV_NumericLineEditBase::slot_defaultValue},
        {PreviousValue, &MV_NumericLineEditBase::slot_previousValue},
        {SmallStepUp, &MV_NumericLineEditBase::slot_smallStepUp},
        {SmallStepDown, &MV_NumericLineEditBase::slot_smallStepDown},
        {BigStepUp, &MV_NumericLineEditBase::slot_bigStepUp},
        {BigStepDown, &MV_NumericLineEditBase::slot_bigStepDown},
    }};
    for (const auto& [button, slot] : buttonSlots) {
        disconnect(m_buttons[button], &QAbstractButton::clicked, lineEdit, slot);
        connect(m_buttons[button], &QAbstractButton::clicked, lineEdit, slot);
    }
}

void MV_NumericEditorBase::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    slot_updateProgressBar();
}

void MV_NumericEditorBase::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (m_comboBox != nullptr && m_comboBox->lineEdit() != nullptr &&
        m_comboBox->lineEdit()->hasSelectedText()) {
        m_comboBox->lineEdit()->deselect();
        m_comboBox->showPopup();
    }
}

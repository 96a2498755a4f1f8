#include "IC_NetworkOptionsWidget.h"

#include "IC_Options.h"
#include "MV_CheckBox.h"
#include "MV_IntEditor.h"
#include "MV_Label.h"

namespace {
const QString useDefaultsKey = QStringLiteral("Ports/UseDefaults");
const QString logEventsKey = QStringLiteral("Broadcast/LogEvents");
} // namespace

IC_NetworkOptionsWidget::IC_NetworkOptionsWidget(QWidget* parent)
    : MVP_OptionsWidget(parent), m_useDefaults(new MV_CheckBox(this)),
      m_ports{{{"Ports/UDPBroadcast", 6543, new MV_Label(this), new MV_IntEditor(this)},
               {"Ports/UDPRegistering", 6545, new MV_Label(this), new MV_IntEditor(this)},
               {"Ports/TCP", 6544, new MV_Label(this), new MV_IntEditor(this)}}},
      m_note(new MV_Label(this)), m_logEvents(new MV_CheckBox(this))
{
    setObjectName(QStringLiteral("Network"));
    AddGroupBox(tr("Communication ports"));
    AddWidget(m_useDefaults, 0, 0);
    connect(m_useDefaults, &QCheckBox::stateChanged, this,
            &IC_NetworkOptionsWidget::slot_ChangePortsDefinition);
    for (int row = 1; const Port& port : m_ports) {
        AddWidget(port.label, row, 0);
        AddWidget(port.editor, row, 1);
        ++row;
    }
    AddWidget(m_note, 4, 0, 4, 2);
    SetColumnStretch(2, 1);
    AddGroupBox(tr("Broadcast"));
    AddWidget(m_logEvents, 4, 0);
    slot_languageChange();
    LoadValues();
}

void IC_NetworkOptionsWidget::slot_languageChange()
{
    m_useDefaults->setText(tr("Use default ports"));
    m_ports[0].label->setText(tr("UDP (Broadcast)"));
    m_ports[1].label->setText(tr("UDP (Registering)"));
    m_ports[2].label->setText(tr("TCP"));
    m_note->setText(tr("<b>These options take effect only in the next session.</b>"));
    m_logEvents->setText(tr("Log broadcast event"));
    m_logEvents->setWhatsThis(tr("Log broadcast event"));
}

void IC_NetworkOptionsWidget::slot_ChangePortsDefinition(int state)
{
    const bool useDefaults = state == Qt::Checked;
    for (const Port& port : m_ports) {
        if (useDefaults)
            port.editor->lineEdit()->setValue(port.defaultValue, true);
        port.editor->setEnabled(!useDefaults);
    }
}

void IC_NetworkOptionsWidget::LoadValues()
{
    IC_Options* options = IC_Options::instance();
    m_useDefaults->setChecked(options->Value(useDefaultsKey).toInt() != 0);
    for (const Port& port : m_ports)
        port.editor->lineEdit()->setValue(options->Value(QString::fromLatin1(port.key)).toInt(), true);
    m_logEvents->setChecked(options->Value(logEventsKey).toInt() != 0);
}

void IC_NetworkOptionsWidget::slot_apply()
{
    IC_Options* options = IC_Options::instance();
    options->SetValue(useDefaultsKey, m_useDefaults->isChecked() ? 1 : 0);
    for (const Port& port : m_ports)
        options->SetValue(QString::fromLatin1(port.key), port.editor->lineEdit()->Value());
    options->SetValue(logEventsKey, m_logEvents->isChecked() ? 1 : 0);
}

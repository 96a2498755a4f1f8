#pragma once

#include "MVP_OptionsWidget.h"

#include <array>

class MV_CheckBox;
class MV_IntEditor;
class MV_Label;

// The options page "Network": the client's ports and the broadcast log
// flag of IC_Options. Changes take effect at the next start.
class IC_NetworkOptionsWidget : public MVP_OptionsWidget
{
    Q_OBJECT

public:
    explicit IC_NetworkOptionsWidget(QWidget* parent);

    void LoadValues() override;

    // In the order of the page: UDP broadcast, UDP registering, TCP.
    MV_IntEditor* PortEditor(int index) const { return m_ports.at(static_cast<size_t>(index)).editor; }
    MV_CheckBox* UseDefaultsBox() const { return m_useDefaults; }
    MV_CheckBox* LogEventsBox() const { return m_logEvents; }

public slots:
    void slot_apply() override;

protected slots:
    void slot_languageChange() override;
    void slot_ChangePortsDefinition(int state);

private:
    struct Port
    {
        const char* key;
        int defaultValue;
        MV_Label* label;
        MV_IntEditor* editor;
    };

    MV_CheckBox* m_useDefaults;
    std::array<Port, 3> m_ports;
    MV_Label* m_note;
    MV_CheckBox* m_logEvents;
};

#pragma once

#include <QComboBox>

// A combo box that can confirm a choice from its list as if the user had
// typed it and pressed Enter (the validation mode), and select an item by
// its text.
class MV_ComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit MV_ComboBox(QWidget* parent = nullptr);

    // With the mode on, every change of the current item sends the combo box
    // an Enter key press carrying the item's text. The connection is made
    // once however often the mode is switched on; gives whether the
    // connection was made (on) or undone (off).
    bool SetValidationMode(bool on);
    bool ValidationMode() const { return m_validationMode; }

    // The index of the matching item, which becomes current; -1 when none
    // matches (the current item stays).
    virtual int SetCurrentText(const QString& text,
                               Qt::MatchFlags flags = Qt::MatchExactly | Qt::MatchCaseSensitive);

    // Items can be offered and withdrawn without being removed.
    void SetItemEnabled(int index, bool enabled);
    bool IsItemEnabled(int index) const;

private slots:
    void slot_sendValidationKey(const QString& text);

private:
    bool m_validationMode = false;
    QMetaObject::Connection m_validationConnection;
};

#pragma once

#include "ui_MVP_ListMessageBoxBase.h"

#include <QDialog>

// A resizable box that shows a longer plain text with an info line above
// the buttons: read-only with a Close button, or editable (comments) with
// Ok and Cancel. Characters named as refused cannot be typed.
class MVP_ListMessageBox : public QDialog, public Ui::MVP_ListMessageBoxBase
{
    Q_OBJECT

public:
    MVP_ListMessageBox(const QString& text, const QString& info, bool readOnly, QWidget* parent = nullptr,
                       const char* name = nullptr, bool modal = false,
                       Qt::WindowFlags flags = Qt::WindowFlags());

    void SetReadOnly(bool readOnly);
    void SetText(const QString& text);
    QString Text() const;
    // Rich text (a name in bold) is allowed here.
    void SetInfo(const QString& info);
    QString Info() const;
    void ShowCloseButton(bool show);
    void SetRefusedCharacters(const QString& characters) { m_refused = characters; }
    const QString& RefusedCharacters() const { return m_refused; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_refused;
};

#include "MVP_ListMessageBox.h"

#include <QKeyEvent>

MVP_ListMessageBox::MVP_ListMessageBox(const QString& text, const QString& info, bool readOnly,
                                       QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    if (name != nullptr) {
        setObjectName(QString::fromLatin1(name));
    }
    setModal(modal);
    SetReadOnly(readOnly);
    if (readOnly) {
        m_ok->hide();
        m_cancel->hide();
        m_close->setFocus();
        connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    } else {
        m_close->hide();
        m_text->setFocus();
        connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    SetText(text);
    SetInfo(info);
    m_text->installEventFilter(this);
}

void MVP_ListMessageBox::SetReadOnly(bool readOnly)
{
    m_text->setReadOnly(readOnly);
}

void MVP_ListMessageBox::SetText(const QString& text)
{
    m_text->setPlainText(text);
}

QString MVP_ListMessageBox::Text() const
{
    return m_text->toPlainText();
}

void MVP_ListMessageBox::SetInfo(const QString& info)
{
    m_info->setText(info);
}

QString MVP_ListMessageBox::Info() const
{
    return m_info->text();
}

void MVP_ListMessageBox::ShowCloseButton(bool show)
{
    m_close->setVisible(show);
}

bool MVP_ListMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress && !m_refused.isEmpty()) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (!typed.isEmpty() && m_refused.contains(typed, Qt::CaseSensitive)) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

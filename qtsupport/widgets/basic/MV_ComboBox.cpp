#include "MV_ComboBox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStandardItemModel>

MV_ComboBox::MV_ComboBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("MV_ComboBox"));
}

bool MV_ComboBox::SetValidationMode(bool on)
{
    m_validationMode = on;
    const bool undone = disconnect(m_validationConnection);
    if (!on) {
        return undone;
    }
    m_validationConnection = connect(this, &QComboBox::currentIndexChanged, this,
                                     [this](int index) { slot_sendValidationKey(itemText(index)); });
    return static_cast<bool>(m_validationConnection);
}

int MV_ComboBox::SetCurrentText(const QString& text, Qt::MatchFlags flags)
{
    const int index = findText(text, flags);
    if (index >= 0) {
        setCurrentIndex(index);
    }
    return index;
}

void MV_ComboBox::SetItemEnabled(int index, bool enabled)
{
    if (auto* items = qobject_cast<QStandardItemModel*>(model()); items != nullptr) {
        if (QStandardItem* item = items->item(index); item != nullptr) {
            item->setEnabled(enabled);
        }
    }
}

bool MV_ComboBox::IsItemEnabled(int index) const
{
    const auto* items = qobject_cast<const QStandardItemModel*>(model());
    const QStandardItem* item = items != nullptr ? items->item(index) : nullptr;
    return item != nullptr && item->isEnabled();
}

void MV_ComboBox::slot_sendValidationKey(const QString& text)
{
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, text, false, 1);
    QCoreApplication::sendEvent(this, &enter);
}

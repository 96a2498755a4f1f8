#include "MV_ModulesVersionsDialog.h"

#include "MV_ModulesVersionsWidget.h"

#include <QVBoxLayout>

MV_ModulesVersionsDialog::MV_ModulesVersionsDialog(const QStringList& moduleNames,
                                                   const QString& applicationTitle, const QString& version,
                                                   const QString& caption, QWidget* parent, bool modal,
                                                   Qt::WindowFlags flags)
    : QDialog(parent, flags),
      m_widget(new MV_ModulesVersionsWidget(moduleNames, applicationTitle, version, caption, this))
{
    setModal(modal);
    m_widget->show();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_widget);
    setWindowTitle(caption);
}

void MV_ModulesVersionsDialog::slot_print()
{
    m_widget->PrintAfterSetUp(this);
}

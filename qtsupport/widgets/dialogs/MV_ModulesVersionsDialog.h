#pragma once

#include <QDialog>
#include <QStringList>

class MV_ModulesVersionsWidget;

// The module-version report in a dialog, which prints it after the
// printer set-up.
class MV_ModulesVersionsDialog : public QDialog
{
    Q_OBJECT

public:
    MV_ModulesVersionsDialog(const QStringList& moduleNames, const QString& applicationTitle,
                             const QString& version, const QString& caption, QWidget* parent = nullptr,
                             bool modal = false, Qt::WindowFlags flags = Qt::WindowFlags());

    MV_ModulesVersionsWidget* Widget() const { return m_widget; }

private slots:
    void slot_print();

private:
    MV_ModulesVersionsWidget* m_widget;
};

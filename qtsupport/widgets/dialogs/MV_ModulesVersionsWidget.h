#pragma once

#include "ui_MV_VersionWidgetBase.h"

#include <QWidget>

#include <memory>

class MV_StatusEmitter;
class QPrinter;

// The module-version report: the application's title and version, the
// Windows version, and the table of the modules of interest (or of every
// loaded module), redisplayed at each show. Ctrl+C copies it under the
// title line, Ctrl+P prints it; printing reports its progress through the
// widget's own status emitter.
class MV_ModulesVersionsWidget : public QWidget, public Ui::MV_VersionWidgetBase
{
    Q_OBJECT

public:
    MV_ModulesVersionsWidget(const QStringList& moduleNames, const QString& applicationTitle,
                             const QString& version, const QString& caption, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~MV_ModulesVersionsWidget() override;

    void SetApplicationTitle(const QString& title);
    void SetVersion(const QString& version);
    // One line per module, "Page %1..." before each new page; nothing
    // without a printer or when painting cannot start on it.
    void Print(QPrinter* printer);
    // The printer set-up (a printer at screen resolution) over the parent
    // given, then the print when the user confirms.
    void PrintAfterSetUp(QWidget* dialogParent);
    MV_StatusEmitter* StatusEmitter() const { return m_emitter.get(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AddGivenModules(const QStringList& moduleNames);
    void SetColours(QWidget* parent);
    void CopyReport();

    std::unique_ptr<MV_StatusEmitter> m_emitter;
};

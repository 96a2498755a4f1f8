#pragma once

#include "MV_ListView.h"

#include <QMultiHash>
#include <QStringList>

class MV_ModuleVersion;

// The software modules loaded in the process with their versions, company
// and product names: the modules of interest (the package's own and the
// application), or all of them. Names are upper-cased file names; a
// second module of the same name is kept beside the first and look-ups
// find the newer.
class MV_ModulesVersionTable : public MV_ListView
{
    Q_OBJECT

public:
    explicit MV_ModulesVersionTable(QWidget* parent = nullptr, bool doubleClickTogglesPaths = false);
    ~MV_ModulesVersionTable() override;

    // Lists the loaded modules again: by the process status functions on
    // Windows NT 4, by tool help elsewhere; none when neither can be loaded.
    void RefreshModules();
    const MV_ModuleVersion* Module(const QString& fileName) const;
    QStringList AllModules() const;
    // Empty: the loaded modules of the package's company. The application's
    // executable is always added.
    void SetModules(const QStringList& names);
    const QStringList& Modules() const { return m_modules; }
    bool FullPath() const { return m_fullPath; }
    // The rows as shown, tab-separated under a line of the column titles;
    // nothing without rows.
    void CopyToClipboard();

public slots:
    void slot_displayFullPath(bool full);
    void slot_displayModules(bool all);

private slots:
    void dcAction(int, int, int, QPoint);

private:
    using Records = QMultiHash<QString, MV_ModuleVersion*>;

    Records ReadModules();
    void Insert(const QString& path);
    void ReadByToolHelp();
    void ReadByProcessStatus();

    bool m_fullPath = false;
    Records m_loaded;
    QStringList m_modules;
};

#pragma once

#include "MVP_Options.h"

#include <QString>
#include <QStringList>

// The one option store of the GUI client library: its 66 keys in the user
// table, its log through the library's status collector, the built-in icon
// of the custom counter-display command, the column-tooltip switch and the
// header-text language set from the stored values, and the list of selected
// resources mirrored in "SelectedConfigurables". The option pages emit the
// signals on the store, so that views connect to an object that lives as
// long as the library.
class SC_Options : public MVP_Options
{
    Q_OBJECT

public:
    // Named by the host before the store is made; the store takes them at
    // its creation.
    static QString s_appName;
    static QString s_baseFolder;

    // Throws Z_Exception "SC_Options::instance\nInstantiation failed."
    // (0x800A3009) when no store can be made.
    static SC_Options* instance();
    static bool Exists();
    // Saves both tables (the base's destructor) and forgets the store.
    static void Destroy();

    void Load() override;

    QString FactorySettingsFilepath();
    QString SettingsFilepath();
    QString UserIconFilepath() const;

    // Resource names compare exactly; "<ext" marks an external input.
    QStringList SelectedResources(bool all);
    QStringList SelectedInstruments() const;
    bool AddSelectedResource(const QString& name);
    QStringList AddSelectedResources(const QStringList& names);
    bool RemoveSelectedResource(const QString& name);
    QStringList RemoveSelectedResources(const QStringList& names);
    QStringList KeepSelectedResources(const QStringList& names);
    void SetSelectedResources(const QStringList& names);
    // Empties the held list; the stored option stays as it is.
    void ForgetSelection() { m_selectedResources.clear(); }

    // The instruments whose resources left the selection while they
    // calibrate, and those resources: kept in memory only.
    QStringList CalibratingInstruments() const { return m_calibratingInstruments; }
    void SetCalibratingInstruments(const QStringList& names) { m_calibratingInstruments = names; }
    QStringList CalibrationDeselected() const { return m_calibrationDeselected; }
    void SetCalibrationDeselected(const QStringList& resources) { m_calibrationDeselected = resources; }

signals:
    void sig_resourceFormatChanged();
    void sig_controlTemperature(bool on);
    void sig_showTemperatureColumns(bool on);
    void sig_cd_allowMultipleSameRefsChanged();

private:
    SC_Options();

    void RegisterKeys();
    void WriteUserIcon() const;
    void MirrorSelection();

    QString m_baseFolder;
    QStringList m_selectedResources;
    QStringList m_calibratingInstruments;
    QStringList m_calibrationDeselected;
};

#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>

class MV_StatusEmitter;
class QSettings;

// The option store of the Qt deliverables: named options whose type is
// fixed by their default value, in a global table (the settings store's
// system scope) and a user table (its user scope), kept under the
// organisation "Vornell", application "Morvane", then the application and
// component groups. A deliverable derives its own store, registers its keys
// and calls Load last in its constructor; the base saves both tables when it
// is destroyed. Every message leaves through the store's status emitter.
// The tables are read and written under one lock: a client's request sets
// an option in the server's thread while the acquisition machines read it
// in theirs.
class MVP_Options : public QObject
{
    Q_OBJECT

public:
    // The scope number of the global table; every other number selects the
    // user table.
    static constexpr int GlobalScope = 1;
    static constexpr int UserScope = 0;

    ~MVP_Options() override;

    void AddKey(const QString& key, const QVariant& defaultValue, int scope);
    void SetValue(const QString& key, const QVariant& value, int scope = UserScope);
    bool GetValue(const QString& key, QVariant& value, int scope = UserScope);
    QVariant Value(const QString& key, int scope = UserScope);
    QVariant DefaultValue(const QString& key, int scope = UserScope);
    bool ResetValue(const QString& key, int scope = UserScope);

    virtual void Save();
    virtual void Load();
    void ListOptions(QStringList& lines) const;

    // The installation folders, each ending in a separator.
    const QString& DriverDirectory() const { return m_driverDirectory; }
    const QString& RootDirectory() const { return m_rootDirectory; }
    const QString& BaseDirectory() const { return m_baseDirectory; }

    MV_StatusEmitter* StatusEmitter() const { return m_emitter.get(); }

protected:
    MVP_Options(const QString& applicationGroup, const QString& componentGroup);

private:
    struct Entry
    {
        QVariant defaultValue;
        QVariant value;
        // The value as the store last read it or was written with it (the
        // default until then).
        QVariant loaded;
    };
    using Table = QHash<QString, Entry>;

    Table& TableOf(int scope) { return scope == GlobalScope ? m_global : m_user; }
    Entry* Find(const QString& key, int scope, const char* warning);
    void SaveTable(Table& table, bool global, bool unread);
    bool LoadTable(Table& table, bool global);
    void EnterGroups(QSettings& settings) const;
    void ReportSettingsStatus(const QSettings& settings);
    static void Assign(QVariant& current, const QVariant& value);
    static void AppendLines(const Table& table, QStringList& lines);

    QString m_applicationGroup;
    QString m_componentGroup;
    QString m_driverDirectory;
    QString m_rootDirectory;
    QString m_baseDirectory;
    Table m_global;
    Table m_user;
    // A table whose settings file was there but could not be read at the
    // last load: only the values callers changed since are written over it.
    bool m_globalUnread = false;
    bool m_userUnread = false;
    // Recursive, since a listener of a message the store sends while it
    // holds the lock may ask the store again in the same thread.
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<MV_StatusEmitter> m_emitter;
};

#pragma once

#include <QObject>
#include <QStringList>

class SC_InstrumentConfiguration;

// Which resources may not be edited: instruments whose attributes their
// state calls read-only are announced disabled at the next flush, and
// enabled again once a state calls them writable.
class SC_ReadOnlyCuids : public QObject
{
    Q_OBJECT

public:
    explicit SC_ReadOnlyCuids(QObject* parent);

    void Update(SC_InstrumentConfiguration& configuration);
    void AddReadOnly(const QStringList& resources);
    // Drops the resources of instruments that have gone, unannounced: an
    // instrument that comes back under the same names is new to the windows
    // and must be announced again when it is read-only.
    void Forget(const QStringList& resources);
    void Flush();
    QStringList ReadOnly() const { return m_readOnly; }

signals:
    void sig_enableCuids(const QStringList& resources, bool enable);

private:
    QStringList m_readOnly;
    QStringList m_writable;
    bool m_changed = false;
};

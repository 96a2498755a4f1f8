#include "SC_ReadOnlyCuids.h"

#include "SC_InstrumentConfiguration.h"

#include <QPointer>

SC_ReadOnlyCuids::SC_ReadOnlyCuids(QObject* parent) : QObject(parent) {}

void SC_ReadOnlyCuids::Update(SC_InstrumentConfiguration& configuration)
{
    const QStringList resources = configuration.ChannelNames(true, true, false);
    if (configuration.State().AreAttributesReadOnly()) {
        AddReadOnly(resources);
        return;
    }
    m_writable.append(resources);
    m_writable.removeDuplicates();
}

void SC_ReadOnlyCuids::AddReadOnly(const QStringList& resources)
{
    if (resources.isEmpty() || m_readOnly.contains(resources.first())) {
        return;
    }
    m_readOnly.append(resources);
    for (const QString& resource : resources) {
        m_writable.removeAll(resource);
    }
    m_changed = true;
}

void SC_ReadOnlyCuids::Forget(const QStringList& resources)
{
    for (const QString& resource : resources) {
        m_readOnly.removeAll(resource);
        m_writable.removeAll(resource);
    }
}

void SC_ReadOnlyCuids::Flush()
{
    QStringList enabled;
    for (const QString& resource : m_writable) {
        if (m_readOnly.removeAll(resource) > 0) {
            enabled.append(resource);
        }
    }
    if (!enabled.isEmpty()) {
        // A listener may end the library, whose system configuration
        // deletes this tracker with it.
        const QPointer<SC_ReadOnlyCuids> alive(this);
        emit sig_enableCuids(enabled, true);
        if (alive.isNull()) {
            return;
        }
    }
    if (m_changed) {
        m_changed = false;
        emit sig_enableCuids(m_readOnly, false);
    }
}

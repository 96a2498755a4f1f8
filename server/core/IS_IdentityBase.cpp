#include "IS_IdentityBase.h"

#include "Z_Property.h"

#include <QCoreApplication>

IS_IdentityBase::IS_IdentityBase() = default;

IS_IdentityBase::~IS_IdentityBase() = default;

void IS_IdentityBase::Update() {}

Z_Property& IS_IdentityBase::ToProperty(Z_Property& tree) const
{
    tree.AddProperty("sn", m_serialNumber);
    tree.AddProperty("moduleNumber", m_moduleNumber);
    tree.AddProperty("bus", m_busNumber);
    tree.AddProperty("logicalDevice", m_slotNumber);
    tree.AddProperty("posInCrate", m_positionInCrate);
    if (m_moduleFlag != 0) {
        return tree;
    }
    tree.AddProperty("crateNumber", m_crateNumber);
    if (!m_name.IsEmpty()) {
        tree.AddProperty("name", m_name);
    }
    tree.AddProperty("class", m_class);
    tree.AddProperty("model", m_model);
    tree.AddProperty("modules", m_modules);
    const QString options =
        m_options.isEmpty() ? QCoreApplication::translate("IS_IdentityBase", "None") : m_options;
    tree.AddProperty("options", Z_String(options.toLatin1().constData()));
    tree.AddProperty("EEPROM", Z_String(m_eeprom.toLatin1().constData()));
    tree.AddProperty("CPLD", m_cpldVersion);
    tree.AddProperty("channels", m_channels);
    tree.AddProperty("totExtTr", m_totalExternalTriggers);
    tree.AddProperty("confExtTr", m_configurableExternalTriggers);
    tree.AddProperty("common", m_common);
    tree.AddProperty("veto", m_veto);
    return tree;
}

void IS_IdentityBase::SetName(int32_t suffix)
{
    m_name = m_model;
    if (suffix != 0) {
        m_name += Z_String("_") + Z_String(suffix);
    }
}

#include "IS_IdentityBase.h"

#include "Z_Property.h"

#include <QCoreApplication>

#include <mutex>

namespace {

// The names of all identities: a rename replaces the text, whose former
// block a reader in another thread would still be copying.
std::mutex& NameMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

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
    if (const Z_String name = Name(); !name.IsEmpty()) {
        tree.AddProperty("name", name);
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
    Z_String name = m_model;
    if (suffix != 0) {
        name += Z_String("_") + Z_String(suffix);
    }
    SetNameText(name);
}

void IS_IdentityBase::SetNameText(const Z_String& name)
{
    const std::lock_guard lock(NameMutex());
    m_name = name;
}

Z_String IS_IdentityBase::Name() const
{
    const std::lock_guard lock(NameMutex());
    return m_name;
}

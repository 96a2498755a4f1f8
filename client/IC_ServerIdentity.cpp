#include "IC_ServerIdentity.h"

#include "Z_Property.h"

#include <QHostInfo>

namespace {
// A server writes the texts of its identity reply as UTF-8.
QString Text(const Z_Property& tree, const char* key)
{
    return QString::fromUtf8(tree.ValueAsString(Z_String("?"), Z_String(key), -1).Data());
}

int32_t Number(const Z_Property& tree, const char* key)
{
    bool ok = false;
    const int32_t value = Text(tree, key).toInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace

IC_ServerIdentity::IC_ServerIdentity() = default;

IC_ServerIdentity::IC_ServerIdentity(const Z_Property* property)
    : m_comVersion(QStringLiteral("x.x")), m_name(QStringLiteral("NoName")),
      m_address(QStringLiteral("0.0.0.0")), m_comModuleCompatible(false)
{
    if (property == nullptr)
        return;
    m_name = Text(*property, "Hostname");
    if (m_name == QHostInfo::localHostName())
        m_name += QStringLiteral(" (localhost)");
    m_address = Text(*property, "Address");
    m_tcpPort = Number(*property, "TCP Port");
    m_serverVersion = Text(*property, "Server version");
    m_driverVersion = Text(*property, "Driver version");
    m_ioDriverVersion = Text(*property, "IODriver version");
    m_comVersion = Text(*property, "Version");
    m_comModuleCompatible = m_comVersion == QStringLiteral("5");
    m_clients = Number(*property, "Clients connected");
}

bool IC_ServerIdentity::operator==(const IC_ServerIdentity& other) const
{
    return m_name == other.m_name && m_tcpPort == other.m_tcpPort;
}

void IC_ServerIdentity::Serialize(QString& text)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    const QStringList fields{m_name,
                             m_address,
                             QString::number(m_tcpPort),
                             m_serverVersion,
                             m_driverVersion,
                             m_ioDriverVersion,
                             flag(m_comModuleCompatible),
                             flag(m_connectionAllowed),
                             QString::number(m_clients)};
    text.clear();
    for (const QString& field : fields)
        text += field + QStringLiteral("::");
}

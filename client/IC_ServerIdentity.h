#pragma once

#include <QString>

#include <cstdint>

class Z_Property;

// The name, address, port, versions and flags of an instrument server, as a
// client knows it. The default identity is the in-process server's.
class IC_ServerIdentity
{
public:
    IC_ServerIdentity();
    // Reads the identity a server reports; a null tree gives the defaults of
    // an unknown server, an absent text key "?" and an absent number 0.
    explicit IC_ServerIdentity(const Z_Property* property);
    IC_ServerIdentity(const IC_ServerIdentity& other) = default;
    IC_ServerIdentity& operator=(const IC_ServerIdentity& other) = default;
    virtual ~IC_ServerIdentity() = default;

    // Equal names and ports name the same server; nothing else counts.
    bool operator==(const IC_ServerIdentity& other) const;

    QString Name() const { return m_name; }
    QString Address() const { return m_address; }
    QString ServerVersion() const { return m_serverVersion; }
    QString DriverVersion() const { return m_driverVersion; }
    QString IODriverVersion() const { return m_ioDriverVersion; }
    int32_t TCPCommunicationPort() const { return m_tcpPort; }
    int32_t clients() const { return m_clients; }
    bool IsComModuleCompatible() const { return m_comModuleCompatible; }

    void SetComModuleCompatible(bool& compatible) { m_comModuleCompatible = compatible; }
    void SetConnectionAllowed(bool allowed) { m_connectionAllowed = allowed; }

    // Replaces the text by the fields, each followed by "::".
    virtual void Serialize(QString& text);

private:
    QString m_comVersion = QStringLiteral("5");
    int32_t m_tcpPort = 0;
    QString m_name = QStringLiteral("local");
    QString m_address = QStringLiteral("127.0.0.1");
    QString m_serverVersion = QStringLiteral("x.x.x.x");
    QString m_driverVersion;
    QString m_ioDriverVersion = QStringLiteral("x.x");
    bool m_comModuleCompatible = true;
    bool m_connectionAllowed = true;
    int32_t m_clients = 0;
};

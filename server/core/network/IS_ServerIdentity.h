#pragma once

#include <QString>

#include <memory>
#include <optional>

class MV_StatusEmitter;
class QHostAddress;
class Z_Property;

// The identity a server gives the clients that look for it: protocol
// version, host, address, ports and versions, read once when built. The
// address is the bound one ("Network/BindAddress") when that names one
// address, else ("0.0.0.0" or "::") the host's first IPv4 address.
class IS_ServerIdentity
{
public:
    static constexpr const char* ProtocolVersion = "5";

    // The driver and kernel-driver versions are the server's.
    IS_ServerIdentity(const QString& driverVersion, const QString& ioDriverVersion);
    ~IS_ServerIdentity();
    IS_ServerIdentity(const IS_ServerIdentity&) = delete;
    IS_ServerIdentity& operator=(const IS_ServerIdentity&) = delete;

    // Adds "Version", "Hostname", "Address", "TCP Port", "UDP Port",
    // "Server version", "Driver version" and "IODriver version", in that
    // order, as string children.
    void AddTo(Z_Property& property) const;

    // The port a text names: a decimal number 0 to 65535 (0 leaves the
    // choice to the system), else none. A larger number must not name the
    // port its low 16 bits make, nor a text that is no number the port 0.
    static std::optional<quint16> PortNumber(const QString& text);
    // The port a listener took where its option left the choice to the
    // system: the clients are told the port it listens on, not 0.
    void SetTcpPort(quint16 port) { tcpPort = QString::number(port); }
    void SetUdpPort(quint16 port) { udpPort = QString::number(port); }

    const QString& HostName() const { return hostName; }
    const QString& Address() const { return address; }
    const QString& TcpPort() const { return tcpPort; }
    const QString& UdpPort() const { return udpPort; }
    // The address both listeners bind, "0.0.0.0" for every local one.
    const QString& BindAddress() const { return bindAddress; }
    // The address both listeners bind: that of the bind text, every
    // address of both families for "::".
    QHostAddress ListenAddress() const;

private:
    std::unique_ptr<MV_StatusEmitter> emitter;
    QString tcpPort;
    QString udpPort;
    QString bindAddress;
    QString hostName;
    QString address;
    QString serverVersion;
    QString driverVersion;
    QString ioDriverVersion;
};

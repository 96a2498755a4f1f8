#include "IS_ServerIdentity.h"

#include "IS_Collector.h"
#include "IS_HostLookup.h"
#include "IS_Options.h"
#include "MV_ModuleVersion.h"
#include "MV_StatusEmitter.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QHostAddress>

#include <limits>

namespace {

const QString everyAddress = QStringLiteral("0.0.0.0");
const QString everyIPv6Address = QStringLiteral("::");

// The address a bind text names; an IPv4 address written in the mapped IPv6
// form ("::ffff:127.0.0.1", as a dual-stack socket shows its IPv4 peers) is
// taken as the IPv4 address, since no socket binds the mapped form.
QHostAddress BoundAddress(const QString& text)
{
    const QHostAddress parsed(text);
    bool isIPv4 = false;
    const quint32 ipv4 = parsed.toIPv4Address(&isIPv4);
    if (parsed.protocol() == QAbstractSocket::IPv6Protocol && isIPv4 &&
        parsed != QHostAddress(QHostAddress::AnyIPv6)) {
        return QHostAddress(ipv4);
    }
    return parsed;
}

Z_String Text(const QString& text)
{
    return Z_String(text.toUtf8().constData());
}

} // namespace

IS_ServerIdentity::IS_ServerIdentity(const QString& driverVersion, const QString& ioDriverVersion)
    : emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("IS_ServerIdentity"))),
      driverVersion(driverVersion), ioDriverVersion(ioDriverVersion)
{
    IS_Collector::instance()->AddSource(emitter.get(), MV_StatusCollector::Everything);
    IS_Options* options = IS_Options::instance();
    tcpPort = options->Value(QStringLiteral("Network/Ports/TCP")).toString();
    udpPort = options->Value(QStringLiteral("Network/Ports/UDPBroadcast")).toString();
    bindAddress = options->Value(QStringLiteral("Network/BindAddress")).toString();
    const QHostAddress bound = BoundAddress(bindAddress);
    if (bound.isNull()) {
        emitter->Error(
            QStringLiteral("The bind address '%1' is not an IPv4 address: every local address is bound")
                .arg(bindAddress));
        bindAddress = everyAddress;
    } else {
        // The address the text spells, not the text: " 0.0.0.0" or "0" bind
        // every address as "0.0.0.0" does, and the clients are told the
        // host's address for them too, not the text.
        bindAddress = bound.toString();
    }
    hostName = IS_HostLookup::LocalHostName();
    // "::" is no address a client can reach: one that connects there
    // reaches its own machine.
    address = bindAddress == everyAddress || bindAddress == everyIPv6Address
                  ? IS_HostLookup::FirstAddress(hostName.toLocal8Bit())
                  : bindAddress;
    serverVersion = MV_ModuleVersion(QStringLiteral("MvServer5.exe")).FileVersion();
}

IS_ServerIdentity::~IS_ServerIdentity() = default;

QHostAddress IS_ServerIdentity::ListenAddress() const
{
    // Qt binds "::" for IPv6 alone, where the system's own sockets take it
    // for every address of both families: the host's IPv4 address that the
    // clients are told must be listened on too.
    return bindAddress == everyIPv6Address ? QHostAddress(QHostAddress::Any) : QHostAddress(bindAddress);
}

std::optional<quint16> IS_ServerIdentity::PortNumber(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value > std::numeric_limits<quint16>::max()) {
        return std::nullopt;
    }
    return static_cast<quint16>(value);
}

void IS_ServerIdentity::AddTo(Z_Property& property) const
{
    property.AddProperty("Version", Z_String(ProtocolVersion));
    property.AddProperty("Hostname", Text(hostName));
    property.AddProperty("Address", Text(address));
    property.AddProperty("TCP Port", Text(tcpPort));
    property.AddProperty("UDP Port", Text(udpPort));
    property.AddProperty("Server version", Text(serverVersion));
    property.AddProperty("Driver version", Text(driverVersion));
    property.AddProperty("IODriver version", Text(ioDriverVersion));
}

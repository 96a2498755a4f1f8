#include "ServerTestClient.h"

#include "IS_ServiceReply.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QHostAddress>
#include <QTest>

ServerTestClient::ServerTestClient(quint16 port)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    (void)QTest::qWaitFor([this] { return IsConnected(); }, WaitMs);
}

QByteArray ServerTestClient::CommandText(const QString& function,
                                         const std::vector<std::optional<QString>>& params)
{
    QString text = QStringLiteral("[request=[Function=\"%1\"][ClientID=0]").arg(function);
    for (size_t index = 0; index < params.size(); ++index) {
        if (params[index]) {
            text += QStringLiteral("[Param%1=\"%2\"]")
                        .arg(index + 1)
                        .arg(IS_ServiceReply::Escaped(*params[index]));
        }
    }
    return (text + QLatin1Char(']')).toUtf8();
}

void ServerTestClient::SendFrame(int32_t kind, int32_t packetCode, int32_t word2, const QByteArray& body)
{
    IS_FrameHeader::Image image{};
    IS_FrameHeader{kind, packetCode, word2, static_cast<uint32_t>(body.size())}.ToImage(image);
    m_socket.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    m_socket.write(body);
}

std::optional<ServerTestClient::Frame> ServerTestClient::NextReply(int timeoutMs)
{
    std::optional<Frame> frame;
    (void)QTest::qWaitFor(
        [&] {
            m_pending += m_socket.readAll();
            if (m_pending.size() < static_cast<qsizetype>(IS_FrameHeader::Size)) {
                return false;
            }
            const IS_FrameHeader header =
                IS_FrameHeader::FromImage(reinterpret_cast<const uint8_t*>(m_pending.constData()));
            const qsizetype whole = static_cast<qsizetype>(IS_FrameHeader::Size) + header.bodyLength;
            if (m_pending.size() < whole) {
                return false;
            }
            frame = Frame{header, m_pending.mid(IS_FrameHeader::Size, header.bodyLength)};
            m_pending.remove(0, whole);
            return true;
        },
        timeoutMs);
    return frame;
}

std::unique_ptr<Z_Property> ServerTestClient::Command(const QString& function,
                                                      const std::vector<std::optional<QString>>& params)
{
    SendFrame(IS_FrameHeader::CommandKind, 0, 0, CommandText(function, params));
    const std::optional<Frame> reply = NextReply();
    if (!reply) {
        return nullptr;
    }
    return Z_Property::FromCStringPrivate(reply->second.constData(), nullptr);
}

QString ServerTestClient::CommandReplyText(const QString& function,
                                           const std::vector<std::optional<QString>>& params)
{
    SendFrame(IS_FrameHeader::CommandKind, 0, 0, CommandText(function, params));
    const std::optional<Frame> reply = NextReply();
    return reply ? QString::fromUtf8(reply->second) : QString();
}

int32_t ServerTestClient::Register()
{
    const std::unique_ptr<Z_Property> reply = Command(QStringLiteral("GetID"));
    const Z_String* id = reply ? reply->StringChild("value.msg", -1) : nullptr;
    return id != nullptr ? QString::fromUtf8(id->Data()).toInt() : -1;
}

std::optional<ServerTestClient::Frame> ServerTestClient::TraceRequest(const QString& name,
                                                                      const QByteArray& block)
{
    SendFrame(IS_FrameHeader::TraceRequestKind, 0, 0, name.toUtf8() + QByteArray(1, '\0') + block);
    return NextReply();
}
